/*
 * Drives real windows, a menu, a tray icon and windowless control trees through their life cycles
 * and checks what the test hooks observe. Most window tests create a window from skin text,
 * install a lambda, send or post input, and then compare the recorded events or window state.
 * Pumping matters: posted work takes effect only once messages are dispatched, so checks are
 * placed deliberately before or after a pump. The resource manager is one shared instance, so a
 * test that changes it has to restore it.
 */
#include "UiTestSupport.h"

#include "platform/Window.h"

#include <gtest/gtest.h>

#include <thread>

using namespace uitest;

namespace {

// Several tests depend on these values: the 300 by 200 size feeds the size and centering checks.
// Labels a and b carry resourcetext and c does not, which is the difference the reload test
// measures.
constexpr const wchar_t* kSkin = LR"(<Window size="300,200"><VerticalLayout>
    <Button name="btn" height="40"/>
    <Label name="a" resourcetext="true" text="skin a"/>
    <Label name="b" resourcetext="true" text="skin b"/>
    <Label name="c" text="skin c"/>
</VerticalLayout></Window>)";

constexpr UINT WM_TEST_CLOSE = WM_USER + 50;

TEST(Window, CreateBuildsCallsInitWindowThenSendsWindowInitOnce) {
    bool deleted = false;
    TestWindow w(kSkin, &deleted);
    ASSERT_NE(nullptr, w.Create(nullptr, L"title", WS_POPUP, 0));
    // Checked before any pumping: InitWindow has run inside Create, while windowinit has not
    // arrived yet.
    EXPECT_EQ((std::vector<std::wstring>{L"InitWindow"}), w.events);
    EXPECT_EQ(L"title", GetWindowTitle(w.GetHWND()));
    RECT rc{};
    GetWindowRect(w.GetHWND(), &rc);
    EXPECT_EQ(300, rc.Width());

    PumpMessages();
    // The second pump and the text reload give a repeated windowinit the chance to appear; the
    // exact comparison below would then fail.
    PumpMessages();
    CResourceManager::GetInstance()->ReloadText();
    EXPECT_EQ((std::vector<std::wstring>{L"InitWindow", L"windowinit:"}), w.events);
    DestroyWindow(w.GetHWND());
    // No pump is needed, since DestroyWindow delivers the final message before it returns. The
    // flag records that message here; the object itself is still on the stack.
    EXPECT_TRUE(deleted);
}

TEST(Window, MissingSkinFailsCreate) {
    bool deleted = false;
    // Allocated with new because the failed Create ends in delete this. The pointer must not be
    // used after that call, so only the flag is examined.
    auto* w = new TestWindow(L"NoSuchSkin.xml", &deleted, true);
    EXPECT_EQ(nullptr, w->Create(nullptr, L"x", WS_POPUP, 0));
    EXPECT_TRUE(deleted);   // it went away through OnFinalMessage
    EXPECT_EQ(nullptr, FindWindowByTitle(L"x"));
}

TEST(Window, HandleCustomMessageSeesInputFirst) {
    TestWindow w(kSkin);
    ASSERT_NE(nullptr, w.Create(nullptr, L"w", WS_POPUP, 0));
    PumpMessages();
    std::vector<UINT> seen;
    bool swallow = true;
    // The lambda captures swallow by reference, so changing the variable later alters the
    // behaviour without installing a new hook.
    w.onMessage = [&](UINT m, WPARAM, LPARAM, bool& handled) -> LRESULT {
        if (m == WM_LBUTTONDOWN || m == WM_LBUTTONUP) {
            seen.push_back(m);
            handled = swallow;
        }
        return 0;
    };
    testsupport::UiDriver ui(w.GetPaintManager());
    ASSERT_TRUE(ui.Click(L"btn"));
    EXPECT_EQ((std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}), seen);
    // The two events are InitWindow and windowinit, both recorded before the click.
    EXPECT_EQ(2u, w.events.size());   // no click got through

    swallow = false;
    ui.Click(L"btn");
    EXPECT_EQ(L"click:btn", w.events.back());
    DestroyWindow(w.GetHWND());
}

