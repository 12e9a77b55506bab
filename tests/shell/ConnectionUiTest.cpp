// The connection display: icon, charging mark and battery bar per link kind,
// the page buttons, the battery timers and the box shown while no device can
// be reached, driven by the status queries against the emulated devices.
#include "messages/CustomMessages.h"
#include "shell/MainWindowFixture.h"
#include "shell/MsgWnd.h"
#include "shell/ShellTestSupport.h"

#include "platform/KeyboardHook.h"
#include "support/UiDriver.h"


#include <tuple>

namespace {

using shelltest::MainWindowFixture;

class ConnectionUiTest : public MainWindowFixture {
protected:
    // The development keyboard by cable is catalogue record 0, the same keyboard
    // through its receiver record 1. Added, not yet plugged.
    void AddDevices() {
        std::tie(cableId, receiverId) = env.AddDevelopmentDevices();
    }
    std::wstring Icon() { return Control(L"connect_state")->GetBkImage().str(); }
    bool Enabled(const wchar_t* name) { return Control(name)->IsEnabled(); }
    // Live no-device boxes (other boxes, such as "Bluetooth unavailable", are not counted).
    int Boxes() const {
        int n = 0;
        for (CPaintManagerUI* pm : CPaintManagerUI::GetPaintManagers()) {
            HWND h = pm->GetPaintWindow();
            if (h && IsWindow(h) && GetWindowClass(h) == L"MsgWnd" && pm->FindControl(L"MessageTextNoDevice")) ++n;
        }
        return n;
    }
    // The first live box of any kind other than those given.
    static CPaintManagerUI* AnyBox(const std::vector<HWND>& except = {}) {
        for (CPaintManagerUI* pm : CPaintManagerUI::GetPaintManagers()) {
            HWND h = pm->GetPaintWindow();
            if (h && IsWindow(h) && GetWindowClass(h) == L"MsgWnd" &&
                std::find(except.begin(), except.end(), h) == except.end()) {
                return pm;
            }
        }
        return nullptr;
    }
    CPaintManagerUI* Box() const {
        CMsgWnd* box = wnd->LiveMsgWnd();
        return box ? &box->GetPaintManager() : nullptr;
    }
    std::wstring BoxText(const wchar_t* name) const { return Box()->FindControl(name)->GetText().str(); }
    bool BoxShows(const wchar_t* name) const { return Box()->FindControl(name)->IsVisible(); }
    bool Overlay() { return Control(L"tranWnd")->IsVisible(); }

    int cableId = -1;
    int receiverId = -1;
};

const std::wstring kWirelessText =
    L"The wireless keyboard is not connected.\nSwitch the keyboard on,\ncheck that the receiver is plugged in,\n"
    L"or press a key to wake the keyboard.";

struct LinkCase {
    const char* name;
    bool cable;   // the keyboard by cable (record 0), else through its receiver (record 1)
    bool online;
    int battery;
    bool charging;
    const wchar_t* icon;
    bool charge;   // "in_charge" shown
    bool low;      // the bar in the low colour
    const wchar_t* level;
    bool reachable;
};

const LinkCase kLinkCases[] = {
    {"CableCountsAsCharging", true, true, 80, false, L"res/Home/UsbConnect.png", true, false, L"80", true},
    {"CableAtTheLowMark", true, true, 25, false, L"res/Home/UsbConnect.png", true, true, L"25", true},
    {"ReceiverJustAboveTheMark", false, true, 26, false, L"res/Home/2.4GConnect.png", false, false, L"26", true},
    {"ReceiverCharging", false, true, 60, true, L"res/Home/2.4GConnect.png", true, false, L"60", true},
    {"ReceiverLevelCapped", false, true, 127, false, L"res/Home/2.4GConnect.png", false, false, L"100", true},
    {"ReceiverKeyboardAsleep", false, false, 50, true, L"res/Home/2.4GNoConnect.png", false, false, L"50", false},
};

class LinkDisplayTest : public ConnectionUiTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(LinkDisplayTest, ShowsItsIconChargingMarkBatteryAndButtons) {
    const LinkCase& c = GetParam();
    AddDevices();
    const int id = c.cable ? cableId : receiverId;
    env.emu.Modify(id, [&](emulator::DeviceState& s) {
        s.online = c.online;
        s.battery = static_cast<std::uint8_t>(c.battery);
        s.charging = c.charging;
    });
    env.emu.Plug(id);
    CZelMainWnd& w = Open();
    WaitForKeyboardApply();   // the start-up's, when the device answers
    Send(WM_KeyboardBattery, 1, 1);
    WaitForKeyboardApply();

