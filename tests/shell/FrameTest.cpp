// The main window's frame: the close button with its dialog and remembered
// choice, the tray icon and its menu, and the skin toggle.
#include "messages/CustomMessages.h"
#include "platform/Ini.h"
#include "platform/Tray.h"
#include "shell/MainWindowFixture.h"
#include "shell/PopupTestSupport.h"
#include "support/UiDriver.h"

#include <functional>
#include <memory>

namespace {

using popuptest::CountPopups;
using popuptest::FindPopup;
using shelltest::LoopProbe;
using shelltest::MainWindowFixture;
using testsupport::UiDriver;

class FrameTest : public MainWindowFixture {
protected:
    // The driver was built on the window's paint manager, so it goes before the base class tears
    // down. The quit state is reset afterwards so that an exit made by one test is not seen by the
    // next. The last check fails a test that leaves a close dialog open.
    void TearDown() override {
        ui.reset();
        MainWindowFixture::TearDown();
        ResetQuit();
        EXPECT_EQ(CountPopups(L"CloseWnd"), 0);
    }
    // INI values a test wants at start must be set before this call. The driver is made last, once
    // the keyboard's first apply is over, so clicks do not race with it.
    CZelMainWnd& OpenWithDevices() {
        env.PlugDevelopmentDevices();   // without one an overlay covers the window
        CZelMainWnd& w = Open();
        WaitForKeyboardApply();
        ui = std::make_unique<UiDriver>(w.GetPaintManager());
        return w;
    }
    std::wstring Ini(const wchar_t* section, const wchar_t* key) {
        return IniReadString((env.folder / "res" / "Set.ini").wstring(), section, key, L"<none>");
    }
    // Clicks the close button while the dialog's buttons are clicked in order.
    void CloseWith(std::vector<const wchar_t*> clicks) {
        bool seen = false;
        // The probe is in place before the click, so it can work the dialog from inside whatever
        // message loop is running by then. After 1000 passes without a dialog it gives up; seen
        // stays false and the check at the end fails instead of waiting forever.
        LoopProbe probe([&](int pass) {
            CPaintManagerUI* pm = FindPopup(L"CloseWnd");
            if (!pm) return pass > 1000;
            seen = true;
            UiDriver d(*pm);
            for (const wchar_t* name : clicks) EXPECT_TRUE(d.Click(name)) << std::wstring(name).size();
            return true;
        });
        ASSERT_TRUE(ui->Click(L"btn_close"));
        PumpMessages();
        EXPECT_TRUE(seen);
    }

    std::unique_ptr<UiDriver> ui;
};

} // namespace

TEST_F(FrameTest, TheCloseDialogRemembersExitAndQuits) {
    CZelMainWnd& w = OpenWithDevices();
    ASSERT_EQ(w.remindOnClose, 1);
    EXPECT_TRUE(tray.Shown());
    CloseWith({L"Exit", L"NotRemindAgain", L"OkButton"});
    EXPECT_EQ(Ini(L"CloseConfig", L"CloseOption"), L"1");
    EXPECT_EQ(Ini(L"CloseConfig", L"Remind"), L"0");
    EXPECT_TRUE(QuitPosted());
    EXPECT_FALSE(tray.Shown());   // the exit takes the icon away
    EXPECT_EQ(w.closeWnd, nullptr);
    EXPECT_FALSE(Control(L"tranWnd_setting")->IsVisible());
}

TEST_F(FrameTest, CancellingTheCloseDialogChangesNothing) {
    CZelMainWnd& w = OpenWithDevices();
    // Both the dialog and the main window have a btn_close. CloseWith looks this name up in the
    // dialog's paint manager, so the dialog's own button is hit. The second round also shows that
    // a cancelled dialog can be opened again.
    for (const wchar_t* way : {L"CancelButton", L"btn_close"}) {
        CloseWith({L"Exit", L"NotRemindAgain", way});
        EXPECT_EQ(Ini(L"CloseConfig", L"CloseOption"), L"0");
        EXPECT_EQ(Ini(L"CloseConfig", L"Remind"), L"1");
        EXPECT_FALSE(QuitPosted());
        EXPECT_TRUE(IsWindowVisible(hwnd));
        EXPECT_EQ(w.closeWnd, nullptr);
    }
}

