// Where the main window's notifications go, and how the device pages open.
#include "messages/CustomMessages.h"
#include "platform/FileDialog.h"
#include "shell/MainWindowFixture.h"

#include "support/UiDriver.h"

namespace {

using shelltest::MainWindowFixture;
namespace fs = std::filesystem;

class RoutingTest : public MainWindowFixture {
protected:
    // A notification from a control of that name, as the UI layer delivers it.
    void NotifyFrom(const wchar_t* name, const wchar_t* type = DUI_MSGTYPE_CLICK) {
        CControlUI sender;
        sender.SetName(name);
        TNotifyUI msg;
        msg.sType = type;
        msg.pSender = &sender;
        wnd->Notify(msg);
    }
    std::string FirstCall() const {
        const auto calls = Calls();
        return calls.empty() ? std::string() : calls.front();
    }
};

TEST_F(RoutingTest, NotificationsGoToTheMacroTabOrTheKeyboardPage) {
    Open();
    struct Case {
        bool macroTab;
        int kindBefore;
        const wchar_t* sender;
        const char* receiver;
    };
    const Case cases[] = {
        {false, 1, L"btn_any", "KeyboardPage::Notify selectchanged btn_any"},   // the kind is reset first
        {false, 2, L"btn_any", "KeyboardPage::Notify selectchanged btn_any"},
        {true, 2, L"btn_any", ""},   // the macro page: no device page hears it
        {true, 1, L"btn_Mouse_SelProfile", "KeyboardPage::Notify selectchanged btn_Mouse_SelProfile"},
        {true, 2, L"btn_Mouse_More", "KeyboardPage::Notify selectchanged btn_Mouse_More"},
    };
    for (const Case& c : cases) {
        SelectMacroTab(c.macroTab);
        g_currentDeviceKind = c.kindBefore;
        env.diagnostics.Clear();
        NotifyFrom(c.sender, DUI_MSGTYPE_SELECTCHANGED);
        EXPECT_EQ(FirstCall(), c.receiver);
        EXPECT_EQ(g_currentDeviceKind.load(), 2);
    }
}

TEST_F(RoutingTest, MenuChoicesOnTheMacroTabGoToTheMacroPageExceptTheMouseFileItems) {
    Open();
    SelectMacroTab(true);
    struct Case {
        const wchar_t* item;
        const char* receiver;
    };
    // The mouse page's file items ask for a file (Import, Export) or go back to
    // the factory file (Reset); the macro page hears none of them.
    platform::ScriptedFileDialog dialogs;
    const Case cases[] = {
        {L"Import", ""},
        {L"Export", ""},
        {L"Reset", ""},
        {L"Rename", ""},   // the macro page
    };
    for (const Case& c : cases) {
        env.diagnostics.Clear();
        Send(WM_MenuClick, reinterpret_cast<WPARAM>(c.item));
        EXPECT_EQ(Calls(), *c.receiver ? std::vector<std::string>{c.receiver} : std::vector<std::string>{}) << c.receiver;
    }
    ASSERT_EQ(dialogs.Requests().size(), 2u);
    EXPECT_FALSE(dialogs.Requests()[0].save);
    EXPECT_TRUE(dialogs.Requests()[1].save);

    // A notification without a sender goes nowhere outside the macro tab.
    SelectMacroTab(false);
    env.diagnostics.Clear();
    Send(WM_MacSetClose, 3, 0);
    EXPECT_TRUE(Calls().empty());
    SelectMacroTab(true);
    Send(WM_MacSetCancel, 3, 0);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(RoutingTest, OutsideTheMacroTabAMenuChoiceNamesTheCurrentDevicesKind) {
    // The kind the window set last decides the receiver; the sender names the
    // current device's kind: here the mouse line's record.
    env.UseLine(emulator::ProductLine::Mouse);
    Open();
    SelectMacroTab(false);
    g_currentDeviceKind = 1;
    env.diagnostics.Clear();
    platform::ScriptedFileDialog dialogs;
    Send(WM_MenuClick, reinterpret_cast<WPARAM>(L"Import"));
    EXPECT_TRUE(Calls().empty());
    ASSERT_EQ(dialogs.Requests().size(), 1u);   // the mouse page asks for the file to import
    EXPECT_FALSE(dialogs.Requests()[0].save);
}

TEST_F(RoutingTest, DevicePagesReloadOnlyForANewFolderOrAfterASkinChange) {
    env.PlugDevelopmentDevices();   // without one the page buttons are disabled
    CZelMainWnd& w = Open();
    WaitForKeyboardApply();   // its progress overlay covers the window meanwhile
    testsupport::UiDriver ui(w.GetPaintManager());
    ASSERT_EQ(w.lastKeyboardFolder, L"KeyboardA");   // opened at start-up

    // Back to the keyboard already shown: only its texts and marks are refreshed.
    Control(L"btn_kb_main")->SetVisible(true);
    env.diagnostics.Clear();
    // Marks and texts are the page's: a stale text and a stale mark are put right,
    // and the profile library is not read again.
    Control(L"btn_KBKey_A")->SetText(L"stale");
    static_cast<COptionUI*>(Control(L"btn_KBKey_A"))->Selected(true, false);
    w.keyboardPage.storedProfiles.clear();
    ASSERT_TRUE(ui.Click(L"btn_kb_main"));
    EXPECT_EQ(Control(L"btn_KBKey_A")->GetText(), L"A");
    EXPECT_FALSE(static_cast<COptionUI*>(Control(L"btn_KBKey_A"))->IsSelected());
    EXPECT_TRUE(w.keyboardPage.storedProfiles.empty());
    EXPECT_EQ(w.lastPageButton, L"btn_kb_main");
    EXPECT_TRUE(Control(L"btn_Mac")->IsVisible());
    EXPECT_FALSE(Control(L"btn_kb_main")->IsVisible());

    // After a skin change the same folder loads again and stays marked.
    w.skinChanged = 1;
    Control(L"btn_kb_main")->SetVisible(true);
    env.diagnostics.Clear();
    w.keyboardPage.keyControlNames.clear();
    ASSERT_TRUE(ui.Click(L"btn_kb_main"));
    EXPECT_FALSE(w.keyboardPage.keyControlNames.empty());     // the layout applied again
    EXPECT_GE(w.keyboardPage.storedProfiles.size(), 2u);     // and the library read again
    EXPECT_EQ(w.skinChanged, 1);

    // A catalogue index without a record opens nothing.
    env.diagnostics.Clear();
    w.ShowDevicePage(7, L"ClickDevice");
    EXPECT_TRUE(Calls().empty());
}

TEST_F(RoutingTest, TheMousePageButtonRefreshesOnlyBindingsAndTextsOfTheFolderShown) {
    env.UseLine(emulator::ProductLine::Mouse);
    env.PlugDevelopmentDevices();   // without one the page buttons are disabled
    CZelMainWnd& w = Open();
    WaitForMouseApply();   // their progress overlay covers the window meanwhile
    WaitForKeyboardApply();
    testsupport::UiDriver ui(w.GetPaintManager());
    ASSERT_EQ(w.lastMouseFolder, L"MouseA");   // opened at start-up
    w.skinChanged = 0;
    w.mousePage.model.keyMaps[0][L"btn_MouseKey_Click0"].displayName = L"Probe";
    Control(L"btn_kb_main")->SetVisible(true);
    env.diagnostics.Clear();
    ASSERT_TRUE(ui.Click(L"btn_kb_main"));
    EXPECT_EQ(Control(L"btn_MouseKey_Click0")->GetText(), L"Probe");   // the texts of the model it holds
    EXPECT_FALSE(Called("MousePage::InitForDevice"));
}

TEST_F(RoutingTest, LeavingTheKeyboardPageForMacrosFinishesItsApply) {
    env.PlugDevelopmentDevices();   // without one the page buttons are disabled
    CZelMainWnd& w = Open();
    WaitForKeyboardApply();   // its progress overlay covers the window meanwhile
    testsupport::UiDriver ui(w.GetPaintManager());
    w.lastPageButton = L"btn_kb";
    w.macroPage.bindingsChanged = 1;
    // Finishing saves the slot into its stored profile.
    const fs::path profile = env.folder / "res/KeyboardVantle/KeyboardA/Config/Profile0.json";
    fs::remove(profile);
    env.diagnostics.Clear();
    ASSERT_TRUE(ui.Click(L"btn_Mac"));
    EXPECT_TRUE(fs::exists(profile));
    EXPECT_EQ(w.macroPage.bindingsChanged, 0);
    EXPECT_EQ(w.lastPageButton, L"btn_Mac");
    EXPECT_FALSE(Control(L"btn_Mac")->IsVisible());
    EXPECT_TRUE(Control(L"btn_kb_main")->IsVisible());
}

TEST_F(RoutingTest, TheFrameButtonsWaitWhileEverySlotIsBeingWritten) {
    env.PlugDevelopmentDevices();   // without one the page buttons are disabled
    CZelMainWnd& w = Open();
    WaitForKeyboardApply();   // its progress overlay covers the window meanwhile
    testsupport::UiDriver ui(w.GetPaintManager());
    w.keyboardPage.allSlotsChanged = 1;
    ASSERT_TRUE(ui.Click(L"btn_min"));
    EXPECT_FALSE(IsIconic(hwnd));
    w.keyboardPage.allSlotsChanged = 0;
    ASSERT_TRUE(ui.Click(L"btn_min"));
    EXPECT_TRUE(IsIconic(hwnd));
    EXPECT_EQ(w.savedWindowRect.Width(), 990);
}

} // namespace
