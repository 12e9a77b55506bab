// The keyboard sleep-time pop-up: opened from the keyboard page's "KbSet"
// button, it keeps the minutes in res/Set.ini and hands them to its owner.
#include "keyboard/page/KBSpecialFuncSet.h"

#include "MainWindowFixture.h"
#include "messages/CustomMessages.h"
#include "platform/Ini.h"
#include "shell/PopupTestSupport.h"
#include "support/UiDriver.h"

#include <chrono>
#include <functional>
#include <thread>

namespace {

using popuptest::CountPopups;
using testsupport::UiDriver;

constexpr const wchar_t* kClass = L"KBSpecialFuncSet";

std::wstring SleepIni(const testsupport::TempProgramFolder& folder) {
    return IniReadString((folder / "res" / "Set.ini").wstring(), L"Set", L"SleepTime", L"<none>");
}

// The pop-up on its own, owned by a window that records what it is sent.
class SleepTimePopupTest : public ::testing::Test {
protected:
    // A test may have destroyed the window already, hence IsWindow. The queue is emptied before
    // counting, so that messages left by the destruction are handled and a pop-up still open
    // afterwards is a real leftover.
    void TearDown() override {
        if (hwnd_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
        PumpMessages();
        EXPECT_EQ(CountPopups(kClass), 0);
    }
    // The pop-up gets the addresses of the two busy flags, not their values, so a test can change
    // them while the window is open.
    CKBSpecialFuncSet& Open() {
        pop_ = new CKBSpecialFuncSet(owner.hwnd, &applyBusy, &slotSwitchPending);
        hwnd_ = pop_->Create(owner.hwnd, kClass, WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, 0, 0, 300, 350);
        EXPECT_NE(hwnd_, nullptr);
        PumpMessages();   // "windowinit"
        return *pop_;
    }
    CControlUI* Control(const wchar_t* name) { return pop_->GetPaintManager().FindControl(name); }
    CSliderUI* Slider() { return static_cast<CSliderUI*>(Control(L"Slider_Sleep_Time")); }
    std::wstring Text(const wchar_t* name) { return Control(name)->GetText().str(); }
    UiDriver Driver() { return UiDriver(pop_->GetPaintManager()); }
    // Replaces the field's text the way a user would: one backspace for each character shown, then
    // the new text, then Return to commit. With "25" shown and "30" wanted, it types two
    // backspaces, "30" and Return.
    void Enter(const std::wstring& text) {
        UiDriver d = Driver();
        d.Click(L"Edit_Sleep_Time");
        d.Type(std::wstring(Text(L"Edit_Sleep_Time").size(), L'\b') + text + L"\r");
    }
    // Maps a fraction of the slider's width to a point at half its height: 0.0 is the left edge,
    // 1.0 the right one, and a slider from 10 to 110 gives x = 60 for 0.5. The cast is needed
    // because braces refuse to narrow a double.
    POINT SliderPoint(double fraction) {
        const RECT r = Slider()->GetPos();
        return POINT{r.left + static_cast<decltype(r.left)>((r.right - r.left) * fraction), (r.top + r.bottom) / 2};
    }
    // The minutes travel in WPARAM, so this list shows both how often the owner was told and what.
    std::vector<WPARAM> Sent() const { return owner.log.WParams(WM_KeyboardSleepTime); }

    popuptest::PopupFolder folder;
    popuptest::Owner owner;
    // Both flags must outlive the window that points to them; TearDown destroys it before the
    // members go.
    SharedIntFlag applyBusy;
    int slotSwitchPending = 0;
    CKBSpecialFuncSet* pop_ = nullptr;
    HWND hwnd_ = nullptr;
};

// The slider runs from 1 to 60: 0 is raised to 1, 900 cut to 60, and text that is no number ends
// at 1 as well. Field, label and slider must agree on the result.
TEST_F(SleepTimePopupTest, OpensOnTheStoredValueClampedIntoTheSlider) {
    struct Case {
        const wchar_t* stored;
        const wchar_t* shown;
    };
    for (const Case& c : {Case{L"25", L"25"}, Case{L"0", L"1"}, Case{L"900", L"60"}, Case{L"junk", L"1"}}) {
        IniWriteString((folder.folder / "res" / "Set.ini").wstring(), L"Set", L"SleepTime", c.stored);
        Open();
        EXPECT_EQ(Text(L"Edit_Sleep_Time"), c.shown) << c.stored;
        EXPECT_EQ(Text(L"Value_Sleep_Time"), c.shown) << c.stored;
        EXPECT_EQ(std::to_wstring(Slider()->GetValue()), c.shown) << c.stored;
        // Showing the stored value, even a corrected one, must not count as a change made by the
        // user.
        EXPECT_TRUE(Sent().empty());
        DestroyWindow(hwnd_);
        PumpMessages();
    }
}

// One window serves all cases, so each entry starts from the previous result and has to replace it
// in the field, the label, the slider and the file.
TEST_F(SleepTimePopupTest, AnEditCommitIsClampedStoredAndAlwaysSent) {
    Open();
    struct Case {
        const wchar_t* typed;
        int busy, switching;
        const wchar_t* result;
    };
    const Case cases[] = {
        {L"30", 0, 0, L"30"},
        {L"75", 0, 0, L"60"},
        {L"0", 0, 0, L"1"},
        {L"abc", 0, 0, L"1"},   // not a number
        {L"12", 1, 0, L"12"},   // sent even while busy: the main window decides
        {L"13", 0, 1, L"13"},
    };
    for (const Case& c : cases) {
        owner.log.Clear();
        applyBusy = c.busy;
        slotSwitchPending = c.switching;
        Enter(c.typed);
        const int value = std::stoi(c.result);
        EXPECT_EQ(Text(L"Edit_Sleep_Time"), c.result) << c.typed;
        EXPECT_EQ(Text(L"Value_Sleep_Time"), c.result) << c.typed;
        EXPECT_EQ(Slider()->GetValue(), value) << c.typed;
        EXPECT_EQ(SleepIni(folder.folder), c.result) << c.typed;
        // Comparing the whole list demands exactly one message, carrying the clamped value: typing
        // 75 sends a single 60.
        EXPECT_EQ(Sent(), std::vector<WPARAM>{static_cast<WPARAM>(value)}) << c.typed;
    }
}

TEST_F(SleepTimePopupTest, ADragStoresEveryStepAndSendsOnceAtItsEndUnlessTheKeyboardIsBusy) {
    Open();
    struct Case {
        int busy, switching;
        bool sent;
    };
    for (const Case& c : {Case{0, 0, true}, Case{1, 0, false}, Case{0, 1, false}}) {
        owner.log.Clear();
        applyBusy = c.busy;
        slotSwitchPending = c.switching;
        UiDriver d = Driver();
        const POINT from = SliderPoint(0.1), mid = SliderPoint(0.5), to = SliderPoint(1.0);
        // The pointer first arrives with no button down, then presses at the same spot; the 1 in
        // the later messages is the flag for a held left button.
        d.Send(WM_MOUSEMOVE, 0, MakeLParam(from.x, from.y));
        d.Send(WM_LBUTTONDOWN, 1, MakeLParam(from.x, from.y));
        d.Send(WM_MOUSEMOVE, 1, MakeLParam(mid.x, mid.y));
        // Read from the slider instead of being written down as a number, so the test does not
        // depend on how a pixel position is rounded to minutes.
        const std::wstring midValue = std::to_wstring(Slider()->GetValue());
        EXPECT_EQ(SleepIni(folder.folder), midValue);   // stored while dragging
        EXPECT_EQ(Text(L"Value_Sleep_Time"), midValue);
        d.Send(WM_MOUSEMOVE, 1, MakeLParam(to.x, to.y));
        // Checked before the button is released: no step of the drag may reach the owner, even
        // when neither flag is set.
        EXPECT_TRUE(Sent().empty());
        d.Send(WM_LBUTTONUP, 0, MakeLParam(to.x, to.y));
        EXPECT_EQ(SleepIni(folder.folder), L"60");
        EXPECT_EQ(Text(L"Edit_Sleep_Time"), L"60");
        // File and field hold 60 in all three cases; a set flag suppresses just the message. This
        // differs from a typed value, which is sent regardless.
        EXPECT_EQ(Sent(), c.sent ? std::vector<WPARAM>{60} : std::vector<WPARAM>{}) << c.busy << c.switching;
        // Takes the slider off 60 again, so the next case has to move it there itself and cannot
        // pass on this one's leftovers.
        Slider()->SetValue(1);
    }
}

using shelltest::MainWindowFixture;

class SleepTimeMainWindowTest : public MainWindowFixture {
protected:
    // Handles messages until the condition holds, for at most ten seconds of real time, and yields
    // when the queue is empty so that other threads can get on. The ASSERT leaves only this
    // function; the calling test carries on after a timeout.
    void WaitFor(const std::function<bool()>& done) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            ASSERT_LT(std::chrono::steady_clock::now(), limit) << "gave up waiting";
            if (PumpMessages() == 0) std::this_thread::yield();
        }
    }
    // The order matters: first the running write to the keyboard ends, then the pop-up goes while
    // its owner still exists, then the base class takes down the main window. Only after that can
    // the count be expected to be zero.
    void TearDown() override {
        if (wnd) WaitFor([&] { return wnd->keyboardPage.applyBusy == 0; });
        if (wnd && wnd->specialFuncWnd) DestroyWindow(wnd->specialFuncWnd->GetHWND());
        MainWindowFixture::TearDown();
        EXPECT_EQ(CountPopups(kClass), 0);
    }
    CPaintManagerUI* Popup() { return popuptest::FindPopup(kClass); }
};

