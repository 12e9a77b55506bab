#include "platform/EvdevKeys.h"

namespace platform {

std::optional<HookScanCode> EvdevToHookScanCode(int evdevCode) {
    switch (evdevCode) {
    // Inside the range of the plain codes, but reported extended.
    case 54: return HookScanCode{0x36, true};    // right Shift
    case 69: return HookScanCode{0x45, true};    // Num Lock
    // Outside it.
    case 96: return HookScanCode{0x1C, true};    // keypad Enter
    case 97: return HookScanCode{0x1D, true};    // right Ctrl
    case 98: return HookScanCode{0x35, true};    // keypad /
    case 99: return HookScanCode{0x37, true};    // Print Screen
    case 100: return HookScanCode{0x38, true};   // right Alt
    case 102: return HookScanCode{0x47, true};   // Home
    case 103: return HookScanCode{0x48, true};   // Up
    case 104: return HookScanCode{0x49, true};   // Page Up
    case 105: return HookScanCode{0x4B, true};   // Left
    case 106: return HookScanCode{0x4D, true};   // Right
    case 107: return HookScanCode{0x4F, true};   // End
    case 108: return HookScanCode{0x50, true};   // Down
    case 109: return HookScanCode{0x51, true};   // Page Down
    case 110: return HookScanCode{0x52, true};   // Insert
    case 111: return HookScanCode{0x53, true};   // Delete
    case 113: return HookScanCode{0x20, true};   // Mute
    case 114: return HookScanCode{0x2E, true};   // Volume Down
    case 115: return HookScanCode{0x30, true};   // Volume Up
    case 119: return HookScanCode{0x45, false};  // Pause
    case 121: return HookScanCode{0x7E, false};  // keypad comma
    case 125: return HookScanCode{0x5B, true};   // left Meta
    case 126: return HookScanCode{0x5C, true};   // right Meta
    case 127: return HookScanCode{0x5D, true};   // Menu
    case 89: return HookScanCode{0x73, false};   // Ro
    default: break;
    }
    // Escape .. F12 (and the 102nd key) carry their set-1 codes.
    if (evdevCode >= 1 && evdevCode <= 88) return HookScanCode{evdevCode, false};
    return std::nullopt;
}

} // namespace platform
