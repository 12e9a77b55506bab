/*
 * Turns keyboard function codes into names for display. A table is filled in two passes, first
 * from a namer that asks the keyboard layout, then from a list of fixed rows, and the first entry
 * for a code stays. Lookups then work on that finished table, after sending an extra key's code on
 * to the code it is mapped to. The caller owns the table and has to build it before looking
 * anything up.
 */
#include "keyboard/model/KeyNames.h"

#include "macro/KeyConversions.h"

namespace {

// The short name and the display text are separate because they can differ: code 404 gets the
// language key "ItemValue0x194_MyComputer" but shows "My Computer".
struct FixedNameRow {
    int code;
    const wchar_t* uiName;
    const wchar_t* shortName;   // the part of the language key after the code
    const wchar_t* text;
};

// In insertion order; none of these codes can be named by the layout.
constexpr FixedNameRow kFixedRows[] = {
    {241, L"KEY_FN", L"Fn", L"Fn"},
    {300, L"KBPower", L"SysPower", L"SysPower"},
    {301, L"KBSleep", L"Sleep", L"Sleep"},
    {302, L"KBWakeUp", L"WakeUp", L"WakeUp"},
    {181, L"KBNextTrack", L"Next", L"Next"},
    {182, L"KBPreTrack", L"Previous", L"Previous"},
    {183, L"KBStopTrack", L"Stop", L"Stop"},
    {205, L"KBPlayPause", L"PlayPause", L"PlayPause"},
    {303, L"KBMute", L"Mute", L"Mute"},
    {233, L"KBVolAdd", L"VolAdd", L"VolAdd"},
    {234, L"KBVolSub", L"VolSub", L"VolSub"},
    {387, L"KBPlayer", L"Player", L"Player"},
    {394, L"KBMail", L"Mail", L"Mail"},
    {402, L"KBCalculator", L"Calculator", L"Calculator"},
    {404, L"KBMyComputer", L"MyComputer", L"My Computer"},
    {545, L"KBWebSearch", L"Search", L"WWWSearch"},
    {547, L"KBWebBrowser", L"Browser", L"Browser"},
    {548, L"KBWebBack", L"Back", L"Back"},
    {549, L"KBWebForward", L"Forward", L"WWWForward"},
    {550, L"KBWebStop", L"WebStop", L"WebStop"},
    {551, L"KBWebFresh", L"Fresh", L"Fresh"},
    {554, L"KBWebBookmarks", L"Bookmarks", L"Bookmarks"},
    {304, L"KBWheelUp", L"WheelUp", L"WheelUp"},
    {305, L"KBWheelDn", L"WheelDn", L"WheelDn"},
    {306, L"KBLedModeLoop", L"LedModeLoop", L"LedModeLoop"},
    {307, L"KBLedSpeedLoop", L"SpeedLoop", L"SpeedLoop"},
    {308, L"KBLedBrightLoop", L"BrightLoop", L"BrightLoop"},
    {309, L"KBLedOnOff", L"LedOnOff", L"LedOnOff"},
    {310, L"KBProfileAdd", L"ProfileAdd", L"ProfileAdd"},
    {311, L"KBProfileSub", L"ProfileSub", L"ProfileSub"},
    {312, L"KBProfileLoop", L"ProfileLoop", L"ProfileLoop"},
    {313, L"KBProfile1", L"Profile1", L"Profile1"},
    {314, L"KBProfile2", L"Profile2", L"Profile2"},
    {255, L"KEY_NULL", L"NoFunction", L"No Function"},
    {323, L"KBWheelLeft", L"WheelLeft", L"WheelLeft"},
    {324, L"KBWheelRight", L"WheelRight", L"WheelRight"},
    {317, L"KBScreenBrightUp", L"ScreenBrightUp", L"ScreenBrightUp"},
    {318, L"KBScreenBrightDn", L"ScreenBrightDn", L"ScreenBrightDn"},
    {319, L"KBLedBrightUp", L"LedBrightUp", L"LedBrightUp"},
    {320, L"KBLedBrightDn", L"LedBrightDn", L"LedBrightDn"},
    {321, L"KBLedSpeedUp", L"LedSpeedUp", L"LedSpeedUp"},
    {322, L"KBLedSpeedDn", L"LedSpeedDn", L"LedSpeedDn"},
    {325, L"KBLedColorLoop", L"LedColorLoop", L"LedColorLoop"},
    {326, L"KBLedColorUp", L"LedColorUp", L"LedColorUp"},
    {327, L"KBLedColorDn", L"LedColorDn", L"LedColorDn"},
    {328, L"KBLedColorSel", L"LedColorSel", L"LedColorSel"},
    {482, L"KBWinKeyLoop", L"WinKeyLoop", L"WinKeyLoop"},
    {485, L"KBAltF4Loop", L"AltF4Loop", L"AltF4Loop"},
    {488, L"KBAllKeyLoop", L"AllKeyLoop", L"AllKeyLoop"},
    {491, L"KBWinMacLoop", L"WinMacLoop", L"WinMacLoop"},
};

// An exclusive bound: the modifiers 224..231 fall inside it, while KEYCODE_FN (241) stays outside
// and gets its name from the fixed rows.
constexpr int kLayoutNamedCodeEnd = 240;   // codes 0..239 are named by the layout

} // namespace

