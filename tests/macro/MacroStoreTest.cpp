/*
 * Runs the macro store against files in a temporary program folder and checks what ends up in
 * memory and on disk. File tests write text at the store's path or edit groups through a store,
 * then read the file back, often with a second store that shares nothing with the first but the
 * folder. The other tests call the name and event readers, the JSON writer or the unique-name
 * search directly. The folder object has to exist before any store call that reads or writes
 * files, since the store is not told where the folder is. Tests that assign groups directly must
 * rebuild the JSON document before they save or dump it.
 */
#include "macro/MacroStore.h"
#include "macro/MacroTestData.h"
#include "support/TestHarness.h"

#include <gtest/gtest.h>

using nlohmann::json;
using testsupport::TempProgramFolder;

namespace {

const std::filesystem::path kStore = "res/MacroVantle/MacroData/macroConfig.json";
const std::filesystem::path kBackup = "res/MacroVantle/MacroData/macroConfig.json.bak";
// The store file's old bytes turn up here at the first saved change after a load that failed or
// stopped early.
const std::filesystem::path kUnread = "res/MacroVantle/MacroData/macroConfig.json.bad";
// Source for a reset. When it is absent, a reset still succeeds and leaves a store file without a
// MacroGrpInfo member.
const std::filesystem::path kFactory = "res/MacroVantle/MacroDataReset/macroConfigReset.json";

// The default data is two events with code 0x04, so a macro has something to lose unless the test
// passes its own record.
MacroEntry Macro(const std::wstring& name, const std::wstring& guid, MacroData data = macrotest::Record({{0x04, 1, 20}, {0x04, 2, 20}})) {
    MacroEntry m;
    m.macroName = name;
    m.macroGuid = guid;
    m.data = data;
    return m;
}

// Takes the name first, while MacroGroup is initialised with the GUID first, so the two are
// swapped here on purpose.
MacroGroup Group(const std::wstring& name, const std::wstring& guid, std::vector<MacroEntry> macros = {}) {
    return MacroGroup{guid, name, std::move(macros)};
}

// A store file with the given groups, as the store writes it.
std::string StoreFile(const std::vector<MacroGroup>& groups) {
    MacroStore s;
    s.groups = groups;
    // Assigning groups does not touch the document, so without this call the dump would lack them.
    s.RebuildMacroJson();
    return DumpJsonFile(s.document);
}

// Keeps the order of the groups, so comparing the result checks their positions as well as their
// names.
std::vector<std::wstring> GroupNames(const MacroStore& s) {
    std::vector<std::wstring> names;
    for (const auto& g : s.groups)
        names.push_back(g.grpName);
    return names;
}

// Everything the file keeps of a macro read back (the counters are not read).
MacroData Stored(MacroData d) {
    // Starting from a zeroed record leaves numXY, the other counters and the lighting records at
    // 0, which is what a load yields. Comparing a loaded record with the raw input would fail
    // wherever the input had set them.
    MacroData r{};
    r.rptType = d.rptType;
    r.macRpt = d.macRpt;
    r.num = d.num;
    r.macSta = d.macSta;
    r.macVal = d.macVal;
    r.extVal = d.extVal;
    r.macDly = d.macDly;
    return r;
}

} // namespace

TEST(MacroStore, FileRoundTripKeepsNamesBindingsAndEvents) {
    TempProgramFolder folder(false);
    // Values at the edge of their fields: 65535 is the largest 16-bit extra value, and a delay of
    // 4000000000 fits 32 bits only when unsigned.
    MacroData moves = macrotest::Record({{0xF6, 3, 300, 65535, 7}, {0xF8, 9, 0, 3}, {0x00, 0, 4000000000u}}, 9);
    moves.rptType = 2;
    // Set so that the comparison through Stored proves the counter is left behind by the round
    // trip.
    moves.numXY = 1;
    MacroEntry bound = Macro(L"宏 Ärger 😀", L"0A1B2C3D-0000-4000-8000-00000000000F", moves);
    bound.bindKeys = 2;
    bound.bindings[L"Mouse Ω"] = {{L"MouseProfile1", L"Left Button"}};
    bound.bindings[L"Keyboard"] = {{L"KBProfile1", L"A"}, {L"KBProfile2", L"Fn + ↑"}};

    MacroStore store;
    // The second group has no macros, which must load as an empty list and must not count as a
    // damaged group.
    store.groups = {Group(L"Spiele 🎮", L"G1", {bound, Macro(L"", L"M2")}), Group(L"empty", L"G2")};
    store.RebuildMacroJson();
    ASSERT_TRUE(store.SaveMacroConfig());

    MacroStore loaded;
    ASSERT_TRUE(loaded.LoadMacroConfig());
    ASSERT_EQ(loaded.groups.size(), 2u);
    EXPECT_EQ(loaded.groups[0].grpName, L"Spiele 🎮");
    EXPECT_EQ(loaded.groups[1].macros.size(), 0u);
    const MacroEntry& m = loaded.groups[0].macros[0];
    EXPECT_EQ(m.macroName, L"宏 Ärger 😀");
    EXPECT_EQ(m.macroGuid, bound.macroGuid);
    EXPECT_EQ(m.bindKeys, 2);
    EXPECT_EQ(m.bindings, bound.bindings);
    EXPECT_EQ(m.data, Stored(moves));

    // The emoji is a surrogate pair in the file; the JSON is indented by 4, keys in byte order, CR LF.
    const std::string file = folder.Read(kStore);
    // U+1F600 splits into 0xD83D and 0xDE00, that is 55357 and 56832. The 24 spaces are six levels
    // of 4: root, group list, group, macro list, macro, name array. The emoji in the group name
    // starts with a different unit, so it cannot match here.
    const std::string emoji = "55357,\r\n                        56832";
    EXPECT_NE(file.find(emoji), std::string::npos);
    // Checks that the first line feed follows a carriage return. With no line break at all, find
    // gives npos and npos + 1 is 0, so the check fails then too.
    EXPECT_EQ(file.find('\n'), file.find("\r\n") + 1);
    // Searching backwards from position 0 can match at the start alone, which makes this a test of
    // the file's first bytes.
    EXPECT_EQ(file.rfind("{\r\n    \"MacroGrpInfo\": [\r\n        {\r\n            \"GrpGuid\": \"G1\",", 0), 0u);
    EXPECT_LT(file.find("\"BindKeys\""), file.find("\"BindKeysInfo\""));
    // Byte order puts capitals before small letters, so MacroName comes ahead of macData.
    EXPECT_LT(file.find("\"MacroName\""), file.find("\"macData\""));
    // Parsing and dumping again must give the same bytes, which extends the layout checks above to
    // the whole file.
    EXPECT_EQ(file, DumpJsonFile(json::parse(file)));
}