// Covers a dialog that is destroyed while its own ShowModal call is still running. The result has
// to survive the object, so after the call the test reads only locals and the owner, never the
// dialog pointer.
TEST(Window, ShowModalReturnsTheCloseCodeAfterTheObjectDeletedItself) {
    TestWindow owner(kSkin);
    ASSERT_NE(nullptr, owner.Create(nullptr, L"owner", WS_POPUP | WS_VISIBLE, 0));
    bool deleted = false;
    bool ownerDisabledDuringModal = false;
    auto* dialog = new TestWindow(kSkin, &deleted, true);
    ASSERT_NE(nullptr, dialog->Create(owner.GetHWND(), L"dialog", WS_POPUP, WS_EX_TOOLWINDOW));
    dialog->onMessage = [&, dialog](UINT m, WPARAM, LPARAM, bool& handled) -> LRESULT {
        if (m == WM_TEST_CLOSE) {
            // Sampled inside the handler because the owner is enabled again by the time ShowModal
            // returns.
            ownerDisabledDuringModal = !IsWindowEnabled(owner.GetHWND());
            dialog->Close(7);
            handled = true;
        }
        return 0;
    };
    // Posted rather than sent: the message waits in the queue until the modal loop dispatches it.
    // Sending it would run Close before ShowModal had started.
    PostMessage(dialog->GetHWND(), WM_TEST_CLOSE);
    EXPECT_EQ(7u, dialog->ShowModal());
    EXPECT_TRUE(deleted);
    EXPECT_TRUE(ownerDisabledDuringModal);
    EXPECT_TRUE(IsWindowEnabled(owner.GetHWND()));
    EXPECT_EQ(nullptr, FindWindowByTitle(L"dialog"));
    DestroyWindow(owner.GetHWND());
}

TEST(Window, WindowCanVetoItsClose) {
    bool deleted = false;
    TestWindow w(kSkin, &deleted);
    ASSERT_NE(nullptr, w.Create(nullptr, L"w", WS_POPUP, 0));
    bool veto = true;
    w.onMessage = [&](UINT m, WPARAM, LPARAM, bool& handled) -> LRESULT {
        // Marking WM_CLOSE as handled keeps it from the default processing that destroys the
        // window. With veto false the same hook lets it through.
        if (m == WM_CLOSE) handled = veto;
        return 0;
    };
    w.Close();
    PumpMessages();
    EXPECT_TRUE(IsWindow(w.GetHWND()));
    veto = false;
    w.Close();
    PumpMessages();
    EXPECT_TRUE(deleted);
    // The object is on the stack and outlives its window, so its cleared handle can still be read.
    EXPECT_EQ(nullptr, w.GetHWND());
}

TEST(Window, CenterWindowUsesTheOwnerOrTheWorkArea) {
    TestWindow owner(LR"(<Window size="1000,800"><Control/></Window>)");
    ASSERT_NE(nullptr, owner.Create(nullptr, L"o", WS_POPUP | WS_VISIBLE, 0, 100, 100, 1000, 800));
    TestWindow child(kSkin);
    ASSERT_NE(nullptr, child.Create(owner.GetHWND(), L"c", WS_POPUP, 0));
    child.CenterWindow();
    RECT rc{};
    GetWindowRect(child.GetHWND(), &rc);
    // The owner sits at 100,100, so left is 100 + 700 / 2 = 450 and top is 100 + 600 / 2 = 400.
    EXPECT_EQ(100 + (1000 - 300) / 2, rc.left);
    EXPECT_EQ(100 + (800 - 200) / 2, rc.top);
    // With the owner hidden, centering falls back to the work area, although the owner window
    // still exists.
    ShowWindow(owner.GetHWND(), SW_HIDE);
    child.CenterWindow();
    GetWindowRect(child.GetHWND(), &rc);
    const RECT work = GetWorkArea();
    EXPECT_EQ(work.left + (work.Width() - 300) / 2, rc.left);
    DestroyWindow(child.GetHWND());
    DestroyWindow(owner.GetHWND());
}

