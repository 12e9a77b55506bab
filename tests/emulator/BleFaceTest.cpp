// The emulator behind a Bluetooth LE link, driven through the device link as the
// program drives the library: connect, command reports as text, and the events
// posted back.
#include "emulator/BleFace.h"

#include "device/BleLink.h"
#include "device/DeviceGlobals.h"
#include "device/DeviceRequest.h"
#include "device/Transport.h"
#include "platform/Clock.h"
#include "platform/Window.h"

#include <gtest/gtest.h>

#include <cctype>

#include <string>
#include <utility>
#include <vector>

namespace {

// Connect puts this number into the request as notifyMessage and the window filters on it, so both
// must use the same constant or the events go unrecorded.
constexpr UINT kBleMessage = 2065;

// A window that keeps every Bluetooth LE event: its code and its text.
class EventWindow : public IMessageHandler {
public:
    // The window is its own message handler and is destroyed with the object, so no message can be
    // dispatched to a handler that is gone.
    EventWindow() { hwnd = CreatePlatformWindow(this, L"BleEvents", L"events"); }
    ~EventWindow() override { DestroyWindow(hwnd); }
    LRESULT HandleWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM lParam) override {
        // An event's code travels in lParam and a pointer to its text in wParam. The text is
        // copied into a string here, so it can be checked after the handler has returned.
        if (msg == kBleMessage) events.emplace_back(static_cast<int>(lParam), reinterpret_cast<const char*>(wParam));
        return 0;
    }
    std::vector<int> Codes() const {
        std::vector<int> codes;
        for (const auto& e : events) codes.push_back(e.first);
        return codes;
    }
    HWND hwnd = nullptr;
    std::vector<std::pair<int, std::string>> events;
};

// Members are destroyed in reverse order of declaration, so the window goes first and the virtual
// clock last, after the emulator.
class BleFaceTest : public ::testing::Test {
protected:
    // The devices are added but not plugged in: the link finds them by product name, without HID.
    // The connected flag is a global, so it is cleared before and after each test.
    void SetUp() override {
        emulator::DeviceSetup keyboardSetup;
        keyboardSetup.kind = emulator::DeviceKind::Keyboard;
        keyboardSetup.productId = emulator::kDevKeyboardProductId;
        keyboardSetup.product = emulator::kDevKeyboardProduct;
        emulator::DeviceSetup mouseSetup;
        mouseSetup.kind = emulator::DeviceKind::Mouse;
        mouseSetup.productId = emulator::kDevMouseProductId;
        mouseSetup.product = emulator::kDevMouseProduct;
        keyboard = emu.AddDevice(keyboardSetup);
        mouse = emu.AddDevice(mouseSetup);
        g_bleConnected = 0;
    }
    void TearDown() override { g_bleConnected = 0; }

    // Takes a comma-separated list of names. The connect request goes through the mouse slot even
    // when the face stands for a keyboard. Pumping the messages delivers the posted events, so the
    // window's list is filled when this returns.
    void Connect(emulator::BleFace& face, const char* names) {
        face.Install();
        g_mouseRequest = DeviceRequest{};
        g_mouseRequest.type = REQ_BLE_CONNECT;
        g_mouseRequest.bleNames = names;
        g_mouseRequest.notifyWindow = window.hwnd;
        g_mouseRequest.notifyMessage = static_cast<std::int32_t>(kBleMessage);
        WriteDeviceRequest(REQUEST_SLOT_MOUSE, 0);
        PumpMessages();
    }

    platform::ScopedVirtualClock clock;
    emulator::Emulator emu;
    EventWindow window;
    int keyboard = -1;
    int mouse = -1;
};

// The first name in the list belongs to no device, yet the link comes up, because one matching
// name is enough.
TEST_F(BleFaceTest, AKeyWrittenOverTheLinkReachesTheDevice) {
    emulator::BleFace face(emu, keyboard);
    Connect(face, "Other Device,Vantle Keyboard A");
    ASSERT_EQ(window.Codes(), (std::vector<int>{BLE_EVENT_LINK_UP, BLE_EVENT_BATTERY}));
    EXPECT_EQ(window.events[1].second, "64");   // 100 %
    // Nothing in the fixture raises this flag when the link comes up, so the test does it before
    // sending a request.
    g_bleConnected = 1;

    g_keyboardRequest = DeviceRequest{};
    g_keyboardRequest.type = REQ_KEY_CODE;
    // A layer holds 160 slots, so 165 is 160 + 5 and must appear as KeyEntry(1, 5).
    g_keyboardRequest.keySlot = 165;   // Fn layer, slot 5
    const std::uint8_t entry[4] = {0x02, 0x00, 0x04, 0x00};
    std::copy(entry, entry + 4, g_keyboardRequest.keyCode);
    EXPECT_EQ(WriteDeviceRequest(REQUEST_SLOT_KEYBOARD, 0), 1);

    EXPECT_EQ(emu.State(keyboard).Current().KeyEntry(1, 5), (std::array<std::uint8_t, 4>{0x02, 0x00, 0x04, 0x00}));
    EXPECT_EQ(face.RejectedSends(), 0);
    EXPECT_EQ(clock->TotalSleptMs(), REPORT_PAUSE_MS);   // the pause follows a text report too
}

