// Input report 5: what each report becomes, and the reader threads' lives.
#include "device/DeviceLink.h"
#include "device/DeviceReader.h"
#include "DeviceFixture.h"
#include "platform/Diagnostics.h"
#include "platform/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using emulator::KeyboardKeysReport;
using emulator::KeyboardKnobReport;
using emulator::KeyboardProfileReport;
using emulator::KeyboardResetReport;
using emulator::MouseReport;
using Report = std::vector<std::uint8_t>;

// Records what the decoder asks for and does; the lookups answer from tables.
class FakeHost : public ReaderHost {
public:
    // The decoders in these tests work for record 0. With the default of 0 they serve the current
    // device; one test sets 1 to make them serve another.
    bool IsCurrentDevice(int devid) override { return devid == currentDevice; }
    // State changes go into one list in call order, so a test also checks their sequence, such as
    // the battery message before the offline message.
    void SendBattery(int devType, int changed) override { Log("battery " + std::to_string(devType) + " " + std::to_string(changed)); }
    void DeviceWentOffline() override { Log("offline"); }
    void PushEvent(const DeviceEvent& ev) override { events.push_back(ev); }

    void LoadKeyAndLedMaps(const CDuiString& folder) override { lastFolder = folder.str(); }
    // An empty result makes the decoder use the bit number itself as the button number.
    std::optional<int> MouseButtonIndex(int bit) override {
        const auto it = buttonIndex.find(bit);
        return it == buttonIndex.end() ? std::nullopt : std::optional<int>(it->second);
    }
    std::optional<int> MouseButtonFunction(const CDuiString& name) override {
        const auto it = mouseFunctions.find(name.str());
        return it == mouseFunctions.end() ? std::nullopt : std::optional<int>(it->second);
    }
    bool DpiStageEnabled(int stage) override {
        // The decoder must drop stage bytes outside 1 to 8 before it asks; a report with stage 0
        // or 9 would fail here.
        EXPECT_TRUE(stage >= 1 && stage <= 8) << stage;
        return stage == enabledStage;
    }

    int KeyboardSlot() override { return slot; }
    // Slots are 0 and 1, which makes a profile report for slot 5 one that must be ignored.
    int KeyboardSlotCount() override { return 2; }
    std::optional<KeyCodes> KeyboardKey(const CDuiString& name) override {
        const auto it = namedKeys.find(name.str());
        return it == namedKeys.end() ? std::nullopt : std::optional<KeyCodes>(it->second);
    }
    std::optional<KeyCodes> KeyboardKeyAt(int row, int column) override {
        const auto it = matrixKeys.find({row, column});
        return it == matrixKeys.end() ? std::nullopt : std::optional<KeyCodes>(it->second);
    }
    // 0x85 stands for mode 4 and other codes for mode 0. Since ledMode starts at 0, a report with
    // 0x99 brings no change.
    int KeyboardLedModeOf(int code) override { return code == 0x85 ? 4 : 0; }
    int KeyboardLedMode() override { return ledMode; }
    void SelectKeyboardLedMode(int mode) override {
        ledMode = mode;
        Log("led " + std::to_string(mode));
    }
    // The new slot's lighting mode comes along in the same call, so no separate "led" entry is
    // logged for a slot change.
    void SwitchKeyboardSlot(int s, int mode) override {
        slot = s;
        ledMode = mode;
        Log("slot " + std::to_string(s) + " led " + std::to_string(mode));
    }
    void KeyboardResetItself() override { Log("reset"); }
    // The flag lives in the host: the decoder sets it after a slot change and clears it once a key
    // report has been dropped.
    bool SkipNextKeyReport() override { return skip; }
    void SetSkipNextKeyReport(bool s) override { skip = s; }

    void Log(std::string s) { calls.push_back(std::move(s)); }

    int currentDevice = 0;
    std::map<int, int> buttonIndex;
    std::map<std::wstring, int> mouseFunctions;
    int enabledStage = 3;
    int slot = 0;
    int ledMode = 0;
    bool skip = false;
    std::map<std::wstring, KeyCodes> namedKeys;
    // Keyed by row and column. The two codes of an entry are the plain one and the one for the Fn
    // layer.
    std::map<std::pair<int, int>, KeyCodes> matrixKeys;
    std::vector<DeviceEvent> events;
    std::vector<std::string> calls;
    std::wstring lastFolder;
};

// Profile 2, rate 4, stage 3 and mode 0xC3 all differ, so the value of an event shows which field
// of the report it was taken from.
Report Mouse(std::uint16_t buttons, std::uint8_t stage = 3, std::uint8_t led = 0xC3, bool online = true) {
    emulator::MouseReportFields f;
    f.online = online;
    f.buttons = buttons;
    f.profile = 2;
    f.reportRate = 4;
    f.dpiStage = stage;
    f.ledMode = led;
    return MouseReport(f);
}

