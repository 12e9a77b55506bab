/*
 * Checks the JSON documents in which KeyboardDataModel saves, exports and imports key maps and LED
 * sets, for one profile and for the device's slots together. Saving goes from a slot of the model
 * to a document and then to a file. ReadProfileFile fills the buffer fields bufKeyMap and
 * bufLedSet, while the import calls replace slots directly. The failure cases matter as much as
 * the round trips: a refused import must leave the slots as they were, and a refused file must not
 * leave the previous profile's keys in the buffer. Most tests use a two-key table, and those that
 * read profile files build the full default table first.
 */
#include "KeyboardTestSupport.h"

#include <gtest/gtest.h>

namespace {

using kbtest::DeviceFolder;
using kbtest::json;

// A key at its default: the base layer sends the key's own code and the Fn layer and macro fields
// stay empty.
KeyRecord PlainKey(int code) {
    KeyRecord r;
    r.keyCode = code;
    r.kbKey = code;
    return r;
}

// A model with a two-key default table and four loaded slots.
KeyboardDataModel TwoKeyModel() {
    KeyboardDataModel m;
    // Key 1 is inserted before key 0 on purpose or not, the map sorts by name, so documents list
    // btn_KBKey_0 first.
    m.defaultKeyMap[L"btn_KBKey_1"] = PlainKey(30);
    m.defaultKeyMap[L"btn_KBKey_0"] = PlainKey(39);
    m.keyMaps.assign(KEY_SLOT_COUNT, m.defaultKeyMap);
    return m;
}

// Builds the expected text of one LED mode, with 16 spaces before its members and 20 before array
// elements. Members come in alphabetical order, as the JSON library's default object sorts them.
// Only colour 0 is switched on; the other six are written as 0 and 0.
std::string ModeText(int sel, int bright) {
    const std::string in1(16, ' '), in2(20, ' ');
    std::string s = "            {\r\n" + in1 + "\"brightnessvalue\": " + std::to_string(bright) + ",\r\n";
    for (int c = 0; c < 7; ++c) {
        s += in1 + "\"ctrl_KBLed_Col" + std::to_string(c) + "\": [\r\n" + in2 + (c == 0 ? "1" : "0") + ",\r\n" + in2 +
             (c == 0 ? "4278190335" : "0") + "\r\n" + in1 + "],\r\n";
    }
    return s + in1 + "\"curselmode\": " + std::to_string(sel) + ",\r\n" + in1 + "\"directionsel\": 0,\r\n" + in1 +
           "\"frequencyvalue\": 3\r\n            }";
}

TEST(SaveProfileFile, WritesTheDocumentByteForByte) {
    KeyboardDataModel m = TwoKeyModel();
    KeyRecord& one = m.keyMaps[0].at(L"btn_KBKey_1");
    one.fnKey = KEYCODE_MACRO;
    one.fnGrpGuid = L"G1";
    one.fnMacGuid = L"M1";
    one.fnMemMacId = 2;
    for (int i = 0; i < LED_MODE_COUNT; ++i) {
        KBLedMode& mode = m.ledSets[0][static_cast<size_t>(i)];
        mode.curSelMode = i;
        mode.brightnessValue = 5;
        mode.frequencyValue = 3;
        // The colour is held in a signed int, where 0xFF0000FF is -16776961, but the document must
        // show the unsigned 4278190335 that ModeText expects.
        mode.colors[0] = {1, static_cast<int>(0xFF0000FFu)};
    }
    // The document's curporfile comes from this buffer field: it reads 1 although the keys and
    // LEDs written are those of slot 0.
    m.bufCurProfile = 1;
    DeviceFolder dev;
    ASSERT_TRUE(m.SaveProfileFile(dev.File("Profile0.json")));

    std::string modes;
    // The last of the 14 modes has no comma after it.
    for (int i = 0; i < LED_MODE_COUNT; ++i) modes += ModeText(i, 5) + (i < 13 ? ",\r\n" : "\r\n");
    // Fixes the exact bytes: CRLF line ends, four spaces per level, sorted names and no line end
    // after the final brace. The macro code of key 1 appears as 700 under FnKey, and its binding
    // stands separately under FnKeyMacro.
    const std::string expected =
        "{\r\n    \"KBconfig\": {\r\n"
        "        \"FnKey\": {\r\n            \"btn_KBKey_0\": 0,\r\n            \"btn_KBKey_1\": 700\r\n        },\r\n"
        "        \"FnKeyMacro\": {\r\n"
        "            \"btn_KBKey_0\": {\r\n                \"FnMemMacId\": 0,\r\n                \"grpGuid\": \"\",\r\n"
        "                \"macGuid\": \"\"\r\n            },\r\n"
        "            \"btn_KBKey_1\": {\r\n                \"FnMemMacId\": 2,\r\n                \"grpGuid\": \"G1\",\r\n"
        "                \"macGuid\": \"M1\"\r\n            }\r\n        },\r\n"
        "        \"KBKey\": {\r\n            \"btn_KBKey_0\": 39,\r\n            \"btn_KBKey_1\": 30\r\n        },\r\n"
        "        \"KBKeyMacro\": {\r\n"
        "            \"btn_KBKey_0\": {\r\n                \"MemMacId\": 0,\r\n                \"grpGuid\": \"\",\r\n"
        "                \"macGuid\": \"\"\r\n            },\r\n"
        "            \"btn_KBKey_1\": {\r\n                \"MemMacId\": 0,\r\n                \"grpGuid\": \"\",\r\n"
        "                \"macGuid\": \"\"\r\n            }\r\n        },\r\n"
        "        \"KBled\": [\r\n" + modes + "        ],\r\n"
        "        \"KBmain\": {\r\n            \"curporfile\": 1\r\n        }\r\n    },\r\n"
        "    \"SingleProfile\": 1\r\n}";
    EXPECT_EQ(dev.Read("Profile0.json"), expected);
}

TEST(ProfileFile, RoundTripOfEveryValue) {
    KeyboardDataModel m;
    m.BuildDefaultKeyMap();
    m.keyMaps.assign(KEY_SLOT_COUNT, m.defaultKeyMap);
    // Selects slot 1 as the one to be saved; slot 0 keeps its defaults, so saving the wrong slot
    // would show in the comparison.
    m.curProfile = 1;
    KeyRecord& a = m.keyMaps[1].at(L"btn_KBKey_A");
    a.kbKey = 58;
    a.fnKey = 800;
    a.fnGrpGuid = L"GG";
    a.fnMacGuid = L"MM";
    a.fnMemMacId = 23;
    KeyRecord& b = m.keyMaps[1].at(L"btn_KBKey_B");
    b.kbKey = KEYCODE_MACRO;
    b.grpGuid = L"G2";
    b.macGuid = L"M2";
    b.memMacId = 4;
    for (int i = 0; i < LED_MODE_COUNT; ++i) {
        KBLedMode& mode = m.ledSets[1][static_cast<size_t>(i)];
        // Neighbouring values differ so that swapped fields are noticed: mode 5 holds 5, 6, 7 and
        // 1.
        mode = {i, i + 1, i + 2, i % 4, {}};
        // Negative colours test the way through the unsigned form in the file: -1 is written as
        // 4294967295 and has to come back as -1.
        for (int c = 0; c < LED_COLOR_SLOTS; ++c) mode.colors[static_cast<size_t>(c)] = {c & 1, -1 - c};
    }
    DeviceFolder dev;
    ASSERT_TRUE(m.SaveProfileFile(dev.File("Profile1.json")));
    KeyboardDataModel r;
    // The reader starts from the default key map, so this has to come before ReadProfileFile.
    r.BuildDefaultKeyMap();
    // The name differs in case from the saved Profile1.json, and the file must still be found.
    ASSERT_TRUE(r.ReadProfileFile(dev.File("profile1.JSON")));
    EXPECT_EQ(r.bufKeyMap.size(), m.keyMaps[1].size());
    for (const auto& [name, want] : m.keyMaps[1]) {
        const KeyRecord& got = r.bufKeyMap.at(name);
        EXPECT_EQ(got.kbKey, want.kbKey);
        EXPECT_EQ(got.fnKey, want.fnKey);
        EXPECT_EQ(got.grpGuid, want.grpGuid);
        EXPECT_EQ(got.macGuid, want.macGuid);
        EXPECT_EQ(got.memMacId, want.memMacId);
        EXPECT_EQ(got.fnGrpGuid, want.fnGrpGuid);
        EXPECT_EQ(got.fnMacGuid, want.fnMacGuid);
        EXPECT_EQ(got.fnMemMacId, want.fnMemMacId);
    }
    for (int i = 0; i < LED_MODE_COUNT; ++i) {
        const KBLedMode& want = m.ledSets[1][static_cast<size_t>(i)];
        const KBLedMode& got = r.bufLedSet[static_cast<size_t>(i)];
        EXPECT_EQ(got.curSelMode, want.curSelMode);
        EXPECT_EQ(got.brightnessValue, want.brightnessValue);
        EXPECT_EQ(got.frequencyValue, want.frequencyValue);
        EXPECT_EQ(got.directionSel, want.directionSel);
        for (int c = 0; c < LED_COLOR_SLOTS; ++c) {
            EXPECT_EQ(got.colors[static_cast<size_t>(c)].enabled, want.colors[static_cast<size_t>(c)].enabled);
            EXPECT_EQ(got.colors[static_cast<size_t>(c)].color, want.colors[static_cast<size_t>(c)].color);
        }
    }
}

TEST(ReadProfileFile, AMissingOrBrokenFileNeverHandsOnThePreviousProfile) {
    DeviceFolder dev;
    // Names a single key and gives it 58 instead of its default 4, so a value left over from this
    // file is easy to tell from a default.
    json good = {{"KBconfig", {{"KBKey", {{"btn_KBKey_A", 58}}}, {"KBled", kbtest::LedSet(5)},
                               {"KBmain", {{"curporfile", 1}}}}}, {"SingleProfile", 1}};
    dev.WriteJson("Good.json", good);
    json thirteen = good;
    // Removes the mode at index 13, the last one, which leaves 13 where 14 are required.
    thirteen["KBconfig"]["KBled"].erase(13);
    dev.WriteJson("Thirteen.json", thirteen);
    json arrayCode = good;
    // An array in place of a number is how documents with several slots store a key code; a single
    // profile must refuse it.
    arrayCode["KBconfig"]["KBKey"]["btn_KBKey_A"] = json::array({3, 5});
    dev.WriteJson("ArrayCode.json", arrayCode);
    json noKeys = good;
    noKeys["KBconfig"].erase("KBKey");
    noKeys["KBconfig"]["KBKey"] = {{"btn_Unknown", 3}};
    dev.WriteJson("NoKeys.json", noKeys);

    struct Case { const char* file; bool ok; size_t lines; int codeA; int bright13; };
    // A missing file fails without a console line, while the two malformed files report one line
    // each. In these three cases key A is back at 4. ArrayCode still ends with brightness 5, since
    // its modes are valid and only its key code is refused. NoKeys succeeds, because an unknown
    // key name is skipped and the keys it does not mention take their defaults.
    const Case cases[] = {
        {"Missing.json", false, 0, 4, 0},
        {"Thirteen.json", false, 1, 4, 0},
        {"ArrayCode.json", false, 1, 4, 5},
        {"NoKeys.json", true, 0, 4, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        KeyboardDataModel m;
        m.BuildDefaultKeyMap();
        // Fills the buffer with a good profile first; without it, stale data from an earlier read
        // could not show up.
        ASSERT_TRUE(m.ReadProfileFile(dev.File("Good.json")));
        ASSERT_EQ(m.bufKeyMap.at(L"btn_KBKey_A").kbKey, 58);
        platform::DiagnosticsCapture cap;
        EXPECT_EQ(m.ReadProfileFile(dev.File(c.file)), c.ok);
        EXPECT_EQ(kbtest::ConsoleLines(cap), c.lines);
        // Even after a failed read the buffer holds a complete default map, so at() on the next
        // line finds its key.
        EXPECT_EQ(m.bufKeyMap.size(), m.defaultKeyMap.size());
        EXPECT_EQ(m.bufKeyMap.at(L"btn_KBKey_A").kbKey, c.codeA);
        EXPECT_EQ(m.bufLedSet[13].brightnessValue, c.bright13);
    }
}

TEST(BuildProfileJson, TheSlotOverrideServesOneBuildAndEmptyPathsWriteNothing) {
    KeyboardDataModel m = TwoKeyModel();
    // Slot 1 answers 11 and slot 0 answers 39 for this key, which tells the checks below which
    // slot was built.
    m.keyMaps[1].at(L"btn_KBKey_0").kbKey = 11;
    m.curProfile = 0;
    m.exportSlot = 1;
    m.exportSlotOverride = true;
    json doc;
    m.BuildProfileExportJson(doc);   // takes curProfile and leaves the flag
    EXPECT_EQ(doc["KBconfig"]["KBKey"]["btn_KBKey_0"], 39);
    EXPECT_TRUE(m.exportSlotOverride);
    EXPECT_FALSE(m.SaveProfileFile(L""));   // built all the same: the flag is used up
    EXPECT_FALSE(m.exportSlotOverride);
    m.exportSlotOverride = true;
    // The flag redirects this build to slot 1 and is cleared by it, so the next build returns to
    // curProfile and gives 39.
    m.BuildProfileJson(doc);
    EXPECT_EQ(doc["KBconfig"]["KBKey"]["btn_KBKey_0"], 11);
    m.BuildProfileJson(doc);
    EXPECT_EQ(doc["KBconfig"]["KBKey"]["btn_KBKey_0"], 39);
    EXPECT_FALSE(m.SaveAllSlotsExportFile(L""));
    // A file that cannot be created is reported by the return value.
    EXPECT_FALSE(m.SaveProfileExportFile(L"/nonexistent-folder/x.KB.Config"));
}

TEST(ImportSingleProfileJson, ReplacesTheWholeSlotOrNothing) {
    KeyboardDataModel m = TwoKeyModel();
    m.keyMaps[1].at(L"btn_KBKey_0").kbKey = 11;
    m.keyMaps[1].at(L"btn_KBKey_1").kbKey = 12;
    // Gives no value for key 1 and has no macro sections; the import accepts both omissions.
    json doc = {{"KBconfig", {{"KBKey", {{"btn_KBKey_0", 58}}}, {"KBled", kbtest::LedSet(2)}}}, {"SingleProfile", 1}};

    json bad = doc;
    // A binding needs both GUIDs. The key codes and LEDs of this copy are valid, so only the
    // incomplete binding can cause the refusal.
    bad["KBconfig"]["KBKeyMacro"] = {{"btn_KBKey_0", {{"macGuid", "M"}}}};   // no grpGuid
    platform::DiagnosticsCapture cap;
    EXPECT_FALSE(m.ImportSingleProfileJson(bad, 1));
    EXPECT_EQ(kbtest::ConsoleLines(cap), 1u);
    EXPECT_EQ(m.keyMaps[1].at(L"btn_KBKey_0").kbKey, 11);
    // The refused import has not left a half-read map in the buffer either.
    EXPECT_TRUE(m.bufKeyMap.empty());
    // The slots are numbered 0 to 3, so 4 is just past the end and is refused even with a valid
    // document.
    EXPECT_FALSE(m.ImportSingleProfileJson(doc, 4));   // no such slot

    ASSERT_TRUE(m.ImportSingleProfileJson(doc, 1));
    EXPECT_EQ(m.keyMaps[1].at(L"btn_KBKey_0").kbKey, 58);
    // Slot 1 held 12 here before the import. Getting 30 shows that the slot is rebuilt from the
    // defaults and not merged with its old content.
    EXPECT_EQ(m.keyMaps[1].at(L"btn_KBKey_1").kbKey, 30);   // not named: the default
    EXPECT_EQ(m.keyMaps[0].at(L"btn_KBKey_0").kbKey, 39);
    m.ledSets[1][0].colors[0].color = 77;
    // The slot and the buffer must not share storage, or editing the slot's LEDs would change the
    // buffer too.
    EXPECT_NE(m.bufLedSet[0].colors[0].color, 77);
}

TEST(AllSlots, ExportImportRoundTripAndAFailedImportChangesNothing) {
    KeyboardDataModel m = TwoKeyModel();
    m.keyMaps[0].at(L"btn_KBKey_0").kbKey = 5;
    m.keyMaps[1].at(L"btn_KBKey_0").fnKey = 6;
    m.keyMaps[1].at(L"btn_KBKey_1").macGuid = L"M";
    m.keyMaps[1].at(L"btn_KBKey_1").grpGuid = L"G";
    m.keyMaps[1].at(L"btn_KBKey_1").memMacId = 3;
    // Sets 0, 1 and 2 get brightness 1, 2 and 3, so each can be recognised after the import.
    for (int s = 0; s < LED_SET_COUNT; ++s) m.ledSets[s][0].brightnessValue = s + 1;
    m.ver = 2;
    m.curProfile = 1;
    DeviceFolder dev;
    ASSERT_TRUE(m.SaveAllSlotsExportFile(dev.File("all.KB.Config")));
    const json doc = json::parse(dev.Read("all.KB.Config"));
    EXPECT_EQ(doc["SingleProfile"], 0);
    // Each key has one value per device slot, two in total, although the model holds four maps;
    // the LED sets number three.
    EXPECT_EQ(doc["KBconfig"]["KBKey"]["btn_KBKey_0"].size(), 2u);
    EXPECT_EQ(doc["KBconfig"]["KBled"].size(), 3u);
    EXPECT_EQ(doc["KBconfig"]["KBmain"], (json{{"curporfile", 1}, {"ver", 2}}));
    // No macro store is attached to this model, so the document has no group section.
    EXPECT_FALSE(doc.contains("MacroGrpInfo"));

    KeyboardDataModel r = TwoKeyModel();
    // Marks slot 2, here and in its LED set, with values the document does not contain, to show
    // later that the import left it alone.
    r.keyMaps[2].at(L"btn_KBKey_0").kbKey = 77;
    r.ledSets[2][0].brightnessValue = 9;
    json broken = doc;
    broken["KBconfig"]["KBled"] = json::array({doc["KBconfig"]["KBled"][0]});   // the second set is required
    EXPECT_FALSE(r.ImportAllSlotsJson(broken));
    EXPECT_EQ(r.keyMaps[0].at(L"btn_KBKey_0").kbKey, 39);
    EXPECT_EQ(r.ledSets[0][0].brightnessValue, 0);
    // The staging copy of the LED sets has to stay clean as well, although the first set of the
    // broken document was valid.
    EXPECT_EQ(r.importLedSets[0][0].brightnessValue, 0);

    ASSERT_TRUE(r.ImportAllSlotsJson(doc));
    for (int s = 0; s < DEVICE_SLOT_COUNT; ++s) {
        for (const auto& [name, want] : m.keyMaps[static_cast<size_t>(s)]) {
            const KeyRecord& got = r.keyMaps[static_cast<size_t>(s)].at(name);
            EXPECT_EQ(got.kbKey, want.kbKey);
            EXPECT_EQ(got.fnKey, want.fnKey);
            EXPECT_EQ(got.grpGuid, want.grpGuid);
            EXPECT_EQ(got.macGuid, want.macGuid);
            EXPECT_EQ(got.memMacId, want.memMacId);
        }
        // Brightness 1 and 2 arrive in sets 0 and 1. The document's third set, with 3, is not
        // applied, which is why set 2 still has 9 below.
        EXPECT_EQ(r.ledSets[s][0].brightnessValue, s + 1);
    }
    EXPECT_EQ(r.keyMaps[2].at(L"btn_KBKey_0").kbKey, 77);   // slots 2 and 3 are not carried
    EXPECT_EQ(r.ledSets[2][0].brightnessValue, 9);
    // The document carries ver 2 and curporfile 1, but the import does not take them over; the
    // model keeps its own values.
    EXPECT_EQ(r.ver, 0);
    EXPECT_EQ(r.curProfile, 0);
}

} // namespace
