// What the mouse image puts on the wire: button function entries, bound macros,
// DPI stages and colours, lighting and the configuration bytes, checked on the
// emulated mouse's state.
#include "device/DeviceFixture.h"
#include "device/DeviceRequest.h"
#include "macro/MacroStore.h"
#include "mouse/MouseDataModel.h"
#include "mouse/MouseDeviceSettings.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using Bytes = std::array<std::uint8_t, 4>;

// Runs a table of function codes through MouseFunctionEntry and compares all four bytes. Several
// codes, such as 7 and 99, are expected to give the all-zero entry, the same as code 0.
TEST(MouseFunctionEntry, EveryGroupHasItsDeviceCode) {
    struct Case {
        int code;
        Bytes entry;
    };
    const Case cases[] = {
        {0, {0, 0, 0, 0}},
        // Mouse buttons: middle and right are not in code order on the device.
        {1, {0x01, 0x01, 0, 0}}, {3, {0x01, 0x02, 0, 0}}, {2, {0x01, 0x04, 0, 0}},
        {4, {0x01, 0x08, 0, 0}}, {5, {0x01, 0x10, 0, 0}},
        {10, {0x06, 0x03, 0, 0}},                                   // report rate
        {7, {0, 0, 0, 0}}, {13, {0, 0, 0, 0}}, {18, {0, 0, 0, 0}}, {99, {0, 0, 0, 0}}, {111, {0, 0, 0, 0}},
        // DPI
        {6, {0x08, 0x03, 0, 0}}, {11, {0x08, 0x01, 0, 0}}, {12, {0x08, 0x02, 0, 0}},
        // Led: 20 and 21 are the same function
        {16, {0x07, 0x04, 0, 0}}, {17, {0x07, 0x02, 0, 0}}, {53, {0x07, 0x03, 0, 0}},
        {20, {0x07, 0x01, 0, 0}}, {21, {0x07, 0x01, 0, 0}},
        // Mode (profiles)
        {50, {0x09, 0x01, 0, 0}}, {51, {0x09, 0x02, 0, 0}}, {22, {0x09, 0x03, 0, 0}},
        {23, {0x09, 0x04, 0x00, 0}}, {26, {0x09, 0x04, 0x03, 0}},
        // System
        {27, {0x03, 0x01, 0, 0}}, {28, {0x03, 0x02, 0, 0}}, {52, {0x03, 0x04, 0, 0}},
        // Media: consumer usages, low byte first
        {29, {0x04, 0x23, 0x02, 0}}, {30, {0x04, 0x83, 0x01, 0}}, {31, {0x04, 0x8A, 0x01, 0}},
        {32, {0x04, 0xE9, 0, 0}}, {33, {0x04, 0xEA, 0, 0}}, {34, {0x04, 0xB6, 0, 0}},
        {35, {0x04, 0xB5, 0, 0}}, {36, {0x04, 0xE2, 0, 0}}, {37, {0x04, 0xCD, 0, 0}},
        {38, {0x04, 0x92, 0x01, 0}}, {39, {0x04, 0xB7, 0, 0}},
        // ShortCut presets and fire carry the key slot
        {100, {0x0A, 0x00, 5, 0}}, {101, {0x0A, 0x00, 5, 0}}, {103, {0x0A, 0x00, 5, 0}},
        {110, {0x0A, 0x00, 5, 0}}, {102, {0x0A, 0x01, 5, 0}},
    };
    for (const Case& c : cases) {
        // Slot 5 is passed for the whole table, so an entry that wrongly includes the slot shows a
        // 5 where the table has 0.
        EXPECT_EQ(MouseFunctionEntry(c.code, 5).bytes, c.entry) << "code " << c.code;
    }
}

// Options 0 to 3 run from slowest to fastest: 8, 4, 2 and 1, halving at each step.
TEST(MouseReportRate, OptionsMapToIntervals) {
    EXPECT_EQ(MapReportRate(3), 1);
    EXPECT_EQ(MapReportRate(2), 2);
    EXPECT_EQ(MapReportRate(1), 4);
    EXPECT_EQ(MapReportRate(0), 8);
    // 7 is outside the four options and gets the interval of option 0.
    EXPECT_EQ(MapReportRate(7), 8);
}

