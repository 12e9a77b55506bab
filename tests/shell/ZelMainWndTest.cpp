#include "shell/ZelMainWnd.h"

#include "device/DeviceGlobals.h"
#include "messages/CustomMessages.h"
#include "platform/Tray.h"
#include "platform/Files.h"
#include "platform/Ini.h"
#include "shell/LayoutFile.h"
#include "shell/PopTipWnd.h"
#include "shell/ShellTestSupport.h"
#include "ui/UiLib.h"

#include <gtest/gtest.h>

#include <thread>

#include <algorithm>
#include <cwchar>

namespace {

using shelltest::ShellEnvironment;

constexpr const wchar_t* kInstanceName = L"PeriConfMainWindow";   // app/res/Set.ini

// The main window on the environment's program folder, prepared as the entry
// prepares it, with its first "windowinit" delivered.
CZelMainWnd* OpenMainWindow(const ShellEnvironment& env, const wchar_t* commandLine = L"") {
    std::wcsncpy(g_instanceName, kInstanceName, INSTANCE_NAME_CHARS - 1);
    g_skinFolder = L"./res_black";
    const std::wstring folder = platform::FromFsPath(env.folder.Path()) + L"/";
    CPaintManagerUI::SetInstance(folder);
    CPaintManagerUI::SetResourcePath((folder + L"res_black").c_str());
    auto* wnd = new CZelMainWnd;
    shelltest::WatchKeyboardPage(wnd->keyboardPage);
    wnd->commandLine = commandLine;
    if (!wnd->Create(nullptr, g_instanceName, WS_POPUP | WS_VISIBLE, 0, 0, 0, 990, 690)) return nullptr;
    PumpMessages();
    return wnd;
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_deviceOnline = 0;
        g_bleConnected = 0;
    }
    void TearDown() override {
        if (wnd_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);   // the object goes with it
        PumpMessages();
    }

    CZelMainWnd& Open() {
        wnd_ = OpenMainWindow(env);
        EXPECT_NE(wnd_, nullptr);
        hwnd_ = wnd_->GetHWND();
        return *wnd_;
    }
    CControlUI* Control(const wchar_t* name) { return wnd_->GetPaintManager().FindControl(name); }

    // Calls of the steps whose work is still to come, without the dispatcher
    // thread's (it runs on its own thread, in no fixed order), and the reader
    // threads' starts.
    std::vector<std::string> StartupTrace() const {
        std::vector<std::string> trace;
        for (const auto& t : env.diagnostics.Texts()) {
            if (t == "创建线程") trace.push_back("reader thread");
            else if (t.rfind("pending: ", 0) == 0 && t.find("DispatchDeviceEvents") == std::string::npos)
                trace.push_back(t.substr(9, t.size() - 10));
            // What the window routes to the keyboard page; the page's own
            // selections while it fills its controls are its business.
            else if (t.rfind("page: ", 0) == 0 && (t.find(" btn_kb") != std::string::npos || t.find("windowinit") != std::string::npos))
                trace.push_back(t.substr(6, t.size() - 7));
        }
        return trace;
    }

    // A desktop with a notification area, so the window can hide in it.
    platform::FakeTray tray;
    platform::ScopedTrayBackend trayInForce{&tray};
    ShellEnvironment env;
    CZelMainWnd* wnd_ = nullptr;
    HWND hwnd_ = nullptr;
};

const std::vector<std::string> kWindowCreation = {};

// The keyboard page was opened for the development keyboard: its layout
// applied and its profile library read.
void ExpectKeyboardPageOpened(CZelMainWnd& w) {
    EXPECT_FALSE(w.keyboardPage.keyControlNames.empty());
    EXPECT_GE(w.keyboardPage.storedProfiles.size(), 2u);
    EXPECT_EQ(w.keyboardPage.featureIniPath, L"./res/KeyboardVantle/KeyboardA/Config/DeviceFeature.ini");
}

