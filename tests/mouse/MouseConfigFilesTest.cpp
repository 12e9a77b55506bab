// MouseConfig.json and its factory copy: the written form, the reading rules,
// loading a device folder, reset, export and import.
#include "MouseTestSupport.h"

#include "platform/Diagnostics.h"

#include <gtest/gtest.h>

#include <functional>

using namespace mousetest;

namespace {

// Keys into the button maps. They are built once because the maps are looked up by CDuiString.
const CDuiString kButton0(L"btn_MouseKey_Click0");
const CDuiString kButton2(L"btn_MouseKey_Click2");

// Uses at() throughout, so a missing profile or button throws and fails the test instead of
// quietly adding an entry.
int Code(const MouseDataModel& m, size_t map, const CDuiString& button) { return m.keyMaps.at(map).at(button).code; }

} // namespace

// Pins the exact text layout, since the byte comparisons in the later tests rest on it: sorted
// keys, four spaces, CR LF, and no line end after the last brace.
TEST(MouseConfigFile, IsWrittenSortedWithFourSpacesAndCrLfWithoutAFinalLineEnd) {
    Folders f;
    MouseDataModel m;
    // The stage differs from its defaults in all that is looked for below: its value of 0 must
    // come out as 1, and its colour 0xFFFF0000 as the unsigned decimal 4294901760.
    m.advanced[1].dpiLevels[2] = DpiLevel{1, 0, 0xFFFF0000u};   // a value of 0 goes out as 1
    m.curProfile = 1;
    m.ver = 3;
    const CDuiString path = MouseConfigPath(f.Folder("a"));
    ASSERT_TRUE(SaveMouseConfigFile(m, path));
    const std::string text = f.Read("a", "MouseConfig.json");

    // rfind with position 0 tests for a prefix, so the result 0 means the text starts this way.
    EXPECT_EQ(text.rfind("{\r\n    \"mouseconfig\": {\r\n        \"mouseadv\": [\r\n            {\r\n"
                         "                \"cruseldpi\": 0,\r\n                \"ctrl_MouseAdv_Dpi0\": [\r\n",
                         0),
              0u);
    // A stage is written as an array of enabled flag, value and colour, in that order.
    EXPECT_NE(text.find("\"ctrl_MouseAdv_Dpi2\": [\r\n                    1,\r\n                    1,\r\n"
                        "                    4294901760\r\n                ],"),
              std::string::npos);
    // The key "curporfile" is spelled this way in the files, so correcting it would make existing
    // ones unreadable.
    const std::string tail =
        "        \"mousemain\": {\r\n            \"curporfile\": 1,\r\n            \"ver\": 3\r\n        }\r\n    }\r\n}";
    // Guards the subtraction in the next line, which would wrap for a text shorter than the tail.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    // Buttons in ordinal order: Click10 before Click2.
    EXPECT_LT(text.find("btn_MouseKey_Click10"), text.find("btn_MouseKey_Click2"));
    // Ordinal order holds within a lighting mode too: "b" comes before "ct", and "ct" before "cu".
    EXPECT_LT(text.find("\"brightnessvalue\""), text.find("\"ctrl_MouseLed_Col0\""));
    EXPECT_LT(text.find("\"ctrl_MouseLed_Col6\""), text.find("\"curselmode\""));
    // Equal counts prove that no line feed stands alone without its carriage return.
    size_t lf = 0, crlf = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n') continue;
        ++lf;
        if (i > 0 && text[i - 1] == '\r') ++crlf;
    }
    EXPECT_EQ(lf, crlf);
}

// The folder's own files are this writer's output: reading and writing them
// again gives the same bytes.
TEST(MouseConfigFile, TheDevelopmentFilesAreRewrittenByteForByte) {
    testsupport::TempProgramFolder prog;
    for (const char* file : {"MouseConfig.json", "ResetMouseConfig.json"}) {
        SCOPED_TRACE(file);
        const std::string original = prog.Read(std::string("res/MouseVantle/MouseA/Config/") + file);
        json doc;
        ASSERT_TRUE(ParseMouseDocument(original, doc));
        MouseDataModel m;
        ASSERT_TRUE(m.FromJson(doc));
        // Comparing the raw text also catches changes that equal JSON values would hide, such as
        // order, indentation or line ends.
        EXPECT_EQ(Text(m), original);
    }
}

