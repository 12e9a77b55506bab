/*
 * Checks the table that gives key codes their display text and language key, and the lookup that
 * turns a code into the text shown to the user. BuildKeyNameTable combines rows named from a
 * keyboard layout, or from a naming function passed in, with fixed rows for function codes.
 * KeyDisplayName then reads that table together with the device's extra keys and falls back to
 * "Unknown Key". The layout counts only while the table is being built, so tests that need another
 * layout put it in force around that call.
 */
#include "keyboard/model/KeyNames.h"
#include "platform/KeyboardLayout.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using ExtKeys = std::map<CDuiString, ExtKeyDef, Utf16Less>;

// Uses whatever layout is in force at the call; the expected texts below rely on that being a US
// one.
KeyNameTable UsTable() {
    KeyNameTable t;
    BuildKeyNameTable(t);
    return t;
}

// Codes of the function space that deliberately have no name.
bool ShowsUnknown(int c) {
    static const std::set<int> unnamed = {480, 481, 483, 484, 486, 487, 489, 490, 700};
    if (unnamed.count(c) || kbcodes::IsShortcutFuncCode(c)) return true;
    // HID usages without a key, or (135) without a name on a US layout.
    return c >= 102 && c <= 164 && c != 133;
}

TEST(KeyNameTable, EveryNamedCodeHasItsTextAndLanguageKey) {
    const KeyNameTable t = UsTable();
    // Each code has one of three outcomes: unassigned codes have no row, assigned codes listed as
    // unnamed have none either, and the rest need a complete row. A new function code without a
    // name therefore fails here until it is named or added to ShowsUnknown.
    for (int c = 0; c < 1000; ++c) {
        if (!kbcodes::IsAssignedCode(c)) {
            EXPECT_EQ(t.count(c), 0u) << c;
            continue;
        }
        auto it = t.find(c);
        if (ShowsUnknown(c)) {
            EXPECT_EQ(it, t.end()) << c;
            continue;
        }
        // Has to stop the test on failure, since the lines below dereference the iterator.
        ASSERT_NE(it, t.end()) << c;
        EXPECT_FALSE(it->second.text.IsEmpty()) << c;
        // The code is padded to at least two hex digits and grows when needed: 4 gives
        // ItemValue0x04_ and 300 gives ItemValue0x12C_.
        const CDuiString prefix = CDuiString::Printf(L"ItemValue0x%02X_", c);
        EXPECT_EQ(it->second.langKey.Left(prefix.GetLength()), prefix) << c;
        // Strictly longer, so that a key ending right after the underscore is refused.
        EXPECT_GT(it->second.langKey.GetLength(), prefix.GetLength()) << c;
    }
}

TEST(KeyNameTable, RowsOfTheLayoutAndTheFixedFunctions) {
    const KeyNameTable t = UsTable();
    struct Case { int code; const wchar_t* uiName; const wchar_t* langKey; const wchar_t* text; };
    // Rows from the layout have the uiName "Null" and repeat their text in the language key. Fixed
    // rows carry both separately, so the two can differ: 545 shows WWWSearch while its key ends in
    // Search.
    const Case cases[] = {
        {4, L"Null", L"ItemValue0x04_A", L"A"},
        {41, L"Null", L"ItemValue0x29_Escape", L"Escape"},
        {82, L"Null", L"ItemValue0x52_↑", L"↑"},
        {241, L"KEY_FN", L"ItemValue0xF1_Fn", L"Fn"},
        {255, L"KEY_NULL", L"ItemValue0xFF_NoFunction", L"No Function"},
        {300, L"KBPower", L"ItemValue0x12C_SysPower", L"SysPower"},
        {404, L"KBMyComputer", L"ItemValue0x194_MyComputer", L"My Computer"},
        {545, L"KBWebSearch", L"ItemValue0x221_Search", L"WWWSearch"},
        {491, L"KBWinMacLoop", L"ItemValue0x1EB_WinMacLoop", L"WinMacLoop"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(t.count(c.code)) << c.code;
        const KeyNameEntry& e = t.at(c.code);
        EXPECT_EQ(e.uiName, c.uiName) << c.code;
        EXPECT_EQ(e.langKey, c.langKey) << c.code;
        EXPECT_EQ(e.text, c.text) << c.code;
    }
}

TEST(KeyDisplayName, ExtraKeysUnknownCodesAndPlainCodes) {
    const KeyNameTable t = UsTable();
    ExtKeys ext;
    // Both entries claim number 400. The map is ordered by name, so btn_Extra_a is met first and
    // 400 is shown under the name of code 58, F1, instead of F2 from 59.
    ext[L"btn_Extra_b"] = {400, 59};
    ext[L"btn_Extra_a"] = {400, 58};   // sorts first, so it decides
    ext[L"btn_Extra_low"] = {5, 58};   // below 256: never used for renaming
    ext[L"btn_Extra_chain"] = {401, 400};
    struct Case { int code; const wchar_t* text; };
    // Code 5 keeps its own name B although an extra key has that number. Code 401 maps to 400,
    // which has no row, and the lookup does not go on from 400 to 58.
    const Case cases[] = {
        {0, L"Unknown Key"}, {700, L"Unknown Key"}, {480, L"Unknown Key"}, {600, L"Unknown Key"},
        {11111, L"Unknown Key"}, {104, L"Unknown Key"}, {255, L"No Function"}, {241, L"Fn"},
        {404, L"My Computer"}, {400, L"F1"}, {5, L"B"},
        {401, L"Unknown Key"},   // mapped once only: 400 itself has no row
    };
    for (const auto& c : cases) EXPECT_EQ(KeyDisplayName(t, c.code, ext), c.text) << c.code;
}

TEST(KeyNameTable, FollowsTheLayoutInForceWhenBuilt) {
    KeyNameTable t;
    {
        // Scan code 0x1E is the key that gives A on a US layout; here it types q. The layout is in
        // force only until the end of this block, so the checks below run after it has been
        // withdrawn.
        platform::ScopedKeyboardLayout azerty(std::make_shared<platform::TableKeyboardLayout>(
            std::map<int, platform::TableKeyboardLayout::Key>{{0x1E, {L'q', false}}}));
        BuildKeyNameTable(t);
    }
    EXPECT_EQ(KeyDisplayName(t, 4, {}), L"Q");
    EXPECT_EQ(t.at(4).langKey, L"ItemValue0x04_Q");
    // A layout change afterwards does not rename the rows.
    EXPECT_EQ(KeyDisplayName(t, 4, {}), L"Q");
}

TEST(KeyNameTable, ANamerThatNamesEveryUsageCannotShadowTheFixedRows) {
    KeyNameTable t;
    // This function returns a text for any usage it is asked about, so it would overwrite fixed
    // rows if the builder let it. It wins for 181, which is below 240, but not for 241 or 300.
    BuildKeyNameTable(t, [](int usage) { return CDuiString::Printf(L"U%d", usage); });
    EXPECT_EQ(t.at(181).text, L"U181");   // usages below 240 come first...
    EXPECT_EQ(t.at(241).text, L"Fn");     // ...and the fixed rows above them stay
    EXPECT_EQ(t.at(300).text, L"SysPower");
    // The layout path asks for a scan code first, so the media usages stay fixed rows.
    const KeyNameTable us = UsTable();
    EXPECT_EQ(us.at(181).text, L"Next");
    EXPECT_EQ(us.at(233).text, L"VolAdd");
}

} // namespace