TEST(Window, SystemCommandsReachTheWindowFirstThenMinimizeAndRestore) {
    TestWindow w(kSkin);
    ASSERT_NE(nullptr, w.Create(nullptr, L"w", WS_POPUP | WS_VISIBLE, 0));
    std::vector<WPARAM> seen;
    // The hook records the command but leaves handled false, so minimizing and restoring still
    // take place.
    w.onMessage = [&](UINT m, WPARAM wp, LPARAM, bool&) -> LRESULT {
        if (m == WM_SYSCOMMAND) seen.push_back(wp);
        return 0;
    };
    w.SendMessage(WM_SYSCOMMAND, SC_MINIMIZE);
    EXPECT_TRUE(IsIconic(w.GetHWND()));
    // Hides the minimized window, so the restore command has to make it visible again as well as
    // end the iconic state.
    w.ShowWindow(false);
    w.SendMessage(WM_SYSCOMMAND, SC_RESTORE);
    EXPECT_FALSE(IsIconic(w.GetHWND()));
    EXPECT_TRUE(IsWindowVisible(w.GetHWND()));
    EXPECT_EQ((std::vector<WPARAM>{SC_MINIMIZE, SC_RESTORE}), seen);
    DestroyWindow(w.GetHWND());
}

TEST(Window, AHandlerMayRemoveTheControlItWasClickedOn) {
    TestWindow w(LR"(<Window size="200,100"><VerticalLayout name="box"><Button name="gone" height="30"/></VerticalLayout></Window>)");
    ASSERT_NE(nullptr, w.Create(nullptr, L"w", WS_POPUP, 0));
    w.onNotify = [&](TNotifyUI& msg) {
        // Removes the sender while its own click is still being delivered. TestWindow has already
        // copied the sender's name into events by then, and the control must stay valid until the
        // handler returns.
        if (msg.sType == L"click") static_cast<CContainerUI*>(w.Find(L"box"))->Remove(msg.pSender);
    };
    testsupport::UiDriver(w.GetPaintManager()).Click(L"gone");
    EXPECT_EQ(nullptr, w.Find(L"gone"));
    EXPECT_GT(PumpMessages(), 0);   // the removed button dies here, after its handler
    DestroyWindow(w.GetHWND());
}

// Runs changes on a worker against lookups and reads on this thread, all on the same label. The
// loops assert nothing themselves; the test relies on both finishing without a crash or a
// deadlock.
TEST(PaintManager, ControlsCanBeTouchedFromAnotherThread) {
    CPaintManagerUI pm;
    Build(pm, kSkin);
    CControlUI* label = pm.FindControl(L"c");
    std::thread worker([&] {
        for (int i = 0; i < 2000; ++i) {
            label->SetVisible(i % 2 == 0);
            label->SetText(i % 2 ? L"odd" : L"even");
            label->SetAttribute(L"pos", L"0,0,10,10");
        }
    });
    for (int i = 0; i < 2000; ++i) {
        (void)pm.FindControl(POINT{5, 60});
        (void)pm.FindControl(L"c")->GetText();
        (void)label->GetPos();
    }
    // Joining first makes the final text predictable: the last pass has i = 1999, which is odd, so
    // it writes "odd". The captured locals must also outlive the worker.
    worker.join();
    EXPECT_EQ(L"odd", label->GetText().str());
}

struct Provider : IQueryControlText {
    // A null result means there is no text for that name, which sends the control back to its skin
    // text. The returned literal has static storage, so the pointer stays valid after the call.
    LPCTSTR QueryControlText(LPCTSTR name) override { return std::wstring_view(name) == L"a" ? L"language a" : nullptr; }
};