TEST(MouseConfigFile, ARoundTripKeepsEveryValueAndNonAsciiBindings) {
    MouseDataModel m = DistinctModel();
    // Umlauts, a CJK character and characters beyond the 16-bit range take two, three and four
    // bytes in UTF-8, so each length is tried on the way out and back.
    m.keyMaps[1].at(kButton2).grpGuid = L"Gruppe \u00e4\u00f6 \U0001F600";
    m.keyMaps[3].at(kButton2).macGuid = L"\u5b8f \U0001F3AE";
    const std::string first = Text(m);

    MouseDataModel back;
    ASSERT_TRUE(back.FromJson(json::parse(first)));
    // Equal text alone would also result if writer and reader both dropped a field, so single
    // values are checked below as well.
    EXPECT_EQ(Text(back), first);
    EXPECT_EQ(back.keyMaps[1].at(kButton2).grpGuid, L"Gruppe \u00e4\u00f6 \U0001F600");
    EXPECT_EQ(back.keyMaps[3].at(kButton2).macGuid, L"\u5b8f \U0001F3AE");
    EXPECT_EQ(back.curProfile, 2);
    EXPECT_EQ(back.advanced[2].dpiLevels[7].colour, 0xFF000017u);
    // The top bit is set, so this colour would turn negative if it passed through a signed 32-bit
    // integer.
    EXPECT_EQ(back.ledModes[1][13].colours[6].colour, 0x80000000u + 1136u);
    EXPECT_EQ(back.ledModes[2][0].curSelMode, 4);
}

namespace {

// A case edits a good document and states whether reading should run to the end. The check may be
// empty when the return value and the report are enough.
struct ReadCase {
    const char* name;
    std::function<void(json&)> change;
    bool complete;
    std::function<void(const MouseDataModel&)> check;
};

// Returns a reference into the document, so the edits of a case change it in place.
json& Cfg(json& d) { return d["mouseconfig"]; }

} // namespace

