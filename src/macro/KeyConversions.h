#pragma once
// Conversions between the recording hook's scan codes (set 1, 0xE0xx for keys
// reported with the extended flag, 0xF0..0xF2 for the mouse buttons), the HID
// keyboard usages that macros store, and key names in the user's layout.
#include <cstdint>
#include <string>

inline constexpr int SCAN_CODE_NONE = 255;
inline constexpr std::uint8_t HID_USAGE_NONE = 255;

inline constexpr int SCAN_CODE_MOUSE_LEFT = 0xF0;
inline constexpr int SCAN_CODE_MOUSE_RIGHT = 0xF1;
inline constexpr int SCAN_CODE_MOUSE_MIDDLE = 0xF2;

std::uint8_t ScanCodeToHidUsage(int scanCode);   // 255 when no usage corresponds
int HidUsageToScanCode(int usage);               // low byte only; 255 when none
std::wstring ScanCodeToKeyName(int scanCode);    // layout character, fixed name or "Unknown Key"

// Kept by the macro store; the conversions do not depend on it.
class MacVkAndText {
public:
    virtual ~MacVkAndText() = default;
};
