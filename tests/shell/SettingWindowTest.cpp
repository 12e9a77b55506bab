// The preferences window on its own, owned by a window that records what it is
// sent: what each control writes into res/Set.ini and hands to its owner, and
// the start-with-the-session entry it keeps.
#include "preferences/Setting.h"

#include "messages/CustomMessages.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Ini.h"
#include "platform/Process.h"
#include "preferences/AutoStartEntry.h"
#include "shell/PopupTestSupport.h"
#include "shell/ShellTestSupport.h"
#include "support/UiDriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using popuptest::CountPopups;
using testsupport::LoggedMessage;
using testsupport::UiDriver;

// Drives a single Setting window without the main window. Open creates it under an owner that logs
// its messages; a test then clicks or types through UiDriver and compares Set.ini, the controls
// and the owner's log. Ini keys, closeOption and remind have to be set before Open, because the
// window takes them over as it opens. The clock is virtual, so delayed sends happen only when a
// test advances it.
class SettingWindowTest : public ::testing::Test {
protected:
    // Only the config home is made here. The autostart folder below it is left out, so a test can
    // tell whether the window wrote anything there.
    void SetUp() override { fs::create_directories(configHome.Path()); }
    // Some tests close the window themselves, hence the IsWindow check. An open one has to go
    // before the fixture's members do, since it holds pointers to applyBusy and slotSwitchPending.
    void TearDown() override {
        if (hwnd_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
        PumpMessages();
        EXPECT_EQ(CountPopups(L"setting"), 0);
    }
    // Replaces a window that is still open, so calling it twice in a test shows what a fresh
    // window reads back from the file. The pointers and the close settings are set before Create
    // because "windowinit" already runs in the pump that follows. The log is cleared last, leaving
    // a test with just the messages of its own actions.
    Setting& Open() {
        if (hwnd_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
        PumpMessages();
        wnd_ = new Setting;
        wnd_->keyboardApplyBusy = &applyBusy;
        wnd_->keyboardSlotSwitchPending = &slotSwitchPending;
        wnd_->closeOption = closeOption;
        wnd_->remind = remind;
        hwnd_ = wnd_->Create(owner.hwnd, L"setting", WS_POPUP | WS_VISIBLE, 0);
        EXPECT_NE(hwnd_, nullptr);
        PumpMessages();   // "windowinit"
        owner.log.Clear();
        return *wnd_;
    }
    std::wstring IniPath() const { return (folder.folder / "res" / "Set.ini").wstring(); }
    std::wstring Ini(const wchar_t* key) const { return IniReadString(IniPath(), L"Set", key, L"<none>"); }
    void SetIni(const wchar_t* key, const wchar_t* value) const { IniWriteString(IniPath(), L"Set", key, value); }
    CControlUI* Control(const wchar_t* name) { return wnd_->GetPaintManager().FindControl(name); }
    bool Selected(const wchar_t* name) { return static_cast<COptionUI*>(Control(name))->IsSelected(); }
    std::wstring Text(const wchar_t* name) { return Control(name)->GetText().str(); }
    UiDriver Driver() { return UiDriver(wnd_->GetPaintManager()); }
    // Shows the page of the window that holds the control, as a user would.
    void Page(const wchar_t* tab) { ASSERT_TRUE(Driver().Click(tab)); }
    // Deletes the old text with one backspace per character before typing: over "60", the text
    // "25" is sent as two backspaces, 2, 5 and Return. With returnKey false the text is typed but
    // not confirmed.
    void Enter(const wchar_t* edit, const std::wstring& text, bool returnKey = true) {
        UiDriver d = Driver();
        ASSERT_TRUE(d.Click(edit));
        d.Type(std::wstring(Text(edit).size(), L'\b') + text + (returnKey ? L"\r" : L""));
    }
    // Keeps the order of the log, so back() is the latest message of that kind.
    std::vector<LoggedMessage> Sent(UINT msg) const {
        std::vector<LoggedMessage> out;
        for (const LoggedMessage& m : owner.log.Messages()) {
            if (m.msg == msg) out.push_back(m);
        }
        return out;
    }
    // A point at the given fraction of the control's width, halfway down. With left 100 and right
    // 300, 0.5 gives x = 200; fractions of a pixel are cut off.
    POINT SliderPoint(const wchar_t* name, double fraction) {
        const RECT r = Control(name)->GetPos();
        return POINT{r.left + static_cast<decltype(r.left)>((r.right - r.left) * fraction), (r.top + r.bottom) / 2};
    }
    fs::path Entry() const { return configHome.Path() / "autostart" / "periconf.desktop"; }

    platform::ScopedVirtualClock clock;
    popuptest::PopupFolder folder;
    popuptest::Owner owner;
    testsupport::TempDir configHome;
    // Has to be declared after configHome, whose path it reads while the members are being built.
    shelltest::ScopedEnv configEnv{"XDG_CONFIG_HOME", configHome.Path().string()};
    // The window sees this and slotSwitchPending through pointers, so a test can change them while
    // it is open and play the part of a keyboard being written.
    std::atomic<int> applyBusy{0};
    int slotSwitchPending = 0;
    int closeOption = 0;
    int remind = 1;
    Setting* wnd_ = nullptr;
    HWND hwnd_ = nullptr;
};

TEST_F(SettingWindowTest, OpensOnWhatTheFileHolds) {
    // Only the first element spells out std::pair; that gives the list its element type, and the
    // others convert to it. AutomaticallyHideEn is 7 to show that a switch counts as on for a
    // value other than 1, and the two times lie outside their ranges: 75 is shown as 60 and 0 as
    // 1.
    for (auto [key, value] : {std::pair{L"Language", L"4"}, {L"AutomaticallyOpenEn", L"1"}, {L"AutomaticallyHideEn", L"7"},
                              {L"DpiPopEn", L"0"}, {L"OverallLightControlEn", L"1"}, {L"SavePowerSelect", L"1"},
                              {L"StraightLineCorrectEn", L"1"}, {L"RippleCtrlEn", L"0"}, {L"LODHeight", L"1"},
                              {L"SleepTime", L"75"}, {L"PDTime", L"0"}}) {
        SetIni(key, value);
    }
    // These two reach the window from its opener rather than from the [Set] keys: 1 selects Exit,
    // and 0 leaves the reminder box clear.
    closeOption = 1;
    remind = 0;
    Setting& s = Open();
    EXPECT_EQ(Control(L"btn_language")->GetText().str(), L"Deutsch");
    EXPECT_TRUE(Selected(L"opt_automaticallyOpen"));
    EXPECT_TRUE(Selected(L"opt_automaticallyHide"));
    // Hidden start can be chosen only while starting with the session is on; the second window
    // below has both off and shows the option disabled.
    EXPECT_TRUE(Control(L"opt_automaticallyHide")->IsEnabled());
    EXPECT_FALSE(Selected(L"opt_dpipopck"));
    EXPECT_TRUE(Selected(L"opt_lightmode"));
    EXPECT_TRUE(Selected(L"intell_save_power"));
    EXPECT_TRUE(Selected(L"StraightLineCorrection"));
    EXPECT_FALSE(Selected(L"RippleControlEn"));
    EXPECT_TRUE(Selected(L"opt_LODHeight_High"));
    // Out-of-range times are shown clamped into their sliders.
    EXPECT_EQ(Text(L"Edit_Sleep_Time"), L"60");
    EXPECT_EQ(static_cast<CSliderUI*>(Control(L"Slider_Sleep_Time"))->GetValue(), 60);
    EXPECT_EQ(Text(L"Value_PD_Time"), L"1");
    EXPECT_TRUE(Selected(L"Exit"));
    EXPECT_FALSE(Selected(L"Minimize"));
    EXPECT_FALSE(Selected(L"RemindAgain"));
    // No device answers: no count rather than a made-up one.
    EXPECT_EQ(Text(L"ChargeCntLabel"), L"-");
    EXPECT_EQ(s.dpiPopEn, 0);
    // Opening sends nothing, the language list included.
    EXPECT_TRUE(owner.log.Messages().empty());

    SetIni(L"AutomaticallyOpenEn", L"0");
    SetIni(L"AutomaticallyHideEn", L"0");
    Open();
    EXPECT_FALSE(Selected(L"opt_automaticallyOpen"));
    EXPECT_FALSE(Control(L"opt_automaticallyHide")->IsEnabled());
}

TEST_F(SettingWindowTest, TheTogglesWriteTheFileAndAFreshWindowShowsThem) {
    SetIni(L"DpiPopEn", L"1");
    SetIni(L"OverallLightControlEn", L"0");
    Open();
    ASSERT_TRUE(Driver().Click(L"opt_dpipopck"));
    EXPECT_EQ(Ini(L"DpiPopEn"), L"0");
    EXPECT_FALSE(Selected(L"opt_dpipopck"));
    // opt_lightmode lies on another page than opt_dpipopck, and a click needs the page in view.
    Page(L"opt_more");
    ASSERT_TRUE(Driver().Click(L"opt_lightmode"));
    EXPECT_EQ(Ini(L"OverallLightControlEn"), L"1");
    // The window keeps the choices when its pages are changed.
    Page(L"opt_routine");
    EXPECT_FALSE(Selected(L"opt_dpipopck"));
    Page(L"opt_more");
    EXPECT_TRUE(Selected(L"opt_lightmode"));

    // A new window has nothing but the file to go by, so the choices seen here prove that they
    // were stored.
    Open();
    EXPECT_FALSE(Selected(L"opt_dpipopck"));
    EXPECT_TRUE(Selected(L"opt_lightmode"));
    // Clicks once more from off, so that both directions of the switch are covered.
    ASSERT_TRUE(Driver().Click(L"opt_dpipopck"));
    EXPECT_EQ(Ini(L"DpiPopEn"), L"1");
}

TEST_F(SettingWindowTest, TheMousePowerOptionsAreStoredAndSent) {
    Open();
    Page(L"opt_more");
    UiDriver d = Driver();
    ASSERT_TRUE(d.Click(L"intell_save_power"));
    EXPECT_EQ(Ini(L"SavePowerSelect"), L"1");
    ASSERT_TRUE(d.Click(L"RippleControlEn"));
    EXPECT_EQ(Ini(L"RippleCtrlEn"), L"1");
    // Ripple control and straight-line correction are separate switches: turning one on leaves the
    // other at 0.
    EXPECT_EQ(Ini(L"StraightLineCorrectEn"), L"0");
    ASSERT_TRUE(d.Click(L"StraightLineCorrection"));
    EXPECT_EQ(Ini(L"StraightLineCorrectEn"), L"1");
    ASSERT_TRUE(d.Click(L"opt_LODHeight_High"));
    EXPECT_EQ(Ini(L"LODHeight"), L"1");
    EXPECT_EQ(Sent(WM_SetSavePower), (std::vector<LoggedMessage>{{WM_SetSavePower, 1, 0}}));
    // wParam carries straight-line correction and lParam ripple control, so one message always
    // holds both states. Ripple control was clicked first, giving 0, 1; the correction then gives
    // 1, 1.
    EXPECT_EQ(Sent(WM_SetLineCorrection),
              (std::vector<LoggedMessage>{{WM_SetLineCorrection, 0, 1}, {WM_SetLineCorrection, 1, 1}}));
    EXPECT_EQ(Sent(WM_SetLodHeight), (std::vector<LoggedMessage>{{WM_SetLodHeight, 1, 0}}));

    // A third option of the group leaves the value where it was, but it is
    // written and sent again.
    auto* third = new COptionUI;
    third->SetName(L"opt_LODHeight_Third");
    third->SetGroup(L"LODHeight");
    // The container owns the option from here on, so the test does not delete it.
    static_cast<CContainerUI*>(Control(L"setting_page_more"))->Add(third);
    // Here the second argument is true: the notification is what makes the window store and send
    // the height again.
    third->Selected(true, true);
    EXPECT_EQ(Ini(L"LODHeight"), L"1");
    EXPECT_EQ(Sent(WM_SetLodHeight).size(), 2u);
    EXPECT_EQ(Sent(WM_SetLodHeight).back().wParam, 1u);
}

TEST_F(SettingWindowTest, TypedTimesAreClampedStoredAndSentOnce) {
    struct Case {
        const wchar_t* edit;
        const wchar_t* typed;
        const wchar_t* shown;
    };
    Open();
    Page(L"opt_more");
    // Within a field, successive cases end on different values (1, 60, 25, then 120, 1, 45), so a
    // result left over from the case before cannot pass.
    for (const Case& c : {Case{L"Edit_Sleep_Time", L"0", L"1"}, Case{L"Edit_Sleep_Time", L"75", L"60"},
                          Case{L"Edit_Sleep_Time", L"25", L"25"}, Case{L"Edit_PD_Time", L"500", L"120"},
                          Case{L"Edit_PD_Time", L"0", L"1"}, Case{L"Edit_PD_Time", L"45", L"45"}}) {
        owner.log.Clear();
        Enter(c.edit, c.typed);
        // Compared as a string, since comparing the two literals directly would compare addresses.
        const bool sleep = std::wstring(c.edit) == L"Edit_Sleep_Time";
        EXPECT_EQ(Text(c.edit), c.shown) << c.typed;
        EXPECT_EQ(Text(sleep ? L"Value_Sleep_Time" : L"Value_PD_Time"), c.shown) << c.typed;
        // The slider must follow the clamped value, not the typed one: 500 in the power-down field
        // leaves it at 120.
        EXPECT_EQ(std::to_wstring(static_cast<CSliderUI*>(Control(sleep ? L"Slider_Sleep_Time" : L"Slider_PD_Time"))->GetValue()), c.shown);
        EXPECT_EQ(Ini(sleep ? L"SleepTime" : L"PDTime"), c.shown) << c.typed;
        const UINT msg = sleep ? WM_SetSleepTime : WM_SetPowerDownTime;
        ASSERT_EQ(Sent(msg).size(), 1u) << c.typed;
        EXPECT_EQ(std::to_wstring(Sent(msg)[0].wParam), c.shown);
        // The focus leaving after Return hands over nothing new.
        ASSERT_TRUE(Driver().Click(L"label_charge_count"));
        // These two clicks just move the focus in and out of the edits, so their results are not
        // checked. A field that sent its value again on losing the focus would raise the count to
        // 2.
        Driver().Click(L"Edit_Sleep_Time");
        Driver().Click(L"Edit_PD_Time");
        EXPECT_EQ(Sent(msg).size(), 1u) << c.typed;
    }
}

TEST_F(SettingWindowTest, ADragStoresEveryStepAndSendsItsEndOnceTheKeyboardIsFree) {
    Open();
    Page(L"opt_more");
    UiDriver d = Driver();
    // The drag ends where the button is released, at half the width. The file, the edit and the
    // single message must agree on that value, however many steps lay between.
    d.Drag(SliderPoint(L"Slider_Sleep_Time", 0.1), SliderPoint(L"Slider_Sleep_Time", 0.5));
    const std::wstring first = Ini(L"SleepTime");
    EXPECT_EQ(Text(L"Edit_Sleep_Time"), first);
    EXPECT_EQ(Sent(WM_SetSleepTime).size(), 1u);
    EXPECT_EQ(std::to_wstring(Sent(WM_SetSleepTime)[0].wParam), first);

    // While the keyboard is written the file changes but nothing goes out...
    applyBusy = 1;
    owner.log.Clear();
    d.Drag(SliderPoint(L"Slider_Sleep_Time", 0.5), SliderPoint(L"Slider_Sleep_Time", 0.9));
    const std::wstring second = Ini(L"SleepTime");
    EXPECT_NE(second, first);
    EXPECT_TRUE(Sent(WM_SetSleepTime).empty());
    // Three retry periods pass while the flag is still set, so a retry that ignored it would show
    // up as a message.
    clock->Advance(SETTING_RETRY_MS * 3);
    PumpMessages();
    EXPECT_TRUE(Sent(WM_SetSleepTime).empty());
    // ...and once it is free the last value follows, once.
    applyBusy = 0;
    // One period is enough for the waiting value to go out; the three after it show that the retry
    // has ended and does not send it twice.
    clock->Advance(SETTING_RETRY_MS);
    PumpMessages();
    clock->Advance(SETTING_RETRY_MS * 3);
    PumpMessages();
    ASSERT_EQ(Sent(WM_SetSleepTime).size(), 1u);
    EXPECT_EQ(std::to_wstring(Sent(WM_SetSleepTime)[0].wParam), second);
}

TEST_F(SettingWindowTest, StartWithTheSessionAndHiddenStartKeepTheEntry) {
    Open();
    UiDriver d = Driver();
    ASSERT_TRUE(d.Click(L"opt_automaticallyOpen"));
    ASSERT_TRUE(fs::exists(Entry()));
    const std::string exec = autostart::ExecLine(platform::GetExecutablePath(), {});
    // The line break belongs to the search text: it matches only if nothing follows the program,
    // so an entry already carrying -silent would fail here.
    EXPECT_NE(testsupport::ReadFile(Entry()).find("Exec=" + exec + "\n"), std::string::npos);
    EXPECT_EQ(Ini(L"AutomaticallyOpenEn"), L"1");
    EXPECT_TRUE(Control(L"opt_automaticallyHide")->IsEnabled());

    ASSERT_TRUE(d.Click(L"opt_automaticallyHide"));
    // Turning on hidden start rewrites the existing entry with the extra argument.
    EXPECT_NE(testsupport::ReadFile(Entry()).find("Exec=" + autostart::ExecLine(platform::GetExecutablePath(), {L"-silent"}) + "\n"),
              std::string::npos);
    EXPECT_EQ(Ini(L"AutomaticallyHideEn"), L"1");

    // Off while hidden start is on: the entry goes and hidden start with it.
    ASSERT_TRUE(d.Click(L"opt_automaticallyOpen"));
    EXPECT_FALSE(fs::exists(Entry()));
    EXPECT_FALSE(Selected(L"opt_automaticallyOpen"));
    EXPECT_FALSE(Selected(L"opt_automaticallyHide"));
    EXPECT_FALSE(Control(L"opt_automaticallyHide")->IsEnabled());
    EXPECT_EQ(Ini(L"AutomaticallyOpenEn"), L"0");
    EXPECT_EQ(Ini(L"AutomaticallyHideEn"), L"0");
}

TEST_F(SettingWindowTest, AnEntryThatCannotBeWrittenIsNotShownAsOn) {
    // Names that cannot serve as a plain file name: an empty one, two with a path separator and
    // one starting with a dot.
    for (const wchar_t* name : {L"", L"../escape", L"a/b", L".hidden"}) {
        SetIni(L"SoftName", name);
        SetIni(L"AutomaticallyOpenEn", L"0");
        Open();
        ASSERT_TRUE(Driver().Click(L"opt_automaticallyOpen"));
        // The click itself switches the option on, so the window has to take it back once writing
        // the entry fails, and leave the key at 0.
        EXPECT_FALSE(Selected(L"opt_automaticallyOpen")) << name;
        EXPECT_FALSE(Control(L"opt_automaticallyHide")->IsEnabled()) << name;
        EXPECT_EQ(Ini(L"AutomaticallyOpenEn"), L"0") << name;
    }
    // The existence test comes first because is_empty throws for a folder that is not there.
    EXPECT_TRUE(!fs::exists(configHome.Path() / "autostart") || fs::is_empty(configHome.Path() / "autostart"));
    // Seen from the autostart folder, "../escape" would land one level up, directly in the config
    // home.
    EXPECT_FALSE(fs::exists(configHome.Path() / "escape.desktop"));
}

TEST_F(SettingWindowTest, TheCloseChoiceAndTheReminderGoToTheOwner) {
    Open();
    UiDriver d = Driver();
    ASSERT_TRUE(d.Click(L"Exit"));
    EXPECT_TRUE(Selected(L"Exit"));
    EXPECT_FALSE(Selected(L"Minimize"));
    ASSERT_TRUE(d.Click(L"Minimize"));
    // Each message changes one setting and passes -1 for the other. Here wParam is the close
    // choice, 1 for Exit and 0 for Minimize, and the reminder is left alone; for the reminder
    // below the roles are swapped.
    EXPECT_EQ(Sent(WM_SaveCloseConfig), (std::vector<LoggedMessage>{{WM_SaveCloseConfig, 1, static_cast<LPARAM>(-1)},
                                                                     {WM_SaveCloseConfig, 0, static_cast<LPARAM>(-1)}}));
    owner.log.Clear();
    // A ticked box means asking again: clearing it stops asking.
    ASSERT_TRUE(Selected(L"RemindAgain"));
    // The box starts ticked, so the two clicks send 0 and then 1.
    ASSERT_TRUE(d.Click(L"RemindAgain"));
    ASSERT_TRUE(d.Click(L"RemindAgain"));
    PumpMessages();   // posted
    EXPECT_EQ(Sent(WM_SaveCloseConfig), (std::vector<LoggedMessage>{{WM_SaveCloseConfig, static_cast<WPARAM>(-1), 0},
                                                                     {WM_SaveCloseConfig, static_cast<WPARAM>(-1), 1}}));
}

TEST_F(SettingWindowTest, TheLanguageListSendsTheChosenCode) {
    std::wstring code;
    // The text is copied inside the handler because the pointer in wParam may not be kept; reading
    // it from the log afterwards would be too late.
    owner.log.On(WM_SetLanguage, [&](HWND, WPARAM wParam, LPARAM) {
        code = reinterpret_cast<const wchar_t*>(wParam);   // good only while it is handled
        return LRESULT{0};
    });
    Open();
    ASSERT_TRUE(Driver().Select(L"btn_language", 4));
    EXPECT_EQ(code, L"lan_de");
    EXPECT_EQ(Sent(WM_SetLanguage).size(), 1u);
}

TEST_F(SettingWindowTest, TheUpdateButtonAsksTheOwnerAndCloses) {
    Open();
    Page(L"opt_about");
    ASSERT_TRUE(Driver().Click(L"btn_update"));
    // Checked before the pump: the owner is asked first, and the window is gone once the remaining
    // messages have run.
    EXPECT_EQ(Sent(WM_CheckUpdate), (std::vector<LoggedMessage>{{WM_CheckUpdate, 1, 0}}));
    PumpMessages();
    EXPECT_FALSE(IsWindow(hwnd_));
}

TEST_F(SettingWindowTest, TheCloseButtonTellsTheOwner) {
    Open();
    ASSERT_TRUE(Driver().Click(L"btn_close"));
    PumpMessages();
    EXPECT_EQ(Sent(WM_SettingClosed).size(), 1u);
}

TEST_F(SettingWindowTest, ALinkOpensItsAddressWithTheDesktopsOpener) {
    // Collects the program starts, so the test can compare program and arguments.
    platform::RecordingProcesses processes;
    SetIni(L"link_website", L"https://example.org/help?a=1&b=2");
    SetIni(L"link_manual", L"file:///etc/passwd");
    Open();
    Page(L"opt_about");
    ASSERT_TRUE(Driver().Click(L"link_website"));
    // An address the window may not open is not offered at all.
    EXPECT_FALSE(Control(L"link_manual")->IsVisible());
    static_cast<COptionUI*>(Control(L"opt_about"))->Selected(true, false);
    // Shown by force to check the click as well: even on a visible link, the file address must
    // start nothing, so the count below stays at 1.
    Control(L"link_manual")->SetVisible(true);
    ASSERT_TRUE(Driver().Click(L"link_manual"));
    const auto calls = processes.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].program, "xdg-open");
    // The whole address arrives as one argument, its & untouched.
    EXPECT_EQ(calls[0].args, std::vector<std::string>{"https://example.org/help?a=1&b=2"});
}

