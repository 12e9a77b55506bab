// The main window's own messages and the system messages it acts on, sent to
// the window as pages, workers, the tray and the system send them.
#include "macro/MacroRecorder.h"
#include "messages/CustomMessages.h"
#include "shell/MainWindowFixture.h"

#include "platform/BleLibrary.h"
#include "platform/Ini.h"
#include "shell/MsgWnd.h"
#include "support/UiDriver.h"

#include <tuple>

namespace {

using shelltest::MainWindowFixture;

// A Bluetooth LE library that only counts connects and never answers.
struct ConnectCounter : IBleLink {
    ConnectCounter() { SetBleLink(this); }
    ~ConnectCounter() override { SetBleLink(nullptr); }
    HRESULT Connect(const std::string&, HWND, std::int32_t) override { ++connects; return S_OK; }
    HRESULT Disconnect(short* r) override { *r = 1; return S_OK; }
    HRESULT Send(const std::string&, short* r) override { *r = 1; return S_OK; }
    int connects = 0;
};

class MessagesTest : public MainWindowFixture {
protected:
    // The development line's cable device (catalogue record 0) and receiver (record 1), not yet present.
    void AddDevices() {
        std::tie(cableId, receiverId) = env.AddDevelopmentDevices();
    }
    int ReaderStarts() const {
        const auto texts = env.diagnostics.Texts();
        return static_cast<int>(std::count(texts.begin(), texts.end(), "创建线程"));
    }
    std::wstring BatteryText() { return Control(L"battery_Text")->GetText().str(); }

    int cableId = -1;
    int receiverId = -1;
};

TEST_F(MessagesTest, PageMessagesBecomeNotificationsOfTheAddressedPage) {
    Open();
    struct Case {
        UINT msg;
        WPARAM page;
        const char* call;   // empty: dropped
    };
    const Case cases[] = {
        // Page 1 is the mouse page, whose handling its own tests show: here only
        // that the keyboard page is not told.
        {WM_PopSetValue, 1, ""},
        {WM_PopSetValue, 2, "KeyboardPage::Notify PopSetValue "},
        {WM_PopSelProfile, 1, ""},
        {WM_PopSelProfile, 2, "KeyboardPage::Notify PopSelProfile "},
        {WM_UpdateProfileList, 2, "KeyboardPage::Notify UpdateProfileList "},
        {WM_PopColorOk, 1, ""},
        {WM_PopColorOk, 2, "KeyboardPage::Notify popcolor_ok "},
        {WM_PopSetValue, 3, ""},
        {WM_PopColorOk, 0, ""},
    };
    for (const Case& c : cases) {
        env.diagnostics.Clear();
        Send(c.msg, c.page, 1);
        const auto calls = Calls();
        if (*c.call) {
            EXPECT_TRUE(Called(c.call)) << c.call;
            EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& s) { return s.find("Notify") != std::string::npos; }), 1);
        } else {
            EXPECT_TRUE(std::none_of(calls.begin(), calls.end(), [](const std::string& s) { return s.find("Notify") != std::string::npos; }))
                << c.msg << " page " << c.page;
        }
    }
}

TEST_F(MessagesTest, RecordedKeysReachTheMacroPageWithTheirMessage) {
    CZelMainWnd& w = Open();
    Send(WM_KEYDOWN, 'A', 30);   // not recording: ignored
    EXPECT_EQ(w.macroPage.store.recordedCount, 0);
    lastKeyScan = 0;
    w.macroPage.recording = true;
    Send(WM_RecordTabKey, 0, 15);
    Send(WM_KEYDOWN, 'A', 30);
    Send(WM_SYSKEYUP, 18, 56);   // Alt was not pressed: refused
    const MacroData& d = w.macroPage.store.editMacro.data;
    EXPECT_EQ(w.macroPage.store.recordedCount, 2);
    EXPECT_EQ((std::vector<int>{d.macVal[0], d.macSta[0], d.macVal[1], d.macSta[1]}), (std::vector<int>{43, 1, 4, 1}));
    // Each accepted key is a new row of the step list.
    auto* list = static_cast<CListUI*>(Control(L"list_Macro_KeyDisplay"));
    ASSERT_EQ(list->GetCount(), 2);
    EXPECT_EQ(w.GetPaintManager().FindSubControlByName(list->GetItemAt(0), L"key")->GetText(), L"Tab");
    w.macroPage.recording = false;
}

