// The UI layer's windows on a real X server: what the desktop sees of them and
// what a person's pointer and keys do in them. Input goes in through XTest.
#include "support/TestHarness.h"
#include "support/XTestDriver.h"
#include "ui/UiTestSupport.h"

#include "platform/Diagnostics.h"
#include "platform/KeyboardHook.h"
#include "platform/Window.h"
#include "platform/WindowSystem.h"
#include "ui/EditUI.h"
#include "ui/MenuWnd.h"

#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using testsupport::TestDisplay;
using testsupport::XUser;
using testsupport::XWindow;

// In a 300 x 200 window the rows stack up as title 0-30, btn 30-70, edit 70-100, and rest fills
// 100-200. The points below are the middles of those rows, for example (30 + 70) / 2 = 50 for the
// button. A changed height here moves the points and the pixels the tests read.
constexpr const wchar_t* kSkin = LR"(<Window size="300,200" caption="0,0,0,30" sizebox="4,4,4,4">
  <VerticalLayout name="root" bkcolor="#FF102030">
    <Control name="title" height="30" bkcolor="#FF203040"/>
    <Button name="btn" height="40" bkcolor="#FF00FF00" menu="true"/>
    <Edit name="edit" height="30" bkcolor="#FFFFFFFF" textcolor="#FF000000"/>
    <Control name="rest" bkcolor="#FF102030"/>
  </VerticalLayout></Window>)";

// Client points of the skin's controls.
constexpr POINT kTitle{150, 15};
constexpr POINT kButton{150, 50};
constexpr POINT kEdit{150, 85};
constexpr POINT kRest{150, 150};

// Two connections to one private display: user acts as the person and the desktop, system is the
// program's side. The members are destroyed in reverse order, so the display declared before them
// outlives both connections.
class X11Window : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(display.Ok()) << display.Error();
        user = std::make_unique<XUser>(display.Name());
        ASSERT_TRUE(user->Ok());
    }
    // The global pointer goes first, so that nothing reaches the window system through it while it
    // is destroyed. Both steps also work when a test never opened one or has already closed it.
    void TearDown() override {
        platform::SetWindowSystem(nullptr);
        system.reset();
    }
    // Not part of SetUp, because a test may have to prepare the server first: the DPI test sets
    // its resource before the window system is opened and takes its scale.
    void Open() {
        system = platform::OpenX11WindowSystem(display.Name().c_str());
        ASSERT_TRUE(system);
        platform::SetWindowSystem(system.get());
    }
    // Everything the server did for both clients is handled.
    void Settle() {
        // One round is not enough: handling a message can send new requests, whose events arrive
        // only afterwards. Each round brings over the user's input, then the program's own
        // requests, then runs the handlers.
        for (int i = 0; i < 3; ++i) {
            user->Sync();
            system->Sync();
            PumpMessages();
        }
    }
    // Creates a main window at 10,10 and lets the server map and draw it.
    bool Show(uitest::TestWindow& w, const wchar_t* title) {
        // The position matters to the callers: 10,10 with 300 x 200 covers 10 to 310 across and 10
        // to 210 down, and tests choose points outside that area.
        if (!w.Create(nullptr, title, WS_POPUP | WS_VISIBLE, 0, 10, 10, 300, 200)) return false;
        Settle();
        return true;
    }
    // The native window is found by its title, the one thing both sides can read, so windows open
    // at the same time in a test need different titles. Gives 0 when no top-level window matches.
    XWindow NativeOf(HWND hwnd) {
        const std::wstring title = GetWindowTitle(hwnd);
        for (XWindow w : user->TopLevels()) {
            if (user->TextProperty(w, "_NET_WM_NAME") == text::WideToUtf8(title)) return w;
        }
        return 0;
    }
    // Turns a client point in logical units into server pixels. The window's origin is logical
    // too, so the scale applies to the sum: at scale 2 a window at 10,10 and the point 150,50 give
    // 320,120.
    POINT Screen(HWND hwnd, POINT client) {
        RECT rc{};
        GetWindowRect(hwnd, &rc);
        const double s = system->Scale();
        return POINT{static_cast<long>((rc.left + client.x) * s), static_cast<long>((rc.top + client.y) * s)};
    }
    void ClickAt(HWND hwnd, POINT client, unsigned button = 1) {
        const POINT p = Screen(hwnd, client);
        user->MoveTo(static_cast<int>(p.x), static_cast<int>(p.y));
        // The move is handled before the press, so the control under the pointer is already hot
        // when the button goes down.
        Settle();
        user->Click(button);
        Settle();
    }

    testsupport::TempProgramFolder folder;
    TestDisplay display;
    std::unique_ptr<XUser> user;
    std::unique_ptr<platform::WindowSystem> system;
};

