/*
 * Loads keyboard configuration texts into a KeyboardDataModel and checks its key maps, lighting
 * sets, version and current profile. Each model starts with recognisable leftovers, so a result
 * shows whether a value was read, reset to a default or left alone. Most inputs sit in one table:
 * the text is written to a device folder, loaded, and judged by the number of console lines and a
 * check of its own. The cases separate faults that cost a single value from faults that end the
 * reading and keep what came before.
 */
#include "KeyboardTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using kbtest::DeviceFolder;
using kbtest::json;

// A model whose current set holds recognisable values from an earlier load.
KeyboardDataModel LoadedModel() {
    KeyboardDataModel m;
    // Has to run before the assign below, which copies this map into every slot.
    m.BuildDefaultKeyMap();
    m.keyMaps.assign(KEY_SLOT_COUNT, m.defaultKeyMap);
    // The markers are 99 for key A, 9 for brightness, 7 for ver and 1 for the profile. The default
    // code of key A is 4, so a leftover 99 cannot pass for a default.
    for (auto& map : m.keyMaps) map.at(L"btn_KBKey_A").kbKey = 99;
    for (auto& set : m.ledSets) {
        for (auto& mode : set) mode.brightnessValue = 9;
    }
    m.ver = 7;
    m.curProfile = 1;
    return m;
}

// Uses at() throughout, so a missing slot or key throws instead of quietly adding an empty record.
int Code(const KeyboardDataModel& m, int slot, const wchar_t* key = L"btn_KBKey_A") {
    return m.keyMaps.at(static_cast<size_t>(slot)).at(key).kbKey;
}
int FnCode(const KeyboardDataModel& m, int slot, const wchar_t* key = L"btn_KBKey_A") {
    return m.keyMaps.at(static_cast<size_t>(slot)).at(key).fnKey;
}

json Config(json kbconfig) { return json{{"KBconfig", std::move(kbconfig)}}; }
// cur takes any JSON value so that cases can pass 5, -1 or an array. The first two are out of
// range and load as profile 0, while {0, 1} loads as its second element, 1. The key name
// curporfile must stay exactly as spelled.
json Main(json cur = 0) { return json{{"ver", 3}, {"curporfile", std::move(cur)}}; }

