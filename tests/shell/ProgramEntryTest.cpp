/*
 * Runs the program's entry point inside the test process and checks its start-up, its failure
 * results, the handling of a second start, and the choice of emulated devices by an environment
 * variable. A successful wWinMain blocks in its message loop, so a LoopProbe set up beforehand
 * does the checks from within that loop and posts WM_CLOSE to let it end. The device tests change
 * process-wide state and put it back themselves.
 */
#include "device/DeviceCatalog.h"
#include "shell/ProgramEntry.h"

#include "device/DeviceRecord.h"
#include "emulator/Emulator.h"
#include "platform/Files.h"
#include "platform/Hid.h"
#include "shell/ComInit.h"
#include "shell/ShellTestSupport.h"
#include "shell/ZelMainWnd.h"
#include "ui/UiLib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace {

using shelltest::LoopProbe;
using shelltest::ShellEnvironment;

constexpr const wchar_t* kInstanceName = L"PeriConfMainWindow";   // app/res/Set.ini

TEST(ProgramEntry, TheSkinFolderComesFromSetIniAndTheProgramFolderBecomesTheWorkingDirectory) {
    ShellEnvironment env;
    env.SetIni(L"Init", L"ResPath", L"res_white");
    testsupport::TempDir elsewhere;
    // Starts from an unrelated directory, so the working directory checked below can only be right
    // if the entry point sets it.
    std::filesystem::current_path(elsewhere.Path());
    const std::wstring folder = platform::FromFsPath(env.folder.Path());

    bool checked = false;
    LoopProbe probe([&](int) {
        HWND main = FindWindowByClass(kInstanceName);
        // The window may not exist on the first passes; false asks for another one.
        if (!main) return false;
        EXPECT_EQ(g_skinFolder, L"./res_white");
        EXPECT_EQ(CPaintManagerUI::GetInstancePath(), folder + L"/");
        EXPECT_EQ(CPaintManagerUI::GetResourcePath(), folder + L"/res_white/");
        EXPECT_EQ(platform::GetWorkingDirectory(), env.folder.Path());
        EXPECT_TRUE(std::filesystem::exists("./res/Set.ini"));
        EXPECT_TRUE(IsWindowVisible(main));
        RECT rc{};
        GetWindowRect(main, &rc);
        const RECT work = GetWorkArea();
        EXPECT_EQ(rc.Width(), 990);
        EXPECT_EQ(rc.Height(), 690);
        // The window is centred in the work area: with a width of 1920 starting at 0, left is
        // (1920 - 990) / 2 = 465.
        EXPECT_EQ(rc.left, work.left + (work.Width() - 990) / 2);
        EXPECT_EQ(rc.top, work.top + (work.Height() - 690) / 2);
        checked = true;
        PostMessage(main, WM_CLOSE);
        return true;
    });
    EXPECT_EQ(wWinMain(L""), 0);
    // Fails the test if the loop ended without the probe ever finding the window, as its checks
    // would then not have run.
    EXPECT_TRUE(checked);
    EXPECT_EQ(FindWindowByClass(kInstanceName), nullptr);
}

TEST(ProgramEntry, AFailedComSetUpEndsWithoutAWindow) {
    ShellEnvironment env;
    SetComInitFailureForTest(true);
    const int rc = wWinMain(L"");
    // The switch is global, so it is turned off before anything is checked and cannot reach a
    // later test.
    SetComInitFailureForTest(false);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(FindWindowByClass(kInstanceName), nullptr);
    // A quit message left in the queue would end the message loop of the next test at once.
    EXPECT_FALSE(QuitPosted());
}

TEST(ProgramEntry, AMainWindowThatCannotBeBuiltIsAFailureNotAnEndlessLoop) {
    ShellEnvironment env;
    env.SetIni(L"Init", L"ResPath", L"no_such_skin");
    // The result is 1 here, unlike the failed COM set-up above, which returns 0.
    EXPECT_EQ(wWinMain(L""), 1);
    EXPECT_EQ(FindWindowByClass(kInstanceName), nullptr);
}