TEST(MacroStore, NamesWithLoneSurrogatesComeBackUnitForUnit) {
    TempProgramFolder folder(false);
    const json group = json::parse(StoreFile({Group(L"x", L"G1", {Macro(L"y", L"M1")})}))["MacroGrpInfo"][0];
    json doc = json::object();
    doc["MacroGrpInfo"] = json::array({group});
    // The three names cover a high surrogate before an ordinary letter, a low surrogate alone and
    // a high surrogate at the end. None is valid UTF-16, so a conversion to UTF-8 on the way would
    // lose or replace them. Stored as arrays of numbers, they survive.
    const json groupName = {0x47, 0xD800, 0x61};
    const json macroName = {0xDC00};
    const json deviceName = {0x4B, 0xDBFF};
    doc["MacroGrpInfo"][0]["GrpName"] = groupName;
    doc["MacroGrpInfo"][0]["MacroInfo"][0]["MacroName"] = macroName;
    doc["MacroGrpInfo"][0]["MacroInfo"][0]["BindKeysInfo"] =
        json::array({{{"BindDeviceName", deviceName}, {"BindKeysData", json::array({{{"Config", "KBProfile1"}, {"KeyName", "A"}}})}}});
    folder.Write(kStore, DumpJsonFile(doc));

    MacroStore store;
    ASSERT_TRUE(store.LoadMacroConfig());
    store.RebuildMacroJson();   // every name written again from memory
    ASSERT_TRUE(store.SaveMacroConfig());
    const json saved = json::parse(folder.Read(kStore))["MacroGrpInfo"][0];
    EXPECT_EQ(saved["GrpName"], groupName);
    EXPECT_EQ(saved["MacroInfo"][0]["MacroName"], macroName);
    EXPECT_EQ(saved["MacroInfo"][0]["BindKeysInfo"][0]["BindDeviceName"], deviceName);

    const std::wstring exported = (folder.Path() / "g.Macro.Config").wstring();
    ASSERT_TRUE(store.ExportMacroGroup(0, exported));
    // Import writes the store file itself, so the next line can read the result without a save.
    ASSERT_TRUE(store.ImportMacroGroup(1, exported));
    const json imported = json::parse(folder.Read(kStore))["MacroGrpInfo"][1];
    // The group name is already taken by group 0, so the digit 0 (0x30) is appended after the
    // surrogate and the letter.
    EXPECT_EQ(imported["GrpName"], (json{0x47, 0xD800, 0x61, 0x30}));   // made unique
    EXPECT_EQ(imported["MacroInfo"][0]["MacroName"], macroName);
}

TEST(MacroStore, GroupObjectLayout) {
    const std::string expected =
        "{\r\n"
        "    \"GrpGuid\": \"AB\",\r\n"
        "    \"GrpName\": [\r\n"
        "        104,\r\n"
        "        105\r\n"
        "    ]\r\n"
        "}";
    // The name is written as its code units, h as 104 and i as 105, while the GUID is a plain
    // string. A group without macros gets no MacroInfo member, and nothing follows the closing
    // brace.
    EXPECT_EQ(DumpJsonFile(MacroGroupToJson(Group(L"hi", L"AB"))), expected);
}

