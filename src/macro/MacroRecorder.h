#pragma once
// Macro recording: the two low-level keyboard hook procedures (recording and the
// step editor's key capture) and the values that outlive one recording.
#include "platform/KeyboardHook.h"
#include "platform/Types.h"

#include <cstdint>
#include <optional>

// The last accepted event, kept across recordings (never reset): a repeat of it
// is refused even as the first event of the next recording.
extern int lastKeyScan;
extern UINT lastKeyMessage;
extern std::uint32_t lastKeyTime;   // UTC millisecond of the day
// The key source's time of that event, when its source stamps events.
extern std::optional<std::uint32_t> lastKeySourceTime;
// Receives the recording hook's keys (the main window).
extern HWND g_macroHookWnd;

inline constexpr int RECORD_TAB_SCAN = 15;
inline constexpr int RECORD_FAKE_CTRL_SCAN = 0x21D;   // the left Ctrl that AltGr sends along
inline constexpr std::uint32_t RECORD_MAX_GAP_MS = 50000;
inline constexpr std::uint32_t RECORD_NEWEST_DELAY_MS = 20;
inline constexpr std::uint32_t MS_PER_DAY = 86400000;
inline constexpr const wchar_t* MACRO_MODIFY_WINDOW_TITLE = L"MacroMotifyWnd";

// The hook's scan code as recorded: extended keys become 0xE0xx.
int RecordedScanCode(const platform::KeyEventRecord& event);

// Sends every key to g_macroHookWnd and swallows it; a Tab key-down is posted as
// WM_RecordTabKey instead.
LRESULT MacroRecordHookProc(int code, UINT message, const platform::KeyEventRecord& event);
// The same for the step editor's capture, posted to the window titled "MacroMotifyWnd".
LRESULT MacroModifyHookProc(int code, UINT message, const platform::KeyEventRecord& event);

// The millisecond of the current UTC day from the clock in force (a virtual
// clock counts its own milliseconds as the time of day).
std::uint32_t UtcMillisOfDay();