TEST_F(FrameTest, MinimiseToTheTrayAndTheTrayMenuShowsAndExits) {
    CZelMainWnd& w = OpenWithDevices();
    // NotRemindAgain is not clicked here, so Remind stays 1 although the choice itself is carried
    // out.
    CloseWith({L"Minimize", L"OkButton"});
    EXPECT_EQ(Ini(L"CloseConfig", L"CloseOption"), L"0");
    EXPECT_EQ(Ini(L"CloseConfig", L"Remind"), L"1");
    EXPECT_FALSE(IsWindowVisible(hwnd));
    EXPECT_EQ(w.hiddenToTray, 1);
    EXPECT_FALSE(QuitPosted());

    // Opens the menu afresh for each item and pumps messages so the command has acted before the
    // caller checks. An ASSERT that fails in here leaves only the lambda; the test goes on.
    auto menuItem = [&](const wchar_t* item) {
        ASSERT_TRUE(tray.Click(WM_RBUTTONUP));
        CPaintManagerUI* menu = FindPopup(L"MenuWnd");
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(UiDriver(*menu).Click(item));
        PumpMessages();
    };
    menuItem(L"show");
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_EQ(w.hiddenToTray, 0);
    menuItem(L"exit");
    EXPECT_TRUE(QuitPosted());
    EXPECT_FALSE(tray.Shown());
}

TEST_F(FrameTest, TheRememberedChoiceActsAtOnce) {
    env.SetIni(L"CloseConfig", L"Remind", L"0");
    CZelMainWnd& w = OpenWithDevices();
    ASSERT_TRUE(ui->Click(L"btn_close"));   // CloseOption 0: to the tray
    EXPECT_EQ(CountPopups(L"CloseWnd"), 0);
    EXPECT_EQ(w.hiddenToTray, 1);
    EXPECT_FALSE(QuitPosted());
    // The field is changed in memory and the message sent directly: the choice is acted on without
    // a click, a dialog or a new INI value.
    w.closeOption = 1;
    Send(WM_CloseChoice);
    EXPECT_TRUE(QuitPosted());
}

TEST_F(FrameTest, WithoutATrayTheWindowIsMinimisedNotHidden) {
    // Must come before the window opens, since the icon's state is checked right after the start.
    platform::SetTrayBackend(nullptr);   // the default: no tray
    env.SetIni(L"CloseConfig", L"Remind", L"0");
    CZelMainWnd& w = OpenWithDevices();
    EXPECT_FALSE(w.trayIcon.IsShownInTray());
    ASSERT_TRUE(ui->Click(L"btn_close"));
    EXPECT_EQ(w.hiddenToTray, 0);   // a hidden window could never come back
    EXPECT_FALSE(QuitPosted());
}

TEST_F(FrameTest, TheSkinToggleRebuildsThePagesInTheOtherSkinWithTheirState) {
    CZelMainWnd& w = OpenWithDevices();
    ASSERT_TRUE(ui->Click(L"btn_Mac"));
    auto* tree = static_cast<CTreeViewUI*>(Control(L"tre_Macro_GroupDisplay"));
    const int nodes = tree->GetCount();
    // Row 0 is the group and row 1 its first macro, so row 2 is macro index 1.
    ui->Click(tree->GetItemAt(2));   // the second macro of the first group
    ASSERT_EQ(w.macroPage.currentMacro, 1);
    const int steps = static_cast<CListUI*>(Control(L"list_Macro_KeyDisplay"))->GetCount();
    const DWORD darkPanel = tree->GetBkColor();

    // The first round goes to the white skin and the second back to the black one, so the state
    // has to survive two rebuilds.
    for (const wchar_t* skin : {L"res_white", L"res_black"}) {
        ASSERT_TRUE(ui->Click(L"ChangeSkin"));
        PumpMessages();
        EXPECT_EQ(Ini(L"Init", L"ResPath"), skin);
        EXPECT_EQ(g_skinFolder, CDuiString(L"./") + skin);
        // The rebuild replaces the controls, so the pointer from before the click must not be used
        // again.
        tree = static_cast<CTreeViewUI*>(Control(L"tre_Macro_GroupDisplay"));
        // Both sides are truth values: in the white skin the colour must differ from darkPanel
        // (false equals false), in the black one it must match again.
        EXPECT_EQ(tree->GetBkColor() == darkPanel, std::wstring(skin) == L"res_black");
        // The same page, tree, selection and steps, in the other skin.
        EXPECT_TRUE(static_cast<COptionUI*>(Control(L"btn_Mac"))->IsSelected());
        EXPECT_EQ(static_cast<CTabLayoutUI*>(Control(L"tab_main"))->GetCurSel(), 1);
        EXPECT_EQ(tree->GetCount(), nodes);
        EXPECT_EQ(tree->GetCurSel(), 2);
        EXPECT_EQ(w.macroPage.currentMacro, 1);
        EXPECT_EQ(static_cast<CListUI*>(Control(L"list_Macro_KeyDisplay"))->GetCount(), steps);
        EXPECT_EQ(w.lastKeyboardFolder, L"KeyboardA");
        EXPECT_FALSE(w.keyboardPage.keyControlNames.empty());
    }
}