// Two outcomes are kept apart. A number outside its range is replaced or limited and reading still
// counts as complete; a missing part or wrong type stops the reading, which returns false and
// keeps what came before. The order is buttons, advanced settings, lighting, main group, and the
// checks of the broken cases rely on it.
TEST(MouseConfigFile, ReadingRulesOnOddAndBadInput) {
    const std::vector<ReadCase> cases = {
        {"profile 3", [](json& d) { Cfg(d)["mousemain"]["curporfile"] = 3; }, true,
         [](const MouseDataModel& m) { EXPECT_EQ(m.curProfile, 0); }},
        {"profile -1", [](json& d) { Cfg(d)["mousemain"]["curporfile"] = -1; }, true,
         [](const MouseDataModel& m) { EXPECT_EQ(m.curProfile, 0); }},
        {"long and short code arrays",
         [](json& d) {
             // A button has one code per profile. Of six codes the first four are used; of two,
             // profiles 2 and 3 get 0.
             Cfg(d)["mousekey"]["btn_MouseKey_Click0"] = {11, 12, 13, 14, 15, 16};
             Cfg(d)["mousekey"]["btn_MouseKey_Click2"] = {21, 22};
         },
         true,
         [](const MouseDataModel& m) {
             EXPECT_EQ(m.keyMaps.size(), 4u);
             EXPECT_EQ(Code(m, 3, kButton0), 14);
             EXPECT_EQ(Code(m, 1, kButton2), 22);
             EXPECT_EQ(Code(m, 2, kButton2), 0);
             EXPECT_EQ(Code(m, 3, kButton2), 0);
         }},
        {"a fourteenth button", [](json& d) { Cfg(d)["mousekey"]["btn_MouseKey_Click13"] = {1, 1, 1, 1}; }, true,
         [](const MouseDataModel& m) {
             // Buttons end at Click12, so an unknown name in the file must not add a map entry.
             for (const auto& map : m.keyMaps) EXPECT_EQ(map.size(), 13u);
         }},
        {"indexes out of range",
         [](json& d) {
             // Stages run from 0 to 7 and the rate option 4 is outside its range too, so both fall
             // back to 0. The selected mode is checked in the first lighting entry but carried
             // unchanged in the fourth.
             Cfg(d)["mouseadv"][0]["cruseldpi"] = 9;
             Cfg(d)["mouseadv"][1]["rateusbvalue"] = 4;
             Cfg(d)["mouseled"][0][0]["curselmode"] = 20;
             Cfg(d)["mouseled"][0][3]["curselmode"] = 20;
         },
         true,
         [](const MouseDataModel& m) {
             EXPECT_EQ(m.advanced[0].currentDpiLevel, 0);
             EXPECT_EQ(m.advanced[1].reportRateOption, 0);
             EXPECT_EQ(m.ledModes[0][0].curSelMode, 0);
             EXPECT_EQ(m.ledModes[0][3].curSelMode, 20);   // carried, selects nothing
         }},
        {"values outside what they stand for",
         [](json& d) {
             json& led = Cfg(d)["mouseled"][0][0];
             // Subtracting this from 6 would give 2147483654, more than a 32-bit int can hold.
             led["brightnessvalue"] = INT32_MIN;   // the device gets 6 minus it
             led["frequencyvalue"] = 300;
             led["directionsel"] = -7;
             led["ctrl_MouseLed_Col1"][0] = 5;
             Cfg(d)["mouseled"][0][1]["directionsel"] = -1;
             json& adv = Cfg(d)["mouseadv"][1];
             // This is the largest number that still fits 32 bits, so reading goes on and the
             // value ends as 0. One more, as in the case of an integer wider than 32 bits, stops
             // the reading.
             adv["firevalue"] = 4294967295u;         // added to every delay of the fire macro
             adv["ctrl_MouseAdv_Dpi0"] = {7, -3, 1};
             adv["ctrl_MouseAdv_Dpi1"] = {1, 100000, 1};
         },
         true,
         [](const MouseDataModel& m) {
             const MouseLedMode& led = m.ledModes[0][0];
             // Limits as they show here: brightness not below 0, frequency at most 255, direction
             // not below -1. Any nonzero flag becomes 1, as with 5 here and 7 for the stage below.
             EXPECT_EQ(led.brightnessValue, 0);
             EXPECT_EQ(led.frequencyValue, 255);
             EXPECT_EQ(led.directionSel, -1);
             EXPECT_EQ(led.colours[1].enabled, 1);
             EXPECT_EQ(m.ledModes[0][1].directionSel, -1);
             const MouseAdvanced& a = m.advanced[1];
             EXPECT_EQ(a.fireValue, 0);
             EXPECT_EQ(a.dpiLevels[0].enabled, 1);
             // A stage value is held to 0 to 255: -3 becomes 0 and 100000 becomes 255.
             EXPECT_EQ(a.dpiLevels[0].value, 0);
             EXPECT_EQ(a.dpiLevels[1].value, 255);
             EXPECT_EQ(m.ledModes[0][3].brightnessValue, 4);   // values in range stay as they are
         }},
        {"no groups at all", [](json& d) { Cfg(d) = json{{"mousemain", {{"ver", 1}, {"curporfile", 1}}}}; }, true,
         [](const MouseDataModel& m) {
             // Groups that are absent as a whole are no fault: the defaults stand and the main
             // group is still read.
             EXPECT_EQ(Code(m, 0, kButton0), 0);
             EXPECT_EQ(m.curProfile, 1);
         }},
        {"a missing stage",
         [](json& d) { Cfg(d)["mouseadv"][0].erase("ctrl_MouseAdv_Dpi5"); }, false,
         [](const MouseDataModel& m) {
             // The list must keep its eight stages even though the file has seven.
             const auto& stages = m.advanced[0].dpiLevels;
             ASSERT_EQ(stages.size(), 8u);
             EXPECT_EQ(stages[4].value, 5);   // read before the fault
             EXPECT_EQ(stages[5].value, 1);   // the defaults stay
             // Nothing after the fault is read, so the next profile keeps its default and the main
             // group further on does too.
             EXPECT_EQ(m.advanced[1].fireValue, 0);
             EXPECT_EQ(m.curProfile, 0);
             EXPECT_EQ(Code(m, 1, kButton0), 20);   // the buttons came first
         }},
        {"a short stage", [](json& d) { Cfg(d)["mouseadv"][2]["ctrl_MouseAdv_Dpi0"] = {1, 2}; }, false,
         [](const MouseDataModel& m) { EXPECT_EQ(m.advanced[2].dpiLevels[0].value, 1); }},
        {"thirteen lighting modes", [](json& d) { Cfg(d)["mouseled"][1].erase(13); }, false,
         [](const MouseDataModel& m) {
             // The modes before the gap were taken: mode 12 has 1 + 12 % 7 = 6. Mode 13 keeps its
             // defaults with seven colours, and the next profile is never reached.
             EXPECT_EQ(m.ledModes[1][12].frequencyValue, 1 + 12 % 7);
             EXPECT_EQ(m.ledModes[1][13].colours.size(), 7u);
             EXPECT_EQ(m.ledModes[2][0].curSelMode, 0);
         }},
        {"a code that is text", [](json& d) { Cfg(d)["mousekey"]["btn_MouseKey_Click0"][1] = "3"; }, false, nullptr},
        {"codes that are no array", [](json& d) { Cfg(d)["mousekey"]["btn_MouseKey_Click0"] = 3; }, false, nullptr},
        {"a binding without a guid", [](json& d) { Cfg(d)["mousekeyMacro"]["btn_MouseKey_Click0"][0].erase("macGuid"); }, false,
         nullptr},
        {"a huge float", [](json& d) { Cfg(d)["mouseadv"][0]["firevalue"] = 1e300; }, false, nullptr},
        {"an integer wider than 32 bits", [](json& d) { Cfg(d)["mouseadv"][0]["firevalue"] = 4294967296ull; }, false, nullptr},
        {"buttons as an array", [](json& d) { Cfg(d)["mousekey"] = json::array({1, 2}); }, false, nullptr},
        {"no main group", [](json& d) { Cfg(d).erase("mousemain"); }, false,
         [](const MouseDataModel& m) { EXPECT_EQ(m.ledModes[2][5].brightnessValue, 1); }},
        {"no configuration", [](json& d) { d = json::array(); }, false, nullptr},
    };
    // The base holds values that differ from the defaults, so a check can tell a value that was
    // read from one that was left alone.
    const json base = Document(DistinctModel());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The capture lives for one case, so a report from an earlier case cannot satisfy this
        // one.
        platform::DiagnosticsCapture diag;
        // Each case edits its own copy; changes to the base would pile up across the cases.
        json doc = base;
        c.change(doc);
        MouseDataModel m;
        EXPECT_EQ(m.FromJson(doc), c.complete);
        EXPECT_EQ(diag.Texts().empty(), c.complete);   // every fault is reported
        // Holds for broken documents as well: the model keeps its four profiles and eight stages,
        // so code may index it after a failed read.
        ASSERT_EQ(m.keyMaps.size(), 4u);
        for (const auto& a : m.advanced) EXPECT_EQ(a.dpiLevels.size(), 8u);
        if (c.check) c.check(m);
    }
}

