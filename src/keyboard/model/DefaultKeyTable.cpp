/*
 * Builds the list that pairs the control names of the keyboard page's fixed keys with their codes.
 * HidSuffix turns a code into the tail of a name, by arithmetic for regular runs and by table for
 * the rest; MakeRows adds the prefix, then appends the Fn key and the function keys.
 * DefaultKeyRows does this once, on its first call, and hands out the same list afterwards.
 */
#include "keyboard/model/DefaultKeyTable.h"

namespace {

// In kHidSingles suffix is the part after "btn_KBKey_"; in kFunctionKeys it is the whole name and
// is used unchanged. The "Ex_" in some function key names keeps them apart from HID names: code
// 102 gives "btn_KBKey_Power", code 300 "btn_KBKey_Ex_Power".
struct NamedCode {
    int code;
    const wchar_t* suffix;
};

// HID usages with a name of their own (the lettered, numbered and F-key runs are
// generated below).
constexpr NamedCode kHidSingles[] = {
    {39, L"0"}, {40, L"Enter"}, {41, L"Esc"}, {42, L"Back"}, {43, L"Tab"}, {44, L"Space"},
    {45, L"UnderLine"}, {46, L"AddEqual"}, {47, L"LBrace"}, {48, L"RBrace"}, {49, L"Vertical"},
    {50, L"K42"}, {51, L"Semi"}, {52, L"Quo"}, {53, L"Wave"}, {54, L"LAngle"}, {55, L"RAngle"},
    {56, L"Question"}, {57, L"Caps"}, {70, L"PrintSc"}, {71, L"Scroll"}, {72, L"Pause"},
    {73, L"Insert"}, {74, L"Home"}, {75, L"Pgup"}, {76, L"Delete"}, {77, L"End"}, {78, L"Pgdn"},
    {79, L"Right"}, {80, L"Left"}, {81, L"Down"}, {82, L"Up"}, {83, L"NumLock"},
    {84, L"KeyPadDivide"}, {85, L"KeyPadMulti"}, {86, L"KeyPadSub"}, {87, L"KeyPadAdd"},
    {88, L"KeyPadEnter"}, {98, L"KeyPad0"}, {99, L"KeyPadPoint"}, {100, L"K45"}, {101, L"App"},
    {102, L"Power"}, {103, L"KeyPadEqu"}, {116, L"Exe"}, {117, L"Help"}, {118, L"Menu"},
    {119, L"Select"}, {120, L"Stop"}, {121, L"Again"}, {122, L"Undo"}, {123, L"Cut"},
    {124, L"Copy"}, {125, L"Paste"}, {126, L"Find"}, {127, L"Mute"}, {128, L"Vol+"},
    {129, L"Vol-"}, {130, L"Caps2"}, {131, L"Num2"}, {132, L"Scr2"}, {133, L"KeyPadComa"},
    {134, L"KeyPadEqu2"}, {153, L"Alterase"}, {154, L"Sysreq"}, {155, L"Cancel"},
    {156, L"Clear"}, {157, L"Prior"}, {158, L"Return"}, {159, L"Separator"}, {160, L"Out"},
    {161, L"Oper"}, {162, L"ClearAgain"}, {163, L"CrSelProps"}, {164, L"ExSel"},
    {224, L"LCtrl"}, {225, L"LShift"}, {226, L"LAlt"}, {227, L"LWin"}, {228, L"RCtrl"},
    {229, L"RShift"}, {230, L"RAlt"}, {231, L"RWin"},
};

// Consumer and program function keys, in insertion order.
constexpr NamedCode kFunctionKeys[] = {
    {300, L"btn_KBKey_Ex_Power"}, {301, L"btn_KBKey_Sleep"}, {302, L"btn_KBKey_Wakeup"},
    {181, L"btn_KBKey_Next"}, {182, L"btn_KBKey_Previous"}, {183, L"btn_KBKey_Ex_Stop"},
    {205, L"btn_KBKey_PlayPause"}, {303, L"btn_KBKey_Ex_Mute"}, {233, L"btn_KBKey_Ex_Vol+"},
    {234, L"btn_KBKey_Ex_Vol-"},
    {480, L"btn_KBKey_WinUnlock"}, {481, L"btn_KBKey_WinLock"}, {482, L"btn_KBKey_WinLockUnlock"},
    {483, L"btn_KBKey_AltF4Unlock"}, {484, L"btn_KBKey_AltF4Lock"}, {485, L"btn_KBKey_AltF4LockUnlock"},
    {486, L"btn_KBKey_FullKeyUnlock"}, {487, L"btn_KBKey_FullKeyLock"},
    {488, L"btn_KBKey_FullKeyLockUnlock"}, {489, L"btn_KBKey_WinMode"}, {490, L"btn_KBKey_MacMode"},
    {491, L"btn_KBKey_WinMacLoop"},
    {387, L"btn_KBKey_Media"}, {394, L"btn_KBKey_Mail"}, {402, L"btn_KBKey_Calculator"},
    {404, L"btn_KBKey_MyComputer"},
    {545, L"btn_KBKey_WWW_Search"}, {547, L"btn_KBKey_WWW_Home"}, {548, L"btn_KBKey_WWW_Back"},
    {549, L"btn_KBKey_WWW_Forward"}, {550, L"btn_KBKey_WWW_Stop"}, {551, L"btn_KBKey_WWW_Refresh"},
    {554, L"btn_KBKey_WWW_Favorite"},
    {304, L"btn_KBKey_WheelUp"}, {305, L"btn_KBKey_WheelDown"}, {323, L"btn_KBKey_WheelLeft"},
    {324, L"btn_KBKey_WheelRight"},
    {306, L"btn_KBKey_LedModeLoop"}, {307, L"btn_KBKey_LedSpeedLoop"}, {308, L"btn_KBKey_LedBrightLoop"},
    {309, L"btn_KBKey_LedOnOff"},
    {319, L"btn_KBKey_LedBright+"}, {320, L"btn_KBKey_LedBright-"}, {321, L"btn_KBKey_LedSpeed+"},
    {322, L"btn_KBKey_LedSpeed-"},
    {325, L"btn_KBKey_LedColorLoop"}, {326, L"btn_KBKey_LedColor+"}, {327, L"btn_KBKey_LedColor-"},
    {328, L"btn_KBKey_LedColorSel"},
    {310, L"btn_KBKey_Profile+"}, {311, L"btn_KBKey_Profile-"}, {312, L"btn_KBKey_ProfileLoop"},
    {313, L"btn_KBKey_Profile1"}, {314, L"btn_KBKey_Profile2"},
    {317, L"btn_KBKey_ScreenBright+"}, {318, L"btn_KBKey_ScreenBright-"},
    {600, L"btn_KBKey_BossKey"}, {601, L"btn_KBKey_DoubleClick"}, {602, L"btn_KBKey_FireKey"},
    {603, L"btn_KBKey_Ex_Copy"}, {604, L"btn_KBKey_Ex_Paste"}, {605, L"btn_KBKey_Ex_Undo"},
    {606, L"btn_KBKey_LockPC"}, {623, L"btn_KBKey_CloseWindow"}, {608, L"btn_KBKey_SelectAll"},
    {609, L"btn_KBKey_Search"},
};

// The runs and kHidSingles share no code, so the order of the tests does not affect the result.
// Together they cover 4..164 and 224..231, the codes MakeRows asks for. Another code gives an
// empty suffix, and a row built from it would have the bare prefix as its name.
std::wstring HidSuffix(int code) {
    if (code >= 4 && code <= 29) return std::wstring(1, static_cast<wchar_t>(L'A' + (code - 4)));
    // 30..38 give 1..9; the digit 0 follows at code 39 and so sits in kHidSingles.
    if (code >= 30 && code <= 38) return std::to_wstring(code - 29);
    if (code >= 58 && code <= 69) return L"F" + std::to_wstring(code - 57);
    if (code >= 89 && code <= 97) return L"KeyPad" + std::to_wstring(code - 88);
    // The second run of F keys continues the numbering, from 104 - 91 = 13 to 115 - 91 = 24.
    if (code >= 104 && code <= 115) return L"F" + std::to_wstring(code - 91);
    // The digit is appended to "Int1", so 135 gives "Int11" and 143 gives "Int19".
    if (code >= 135 && code <= 143) return L"Int1" + std::to_wstring(code - 134);
    if (code >= 144 && code <= 152) return L"Lang" + std::to_wstring(code - 143);
    for (const auto& s : kHidSingles) {
        if (s.code == code) return s.suffix;
    }
    return {};
}

std::vector<DefaultKeyRow> MakeRows() {
    std::vector<DefaultKeyRow> rows;
    // 161 codes from 4 to 164, 8 from 224 to 231, the Fn key and 66 function keys make 236. A
    // count that no longer fits costs a reallocation or some spare room, not a wrong list.
    rows.reserve(236);
    auto addHid = [&](int code) { rows.push_back({L"btn_KBKey_" + HidSuffix(code), code}); };
    for (int c = 4; c <= 164; ++c) addHid(c);
    for (int c = 224; c <= 231; ++c) addHid(c);
    rows.push_back({L"btn_KBKey_Fn", 241});
    for (const auto& f : kFunctionKeys) rows.push_back({f.suffix, f.code});
    return rows;
}

} // namespace

const std::vector<DefaultKeyRow>& DefaultKeyRows() {
    // Initialisation of a local static is thread-safe, and the vector is const, so references to
    // its rows stay valid until the program's statics are destroyed.
    static const std::vector<DefaultKeyRow> rows = MakeRows();
    return rows;
}