// The list names the keys held down at that moment. A release is a key that is missing from the
// next report, so an empty list lets go of everything.
Report Keys(std::vector<std::pair<int, int>> down) { return KeyboardKeysReport(true, down); }

// One run of the decoder: the reports go in, in order, and the host must end up with exactly these
// events and calls.
struct Case {
    const char* name;
    int devType;
    std::vector<Report> reports;
    std::vector<DeviceEvent> events;
    std::vector<std::string> calls;
};

void Decode(const Case& c, FakeHost& host) {
    // Record 0 starts online as the current device, like a wireless device found at start.
    g_deviceOnline = 1;
    // One decoder takes the whole sequence because it compares a report with the one before; a new
    // decoder per report would miss the releases.
    InputReportDecoder decoder(0, c.devType, false, L"MouseA");
    for (const Report& r : c.reports) decoder.Decode(r.data(), r.size(), host);
    EXPECT_EQ(c.events, host.events) << c.name;
    EXPECT_EQ(c.calls, host.calls) << c.name;
}

TEST(InputReports, MouseButtonReleasesBecomeEventsByTheButtonsFunction) {
    // Bit 2 is UI button 5, whose function is set per case; bit 0 has no [KEYMAP] entry.
    const std::vector<std::pair<int, Case>> cases = {
        {11, {"DPI, stage 3 enabled", 1, {Mouse(0x4), Mouse(0)}, {{0, DEVICE_EVENT_DPI, 2, 3}}, {}}},
        {11, {"DPI, stage 4 disabled", 1, {Mouse(0x4, 4), Mouse(0, 4)}, {}, {}}},
        {6, {"DPI, stage byte 0 or 9 is no stage", 1, {Mouse(0x4, 0), Mouse(0, 0), Mouse(0x4, 9), Mouse(0, 9)}, {}, {}}},
        {23, {"mode function: profile byte", 1, {Mouse(0x4), Mouse(0)}, {{0, DEVICE_EVENT_PROFILE, 2, 2}}, {}}},
        {16, {"lighting function: mode byte", 1, {Mouse(0x4), Mouse(0)}, {{0, DEVICE_EVENT_LED, 2, 0xC3}}, {}}},
        {10, {"report rate", 1, {Mouse(0x4), Mouse(0)}, {{0, DEVICE_EVENT_REPORT_RATE, 2, 4}}, {}}},
        {1, {"other function: nothing", 1, {Mouse(0x4), Mouse(0)}, {}, {}}},
        {11, {"a press alone: nothing", 1, {Mouse(0x4)}, {}, {}}},
        {11, {"offline device: nothing, one battery message", 1, {Mouse(0x4, 3, 0xC3, false), Mouse(0, 3, 0xC3, false)}, {},
              {"battery 1 1", "offline"}}},
    };
    // The function number is the part that differs between runs. It is tied to Click5, the name
    // that bit 2 leads to through the index table.
    for (const auto& [function, c] : cases) {
        FakeHost host;
        host.buttonIndex = {{2, 5}};
        host.mouseFunctions = {{L"btn_MouseKey_Click5", function}};
        Decode(c, host);
        // The button maps are loaded from a folder named after the decoder's device, so an event
        // implies that this path was asked for.
        if (!c.events.empty()) {
            EXPECT_EQ(L"./res/MouseVantle/MouseA", host.lastFolder);
        }
    }
    // Without a mapping the bit number names the button.
    FakeHost host;
    // buttonIndex is left empty, so bit 0 leads straight to Click0.
    host.mouseFunctions = {{L"btn_MouseKey_Click0", 10}};
    Decode({"unmapped bit", 1, {Mouse(0x1), Mouse(0)}, {{0, DEVICE_EVENT_REPORT_RATE, 0, 4}}, {}}, host);
}