// Four folders cover the sources in turn: "a" has a configuration, "b" a factory copy alone, "c" a
// broken configuration beside a factory copy, and "d" neither.
TEST(MouseConfigFile, LoadingAFolderLeavesNothingOfTheMouseShownBefore) {
    Folders f;
    MouseDataModel distinct = DistinctModel();
    ASSERT_TRUE(SaveMouseConfigFile(distinct, MouseConfigPath(f.Folder("a"))));
    MouseDataModel factory;
    factory.advanced[0].fireValue = 42;
    factory.keyMaps[0].at(kButton0).code = 1;
    ASSERT_TRUE(SaveMouseConfigFile(factory, MouseResetConfigPath(f.Folder("b"))));
    f.Write("c", "MouseConfig.json", "{ not json");
    ASSERT_TRUE(SaveMouseConfigFile(factory, MouseResetConfigPath(f.Folder("c"))));

    // One model is used for all the loads, and folder "a" is loaded again in between so that there
    // is always something to leave behind.
    MouseDataModel m;
    ASSERT_TRUE(LoadMouseConfigFile(m, f.Folder("a")));
    EXPECT_EQ(Text(m), Text(distinct));

    // Without a configuration the factory copy is read.
    ASSERT_TRUE(LoadMouseConfigFile(m, f.Folder("b")));
    EXPECT_EQ(Text(m), Text(factory));

    // So it is when the configuration is no JSON.
    ASSERT_TRUE(LoadMouseConfigFile(m, f.Folder("a")));
    ASSERT_TRUE(LoadMouseConfigFile(m, f.Folder("c")));
    EXPECT_EQ(Text(m), Text(factory));

    // With neither file the buttons get their factory codes and the rest its defaults.
    ASSERT_TRUE(LoadMouseConfigFile(m, f.Folder("a")));
    m.keyDefaults.fill(0);
    // The factory codes belong to the model and not to the configuration files, so they are set by
    // hand here and must survive the load that uses them.
    m.keyDefaults[0] = 1;
    m.keyDefaults[2] = 2;
    // The result is false because no file was read, yet the model is filled and usable.
    EXPECT_FALSE(LoadMouseConfigFile(m, f.Folder("d")));
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(Code(m, i, kButton0), 1);
        EXPECT_EQ(Code(m, i, kButton2), 2);
        // The macro bindings of the earlier mouse have to go together with its codes.
        EXPECT_EQ(m.keyMaps[i].at(kButton2).grpGuid, L"");
    }
    EXPECT_EQ(m.curProfile, 0);
    EXPECT_EQ(m.advanced[0].fireValue, 0);
    EXPECT_EQ(m.ledModes[1][3].brightnessValue, 0);
}