TEST(ProgramEntry, ASecondStartShowsTheRunningWindowAndEnds) {
    ShellEnvironment env;
    int secondResult = -1;
    int windowsDuringSecondStart = 0;
    HWND main = nullptr;
    bool shownAgain = false;
    // Bounds the wait in the probe: if the window is never shown again, the test fails after ten
    // seconds and does not hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);

    // Inside the first instance's loop: hide its window (as in the tray), start
    // again, then let the loop run until the request has been handled.
    LoopProbe probe([&](int pass) {
        if (!main) {
            main = FindWindowByClass(kInstanceName);
            if (!main) return false;
            ShowWindow(main, SW_HIDE);
            // The nested call must return by itself, since the first instance's loop stands still
            // until it does.
            secondResult = wWinMain(L"");
            // The lookup yields one handle, so 1 means it still finds the first window and 2
            // stands for any other answer.
            windowsDuringSecondStart = FindWindowByClass(kInstanceName) == main ? 1 : 2;
            return false;
        }
        if (!IsWindowVisible(main) && std::chrono::steady_clock::now() < deadline) return false;
        EXPECT_GT(pass, 0);
        shownAgain = IsWindowVisible(main);
        PostMessage(main, WM_CLOSE);
        return true;
    });
    EXPECT_EQ(wWinMain(L""), 0);
    EXPECT_EQ(secondResult, 0);
    EXPECT_EQ(windowsDuringSecondStart, 1);
    EXPECT_TRUE(shownAgain);
}

TEST(DeviceBackends, EmulatedDevicesOnlyWhenAskedFor) {
    // The value must match exactly, case included, so EMULATED installs nothing.
    for (const char* value : {"", "real", "EMULATED"}) {
        setenv("PERICONF_DEVICES", value, 1);
        EXPECT_FALSE(InstallDeviceBackendsFromEnvironment()) << value;
    }
    setenv("PERICONF_DEVICES", "emulated", 1);
    ASSERT_TRUE(InstallDeviceBackendsFromEnvironment());
    const auto present = platform::GetHidBackend().Enumerate();
    EXPECT_EQ(2, std::count_if(present.begin(), present.end(),
                               [](const platform::HidDeviceInfo& i) { return i.usagePage == VENDOR_USAGE_PAGE_OUT; }));
    // The backends and the variable last for the whole process, so both are removed for the tests
    // that follow.
    emulator::InstallEmulatedDevices().Uninstall();
    unsetenv("PERICONF_DEVICES");
}

TEST(DeviceBackends, TheVariableNamesTheLineAndTheMouseLineBringsItsCatalogue) {
    // Kept because the mouse line replaces the catalogue archive. It is also what the keyboard
    // case expects to find.
    const std::wstring standard = DeviceCatalogArchive();
    struct Case {
        const char* value;
        emulator::ProductLine line;
        std::uint16_t cablePid;
        std::wstring archive;
    };
    for (const Case& c : {Case{"emulated-mouse", emulator::ProductLine::Mouse, 0xA002, L".\\res\\Home\\Icons\\Ndevice-mouse.zip"},
                          Case{"emulated-keyboard", emulator::ProductLine::Keyboard, 0xA001, standard}}) {
        setenv("PERICONF_DEVICES", c.value, 1);
        ASSERT_TRUE(InstallDeviceBackendsFromEnvironment()) << c.value;
        const auto present = platform::GetHidBackend().Enumerate();
        EXPECT_EQ(1, std::count_if(present.begin(), present.end(), [&](const platform::HidDeviceInfo& i) {
                      return i.usagePage == VENDOR_USAGE_PAGE_OUT && i.productId == c.cablePid;
                  })) << c.value;
        EXPECT_EQ(c.archive, DeviceCatalogArchive()) << c.value;
        // Without this the keyboard case, which runs second, would still see the mouse archive.
        SetDeviceCatalogArchive(standard);
        emulator::InstallEmulatedDevices(c.line).Uninstall();
    }
    unsetenv("PERICONF_DEVICES");
}

} // namespace