TEST_F(MessagesTest, AWriteWithoutADeviceIsIgnoredAndOneDuringAnApplyWaitsForItsEnd) {
    CZelMainWnd& w = Open();
    ASSERT_EQ(w.devicePresent, 0);
    Send(WM_KeyboardWrite, 4, 0);
    Send(WM_MouseWrite, 0x86, 0);
    Send(WM_KeyboardSleepTime, 10);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(w.keyboardPage.sleepTimeChanged, 0);   // nothing will write it
    EXPECT_EQ(w.keyboardPage.quietApply, 0);

    // The keyboard worker runs on its own thread: this loop serves its calls.
    auto waitForKeyboardApply = [&] {
        for (long i = 0; i < 100000000L && w.keyboardPage.applyBusy; ++i) {
            PumpMessages();
            std::this_thread::yield();
        }
        ASSERT_EQ(w.keyboardPage.applyBusy, 0);
        PumpMessages();   // its end notice
    };
    w.devicePresent = 1;
    Send(WM_KeyboardWrite, 4, 1);
    EXPECT_EQ(w.keyboardPage.applyBusy, 1);   // a partial apply started
    EXPECT_EQ(w.keyboardPage.fullApply, 0);
    waitForKeyboardApply();
    EXPECT_EQ(w.keyboardPage.changedItem, 4);
    EXPECT_EQ(w.keyboardPage.currentSlot, 1);

    struct Case {
        std::vector<WPARAM> requests;
        int full;   // the apply that writes them
        int changedItem;
    };
    const Case cases[] = {
        {{9}, 0, 9},             // one type: that one alone
        {{9, 9}, 0, 9},
        {{4, 9}, 1, -1},         // several: everything
        {{5, 0x84}, 1, -1},      // any full one: full
    };
    for (const Case& c : cases) {
        w.keyboardPage.applyBusy = 1;   // a worker runs
        w.keyboardPage.fullApply = -1;
        for (WPARAM r : c.requests) Send(WM_KeyboardWrite, r, 1);
        Send(WM_ApplyWorkerEnded, 2);   // not ended yet: still waits
        EXPECT_EQ(w.keyboardPage.fullApply, -1);
        w.keyboardPage.applyBusy = 0;
        Send(WM_ApplyWorkerEnded, 2);
        EXPECT_EQ(w.keyboardPage.applyBusy, 1);
        EXPECT_EQ(w.keyboardPage.fullApply, c.full);
        if (c.changedItem >= 0) { EXPECT_EQ(w.keyboardPage.changedItem, c.changedItem); }
        waitForKeyboardApply();
        w.keyboardPage.fullApply = -1;
        Send(WM_ApplyWorkerEnded, 2);   // written once only
        EXPECT_EQ(w.keyboardPage.applyBusy, 0);
        EXPECT_EQ(w.keyboardPage.fullApply, -1);
    }

    // The mouse side the same way.
    w.mousePage.applying = 1;
    Send(WM_MouseWrite, 6, 2);
    Send(WM_MouseWrite, 7, 2);
    w.mousePage.applying = 0;
    env.diagnostics.Clear();
    Send(WM_ApplyWorkerEnded, 1);
    EXPECT_EQ(w.mousePage.applying, 1);   // a full write started; the worker waits for this thread
    EXPECT_EQ(w.mousePage.fullWrite, 1);
    w.mousePage.WaitForApplyEnd();
    EXPECT_EQ(w.mousePage.applying, 0);
}