TEST(MouseConfigFile, ADamagedConfigurationKeepsWhatWasReadAndIsKeptAsideBeforeTheFirstSave) {
    MouseDataModel factory;
    // The factory values sit at the fault or after it in reading order, so each one shows that the
    // rest came from this copy.
    factory.advanced[1].fireValue = 42;
    factory.advanced[2].currentDpiLevel = 5;
    factory.ledModes[2][4].brightnessValue = 3;
    factory.curProfile = 1;
    const MouseDataModel mine = DistinctModel();
    json damaged = Document(mine);
    // Text in place of a number is a fault, not a value to limit, so reading stops inside the
    // advanced settings of profile 1.
    Cfg(damaged)["mouseadv"][1]["firevalue"] = "fast";   // one wrong value
    const std::string damagedText = DumpJsonFile(damaged);

    Folders f;
    const CDuiString folder = f.Folder("a");
    f.Write("a", "MouseConfig.json", damagedText);
    ASSERT_TRUE(SaveMouseConfigFile(factory, MouseResetConfigPath(folder)));
    MouseDataModel m;
    {
        platform::DiagnosticsCapture diag;
        // Loading succeeds because the factory copy completes the model; the damage shows up in
        // the report alone.
        ASSERT_TRUE(LoadMouseConfigFile(m, folder));
        EXPECT_TRUE(diag.Contains("not read completely"));
    }
    // Read before the fault: the buttons, profile 0 and what came before the wrong value.
    for (size_t i = 0; i < 4; ++i) {
        for (const auto& [name, e] : mine.keyMaps[i]) {
            EXPECT_EQ(m.keyMaps[i].at(name).code, e.code);
            EXPECT_EQ(m.keyMaps[i].at(name).macGuid, e.macGuid);
        }
    }
    EXPECT_EQ(m.advanced[0].fireValue, mine.advanced[0].fireValue);
    // In the same profile as the fault, but read before it, so the user's own value stays.
    EXPECT_EQ(m.advanced[1].currentDpiLevel, mine.advanced[1].currentDpiLevel);
    // From the factory copy: the rest, lighting and main group included.
    EXPECT_EQ(m.advanced[1].fireValue, 42);
    // The user's file held a sound profile 2 as well, but it lies behind the fault and is replaced
    // by the factory values.
    EXPECT_EQ(m.advanced[2].currentDpiLevel, 5);
    EXPECT_EQ(m.ledModes[2][4].brightnessValue, 3);
    EXPECT_EQ(m.curProfile, 1);

    EXPECT_EQ(f.Read("a", "MouseConfig.json"), damagedText);   // untouched until a save
    // The load changed nothing on disk, so this save is the moment at which the user's damaged
    // text would be lost. It has to be in the .bad file by then.
    ASSERT_TRUE(SaveMouseConfigFile(m, MouseConfigPath(folder)));
    EXPECT_EQ(f.Read("a", "MouseConfig.json.bad"), damagedText);
    MouseDataModel again;
    // The new file must read completely and give the same model, so the mix of both sources is now
    // the user's configuration.
    ASSERT_TRUE(again.FromJson(json::parse(f.Read("a", "MouseConfig.json"))));
    EXPECT_EQ(Text(again), Text(m));
    // Later saves leave the kept file alone.
    m.advanced[0].fireValue = 7;
    // The file replaced here is a good one. Copying it aside as well would overwrite the damaged
    // text, the one thing worth keeping.
    ASSERT_TRUE(SaveMouseConfigFile(m, MouseConfigPath(folder)));
    EXPECT_EQ(f.Read("a", "MouseConfig.json.bad"), damagedText);

    // A file that is no JSON is kept as well; a complete one is not.
    f.Write("b", "MouseConfig.json", "{ not json");
    EXPECT_FALSE(LoadMouseConfigFile(m, f.Folder("b")));   // and there is no factory copy
    // Keeping the file aside does not depend on the load having succeeded.
    ASSERT_TRUE(SaveMouseConfigFile(m, MouseConfigPath(f.Folder("b"))));
    EXPECT_EQ(f.Read("b", "MouseConfig.json.bad"), "{ not json");
    // A complete load means that the next save has nothing to keep, so the older .bad file stays
    // as it was.
    ASSERT_TRUE(LoadMouseConfigFile(m, f.Folder("b")));
    ASSERT_TRUE(SaveMouseConfigFile(m, MouseConfigPath(f.Folder("b"))));
    EXPECT_EQ(f.Read("b", "MouseConfig.json.bad"), "{ not json");
    // Save, load and save again on a folder that never held damage must not create a .bad file.
    ASSERT_TRUE(SaveMouseConfigFile(m, MouseConfigPath(f.Folder("c"))));
    ASSERT_TRUE(LoadMouseConfigFile(m, f.Folder("c")));
    ASSERT_TRUE(SaveMouseConfigFile(m, MouseConfigPath(f.Folder("c"))));
    EXPECT_FALSE(f.Exists("c/Config/MouseConfig.json.bad"));
}