TEST_F(BleFaceTest, AReadReturnsAtOnceAndItsAnswerArrivesLaterAsAnEvent) {
    emulator::BleFace face(emu, mouse);
    Connect(face, "Vantle Mouse A");
    emu.Modify(mouse, [](emulator::DeviceState& s) { s.battery = 57; s.chipId = 9; });
    g_bleConnected = 1;
    // Drops the events of the connect, so that index 0 below is the answer to the read.
    window.events.clear();

    g_mouseRequest = DeviceRequest{};
    g_mouseRequest.type = REQ_STATUS;
    // A marker value: if the read stored an answer before returning, 33 would be overwritten by
    // the battery level 57.
    g_mouseRequest.statusBytes[1] = 33;
    EXPECT_EQ(ReadDeviceRequest(REQUEST_SLOT_MOUSE), 1);
    EXPECT_EQ(g_mouseRequest.statusBytes[1], 33);   // nothing waited for, nothing stored
    EXPECT_TRUE(window.events.empty());

    PumpMessages();
    // The event code combines the read-back flag with the command, which tells the receiver which
    // request is answered.
    ASSERT_EQ(window.Codes(), std::vector<int>{BLE_EVENT_READ_BACK | CMD_STATUS});
    const auto answer = HexTextToBytes(window.events[0].second);
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->size(), 41u);
    EXPECT_EQ((*answer)[3], CMD_STATUS | CMD_READ);
    EXPECT_EQ((*answer)[8], 3);
    // Data starts at byte 9: online 1, battery 57, chip 9, which are the values set above.
    EXPECT_EQ((std::vector<std::uint8_t>(answer->begin() + 9, answer->begin() + 12)), (std::vector<std::uint8_t>{1, 57, 9}));
}

// With two failures ordered, the four connects give 3, then 3, then 1 and 16 for link and battery,
// then 3 for the unknown name.
TEST_F(BleFaceTest, ConnectFaultsLinkDropsAndDeviceEvents) {
    emulator::BleFace face(emu, mouse);
    face.FailConnects(2);
    Connect(face, "Vantle Mouse A");
    Connect(face, "Vantle Mouse A");
    Connect(face, "Vantle Mouse A");
    Connect(face, "Nobody");   // a name that is no device fails too
    EXPECT_EQ(window.Codes(), (std::vector<int>{3, 3, 1, 16, 3}));
    EXPECT_EQ(face.ConnectNames().size(), 4u);

    window.events.clear();
    Connect(face, "Vantle Mouse A");
    short result = 0;
    EXPECT_EQ(g_bleLink->Disconnect(&result), S_OK);
    EXPECT_EQ(result, 1);
    // S_OK is returned whether or not the call had a link to work on; for a send, the outcome is
    // in result.
    EXPECT_EQ(g_bleLink->Disconnect(&result), S_OK);   // already down: no second event
    // 123 characters are one whole report: 41 bytes, each written as two digits and a blank.
    EXPECT_EQ(g_bleLink->Send(std::string(123, '0'), &result), S_OK);
    EXPECT_EQ(result, 0);   // nothing goes out without a link
    face.AskReconnect();
    face.ReportButtons(0x0001);
    face.DeviceGone();
    PumpMessages();
    // Connect gives 1 and 16, Disconnect 2, AskReconnect 4, then the buttons, and DeviceGone 2 and
    // 17. The buttons are therefore at index 4.
    EXPECT_EQ(window.Codes(), (std::vector<int>{1, 16, 2, 4, BLE_EVENT_BUTTONS, 2, 17}));
    const auto buttons = HexTextToBytes(window.events[4].second);
    ASSERT_TRUE(buttons);
    EXPECT_EQ((*buttons)[2], 0x01);
}

TEST(BleFaceText, OnlyOneWholeReportOfPairsDecodes) {
    std::uint8_t report[41] = {6, 0, 1, 0x81};
    const std::string good = ReportToBleText(report);
    std::string upper = good;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    struct Case {
        std::string text;
        bool decodes;
    };
    // Position 3 is the first digit of the second byte and position 2 the blank after the first,
    // so the last two cases break one digit and one separator.
    const Case cases[] = {
        {good, true},
        {upper, true},
        {good.substr(0, good.size() - 1), false},   // the last blank missing
        {good + "00 ", false},                      // 42 bytes
        {std::string(good).replace(3, 1, "x"), false},
        {std::string(good).replace(2, 1, ","), false},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes;
        EXPECT_EQ(emulator::DecodeReportText(c.text, bytes), c.decodes) << c.text;
        if (c.decodes) {
            EXPECT_EQ(bytes, std::vector<std::uint8_t>(report, report + 41));
        }
    }
}

} // namespace