TEST_F(X11Window, TheDesktopSeesTitleClassIconPlaceAndState) {
    Open();
    uitest::TestWindow owner(kSkin);
    owner.SetIcon(107);
    ASSERT_NE(nullptr, owner.Create(nullptr, L"Fenêtre ✓", WS_POPUP | WS_VISIBLE, 0, 40, 30, 300, 200));
    uitest::TestWindow box(kSkin);
    // Created without WS_VISIBLE, unlike its owner, so it must stay unmapped until ShowWindow is
    // called.
    ASSERT_NE(nullptr, box.Create(owner.GetHWND(), L"box", WS_POPUP, WS_EX_TOOLWINDOW, 60, 50, 300, 200));
    Settle();

    const XWindow main = NativeOf(owner.GetHWND());
    ASSERT_NE(0u, main);
    EXPECT_EQ("periconf/periconf", user->WmClass(main));
    EXPECT_TRUE(user->Viewable(main));
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(user->Geometry(main, x, y, w, h));
    EXPECT_EQ((std::vector<int>{40, 30, 300, 200}), (std::vector<int>{x, y, w, h}));
    const std::vector<long> icon = user->CardinalProperty(main, "_NET_WM_ICON");
    ASSERT_GE(icon.size(), 2u);
    // The property holds the width, the height and then one value per pixel, hence width * height
    // + 2 entries. A second icon size in the property would break this equality.
    EXPECT_EQ(static_cast<std::size_t>(icon[0] * icon[1] + 2), icon.size());

    // The owned box: above its owner, out of the task bar, shown only when asked.
    const XWindow owned = NativeOf(box.GetHWND());
    ASSERT_NE(0u, owned);
    EXPECT_FALSE(user->Viewable(owned));
    EXPECT_EQ(main, user->TransientFor(owned));
    box.ShowWindow(true);
    Settle();
    EXPECT_TRUE(user->Viewable(owned));

    MoveWindow(owner.GetHWND(), 100, 120, 300, 200);
    SetWindowTitle(owner.GetHWND(), L"renamed");
    SetWindowOpacity(owner.GetHWND(), 0.5);
    Settle();
    ASSERT_TRUE(user->Geometry(main, x, y, w, h));
    EXPECT_EQ(100, x);
    EXPECT_EQ(120, y);
    EXPECT_EQ("renamed", user->TextProperty(main, "_NET_WM_NAME"));
    const std::vector<long> opacity = user->CardinalProperty(main, "_NET_WM_WINDOW_OPACITY");
    ASSERT_EQ(1u, opacity.size());
    // Opacity runs from 0 to 0xFFFFFFFF; half of that is 2147483647.5, cut down to 0x7FFFFFFF.
    EXPECT_EQ(0x7FFFFFFFul, static_cast<unsigned long>(opacity[0]));

    ShowWindow(owner.GetHWND(), SW_HIDE);
    Settle();
    EXPECT_FALSE(user->Viewable(main));
    // Owned windows go with their owner, native ones too.
    DestroyWindow(owner.GetHWND());
    Settle();
    EXPECT_EQ(0u, NativeOf(box.GetHWND()));
    // Searched by class, so this covers the owner and the box alike, whatever their titles were.
    EXPECT_EQ(0u, user->WaitForWindow([&](XWindow w) { return user->WmClass(w) == "periconf/periconf"; }, 0));
}

TEST_F(X11Window, TheSkinIsDrawnAndAnInvalidatedControlIsDrawnAgain) {
    Open();
    uitest::TestWindow w(kSkin);
    ASSERT_TRUE(Show(w, L"paint"));
    const XWindow native = NativeOf(w.GetHWND());
    ASSERT_NE(0u, native);
    EXPECT_EQ(0xFF00FF00u, user->PixelAt(native, kButton.x, kButton.y));
    EXPECT_EQ(0xFF102030u, user->PixelAt(native, kRest.x, kRest.y));

    // Only the colour is set and no repaint is asked for here: the setter itself has to invalidate
    // the control so that the next pump draws it.
    w.Find(L"btn")->SetBkColor(0xFFFF0000);
    Settle();
    EXPECT_EQ(0xFFFF0000u, user->PixelAt(native, kButton.x, kButton.y));
    // Hidden: the container's colour shows where it was.
    w.Find(L"rest")->SetBkColor(0xFF445566);
    Settle();
    EXPECT_EQ(0xFF445566u, user->PixelAt(native, kRest.x, kRest.y));
    DestroyWindow(w.GetHWND());
}