TEST_F(SleepTimeMainWindowTest, KbSetOpensOnePopupUnderTheButtonAPressElsewhereClosesIt) {
    env.PlugDevelopmentDevices();   // without one the no-device overlay covers the button
    CZelMainWnd& w = Open();
    WaitForKeyboardApply();   // and so does the connection's full write, until it ends
    UiDriver d(w.GetPaintManager());
    ASSERT_TRUE(d.Click(L"KbSet"));
    PumpMessages();
    ASSERT_NE(w.specialFuncWnd, nullptr);
    const HWND pop = w.specialFuncWnd->GetHWND();
    RECT main{}, rc{};
    GetWindowRect(hwnd, &main);
    GetWindowRect(pop, &rc);
    const RECT button = Control(L"KbSet")->GetPos();
    // The button's rectangle is relative to the main window, so the window's corner is added to
    // get screen coordinates. The pop-up's top left corner meets the button's bottom left one.
    EXPECT_EQ(rc.left, main.left + button.left);
    EXPECT_EQ(rc.top, main.top + button.bottom);
    EXPECT_EQ(rc.right - rc.left, 300);
    EXPECT_EQ(rc.bottom - rc.top, 350);
    EXPECT_EQ(GetOwnerWindow(pop), hwnd);
    EXPECT_TRUE(w.specialFuncWnd->GetExStyle() & WS_EX_TOOLWINDOW);

    // A press anywhere on the main window closes the pop-up; the click that
    // follows finds it still there and opens no second one.
    d.Click(L"KbSet");
    PumpMessages();
    EXPECT_FALSE(IsWindow(pop));
    EXPECT_EQ(w.specialFuncWnd, nullptr);
    EXPECT_EQ(CountPopups(kClass), 0);

    d.Click(L"KbSet");
    PumpMessages();
    ASSERT_NE(w.specialFuncWnd, nullptr);
    // Closing through the method must leave the button working too: the next click has to open
    // exactly one pop-up again.
    w.CloseSpecialFuncWnd();
    PumpMessages();
    EXPECT_EQ(w.specialFuncWnd, nullptr);
    EXPECT_EQ(CountPopups(kClass), 0);
    d.Click(L"KbSet");
    PumpMessages();
    EXPECT_NE(w.specialFuncWnd, nullptr);
    EXPECT_EQ(CountPopups(kClass), 1);
}