TEST(MouseConfigFile, ResetCopiesTheFactoryCopyOnlyWhenItReads) {
    Folders f;
    const CDuiString a = f.Folder("a");
    // The user's file differs from the factory one written later, so an early or partial copy
    // would show.
    ASSERT_TRUE(SaveMouseConfigFile(DistinctModel(), MouseConfigPath(a)));
    const std::string user = f.Read("a", "MouseConfig.json");

    EXPECT_FALSE(ResetMouseConfigFile(a));   // no factory copy
    // Valid JSON, but without the main group it does not read as a configuration. The factory copy
    // is checked before the user's file is touched.
    f.Write("a", "ResetMouseConfig.json", "{\"mouseconfig\": {}}");
    EXPECT_FALSE(ResetMouseConfigFile(a));   // one that does not read
    EXPECT_EQ(f.Read("a", "MouseConfig.json"), user);

    ASSERT_TRUE(SaveMouseConfigFile(MouseDataModel{}, MouseResetConfigPath(a)));
    ASSERT_TRUE(ResetMouseConfigFile(a));
    // Equal bytes, not just equal values: the factory copy is taken over as it is.
    EXPECT_EQ(f.Read("a", "MouseConfig.json"), f.Read("a", "ResetMouseConfig.json"));
}

TEST(MouseConfigFile, ExportAddsTheNameAndImportOnTheSameMouseCopiesItVerbatim) {
    Folders f;
    const CDuiString cfg = MouseConfigPath(f.Folder("a"));
    const MouseDataModel distinct = DistinctModel();
    ASSERT_TRUE(SaveMouseConfigFile(distinct, cfg));
    const std::wstring name = L"Vantle Mouse \u00c4 \U0001F5B1";
    const CDuiString out = f.WidePath("mine.Mouse.Config");

    ASSERT_TRUE(ExportMouseConfig(cfg, CDuiString(name), out));
    const std::string exported = testsupport::ReadFile(f.Path("mine.Mouse.Config"));
    const json doc = json::parse(exported);
    const json units = {86, 97, 110, 116, 108, 101, 32, 77, 111, 117, 115, 101, 32, 0xC4, 32, 0xD83D, 0xDDB1};
    EXPECT_EQ(doc.at("MouseName"), units);
    // The name comes first because a capital M sorts before the small m of "mouseconfig".
    EXPECT_EQ(exported.rfind("{\r\n    \"MouseName\": [\r\n", 0), 0u);

    // Another session changed the configuration since.
    ASSERT_TRUE(SaveMouseConfigFile(MouseDataModel{}, cfg));
    // Names are compared without regard to case, so the same mouse matches although the letters
    // are swapped.
    EXPECT_EQ(ImportMouseConfig(cfg, CDuiString(L"vANTLE mOUSE \u00c4 \U0001F5B1"), out), MouseImportResult::Copied);
    // The copy keeps the added MouseName, and the load below shows that reading a configuration is
    // not disturbed by it.
    EXPECT_EQ(f.Read("a", "MouseConfig.json"), exported);
    MouseDataModel m;
    ASSERT_TRUE(LoadMouseConfigFile(m, f.Folder("a")));
    EXPECT_EQ(Text(m), Text(distinct));
}