TEST_F(X11Window, PointerButtonsAndWheelReachTheWindowAndItsControls) {
    Open();
    uitest::TestWindow w(kSkin);
    std::vector<UINT> messages;
    WPARAM wheel = 0;
    // Returns without setting handled, so the window only records these messages and still
    // processes them in its usual way.
    w.onMessage = [&](UINT m, WPARAM wp, LPARAM, bool&) -> LRESULT {
        if (m == WM_LBUTTONDOWN || m == WM_LBUTTONDBLCLK || m == WM_RBUTTONUP || m == WM_MOUSELEAVE) messages.push_back(m);
        if (m == WM_MOUSEWHEEL) wheel = wp;
        return 0;
    };
    ASSERT_TRUE(Show(w, L"input"));
    ASSERT_NE(0u, NativeOf(w.GetHWND()));

    const POINT button = Screen(w.GetHWND(), kButton);
    // Moving alone has to make the button hot; no press has happened yet.
    user->MoveTo(static_cast<int>(button.x), static_cast<int>(button.y));
    Settle();
    EXPECT_EQ(w.Find(L"btn"), w.GetPaintManager().GetHotControl());
    EXPECT_TRUE(w.Find(L"btn")->IsHot());

    user->Click();
    Settle();
    EXPECT_NE(std::find(w.events.begin(), w.events.end(), L"click:btn"), w.events.end());
    // A second press at once is a double click.
    user->Click();
    Settle();
    // The second press arrives as WM_LBUTTONDBLCLK in place of another WM_LBUTTONDOWN. The order
    // of steps counts here: the right click and the leaving below add to the same list.
    EXPECT_EQ((std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}), messages);

    user->Click(3);
    Settle();
    EXPECT_NE(std::find(w.events.begin(), w.events.end(), L"menu:btn"), w.events.end());
    // X reports the wheel as buttons, and 5 is one notch down. The distance is in the high word of
    // wParam as a signed 16 bit number: 0xFF88 reads as -120.
    user->Click(5);
    Settle();
    EXPECT_EQ(-120, static_cast<std::int16_t>((wheel >> 16) & 0xFFFF));

    // Leaving the window leaves the control.
    user->MoveTo(1000, 700);
    Settle();
    EXPECT_EQ(nullptr, w.GetPaintManager().GetHotControl());
    EXPECT_EQ(WM_MOUSELEAVE, messages.back());
    // The handler refers to messages and wheel, which are declared after w and so end before it.
    // Destroying the window here keeps a late message from reaching them.
    DestroyWindow(w.GetHWND());
}

TEST_F(X11Window, TypingPutsAnyCharacterIntoTheFocusedEdit) {
    Open();
    uitest::TestWindow w(kSkin);
    ASSERT_TRUE(Show(w, L"typing"));
    // The edit takes typing only once it has the focus, and the click gives it that.
    ClickAt(w.GetHWND(), kEdit);
    ASSERT_EQ(w.Find(L"edit"), w.GetPaintManager().GetFocus());

    user->Type(U"Ab1 é€жあ");
    Settle();
    EXPECT_EQ(L"Ab1 é€жあ", w.Find(L"edit")->GetText().str());
    user->Key(XK_BackSpace);
    user->Key(XK_Return);
    Settle();
    // BackSpace took away the last character, and Return added none: it is reported as an event
    // instead.
    EXPECT_EQ(L"Ab1 é€ж", w.Find(L"edit")->GetText().str());
    EXPECT_NE(std::find(w.events.begin(), w.events.end(), L"return:edit"), w.events.end());

    // A compose sequence gives one character: dead acute, then e.
    user->Type(U"\U00010000");   // nothing the edit would refuse, outside the BMP
    user->Key(XK_dead_acute);
    user->Key(XK_e);
    Settle();
    // The dead key alone adds nothing; with the e it becomes the single character é, not an e
    // followed by a combining accent.
    EXPECT_EQ(L"Ab1 é€ж\U00010000é", w.Find(L"edit")->GetText().str());
    DestroyWindow(w.GetHWND());
}

