// Device input through the main window: a report read by a reader thread ends as
// the page change of the message the dispatcher delivers.
#include "MainWindowFixture.h"
#include "emulator/Emulator.h"
#include "messages/CustomMessages.h"
#include "platform/Ini.h"

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

namespace shelltest {
namespace {

class DeviceInputTest : public MainWindowFixture {
protected:
    void WaitFor(const std::function<bool()>& done) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            ASSERT_LT(std::chrono::steady_clock::now(), limit) << "gave up waiting";
            if (PumpMessages() == 0) std::this_thread::yield();
        }
    }
    // Profile changes start keyboard applies, which must end before the window goes.
    void TearDown() override {
        if (wnd) WaitFor([&] { return wnd->keyboardPage.applyBusy == 0 && wnd->mousePage.applying == 0; });
        MainWindowFixture::TearDown();
    }
};

TEST_F(DeviceInputTest, KeyboardProfileKeyAndKnobReachTheKeyboardPage) {
    env.PlugDevelopmentDevices();
    CZelMainWnd& w = Open();
    ASSERT_TRUE(w.deviceLink.ReaderRunning(0));
    // The start-up's first keyboard apply reads the model: let it end first.
    WaitFor([&] { return w.keyboardPage.applyBusy == 0; });
    auto& maps = w.keyboardPage.model.keyMaps;
    if (maps.empty()) maps.resize(KEY_SLOT_COUNT);
    // The page shows slot 2; the key at row 1, column 2 of the slot shown
    // becomes "profile 1".
    for (auto& [name, r] : maps[1]) {
        if (r.matrixPos == L"1_2") r.kbKey = 313;
    }
    KeyRecord knob;
    knob.kbKey = 306;
    maps[0][L"btn_KB_Scr_Up0"] = knob;
    w.keyboardPage.SelectSlot(1);
    w.knobStep = 5;

    auto* slot0 = static_cast<COptionUI*>(Control(L"DefaultProfile0"));
    env.emu.InjectInputReport(0, emulator::KeyboardKeysReport(true, {{1, 2}}));
    env.emu.InjectInputReport(0, emulator::KeyboardKeysReport(true, {}));
    WaitFor([&] { return w.keyboardPage.currentSlot == 0 && slot0->IsSelected(); });
    WaitFor([&] { return w.keyboardPage.applyBusy == 0; });

    env.emu.InjectInputReport(0, emulator::KeyboardKnobReport(true, 1, true));
    auto* modes = static_cast<IListOwnerUI*>(Control(L"btn_KBLed_LedMode")->GetInterface(L"IListOwner"));
    WaitFor([&] { return w.keyboardPage.currentLedMode == 1 && modes->GetCurSel() == 1; });
}

TEST_F(DeviceInputTest, ADeviceResetGoesToTheKeyboardPage) {
    env.PlugDevelopmentDevices();
    CZelMainWnd& w = Open();
    // The start-up apply arms the battery timer when it ends: let it end first.
    WaitFor([&] { return w.keyboardPage.applyBusy == 0; });
    w.keyboardPage.batteryTimerRunning = 1;
    SetTimer(hwnd, KEYBOARD_BATTERY_TIMER, BATTERY_POLL_MS);
    env.emu.InjectInputReport(0, emulator::KeyboardResetReport(true));
    WaitFor([&] { return w.deviceResetPending == 1; });
    // The device's reset followed: its tags mark every slot as unknown.
    EXPECT_EQ(IniReadInt((env.folder / "res/KeyboardVantle/KeyboardA/Config/DeviceFeature.ini").wstring(), L"RANDOM", L"Profile0"), 255);
    EXPECT_EQ(1, w.deviceResetPending);
    EXPECT_EQ(0, w.keyboardPage.batteryTimerRunning);
    EXPECT_FALSE(HasTimer(hwnd, KEYBOARD_BATTERY_TIMER));
}

TEST_F(DeviceInputTest, AReportShorterThanTheInputReportIsIgnored) {
    // The mouse through its receiver: zero padding would read as every button
    // released, profile 0 and "offline".
    env.UseLine(emulator::ProductLine::Mouse);
    const int receiver = env.AddDevelopmentDevices().second;
    env.emu.Plug(receiver);
    CZelMainWnd& w = Open();
    WaitFor([&] { return w.mousePage.applying == 0 && w.keyboardPage.applyBusy == 0; });
    ASSERT_EQ(w.currentDeviceSlot, 2);
    ASSERT_EQ(g_deviceOnline.load(), 1);
    const std::string ignored = "input report shorter than 32 bytes ignored\n";
    const auto said = [&] {
        const auto texts = env.diagnostics.Texts();
        return std::find(texts.begin(), texts.end(), ignored) != texts.end();
    };
    env.diagnostics.Clear();
    env.emu.InjectShortInputReport(receiver, {0x05, 0x00});
    WaitFor([&] { return said() || g_deviceOnline.load() == 0; });
    EXPECT_TRUE(said());
    EXPECT_EQ(g_deviceOnline.load(), 1);
}

TEST_F(DeviceInputTest, KeyAndLightingMapsComeFromTheDeviceFolder) {
    CZelMainWnd& w = Open();
    const auto config = env.folder / "res/MouseVantle/MouseT/Config";
    fs::create_directories(config);
    // K3 repeats K1's value, which keeps its first key; K2 is no number.
    std::ofstream(config / "DeviceFeature.ini") << "[KEYMAP]\r\nK1_MAP=4\r\nK2_MAP=x\r\nK3_MAP=4\r\nK16_MAP=17\r\n"
                                                   "[LEDMAP]\r\nLED0_MAP=129\r\nLED13_MAP=142\r\n";
    w.keyIndexMap = {{99, 99}};
    w.LoadKeyAndLedMaps(L"./res/MouseVantle/MouseT");
    EXPECT_EQ((std::map<int, int>{{0, 1}, {4, 0}, {17, 15}}), w.keyIndexMap);
    ASSERT_EQ(14u, w.ledModeMap.size());
    EXPECT_EQ(129, w.ledModeMap[0]);
    EXPECT_EQ(0, w.ledModeMap[5]);
    EXPECT_EQ(142, w.ledModeMap[13]);
}

} // namespace
} // namespace shelltest