    EXPECT_EQ(Icon(), c.icon);
    EXPECT_EQ(Control(L"in_charge")->IsVisible(), c.charge);
    EXPECT_EQ(Control(L"battery_Text")->GetText(), c.level);
    auto* bar = static_cast<CProgressUI*>(Control(L"battery_progress"));
    auto* colours = static_cast<CProgressUI*>(Control(L"battery_progress2"));
    EXPECT_EQ(bar->GetForeColor(), c.low ? colours->GetForeColor() : colours->GetBkColor());
    EXPECT_EQ(w.devicePresent != 0, c.reachable);
    EXPECT_EQ(Enabled(L"btn_Mac"), c.reachable);
    EXPECT_EQ(Enabled(L"ver_mousepage"), c.reachable);
    EXPECT_EQ(HasTimer(hwnd, KEYBOARD_BATTERY_TIMER), c.reachable);
    EXPECT_EQ(Boxes(), c.reachable ? 0 : 1);
    if (!c.reachable) {
        // The receiver answers for a keyboard that does not.
        EXPECT_EQ(BoxText(L"MessageTitle"), L"Tip");
        EXPECT_EQ(BoxText(L"MessageTextWirelessUnconnect"), kWirelessText);
        EXPECT_TRUE(BoxShows(L"MessageTextWirelessUnconnect"));
        EXPECT_FALSE(BoxShows(L"MessageTextNoDevice"));
        EXPECT_EQ(w.keyboardPage.deviceStatus, -1);
    }
}

INSTANTIATE_TEST_SUITE_P(Links, LinkDisplayTest, ::testing::ValuesIn(kLinkCases),
                         [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

TEST_F(ConnectionUiTest, WithoutADeviceOneBoxStaysUntilADeviceArrives) {
    AddDevices();
    CZelMainWnd& w = Open();   // the start-up's query finds nothing

    EXPECT_EQ(Icon(), L"res/Home/UsbConnect.png");
    EXPECT_FALSE(Control(L"in_charge")->IsVisible());
    EXPECT_FALSE(Enabled(L"btn_Mac"));
    EXPECT_FALSE(Enabled(L"btn_kb"));
    EXPECT_TRUE(Overlay());
    ASSERT_EQ(Boxes(), 1);
    EXPECT_EQ(BoxText(L"MessageTextNoDevice"), L"No device is connected.");
    EXPECT_TRUE(BoxShows(L"MessageTextNoDevice"));
    EXPECT_FALSE(BoxShows(L"MessageTextWirelessUnconnect"));
    // On the window it was taken from, and the rectangle is taken afresh next time.
    RECT main{}, box{};
    GetWindowRect(hwnd, &main);
    GetWindowRect(Box()->GetPaintWindow(), &box);
    EXPECT_EQ(box.left + box.Width() / 2, main.left + main.Width() / 2);
    EXPECT_EQ(box.top + box.Height() / 2, main.top + main.Height() / 2);
    EXPECT_EQ(w.savedWindowRect.Width(), 0);

    // Losses in a row replace the box; there is never a second one.
    Send(WM_RefreshConnectionState);
    Send(WM_RefreshConnectionState);
    PumpMessages();
    EXPECT_EQ(Boxes(), 1);

    // The keyboard arrives: the hot-plug query closes the box and gives the page buttons back.
    env.emu.Plug(cableId);
    // The keyboard gets the page's configuration, written by the apply worker on its own thread.
    EXPECT_EQ(w.keyboardPage.fullApply, 1);
    WaitForKeyboardApply();
    EXPECT_EQ(Boxes(), 0);
    EXPECT_EQ(w.LiveMsgWnd(), nullptr);
    EXPECT_FALSE(Overlay());
    EXPECT_TRUE(Enabled(L"btn_Mac"));
    EXPECT_TRUE(Enabled(L"btn_kb"));
    EXPECT_TRUE(Control(L"in_charge")->IsVisible());
    EXPECT_TRUE(HasTimer(hwnd, KEYBOARD_BATTERY_TIMER));
}

TEST_F(ConnectionUiTest, TheBoxClosedByItsCloseButtonHidesToTheTrayAndLaterLossesStayQuiet) {
    CZelMainWnd& w = Open();
    ASSERT_EQ(Boxes(), 1);
    testsupport::UiDriver box(*Box());
    ASSERT_TRUE(box.Click(L"closebtn"));
    PumpMessages();
    EXPECT_EQ(Boxes(), 0);
    EXPECT_EQ(w.LiveMsgWnd(), nullptr);
    EXPECT_EQ(w.hiddenToTray, 1);
    EXPECT_FALSE(IsWindowVisible(hwnd));

    // Hidden in the tray a lost device only changes the display.
    Control(L"btn_Mac")->SetEnabled(true);
    env.diagnostics.Clear();
    Send(WM_RefreshConnectionState);
    PumpMessages();
    EXPECT_EQ(Boxes(), 0);
    EXPECT_FALSE(Enabled(L"btn_Mac"));
}

TEST_F(ConnectionUiTest, ALossSeenByTheStatusQueryEndsARecordingAndKeepsWhatWasRecorded) {
    // The keyboard through its receiver; it goes out of range while a macro is recorded.
    AddDevices();
    env.emu.Plug(receiverId);
    CZelMainWnd& w = Open();
    WaitForKeyboardApply();
    ASSERT_EQ(w.devicePresent, 1);
    MacroPage& page = w.macroPage;
    MacroEntry entry;
    entry.macroName = L"M";
    page.store.groups = {MacroGroup{L"G0", L"Group", {entry}}};
    page.store.RebuildMacroJson();
    page.store.SelectMacro(0, 0);
    page.currentGroup = 0;
    page.currentMacro = 0;
    page.StartRecording();
    ASSERT_TRUE(page.IsRecording());
    for (UINT m : {WM_KEYDOWN, WM_KEYUP}) {
        clock->Advance(50);
        EXPECT_TRUE(platform::InjectKeyEvent(m, {0, 0x1E, false, 0}));   // A
        PumpMessages();
    }

    env.emu.Modify(receiverId, [](emulator::DeviceState& s) { s.online = false; });
    Send(WM_KeyboardBattery, 1, 1);
    PumpMessages();

    EXPECT_EQ(w.devicePresent, 0);
    EXPECT_FALSE(page.IsRecording());
    EXPECT_EQ(platform::InstalledKeyboardHookCount(), 0);
    EXPECT_FALSE(platform::InjectKeyEvent(WM_KEYDOWN, {0, 0x1F, false, 0}));   // the keyboard is the system's again
    auto* record = static_cast<COptionUI*>(Control(L"btn_Macro_Record")->GetInterface(L"Option"));
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(record->IsSelected());
    EXPECT_EQ(page.store.groups[0].macros[0].data.num, 2);   // the A press and release
}

TEST_F(ConnectionUiTest, MinimizingAfterTheBoxWasClosedWithItsOwnButtonReachesNoFreedBox) {
    CZelMainWnd& w = Open();
    ASSERT_EQ(Boxes(), 1);
    ASSERT_TRUE(testsupport::UiDriver(*Box()).Click(L"closebtn"));   // the box deletes itself
    PumpMessages();
    ASSERT_EQ(Boxes(), 0);
    ShowWindow(hwnd, SW_SHOW);
    w.hiddenToTray = 0;
    Send(WM_ShowOverlay, 0, 0);   // the no-device overlay would take the click
    ASSERT_TRUE(testsupport::UiDriver(w.GetPaintManager()).Click(L"btn_min"));
    PumpMessages();
    EXPECT_TRUE(IsIconic(hwnd));
    EXPECT_EQ(w.LiveMsgWnd(), nullptr);
}

TEST_F(ConnectionUiTest, TheWindowIsCentredOnTheFirstConnectionOnly) {
    AddDevices();
    env.emu.Plug(cableId);
    CZelMainWnd& w = Open();
    const RECT work = GetWorkArea();
    RECT rc{};
    GetWindowRect(hwnd, &rc);
    EXPECT_EQ(rc.left, work.left + (work.Width() - 990) / 2);
    EXPECT_EQ(w.windowCentred, 1);

    MoveWindow(hwnd, 10, 20, 990, 690);
    env.emu.Unplug(cableId);
    env.emu.Plug(cableId);
    PumpMessages();
    GetWindowRect(hwnd, &rc);
    EXPECT_EQ(rc.left, 10);
    EXPECT_EQ(rc.top, 20);
}

TEST_F(ConnectionUiTest, ALanguageSwitchRewritesTheOpenBox) {
    env.folder.Write("res/Language/lan_fr.ini",
                     "[Keyboard]\r\nTip=Astuce\r\nNoDevice=Aucun appareil.\r\n");
    Open();
    ASSERT_EQ(Boxes(), 1);
    SendMessage(hwnd, WM_SetLanguage, reinterpret_cast<WPARAM>(L"lan_fr"));
    EXPECT_EQ(BoxText(L"MessageTitle"), L"Astuce");
    EXPECT_EQ(BoxText(L"MessageTextNoDevice"), L"Aucun appareil.");
    EXPECT_EQ(Boxes(), 1);
}

TEST_F(ConnectionUiTest, TheBluetoothLinkClosesTheBoxAndShowsItsIcon) {
    CZelMainWnd& w = Open();
    ASSERT_EQ(Boxes(), 1);
    Send(WM_BleEvent, 0, 1);
    PumpMessages();
    EXPECT_EQ(Boxes(), 0);
    EXPECT_FALSE(Overlay());
    EXPECT_EQ(Icon(), L"res/Home/bluetooth.png");
    EXPECT_TRUE(Enabled(L"btn_Null"));
    // The link reports its battery itself; the mouse timer stays off.
    EXPECT_FALSE(HasTimer(hwnd, MOUSE_BATTERY_TIMER));
    EXPECT_EQ(w.mousePage.timerArmed, 0);

    // The link drops: the box is back.
    Send(WM_BleEvent, 0, 2);
    PumpMessages();
    EXPECT_EQ(Boxes(), 1);
    EXPECT_FALSE(Enabled(L"btn_Null"));
}

TEST_F(ConnectionUiTest, AClickWhileRecordingIsAnsweredWithTheRecordingWarning) {
    env.PlugDevelopmentDevices();
    CZelMainWnd& w = Open();
    WaitForKeyboardApply();
    w.macroPage.recording = true;
    std::wstring title, text;
    std::vector<HWND> before;
    while (CPaintManagerUI* old = AnyBox(before)) before.push_back(old->GetPaintWindow());
    shelltest::LoopProbe probe([&](int pass) {
        CPaintManagerUI* box = AnyBox(before);
        if (!box) return pass > 100000;   // no box: the test fails below instead of hanging
        title = box->FindControl(L"MessageTitle")->GetText().str();
        text = box->FindControl(L"MessageText")->GetText().str();
        // A click finds its button once the box has been laid out.
        return testsupport::UiDriver(*box).Click(L"confirm_btn") || pass > 100000;
    });
    const RECT kb = Control(L"btn_kb")->GetPos();
    Send(WM_LBUTTONUP, 0, MakeLParam(kb.left + 2, kb.top + 2));
    EXPECT_EQ(title, L"Tip");
    EXPECT_EQ(text, L"A macro is being recorded.");
    PumpMessages();
    EXPECT_EQ(AnyBox(before), nullptr);
    EXPECT_FALSE(QuitPosted());
    w.macroPage.recording = false;
}

} // namespace