TEST_F(MessagesTest, HotPlugFollowsArrivalsAndRemovalsAfterASettlingPause) {
    ConnectCounter ble;
    AddDevices();
    CZelMainWnd& w = Open();
    ASSERT_EQ(w.devicePresent, 0);
    ASSERT_EQ(ble.connects, 1);
    w.bleConnecting = 0;   // the start-up connect is never answered here
    const auto sleptBefore = clock->TotalSleptMs();

    env.emu.Plug(cableId);
    EXPECT_TRUE(w.findDev.catalog[0].connected);
    EXPECT_EQ(w.devicePresent, 1);
    EXPECT_EQ(w.currentDeviceIndex, 0);
    EXPECT_EQ(w.currentDeviceSlot, 1);
    EXPECT_EQ(g_deviceOnline.load(), 1);
    EXPECT_GE(ReaderStarts(), 1);
    const int readersBefore = ReaderStarts();
    EXPECT_GE(clock->TotalSleptMs() - sleptBefore, 1000u);

    env.emu.Plug(receiverId);
    EXPECT_TRUE(w.findDev.catalog[1].connected);
    EXPECT_EQ(w.currentDeviceIndex, 0);   // record 0 stays first choice
    // At least the receiver's (a reader that already ended may start again).
    EXPECT_GT(ReaderStarts(), readersBefore);

    env.diagnostics.Clear();
    env.emu.Unplug(cableId);
    EXPECT_FALSE(w.findDev.catalog[0].connected);
    EXPECT_EQ(w.devicePresent, 1);
    EXPECT_EQ(w.currentDeviceIndex, 1);
    EXPECT_EQ(w.currentDeviceSlot, 2);
    const int connects = ble.connects;

    env.emu.Unplug(receiverId);
    EXPECT_EQ(w.devicePresent, 0);
    EXPECT_EQ(ble.connects, connects + 1);   // nothing left: try the wireless link

    // A change that is not ours leaves everything as it was, without a pause.
    const auto sleeps = clock->SleepCount();
    platform::DeviceBroadcastInterface other;
    other.name = L"\\\\?\\HID#VID_046D&PID_C077#7&1";
    Send(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&other));
    platform::DeviceBroadcastInterface shortName = other;
    shortName.name = L"\\\\?\\HID#VID";   // too short to hold the ids
    Send(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&shortName));
    EXPECT_EQ(clock->SleepCount(), sleeps);
    EXPECT_EQ(w.devicePresent, 0);
}

TEST_F(MessagesTest, TheDeviceStaysInUseWhenItCameBackBeforeItsRemovalWasHandledOrASecondUnitRemains) {
    ConnectCounter ble;
    const emulator::DeviceSetup cable = emulator::DevelopmentLine(emulator::ProductLine::Keyboard).cable;
    const int first = env.emu.AddDevice(cable);
    const int second = env.emu.AddDevice(cable);   // an identical unit
    env.emu.Plug(first);
    CZelMainWnd& w = Open();
    WaitForKeyboardApply();
    ASSERT_EQ(w.devicePresent, 1);
    const int connects = ble.connects;

    // Met as a new connection: its status and tags are read from it, and its
    // input is read; it never counts as "no device", so no wireless connect.
    auto expectInUse = [&](int unit) {
        WaitForKeyboardApply();
        EXPECT_EQ(w.findDev.catalog[0].connected, 1);
        EXPECT_EQ(w.devicePresent, 1);
        EXPECT_EQ(w.currentDeviceIndex, 0);
        EXPECT_EQ(ble.connects, connects);
        EXPECT_EQ(w.LiveMsgWnd(), nullptr);
        const auto commands = env.emu.Commands(unit);
        auto reads = [&](std::uint8_t command) {
            return std::count_if(commands.begin(), commands.end(), [&](const emulator::Packet& p) { return p.Command() == (command | 0x80); });
        };
        EXPECT_GE(reads(0x01), 1);
        EXPECT_GE(reads(0x02), 1);
        env.emu.InjectInputReport(unit, emulator::KeyboardMatrixReport(true, {}));
        for (long i = 0; i < 10000000L && env.emu.QueuedInputReports(unit) > 0; ++i) {
            PumpMessages();
            std::this_thread::yield();
        }
        EXPECT_EQ(env.emu.QueuedInputReports(unit), 0u);
    };

    {
        SCOPED_TRACE("plugged in again before the removal was handled");
        // A hub drops out briefly while the window is busy: the removal is
        // handled when the device is back under the same names.
        env.emu.HoldNotifications(true);
        env.emu.Unplug(first);
        env.emu.Plug(first);
        env.emu.ClearTrace(first);
        env.emu.HoldNotifications(false);
        expectInUse(first);
    }
    {
        SCOPED_TRACE("a second unit remains");
        env.emu.Plug(second);
        env.emu.ClearTrace(second);
        env.emu.Unplug(first);
        expectInUse(second);
    }
}