TEST(InputReports, KeyboardReportsBecomeEventsAndPageChanges) {
    // Codes 312 to 314 become profile events, 306 and 326 lighting events. The code is fixed at
    // the press: with 241 held, the key gives 314 even if 241 is released first. A switch to slot
    // 1 drops the next key change, here the release of the key that caused it, while reports that
    // change no slot leave the following press and release intact.
    const std::vector<Case> cases = {
        {"key bound to 313: event on release only", 2, {Keys({{1, 2}}), Keys({})}, {{0, DEVICE_EVENT_PROFILE, -1, 313}}, {}},
        {"lighting key", 2, {Keys({{3, 0}}), Keys({})}, {{0, DEVICE_EVENT_LED, -1, 326}}, {}},
        {"Fn held at the press: Fn layer, also when Fn goes first", 2,
         {Keys({{0, 0}}), Keys({{0, 0}, {1, 2}}), Keys({{1, 2}}), Keys({})}, {{0, DEVICE_EVENT_PROFILE, -1, 314}}, {}},
        {"knob up on knob 1", 2, {KeyboardKnobReport(true, 1, true)}, {{0, DEVICE_EVENT_LED, 1, 306}}, {}},
        {"knob down: profile code", 2, {KeyboardKnobReport(true, 0, false)}, {{0, DEVICE_EVENT_PROFILE, -1, 312}}, {}},
        {"profile report of another slot swallows the next key change", 2,
         {Keys({{1, 2}}), KeyboardProfileReport(true, 1, 0x85), Keys({})}, {}, {"slot 1 led 4"}},
        {"profile report of the same slot with a new mode", 2, {KeyboardProfileReport(true, 0, 0x85)}, {}, {"led 4"}},
        {"profile report of the same slot and mode: nothing", 2, {KeyboardProfileReport(true, 0, 0x99), Keys({{1, 2}}), Keys({})},
         {{0, DEVICE_EVENT_PROFILE, -1, 313}}, {}},
        {"profile report of a slot the keyboard lacks", 2, {KeyboardProfileReport(true, 5, 0x85), Keys({{1, 2}}), Keys({})},
         {{0, DEVICE_EVENT_PROFILE, -1, 313}}, {}},
        {"device reset itself", 2, {KeyboardResetReport(true)}, {}, {"reset"}},
        {"offline then online", 2, {KeyboardKnobReport(false, 1, true), KeyboardKnobReport(true, 1, true)},
         {{0, DEVICE_EVENT_LED, 1, 306}}, {"battery 2 1", "offline", "battery 2 1"}},
        {"not report 5", 2, {[] { Report r = KeyboardKnobReport(true, 1, true); r[0] = 4; return r; }()}, {}, {}},
    };
    for (const Case& c : cases) {
        FakeHost host;
        // Code 241 at row 0, column 0 is the Fn key of the cases above. The key at row 1, column 2
        // gives 313 alone and 314 together with it.
        host.matrixKeys = {{{0, 0}, {241, 0}}, {{1, 2}, {313, 314}}, {{3, 0}, {326, 0}}};
        // Knob turns are looked up by name, not by matrix position. Both knob directions resolve
        // through names ending in 0, also in the case with knob number 1.
        host.namedKeys = {{L"btn_KB_Scr_Up0", {306, 0}}, {L"btn_KB_Scr_Dn0", {312, 0}}};
        Decode(c, host);
    }
}

TEST(InputReports, OnlyTheCurrentDeviceMovesTheSharedOnlineState) {
    FakeHost host;
    // Record 0 is no longer the current device, so its offline report must leave the shared state
    // at 1 and cause no messages.
    host.currentDevice = 1;
    g_deviceOnline = 1;
    InputReportDecoder receiver(0, DEVTYPE_KEYBOARD, false, L"");
    const Report offline = KeyboardKnobReport(false, 1, true);
    receiver.Decode(offline.data(), offline.size(), host);
    EXPECT_EQ(1, g_deviceOnline.load());
    EXPECT_TRUE(host.calls.empty());

    // A cable device is online with its first report.
    host.currentDevice = 0;
    g_deviceOnline = 0;
    // With the cable flag set, the online bit of the report is not consulted: this report says
    // offline and still brings the device online.
    InputReportDecoder cable(0, DEVTYPE_MOUSE, true, L"");
    const Report r = Mouse(0, 3, 0xC3, false);
    cable.Decode(r.data(), r.size(), host);
    cable.Decode(r.data(), r.size(), host);
    EXPECT_EQ(1, g_deviceOnline.load());
    // The second report finds the device online already, so there is one message. Its second
    // number is 0, where the wireless cases log 1.
    EXPECT_EQ((std::vector<std::string>{"battery 1 0"}), host.calls);
}

// --- Reader threads ---------------------------------------------------------

class NullWindow : public IMessageHandler {
public:
    // The window needs a handler, but these tests expect nothing from it.
    LRESULT HandleWindowMessage(HWND, UINT, WPARAM, LPARAM) override { return 0; }
};

