// The mouse's device description: [KEYMAP], [LEDMAP], [Config], [Chip<id>] and
// [RANDOM] of DeviceFeature.ini, and the names filled from it.
#include "MouseTestSupport.h"

#include "emulator/Emulator.h"

#include <gtest/gtest.h>

#include <functional>

using namespace mousetest;

namespace {

// Writes the text as the description of folder "a" and reads it into a fresh model. The chip id
// has to be set before the read, since it decides which [Chip<id>] section supplies the gears.
MouseDataModel Read(const std::string& ini, int chipId = 7) {
    Folders f;
    f.Write("a", "DeviceFeature.ini", ini);
    MouseDataModel m;
    m.chipId = chipId;
    m.ReadDeviceFeature(f.Folder("a"));
    return m;
}

// One description text with the chip id it is read for. The check sees the finished model, so a
// case can look at several fields that depend on each other, such as a count and its rows.
struct FeatureCase {
    const char* name;
    std::string ini;
    int chipId;
    std::function<void(const MouseDataModel&)> check;
};

} // namespace

// Bad numbers are expected to fall back instead of failing the read. Write times that are missing,
// 0 or 100000 all give 4, while 2 is kept; the number of stages offered is 8 when missing or when
// 9 is asked for.
TEST(MouseDeviceFeature, KeysAndBadValuesReadAsTheDescriptionSays) {
    const std::vector<FeatureCase> cases = {
        {"lighting codes", "[LEDMAP]\nLED3_MAP=132\nLED5_MAP=0\nLED6_MAP=389\n", 7,
         [](const MouseDataModel& m) {
             // Codes are kept as one byte: 132 is 0x84, and 389 is 0x185, of which 0x85 remains.
             EXPECT_EQ(m.ledMap.at(3), 0x84);
             EXPECT_EQ(m.ledMap.at(5), 0);
             EXPECT_EQ(m.ledMap.at(6), 0x85);
             // The map has its full 14 entries although the text names three, so lookups with at()
             // work for lights the description leaves out.
             EXPECT_EQ(m.ledMap.size(), 14u);
             // A code sets bit (code - 0x81): 0x84 gives bit 3 and 0x85 gives bit 4. Code 0 would
             // give bit 31 after the wrap, which does not fit the mask.
             EXPECT_EQ(m.ledModeMask, (1u << 3) | (1u << 4));
         }},
        // Codes below 0x81 wrap into the upper bits, which a 16-bit mask drops.
        {"codes below the first mode", "[LEDMAP]\nLED0_MAP=128\nLED1_MAP=1\n", 7,
         [](const MouseDataModel& m) {
             EXPECT_EQ(m.ledMap.at(0), 0x80);
             // 1 - 0x81 is -128, whose low five bits are 0, so code 1 sets bit 0. For 0x80 the
             // difference is -1, which wraps to bit 31 and is lost.
             EXPECT_EQ(m.ledModeMask, 1u << ((1u - 0x81u) & 31u));
         }},
        {"write times missing", "[Config]\n", 7, [](const MouseDataModel& m) { EXPECT_EQ(m.writeTimes, 4); }},
        {"write times zero", "[Config]\nWriteTimes=0\n", 7, [](const MouseDataModel& m) { EXPECT_EQ(m.writeTimes, 4); }},
        {"write times two", "[Config]\nWriteTimes=2\n", 7, [](const MouseDataModel& m) { EXPECT_EQ(m.writeTimes, 2); }},
        {"write times endless", "[Config]\nWriteTimes=100000\n", 7, [](const MouseDataModel& m) { EXPECT_EQ(m.writeTimes, 4); }},
        {"stages offered", "[Config]\nUI_DPI_GEAR_NUM=5\n", 7, [](const MouseDataModel& m) { EXPECT_EQ(m.uiDpiStageCount, 5); }},
        {"stages offered missing", "", 7, [](const MouseDataModel& m) { EXPECT_EQ(m.uiDpiStageCount, 8); }},
        {"stages offered beyond eight", "[Config]\nUI_DPI_GEAR_NUM=9\n", 7, [](const MouseDataModel& m) { EXPECT_EQ(m.uiDpiStageCount, 8); }},
        {"gear row with blanks and a tab", "[Chip7]\nDPI_GEAR_NUM=3\n1=400,400,0\n2=600\n3= 800\t,800,1\n", 7,
         [](const MouseDataModel& m) {
             // A row reads as label, value, code. In row 3 the blank before and the tab after the
             // label are dropped, so L"800" is compared without them.
             EXPECT_EQ(m.dpiGearCount, 3);
             EXPECT_EQ(m.gearLabels.at(3), L"800");
             EXPECT_EQ(m.gearValues.at(3), 800);
             EXPECT_EQ(m.gearCodes.at(3), 1);
             // Missing pieces give an empty label or 0.
             EXPECT_EQ(m.gearLabels.at(2), L"600");
             EXPECT_EQ(m.gearValues.at(2), 0);
             EXPECT_EQ(m.gearCodes.at(2), 0);
             EXPECT_EQ(m.GearValue(0), 400);   // gear 0 stands for 1
             // Gear 4 lies beyond the three rows, and the lookup answers 0 instead of throwing.
             EXPECT_EQ(m.GearValue(4), 0);
         }},
        {"another chip's section", "[Chip6]\nDPI_GEAR_NUM=2\n1=100,100,0\n", 7,
         [](const MouseDataModel& m) {
             // The model is for chip 7, so the rows of chip 6 must not leak in.
             EXPECT_EQ(m.dpiGearCount, 0);
             EXPECT_TRUE(m.gearLabels.empty());
         }},
        {"gear count out of range", "[Chip7]\nDPI_GEAR_NUM=2000000000\n1=100,100,0\n", 7,
         [](const MouseDataModel& m) {
             // An absurd count becomes 0 and the rows are then not read either, even though row 1
             // is well formed. Count and maps stay in step.
             EXPECT_EQ(m.dpiGearCount, 0);
             EXPECT_TRUE(m.gearValues.empty());
         }},
        {"chip id that is no status byte", "[Chip300]\nDPI_GEAR_NUM=1\n1=100,100,0\n", 300,
         [](const MouseDataModel& m) { EXPECT_EQ(m.dpiGearCount, 0); }},
        {"key count beyond the device's slots", "[KEYMAP]\nKeyNum=20\n", 7, [](const MouseDataModel& m) { EXPECT_EQ(m.keyNum, 0); }},
        {"key map", "[KEYMAP]\nKeyNum=6\nK1_MAP=1\nK2_MAP=17\nK12_MAP=16\nK13_MAP=3\nK1_DEF=1\nK12_DEF=9\nK13_DEF=5\n", 7,
         [](const MouseDataModel& m) {
             // Kn goes to index n - 1. K12 is read although KeyNum is 6, so the count does not
             // limit which entries are taken; K13 is ignored and index 12 stays 0.
             EXPECT_EQ(m.keyNum, 6);
             EXPECT_EQ(m.keyMapIndex[0], 1);
             EXPECT_EQ(m.keyMapIndex[11], 16);
             EXPECT_EQ(m.keyMapIndex[12], 0);
             EXPECT_EQ(m.keyDefaults[11], 9);
             EXPECT_EQ(m.keyDefaults[12], 0);
             // The slot is the map entry minus 1: entry 1 gives slot 0 and entry 16 gives slot 15.
             // An entry of 0, as for button 12, means no slot and gives -1.
             EXPECT_EQ(m.DeviceSlotOfButton(0), 0);
             EXPECT_EQ(m.DeviceSlotOfButton(1), -1);   // 17 names no slot
             EXPECT_EQ(m.DeviceSlotOfButton(11), 15);
             EXPECT_EQ(m.DeviceSlotOfButton(12), -1);
         }},
        {"profile tags", "[RANDOM]\nProfile0=70000\nProfile1=65535\nProfile2=-1\nProfile3=x\n", 7,
         [](const MouseDataModel& m) {
             // Tags are 16 bits wide: 70000 keeps 4464, -1 becomes 65535, and text that is no
             // number reads as 0.
             EXPECT_EQ(m.profileTags[0], 70000 & 0xFFFF);
             EXPECT_EQ(m.profileTags[1], 65535);
             EXPECT_EQ(m.profileTags[2], 65535);
             EXPECT_EQ(m.profileTags[3], 0);
         }},
        {"version texts", "[Config]\nRemoteFirmWareVersion=V1.2.3.4.5.6\nDongleFirmWareVersion=V\xF0\x9F\x98\x80\n", 7,
         [](const MouseDataModel& m) {
             // The text is cut to eight units with no room kept for a terminator, so ".5.6" is
             // lost.
             const std::array<std::uint16_t, 8> remote{'V', '1', '.', '2', '.', '3', '.', '4'};
             EXPECT_EQ(m.remoteFirmwareVersion, remote);
             // The four UTF-8 bytes after the V are one character, U+1F600, which takes two UTF-16
             // units. Unused units are 0.
             const std::array<std::uint16_t, 8> dongle{'V', 0xD83D, 0xDE00, 0, 0, 0, 0, 0};
             EXPECT_EQ(m.dongleFirmwareVersion, dongle);
         }},
    };
    for (const auto& c : cases) {
        // Names the case in a failure message, since the checks share this one loop.
        SCOPED_TRACE(c.name);
        c.check(Read(c.ini, c.chipId));
    }
}