TEST(MacroStore, NameArraysAcceptAnyNumberKindAndStopAtZero) {
    // 72 is H, 105.9 is cut to 105 for i, and true counts as 1. The 0 ends the name, so 88 is not
    // read.
    EXPECT_EQ(ReadNameUnits(json::parse("[72, 105.9, true, 0, 88]")), std::wstring(L"Hi\x01"));
    // Text inside the array, or an object in its place, throws instead of being skipped, which
    // lets a load treat the group as unreadable.
    EXPECT_THROW(ReadNameUnits(json::parse("[72, \"i\"]")), json::exception);
    EXPECT_THROW(ReadNameUnits(json::parse("{\"a\": 72}")), json::exception);
}

TEST(MacroStore, ReadMacDataChecksEveryArray) {
    const json good = MacDataToJson(macrotest::Record({{0x04, 1, 20}}));
    struct Case {
        const char* what;
        std::function<void(json&)> damage;
    };
    // Each entry breaks one thing in a good record: an array one short, a wrong element type, an
    // incomplete pair, a wrong container and a missing count.
    const Case bad[] = {
        {"short macSta", [](json& j) { j["macSta"].erase(j["macSta"].begin()); }},
        {"text in macDly", [](json& j) { j["macDly"][3] = "20"; }},
        {"one value in extVal", [](json& j) { j["extVal"][0] = json::array({5}); }},
        {"extVal not arrays", [](json& j) { j["extVal"] = json::object(); }},
        {"no num", [](json& j) { j.erase("num"); }},
    };
    for (const Case& c : bad) {
        // A fresh copy per case keeps the damage from piling up.
        json j = good;
        c.damage(j);
        // The target starts with a different record, so a reader that filled some fields before it
        // threw would be caught by the comparison with before.
        MacroData d = macrotest::Record({{0x05, 2, 7}});
        const MacroData before = d;
        EXPECT_THROW(ReadMacData(j, d), json::exception) << c.what;
        EXPECT_EQ(d, before) << c.what;
    }
    json big = good;
    // A record has 500 slots, so a count of 501 is cut to 500. Without that limit, later loops
    // over num would run past the arrays.
    big["num"] = 501;
    big["rptType"] = true;
    MacroData d{};
    ReadMacData(big, d);
    EXPECT_EQ(d.num, 500);
    EXPECT_EQ(d.rptType, 1);

    // A number its field cannot hold reads as 0 instead of wrapping.
    json wide = good;
    // 4294967296 is 2 to the power of 32, so wrapping would give a believable delay of 20. The
    // target still holds 20 and code 4 from the read above, so the zeros below show that the slots
    // were really overwritten.
    wide["macDly"][0] = 4294967296ull + 20;
    wide["macRpt"] = -1;
    wide["macVal"][0] = 1e300;
    // Has to be in place before the read, or the message would go by unrecorded.
    platform::DiagnosticsCapture diag;
    ReadMacData(wide, d);
    EXPECT_EQ(d.macDly[0], 0u);
    EXPECT_EQ(d.macRpt, 0);
    EXPECT_EQ(d.macVal[0], 0);
    EXPECT_TRUE(diag.Contains("number out of range"));
}

TEST(MacroStore, EventsWithCodesOutsideTheTableAreDroppedWhenRead) {
    using macrotest::Event;
    // 255 is the device image's long-delay marker; 1..3 and 237..240 name nothing.
    const MacroData file = macrotest::Record({{0x04, 1, 10}, {0xFF, 1, 20}, {0x04, 2, 30}, {0x01, 1, 5},
                                              {0xF6, 3, 7, 5, 6}, {0xED, 1, 9}, {0x00, 0, 40}, {0xFB, 1, 1, 1}});
    // Eight events go in and codes 0xFF, 0x01 and 0xED drop out, which leaves five in their old
    // order. Extra values move with their event: 0xF6 goes from slot 4 to slot 2 and keeps 5 and
    // 6. Code 0x00 is a valid event, not an end mark.
    const std::vector<Event> kept = {{0x04, 1, 10}, {0x04, 2, 30}, {0xF6, 3, 7, 5, 6}, {0x00, 0, 40}, {0xFB, 1, 1, 1}};
    const std::string storeText = StoreFile({Group(L"G", L"G1", {Macro(L"m", L"M1", file)})});

    TempProgramFolder folder(false);
    folder.Write(kStore, storeText);
    platform::DiagnosticsCapture diag;
    MacroStore store;
    ASSERT_TRUE(store.LoadMacroConfig());
    ASSERT_EQ(store.groups.size(), 1u);
    EXPECT_EQ(macrotest::Events(store.groups[0].macros[0].data), kept);
    // Slot 5 held 0xED before the load and is the first one past the five kept events.
    EXPECT_EQ(store.groups[0].macros[0].data.macVal[5], 0);   // the freed slots are clear
    EXPECT_TRUE(diag.Contains("code 255 dropped"));

    // A group file is read the same way, and the store keeps only what was read.
    folder.Write("g.Macro.Config", DumpJsonFile(json::parse(storeText)["MacroGrpInfo"][0]));
    ASSERT_TRUE(store.ImportMacroGroup(1, (folder.Path() / "g.Macro.Config").wstring()));
    ASSERT_EQ(store.groups.size(), 2u);
    EXPECT_EQ(macrotest::Events(store.groups[1].macros[0].data), kept);
    const json saved = json::parse(folder.Read(kStore))["MacroGrpInfo"][1]["MacroInfo"][0]["macData"];
    EXPECT_EQ(saved["num"], kept.size());
    // Slot 1 held 255 in the group file, so 0x04 here shows that the closed-up record was saved,
    // not the text that was imported.
    EXPECT_EQ(saved["macVal"][1], 0x04);
}