// Runs real reader threads against an emulated mouse in catalog record 0. The readers wait for
// reports on their own threads, while decoding happens on the test's thread as it pumps messages;
// events therefore appear only inside WaitFor.
class ReaderThreads : public devicetest::EmulatedDevices {
protected:
    void SetUp() override {
        EmulatedDevices::SetUp();
        window = CreatePlatformWindow(&handler, L"ReaderTestWindow", L"reader test");
        link.mainWnd = window;
        auto h = std::make_unique<FakeHost>();
        host = h.get();
        host->mouseFunctions = {{L"btn_MouseKey_Click0", 10}};
        // The link owns the host from here on. The raw pointer kept above is for looking at
        // results and is valid as long as the link holds this host.
        link.readerHost = std::move(h);
        link.Catalog() = {Open()};
    }
    void TearDown() override {
        // The order matters: unplugging ends a reader that is waiting for a report, the wait lets
        // it finish, and only then does the window it hands its work to go away.
        emu.Unplug(mouse);
        WaitFor([&] { return !link.ReaderRunning(0); });
        DestroyWindow(window);
        EmulatedDevices::TearDown();
    }
    DeviceRecord Open() {
        DeviceRecord r = UseDevice(mouse);
        r.connected = 1;
        return r;
    }
    // Pumps this thread's messages (the readers' decoding runs here) until done.
    static void WaitFor(const std::function<bool()>& done) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            // A failed ASSERT leaves just this function, so after a timeout the calling test
            // continues with its next line.
            ASSERT_LT(std::chrono::steady_clock::now(), limit) << "gave up waiting";
            if (PumpMessages() == 0) std::this_thread::yield();
        }
    }
    void ClickButton0() {
        // Press and release are both needed, since an event comes with the release.
        emu.InjectInputReport(mouse, Mouse(0x1));
        emu.InjectInputReport(mouse, Mouse(0));
    }

    // Declared before the link, so it is destroyed after it.
    NullWindow handler;
    HWND window = nullptr;
    DeviceLink link;
    FakeHost* host = nullptr;
};

TEST_F(ReaderThreads, OneReaderPerDeviceEndingWithItsRemoval) {
    platform::DiagnosticsCapture capture;
    link.StartReaderThreads();
    link.StartReaderThreads();   // still running: no second reader
    ASSERT_TRUE(link.ReaderRunning(0));
    ClickButton0();
    WaitFor([&] { return host->events.size() == 1; });
    // Bit 0 has no index entry, so the event names button 0; the value 4 is the rate byte set in
    // Mouse().
    EXPECT_EQ((DeviceEvent{0, DEVICE_EVENT_REPORT_RATE, 0, 4}), host->events[0]);

    emu.Unplug(mouse);
    // The record must be free of its old reader before it is opened again, otherwise the next
    // start would be the reopened-record case tested below.
    WaitFor([&] { return !link.ReaderRunning(0); });

    // Opened anew, the record gets a new reader, which reads the new handles.
    link.Catalog()[0] = Open();
    link.StartReaderThreads();
    ClickButton0();
    WaitFor([&] { return host->events.size() == 2; });
    const auto texts = capture.Texts();
    // StartReaderThreads ran three times, but the second call found a running reader, which leaves
    // two thread-creation messages.
    EXPECT_EQ(2, std::count(texts.begin(), texts.end(), std::string("创建线程")));
}

TEST_F(ReaderThreads, AReaderOfAReopenedRecordGivesWayToANewOne) {
    platform::DiagnosticsCapture capture;
    link.StartReaderThreads();
    ASSERT_TRUE(link.ReaderRunning(0));
    // The record was opened again while its reader still waits on the old handle.
    DeviceRecord again = link.Catalog()[0];
    // The copy gets handles of its own and then replaces the record. The old reader is not told;
    // it still waits on the handle it began with.
    FindDev finder;
    ASSERT_TRUE(finder.OpenHidDevice(again));
    link.Catalog()[0] = again;
    link.StartReaderThreads();
    ASSERT_TRUE(link.ReaderRunning(0));
    const auto texts = capture.Texts();
    // ReaderRunning alone cannot show the change, as it is true before and after. The second
    // creation message proves that a new thread was started.
    EXPECT_EQ(2, std::count(texts.begin(), texts.end(), std::string("创建线程")));
    // The old reader ends at the next report it takes (the emulator's handles
    // share one queue, so it may take one); after that the new one reads alone.
    ClickButton0();
    // One click would not be enough: if the old reader takes its press, the new one sees just a
    // release. With two clicks, whichever single report is lost, a press followed by a release
    // remains.
    ClickButton0();
    // The number of events depends on which reader took the first report, one or two, so the test
    // asks for at least one and an empty queue.
    WaitFor([&] { return !host->events.empty() && emu.QueuedInputReports(mouse) == 0; });
}

} // namespace
