#pragma once
// The keyboard function-code space: one integer for everything a key can do.

namespace kbcodes {

// HID Keyboard/Keypad usages: 4..164 and 224..231 (the usage ID is the code).
inline constexpr int KEYCODE_HID_KEYBOARD_FIRST = 4;
inline constexpr int KEYCODE_HID_KEYBOARD_LAST = 164;
inline constexpr int KEYCODE_HID_MODIFIER_FIRST = 224;
inline constexpr int KEYCODE_HID_MODIFIER_LAST = 231;

inline constexpr int KEYCODE_FN = 241;
inline constexpr int KEYCODE_NONE = 255;
// Any code of this value or more means a macro is bound to the layer.
inline constexpr int KEYCODE_MACRO = 700;
// Extra keys' own codes start here; they are shown under another code's name.
inline constexpr int EXTKEY_FIRST_CODE = 256;
// Base-layer code the default key table gives an extra key.
inline constexpr int EXTKEY_ASSIGNED_CODE = 11111;

inline constexpr bool IsHidKeyboardCode(int c) {
    return (c >= KEYCODE_HID_KEYBOARD_FIRST && c <= KEYCODE_HID_KEYBOARD_LAST) ||
           (c >= KEYCODE_HID_MODIFIER_FIRST && c <= KEYCODE_HID_MODIFIER_LAST);
}

inline constexpr bool IsConsumerCode(int c) {
    switch (c) {
    case 181: case 182: case 183: case 205: case 233: case 234: case 387: case 394:
    case 402: case 404: case 545: case 547: case 548: case 549: case 550: case 551: case 554:
        return true;
    default:
        return false;
    }
}

// Functions the keyboard performs itself (power, wheel, lighting, profiles, screen).
inline constexpr bool IsDeviceFuncCode(int c) { return (c >= 300 && c <= 314) || (c >= 317 && c <= 328); }
// Win-key, Alt+F4 and all-keys locks and the Win/Mac modes.
inline constexpr bool IsLockFuncCode(int c) { return c >= 480 && c <= 491; }
inline constexpr bool IsShortcutFuncCode(int c) {
    return (c >= 600 && c <= 606) || c == 608 || c == 609 || c == 623;
}
inline constexpr bool IsMacroCode(int c) { return c >= KEYCODE_MACRO; }

// Every code with a fixed meaning (not macros, not extra-key codes).
inline constexpr bool IsAssignedCode(int c) {
    return IsHidKeyboardCode(c) || IsConsumerCode(c) || c == KEYCODE_FN || c == KEYCODE_NONE ||
           IsDeviceFuncCode(c) || IsLockFuncCode(c) || IsShortcutFuncCode(c) || c == KEYCODE_MACRO;
}

} // namespace kbcodes

using kbcodes::EXTKEY_ASSIGNED_CODE;
using kbcodes::KEYCODE_FN;
using kbcodes::KEYCODE_MACRO;
using kbcodes::KEYCODE_NONE;
