#pragma once
// The counts of a mouse's configuration and the mouse function-code space:
// 0 is no function, 1..110 are fixed functions, 120 and up bind a user macro.
#include <string>
#include <string_view>

inline constexpr int MOUSE_PROFILE_COUNT = 3;
inline constexpr int MOUSE_KEY_MAP_COUNT = 4;     // profiles 0..2 and one map only the files carry
inline constexpr int MOUSE_BUTTON_COUNT = 13;
inline constexpr int MOUSE_DEVICE_KEYS = 16;
inline constexpr int MOUSE_FEATURE_KEYS = 12;     // K1..K12 of [KEYMAP] describe UI buttons
inline constexpr int MOUSE_DPI_STAGES = 8;
inline constexpr int MOUSE_LED_MODES = 14;
inline constexpr int MOUSE_LED_COLOURS = 7;
inline constexpr int MOUSE_TAG_COUNT = 4;
inline constexpr int MOUSE_REPORT_RATE_OPTIONS = 4;
inline constexpr int MOUSE_MACRO_CODE_BASE = 120;
inline constexpr int MOUSE_MAX_FIXED_CODE = 110;

// The same 4 as the keyboard's WRITE_TIMES_DEFAULT; both headers meet in the shell.
inline constexpr int MOUSE_WRITE_TIMES_DEFAULT = 4;
// Every request is written this many times; a larger count is a broken file,
// not a wish for a write that never ends.
inline constexpr int MOUSE_MAX_WRITE_TIMES = 10;
// Gears of one chip's table; the table is read key by key.
inline constexpr int MOUSE_MAX_DPI_GEARS = 255;

inline constexpr int MOUSE_CODE_NONE = 0;
inline constexpr int MOUSE_CODE_LEFT = 1;
inline constexpr int MOUSE_CODE_MIDDLE = 2;
inline constexpr int MOUSE_CODE_RIGHT = 3;
inline constexpr int MOUSE_CODE_FIRE = 102;

inline constexpr const wchar_t* MOUSE_BUTTON_PREFIX = L"btn_MouseKey_Click";
inline constexpr const wchar_t* MOUSE_ITEM_PREFIX = L"ItemValue";

inline bool IsMouseMacroCode(int code) { return code >= MOUSE_MACRO_CODE_BASE; }

// The button pop-up's categories, in the order of its tabs.
enum class MouseFunctionCategory { Mouse, ShortCut, Macro, Media, Dpi, Mode, Led };
MouseFunctionCategory CategoryOfMouseCode(int code);

// "btn_MouseKey_Click<n>" for n = 0..12.
std::wstring MouseButtonName(int button);
// The n of a button name, or -1 for any other text.
int MouseButtonIndex(std::wstring_view name);
// The code of a pop-up list item "ItemValue<code>_<text>", or -1.
int ParseMouseItemCode(std::wstring_view itemName);