TEST_F(MessagesTest, TheBatteryTimersQueryTheCurrentDevice) {
    env.PlugDevelopmentDevices();
    CZelMainWnd& w = Open();
    WaitForKeyboardApply();   // the connection's full write; the query waits for it
    env.emu.Modify(0, [](emulator::DeviceState& s) { s.battery = 57; s.charging = true; });

    SetTimer(hwnd, KEYBOARD_BATTERY_TIMER, BATTERY_POLL_MS);
    clock->Advance(BATTERY_POLL_MS);
    PumpMessages();
    EXPECT_EQ(BatteryText(), L"57");
    EXPECT_TRUE(Control(L"in_charge")->IsVisible());   // the cable keyboard counts as charging
    EXPECT_EQ(static_cast<CProgressUI*>(Control(L"battery_progress"))->GetValue(), 57);

    KillTimer(hwnd, KEYBOARD_BATTERY_TIMER);
    env.emu.Modify(0, [](emulator::DeviceState& s) { s.battery = 12; });
    SetTimer(hwnd, MOUSE_BATTERY_TIMER, BATTERY_POLL_MS);
    clock->Advance(BATTERY_POLL_MS);
    PumpMessages();
    EXPECT_EQ(BatteryText(), L"12");
    auto* colours = static_cast<CProgressUI*>(Control(L"battery_progress2"));
    EXPECT_EQ(static_cast<CProgressUI*>(Control(L"battery_progress"))->GetForeColor(), colours->GetForeColor());   // low
    KillTimer(hwnd, MOUSE_BATTERY_TIMER);

    // While a worker owns the request block, the query waits for the next tick.
    w.keyboardPage.applyBusy = 1;
    env.emu.Modify(0, [](emulator::DeviceState& s) { s.battery = 90; });
    Send(WM_KeyboardBattery, 0, 0);
    EXPECT_EQ(BatteryText(), L"12");
    EXPECT_EQ(w.keyboardPage.applyBusy, 1);   // the worker's flag is left alone
    w.keyboardPage.applyBusy = 0;
}

TEST_F(MessagesTest, TheTrayMenuOpensOnARightClickAndADoubleClickRestores) {
    CZelMainWnd& w = Open();
    Send(WM_TrayIcon, 0, WM_RBUTTONUP);
    ASSERT_NE(w.trayMenu, nullptr);
    EXPECT_EQ(w.trayMenu->GetItemCount(), 2);
    EXPECT_TRUE(IsWindowVisible(w.trayMenu->GetHWND()));
    Send(WM_TrayIcon, 0, WM_RBUTTONUP);   // made anew, the old one gone
    ASSERT_NE(w.trayMenu, nullptr);

    w.HideToTray();
    ASSERT_FALSE(IsWindowVisible(hwnd));
    Send(WM_TrayIcon, 0, WM_LBUTTONDBLCLK);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_EQ(w.hiddenToTray, 0);

    // The menu's choices come back as menu clicks.
    w.HideToTray();
    testsupport::UiDriver menu(w.trayMenu->GetPaintManager());
    ASSERT_TRUE(menu.Click(L"show"));
    PumpMessages();
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_EQ(w.hiddenToTray, 0);

    Send(WM_TrayIcon, 0, WM_RBUTTONUP);
    testsupport::UiDriver again(w.trayMenu->GetPaintManager());
    ASSERT_TRUE(again.Click(L"exit"));
    PumpMessages();
    EXPECT_TRUE(QuitPosted());
    ResetQuit();
}

TEST_F(MessagesTest, CloseChoicesAreStoredOnlyForTheGivenHalf) {
    CZelMainWnd& w = Open();
    const std::wstring ini = (env.folder.Path() / "res" / "Set.ini").wstring();
    struct Case {
        WPARAM option;
        LPARAM remind;
        const wchar_t* closeOption;   // expected file values afterwards
        const wchar_t* remindValue;
    };
    const Case cases[] = {{1, -1, L"1", L""}, {-1, 0, L"1", L"0"}, {0, 0, L"1", L"0"}};
    IniWriteString(ini, L"CloseConfig", L"CloseOption", L"");
    IniWriteString(ini, L"CloseConfig", L"Remind", L"");
    for (const Case& c : cases) {
        Send(WM_SaveCloseConfig, c.option, c.remind);
        EXPECT_EQ(IniReadString(ini, L"CloseConfig", L"CloseOption"), c.closeOption);
        EXPECT_EQ(IniReadString(ini, L"CloseConfig", L"Remind"), c.remindValue);
    }
    EXPECT_EQ(w.closeOption, 1);
    EXPECT_EQ(w.remindOnClose, 0);
}