TEST(MacroStore, PartialLoadNeverErasesUnreadGroups) {
    TempProgramFolder folder(false);
    json doc = json::parse(StoreFile({Group(L"A", L"G1", {Macro(L"a", L"M1")}), Group(L"B", L"G2", {Macro(L"b", L"M2")}),
                                      Group(L"C", L"G3")}));
    // Damages the middle group, so that there is a readable group on either side of it.
    doc["MacroGrpInfo"][1]["MacroInfo"][0]["macData"]["macSta"].erase(0);   // 499 entries
    const std::string original = DumpJsonFile(doc);
    folder.Write(kStore, original);

    MacroStore store;
    // Loading stops at the first unreadable group. A stays in memory, while C is left out although
    // nothing is wrong with it, and the result is false.
    EXPECT_FALSE(store.LoadMacroConfig());
    EXPECT_EQ(GroupNames(store), (std::vector<std::wstring>{L"A"}));

    // The file is kept as it was until a change is saved, and then kept aside.
    EXPECT_EQ(folder.Read(kStore), original);
    // Adding after index 0 also saves. The new file holds just A and New, so without the copy set
    // aside B and C would be gone.
    ASSERT_TRUE(store.AddGroup(0, L"New"));
    EXPECT_EQ(folder.Read(kUnread), original);
    MacroStore again;
    EXPECT_TRUE(again.LoadMacroConfig());
    EXPECT_EQ(GroupNames(again), (std::vector<std::wstring>{L"A", L"New"}));

    // Later saves do not touch the kept file.
    store.RenameGroup(L"Renamed", 1);
    EXPECT_EQ(folder.Read(kUnread), original);
}

TEST(MacroStore, DamagedStoreFileFallsBackToItsBackup) {
    struct Case {
        const char* what;
        std::string content;
    };
    const Case cases[] = {{"syntax", "{\"MacroGrpInfo\": [ {\"GrpGuid\": "}, {"empty", ""}, {"not an object", "[1, 2]"}};
    for (const Case& c : cases) {
        // A new folder per case, because a file set aside by one case would still be there for the
        // next.
        TempProgramFolder folder(false);
        const std::string backup = StoreFile({Group(L"Saved", L"G1", {Macro(L"m", L"M1")})});
        folder.Write(kStore, c.content);
        folder.Write(kBackup, backup);
        MacroStore store;
        // The result stays false even though the backup supplied the groups, so a caller can tell
        // a recovery from a normal load.
        EXPECT_FALSE(store.LoadMacroConfig()) << c.what;
        EXPECT_EQ(GroupNames(store), (std::vector<std::wstring>{L"Saved"})) << c.what;
        EXPECT_EQ(folder.Read(kStore), c.content) << c.what;

        // The first save after the recovery must move the damaged text aside and leave the
        // backup's bytes alone, since those are the last good copy until the new file is written.
        store.AddMacro(0, 0, L"second");
        EXPECT_EQ(folder.Read(kBackup), backup) << c.what;
        EXPECT_EQ(folder.Read(kUnread), c.content) << c.what;
        MacroStore again;
        EXPECT_TRUE(again.LoadMacroConfig()) << c.what;
        // Stops the test before the next line would index an empty list.
        ASSERT_EQ(again.groups.size(), 1u);
        EXPECT_EQ(again.groups[0].macros.size(), 2u) << c.what;
    }
}

TEST(MacroStore, MissingStoreFileIsAFirstStart) {
    TempProgramFolder folder(false);
    MacroStore store;
    // No file is a normal state and returns true, unlike an empty file, which counts as damaged.
    EXPECT_TRUE(store.LoadMacroConfig());
    EXPECT_TRUE(store.groups.empty());
    ASSERT_TRUE(store.AddGroup(0, L"G"));
    // An index of -1 is accepted here for a group that has no macros yet. The new macro also
    // becomes editMacro.
    ASSERT_TRUE(store.AddMacro(0, -1, L"M"));
    // 32 hexadecimal digits and four hyphens, with no braces around them.
    EXPECT_EQ(store.editMacro.macroGuid.size(), 36u);
    EXPECT_NE(store.groups[0].grpGuid, store.editMacro.macroGuid);
    MacroStore again;
    EXPECT_TRUE(again.LoadMacroConfig());
    // New macros have their counters at 0, so the groups compare equal here without going through
    // Stored.
    EXPECT_EQ(again.groups, store.groups);
}