TEST(SettingLinks, OnlyPlainWebAddressesOpen) {
    struct Case {
        const wchar_t* address;
        bool opens;
    };
    for (const Case& c : {Case{L"https://example.org/help", true}, Case{L"HTTP://example.org", true},
                          Case{L"", false}, Case{L"file:///etc/passwd", false}, Case{L"-x", false},
                          Case{L"javascript:alert(1)", false}, Case{L"https://a b", false},
                          Case{L"https://a\nb", false}, Case{L"https://", false}, Case{L"https:///x", false},
                          Case{L"/usr/bin/xterm", false}, Case{L"https://ex\u00e4mple.org", false}}) {
        EXPECT_EQ(IsOpenableLink(c.address), c.opens) << std::wstring(c.address).size();
    }
}

TEST(SettingLanguages, EveryIndexHasItsCode) {
    EXPECT_EQ(LanguageCodeForIndex(0), L"lan_cn");
    EXPECT_EQ(LanguageCodeForIndex(3), L"lan_bili");
    EXPECT_EQ(LanguageCodeForIndex(22), L"lan_sl");
    EXPECT_EQ(LanguageCodeForIndex(23), L"lan_en");
    // An index below the list gets the English code, the same as index 23, instead of an empty
    // string.
    EXPECT_EQ(LanguageCodeForIndex(-1), L"lan_en");
}

} // namespace