TEST_F(MessagesTest, KeyboardLightingKeysStayWithinTheirRanges) {
    env.PlugDevelopmentDevices();
    CZelMainWnd& w = Open();
    struct Case {
        int code;
        int mode;
        int speed, brightness;
        int wantMode, wantSpeed, wantBrightness;
    };
    const Case cases[] = {
        {306, 3, 1, 1, 4, 1, 1},   {306, 8, 1, 1, 0, 1, 1},   {306, 13, 1, 1, 0, 1, 1},
        {307, 2, 7, 1, 2, 1, 1},   {321, 2, 7, 1, 2, 7, 1},   {322, 2, 1, 1, 2, 1, 1},
        {308, 2, 1, 6, 2, 1, 1},   {319, 2, 1, 6, 2, 1, 6},   {320, 2, 1, 1, 2, 1, 1},
        {309, 8, 3, 3, 0, 3, 3},   {309, 5, 3, 3, 5, 3, 3},   {326, 5, 3, 3, 5, 3, 3},
    };
    for (const Case& c : cases) {
        w.keyboardPage.currentSlot = 0;
        w.keyboardPage.currentLedMode = c.mode;
        KBLedMode& m = w.keyboardPage.model.ledSets[0][static_cast<size_t>(c.mode)];
        m.frequencyValue = c.speed;
        m.brightnessValue = c.brightness;
        w.knobStep = 5;
        Send(WM_DeviceLed, c.code, 0);
        EXPECT_EQ(w.keyboardPage.currentLedMode, c.wantMode) << c.code << " from " << c.mode;
        EXPECT_EQ(m.frequencyValue, c.wantSpeed) << c.code;
        EXPECT_EQ(m.brightnessValue, c.wantBrightness) << c.code;
        EXPECT_EQ(w.knobStep, 1);
    }

    // 325 moves the enabled colour on, leaving the chosen slot.
    w.keyboardPage.model.radioColorMode[1] = 4;
    w.keyboardPage.model.radioColorSlot[1] = 6;
    w.keyboardPage.currentLedMode = 4;
    auto& colours = w.keyboardPage.model.ledSets[0][4].colors;
    colours[6].enabled = 1;
    colours[0].enabled = 0;
    Send(WM_DeviceLed, 325, 0);
    EXPECT_EQ(colours[6].enabled, 0);
    EXPECT_EQ(colours[0].enabled, 1);
    EXPECT_EQ(w.keyboardPage.model.radioColorSlot[1], 6);
}

TEST_F(MessagesTest, BluetoothEventsCarryTheirTextAndRetryAFailedConnectFiveTimes) {
    ConnectCounter ble;
    CZelMainWnd& w = Open();
    PostTextMessage(hwnd, WM_BleEvent, "2B 00 ", 16);
    PumpMessages();
    EXPECT_EQ(BatteryText(), L"43");
    PostTextMessage(hwnd, WM_BleEvent, "1x ", 16);   // not hexadecimal: ignored whole
    PumpMessages();
    EXPECT_EQ(BatteryText(), L"43");

    const auto slept = clock->TotalSleptMs();
    for (int i = 0; i < 5; ++i) Send(WM_BleEvent, 0, 3);
    EXPECT_EQ(clock->TotalSleptMs() - slept, 50000u);
    EXPECT_EQ(w.bleRetryCount, 5);
    int connects = ble.connects;
    Send(WM_BleEvent, 0, 3);
    ASSERT_NE(w.LiveMsgWnd(), nullptr);   // the failure box, which quits on confirm
    EXPECT_EQ(w.LiveMsgWnd()->quitOnConfirm, 1);
    EXPECT_EQ(ble.connects, connects);
    EXPECT_EQ(w.bleRetryCount, 0);
    Send(WM_BleEvent, 0, 3);   // retried again
    EXPECT_EQ(ble.connects, connects + 1);

    Send(WM_BleEvent, 0, 1);
    EXPECT_EQ(g_bleConnected.load(), 1);
    EXPECT_EQ(w.devicePresent, 1);
    // The link's device page opens (record 0 is no mouse here, so it has no folder).
    EXPECT_TRUE(env.diagnostics.Contains("mouse page: no device folder"));
    EXPECT_EQ(w.LiveMsgWnd(), nullptr);
    g_bleConnected = 0;
    w.CloseMsgWnd(0);
}

} // namespace
