// The main window and the mouse apply worker together: a write asked for while
// the worker runs is written once the worker has ended.
#include "messages/CustomMessages.h"
#include "shell/MainWindowFixture.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace shelltest
