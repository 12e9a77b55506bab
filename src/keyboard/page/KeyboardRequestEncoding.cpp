/*
 * Turns the page's function codes and matrix positions into what the device tables use. A function
 * code becomes a device key entry or, for a preset shortcut, an index into the preset macros; a
 * "row_column" text becomes a key index. The functions keep no state, and input they do not know
 * gives the zero entry or -1.
 */
#include "keyboard/page/KeyboardRequestEncoding.h"

#include "device/MacroImage.h"
#include "keyboard/model/KeyboardCodes.h"
#include "keyboard/model/KeyboardDataModel.h"

namespace {

using E = DeviceKeyEntry;

// Low and High split a number into bytes: usage 394 is 0x18A, so Low gives 0x8A and High gives
// 0x01.
constexpr std::uint8_t Low(int v) { return static_cast<std::uint8_t>(v & 0xFF); }
constexpr std::uint8_t High(int v) { return static_cast<std::uint8_t>((v >> 8) & 0xFF); }

// Consumer usages as little-endian bytes 1..2.
constexpr E Consumer(int usage) { return E::Make(KEY_ENTRY_CONSUMER, Low(usage), High(usage)); }

} // namespace

DeviceKeyEntry KeyboardFunctionEntry(int code) {
    if (code < 0 || code == KEYCODE_NONE) return {};
    switch (code) {
    // Picked out before the range test below, which would send any of these codes under
    // KEYCODE_NONE as a keyboard usage.
    case 181: case 182: case 183: case 205: case 233: case 234:
        return Consumer(code);
    case KEYCODE_FN:
        return E::Make(KEY_ENTRY_FN, 0x01);
    default:
        break;
    }
    if (code < KEYCODE_NONE) return E::Make(KEY_ENTRY_KEYBOARD, Low(code));
    switch (code) {
    case 300: return E::Make(KEY_ENTRY_SYSTEM, 0x01);   // power
    case 301: return E::Make(KEY_ENTRY_SYSTEM, 0x02);   // sleep
    case 302: return E::Make(KEY_ENTRY_SYSTEM, 0x04);   // wake
    case 303: return Consumer(0xE2);                    // mute
    case 304: return E::Make(KEY_ENTRY_WHEEL, 0x01);
    case 305: return E::Make(KEY_ENTRY_WHEEL, 0x81);
    case 306: return E::Make(KEY_ENTRY_LED, 0x01);      // mode, brightness, speed, on/off cycle
    case 307: return E::Make(KEY_ENTRY_LED, 0x02);
    case 308: return E::Make(KEY_ENTRY_LED, 0x03);
    case 309: return E::Make(KEY_ENTRY_LED, 0x04);
    case 310: return E::Make(KEY_ENTRY_PROFILE, 0x01);  // next
    case 311: return E::Make(KEY_ENTRY_PROFILE, 0x02);  // previous
    case 312: return E::Make(KEY_ENTRY_PROFILE, 0x03);  // cycle
    case 313: return E::Make(KEY_ENTRY_PROFILE, 0x04, 0x00);
    case 314: return E::Make(KEY_ENTRY_PROFILE, 0x04, 0x01);
    case 317: return Consumer(0x6F);                    // screen brightness
    case 318: return Consumer(0x70);
    case 319: return E::Make(KEY_ENTRY_LED, 0x03, 0x01);
    case 320: return E::Make(KEY_ENTRY_LED, 0x03, 0x02);
    case 321: return E::Make(KEY_ENTRY_LED, 0x02, 0x01);
    case 322: return E::Make(KEY_ENTRY_LED, 0x02, 0x02);
    case 323: return E::Make(KEY_ENTRY_HWHEEL, 0x01);
    case 324: return E::Make(KEY_ENTRY_HWHEEL, 0x81);
    case 325: case 326: case 327: case 328:
        // Codes 325 to 328 become the values 0 to 3.
        return E::Make(KEY_ENTRY_LED, 0x06, Low(code - 325));
    case 387: case 394: case 402: case 404:             // consumer usages 0x183..0x194
    case 545: case 547: case 548: case 549: case 550: case 551: case 554:   // 0x221..0x22A
        return Consumer(code);
    default:
        break;
    }
    if (code >= 480 && code <= 488) {
        // Nine codes form a 3 by 3 grid, both parts counted from 1: code 485 gives n = 5, hence 2
        // and 3.
        const int n = code - 480;
        return E::Make(KEY_ENTRY_LOCK, Low(n / 3 + 1), Low(n % 3 + 1));
    }
    if (code >= 489 && code <= 491) return E::Make(KEY_ENTRY_OS_MODE, Low(code - 488));
    return {};
}

// The mapping is a table because it is not a plain offset: 605 gives 3, not 2, and 623 stands
// between 606 and 608.
int PresetMacroIndex(int code) {
    switch (code) {
    case 603: return 0;
    case 604: return 1;
    case 605: return 3;
    case 606: return 4;
    case 623: return 5;
    case 608: return 6;
    case 609: return 7;
    default: return -1;
    }
}

int DeviceKeyIndex(const CDuiString& matrixPos) {
    const std::wstring& s = matrixPos.str();
    const auto sep = s.find(L'_');
    // Both sides of the underscore must have text, so "_3" and "3_" are refused before any number
    // is parsed.
    if (sep == std::wstring::npos || sep == 0 || sep + 1 >= s.size()) return -1;
    const std::wstring_view view(s);
    const int row = text::ToInt(view.substr(0, sep));
    const int col = text::ToInt(view.substr(sep + 1));
    if (row < 0 || row >= KEY_MATRIX_ROWS || col < 0 || col >= KEY_MATRIX_COLS) return -1;
    // "2_5" gives 2 * 8 + 5 = 21, and the last position, "19_7", gives 159. Fn-layer indexes are
    // not produced here.
    return row * KEY_MATRIX_COLS + col;
}