TEST(MacroStore, UniqueNames) {
    struct Case {
        std::vector<std::wstring> names;
        const wchar_t* result;
    };
    // The wanted name is used as it is when free, so B5 alone does not block B. Otherwise the
    // lowest free number is appended: with B, B0 and B2 taken the answer is B1. A tail such as x
    // or -3 is no number and takes none. Spaces around a number are ignored, so "B 0 " takes 0,
    // while case matters, so b1 leaves 1 free.
    const Case cases[] = {
        {{L"B", L"B0", L"B2"}, L"B1"},
        {{L"Bx", L"B"}, L"B0"},
        {{L"B5"}, L"B"},
        {{}, L"B"},
        {{L"B", L"B0", L"B00", L"B1"}, L"B2"},   // repeated numbers do not end the search early
        {{L"B-3", L"B"}, L"B0"},
        {{L"B", L"B 0 ", L"b1"}, L"B1"},
    };
    for (const Case& c : cases) {
        MacroStore s;
        // The names serve twice, as groups and as macros of one extra group, so both searches are
        // held to the same table.
        MacroGroup g = Group(L"x", L"G");
        for (const auto& n : c.names) {
            s.groups.push_back(Group(n, L"G"));
            g.macros.push_back(Macro(n, L"M"));
        }
        // The extra group goes in last, which is why its index is the size less one. It is taken
        // out again before the group search.
        s.groups.push_back(g);
        EXPECT_EQ(s.UniqueMacroName(static_cast<int>(s.groups.size()) - 1, L"B"), c.result);
        s.groups.pop_back();
        EXPECT_EQ(s.UniqueGroupName(L"B"), c.result);
    }
}

TEST(MacroStore, ImportAndExportOfAGroup) {
    TempProgramFolder folder(false);
    MacroEntry bound = Macro(L"Combo", L"M-KEEP", macrotest::Record({{0x04, 1, 30}}));
    bound.bindKeys = 1;
    bound.bindings[L"Keyboard"] = {{L"KBProfile1", L"A"}};
    MacroStore store;
    ASSERT_TRUE(store.LoadMacroConfig());
    store.groups = {Group(L"Fight", L"G1", {bound})};
    // The groups were assigned directly, so the document must catch up before it is saved and
    // exported.
    store.RebuildMacroJson();
    store.SaveMacroConfig();

    const std::wstring exported = (folder.Path() / "fight.Macro.Config").wstring();
    ASSERT_TRUE(store.ExportMacroGroup(0, exported));
    const json file = json::parse(testsupport::ReadFile(exported));
    // An exported group leaves its key bindings behind: the count is written as 0 and the list is
    // omitted, although the macro in memory is bound.
    EXPECT_EQ(file["MacroInfo"][0]["BindKeys"], 0);
    EXPECT_FALSE(file["MacroInfo"][0].contains("BindKeysInfo"));
    EXPECT_FALSE(store.ExportMacroGroup(3, exported));

    // Imported after group 0: the name is made unique, the GUID is new, the macros stay.
    ASSERT_TRUE(store.ImportMacroGroup(1, exported));
    ASSERT_EQ(GroupNames(store), (std::vector<std::wstring>{L"Fight", L"Fight0"}));
    EXPECT_NE(store.groups[1].grpGuid, L"G1");
    // Just the group gets a new GUID. The macro keeps its own, so both groups now hold a macro
    // with the GUID M-KEEP, and code that looks up macros by GUID must allow for that.
    EXPECT_EQ(store.groups[1].macros[0].macroGuid, L"M-KEEP");
    EXPECT_EQ(store.groups[1].macros[0].data, Stored(bound.data));
    EXPECT_EQ(store.groups[1].macros[0].bindKeys, 0);
    EXPECT_EQ(json::parse(folder.Read(kStore))["MacroGrpInfo"][1]["bEncrypt"], 0);
}

TEST(MacroStore, AnImportedGroupIsStoredAsReadWithANewGuid) {
    TempProgramFolder folder(false);
    MacroStore store;
    ASSERT_TRUE(store.LoadMacroConfig());
    json file = MacroGroupToJson(Group(L"Odd", L"", {Macro(L"m", L"M1")}));
    file.erase("GrpGuid");                                   // a group file without one is still a group
    json deep = json::array();
    // Wraps the array 40 times, which import must still accept. The test after this one uses a
    // depth that must be refused.
    for (int i = 0; i < 40; ++i) deep = json::array({deep});  // within the nesting bound
    file["Extra"] = deep;                                    // nothing the program reads
    file["MacroInfo"][0]["Unknown"] = "x";
    folder.Write("in.Macro.Config", file.dump());
    ASSERT_TRUE(store.ImportMacroGroup(0, (folder.Path() / "in.Macro.Config").wstring()));
    ASSERT_EQ(store.groups.size(), 1u);
    EXPECT_FALSE(store.groups[0].grpGuid.empty());
    EXPECT_EQ(store.groups[0].macros[0].macroGuid, L"M1");
    const json stored = json::parse(folder.Read(kStore))["MacroGrpInfo"][0];
    // The saved group is built from the fields that were read, so unknown members of the group and
    // of its macros do not reach the store file.
    EXPECT_FALSE(stored.contains("Extra"));
    EXPECT_FALSE(stored["MacroInfo"][0].contains("Unknown"));
    EXPECT_EQ(stored["GrpGuid"].is_string(), true);
}

