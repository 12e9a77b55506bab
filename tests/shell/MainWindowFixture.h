#pragma once
// A main window opened on the test program folder as the entry opens it, with
// its start-up done, for tests that drive it through its messages.
#include "device/DeviceGlobals.h"
#include "platform/Files.h"
#include "platform/Tray.h"
#include "shell/ShellTestSupport.h"
#include "shell/ZelMainWnd.h"
#include "ui/UiLib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

namespace shelltest {

class MainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        g_deviceOnline = 0;
        g_bleConnected = 0;
        g_linkStatus = 0;
    }
    void TearDown() override {
        if (wnd && IsWindow(hwnd)) DestroyWindow(hwnd);   // the object goes with it
        PumpMessages();
    }

    CZelMainWnd& Open() {
        std::wcsncpy(g_instanceName, L"PeriConfMainWindow", INSTANCE_NAME_CHARS - 1);
        g_skinFolder = L"./res_black";
        const std::wstring folder = platform::FromFsPath(env.folder.Path()) + L"/";
        CPaintManagerUI::SetInstance(folder);
        CPaintManagerUI::SetResourcePath((folder + L"res_black").c_str());
        wnd = new CZelMainWnd;
        WatchKeyboardPage(wnd->keyboardPage);
        EXPECT_TRUE(wnd->Create(nullptr, g_instanceName, WS_POPUP | WS_VISIBLE, 0, 0, 0, 990, 690));
        hwnd = wnd->GetHWND();
        PumpMessages();
        env.diagnostics.Clear();
        return *wnd;
    }

    CControlUI* Control(const wchar_t* name) { return wnd->GetPaintManager().FindControl(name); }
    LRESULT Send(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) { return SendMessage(hwnd, msg, wParam, lParam); }
    // The calls still to come, since the last Clear, in order.
    std::vector<std::string> Calls() const { return env.PendingCalls(); }
    bool Called(const std::string& call) const {
        const auto calls = Calls();
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
    // The keyboard apply worker runs on its own thread; this loop serves its
    // calls until it has ended (a connected device gets a full write at once).
    void WaitForKeyboardApply() {
        for (long i = 0; i < 100000000L && wnd->keyboardPage.applyBusy; ++i) {
            PumpMessages();
            std::this_thread::yield();
        }
        ASSERT_EQ(wnd->keyboardPage.applyBusy, 0);
        PumpMessages();
    }
    // The same for the mouse side's worker.
    // Its end notice may start the next run (a remembered request): that one too.
    void WaitForMouseApply() {
        for (int round = 0; round < 4; ++round) {
            for (long i = 0; i < 100000000L && wnd->mousePage.applying; ++i) {
                PumpMessages();
                std::this_thread::yield();
            }
            ASSERT_EQ(wnd->mousePage.applying, 0);
            PumpMessages();
            if (!wnd->mousePage.applying) return;
        }
    }
    // The keyboard page's model loaded for the folder the page shows, as the
    // page's own load leaves it (workers write only from a loaded model).
    void LoadKeyboardModel() {
        KeyboardPage& page = wnd->keyboardPage;
        KeyboardDataModel& m = page.model;
        m.LoadDeviceFeature(page.deviceFolder);
        m.LoadKeyMatrix(page.deviceFolder);
        m.BuildDefaultKeyMap();
        m.LoadSlotConfig(page.deviceFolder, true);
        m.LoadSlotConfig(page.deviceFolder, false);
        m.RefreshMatrixPositions(false);
    }
    void SelectMacroTab(bool selected) {
        static_cast<COptionUI*>(Control(selected ? L"btn_Mac" : L"btn_kb"))->Selected(true, false);
    }

    platform::ScopedVirtualClock clock;
    // A desktop with a notification area, so the window can hide in it.
    platform::FakeTray tray;
    platform::ScopedTrayBackend trayInForce{&tray};
    ShellEnvironment env;
    CZelMainWnd* wnd = nullptr;
    HWND hwnd = nullptr;
};

} // namespace shelltest
