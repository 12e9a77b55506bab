// The mouse apply worker against the emulated mouse: what a full and a partial
// write send and in which order, the profile tag on the device, in [RANDOM] and
// in the model, the battery timer, and the end message to the main window.
#include "device/DeviceFixture.h"
#include "device/DeviceRequest.h"
#include "messages/CustomMessages.h"
#include "mouse/MousePage.h"
#include "mouse/MouseTestSupport.h"
#include "platform/Ini.h"
#include "platform/Random.h"
#include "platform/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <sstream>
#include <tuple>
#include <vector>

namespace {

// Stands in for the main window: owns the UI thread's side of the worker's
// calls and records the end message.
class EndRecorder : public IMessageHandler {
public:
    EndRecorder() { hwnd = CreatePlatformWindow(this, L"MouseApplyTestWindow", L""); }
    ~EndRecorder() override { DestroyWindow(hwnd); }
    LRESULT HandleWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM) override {
        if (msg == WM_ApplyWorkerEnded) ends.push_back(static_cast<int>(wParam));
        return 0;
    }
    HWND hwnd = nullptr;
    std::vector<int> ends;
};

using Step = std::tuple<int, int, int>;   // command, sub-code, offset

class MouseApply : public devicetest::EmulatedDevices {
protected:
    void SetUp() override {
        EmulatedDevices::SetUp();
        UseDevice(mouse);
        page.mainWindow = window.hwnd;
        page.devicePath = folders.Folder("m");
        page.macroStore = &store;
        MouseDataModel& m = page.model;
        m.configFolder = page.devicePath;   // loaded for this mouse, as the page's load leaves it
        m.keyNum = 6;
        for (int k = 0; k < 6; ++k) {
            m.keyMapIndex[static_cast<size_t>(k)] = k + 1;
            m.keyMaps[0][MouseButtonName(k)].code = k + 1;
        }
        m.gearValues = {{1, 800}, {2, 1600}};
        m.gearCodes = {{1, 0}, {2, 1}};
        m.ledMap = {{0, 0x82}};
        m.profileTags[0] = 0x1234;
        m.writeTimes = 4;
    }
    void Apply(int full, int type = 0) {
        page.pendingType = type;
        page.StartApply(full);
        page.WaitForApplyEnd();
    }
    // The writes the device took, as (command, sub, offset), reads left out.
    std::vector<Step> Writes() const {
        std::vector<Step> out;
        for (const auto& p : emu.Commands(mouse))
            if (!p.IsRead()) out.emplace_back(p.Command(), p.Sub(), p.Offset());
        return out;
    }
    static void Times(std::vector<Step>& v, int n, std::vector<Step> steps) {
        for (int i = 0; i < n; ++i) v.insert(v.end(), steps.begin(), steps.end());
    }
    int IniTag() const {
        return IniReadInt(page.devicePath.str() + L"/Config/DeviceFeature.ini", L"RANDOM", L"Profile0", -1);
    }

    platform::ScopedRandomSeed seed{11};
    mousetest::Folders folders;
    EndRecorder window;
    MacroStore store;
    MousePage page;
};

TEST_F(MouseApply, TheProfileMatchesNoSavedTagFromItsFirstContentReportUntilTheWholeWriteSucceeded) {
    IniWriteInt(page.devicePath.str() + L"/Config/DeviceFeature.ini", L"RANDOM", L"Profile0", 0x1234);
    bool oldTagOverNewContent = false;
    page.pendingType = 0;
    page.StartApply(1);
    while (page.applying) {
        const auto writes = Writes();
        const bool content = std::any_of(writes.begin(), writes.end(), [](const Step& w) { return std::get<0>(w) == 0x04; });
        // A crash now would leave the old tag claiming a half-written profile.
        if (content && IniTag() == 0x1234) oldTagOverNewContent = true;
        if (PumpMessages() == 0) std::this_thread::yield();
    }
    page.WaitForApplyEnd();
    EXPECT_FALSE(oldTagOverNewContent);
    EXPECT_NE(IniTag(), 0);
    EXPECT_EQ(IniTag(), emu.Snapshot(mouse).tags[0]);
}

