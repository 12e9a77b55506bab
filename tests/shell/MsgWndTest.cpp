/*
 * Drives the message box window through real button clicks and window messages, then checks return
 * values, texts, ownership and how the program quits. Modal boxes block their caller, so their
 * tests install a probe first; it runs inside the message loop, finds the box, answers it and lets
 * the call return. Modeless boxes are clicked directly and the queue is pumped so that they can go
 * away. A posted quit is state shared by the whole thread, which is why cases and teardowns clear
 * it. The later tests load both skin folders and exercise the main window, which tracks a single
 * box of its own.
 */
#include "shell/MsgWnd.h"

#include "messages/CustomMessages.h"
#include "shell/PopupTestSupport.h"
#include "shell/ShellTestSupport.h"
#include "shell/ZelMainWnd.h"
#include "support/UiDriver.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <functional>
#include <utility>
#include <vector>

namespace {

using popuptest::CountPopups;
using popuptest::FindPopup;
using popuptest::Owner;
using popuptest::PopupFolder;
using shelltest::LoopProbe;
using testsupport::UiDriver;

// A missing control gives a marker text instead of a null access, so a comparison fails readably
// and the caller can still go on to click the box shut. The marker also differs from an empty
// text: expecting "" proves that the control exists.
CDuiString TextOf(CPaintManagerUI& pm, const wchar_t* name) {
    CControlUI* c = pm.FindControl(name);
    return c ? c->GetText() : CDuiString(L"<missing>");
}

// Runs ShowMessageBox while act answers the box from inside its modal loop.
int AnswerBox(HWND parent, int skinKind, const CDuiString& cancelCaption,
              const std::function<void(CPaintManagerUI&)>& act) {
    // The probe has to exist before the blocking call below. Returning false while no box is found
    // gets it called again on a later pass; true ends its work.
    LoopProbe probe([&](int) {
        CPaintManagerUI* pm = FindPopup(L"MsgWnd");
        if (!pm) return false;
        act(*pm);
        return true;
    });
    return ShowMessageBox(parent, L"Import", L"Replace every profile?", skinKind, L"Replace", cancelCaption);
}

class MsgWndTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Windows that are still closing need this pump before the popup count means anything.
        PumpMessages();
        ResetQuit();
        EXPECT_EQ(CountPopups(L"MsgWnd"), 0);
    }
    PopupFolder folder;
    Owner owner;
};