TEST(LoadSlotConfig, ReadingRulesOnGoodAndBadInput) {
    using Check = std::function<void(const KeyboardDataModel&)>;
    // lines is the exact number of console lines the load must print. Input that is merely
    // tolerated, such as an unknown key name, counts 0.
    struct Case {
        const char* what;
        std::string text;
        size_t lines;
        Check check;
    };
    // The number given to LedSet comes back as the brightness of its modes, which tells the sets
    // apart after loading.
    const json sets3 = json::array({kbtest::LedSet(1), kbtest::LedSet(2), kbtest::LedSet(3)});
    json modeArray = kbtest::LedSet(1);
    modeArray[0]["brightnessvalue"] = json::array({10, 40});
    json emptyValue = kbtest::LedSet(1);
    emptyValue[5]["brightnessvalue"] = json::array();
    json outOfRange = kbtest::LedSet(1);
    // 6 minus INT32_MIN does not fit in 32 bits, so the value has to be limited while loading,
    // before that subtraction.
    outOfRange[0]["brightnessvalue"] = INT32_MIN;   // the device gets 6 minus it
    outOfRange[0]["frequencyvalue"] = 4294967295u;
    outOfRange[0]["directionsel"] = -9;
    outOfRange[0]["ctrl_KBLed_Col3"] = json::array({7, 1});
    outOfRange[1]["brightnessvalue"] = 300;
    outOfRange[1]["directionsel"] = -1;
    json topBit = kbtest::LedSet(1);
    topBit[0]["ctrl_KBLed_Col2"] = json::array({1, 4294967295u});
    const Case cases[] = {
        {"two slots", Config({{"KBKey", {{"btn_KBKey_A", {5, 6}}}}, {"KBmain", Main()}}).dump(), 0,
         [](const KeyboardDataModel& m) {
             // The position in the array is the slot. Slots past its end get the default 4 and not
             // the leftover 99, so the maps are rebuilt before the file's codes are applied.
             EXPECT_EQ(Code(m, 0), 5);
             EXPECT_EQ(Code(m, 1), 6);
             EXPECT_EQ(Code(m, 2), 4);   // the default key map's code
             EXPECT_EQ(Code(m, 3), 4);
         }},
        {"six slots", Config({{"KBKey", {{"btn_KBKey_A", {11, 12, 13, 14, 15, 16}}}}, {"KBmain", Main()}}).dump(), 0,
         [](const KeyboardDataModel& m) { EXPECT_EQ(Code(m, 3), 14); }},
        {"unknown key and null array",
         Config({{"KBKey", {{"btn_Nope", {1}}, {"btn_KBKey_A", nullptr}}}, {"KBmain", Main()}}).dump(), 0,
         [](const KeyboardDataModel& m) {
             // Null in place of the slot array counts as no codes, and an unknown name is ignored
             // without being added to the map.
             EXPECT_EQ(Code(m, 0), 4);
             EXPECT_EQ(m.keyMaps[0].count(L"btn_Nope"), 0u);
         }},
        {"four sets, mode value as array, colour with top bit",
         Config({{"KBled", {modeArray, sets3[1], topBit, sets3[0]}}, {"KBmain", Main(1)}}).dump(), 0,
         [](const KeyboardDataModel& m) {
             // A mode value given as an array counts by its second element, so {10, 40} gives 40.
             // The colour 4294967295 keeps its 32 bits and reads as -1.
             EXPECT_EQ(m.ledSets[0][0].brightnessValue, 40);
             EXPECT_EQ(m.ledSets[1][0].brightnessValue, 2);
             EXPECT_EQ(m.ledSets[2][0].colors[2].color, -1);
             EXPECT_EQ(m.ver, 3);
             EXPECT_EQ(m.curProfile, 1);
         }},
        {"effect values held to a byte", Config({{"KBled", {outOfRange}}, {"KBmain", Main()}}).dump(), 0,
         [](const KeyboardDataModel& m) {
             // Brightness is held to 0..255: INT32_MIN becomes 0 and 300 becomes 255. Direction
             // has -1 as its lowest value, so -9 rises to -1. A colour's enabled flag of 7 becomes
             // 1.
             const KBLedMode& a = m.ledSets[0][0];
             EXPECT_EQ(a.brightnessValue, 0);
             EXPECT_EQ(a.frequencyValue, 0);   // read as -1
             EXPECT_EQ(a.directionSel, -1);
             EXPECT_EQ(a.colors[3].enabled, 1);
             EXPECT_EQ(m.ledSets[0][1].brightnessValue, 255);
             EXPECT_EQ(m.ledSets[0][1].directionSel, -1);
         }},
        {"one set leaves the others", Config({{"KBled", {sets3[2]}}, {"KBmain", Main()}}).dump(), 0,
         [](const KeyboardDataModel& m) {
             EXPECT_EQ(m.ledSets[0][4].brightnessValue, 3);
             // Sets the file does not mention keep their earlier values, unlike key slots, which
             // fall back to the defaults.
             EXPECT_EQ(m.ledSets[1][4].brightnessValue, 9);
         }},
        {"Fn code that is a string is skipped",
         Config({{"FnKey", {{"btn_KBKey_A", {1, "x", 3}}}}, {"KBled", sets3}, {"KBmain", Main()}}).dump(), 1,
         [](const KeyboardDataModel& m) {
             EXPECT_EQ(FnCode(m, 0), 1);
             // Only the bad entry is lost and stays 0. The third code, the lighting and KBmain are
             // still read, although a line is printed.
             EXPECT_EQ(FnCode(m, 1), 0);
             EXPECT_EQ(FnCode(m, 2), 3);
             EXPECT_EQ(m.ledSets[0][0].brightnessValue, 1);
             EXPECT_EQ(m.ver, 3);
         }},
        {"base code that is a string ends the reading",
         Config({{"KBKey", {{"btn_KBKey_A", {1}}, {"btn_KBKey_B", {"x"}}, {"btn_KBKey_C", {2}}}},
                 {"KBmain", Main()}}).dump(), 1,
         [](const KeyboardDataModel& m) {
             EXPECT_EQ(Code(m, 0), 1);                    // sorts before the fault
             EXPECT_EQ(Code(m, 0, L"btn_KBKey_C"), 6);    // after it: the default
             // KBmain is read after the base codes, so the fault also keeps it from being applied
             // and the old ver remains.
             EXPECT_EQ(m.ver, 7);
         }},
        {"plain number where the slot array belongs", Config({{"KBKey", {{"btn_KBKey_A", 5}}}}).dump(), 1,
         [](const KeyboardDataModel& m) { EXPECT_EQ(Code(m, 0), 4); }},
        {"float beyond range", Config({{"KBKey", {{"btn_KBKey_A", {1e30}}}}}).dump(), 1,
         [](const KeyboardDataModel& m) { EXPECT_EQ(Code(m, 0), 4); }},
        {"integer wider than 32 bits", Config({{"KBKey", {{"btn_KBKey_A", {4294967296ull + 5}}}}}).dump(), 1,
         [](const KeyboardDataModel& m) { EXPECT_EQ(Code(m, 0), 4); }},
        {"32-bit codes signed and unsigned", Config({{"KBKey", {{"btn_KBKey_A", {-1, 4294967295ull}}}}, {"KBmain", Main()}}).dump(), 0,
         [](const KeyboardDataModel& m) {
             // 4294967295 is accepted as the unsigned form of -1. The case before, 4294967296 + 5,
             // would turn into 5 if cut to 32 bits, so it is refused and the default stays.
             EXPECT_EQ(Code(m, 0), -1);
             EXPECT_EQ(Code(m, 1), -1);
         }},
        {"boolean and fraction", Config({{"KBKey", {{"btn_KBKey_A", {true, 1.9}}}}, {"KBmain", Main()}}).dump(), 0,
         [](const KeyboardDataModel& m) {
             // true counts as 1, and 1.9 loses its fraction instead of being rounded to 2.
             EXPECT_EQ(Code(m, 0), 1);
             EXPECT_EQ(Code(m, 1), 1);
         }},
        {"empty array as a mode value", Config({{"KBled", {emptyValue}}, {"KBmain", Main()}}).dump(), 1,
         [](const KeyboardDataModel& m) {
             EXPECT_EQ(m.ledSets[0][4].brightnessValue, 1);   // modes read before the fault
             EXPECT_EQ(m.ledSets[0][5].brightnessValue, 0);   // the rest stays cleared
             // A cleared mode still has its seven colours, so code that indexes them works after a
             // broken load.
             EXPECT_EQ(m.ledSets[0][5].colors.size(), 7u);
             EXPECT_EQ(m.ver, 7);
         }},
        {"thirteen modes", Config({{"KBled", {json(std::vector<json>(13, kbtest::Mode(0, 2, 3, 0)))}}}).dump(), 1,
         [](const KeyboardDataModel& m) {
             // Modes 0 to 12 are kept, and the absent fourteenth, index 13, is the fault. It reads
             // 0 and not the old 9 because the set was cleared first.
             EXPECT_EQ(m.ledSets[0][12].brightnessValue, 2);
             EXPECT_EQ(m.ledSets[0][13].brightnessValue, 0);
         }},
        {"empty object", "{}", 1,
         [](const KeyboardDataModel& m) {
             EXPECT_EQ(Code(m, 0), 4);
             // A file that parses but lacks KBconfig resets only the key maps. Lighting and ver
             // stay, in contrast to text that is not JSON at all.
             EXPECT_EQ(m.ledSets[0][0].brightnessValue, 9);
             EXPECT_EQ(m.ver, 7);
         }},
        {"KBconfig that is not an object", json{{"KBconfig", json::array()}}.dump(), 1,
         [](const KeyboardDataModel& m) { EXPECT_EQ(Code(m, 0), 4); }},
        {"bindings: id optional, GUIDs required",
         Config({{"KBKeyMacro", {{"btn_KBKey_A", {{{"grpGuid", "G"}, {"macGuid", "M"}}}},
                                 {"btn_KBKey_B", {{{"macGuid", "M"}}}}}},
                 {"KBmain", Main()}}).dump(), 1,
         [](const KeyboardDataModel& m) {
             // Key A sorts before key B, whose missing grpGuid ends the reading, so A's binding is
             // complete. Its absent id becomes 0.
             const KeyRecord& a = m.keyMaps[0].at(L"btn_KBKey_A");
             EXPECT_EQ(a.grpGuid, L"G");
             EXPECT_EQ(a.macGuid, L"M");
             EXPECT_EQ(a.memMacId, 0);
             EXPECT_EQ(m.ver, 7);
         }},
        {"current profile out of range", Config({{"KBmain", Main(5)}}).dump(), 0,
         [](const KeyboardDataModel& m) { EXPECT_EQ(m.curProfile, 0); }},
        {"current profile negative", Config({{"KBmain", Main(-1)}}).dump(), 0,
         [](const KeyboardDataModel& m) { EXPECT_EQ(m.curProfile, 0); }},
        {"current profile as array", Config({{"KBmain", Main(json::array({0, 1}))}}).dump(), 0,
         [](const KeyboardDataModel& m) { EXPECT_EQ(m.curProfile, 1); }},
        {"not JSON", "{\"KBconfig\": ", 1,
         [](const KeyboardDataModel& m) {
             // Nothing usable: the default table, cleared lighting, no stale values.
             ASSERT_EQ(m.keyMaps.size(), 4u);
             EXPECT_EQ(Code(m, 1), 4);
             EXPECT_EQ(m.ledSets[2][0].brightnessValue, 0);
             EXPECT_EQ(m.ver, 0);
             EXPECT_EQ(m.curProfile, 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder and model for each case keep one case's results out of the next.
        DeviceFolder dev;
        dev.Write("KBConfig.json", c.text);
        KeyboardDataModel m = LoadedModel();
        // Starts after the model is built, so only lines printed by the load are counted.
        platform::DiagnosticsCapture cap;
        m.LoadSlotConfig(dev.Path(), false);
        EXPECT_EQ(kbtest::ConsoleLines(cap), c.lines);
        // The checks index slots directly, so the size is asserted before they run.
        ASSERT_EQ(m.keyMaps.size(), 4u);
        c.check(m);
    }
}

TEST(LoadSlotConfig, MissingFilesGiveTheDefaultTableAndResetFileBindingsAreNotRead) {
    DeviceFolder dev;
    KeyboardDataModel m = LoadedModel();
    // true selects the reset file and its own resetKeyMaps, false the normal file. Both calls
    // return false here, yet both still fill their tables.
    EXPECT_FALSE(m.LoadSlotConfig(dev.Path(), true));
    EXPECT_FALSE(m.LoadSlotConfig(dev.Path(), false));
    ASSERT_EQ(m.resetKeyMaps.size(), 4u);
    EXPECT_EQ(Code(m, 0), 4);
    EXPECT_EQ(m.ledSets[0][0].brightnessValue, 0);

    // KBmain is deliberately the wrong type: with no console line and a successful return, it
    // shows that the reset load does not read that member.
    dev.Write("resetkbconfig.json",
              Config({{"KBKey", {{"btn_KBKey_A", {8, 8, 8, 8}}}},
                      {"KBKeyMacro", {{"btn_KBKey_A", {{{"grpGuid", "G"}, {"macGuid", "M"}}}}}},
                      {"KBmain", "garbage"}}).dump());
    platform::DiagnosticsCapture cap;
    EXPECT_TRUE(m.LoadSlotConfig(dev.Path(), true));
    EXPECT_EQ(kbtest::ConsoleLines(cap), 0u);
    EXPECT_EQ(m.resetKeyMaps[0].at(L"btn_KBKey_A").kbKey, 8);
    EXPECT_TRUE(m.resetKeyMaps[0].at(L"btn_KBKey_A").grpGuid.IsEmpty());
    EXPECT_EQ(m.ver, 0);
}

TEST(LoadLedConfig, ReadsMainFirstUnderEitherSpellingOfTheName) {
    DeviceFolder dev;
    dev.Write("KBConfig.json", Config({{"KBled", {kbtest::LedSet(4)}}, {"KBmain", Main(1)}}).dump());
    KeyboardDataModel m = LoadedModel();
    // The file was written with a capital C and is requested with a small one, so the lookup must
    // not depend on the case of that letter.
    EXPECT_TRUE(m.LoadLedConfig(dev.File("KBconfig.json")));
    EXPECT_EQ(m.ledSets[0][0].brightnessValue, 4);
    EXPECT_EQ(m.curProfile, 1);

    dev.Write("KBConfig.json", Config({{"KBled", {kbtest::LedSet(5)}}, {"KBmain", {{"ver", 2}}}}).dump());
    platform::DiagnosticsCapture cap;
    EXPECT_FALSE(m.LoadLedConfig(dev.File("KBconfig.json")));
    EXPECT_EQ(kbtest::ConsoleLines(cap), 1u);
    // Without curporfile the load fails at KBmain. Brightness is still 4 and not 5, which shows
    // that KBmain is read before any lighting is touched.
    EXPECT_EQ(m.ledSets[0][0].brightnessValue, 4);
}

} // namespace