TEST_F(MouseApply, AFullWriteSendsTheProfileInOrderThenANewTagAndRearmsTheTimer) {
    SetTimer(window.hwnd, MOUSE_BATTERY_TIMER, BATTERY_POLL_MS);
    page.timerArmed = 1;
    page.pendingType = 0;
    page.StartApply(1);
    // The status query must not share the request block with the worker.
    EXPECT_FALSE(HasTimer(window.hwnd, MOUSE_BATTERY_TIMER));
    EXPECT_EQ(page.applying, 1);
    page.WaitForApplyEnd();

    std::vector<Step> want;
    Times(want, 4, {{0x02, 2, 0}});
    Times(want, 4, {{0x03, 0, 0}});
    for (int slot = 0; slot < 6; ++slot) Times(want, 4, {{0x04, 0, 4 * slot}});
    Times(want, 4, {{0x06, 0, 0}});
    Times(want, 4, {{0x07, 0, 0}});
    Times(want, 4, {{0x09, 0, 0}, {0x09, 0, 50}});
    Times(want, 4, {{0x02, 3, 0}});
    Times(want, 4, {{0x02, 5, 0}});
    Times(want, 4, {{0x02, 6, 0}});
    Times(want, 4, {{0x02, 1, 0}});
    EXPECT_EQ(Writes(), want);

    const auto state = emu.Snapshot(mouse);
    const std::uint16_t tag = page.model.profileTags[0];
    EXPECT_NE(tag, 0);
    EXPECT_NE(tag, 0x1234);
    EXPECT_EQ(state.tags[0], tag);
    EXPECT_EQ(IniTag(), tag);
    EXPECT_EQ(state.Current().KeyEntry(0, 2), (std::array<std::uint8_t, 4>{0x01, 0x02, 0, 0}));   // code 3, right
    EXPECT_EQ(state.Current().LedRecord(0)[0], 0x82);

    EXPECT_EQ(page.applying, 0);
    EXPECT_EQ(window.ends, std::vector<int>{1});
    EXPECT_TRUE(HasTimer(window.hwnd, MOUSE_BATTERY_TIMER));
    EXPECT_EQ(page.timerArmed, 1);
}

TEST_F(MouseApply, TheSameTagSkipsTheWriteUnlessAResetOrAProfileChangeAsksForIt) {
    Apply(1);
    const std::uint16_t tag = page.model.profileTags[0];

    emu.ClearTrace(mouse);
    Apply(1);
    EXPECT_TRUE(Writes().empty());
    EXPECT_EQ(page.model.profileTags[0], tag);

    // A profile switch selects the profile and reads back what the device shows.
    emu.Modify(mouse, [](emulator::DeviceState& s) {
        s.Current().dpi[1] = 2;
        s.Current().reportRate = 4;
    });
    emu.ClearTrace(mouse);
    page.profileChangePending = 1;
    Apply(1);
    std::vector<Step> want;
    Times(want, 4, {{0x02, 2, 0}});
    EXPECT_EQ(Writes(), want);
    EXPECT_EQ(page.model.profileTags[0], tag);
    EXPECT_EQ(page.model.advanced[0].currentDpiLevel, 1);
    EXPECT_EQ(page.model.advanced[0].reportRateOption, 1);
    EXPECT_EQ(page.profileChangePending, 0);

    emu.ClearTrace(mouse);
    page.resetPending = 1;
    Apply(1);
    EXPECT_EQ(Writes().size(), 4u * 16);
    EXPECT_NE(page.model.profileTags[0], tag);
    EXPECT_EQ(page.resetPending, 0);
}

TEST_F(MouseApply, ARefusingDeviceGetsNoNewTagAndIsWrittenInFullNextTime) {
    emu.Modify(mouse, [](emulator::DeviceState& s) { s.tags[0] = 0x1234; });   // the device holds the profile
    page.resetPending = 1;
    emulator::Faults faults;
    faults.failSetFeature = true;
    emu.SetFaults(mouse, faults);
    Apply(1);
    EXPECT_EQ(emu.Snapshot(mouse).tags[0], 0x1234);
    // Nothing may claim the device holds this profile now.
    EXPECT_EQ(page.model.profileTags[0], 0);
    EXPECT_EQ(IniTag(), 0);
    EXPECT_EQ(window.ends, std::vector<int>{1});
    EXPECT_TRUE(HasTimer(window.hwnd, MOUSE_BATTERY_TIMER));

    emu.SetFaults(mouse, emulator::Faults{});
    emu.ClearTrace(mouse);
    Apply(1);   // the device still has the old tag, but the model no longer matches it
    EXPECT_EQ(Writes().size(), 4u * 16);
    EXPECT_EQ(emu.Snapshot(mouse).tags[0], page.model.profileTags[0]);
    EXPECT_NE(page.model.profileTags[0], 0);
}

