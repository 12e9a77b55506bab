/*
 * Checks how KeyboardDataModel reads a device folder, and how the fixed key table and the ordering
 * of KeyMap behave. The folder tests write small ini or JSON files into a temporary DeviceFolder,
 * call one loader with its path and then look at the model's public fields. The order of calls
 * matters: extra keys are loaded before BuildDefaultKeyMap merges them, and the matrix is loaded
 * before RefreshMatrixPositions copies positions into the slot maps. Several tests load twice into
 * one model, to show that a second load replaces what the first one left.
 */
#include "KeyboardTestSupport.h"
#include "keyboard/model/DefaultKeyTable.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using kbtest::DeviceFolder;

TEST(DeviceFeature, ValuesAsReadFromTheIni) {
    struct Case { const char* ini; int writeTimes; int led3; std::uint16_t mask; std::uint16_t tag1; int fnEn; };
    // WriteTimes outside 1..10, or not a number, falls back to 4. LED values keep their low 8
    // bits, so 385 - 256 = 129 = 0x81, and the mask bit is the distance from 0x81 taken modulo 16:
    // 0x84 gives bit 3, and 16 gives -113, which wraps to bit 15. The text 0x84 is read as 0 and
    // sets no bit. Tags keep 16 bits, so 70000 - 65536 = 4464.
    const Case cases[] = {
        {"", 4, 0, 0, 0, 0},
        {"[Config]\r\nWriteTimes=2\r\n", 2, 0, 0, 0, 0},
        {"[Config]\r\nWriteTimes=0\r\n", 4, 0, 0, 0, 0},
        {"[Config]\r\nWriteTimes=-3\r\n", 4, 0, 0, 0, 0},
        {"[Config]\r\nWriteTimes=10\r\n", 10, 0, 0, 0, 0},          // the mouse's range, 1..10
        {"[Config]\r\nWriteTimes=11\r\n", 4, 0, 0, 0, 0},
        {"[Config]\r\nWriteTimes=2000000000\r\n", 4, 0, 0, 0, 0},
        {"[config]\r\nwritetimes=abc\r\n", 4, 0, 0, 0, 0},
        {"[LEDMAP]\r\nLED3_MAP=132\r\n", 4, 0x84, 1u << 3, 0, 0},
        {"[LEDMAP]\r\nLED3_MAP=385\r\n", 4, 0x81, 1u << 0, 0, 0},
        {"[LEDMAP]\r\nLED3_MAP=0x84\r\n", 4, 0, 0, 0, 0},
        {"[LEDMAP]\r\nLED3_MAP=16\r\n", 4, 0x10, 1u << 15, 0, 0},   // below 0x81 wraps, no bad shift
        {"[RANDOM]\r\nProfile1=70000\r\n", 4, 0, 0, 4464, 0},
        {"[RANDOM]\r\nProfile1=40000\r\n", 4, 0, 0, 40000, 0},     // tags are unsigned
        {"[Init]\r\nFnEn=1\r\n", 4, 0, 0, 0, 1},
    };
    for (const auto& c : cases) {
        DeviceFolder dev;
        // An empty text writes no file at all, so the first case covers a missing
        // DeviceFeature.ini rather than an empty one.
        if (*c.ini) dev.Write("DeviceFeature.ini", c.ini);
        KeyboardDataModel m;
        m.LoadDeviceFeature(dev.Path());
        EXPECT_EQ(m.writeTimes, c.writeTimes) << c.ini;
        // The map has 14 entries even when the ini names one LED or none, so indexing entry 3
        // below is valid in each case.
        EXPECT_EQ(m.ledMap.size(), 14u) << c.ini;
        EXPECT_EQ(m.ledMap[3], c.led3) << c.ini;
        EXPECT_EQ(m.ledModeMask, c.mask) << c.ini;
        EXPECT_EQ(m.randomTags[1], c.tag1) << c.ini;
        EXPECT_EQ(m.fnEn, c.fnEn) << c.ini;
    }
}

TEST(KeyMatrix, PositionsFollowTheTextOrderOfTheMatrix) {
    DeviceFolder dev;
    // Upper-case file name: the folder's names match without regard to case.
    dev.Write("KBCONFIG.ini", "[KBconfig]\r\n2_3=4\r\n10_1=4\r\n0_0=41\r\n19_7=5\r\n");
    KeyboardDataModel m;
    m.LoadKeyMatrix(dev.Path());
    EXPECT_EQ(m.keyMatrix.size(), 160u);
    // Code 4 sits in two cells. As text, 10_1 sorts before 2_3 because '1' is below '2', so it is
    // the one returned; a numeric order would give 2_3.
    EXPECT_EQ(m.MatrixPositionOfCode(4), L"10_1");
    EXPECT_EQ(m.MatrixPositionOfCode(41), L"0_0");
    EXPECT_EQ(m.MatrixPositionOfCode(5), L"19_7");
    EXPECT_EQ(m.MatrixPositionOfCode(6), MATRIX_POS_NONE);
    // Cell 0_0 is taken by code 41, which makes 0_1 the first cell in text order that still holds
    // 0.
    EXPECT_EQ(m.MatrixPositionOfCode(0), L"0_1");   // empty cells hold 0
}