TEST_F(X11Window, TheOwnerOfAModalWindowTakesNoInput) {
    Open();
    uitest::TestWindow owner(kSkin);
    ASSERT_NE(nullptr, owner.Create(nullptr, L"owner", WS_POPUP | WS_VISIBLE, 0, 10, 10, 300, 200));
    uitest::TestWindow modal(kSkin);
    // Placed at 500,300, clear of the owner's area, so the click below surely lands on the owner
    // and not on the box.
    ASSERT_NE(nullptr, modal.Create(owner.GetHWND(), L"modal", WS_POPUP, WS_EX_TOOLWINDOW, 500, 300, 300, 200));
    int clicks = 0;
    owner.onNotify = [&](TNotifyUI& msg) {
        if (msg.sType == L"click") ++clicks;
    };
    // What ShowModal does, without its nested loop: the owner is disabled.
    EnableWindow(owner.GetHWND(), false);
    modal.ShowWindow(true);
    Settle();
    ClickAt(owner.GetHWND(), kButton);
    EXPECT_EQ(0, clicks);
    EXPECT_EQ(modal.GetHWND(), GetForegroundWindow());   // the press brought the box forward

    EnableWindow(owner.GetHWND(), true);
    // The same click at the same point now counts, which shows that the zero above came from the
    // disabled state and not from a missed button.
    ClickAt(owner.GetHWND(), kButton);
    EXPECT_EQ(1, clicks);
    DestroyWindow(owner.GetHWND());
}

TEST_F(X11Window, AMenuClosesOnAPressOutsideIt) {
    Open();
    uitest::TestWindow owner(kSkin);
    ASSERT_TRUE(Show(owner, L"menu owner"));
    CMenuWnd menu;
    // The menu opens at 600,400, well away from the owner, so a press on the owner's button is a
    // press outside the menu.
    ASSERT_TRUE(menu.Init(nullptr, LR"(<Window><Menu><MenuElement name="show" text="Show"/></Menu></Window>)",
                          POINT{600, 400}, &owner.GetPaintManager()));
    Settle();
    ASSERT_NE(nullptr, menu.GetHWND());
    int clicks = 0;
    owner.onNotify = [&](TNotifyUI& msg) {
        if (msg.sType == L"click") ++clicks;
    };
    // On the owner's button: the menu goes, the button does not see the press.
    ClickAt(owner.GetHWND(), kButton);
    EXPECT_EQ(nullptr, menu.GetHWND());
    EXPECT_EQ(0, clicks);
    // Nothing holds the pointer any more.
    ClickAt(owner.GetHWND(), kButton);
    // An open menu has to hold the pointer to notice presses elsewhere. Had it kept it after
    // closing, this second click would not reach the button and the count would stay 0.
    EXPECT_EQ(1, clicks);
    DestroyWindow(owner.GetHWND());
}

TEST_F(X11Window, TheCaptionMovesTheWindowAndTheSizeBoxResizesIt) {
    Open();
    uitest::TestWindow w(kSkin);
    w.onMessage = [&](UINT m, WPARAM, LPARAM lp, bool& handled) -> LRESULT {
        if (m != WM_NCHITTEST) return 0;
        RECT rc{};
        GetWindowRect(w.GetHWND(), &rc);
        // The hit-test point comes in screen coordinates, so the window's top is taken off: the
        // grip at y 115 in a window at 100 gives 15, inside the caption. The first 4 pixels are
        // left out because they belong to the size box.
        const long y = HiWord(lp) - rc.top;
        if (y >= 4 && y < 30) {
            handled = true;
            return HTCAPTION;
        }
        return 0;
    };
    ASSERT_NE(nullptr, w.Create(nullptr, L"drag", WS_POPUP | WS_VISIBLE, 0, 100, 100, 300, 200));
    Settle();
    const XWindow native = NativeOf(w.GetHWND());
    ASSERT_NE(0u, native);

    const POINT grip = Screen(w.GetHWND(), kTitle);
    user->MoveTo(static_cast<int>(grip.x), static_cast<int>(grip.y));
    // Pressed and settled before the move, so the drag has begun at the grip. Moving by 40,30 then
    // takes the window from 100,100 to 140,130.
    user->Press(1);
    Settle();
    user->MoveTo(static_cast<int>(grip.x + 40), static_cast<int>(grip.y + 30));
    Settle();
    user->Release(1);
    Settle();
    RECT rc{};
    GetWindowRect(w.GetHWND(), &rc);
    EXPECT_EQ(140, rc.left);
    EXPECT_EQ(130, rc.top);
    int x = 0, y = 0, width = 0, height = 0;
    // The server is asked as well, since the program's own rectangle could change without the
    // native window following it.
    user->Geometry(native, x, y, width, height);
    EXPECT_EQ(140, x);
    EXPECT_EQ(130, y);

    // The bottom right corner, inside the skin's 4 pixel size box.
    user->MoveTo(static_cast<int>(rc.right - 2), static_cast<int>(rc.bottom - 2));
    user->Press(1);
    Settle();
    // The window now ends at 440,330, so the press is at 438,328 and the release at 488,348. That
    // is 50 and 20 further, which makes 300 x 200 into 350 x 220.
    user->MoveTo(static_cast<int>(rc.right + 48), static_cast<int>(rc.bottom + 18));
    Settle();
    user->Release(1);
    Settle();
    EXPECT_EQ(350, w.GetPaintManager().GetClientSize().cx);
    EXPECT_EQ(220, w.GetPaintManager().GetClientSize().cy);
    DestroyWindow(w.GetHWND());
}

