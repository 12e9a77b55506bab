/*
 * Converts between HID usages and set 1 scan codes, and turns a scan code into display text. Both
 * numeric conversions read one table indexed by usage, built on first use and constant afterwards:
 * one direction is a plain lookup, the other a linear search. Naming asks the current keyboard
 * layout first and falls back to fixed names, so letters follow the user's layout while keys such
 * as Enter keep a set name.
 */
#include "macro/KeyConversions.h"

#include "platform/KeyboardLayout.h"

#include <array>
#include <initializer_list>
#include <locale>
#include <stdexcept>
#include <utility>

namespace {

// HID keyboard usage -> scan code as the low-level hook reports it (set 1,
// 0xE0xx for extended keys). 0 marks a usage without a key.
struct UsageTable {
    std::array<int, 256> scan{};
    // run fills consecutive usages, so a code's position in its list decides its usage: in run(4,
    // ...) the third code, 0x2E, lands at usage 6. Adding or removing a code shifts the later ones
    // of that run.
    UsageTable() {
        auto run = [this](int usage, std::initializer_list<int> codes) {
            for (int c : codes)
                scan[usage++] = c;
        };
        run(4, {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C});
        run(30, {0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B});
        // 0x2B is listed twice, for usages 49 and 50, so both play back as the same key and the
        // reverse search has to prefer one.
        run(40, {0x1C, 0x01, 0x0E, 0x0F, 0x39, 0x0C, 0x0D, 0x1A, 0x1B, 0x2B, 0x2B,
                 0x27, 0x28, 0x29, 0x33, 0x34, 0x35, 0x3A});
        run(58, {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x57, 0x58});
        run(70, {0xE037, 0x46, 0x45, 0xE052, 0xE047, 0xE049, 0xE053, 0xE04F, 0xE051,
                 0xE04D, 0xE04B, 0xE050, 0xE048, 0xE045});
        run(84, {0xE035, 0x37, 0x4A, 0x4E, 0xE01C, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D,
                 0x47, 0x48, 0x49, 0x52, 0x53, 0x56, 0xE05D});
        scan[133] = 0x7E;
        scan[135] = 0x73;
        run(224, {0x1D, 0x2A, 0x38, 0xE05B, 0xE01D, 0xE036, 0xE038, 0xE05C});
        // Mouse buttons: macro codes 0xF1 left, 0xF2 middle, 0xF3 right.
        scan[0xF1] = 0xF0;
        // The two numberings order the buttons differently: 0xF1 is left as a macro code but right
        // as a scan code, so a value must be converted before it changes sides.
        scan[0xF2] = 0xF2;
        scan[0xF3] = 0xF1;
    }
};

const UsageTable& Usages() {
    static const UsageTable table;
    return table;
}

// Keys the layout translates into a character that is not a useful name.
bool NamedDespiteLayout(int scan) {
    switch (scan) {
    // The comparison uses the full code with its prefix, which is why 0x37 and 0xE037 are both
    // listed.
    case 0x01: case 0x0E: case 0x0F: case 0x1C: case 0x37: case 0x39:
    case 0x46: case 0x4A: case 0x4E: case 0xE037:
        return true;
    default:
        return false;
    }
}

const wchar_t* FixedKeyName(int scan) {
    static const wchar_t* const fKeys[] = {L"F1", L"F2", L"F3", L"F4", L"F5", L"F6", L"F7", L"F8", L"F9", L"F10"};
    // F1 to F10 have adjacent codes, so 0x3D gives index 2, "F3". F11 and F12 lie apart at 0x57
    // and 0x58 and are handled in the switch.
    if (scan >= 0x3B && scan <= 0x44)
        return fKeys[scan - 0x3B];
    switch (scan) {
    case 0x01: return L"Escape";
    case 0x0E: return L"BackSpace";
    case 0x0F: return L"Tab";
    case 0x1C: return L"Enter";
    case 0x1D: return L"L-Ctrl";
    case 0x2A: return L"L-Shift";
    case 0x35: return L"/";
    case 0x37: return L"Num *";
    case 0x38: return L"LAlt-Option";
    case 0x39: return L"Space";
    case 0x3A: return L"Caps Lock";
    // The 0xE0 prefix alone tells Pause from Num Lock (0xE045), just as it tells Num 7 (0x47) from
    // Home (0xE047), so it must not be stripped before the call.
    case 0x45: return L"Pause";
    case 0x46: return L"Scroll Lock";
    case 0x47: return L"Num 7";
    case 0x48: return L"Num 8";
    case 0x49: return L"Num 9";
    case 0x4A: return L"Num -";
    case 0x4B: return L"Num 4";
    case 0x4C: return L"Num 5";
    case 0x4D: return L"Num 6";
    case 0x4E: return L"Num +";
    case 0x4F: return L"Num 1";
    case 0x50: return L"Num 2";
    case 0x51: return L"Num 3";
    case 0x52: return L"Num 0";
    case 0x53: case 0x7E: return L"Num .";
    case 0x57: return L"F11";
    case 0x58: return L"F12";
    case 0xF0: return L"Left Click";
    case 0xF1: return L"Right Click";
    case 0xF2: return L"Middle Click";
    case 0xE01C: return L"Num Enter";
    case 0xE01D: return L"R-Ctrl";
    case 0xE035: return L"Num /";
    case 0xE036: return L"R-Shift";
    case 0xE037: return L"Print Screen";
    case 0xE038: return L"RAlt-Option";
    case 0xE045: return L"Num Lock";
    case 0xE047: return L"Home";
    case 0xE048: return L"↑";
    case 0xE049: return L"Page Up";
    case 0xE04B: return L"←";
    case 0xE04D: return L"→";
    case 0xE04F: return L"End";
    case 0xE050: return L"↓";
    case 0xE051: return L"Page Down";
    case 0xE052: return L"Insert";
    case 0xE053: return L"Delete";
    case 0xE05B: return L"Win-Command";
    case 0xE05C: return L"R-Win";
    case 0xE05D: return L"App";
    default: return nullptr;
    }
}

// Upper case of any letter, whatever locale the process runs in.
wchar_t UpperCase(wchar_t ch) {
    static const std::locale utf8 = [] {
        try {
            // The constructor throws when the system does not have this locale; the classic one
            // then serves, so naming a key does not fail for that reason.
            return std::locale("C.UTF-8");
        } catch (const std::exception&) {
            return std::locale::classic();
        }
    }();
    return std::use_facet<std::ctype<wchar_t>>(utf8).toupper(ch);
}

} // namespace