// Follows one value the whole way: slider, settings file, the page's model and finally the
// emulated keyboard.
TEST_F(SleepTimeMainWindowTest, TheSliderEndWritesTheSleepTimeToTheKeyboard) {
    env.PlugDevelopmentDevices();
    CZelMainWnd& w = Open();
    WaitFor([&] { return w.keyboardPage.applyBusy == 0; });   // the start-up apply
    ASSERT_EQ(w.devicePresent, 1);
    LoadKeyboardModel();
    UiDriver(w.GetPaintManager()).Click(L"KbSet");
    PumpMessages();
    CPaintManagerUI* pm = Popup();
    ASSERT_NE(pm, nullptr);
    auto* slider = static_cast<CSliderUI*>(pm->FindControl(L"Slider_Sleep_Time"));
    const RECT r = slider->GetPos();
    const int y = (r.top + r.bottom) / 2;
    // From one pixel inside the left edge to the right edge, which stands for the maximum of 60
    // minutes.
    UiDriver(*pm).Drag(POINT{r.left + 1, y}, POINT{r.right, y});

    EXPECT_EQ(SleepIni(env.folder), L"60");
    EXPECT_EQ(w.keyboardPage.model.sleepTime, 60);
    // The model already holds the new value here, but the device is written by an apply that is
    // still to finish; reading the emulator earlier could show the old time.
    WaitFor([&] { return w.keyboardPage.applyBusy == 0; });
    // The keyboard counts in seconds, the model in minutes: 60 minutes are 3600 seconds.
    EXPECT_EQ(env.emu.Snapshot(0).sleepSeconds, 60 * 60);
}

} // namespace