TEST(KeyMatrix, RefreshSetsEveryMapAndIsSafeBeforeLoading) {
    DeviceFolder dev;
    KeyboardDataModel m;
    m.RefreshMatrixPositions(false);   // nothing loaded: no maps to touch
    m.LoadKeyMatrix(dev.Path());       // no file: 160 zeros
    m.BuildDefaultKeyMap();
    m.LoadSlotConfig(dev.Path(), false);
    // With a matrix of zeros no key code is found, so the refresh has to leave the "none" marker
    // instead of an empty or stale position.
    m.RefreshMatrixPositions(false);
    for (const auto& map : m.keyMaps) {
        for (const auto& [name, r] : map) ASSERT_EQ(r.matrixPos, MATRIX_POS_NONE) << name.str();
    }
    dev.Write("KBconfig.ini", "[KBconfig]\r\n3_4=4\r\n");
    m.LoadKeyMatrix(dev.Path());
    m.RefreshMatrixPositions(false);
    // Reloading the matrix does not by itself move the keys; the second refresh carries 3_4 into
    // the maps, and at() throws if a map lacks the key.
    for (const auto& map : m.keyMaps) EXPECT_EQ(map.at(L"btn_KBKey_A").matrixPos, L"3_4");
    EXPECT_EQ(m.resetKeyMaps.size(), 0u);
}

TEST(ExtKeys, ReadRulesAndTheirPlaceInTheDefaultKeyMap) {
    DeviceFolder dev;
    // Four elements leave two keys: the second btn_KB_Scr_Up0 is ignored as a duplicate without a
    // console line, and btn_Third is reported because it has no "map". btn_KBKey_A is accepted
    // here and loses only later, when the default map is built.
    dev.Write("ExtKeys.json", R"({"ExtKeys": [
        {"name": "btn_KB_Scr_Up0", "number": 233, "map": 233},
        {"name": "btn_KBKey_A", "number": 300, "map": 58},
        {"name": "btn_KB_Scr_Up0", "number": 999, "map": 1},
        {"name": "btn_Third", "number": 257}]})");
    KeyboardDataModel m;
    platform::DiagnosticsCapture cap;
    m.LoadExtKeys(dev.Path());
    EXPECT_EQ(kbtest::ConsoleLines(cap), 1u);   // the element without "map"
    ASSERT_EQ(m.extKeys.size(), 2u);
    EXPECT_EQ(m.extKeys.at(L"btn_KB_Scr_Up0").number, 233);   // the first of two names stays
    m.BuildDefaultKeyMap();
    // 236 fixed keys plus the knob make 237; the extra btn_KBKey_A adds nothing because that name
    // is already taken.
    EXPECT_EQ(m.defaultKeyMap.size(), 237u);
    EXPECT_EQ(m.defaultKeyMap.at(L"btn_KBKey_A").keyCode, 4);   // a fixed key is never replaced
    const KeyRecord& knob = m.defaultKeyMap.at(L"btn_KB_Scr_Up0");
    EXPECT_EQ(knob.keyCode, 233);
    // The base layer gets the shared extra-key code, not the key's own number, which stays in
    // keyCode.
    EXPECT_EQ(knob.kbKey, EXTKEY_ASSIGNED_CODE);
    EXPECT_EQ(knob.fnKey, 0);
    EXPECT_EQ(knob.matrixPos, MATRIX_POS_NONE);

    // Another keyboard's folder without the file has no extra keys.
    DeviceFolder other;
    // The same model is reused on purpose: its two keys from the first folder must be gone after
    // the load.
    m.LoadExtKeys(other.Path());
    EXPECT_TRUE(m.extKeys.empty());
}

TEST(DefaultKeyTable, AllFixedKeysWithUniqueNamesAndCodes) {
    const auto& rows = DefaultKeyRows();
    ASSERT_EQ(rows.size(), 236u);
    std::set<std::wstring> names;
    std::set<int> codes;
    for (const auto& r : rows) {
        names.insert(r.name);
        codes.insert(r.code);
        EXPECT_TRUE(kbcodes::IsAssignedCode(r.code)) << r.code;
    }
    // A set drops duplicates, so a size equal to the row count proves that no name occurs twice;
    // the next line does the same for codes.
    EXPECT_EQ(names.size(), 236u);
    EXPECT_EQ(codes.size(), 236u);
    // Codes 4 to 164 have to be present without a gap.
    for (int c = 4; c <= 164; ++c) EXPECT_TRUE(codes.count(c)) << c;
    KeyboardDataModel m;
    m.BuildDefaultKeyMap();
    struct Case { const wchar_t* name; int code; };
    const Case cases[] = {{L"btn_KBKey_Select", 119}, {L"btn_KBKey_Stop", 120}, {L"btn_KBKey_0", 39},
                          {L"btn_KBKey_Int11", 135}, {L"btn_KBKey_F24", 115}, {L"btn_KBKey_RWin", 231},
                          {L"btn_KBKey_Fn", 241}, {L"btn_KBKey_WWW_Favorite", 554},
                          {L"btn_KBKey_CloseWindow", 623}};
    for (const auto& c : cases) {
        const KeyRecord& r = m.defaultKeyMap.at(c.name);
        EXPECT_EQ(r.keyCode, c.code) << c.name;
        EXPECT_EQ(r.kbKey, c.code) << c.name;
    }
}

TEST(KeyMap, OrdersByUtf16CodeUnitsCaseSensitive) {
    KeyMap map;
    // Where wchar_t has 32 bits, a plain comparison would put U+1F600 after U+FF21. Comparing
    // UTF-16 units gives 0xD83D against 0xFF21 and so the opposite order, the same on each
    // platform.
    for (const wchar_t* k : {L"b", L"B", L"_", L"a", L"\U0001F600", L"\uFF21"}) map[k] = {};
    std::vector<std::wstring> order;
    for (const auto& [k, r] : map) order.push_back(k.str());
    // U+1F600 is a surrogate pair (0xD83D...) and sorts before U+FF21.
    const std::vector<std::wstring> expected = {L"B", L"_", L"a", L"b", L"\U0001F600", L"\uFF21"};
    EXPECT_EQ(order, expected);
}

} // namespace