TEST(MacroStore, AGroupFileNestedTooDeeplyIsRefused) {
    TempProgramFolder folder(false);
    MacroStore store;
    store.AddGroup(0, L"Mine");
    const std::string before = folder.Read(kStore);
    // 80,000 levels under an unknown member: the writer would run out of stack.
    std::string text = "{\"GrpName\": [77, 0], \"GrpGuid\": \"G\", \"Extra\": ";
    // The brackets balance and the name and GUID are usable, so the text is valid JSON and its
    // depth is the one reason left to refuse it.
    text += std::string(80000, '[') + std::string(80000, ']') + "}";
    folder.Write("deep.Macro.Config", text);
    EXPECT_FALSE(store.ImportMacroGroup(1, (folder.Path() / "deep.Macro.Config").wstring()));
    EXPECT_EQ(folder.Read(kStore), before);
    EXPECT_EQ(store.groups.size(), 1u);
}

TEST(MacroStore, BadImportLeavesTheStoreAlone) {
    TempProgramFolder folder(false);
    // The first three cases each change one thing in this valid group. The last two are cut-off
    // JSON and an array where an object is expected.
    json valid = MacroGroupToJson(Group(L"X", L"G", {Macro(L"m", L"M")}));
    json noName = valid;
    noName.erase("GrpName");
    json badData = valid;
    badData["MacroInfo"][0]["macData"]["macVal"][10] = "A";
    json badName = valid;
    badName["MacroInfo"][0]["MacroName"] = json::array({"x"});
    const std::string cases[] = {DumpJsonFile(noName), DumpJsonFile(badData), DumpJsonFile(badName), "{\"GrpName\": [1,", "[]"};

    for (const std::string& content : cases) {
        MacroStore store;
        std::vector<std::wstring> popups;
        store.errorText = L"Error";
        store.importErrText = L"Bad file";
        store.okText = L"OK";
        // Records what would be shown, so the check below proves that one message appears per
        // failed import, with title, text and button in that order.
        store.showImportError = [&](const std::wstring& title, const std::wstring& text, const std::wstring& button) {
            popups.push_back(title + L"|" + text + L"|" + button);
        };
        // The store starts empty in memory and this call writes the file, so there are bytes to
        // compare after the refused import.
        store.AddGroup(0, L"Mine");
        const std::string before = folder.Read(kStore);
        folder.Write("in.Macro.Config", content);
        EXPECT_FALSE(store.ImportMacroGroup(1, (folder.Path() / "in.Macro.Config").wstring())) << content;
        EXPECT_EQ(popups, (std::vector<std::wstring>{L"Error|Bad file|OK"})) << content;
        EXPECT_EQ(folder.Read(kStore), before);
        EXPECT_EQ(store.groups.size(), 1u);
        // Empties the store file before the next case, as all cases share one folder.
        store.DeleteGroup(0);
    }
    MacroStore store;
    // A missing file and an empty path both return false, here with no error callback set by the
    // test.
    EXPECT_FALSE(store.ImportMacroGroup(0, (folder.Path() / "missing.Macro.Config").wstring()));
    EXPECT_FALSE(store.ImportMacroGroup(0, L""));
}

TEST(MacroStore, ResetKeepsTheOldStoreAsBackup) {
    const std::string factory = StoreFile({Group(L"Factory", L"F1", {Macro(L"f", L"FM")})});
    const std::string mine = StoreFile({Group(L"Mine", L"G1")});
    {
        TempProgramFolder folder(false);
        folder.Write(kStore, mine);
        folder.Write(kFactory, factory);
        MacroStore store;
        store.LoadMacroConfig();
        EXPECT_TRUE(store.ResetMacroConfig());
        EXPECT_EQ(folder.Read(kBackup), mine);
        // The factory file is taken over byte for byte, and the store's groups follow it without
        // another load.
        EXPECT_EQ(folder.Read(kStore), factory);
        EXPECT_EQ(GroupNames(store), (std::vector<std::wstring>{L"Factory"}));
    }
    {
        TempProgramFolder folder(false);
        folder.Write(kStore, mine);
        MacroStore store;
        store.LoadMacroConfig();
        EXPECT_TRUE(store.ResetMacroConfig());
        EXPECT_EQ(folder.Read(kBackup), mine);
        // Without a factory file the reset still returns true, and the old store is still kept as
        // the backup.
        EXPECT_FALSE(json::parse(folder.Read(kStore)).contains("MacroGrpInfo"));
        EXPECT_TRUE(store.groups.empty());
    }
}

