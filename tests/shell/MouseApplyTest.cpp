// The main window and the mouse apply worker together: a write asked for while
// the worker runs is written once the worker has ended.
#include "messages/CustomMessages.h"
#include "mouse/MouseConfigFiles.h"
#include "platform/Ini.h"
#include "shell/MainWindowFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace shelltest {
namespace {

class MouseApplyWindowTest : public MainWindowFixture {};

TEST_F(MouseApplyWindowTest, AWriteAskedForDuringAnApplyGoesOutAfterIt) {
    env.UseLine(emulator::ProductLine::Mouse);
    const int mouse = env.AddDevelopmentDevices().first;   // by cable: the current device
    env.emu.Plug(mouse);
    CZelMainWnd& w = Open();
    WaitForMouseApply();   // the start-up's
    ASSERT_EQ(w.devicePresent, 1);
    w.mousePage.devicePath = CDuiString(platform::FromFsPath(env.folder.Path() / "mouse"));
    fs::create_directories(env.folder.Path() / "mouse" / "Config");
    w.mousePage.model.configFolder = w.mousePage.devicePath;   // as the page's load leaves it
    w.mousePage.model.keyNum = 1;
    w.mousePage.model.keyMapIndex[0] = 1;
    w.mousePage.model.writeTimes = 1;
    env.emu.ClearTrace(mouse);

    Send(WM_MouseWrite, 0x80, 0);
    ASSERT_EQ(w.mousePage.applying, 1);   // waiting for this thread, which has not let it run yet
    Send(WM_MouseWrite, 6, 0);
    EXPECT_EQ(w.mousePage.rememberedWriteTypes, 1 << 6);
    w.mousePage.WaitForApplyEnd();

    std::vector<int> dpiWrites;   // positions of the DPI writes among all writes
    std::vector<int> commands;
    for (const auto& p : env.emu.Commands(mouse)) {
        if (p.IsRead()) continue;
        if (p.Command() == 0x06) dpiWrites.push_back(static_cast<int>(commands.size()));
        commands.push_back(p.Command());
    }
    // The full write's DPI stage, then the remembered one alone, then its tag.
    ASSERT_EQ(dpiWrites.size(), 2u);
    EXPECT_EQ(dpiWrites[1], static_cast<int>(commands.size()) - 2);
    EXPECT_EQ(commands.back(), 0x02);
    EXPECT_EQ(w.mousePage.rememberedWriteTypes, 0);
    EXPECT_EQ(w.mousePage.applying, 0);
}

TEST_F(MouseApplyWindowTest, AProfileSwitchOnTheMouseDuringAWriteRenewsNoTagAndIsAppliedAfterIt) {
    env.UseLine(emulator::ProductLine::Mouse);
    const int mouse = env.AddDevelopmentDevices().first;
    env.emu.Plug(mouse);
    CZelMainWnd& w = Open();
    WaitForMouseApply();
    WaitForKeyboardApply();
    LoadMouseConfigFile(w.mousePage.model, w.mousePage.devicePath);   // as the page's load leaves it
    const std::wstring ini = w.mousePage.devicePath.str() + L"/Config/DeviceFeature.ini";
    const auto tag = [&](int p) { return IniReadInt(ini, L"RANDOM", L"Profile" + std::to_wstring(p), -1); };
    env.emu.ClearTrace(mouse);

    Send(WM_MouseWrite, 0x80, 0);
    bool switched = false;
    while (w.mousePage.applying) {
        if (!switched) {
            const auto commands = env.emu.Commands(mouse);
            if (std::any_of(commands.begin(), commands.end(), [](const emulator::Packet& p) { return !p.IsRead() && p.Command() != 0x02; })) {
                // The user presses the mouse's profile button in the middle of the write.
                env.emu.Modify(mouse, [](emulator::DeviceState& s) { s.currentProfile = 2; });
                Send(WM_DeviceProfile, 2, 0);
                switched = true;
            }
        }
        if (PumpMessages() == 0) std::this_thread::yield();
    }
    WaitForMouseApply();   // and the write of the profile switched to
    ASSERT_TRUE(switched);
    const auto device = env.emu.Snapshot(mouse);
    // The first profile may hold part of either write: its saved tag 0 matches nothing.
    EXPECT_EQ(tag(0), 0);
    EXPECT_EQ(w.mousePage.model.curProfile, 2);
    EXPECT_NE(tag(2), 0);
    EXPECT_EQ(tag(2), device.tags[2]);
    EXPECT_FALSE(w.mousePage.deviceSwitchedDuringApply);
}

} // namespace
} // namespace shelltest