// A six-button mouse whose buttons sit on slots 0..5, and one macro group.
class MouseEncoding : public devicetest::EmulatedDevices {
protected:
    // Prepares the data that the expected bytes below are worked out from. The base SetUp runs
    // first, and the tests then change the model before filling the image from it.
    void SetUp() override {
        EmulatedDevices::SetUp();
        UseDevice(mouse);
        model.keyNum = 6;
        // keyMapIndex holds the slot plus one, so button k gets slot k and the value 0 is left to
        // mean that a button has no slot.
        for (int k = 0; k < 6; ++k) model.keyMapIndex[static_cast<size_t>(k)] = k + 1;
        // Gears 1 to 4 are 800, 1600, 2400 and 3200 with codes 0 to 3.
        for (int g = 1; g <= 4; ++g) {
            model.gearValues[g] = g * 800;
            model.gearCodes[g] = g - 1;
        }
        // 26000 is 0x6590, which needs both bytes of a DPI value. Its code 2 is also gear 3's, so
        // the code has to come from gearCodes and cannot be worked out from the gear number.
        model.gearValues[5] = 26000;
        model.gearCodes[5] = 2;
        // The keys 0, 3 and 9 are the bits set in ledModeMask: 0x0001 + 0x0008 + 0x0200 = 0x0209.
        model.ledMap = {{0, 0x81}, {3, 0x84}, {9, 0x8A}};
        model.ledModeMask = 0x0209;
        model.chipId = 7;
        MacroGroup group;
        group.grpGuid = L"G";
        for (int i = 0; i < 3; ++i) {
            MacroEntry e;
            e.macroGuid = L"M" + std::to_wstring(i);
            // M0, M1 and M2 get repeat types 0, 1 and 5. 5 is binary 101, so its low two bits give
            // the 1 in M2's expected entry.
            e.data.rptType = static_cast<std::uint8_t>(i == 2 ? 5 : i);
            e.data.num = i == 1 ? 0 : 2;   // M1 has nothing to play
            // The events are filled in for M1 too, so its num of 0 is what makes it count as
            // empty.
            e.data.macVal[0] = 0x04;
            e.data.macSta[0] = 1;
            e.data.macDly[0] = 10;
            e.data.macVal[1] = 0x04;
            e.data.macSta[1] = 2;
            e.data.macDly[1] = 10;
            group.macros.push_back(e);
        }
        store.groups = {group};
        // The tests compare exact packet and failure counts, and those counts are for writeTimes
        // at 1.
        image.writeTimes = 1;
    }
    // Returns a reference into the model, so a test can change a binding in place and then call
    // WriteKey.
    MouseKeyEntry& Button(int n, int p = 0) { return model.keyMaps[static_cast<size_t>(p)][MouseButtonName(n)]; }
    // Selects the button, fills the image from the model and the macro store, then sends the key
    // request. Model changes must be made before the call, because the request is built from the
    // image.
    void WriteKey(int button) {
        image.currentKeyIndex = button;
        image.FillFromModel(model, &store);
        image.BuildRequest(REQ_KEY_CODE, 0, 0);
    }
    // Keeps the order of the trace, so writes[0] is the first packet sent. Reads are left out so
    // that they don't disturb the counts.
    std::vector<emulator::Packet> Writes() const {
        std::vector<emulator::Packet> out;
        for (const auto& p : emu.Commands(mouse))
            if (!p.IsRead()) out.push_back(p);
        return out;
    }

    // Data goes from model and store into image through FillFromModel, and from there to the
    // emulated mouse through BuildRequest.
    MouseDataModel model;
    MacroStore store;
    MouseDeviceSettings image;
};