std::uint8_t ScanCodeToHidUsage(int scanCode) {
    // 0 marks an empty slot, so searching for it would match usage 0; this check answers "none"
    // first.
    if (scanCode <= 0)
        return HID_USAGE_NONE;
    const auto& scan = Usages().scan;
    // The lowest matching usage wins. Scan code 0x2B gives 49 because 50 is skipped, and 0xF1
    // gives 0xF3, the right button.
    for (int usage = 0; usage < 256; ++usage) {
        // Non-US # shares its key with backslash; the key reads back as backslash.
        if (usage != 50 && scan[usage] == scanCode)
            return static_cast<std::uint8_t>(usage);
    }
    return HID_USAGE_NONE;
}

int HidUsageToScanCode(int usage) {
    // The mask keeps the index inside the table for any int: 260 becomes 4 and yields 0x1E.
    // HID_USAGE_NONE hits an empty slot and comes back as SCAN_CODE_NONE.
    const int scan = Usages().scan[usage & 0xFF];
    return scan ? scan : SCAN_CODE_NONE;
}

std::wstring ScanCodeToKeyName(int scanCode) {
    wchar_t ch = 0;
    const auto layout = platform::CurrentKeyboardLayout();
    const auto result = layout->Translate(scanCode, ch);
    // The exception list is checked here because a successful translation would otherwise win over
    // the fixed name.
    if (result != platform::KeyboardLayout::NoCharacter && !NamedDespiteLayout(scanCode))
        return std::wstring(1, UpperCase(ch));
    if (const wchar_t* name = FixedKeyName(scanCode))
        return name;
    return L"Unknown Key";
}