TEST(MacroStore, ResetAfterADamagedStoreKeepsTheDamagedFileAsideAndTheBackupIntact) {
    const std::string backup = StoreFile({Group(L"Saved", L"G1", {Macro(L"m", L"M1")})});
    const std::string damaged = "{\"MacroGrpInfo\": [ {\"GrpGuid\": ";
    // Both ways of resetting are tried, because each replaces the store file and could overwrite
    // the good backup with the damaged text.
    for (const bool withFactory : {true, false}) {
        TempProgramFolder folder(false);
        folder.Write(kStore, damaged);
        folder.Write(kBackup, backup);
        if (withFactory)
            folder.Write(kFactory, StoreFile({Group(L"Factory", L"F1")}));
        MacroStore store;
        EXPECT_FALSE(store.LoadMacroConfig());
        ASSERT_EQ(GroupNames(store), (std::vector<std::wstring>{L"Saved"}));

        EXPECT_TRUE(store.ResetMacroConfig()) << withFactory;
        EXPECT_EQ(folder.Read(kUnread), damaged) << withFactory;
        MacroStore fromBackup;
        // The backup is checked by loading its text, so what counts is that its groups are still
        // there, not that its bytes are the same.
        ASSERT_TRUE(fromBackup.LoadMacroConfigFrom(folder.Read(kBackup))) << withFactory;
        EXPECT_EQ(GroupNames(fromBackup), (std::vector<std::wstring>{L"Saved"})) << withFactory;
        EXPECT_EQ(GroupNames(store), withFactory ? std::vector<std::wstring>{L"Factory"} : std::vector<std::wstring>{})
            << withFactory;
    }
}

TEST(MacroStore, EventEditsStayInsideTheRecord) {
    TempProgramFolder folder(false);
    MacroStore store;
    std::vector<std::wstring> boxes;
    store.showSystemMessage = [&](const std::wstring& text, const std::wstring& caption) { boxes.push_back(text + L"|" + caption); };
    store.AddGroup(0, L"G");
    store.AddMacro(0, 0, L"M");

    // The record is empty, so position 7 becomes slot 0, and the two inserts below push this event
    // to slot 2.
    store.InsertEvent(0, 0, 7, {0x04, L"A", 1, 20});   // past the end: appended
    // The two numbers in the text become the extra values. 70000 does not fit 16 bits and is held
    // at 65535, whereas an out-of-range number in a file reads as 0.
    store.InsertEvent(0, 0, 0, {0xF6, L"[→]:12,[↓]:70000", 6, 8});
    // A text without numbers gives 0 and 0.
    store.InsertEvent(0, 0, 1, {0xF6, L"[→]:", 5, 8});
    // Refers to the stored macro, not to editMacro, so the checks below also show that edits reach
    // the groups. No group or macro is added afterwards, which would invalidate the reference.
    const MacroData& d = store.groups[0].macros[0].data;
    ASSERT_EQ(d.num, 3);
    EXPECT_EQ(d.macVal[2], 0x04);
    EXPECT_EQ(d.extVal[0], (std::array<std::uint16_t, 2>{12, 65535}));
    EXPECT_EQ(d.extVal[1], (std::array<std::uint16_t, 2>{0, 0}));
    // Counts the two 0xF6 events and must fall back to 0 as they are deleted.
    EXPECT_EQ(d.numXY, 2);

    store.DeleteEvent(0, 0, 3);   // outside: nothing removed
    store.DeleteEvent(0, 0, -1);
    EXPECT_EQ(d.num, 3);
    store.DeleteEvent(0, 0, 0);
    store.DeleteEvent(0, 0, 0);
    store.DeleteEvent(0, 0, 0);
    EXPECT_EQ(d.num, 0);
    EXPECT_EQ(d.numXY, 0);
    EXPECT_EQ(d.macVal[0], 0);
    // Deleting from an empty record must not take the counter below 0.
    store.DeleteEvent(0, 0, 0);
    EXPECT_EQ(d.numXY, 0);

    store.editMacro.data = macrotest::Repeated({0x04, 1, 10}, 500);
    store.InsertEvent(0, 0, 0, {0x05, L"B", 1, 20});
    EXPECT_EQ(store.editMacro.data.num, 500);
    // One box for the one refused insert, so the deletes outside the record above showed nothing.
    EXPECT_EQ(boxes, (std::vector<std::wstring>{L" More than limit!|提示框"}));

    MacroStore reloaded;
    reloaded.LoadMacroConfig();
    // The full record was put in editMacro alone, and the refused insert did not save it.
    EXPECT_EQ(reloaded.groups[0].macros[0].data.num, 0);
}

TEST(MacroStore, DeletingLightingStepsMovesTheirRecords) {
    TempProgramFolder folder(false);
    MacroStore store;
    store.AddGroup(0, L"G");
    store.AddMacro(0, 0, L"M");
    // Two lighting events with records 0 and 1, and one whose index a file made up.
    store.editMacro.data = macrotest::Record({{0xF9, 13, 0, 0}, {0xF9, 14, 0, 1}, {0xF9, 15, 0, 60000}, {0xFB, 0, 0, 9}});
    // For code 0xF9 the first extra value is an index into ledRecords. Two records are counted
    // although there are three such events, since index 60000 has no record.
    store.editMacro.data.numLed = 2;
    // A marker byte, to follow record 1 when it moves.
    store.editMacro.data.ledRecords[1][0] = 0xAB;
    store.DeleteEvent(0, 0, 0);
    const MacroData& d = store.editMacro.data;
    // Removing record 0 shifts record 1 down with its marker and clears the slot it left. The
    // indexes of the remaining events drop by one to match, 1 to 0 and 60000 to 59999.
    EXPECT_EQ(d.extVal[0][0], 0);
    EXPECT_EQ(d.ledRecords[0][0], 0xAB);
    EXPECT_EQ(d.ledRecords[1][0], 0);
    EXPECT_EQ(d.extVal[1][0], 59999);
    EXPECT_EQ(d.numLed, 1);
    // Counters read as 0 from files do not wrap.
    store.DeleteEvent(0, 0, 2);
    // Two 0xF9 events are left against a count of 1, so one of these deletions has nothing to
    // subtract.
    store.DeleteEvent(0, 0, 1);
    store.DeleteEvent(0, 0, 0);
    store.DeleteEvent(0, 0, 0);
    EXPECT_EQ(d.numLed, 0);
    EXPECT_EQ(d.numExtra, 0);
    EXPECT_EQ(d.num, 0);
}