TEST_F(MouseEncoding, BoundMacrosWriteTheirEntryThenTheirImageUnderTheSlot) {
    struct Case {
        const wchar_t* group;
        const wchar_t* macro;
        Bytes entry;
        bool upload;
    };
    const Case cases[] = {
        {L"G", L"M0", {0x0A, 0x00, 3, 0}, true},    // repeat mode 0
        {L"G", L"M2", {0x0A, 0x01, 3, 0}, true},    // byte 5: the low two bits, as on the keyboard
        {L"G", L"M1", {0, 0, 0, 0}, false},         // no events: no function, nothing uploaded
        {L"G", L"gone", {0, 0, 0, 0}, false},       // a deleted macro is not replaced by another
        {L"X", L"M0", {0, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        // Without the reset, the entry or macro image of the case before could satisfy this one,
        // and without the cleared trace its packets would be counted again.
        emu.FactoryReset(mouse);
        emu.ClearTrace(mouse);
        MouseKeyEntry& b = Button(3);
        // The code marks the button as bound to a macro; the two guids say which macro it is.
        b.code = MOUSE_MACRO_CODE_BASE;
        b.grpGuid = c.group;
        b.macGuid = c.macro;
        WriteKey(3);
        const auto state = emu.Snapshot(mouse);
        EXPECT_EQ(state.Current().KeyEntry(0, 3), c.entry) << c.macro;
        const auto writes = Writes();
        ASSERT_FALSE(writes.empty());
        EXPECT_EQ(writes[0].Command(), 0x04);
        // Four bytes per entry, so slot 3 starts at 3 * 4 = 12.
        EXPECT_EQ(writes[0].Offset(), 12);
        EXPECT_EQ(writes.size(), c.upload ? 2u : 1u) << c.macro;
        if (c.upload) {
            EXPECT_EQ(writes[1].Command(), 0x08);
            // The macro image is filed under the same slot number that byte 2 of the button's
            // entry carries.
            EXPECT_EQ(writes[1].Sub(), 3);
            EXPECT_FALSE(state.Current().MacroImage(3).empty());
        }
    }
}

TEST_F(MouseEncoding, AButtonWithoutASlotWritesNothing) {
    // 0 means no slot; taking one off as for the other buttons would give -1.
    model.keyMapIndex[4] = 0;
    // Code 1 has a valid entry, so the missing slot is the reason that nothing is sent.
    Button(4).code = 1;
    WriteKey(4);
    EXPECT_TRUE(Writes().empty());
}

TEST_F(MouseEncoding, DpiStagesAndColoursGoOutAsTheDeviceReadsThem) {
    MouseAdvanced& a = model.advanced[0];
    // Codes 2,0,3,0,0,0,0,2; stage 3's gear 0 counts as gear 1.
    const int gears[8] = {5, 1, 4, 0, 1, 1, 1, 3};
    for (int k = 0; k < 8; ++k) a.dpiLevels[static_cast<size_t>(k)] = DpiLevel{k == 0 || k == 2, gears[k], 0xFF000000u};
    // Stage 1 takes bytes 3 to 5 at three bytes a stage. Red 11, green 22 and blue 33 differ, so a
    // swapped order shows.
    a.dpiLevels[1].colour = 0xFF112233;
    a.currentDpiLevel = 2;
    image.FillFromModel(model, &store);
    image.BuildRequest(REQ_DPI, 0, 0);
    image.BuildRequest(REQ_COLOURS, 0, 0);
    const auto p = emu.Snapshot(mouse).Current();
    EXPECT_EQ(p.dpi[0], 0x05);                          // stages 0 and 2
    EXPECT_EQ(p.dpi[1], 3);                             // current stage counted from 1
    EXPECT_EQ(p.dpi[2], 0x90);                          // 26000 little-endian
    EXPECT_EQ(p.dpi[3], 0x65);
    // Stage 3 was given gear 0 and so gets the 800 of gear 1.
    EXPECT_EQ(p.DpiValue(3), 800);
    // 2 for stage 0, 3 << 4 for stage 2 and 2 << 14 for stage 7 make 0x0002 + 0x0030 + 0x8000.
    EXPECT_EQ(p.dpi[18] | (p.dpi[19] << 8), 0x8032);    // two bits per stage, stage 0 lowest
    // Colour 0xAARRGGBB travels green, red, blue.
    EXPECT_EQ(p.colours[3], 0x22);
    EXPECT_EQ(p.colours[4], 0x11);
    EXPECT_EQ(p.colours[5], 0x33);
}

TEST_F(MouseEncoding, LightingCarriesThePowerSaveBitAndItsEffectRecord) {
    model.savePowerSelect = 1;
    MouseLedMode& record = model.ledModes[0][3];
    // Record 0 holds the selected mode, while the settings of mode 3 are in ledModes[0][3].
    model.ledModes[0][0].curSelMode = 3;
    record.brightnessValue = 4;
    record.frequencyValue = 2;
    record.directionSel = 1;
    for (int k : {0, 2, 6}) record.colours[static_cast<size_t>(k)] = MouseLedColour{1, 0xFF112233};
    image.FillFromModel(model, &store);
    image.BuildRequest(REQ_LED, 0, 0);
    const auto p = emu.Snapshot(mouse).Current();
    const auto rec0 = p.LedRecord(0);
    // 0x84 is the ledMap value of mode 3, and the power save bit 0x40 on top makes 0xC4.
    EXPECT_EQ(rec0[0], 0xC4);
    EXPECT_EQ(rec0[1] | (rec0[2] << 8), 0x0209);
    // Effect records follow record 0, so mode 3 is found in record 3 + 1.
    const auto rec4 = p.LedRecord(4);
    // 0x45 marks the enabled colours 0, 2 and 6 as 1 + 4 + 64. The first colour follows in the
    // order green, red, blue.
    EXPECT_EQ(std::vector<std::uint8_t>(rec4.begin(), rec4.begin() + 7), (std::vector<std::uint8_t>{2, 1, 2, 0x45, 0x22, 0x11, 0x33}));

    // A mode past the effect records writes record 0 alone.
    emu.ClearTrace(mouse);
    model.ledModes[0][0].curSelMode = 9;
    image.FillFromModel(model, &store);
    image.BuildRequest(REQ_LED, 0, 0);
    ASSERT_EQ(Writes().size(), 1u);
    // Leaving out the effect record is not counted as a failed write.
    EXPECT_EQ(image.writeFailures, 0);
}

TEST_F(MouseEncoding, ConfigurationSubCodesCarryThePowerOptions) {
    struct Case {
        int chip, lod;
        std::uint8_t lodCode;
    };
    // The code depends on the chip as well as the height: height 1 gives 2 on chip 6, 3 on chip 7
    // and 0 on chip 9.
    const Case lift[] = {{6, 0, 0}, {6, 1, 2}, {7, 0, 2}, {7, 1, 3}, {7, 5, 5}, {9, 1, 0}};
    for (const Case& c : lift) {
        model.chipId = c.chip;
        model.lodHeight = c.lod;
        image.FillFromModel(model, &store);
        image.BuildRequest(REQ_CONFIG, 0, 6);
        EXPECT_EQ(emu.Snapshot(mouse).configByte6, c.lodCode) << c.chip << " " << c.lod;
    }
    model.sleepTime = 10;
    model.straightLineCorrect = 1;
    model.rippleControl = 1;
    model.powerDownTime = 5;
    image.FillFromModel(model, &store);
    // Drops the lift-off writes of the loop above, so that the count below covers just the four
    // kinds.
    emu.ClearTrace(mouse);
    for (int kind : {0, 3, 4, 5}) image.BuildRequest(REQ_CONFIG, 0, kind);
    const auto state = emu.Snapshot(mouse);
    // The model holds minutes and the device seconds: 10 * 60 = 600, or 0x0258, sent as 58 02.
    EXPECT_EQ(state.sleepSeconds, 600);
    // Both options share one byte, a bit each: 1 + 2 = 3.
    EXPECT_EQ(state.configByte5, 3);
    const auto writes = Writes();
    ASSERT_EQ(writes.size(), 2u);   // kind 0 names nothing, power-down is not a device item
    EXPECT_EQ(writes[0].Sub(), 3);
    EXPECT_EQ(writes[0].Data(), (std::vector<std::uint8_t>{0x58, 0x02}));
    EXPECT_EQ(writes[1].Sub(), 5);
}

TEST_F(MouseEncoding, ReportRateFollowsTheOptionAndRefusedWritesAreCounted) {
    model.advanced[0].reportRateOption = 2;
    image.FillFromModel(model, &store);
    image.BuildRequest(REQ_REPORT_RATE, 0, 0);
    EXPECT_EQ(emu.Snapshot(mouse).Current().reportRate, 2);
    EXPECT_EQ(image.writeFailures, 0);

    emulator::Faults faults;
    faults.failSetFeature = true;
    emu.SetFaults(mouse, faults);
    // The same request as before, now refused, takes the count from 0 to 1.
    image.BuildRequest(REQ_REPORT_RATE, 0, 0);
    EXPECT_EQ(image.writeFailures, 1);
}

} // namespace