TEST_F(MouseApply, APartialWriteSendsItsGroupAndRenewsTheTagOnlyWhenSomethingWent) {
    struct Case {
        int type;
        int sleep, powerDown, line, lod;
        std::vector<Step> group;   // one repetition
        bool renewed;
    };
    const Case cases[] = {
        {6, 0, 0, 0, 0, {{0x06, 0, 0}}, true},
        {4, 0, 0, 0, 0, {{0x04, 0, 8}}, true},                        // the selected button, slot 2
        {2, 1, 0, 0, 1, {{0x02, 3, 0}, {0x02, 6, 0}}, true},
        {2, 0, 1, 0, 0, {}, false},                                   // power-down has no device item
        {2, 0, 0, 0, 0, {}, false},                                   // a configuration request naming nothing
        {9, 0, 0, 1, 0, {{0x09, 0, 0}, {0x09, 0, 50}, {0x02, 5, 0}}, true},   // a waiting option goes along
    };
    page.currentKeyIndex = 2;
    for (const Case& c : cases) {
        emu.ClearTrace(mouse);
        page.sleepDirty = c.sleep;
        page.powerDownDirty = c.powerDown;
        page.lineDirty = c.line;
        page.lodDirty = c.lod;
        const std::uint16_t before = page.model.profileTags[0];
        Apply(0, c.type);

        std::vector<Step> want;
        if (c.type == 2) {
            for (const Step& s : c.group) Times(want, 4, {s});
        } else {
            Times(want, 4, {c.group.begin(), c.group.begin() + (c.type == 9 ? 2 : 1)});
            for (auto s = c.group.begin() + (c.type == 9 ? 2 : 1); s != c.group.end(); ++s) Times(want, 4, {*s});
        }
        if (c.renewed) Times(want, 4, {{0x02, 1, 0}});
        EXPECT_EQ(Writes(), want) << "type " << c.type;
        EXPECT_EQ(page.model.profileTags[0] != before, c.renewed) << "type " << c.type;
        EXPECT_EQ(page.sleepDirty + page.powerDownDirty + page.lineDirty + page.lodDirty, 0);
    }
}

TEST_F(MouseApply, OverBluetoothEachRequestGoesOnceWithoutReportRateOrMacroUploads) {
    devicetest::FakeBleLink ble;
    SetBleLink(&ble);
    g_bleConnected = 1;
    MouseKeyEntry& macroButton = page.model.keyMaps[0][MouseButtonName(5)];
    macroButton = MouseKeyEntry{6, MOUSE_MACRO_CODE_BASE, L"M", L"M0", L"G"};
    MacroGroup group;
    group.grpGuid = L"G";
    MacroEntry macro;
    macro.macroGuid = L"M0";
    macro.data.num = 1;
    group.macros.push_back(macro);
    store.groups = {group};
    Apply(1);
    g_bleConnected = 0;
    SetBleLink(nullptr);

    std::vector<Step> writes;
    std::vector<std::uint8_t> slot5;
    for (const std::string& text : ble.sent) {
        std::istringstream in(text);
        std::vector<int> b;
        for (std::string hex; in >> hex;) b.push_back(std::stoi(hex, nullptr, 16));
        ASSERT_GE(b.size(), 13u);
        if (b[3] & 0x80) continue;   // read requests; their answers come later
        writes.emplace_back(b[3], b[5], b[6] | (b[7] << 8));
        if (b[3] == 0x04 && b[6] == 20) slot5.assign(b.begin() + 9, b.begin() + 13);
    }
    std::vector<Step> want = {{0x02, 2, 0}};
    for (int slot = 0; slot < 6; ++slot) want.emplace_back(0x04, 0, 4 * slot);
    want.insert(want.end(), {{0x06, 0, 0}, {0x07, 0, 0}, {0x09, 0, 0}, {0x09, 0, 50},
                             {0x02, 3, 0}, {0x02, 5, 0}, {0x02, 6, 0}, {0x02, 1, 0}});
    EXPECT_EQ(writes, want);
    // The macro button plays its factory function meanwhile; the binding stays for the cable.
    EXPECT_EQ(slot5, (std::vector<std::uint8_t>{0x08, 0x03, 0, 0}));
    EXPECT_EQ(page.model.keyMaps[0][MouseButtonName(5)].code, MOUSE_MACRO_CODE_BASE);
    EXPECT_EQ(page.model.keyMaps[0][MouseButtonName(5)].macGuid, L"M0");
    EXPECT_FALSE(HasTimer(window.hwnd, MOUSE_BATTERY_TIMER));   // no battery poll over the link
}

} // namespace
