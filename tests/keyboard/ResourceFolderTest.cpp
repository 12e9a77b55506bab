// The development keyboard's folder in app/: its JSON files are exactly what
// our writers produce. PERICONF_WRITE_KB_RESOURCES=1 regenerates them.
#include "KeyboardTestSupport.h"
#include "keyboard/model/KeyNames.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using kbtest::json;

// Relative to the app template folder. The model's loaders get the parent folder, KeyboardA, while
// the test reads and writes the files in Config directly.
const testsupport::fs::path kConfig = "res/KeyboardVantle/KeyboardA/Config";

// Both names of a knob direction share one code: Up0 and Up1 are 233, Dn0 and Dn1 are 234. Only
// the lighting key maps to another number, 256 to 309.
json ExtKeysDocument() {
    json list = json::array();
    auto add = [&](const char* name, int number, int map) { list.push_back({{"name", name}, {"number", number}, {"map", map}}); };
    add("btn_KB_Scr_Up0", 233, 233);
    add("btn_KB_Scr_Up1", 233, 233);
    add("btn_KB_Scr_Dn0", 234, 234);
    add("btn_KB_Scr_Dn1", 234, 234);
    add("btn_KBKey_LightKey", 256, 309);
    return json{{"ExtKeys", list}};
}

// Every slot: the default codes, the knob on volume, the lighting key on
// lighting on/off, media keys on Fn + F5..F8.
json FactoryDocument(KeyboardDataModel& m) {
    KeyMap slot = m.defaultKeyMap;
    for (auto& [name, r] : slot) {
        // A record that still has the placeholder code gets a real one: 309 for the lighting key,
        // its own keyCode for the others. The test's last loop rejects codes from KEYCODE_MACRO
        // up.
        if (r.kbKey == EXTKEY_ASSIGNED_CODE) r.kbKey = name == L"btn_KBKey_LightKey" ? 309 : r.keyCode;
    }
    // at() throws when the default map lacks the key, so a changed matrix fails here instead of
    // gaining a record without a position.
    slot.at(L"btn_KBKey_F5").fnKey = 182;
    slot.at(L"btn_KBKey_F6").fnKey = 205;
    slot.at(L"btn_KBKey_F7").fnKey = 181;
    slot.at(L"btn_KBKey_F8").fnKey = 303;
    KBLedSet sets[LED_SET_COUNT]{};
    const int palette[LED_COLOR_SLOTS] = {0xFF0000, 0xFF8000, 0xFFFF00, 0x00FF00, 0x00FFFF, 0x0000FF, 0xFF00FF};
    for (int s = 0; s < LED_SET_COUNT; ++s) {
        for (int i = 0; i < LED_MODE_COUNT; ++i) {
            KBLedMode& mode = sets[s][static_cast<size_t>(i)];
            // Entry 0 of a set stores which mode the set has selected, so set 2 starts on mode 2.
            // The other entries hold their own index.
            mode.curSelMode = i == 0 ? s : i;
            mode.brightnessValue = 5;
            mode.frequencyValue = 3;
            for (int c = 0; c < LED_COLOR_SLOTS; ++c) mode.colors[static_cast<size_t>(c)] = {c == 0 ? 1 : 0, palette[c]};
        }
    }
    return kbtest::SlotArrayDocument(std::vector<KeyMap>(KEY_SLOT_COUNT, slot), sets, LED_SET_COUNT, 1, 0);
}

TEST(DevelopmentKeyboardFolder, FilesAreTheWritersOutputAndLoadCompletely) {
    // Being set is enough: an empty value or 0 also turns writing on.
    const bool write = std::getenv("PERICONF_WRITE_KB_RESOURCES") != nullptr;
    const auto dir = testsupport::AppTemplateDir() / kConfig;
    const CDuiString folder(platform::FromFsPath(testsupport::AppTemplateDir() / "res/KeyboardVantle/KeyboardA"));
    // Written before the model loads from the folder, so a regenerating run already works with the
    // new file.
    if (write) testsupport::WriteFile(dir / "ExtKeys.json", kbdoc::DocumentText(ExtKeysDocument()));
    EXPECT_EQ(testsupport::ReadFile(dir / "ExtKeys.json"), kbdoc::DocumentText(ExtKeysDocument()));

    KeyboardDataModel m;
    m.LoadDeviceFeature(folder);
    m.LoadKeyMatrix(folder);
    m.BuildDefaultKeyMap();
    // Needs the default key map built just above, because the factory document starts from a copy
    // of it.
    const std::string factory = kbdoc::DocumentText(FactoryDocument(m));
    if (write) {
        testsupport::WriteFile(dir / "KBConfig.json", factory);
        testsupport::WriteFile(dir / "ResetKBconfig.json", factory);
    }
    EXPECT_EQ(testsupport::ReadFile(dir / "KBConfig.json"), factory);
    EXPECT_EQ(testsupport::ReadFile(dir / "ResetKBconfig.json"), factory);

    // Capturing starts here, so the check for zero messages covers the slot loading and both
    // position refreshes, not the earlier loads.
    platform::DiagnosticsCapture cap;
    EXPECT_TRUE(m.LoadSlotConfig(folder, true));
    EXPECT_TRUE(m.LoadSlotConfig(folder, false));
    m.RefreshMatrixPositions(false);
    m.RefreshMatrixPositions(true);
    EXPECT_EQ(cap.Texts().size(), 0u);
    for (int p = 0; p < 2; ++p) {
        const CDuiString name = CDuiString::Printf(L"Profile%d.json", p);
        m.curProfile = p;
        m.bufCurProfile = p;
        if (write) m.SaveProfileFile(folder + L"/Config/" + name);
        json doc;
        // Built before this profile's file is read back, so the expected text comes from the model
        // and not from the file under test.
        m.BuildProfileJson(doc);
        EXPECT_EQ(testsupport::ReadFile(dir / name.str()), kbdoc::DocumentText(doc));
        EXPECT_TRUE(m.ReadProfileFile(folder + L"/Config/" + name));
    }

    EXPECT_EQ(m.writeTimes, 4);
    EXPECT_EQ(m.ledMap[0], 0x81);
    EXPECT_EQ(m.ledMap[3], 0x84);
    EXPECT_EQ(m.extKeys.size(), 5u);
    const KeyMap& slot = m.keyMaps[0];
    EXPECT_EQ(slot.at(L"btn_KBKey_Esc").matrixPos, L"0_0");
    EXPECT_EQ(slot.at(L"btn_KBKey_Fn").matrixPos, L"12_0");
    EXPECT_EQ(slot.at(L"btn_KBKey_LightKey").matrixPos, L"13_0");
    EXPECT_EQ(slot.at(L"btn_KB_Scr_Up1").matrixPos, MATRIX_POS_NONE);   // knobs have no matrix place
    for (const auto& [name, r] : slot) EXPECT_LT(r.kbKey, KEYCODE_MACRO) << name.str();   // no stray macro codes
    KeyNameTable names;
    BuildKeyNameTable(names);
    EXPECT_EQ(KeyDisplayName(names, slot.at(L"btn_KBKey_LightKey").keyCode, m.extKeys), L"LedOnOff");
}

} // namespace