TEST_F(X11Window, TheWindowManagersCloseRequestTakesTheClosePath) {
    Open();
    bool deleted = false;
    // Made with new because this window deletes itself when it is closed, as the flag confirms.
    // After the close request w must not be used any more; native is read before that for this
    // reason.
    auto* w = new uitest::TestWindow(kSkin, &deleted, true);
    std::vector<UINT> seen;
    w->onMessage = [&](UINT m, WPARAM wp, LPARAM, bool&) -> LRESULT {
        if ((m == WM_SYSCOMMAND && wp == SC_CLOSE) || m == WM_CLOSE) seen.push_back(m);
        return 0;
    };
    ASSERT_NE(nullptr, w->Create(nullptr, L"closing", WS_POPUP | WS_VISIBLE, 0, 10, 10, 300, 200));
    Settle();
    const XWindow native = NativeOf(w->GetHWND());
    ASSERT_NE(0u, native);
    user->SendCloseRequest(native);
    Settle();
    // The request first comes as the system command and only then as WM_CLOSE, so code that
    // handles SC_CLOSE gets its turn.
    EXPECT_EQ((std::vector<UINT>{WM_SYSCOMMAND, WM_CLOSE}), seen);
    EXPECT_TRUE(deleted);
    EXPECT_EQ(0u, NativeOf(reinterpret_cast<HWND>(1)));
}

TEST_F(X11Window, TheDesktopDpiScalesTheWindowAndTheInput) {
    // Set before Open, so the new window system finds it. A scale of 1 stands for 96 dpi, so 192
    // gives 2.0.
    user->SetResources("Xft.dpi:\t192\n");
    Open();
    EXPECT_EQ(2.0, system->Scale());
    uitest::TestWindow w(kSkin);
    ASSERT_TRUE(Show(w, L"scaled"));
    const XWindow native = NativeOf(w.GetHWND());
    ASSERT_NE(0u, native);
    int x = 0, y = 0, width = 0, height = 0;
    user->Geometry(native, x, y, width, height);
    // Place and size are both doubled: 10,10 and 300 x 200 become 20,20 and 600 x 400.
    EXPECT_EQ((std::vector<int>{20, 20, 600, 400}), (std::vector<int>{x, y, width, height}));
    EXPECT_EQ(0xFF00FF00u, user->PixelAt(native, kButton.x * 2, kButton.y * 2));
    // The window's own coordinates stay logical.
    RECT rc{};
    GetWindowRect(w.GetHWND(), &rc);
    EXPECT_EQ(300, rc.Width());
    // Goes in at server pixel 320,120 and has to be divided back to reach the button's logical
    // place.
    ClickAt(w.GetHWND(), kButton);
    EXPECT_NE(std::find(w.events.begin(), w.events.end(), L"click:btn"), w.events.end());
    DestroyWindow(w.GetHWND());
    user->SetResources("");
}

// ---- The keyboard hooks' keys ------------------------------------------------

struct HookedKey {
    // The part of a hook call the tests compare. The extended flag is needed to tell keys apart
    // that share a scan code, such as the right Ctrl key from the left one.
    UINT message;
    int scan;
    bool extended;
    UINT vk;
    bool operator==(const HookedKey&) const = default;
};