// The owner's disabled state is sampled inside the callback because it holds only while the box is
// modal; by the time AnswerBox returns, the owner must be enabled again.
TEST_F(MsgWndTest, ShowMessageBoxIsOneOnlyForConfirmAndTheBoxIsGoneAfterwards) {
    struct Case {
        const char* way;
        std::function<void(CPaintManagerUI&)> act;
        int expected;
    };
    // Only the confirm button yields 1. The last case answers nothing: the posted quit alone must
    // break the modal loop, give 0 and still take the box down.
    const Case cases[] = {
        {"confirm", [](CPaintManagerUI& pm) { UiDriver(pm).Click(L"confirm_btn"); }, 1},
        {"cancel", [](CPaintManagerUI& pm) { UiDriver(pm).Click(L"cancel_btn"); }, 0},
        {"close button", [](CPaintManagerUI& pm) { UiDriver(pm).Click(L"closebtn"); }, 0},
        {"system close", [](CPaintManagerUI& pm) { SendMessage(pm.GetPaintWindow(), WM_SYSCOMMAND, SC_CLOSE); }, 0},
        {"owner exits", [](CPaintManagerUI&) { PostQuitMessage(0); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        bool ownerDisabled = false;
        const int result = AnswerBox(owner.hwnd, 1, L"Keep", [&](CPaintManagerUI& pm) {
            ownerDisabled = !IsWindowEnabled(owner.hwnd);
            c.act(pm);
        });
        EXPECT_EQ(result, c.expected);
        EXPECT_TRUE(ownerDisabled);
        EXPECT_TRUE(IsWindowEnabled(owner.hwnd));
        EXPECT_EQ(CountPopups(L"MsgWnd"), 0);
        // The quit posted by the last case must not stay pending, or it would end the next message
        // loop that runs.
        ResetQuit();
    }
}

// The texts are copied out while the box is alive and compared after the call, when its controls
// no longer exist. Skin kind 1 is recognised by its width of 420, kind 0 by 380.
TEST_F(MsgWndTest, TheBoxShowsTheGivenTextsAndKeepsTheSkinsWhereTextsAreEmpty) {
    CDuiString title, message, confirm, cancel;
    int result = AnswerBox(owner.hwnd, 1, L"Keep", [&](CPaintManagerUI& pm) {
        EXPECT_EQ(GetWindowTitle(pm.GetPaintWindow()), L"msgwnd");
        EXPECT_EQ(GetOwnerWindow(pm.GetPaintWindow()), owner.hwnd);
        EXPECT_EQ(pm.GetInitSize().cx, 420);   // msg.xml
        title = TextOf(pm, L"MessageTitle");
        message = TextOf(pm, L"MessageText");
        confirm = TextOf(pm, L"confirm_btn");
        cancel = TextOf(pm, L"cancel_btn");
        UiDriver(pm).Click(L"cancel_btn");
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(title, L"Import");
    EXPECT_EQ(message, L"Replace every profile?");
    EXPECT_EQ(confirm, L"Replace");
    EXPECT_EQ(cancel, L"Keep");

    // An empty cancel caption leaves the skin's.
    result = AnswerBox(owner.hwnd, 0, L"", [&](CPaintManagerUI& pm) {
        EXPECT_EQ(pm.GetInitSize().cx, 380);   // msg2.xml
        cancel = TextOf(pm, L"cancel_btn");
        UiDriver(pm).Click(L"cancel_btn");
    });
    EXPECT_EQ(cancel, L"Cancel");
}

TEST_F(MsgWndTest, TheNoDeviceSkinShowsTheTextOfItsMode) {
    struct Case {
        int skinKind;
        int mode;
        const wchar_t* messageText;       // "MessageText"
        const wchar_t* noDevice;          // "MessageTextNoDevice", or null when absent
        bool noDeviceVisible;
        bool wirelessVisible;
    };
    // Where "gone" lands depends on both fields. With skin 2, mode 1 puts it in
    // MessageTextNoDevice, mode 2 puts it in MessageTextWirelessUnconnect and shows that control
    // instead, and mode 0 leaves the skin's own text. Skins 0 and 1 ignore the mode and use
    // MessageText.
    const Case cases[] = {
        {2, 1, L"", L"gone", true, false},
        {2, 2, L"", L"No device is connected.", false, true},
        {2, 0, L"", L"No device is connected.", true, false},   // nothing changes
        {0, 1, L"gone", nullptr, false, false},
        {1, 2, L"gone", nullptr, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "skin " << c.skinKind << " mode " << c.mode);
        // Both fields are set before Create, and the texts only afterwards, since the controls
        // come into being with the window.
        auto* box = new CMsgWnd;
        box->skinKind = c.skinKind;
        box->noDeviceMode = c.mode;
        HWND h = box->Create(owner.hwnd, L"msgwnd", WS_POPUP, WS_EX_TOOLWINDOW);
        ASSERT_NE(h, nullptr);
        box->SetMessage(L"gone");
        box->SetMessage(L"");   // an empty text changes nothing
        CPaintManagerUI& pm = box->GetPaintManager();
        EXPECT_EQ(TextOf(pm, L"MessageText"), c.messageText);
        CControlUI* noDevice = pm.FindControl(L"MessageTextNoDevice");
        CControlUI* wireless = pm.FindControl(L"MessageTextWirelessUnconnect");
        if (c.noDevice) {
            ASSERT_TRUE(noDevice && wireless);
            EXPECT_EQ(noDevice->GetText(), c.noDevice);
            EXPECT_EQ(noDevice->IsVisible(), c.noDeviceVisible);
            EXPECT_EQ(wireless->IsVisible(), c.wirelessVisible);
            if (c.mode == 2) {
                EXPECT_EQ(wireless->GetText(), L"gone");
            }
        } else {
            EXPECT_EQ(noDevice, nullptr);
        }
        // Pointers to controls are valid only up to the DestroyWindow below.
        EXPECT_EQ(box->closeButton, pm.FindControl(L"closebtn"));
        DestroyWindow(h);   // the object goes with it
    }
}

TEST_F(MsgWndTest, APopupReturnsAtOnceAndGoesAwayWhenAnswered) {
    ShowMessagePopup(owner.hwnd, L"Bluetooth", L"Not available", L"Close");
    CPaintManagerUI* pm = FindPopup(L"MsgWnd");
    ASSERT_NE(pm, nullptr);
    // The handle is kept because pm belongs to the box and must not be touched once the click has
    // closed it; IsWindow can still be asked about the handle.
    HWND h = pm->GetPaintWindow();
    EXPECT_TRUE(IsWindowVisible(h));
    EXPECT_TRUE(IsWindowEnabled(owner.hwnd));   // modeless
    EXPECT_EQ(TextOf(*pm, L"MessageTitle"), L"Bluetooth");
    EXPECT_EQ(TextOf(*pm, L"MessageText"), L"Not available");
    EXPECT_EQ(TextOf(*pm, L"cancel_btn"), L"Close");
    // No confirm caption was passed, yet the button must not end up blank.
    EXPECT_EQ(TextOf(*pm, L"confirm_btn"), L"OK");
    UiDriver(*pm).Click(L"cancel_btn");
    PumpMessages();
    EXPECT_FALSE(IsWindow(h));
}

// The no-device box's close button leaves the closing to the owner, which hides
// the program to the tray.
TEST_F(MsgWndTest, TheNoDeviceCloseButtonAsksTheOwnerAndOtherBoxesCloseThemselves) {
    for (int skinKind : {2, 0}) {
        SCOPED_TRACE(skinKind);
        owner.log.Clear();
        auto* box = new CMsgWnd;
        box->skinKind = skinKind;
        box->noDeviceMode = 1;
        HWND h = box->Create(owner.hwnd, L"msgwnd", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW);
        ASSERT_NE(h, nullptr);
        UiDriver(box->GetPaintManager()).Click(L"closebtn");
        PumpMessages();
        EXPECT_EQ(owner.log.Count(WM_NoDeviceBoxClosed), skinKind == 2 ? 1 : 0);
        // With skin 2 the click only sends the owner a message, so the window survives and is
        // destroyed by hand. With skin 0 the box is already deleted here, so only h may be used,
        // not box.
        EXPECT_EQ(IsWindow(h), skinKind == 2);
        EXPECT_FALSE(QuitPosted());
        if (IsWindow(h)) DestroyWindow(h);
    }
}

// A confirm that ends the program goes through the owner's close, so that its
// exit steps run; the quit then reaches the outermost loop.
TEST_F(MsgWndTest, AConfirmThatEndsTheProgramClosesTheOwnerAndTheQuitReachesTheOuterLoop) {
    struct Case {
        int noDeviceMode;
        int quitOnConfirm;
        bool exits;
    };
    for (const Case c : {Case{1, 0, true}, Case{0, 1, true}, Case{2, 0, false}}) {
        SCOPED_TRACE(testing::Message() << "mode " << c.noDeviceMode << " quit " << c.quitOnConfirm);
        owner.log.Clear();
        // 99 is no expected result, so it shows up if the box could not be created and ShowModal
        // never ran.
        UINT modalResult = 99;
        // This probe finds nothing until the outer one opens the box. It then runs in the nested
        // loop of ShowModal, while the outer callback is still waiting for its result.
        LoopProbe clicker([&](int) {
            CPaintManagerUI* pm = FindPopup(L"MsgWnd");
            if (!pm) return false;
            UiDriver(*pm).Click(L"confirm_btn");
            return true;
        });
        LoopProbe outer([&](int) {
            auto* box = new CMsgWnd;
            box->skinKind = 2;
            box->noDeviceMode = c.noDeviceMode;
            box->quitOnConfirm = c.quitOnConfirm;
            if (box->Create(owner.hwnd, L"msgwnd", WS_POPUP, WS_EX_TOOLWINDOW)) modalResult = box->ShowModal();
            // A confirm in mode 2 without quitOnConfirm ends only the box, so the outer loop needs
            // its own quit. Code 7 tells it apart from the 0 of the owner's close and the
            // watchdog's 99.
            if (!c.exits) PostQuitMessage(7);
            return true;
        });
        // Ends a loop that no quit would end; it steps aside once one is posted.
        LoopProbe watchdog([](int pass) {
            if (QuitPosted()) return true;
            if (pass < 1000) return false;
            PostQuitMessage(99);
            return true;
        });
        const int code = RunMessageLoop();
        EXPECT_EQ(modalResult, 1u);
        EXPECT_EQ(code, c.exits ? 0 : 7);
        // Counting WM_CLOSE proves the exit went through the owner; a bare quit from the box would
        // give the same code 0.
        EXPECT_EQ(owner.log.Count(WM_CLOSE), c.exits ? 1 : 0);
        EXPECT_EQ(CountPopups(L"MsgWnd"), 0);
    }
}

// Both skins hold every control the pop-ups look up, of the kind they use.
TEST(PopupSkins, BothSkinsHoldTheControlsOfTheMessageBoxColourPickerAndTip) {
    std::vector<std::wstring> box = {L"closebtn", L"MessageTitle", L"MessageText", L"confirm_btn", L"cancel_btn"};
    std::vector<std::wstring> noDevice = box;
    noDevice.insert(noDevice.end(), {L"MessageTextNoDevice", L"MessageTextWirelessUnconnect"});
    std::vector<std::wstring> picker = {L"Pallet", L"colorHex", L"colorR", L"colorG", L"colorB", L"popok", L"popcancel"};
    // Adds def_color0 to def_color7 and cust_color0 to cust_color7, which makes 23 names with the
    // seven above.
    for (int i = 0; i < 8; ++i) {
        picker.push_back(L"def_color" + std::to_wstring(i));
        picker.push_back(L"cust_color" + std::to_wstring(i));
    }
    const std::pair<const wchar_t*, std::vector<std::wstring>> files[] = {
        {L"msg.xml", box}, {L"msg2.xml", box}, {L"msg3.xml", noDevice},
        {L"popcolor.xml", picker}, {L"poptip.xml", {L"displaytext"}}};
    for (const char* skin : {"res_black", "res_white"}) {
        const std::wstring folder = platform::FromFsPath(testsupport::AppTemplateDir() / skin) + L"/";
        for (const auto& [file, names] : files) {
            SCOPED_TRACE(testing::Message() << skin << "/" << std::string(file, file + std::wcslen(file)));
            CPaintManagerUI pm;
            CDialogBuilder builder;
            // Passing the manager lets the builder store the window's attributes in it, which the
            // size check reads. The root must then be attached before controls can be found by
            // name.
            CControlUI* root = builder.Create((folder + file).c_str(), nullptr, nullptr, &pm);
            ASSERT_NE(root, nullptr) << skin;
            pm.AttachDialog(root);
            EXPECT_GT(pm.GetInitSize().cx, 0);
            for (const std::wstring& name : names) {
                CControlUI* c = pm.FindControl(name.c_str());
                ASSERT_NE(c, nullptr) << skin << " " << std::string(name.begin(), name.end());
                // Matches only at the start of the name: colorR is an edit, while def_color0 and
                // cust_color0 contain the word further on and are checked for presence alone.
                const bool edit = name.rfind(L"color", 0) == 0;
                if (edit || name == L"Pallet") {
                    EXPECT_NE(c->GetInterface(edit ? L"Edit" : L"ColorPalette"), nullptr);
                }
            }
        }
    }
}

// ---- the main window's own box ---------------------------------------------

class MainWindowBoxTest : public ::testing::Test {
protected:
    // The instance name, skin folder and resource path are set before the main window is created,
    // because creation depends on them.
    void SetUp() override {
        std::wcsncpy(g_instanceName, L"PeriConfMainWindow", INSTANCE_NAME_CHARS - 1);
        g_skinFolder = L"./res_black";
        const std::wstring root = platform::FromFsPath(env.folder.Path()) + L"/";
        CPaintManagerUI::SetInstance(root);
        CPaintManagerUI::SetResourcePath((root + L"res_black").c_str());
        wnd_ = new CZelMainWnd;
        hwnd_ = wnd_->Create(nullptr, g_instanceName, WS_POPUP | WS_VISIBLE, 0, 0, 0, 990, 690);
        ASSERT_NE(hwnd_, nullptr);
        PumpMessages();
    }
    void TearDown() override {
        // A test may already have closed the main window, so the handle is checked first. Boxes
        // that outlive it are destroyed next, and the quit is cleared last because closing windows
        // can post one.
        if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
        PumpMessages();
        while (CPaintManagerUI* pm = FindPopup(L"MsgWnd")) DestroyWindow(pm->GetPaintWindow());
        ResetQuit();
    }
    shelltest::ShellEnvironment env;
    CZelMainWnd* wnd_ = nullptr;
    HWND hwnd_ = nullptr;
};

TEST_F(MainWindowBoxTest, KeepsOneBoxAndForgetsItOnceTheUserClosedIt) {
    CMsgWnd* first = wnd_->OpenMsgWnd(2, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(wnd_->LiveMsgWnd(), first);
    EXPECT_EQ(GetOwnerWindow(first->GetHWND()), hwnd_);
    EXPECT_EQ(first->GetPaintManager().GetInitSize().cx, 380);   // msg3.xml

    // Opening again while a box is live must leave just one. The mode tells which: it has to be
    // the 2 given here, not the earlier 1.
    CMsgWnd* second = wnd_->OpenMsgWnd(2, 2);
    ASSERT_NE(second, nullptr);
    PumpMessages();
    EXPECT_EQ(CountPopups(L"MsgWnd"), 1);
    EXPECT_EQ(wnd_->LiveMsgWnd(), second);
    EXPECT_EQ(second->noDeviceMode, 2);

    // The user answers the box: it deletes itself and the main window lets go.
    second->ShowWindow(true);
    UiDriver(second->GetPaintManager()).Click(L"cancel_btn");
    PumpMessages();
    EXPECT_EQ(wnd_->LiveMsgWnd(), nullptr);
    EXPECT_EQ(wnd_->msgWnd, nullptr);
    wnd_->CloseMsgWnd(1);   // nothing left to close

    // Closing from code, unlike confirming, must remove the box without ending the program.
    wnd_->OpenMsgWnd(0, 0, 1);
    wnd_->CloseMsgWnd(1);
    PumpMessages();
    EXPECT_EQ(CountPopups(L"MsgWnd"), 0);
    EXPECT_FALSE(QuitPosted());
}

TEST_F(MainWindowBoxTest, ConfirmingTheNoDeviceBoxExitsThroughTheMainWindow) {
    CMsgWnd* box = wnd_->OpenMsgWnd(2, 1);
    ASSERT_NE(box, nullptr);
    box->ShowWindow(true);
    UiDriver(box->GetPaintManager()).Click(L"confirm_btn");
    PumpMessages();
    // The quit stays pending here, and teardown removes it before the next test.
    EXPECT_TRUE(QuitPosted());
    EXPECT_FALSE(IsWindow(hwnd_));   // closed the way WM_CLOSE closes it
    EXPECT_EQ(CountPopups(L"MsgWnd"), 0);
}

} // namespace
