// What the apply workers may write: only to a current device of their own kind,
// and only from a configuration loaded for it. Driven through the main window's
// messages against the emulated product lines.
#include "messages/CustomMessages.h"
#include "shell/MainWindowFixture.h"

#include <filesystem>

namespace shelltest {
namespace {

class WorkerGuardTest : public MainWindowFixture {
protected:
    // Opens the window on the line's cable device, with the start-up applies done.
    CZelMainWnd& OpenOn(emulator::ProductLine line) {
        env.UseLine(line);
        device = env.AddDevelopmentDevices().first;
        env.emu.Plug(device);
        CZelMainWnd& w = Open();
        WaitForKeyboardApply();
        WaitForMouseApply();
        EXPECT_EQ(w.devicePresent, 1);
        return w;
    }
    // The packets the device got, reads included, since the trace was cleared.
    size_t Packets() const { return env.emu.Trace(device).size(); }
    bool Said(const std::string& line) const {
        const auto texts = env.diagnostics.Texts();
        return std::find(texts.begin(), texts.end(), line) != texts.end();
    }

    int device = -1;
};

TEST_F(WorkerGuardTest, AMouseWriteWhileTheKeyboardIsCurrentSendsNothing) {
    CZelMainWnd& w = OpenOn(emulator::ProductLine::Keyboard);
    // A mouse model that is loaded, so only the device's kind stops it.
    w.mousePage.devicePath = L"./res/MouseVantle/MouseA";
    w.mousePage.model.configFolder = w.mousePage.devicePath;
    const auto before = env.emu.Snapshot(device);
    env.emu.ClearTrace(device);
    env.diagnostics.Clear();

    Send(WM_MouseWrite, 0x80, 0);
    WaitForMouseApply();
    Send(WM_DeviceProfile, 2, 0);   // a mouse profile event would start it too
    WaitForMouseApply();

    EXPECT_EQ(Packets(), 0u);
    EXPECT_TRUE(Said("mouse apply: the current device is no mouse, nothing written\n"));
    EXPECT_EQ(env.emu.Snapshot(device).currentProfile, before.currentProfile);
    EXPECT_EQ(w.mousePage.applying, 0);
}

TEST_F(WorkerGuardTest, AKeyboardWriteWhileTheMouseIsCurrentSendsNothing) {
    CZelMainWnd& w = OpenOn(emulator::ProductLine::Mouse);
    w.keyboardPage.deviceFolder = L"./res/KeyboardVantle/KeyboardA";
    LoadKeyboardModel();
    const auto before = env.emu.Snapshot(device);
    env.emu.ClearTrace(device);
    env.diagnostics.Clear();

    Send(WM_KeyboardWrite, 0x80, 0);
    WaitForKeyboardApply();
    Send(WM_KeyboardSleepTime, 30, 0);
    WaitForKeyboardApply();

    EXPECT_EQ(Packets(), 0u);
    EXPECT_TRUE(Said("keyboard apply: the current device is no keyboard, nothing written\n"));
    const auto after = env.emu.Snapshot(device);
    EXPECT_EQ(after.profiles[0].keyMap, before.profiles[0].keyMap);   // the left button is still there
    EXPECT_EQ(after.sleepSeconds, before.sleepSeconds);
    EXPECT_EQ(w.keyboardPage.applyBusy, 0);
    // The battery timer the apply stopped runs again.
    EXPECT_TRUE(HasTimer(hwnd, KEYBOARD_BATTERY_TIMER));
}

TEST_F(WorkerGuardTest, TheStartUpWritesNoKeyboardConfigurationThatWasNeverLoaded) {
    // The device's tags match nothing the program saved, which would force a
    // full write of whatever the model holds.
    env.UseLine(emulator::ProductLine::Keyboard);
    device = env.AddDevelopmentDevices().first;
    env.emu.Modify(device, [](emulator::DeviceState& s) { s.tags = {7, 7, 7, 7}; });
    env.emu.Plug(device);
    CZelMainWnd& w = Open();
    WaitForKeyboardApply();
    // The page loads the keyboard's configuration when it opens: what the
    // start-up writes is that configuration.
    ASSERT_EQ(w.keyboardPage.model.configFolder, w.keyboardPage.deviceFolder);
    EXPECT_NE(env.emu.Snapshot(device).tags[0], 7);

    // Loaded for another folder is not loaded for this keyboard.
    env.emu.Modify(device, [](emulator::DeviceState& s) { s.tags = {7, 7, 7, 7}; });
    env.emu.ClearTrace(device);
    w.keyboardPage.model.LoadSlotConfig(L"./res/KeyboardVantle/Other", false);
    env.diagnostics.Clear();
    Send(WM_KeyboardWrite, 0x80, 0);
    WaitForKeyboardApply();
    for (const auto& p : env.emu.Commands(device)) EXPECT_TRUE(p.IsRead()) << "command " << int(p.Command());
    EXPECT_TRUE(Said("keyboard apply: no configuration loaded for this keyboard, nothing written\n"));
    EXPECT_EQ(env.emu.Snapshot(device).tags[0], 7);

    // Once loaded for it, the same request writes.
    LoadKeyboardModel();
    Send(WM_KeyboardWrite, 0x80, 0);
    WaitForKeyboardApply();
    EXPECT_NE(env.emu.Snapshot(device).tags[0], 7);
}

TEST_F(WorkerGuardTest, AMouseModelNeverLoadedIsNeitherWrittenNorSaved) {
    CZelMainWnd& w = OpenOn(emulator::ProductLine::Mouse);
    const std::filesystem::path config = env.folder / "res/MouseVantle/MouseA/Config/MouseConfig.json";
    const bool existed = std::filesystem::exists(config);
    const std::string content = existed ? env.folder.Read("res/MouseVantle/MouseA/Config/MouseConfig.json") : "";
    struct Case {
        const wchar_t* devicePath;
        const wchar_t* loadedFor;
    };
    for (const Case& c : {Case{L"./res/MouseVantle/MouseA", L""}, Case{L"", L""},
                          Case{L"./res/MouseVantle/MouseA", L"./res/MouseVantle/Other"}}) {
        w.mousePage.devicePath = c.devicePath;
        w.mousePage.model.configFolder = c.loadedFor;
        env.emu.ClearTrace(device);
        env.diagnostics.Clear();
        Send(WM_DeviceProfile, 1, 0);   // a profile event from the mouse starts a full write
        WaitForMouseApply();
        EXPECT_EQ(Packets(), 0u);
        EXPECT_TRUE(Said("mouse apply: no configuration loaded for this mouse, nothing written\n"));
        EXPECT_FALSE(std::filesystem::exists("/Config/MouseConfig.json"));
        EXPECT_EQ(std::filesystem::exists(config), existed);
        if (existed) {
            EXPECT_EQ(env.folder.Read("res/MouseVantle/MouseA/Config/MouseConfig.json"), content);
        }
    }
    EXPECT_NE(env.emu.Snapshot(device).Current().DpiValue(0), 0);   // no stage written as 0
}

} // namespace
} // namespace shelltest