TEST(MouseDeviceFeature, AFolderWithoutADescriptionLeavesNothingOfTheMouseReadBefore) {
    Folders f;
    // Each section sets something other than its fallback, so a value left over from this mouse
    // would show after the second read.
    f.Write("a", "DeviceFeature.ini",
            "[KEYMAP]\nKeyNum=6\nK1_MAP=1\nK1_DEF=1\n[LEDMAP]\nLED0_MAP=129\n[Config]\nWriteTimes=2\nUI_DPI_GEAR_NUM=4\n"
            "[Chip7]\nDPI_GEAR_NUM=1\n1=400,400,1\n[RANDOM]\nProfile0=5\n");
    MouseDataModel m;
    m.chipId = 7;
    m.ReadDeviceFeature(f.Folder("a"));
    // Proves that the first read took hold; without it the checks below could pass on a model that
    // was never filled.
    ASSERT_EQ(m.dpiGearCount, 1);

    // Folder "b" gets no description file. The same model is used again on purpose.
    m.ReadDeviceFeature(f.Folder("b"));
    EXPECT_EQ(m.keyNum, 0);
    EXPECT_EQ(m.keyMapIndex[0], 0);
    EXPECT_EQ(m.keyDefaults[0], 0);
    EXPECT_EQ(m.ledMap.at(0), 0);
    EXPECT_EQ(m.ledModeMask, 0);
    // Cleared does not mean zero here: write times and offered stages return to their fallbacks 4
    // and 8.
    EXPECT_EQ(m.writeTimes, 4);
    EXPECT_EQ(m.uiDpiStageCount, 8);
    EXPECT_EQ(m.dpiGearCount, 0);
    EXPECT_TRUE(m.gearLabels.empty() && m.gearValues.empty() && m.gearCodes.empty());
    EXPECT_EQ(m.profileTags[0], 0);
}