TEST_F(MainWindowTest, WithoutDevicesTheStartupRunsOnceInOrderAndStartsABluetoothConnect) {
    CZelMainWnd& w = Open();

    std::vector<std::string> expected = kWindowCreation;
    for (const char* step : {"KeyboardPage::Notify windowinit home_container"}) {
        expected.push_back(step);
    }
    EXPECT_EQ(StartupTrace(), expected);
    ExpectKeyboardPageOpened(w);

    // A second "windowinit" is routed like any notification but starts nothing again.
    PostMessage(hwnd_, UIMSG_WINDOWINIT);
    w.GetPaintManager().SendNotify(w.GetPaintManager().GetRoot(), DUI_MSGTYPE_WINDOWINIT);
    PumpMessages();
    expected.push_back("KeyboardPage::Notify windowinit home_container");
    EXPECT_EQ(StartupTrace(), expected);

    // Window creation.
    EXPECT_EQ(w.GetIcon(), MAIN_WINDOW_ICON);
    EXPECT_TRUE(w.GetStyle() & WS_MINIMIZEBOX);
    EXPECT_TRUE(w.trayIcon.IsCreated());
    EXPECT_EQ(w.trayIcon.GetMessage(), WM_TrayIcon);
    EXPECT_FALSE(Control(L"mainwnd_red_point")->IsVisible());

    // The Home layout placed and dressed the frame controls.
    EXPECT_EQ(w.resFolder, L"./res_black");
    EXPECT_EQ(w.homeControlNames.size(), 7u);
    EXPECT_EQ(RectToString(Control(L"btn_close")->GetPos()), L"924,16,952,44");
    EXPECT_EQ(static_cast<CButtonUI*>(Control(L"btn_close"))->GetNormalImage(),
              L"file='Home/home_normal.png' source='924,16,952,44'");

    // The pages are wired to each other and to the live macro store.
    EXPECT_EQ(w.macroPage.keyboardModel, &w.keyboardPage.model);
    EXPECT_EQ(w.keyboardPage.macroStore, &w.macroPage.store);
    EXPECT_EQ(w.keyboardPage.model.macroStore, &w.macroPage.store);
    EXPECT_EQ(w.keyboardPage.keySetPanel.macroStore, &w.macroPage.store);
    EXPECT_EQ(w.keyboardPage.ledPanel.model, &w.keyboardPage.model);
    EXPECT_EQ(w.keyboardPage.currentDeviceSlot, &w.currentDeviceSlot);
    EXPECT_EQ(w.keyboardPage.mainWindow, hwnd_);
    EXPECT_FALSE(w.macroPage.store.configPath.empty());
    EXPECT_FALSE(w.keyboardPage.keyNameTable.empty());
    ASSERT_NE(w.keyboardPage.tipWindow, nullptr);
    EXPECT_FALSE(IsWindowVisible(w.keyboardPage.tipWindow->GetHWND()));
    EXPECT_EQ(GetOwnerWindow(w.keyboardPage.tipWindow->GetHWND()), hwnd_);

    // No device: record 0's page is still chosen, on slot 1.
    EXPECT_EQ(env.emu.RegisteredWindow(), hwnd_);
    EXPECT_FALSE(w.findDev.catalog.empty());
    EXPECT_EQ(w.devicePresent, 0);
    EXPECT_EQ(w.currentDeviceSlot, 1);
    EXPECT_EQ(g_deviceOnline.load(), 0);
    EXPECT_EQ(w.keyboardPage.followDeviceSlot, 1);

    auto* tab = static_cast<CTabLayoutUI*>(Control(L"tab_main"));
    EXPECT_EQ(tab->GetCurSel(), 0);
    EXPECT_TRUE(static_cast<COptionUI*>(Control(L"btn_kb"))->IsSelected());
    EXPECT_FALSE(Control(L"btn_kb_main")->IsVisible());
    EXPECT_EQ(w.hiddenToTray, 0);

    // Preferences read at the end.
    EXPECT_EQ(w.setIniPath, CPaintManagerUI::GetInstancePath() + L"res\\Set.ini");
    EXPECT_EQ(w.preResPath1, L"res_black");
    EXPECT_EQ(w.preResPath2, L"res_white");
    EXPECT_EQ(w.closeOption, 0);
    EXPECT_EQ(w.remindOnClose, 1);
}

TEST_F(MainWindowTest, WithDevicesTheFirstRecordIsCurrentAndEachGetsAReader) {
    env.PlugDevelopmentDevices();
    env.SetIni(L"CloseConfig", L"CloseOption", L"1");
    env.SetIni(L"CloseConfig", L"Remind", L"0");
    CZelMainWnd& w = Open();

    std::vector<std::string> expected = kWindowCreation;
    for (const char* step : {"KeyboardPage::Notify windowinit home_container",
                             "KeyboardPage::Notify selectchanged btn_kb", "KeyboardPage::Notify selectchanged btn_kb",
                             "reader thread", "reader thread"}) {
        expected.push_back(step);
    }
    EXPECT_EQ(StartupTrace(), expected);
    ExpectKeyboardPageOpened(w);
    EXPECT_EQ(w.devicePresent, 1);
    EXPECT_EQ(w.currentDeviceIndex, 0);
    EXPECT_EQ(w.currentDeviceSlot, 1);
    EXPECT_EQ(g_deviceOnline.load(), 1);
    EXPECT_EQ(w.closeOption, 1);
    EXPECT_EQ(w.remindOnClose, 0);
}