// Used by the test library to print a mismatch. The message is decimal and the codes are
// hexadecimal: the right Ctrl key's press shows as 256:1de/11.
std::ostream& operator<<(std::ostream& out, const HookedKey& k) {
    return out << k.message << ":" << std::hex << k.scan << (k.extended ? "e" : "") << "/" << k.vk << std::dec;
}

TEST_F(X11Window, HooksTakeEveryKeyWithTheServersTimesAndGiveTheKeyboardBack) {
    Open();
    uitest::TestWindow w(kSkin);
    std::vector<UINT> windowKeys;
    w.onMessage = [&](UINT m, WPARAM, LPARAM, bool&) -> LRESULT {
        if (m == WM_KEYDOWN || m == WM_KEYUP || m == WM_CHAR) windowKeys.push_back(m);
        return 0;
    };
    ASSERT_TRUE(Show(w, L"hooked"));
    // A separate record of what the server made, opened before the first key is sent, so the
    // hook's times can be checked against an independent source.
    testsupport::ServerKeyLog log(display.Name());
    ASSERT_TRUE(log.Ok());
    std::vector<HookedKey> keys;
    std::vector<std::uint32_t> times;
    platform::HHOOK hook = platform::InstallKeyboardHook([&](int, UINT m, const platform::KeyEventRecord& e) -> LRESULT {
        keys.push_back({m, e.scanCode, e.extended, e.vkCode});
        if (e.hasTime) times.push_back(e.time);
        // A result other than zero swallows the key; the window's own handler must then see none
        // of them.
        return 1;
    });
    ASSERT_NE(nullptr, hook);
    EXPECT_FALSE(user->KeyboardFree());

    // X key codes (evdev + 8), with pauses the server makes between them.
    constexpr unsigned A = 38, RCTRL = 105, KPENTER = 104, KATAKANA = 98, LALT = 64, F4 = 70, RIGHT = 114;
    const std::vector<std::pair<unsigned, bool>> typed = {
        {A, true},        {A, false},        {RCTRL, true},    {KPENTER, true}, {KPENTER, false}, {RCTRL, false},
        {KATAKANA, true}, {KATAKANA, false}, {LALT, true},     {F4, true},      {F4, false},      {LALT, false},
        {RIGHT, true},    {RIGHT, false},
    };
    unsigned delay = 0;
    for (const auto& [code, press] : typed) {
        user->RawKey(code, press, delay);
        // Gives a different pause before each of the first keys, always below 150 ms: 0, 37, 74,
        // 111, 148, then 185 % 150 = 35.
        delay = (delay + 37) % 150;
    }
    Settle();
    // Twelve entries for fourteen events, as both Katakana events are missing. Keypad Enter has
    // the main Enter key's scan code 0x1C and differs only in the extended flag.
    const std::vector<HookedKey> expected = {
        {WM_KEYDOWN, 0x1E, false, 'A'},      {WM_KEYUP, 0x1E, false, 'A'},
        {WM_KEYDOWN, 0x1D, true, VK_CONTROL}, {WM_KEYDOWN, 0x1C, true, VK_RETURN},
        {WM_KEYUP, 0x1C, true, VK_RETURN},   {WM_KEYUP, 0x1D, true, VK_CONTROL},
        // Katakana has no scan code: dropped. Alt makes system keys, its own release is not one.
        {WM_SYSKEYDOWN, 0x38, false, VK_MENU}, {WM_SYSKEYDOWN, 0x3E, false, VK_F1 + 3},
        {WM_SYSKEYUP, 0x3E, false, VK_F1 + 3}, {WM_KEYUP, 0x38, false, VK_MENU},
        {WM_KEYDOWN, 0x4D, true, VK_RIGHT},  {WM_KEYUP, 0x4D, true, VK_RIGHT},
    };
    EXPECT_EQ(expected, keys);
    EXPECT_TRUE(windowKeys.empty());   // swallowed

    // Each key carries the time the server gave it.
    std::vector<std::uint32_t> serverTimes;
    // Waits for all fourteen events and then leaves out the two Katakana ones, so the list lines
    // up with the twelve times the hook received.
    for (const auto& k : log.WaitFor(typed.size(), 10000)) {
        if (k.code != KATAKANA) serverTimes.push_back(k.time);
    }
    EXPECT_EQ(serverTimes, times);
    ASSERT_EQ(times.size(), expected.size());
    // The second event was sent with a pause of 37 ms, so a smaller gap would mean the times are
    // not those of the key events.
    EXPECT_GE(times[1] - times[0], 37u);

    // A hook that passes a key on leaves it to the focused window.
    platform::HHOOK passing = platform::InstallKeyboardHook(
        [](int code, UINT m, const platform::KeyEventRecord& e) { return platform::CallNextKeyboardHook(nullptr, code, m, e); });
    // Removed only after the passing hook is in, so at least one hook is installed throughout the
    // change.
    platform::RemoveKeyboardHook(hook);
    SetForegroundWindow(w.GetHWND());
    user->RawKey(A, true);
    user->RawKey(A, false);
    Settle();
    // The key passed on is translated as usual, with WM_CHAR between press and release, although
    // the hook still holds the keyboard.
    EXPECT_EQ((std::vector<UINT>{WM_KEYDOWN, WM_CHAR, WM_KEYUP}), windowKeys);
    EXPECT_FALSE(user->KeyboardFree());

    platform::RemoveKeyboardHook(passing);
    // The keyboard is given back with the last hook, not with the first one removed.
    EXPECT_TRUE(user->KeyboardFree());
    DestroyWindow(w.GetHWND());
}