TEST(MouseDeviceFeature, FillKeyNamesTakesTheFactoryCodesAndFunctionNames) {
    // K2_DEF belongs to Click1 and K12_DEF to Click11, because the description counts keys from 1
    // and the buttons from 0.
    MouseDataModel m = Read("[KEYMAP]\nK2_DEF=3\nK12_DEF=9\n");
    ASSERT_TRUE(m.AddFunctionItem(L"ItemValue3_Right", L"Right Button"));
    // An item whose name carries no number is refused, as there is no code to file it under. Items
    // are added before FillKeyNames, which looks names up by code.
    EXPECT_FALSE(m.AddFunctionItem(L"ItemValueX_Right", L"nothing"));
    for (auto& map : m.keyMaps) {
        // Code 3 has an item and code 4 has none, which gives one known and one unknown name in
        // each profile.
        map.at(CDuiString(L"btn_MouseKey_Click1")).code = 3;
        map.at(CDuiString(L"btn_MouseKey_Click2")).code = 4;
    }
    m.FillKeyNames();
    for (const auto& map : m.keyMaps) {
        EXPECT_EQ(map.at(CDuiString(L"btn_MouseKey_Click1")).defaultCode, 3);
        EXPECT_EQ(map.at(CDuiString(L"btn_MouseKey_Click1")).displayName, L"Right Button");
        EXPECT_EQ(map.at(CDuiString(L"btn_MouseKey_Click2")).displayName, L"Unknown Key");
        EXPECT_EQ(map.at(CDuiString(L"btn_MouseKey_Click11")).defaultCode, 9);
        // There is no K13_DEF.
        EXPECT_EQ(map.at(CDuiString(L"btn_MouseKey_Click12")).defaultCode, 0);
    }
    EXPECT_EQ(m.ItemNameForCode(3), L"ItemValue3_Right");
    EXPECT_EQ(m.ItemNameForCode(5), L"Unknown Key");
}

// The development mouse's folder describes the emulated mouse: its chip, its
// buttons and the DPI values its factory stages hold.
TEST(MouseDeviceFeature, TheDevelopmentMouseFolderMatchesTheEmulatedMouse) {
    testsupport::TempProgramFolder prog;
    emulator::DeviceSetup setup;
    setup.kind = emulator::DeviceKind::Mouse;
    const emulator::DeviceState device = emulator::DefaultState(setup);

    MouseDataModel m;
    // Taking the chip id from the emulated device ties the gear table to it: a folder without a
    // section for this chip would stop at the gear count check below.
    m.chipId = device.chipId;
    m.ReadDeviceFeature(L"./res/MouseVantle/MouseA");
    ASSERT_GT(m.dpiGearCount, 0);
    EXPECT_EQ(m.keyNum, 6);
    ASSERT_TRUE(LoadMouseConfigFile(m, L"./res/MouseVantle/MouseA"));
    for (int p = 0; p < MOUSE_PROFILE_COUNT; ++p) {
        const auto& stages = m.advanced[static_cast<size_t>(p)].dpiLevels;
        for (int s = 0; s < MOUSE_DPI_STAGES; ++s) {
            // A stage stores a gear number, not a DPI figure. GearValue turns it into DPI through
            // the chip's table, and that must equal what the device reports for the same stage.
            EXPECT_EQ(m.GearValue(stages[static_cast<size_t>(s)].value), device.profiles[static_cast<size_t>(p)].DpiValue(s)) << p << "/" << s;
        }
        // Left button on the first slot, as the device ships.
        EXPECT_EQ(m.keyMaps[static_cast<size_t>(p)].at(CDuiString(L"btn_MouseKey_Click0")).code, MOUSE_CODE_LEFT);
    }
    EXPECT_EQ(m.ledMap.at(0), device.profiles[0].led[0]);
}