TEST(MacroStore, OperationsOnMissingItemsChangeNothing) {
    TempProgramFolder folder(false);
    MacroStore store;
    std::vector<std::wstring> boxes;
    store.showSystemMessage = [&](const std::wstring& text, const std::wstring&) { boxes.push_back(text); };
    store.AddGroup(0, L"G");
    // A full copy, so the document can be compared as well as the groups.
    const MacroStore before = store;
    store.DeleteMacro(0, 0);
    // The odd spacing is part of the text. The check comes before the other calls, so it says
    // nothing about their messages.
    EXPECT_EQ(boxes, (std::vector<std::wstring>{L" DeleteMacro  !"}));
    store.DeleteMacro(5, 0);
    store.RenameMacro(0, 0, L"x");
    store.RenameGroup(L"x", 1);
    // -1 is refused here, although AddMacro takes it for a group without macros.
    store.SetCycleMode(0, -1, L"opt_Macro_CycleTimes", 3);
    store.InsertEvent(1, 0, 0, {});
    store.DeleteEvent(0, 2, 0);
    EXPECT_FALSE(store.DeleteGroup(1));
    EXPECT_FALSE(store.AddMacro(1, 0, L"x"));
    EXPECT_EQ(store.groups, before.groups);
    EXPECT_EQ(store.document, before.document);
}

TEST(MacroStore, CycleModeAndStepRows) {
    TempProgramFolder folder(false);
    MacroStore store;
    store.AddGroup(0, L"G");
    store.AddMacro(0, 0, L"M");
    store.editMacro.data = macrotest::Record({{0xF8, 9, 15, 4}, {0x04, 2, 99}});
    store.editMacro.data.rptType = 0xFF;
    store.SetCycleMode(0, 0, L"opt_Macro_CycleUntilRelease", 1);
    // The mode is chosen by the option's name and shows in the low four bits: 0xFF becomes 0xF9,
    // then 0xFA, then 0xF0, with the upper four bits still set.
    EXPECT_EQ(store.groups[0].macros[0].data.rptType, 0xF9);
    store.SetCycleMode(0, 0, L"opt_Macro_CycleUntilClick", 2);
    EXPECT_EQ(store.groups[0].macros[0].data.rptType, 0xFA);
    store.SetCycleMode(0, 0, L"opt_Macro_CycleTimes", 40000);
    EXPECT_EQ(store.groups[0].macros[0].data.rptType, 0xF0);
    // 40000 would not fit a signed 16-bit field, so the repeat count has to be kept unsigned or
    // wider.
    EXPECT_EQ(store.groups[0].macros[0].data.macRpt, 40000);
    // 3 is none of the values set above, and it counts as a fixed number of cycles.
    EXPECT_EQ(MacroCycleModeOf(3), CycleTimes);

    EXPECT_EQ(store.MakeStepRow(0), (MacroStepRow{0xF8, L"[DPI]:800 ", 9, 15}));
    EXPECT_EQ(store.MakeStepRow(1), (MacroStepRow{0x04, L"A", 2, 99}));
    // There are two events, so index 2 is past the end and gives a default row.
    EXPECT_EQ(store.MakeStepRow(2), MacroStepRow{});
}

TEST(MacroStore, ShippedMacroFilesAreInTheWritersFormat) {
    for (const std::filesystem::path& rel : {kStore, kFactory}) {
        // The text comes from the app's template folder, while the store works on a copy in the
        // temporary one.
        const std::string bytes = testsupport::ReadFile(testsupport::AppTemplateDir() / rel);
        TempProgramFolder folder(false);
        // The factory file is also written to the store's path, because that is where the load
        // looks.
        folder.Write(kStore, bytes);
        MacroStore store;
        ASSERT_TRUE(store.LoadMacroConfig()) << rel;
        // Rules out a file that would match merely because it has no groups.
        EXPECT_FALSE(store.groups.empty()) << rel;
        store.RebuildMacroJson();
        // Any edit to a shipped file must keep its indentation, CR LF and key order, and add no
        // member or event that the reader drops, or the rebuilt text will differ.
        EXPECT_EQ(DumpJsonFile(store.document), bytes) << rel;
    }
}