TEST_F(X11Window, AHeldKeyRepeatsAsPressesOnly) {
    Open();
    unsigned delay = 0, interval = 0;
    // Reads the server's present values so that they can be put back at the end.
    user->KeyRepeat(delay, interval);
    std::vector<UINT> messages;
    platform::HHOOK hook = platform::InstallKeyboardHook([&](int, UINT m, const platform::KeyEventRecord&) -> LRESULT {
        messages.push_back(m);
        return 1;
    });
    ASSERT_NE(nullptr, hook);
    // The server's own setting is back before anything here can fail.
    if (!user->SetKeyRepeat(20, 20)) {
        // FAIL leaves the test at once, so the hook has to be removed before it.
        platform::RemoveKeyboardHook(hook);
        FAIL() << "the server has no key repeat to set";
    }
    constexpr unsigned A = 38;
    user->RawKey(A, true);
    // Held for 150 ms with a first repeat after 20 ms and more every 20 ms, there is time for
    // about seven repeats. The check below asks for only one besides the press and the release, so
    // a slow machine still passes.
    user->RawKey(A, false, 150);   // the server repeats the key meanwhile
    Settle();
    platform::RemoveKeyboardHook(hook);
    user->SetKeyRepeat(delay, interval);
    // Repeats come as more presses; a release only at the end. The recorder
    // refuses the repeats, so a held key stays one press.
    ASSERT_GE(messages.size(), 3u);
    // By default X reports each repeat as a release and a press; those extra releases must not
    // reach the hook.
    EXPECT_EQ(std::count(messages.begin(), messages.end(), static_cast<UINT>(WM_KEYUP)), 1);
    EXPECT_EQ(messages.back(), static_cast<UINT>(WM_KEYUP));
}

TEST_F(X11Window, NoHookWhileAnotherClientHoldsTheKeyboard) {
    Open();
    // The user's connection plays the other program: while it holds the keyboard, the program's
    // own request for it is refused.
    ASSERT_TRUE(user->GrabKeyboard());
    platform::DiagnosticsCapture diagnostics;
    auto swallow = [](int, UINT, const platform::KeyEventRecord&) -> LRESULT { return 1; };
    EXPECT_EQ(nullptr, platform::InstallKeyboardHook(swallow));
    // A failed installation leaves no entry behind, so the next attempt starts from nothing.
    EXPECT_EQ(0, platform::InstalledKeyboardHookCount());
    EXPECT_TRUE(diagnostics.Contains("cannot take the keyboard for the key hook: another program holds it"));
    user->UngrabKeyboard();

    platform::HHOOK hook = platform::InstallKeyboardHook(swallow);
    ASSERT_NE(nullptr, hook);
    EXPECT_FALSE(user->KeyboardFree());
    // The window system goes (the display is closed) while the hook is still installed.
    platform::SetWindowSystem(nullptr);
    system.reset();
    // The hold on the keyboard belongs to the connection and ends with it, even though the hook is
    // still installed.
    EXPECT_TRUE(user->KeyboardFree());
    // Removing the hook has to work with no window system set, and it keeps the hook from staying
    // installed for later tests.
    platform::RemoveKeyboardHook(hook);
}

} // namespace