TEST(MouseConfigFile, AnExportWithoutAPathOrAReadableConfigurationWritesNothing) {
    Folders f;
    const CDuiString cfg = MouseConfigPath(f.Folder("a"));
    EXPECT_FALSE(ExportMouseConfig(cfg, L"Mouse", f.WidePath("x.Mouse.Config")));   // no configuration
    f.Write("a", "MouseConfig.json", "[1, 2");
    EXPECT_FALSE(ExportMouseConfig(cfg, L"Mouse", f.WidePath("x.Mouse.Config")));   // not JSON
    // This one parses, unlike the text before it, but an array has no place for the name.
    f.Write("a", "MouseConfig.json", "[1, 2]");
    EXPECT_FALSE(ExportMouseConfig(cfg, L"Mouse", f.WidePath("x.Mouse.Config")));   // not a document
    EXPECT_FALSE(f.Exists("x.Mouse.Config"));
    ASSERT_TRUE(SaveMouseConfigFile(MouseDataModel{}, cfg));
    // The configuration is good by now, so the empty path is the sole reason for the refusal.
    EXPECT_FALSE(ExportMouseConfig(cfg, L"Mouse", L""));   // cancelled
}

TEST(MouseConfigFile, AFailedImportChangesNothing) {
    Folders f;
    const CDuiString cfg = MouseConfigPath(f.Folder("a"));
    ASSERT_TRUE(SaveMouseConfigFile(DistinctModel(), cfg));
    const std::string before = f.Read("a", "MouseConfig.json");
    // Built from the defaults while the current file holds distinct values, so a wrongly accepted
    // import would change the bytes compared below.
    json good = Document(MouseDataModel{});
    good["MouseName"] = NameToUnits(L"Mouse A");

    struct ImportCase {
        const char* name;
        std::string file;   // empty: no file
        MouseImportResult result;
    };
    // Copies the good document, applies one change and returns the text, so each refusal can be
    // traced to a single fault.
    auto with = [&](const std::function<void(json&)>& change) {
        json d = good;
        change(d);
        return d.dump();
    };
    // NotOpened is kept for a file that cannot be opened; a file that opens but does not fit this
    // mouse or does not read is Refused.
    const std::vector<ImportCase> cases = {
        {"no file", "", MouseImportResult::NotOpened},
        {"no name", with([](json& d) { d.erase("MouseName"); }), MouseImportResult::Refused},
        {"another mouse", with([](json& d) { d["MouseName"] = NameToUnits(L"Mouse B"); }), MouseImportResult::Refused},
        {"a name that is text", with([](json& d) { d["MouseName"] = "Mouse A"; }), MouseImportResult::Refused},
        {"a unit that is text", with([](json& d) { d["MouseName"][0] = "M"; }), MouseImportResult::Refused},
        {"not JSON", "{\"MouseName\": [77,", MouseImportResult::Refused},
        {"not an object", "[77]", MouseImportResult::Refused},
        {"a configuration that does not read", with([](json& d) { d["mouseconfig"].erase("mousemain"); }),
         MouseImportResult::Refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the file of the case before, as the case without a file would otherwise import
        // that one. Removing a file that does not exist is no error.
        std::filesystem::remove(f.Path("in.Mouse.Config"));
        if (!c.file.empty()) testsupport::WriteFile(f.Path("in.Mouse.Config"), c.file);
        // The name differs from the stored one in case alone, which is accepted, so it cannot be
        // the cause of a refusal.
        EXPECT_EQ(ImportMouseConfig(cfg, L"mouse a", f.WidePath("in.Mouse.Config")), c.result);
        EXPECT_EQ(f.Read("a", "MouseConfig.json"), before);
    }
    EXPECT_EQ(ImportMouseConfig(cfg, L"mouse a", L""), MouseImportResult::NotOpened);
}