TEST(ResourceManager, ReloadTextTouchesOnlyMarkedControls) {
    CPaintManagerUI pm;
    Build(pm, kSkin);
    // Both labels are overwritten by the program first, so the reload shows the difference: marked
    // b loses its new text, unmarked c keeps it.
    pm.FindControl(L"b")->SetText(L"program b");
    pm.FindControl(L"c")->SetText(L"program c");
    Provider provider;
    auto* rm = CResourceManager::GetInstance();
    rm->SetTextQueryInterface(&provider);
    rm->ReloadText();
    EXPECT_EQ(L"language a", pm.FindControl(L"a")->GetText().str());
    EXPECT_EQ(L"skin b", pm.FindControl(L"b")->GetText().str());   // no language text: the skin's
    EXPECT_EQ(L"program c", pm.FindControl(L"c")->GetText().str());
    // The provider is a local while the manager is shared, so it has to be detached before this
    // test ends. The reload that follows also shows a returning from "language a" to "skin a".
    rm->SetTextQueryInterface(nullptr);
    rm->ReloadText();
    EXPECT_EQ(L"skin a", pm.FindControl(L"a")->GetText().str());
}

TEST(Menu, ChoiceGoesToTheOwnerAndTheMenuStaysAlive) {
    TestWindow owner(kSkin);
    ASSERT_NE(nullptr, owner.Create(nullptr, L"owner", WS_POPUP | WS_VISIBLE, 0));
    std::vector<std::wstring> choices;
    owner.onMessage = [&](UINT m, WPARAM wp, LPARAM lp, bool& handled) -> LRESULT {
        if (m == WM_MenuClick) {
            // wParam carries the chosen item's name as a wide string pointer. It is copied into a
            // string at once, and null is recorded as "(none)".
            choices.push_back(wp ? reinterpret_cast<const wchar_t*>(wp) : L"(none)");
            EXPECT_EQ(0, lp);
            handled = true;
        }
        return 0;
    };
    CMenuWnd menu;
    ASSERT_TRUE(menu.Init(nullptr, LR"(<Window><Menu>
        <MenuElement name="show" text="Show"/><MenuElement name="hidden"/><MenuElement name="exit" text="Exit"/>
    </Menu></Window>)", POINT{500, 400}, &owner.GetPaintManager()));
    ASSERT_EQ(3, menu.GetItemCount());
    menu.GetItemAt(1)->SetVisible(false);
    // Hiding the middle item needs an explicit resize before measuring; the expected height of 60
    // is for the two items still visible.
    menu.ResizeMenu();
    RECT rc{};
    GetWindowRect(menu.GetHWND(), &rc);
    EXPECT_EQ(500, rc.left);
    EXPECT_EQ(400, rc.top);
    EXPECT_EQ(60, rc.Height());

    ASSERT_TRUE(testsupport::UiDriver(menu.GetPaintManager()).Click(L"exit"));
    EXPECT_EQ((std::vector<std::wstring>{L"exit"}), choices);
    // The choice has already reached the owner at this point, but the menu window finishes closing
    // only when messages are pumped.
    PumpMessages();
    EXPECT_EQ(nullptr, menu.GetHWND());   // closed, but the object is ours
    DestroyWindow(owner.GetHWND());
}

TEST(TrayIcon, RecordsIconTipAndCallback) {
    CTrayIcon tray;
    tray.DeleteTrayIcon();   // harmless without an icon
    // Setting a tooltip reports failure while no icon exists.
    EXPECT_FALSE(tray.SetTooltipText(L"x"));
    TestWindow w(kSkin);
    ASSERT_NE(nullptr, w.Create(nullptr, L"w", WS_POPUP, 0));
    // The window is created first because the icon needs a handle to send its callback message to.
    // For the same reason the icon is deleted before the window is destroyed.
    tray.CreateTrayIcon(w.GetHWND(), 107, L"tip");
    EXPECT_TRUE(tray.IsCreated());
    EXPECT_EQ(107u, tray.GetIconId());
    EXPECT_EQ(L"tip", tray.GetTooltipText().str());
    EXPECT_EQ(WM_TrayIcon, tray.GetMessage());
    tray.DeleteTrayIcon();
    EXPECT_FALSE(tray.IsCreated());
    DestroyWindow(w.GetHWND());
}

} // namespace
