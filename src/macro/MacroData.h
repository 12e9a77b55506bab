#pragma once
// Macro records: the fixed-size event record that travels between the macro
// store, the macro file and the device request, plus the naming records around it.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

inline constexpr int MACRO_MAX_EVENTS = 500;
inline constexpr int MACRO_LED_RECORD_COUNT = 5;
inline constexpr int MACRO_LED_RECORD_SIZE = 68;
inline constexpr int MACRO_EXTRA_RECORD_COUNT = 6;
inline constexpr int MACRO_EXTRA_RECORD_SIZE = 69;

// Event codes (macVal) as the store keeps them.
inline constexpr std::uint8_t MACRO_CODE_DELAY = 0x00;
inline constexpr std::uint8_t MACRO_CODE_KEY_FIRST = 4;     // HID keyboard usages
inline constexpr std::uint8_t MACRO_CODE_KEY_LAST = 236;
inline constexpr std::uint8_t MACRO_CODE_MOUSE_LEFT = 0xF1;
inline constexpr std::uint8_t MACRO_CODE_MOUSE_MIDDLE = 0xF2;
inline constexpr std::uint8_t MACRO_CODE_MOUSE_RIGHT = 0xF3;
inline constexpr std::uint8_t MACRO_CODE_MOUSE_BUTTON4 = 0xF4;
inline constexpr std::uint8_t MACRO_CODE_MOUSE_BUTTON5 = 0xF5;
inline constexpr std::uint8_t MACRO_CODE_MOUSE_MOVE = 0xF6;
inline constexpr std::uint8_t MACRO_CODE_WHEEL = 0xF7;
inline constexpr std::uint8_t MACRO_CODE_DPI = 0xF8;
inline constexpr std::uint8_t MACRO_CODE_LED = 0xF9;
inline constexpr std::uint8_t MACRO_CODE_MEDIA = 0xFA;
inline constexpr std::uint8_t MACRO_CODE_EXTRA = 0xFB;

// Event states (macSta).
inline constexpr std::uint8_t MACRO_STATE_DOWN = 1;
inline constexpr std::uint8_t MACRO_STATE_UP = 2;
inline constexpr std::uint8_t MACRO_STATE_MOVE_LEFT_UP = 3;
inline constexpr std::uint8_t MACRO_STATE_MOVE_LEFT_DOWN = 4;
inline constexpr std::uint8_t MACRO_STATE_MOVE_RIGHT_UP = 5;
inline constexpr std::uint8_t MACRO_STATE_MOVE_RIGHT_DOWN = 6;
inline constexpr std::uint8_t MACRO_STATE_DPI_SET = 9;
inline constexpr std::uint8_t MACRO_STATE_DPI_RESTORE = 10;
inline constexpr std::uint8_t MACRO_STATE_LED_FIRST = 13;
inline constexpr std::uint8_t MACRO_STATE_LED_LAST = 15;

inline constexpr bool IsMacroKeyCode(int code) { return code >= MACRO_CODE_KEY_FIRST && code <= MACRO_CODE_KEY_LAST; }
inline constexpr bool IsMacroMouseButtonCode(int code) { return code >= MACRO_CODE_MOUSE_LEFT && code <= MACRO_CODE_MOUSE_BUTTON5; }
// The codes a stored macro may hold. Others mean nothing here, and some mean
// something else in the device image (0xFF marks a long delay there).
inline constexpr bool IsMacroEventCode(int code) {
    return code == MACRO_CODE_DELAY || IsMacroKeyCode(code) || (code >= MACRO_CODE_MOUSE_LEFT && code <= MACRO_CODE_EXTRA);
}

// Loop mode, the low two bits of rptType.
enum MacroCycleMode : std::uint8_t {
    CycleTimes = 0,
    CycleUntilRelease = 1,
    CycleUntilClick = 2,
};

// 3 is not a mode of its own: it behaves as CycleTimes everywhere.
inline constexpr MacroCycleMode MacroCycleModeOf(std::uint8_t rptType) {
    const std::uint8_t m = rptType & 3;
    return m == 3 ? CycleTimes : static_cast<MacroCycleMode>(m);
}

// One macro's events. Trivially copyable on purpose: it is always copied whole.
struct MacroData {
    std::uint8_t rptType = 0;
    std::uint16_t macRpt = 0;
    std::uint16_t num = 0;
    std::uint16_t numXY = 0;
    std::uint16_t numWhl = 0;
    std::uint16_t numCpi = 0;
    std::uint16_t numMedia = 0;
    std::uint8_t numLed = 0;
    std::uint8_t numExtra = 0;
    std::uint8_t YStepEn = 0;
    std::uint8_t YStep = 0;
    std::array<std::uint8_t, MACRO_MAX_EVENTS> macSta{};
    std::array<std::uint8_t, MACRO_MAX_EVENTS> macVal{};
    std::array<std::array<std::uint16_t, 2>, MACRO_MAX_EVENTS> extVal{};
    std::array<std::uint32_t, MACRO_MAX_EVENTS> macDly{};
    std::array<std::array<std::uint8_t, MACRO_LED_RECORD_SIZE>, MACRO_LED_RECORD_COUNT> ledRecords{};
    std::array<std::array<std::uint8_t, MACRO_EXTRA_RECORD_SIZE>, MACRO_EXTRA_RECORD_COUNT> extraRecords{};

    // The number of events every reader may touch: num, never past the arrays.
    int EventCount() const { return num < MACRO_MAX_EVENTS ? num : MACRO_MAX_EVENTS; }

    bool operator==(const MacroData&) const = default;
};

struct MacroKeyBinding {
    std::wstring config;    // "KBProfile1", "MouseProfile2", ...
    std::wstring keyName;   // "A", "Fn + A", ...
    bool operator==(const MacroKeyBinding&) const = default;
};

struct MacroEntry {
    std::wstring macroGuid;
    std::wstring macroName;
    MacroData data{};
    int bindKeys = 0;
    std::map<std::wstring, std::vector<MacroKeyBinding>> bindings;   // by device name
    bool operator==(const MacroEntry&) const = default;
};

struct MacroGroup {
    std::wstring grpGuid;
    std::wstring grpName;
    std::vector<MacroEntry> macros;
    bool operator==(const MacroGroup&) const = default;
};

// One row of the step list.
struct MacroStepRow {
    int code = 0;
    std::wstring text;
    int action = 0;   // the event state
    int delay = 0;    // milliseconds
    bool operator==(const MacroStepRow&) const = default;
};

// The decimal number at the start of an edit's text, held at limit + 1 (so a
// caller sees that it went over); 0 when the text starts with no digit.
inline unsigned LeadingNumber(const std::wstring& s, unsigned limit) {
    unsigned v = 0;
    for (wchar_t c : s) {
        if (c < L'0' || c > L'9') break;
        v = v * 10 + static_cast<unsigned>(c - L'0');
        if (v > limit) return limit + 1;
    }
    return v;
}

// Display text of one event (code, state and X, Y parameters).
std::wstring MacroStepText(int code, int state, std::uint16_t x, std::uint16_t y);