TEST(MainWindowAutoStart, TheEntryFollowsThePreferencesAndAStaleOneGoes) {
    struct Case {
        const wchar_t* open;
        const wchar_t* hide;
        bool entry;
        bool silent;
    };
    for (const Case& c : {Case{L"0", L"1", false, false}, Case{L"1", L"0", true, false}, Case{L"1", L"1", true, true}}) {
        ShellEnvironment local;
        local.SetIni(L"Set", L"AutomaticallyOpenEn", c.open);
        local.SetIni(L"Set", L"AutomaticallyHideEn", c.hide);
        testsupport::WriteFile(local.AutoStartEntry("periconf"), "[Desktop Entry]\nExec=/old/periconf\n");   // stale

        CZelMainWnd* w = OpenMainWindow(local);
        ASSERT_NE(w, nullptr);
        const HWND h = w->GetHWND();

        const bool exists = std::filesystem::exists(local.AutoStartEntry("periconf"));
        EXPECT_EQ(exists, c.entry) << "open " << c.open;
        if (exists) {
            const std::string entry = testsupport::ReadFile(local.AutoStartEntry("periconf"));
            EXPECT_EQ(entry.find("/old/periconf"), std::string::npos);
            EXPECT_EQ(entry.find(" -silent\n") != std::string::npos, c.silent);
        }
        DestroyWindow(h);
        PumpMessages();
    }
}

TEST_F(MainWindowTest, ExitAndHideToTrayDoTheirSteps) {
    CZelMainWnd& w = Open();
    env.diagnostics.Clear();

    w.HideToTray();
    EXPECT_TRUE(env.PendingCalls().empty());
    EXPECT_EQ(w.hiddenToTray, 1);
    EXPECT_FALSE(IsWindowVisible(hwnd_));
    EXPECT_FALSE(QuitPosted());

    env.diagnostics.Clear();
    w.tempFonts[L"./res/Font/A.fot"] = L"./res/Font/A.ttf";
    w.ExitApp();
    EXPECT_TRUE(env.PendingCalls().empty());
    EXPECT_FALSE(w.trayIcon.IsCreated());
    EXPECT_TRUE(w.tempFonts.empty());
    int code = -1;
    EXPECT_TRUE(QuitPosted(&code));
    EXPECT_EQ(code, 0);
    ResetQuit();

    // The close message exits the same way; the window then goes, and the object with it.
    SendMessage(hwnd_, WM_CLOSE);
    EXPECT_TRUE(QuitPosted(&code));
    EXPECT_FALSE(IsWindow(hwnd_));
    wnd_ = nullptr;
}

TEST_F(MainWindowTest, TheCaptionDragsOnlyOverStaticControls) {
    env.PlugDevelopmentDevices();   // without one the no-device overlay covers the window
    CZelMainWnd& w = Open();
    // The connection's full write shows its progress overlay until the worker ends.
    for (long i = 0; i < 100000000L && w.keyboardPage.applyBusy; ++i) {
        PumpMessages();
        std::this_thread::yield();
    }
    PumpMessages();
    RECT rc{};
    GetWindowRect(hwnd_, &rc);
    struct Case {
        POINT client;
        LRESULT hit;
    };
    const Case cases[] = {
        {{100, 30}, HTCAPTION},   // the title label in the caption band
        {{500, 30}, HTCAPTION},   // the band's background
        {{938, 30}, HTCLIENT},    // the close button
        {{270, 30}, HTCLIENT},    // a page option
        {{500, 300}, HTCLIENT},   // below the band
    };
    for (const auto& c : cases) {
        const LRESULT hit = SendMessage(hwnd_, WM_NCHITTEST, 0, MakeLParam(rc.left + c.client.x, rc.top + c.client.y));
        EXPECT_EQ(hit, c.hit) << c.client.x << "," << c.client.y;
    }
    (void)w;
}

} // namespace