// Two hex digits are a minimum, not a limit: code 4 gives "0x04", code 300 gives "0x12C".
CDuiString MakeKeyLangKey(int code, const CDuiString& name) {
    return CDuiString::Printf(L"ItemValue0x%02X_%s", code, name.GetData());
}

void BuildKeyNameTable(KeyNameTable& table, const UsageKeyNamer& nameOfUsage) {
    table.clear();
    // Calling an empty std::function throws, so without a namer the table holds just the fixed
    // rows.
    if (nameOfUsage) {
        for (int c = 0; c < kLayoutNamedCodeEnd; ++c) {
            CDuiString name = nameOfUsage(c);
            // A skipped code stays free for a fixed row such as 181 or 233, which try_emplace
            // below could not add if "Unknown Key" were stored here.
            if (name.IsEmpty() || name == UNKNOWN_KEY_TEXT) continue;
            table.try_emplace(c, KeyNameEntry{L"Null", MakeKeyLangKey(c, name), name});
        }
    }
    for (const auto& row : kFixedRows) {
        table.try_emplace(row.code, KeyNameEntry{row.uiName, MakeKeyLangKey(row.code, row.shortName), row.text});
    }
}

// An extra key is found by a linear scan because the map is keyed by name; if two share a number,
// the first in name order wins. The redirect happens once, so a mapped code is not itself looked
// up among the extra keys. A code such as 300 that matches no extra key goes to the table
// unchanged.
CDuiString KeyDisplayName(const KeyNameTable& table, int code,
                          const std::map<CDuiString, ExtKeyDef, Utf16Less>& extKeys) {
    if (code >= kbcodes::EXTKEY_FIRST_CODE) {
        for (const auto& [name, def] : extKeys) {
            if (def.number == code) {
                code = def.map;
                break;
            }
        }
    }
    auto it = table.find(code);
    return it != table.end() ? it->second.text : CDuiString(UNKNOWN_KEY_TEXT);
}

CDuiString LayoutKeyNameOfUsage(int usage) {
    const int scan = HidUsageToScanCode(usage);
    // No scan code: no key, whatever the layout would call scan code 255.
    if (scan == SCAN_CODE_NONE) return UNKNOWN_KEY_TEXT;
    return CDuiString(ScanCodeToKeyName(scan));
}

// The names are copied in while building, so a table keeps the old names after a layout change
// until it is built again.
void BuildKeyNameTable(KeyNameTable& table) { BuildKeyNameTable(table, LayoutKeyNameOfUsage); }
