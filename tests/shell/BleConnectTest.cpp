// The main window over a Bluetooth LE link: the emulator's BLE face stands in for
// the library, and its events come back through the window's message queue.
#include "emulator/BleFace.h"
#include "messages/CustomMessages.h"
#include "shell/MainWindowFixture.h"
#include "shell/MsgWnd.h"

#include "device/BleLink.h"
#include "device/DeviceRequest.h"
#include "platform/BleLibrary.h"

namespace {

using shelltest::MainWindowFixture;

class BleConnectTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        emulator::DeviceSetup keyboard;   // catalogue record 0, never plugged by USB here
        keyboard.kind = emulator::DeviceKind::Keyboard;
        keyboard.productId = emulator::kDevKeyboardProductId;
        keyboard.product = emulator::kDevKeyboardProduct;
        keyboardId = env.emu.AddDevice(keyboard);
        face = std::make_unique<emulator::BleFace>(env.emu, keyboardId);
        face->Install();
    }
    void TearDown() override {
        MainWindowFixture::TearDown();
        face.reset();
        platform::SetBleLibraryRegistered(true);
        g_bleConnected = 0;
    }

    int keyboardId = -1;
    std::unique_ptr<emulator::BleFace> face;
};

TEST_F(BleConnectTest, WithoutAUsbDeviceTheLinkComesUpAndFollowsDropsAndReconnects) {
    CZelMainWnd& w = Open();
    EXPECT_EQ(face->ConnectNames(), std::vector<std::string>{"Vantle Keyboard A"});
    EXPECT_EQ(g_bleConnected.load(), 1);
    EXPECT_EQ(w.bleLinkUp, 1);
    EXPECT_EQ(w.devicePresent, 1);
    EXPECT_EQ(Control(L"battery_Text")->GetText(), L"100");

    // Already linked: a reconnect request starts nothing.
    w.bleConnecting = 0;
    face->AskReconnect();
    PumpMessages();
    EXPECT_EQ(face->ConnectNames().size(), 1u);

    // A read goes out as text; its answer comes back to the read-back handler.
    g_mouseRequest = DeviceRequest{};
    g_mouseRequest.type = REQ_STATUS;
    w.mousePage.lastChipId = -1;
    EXPECT_EQ(ReadDeviceRequest(REQUEST_SLOT_MOUSE), 1);
    env.diagnostics.Clear();
    PumpMessages();
    EXPECT_NE(w.mousePage.lastChipId, -1);   // the status answer reached the page

    // The device goes away: link down, then the library asks for a new link.
    face->DeviceGone();
    PumpMessages();
    EXPECT_EQ(face->ConnectNames().size(), 2u);
    EXPECT_TRUE(face->Linked());
    EXPECT_EQ(g_bleConnected.load(), 1);
    EXPECT_EQ(w.devicePresent, 1);
    EXPECT_TRUE(env.diagnostics.Contains("mouse page: no device folder"));   // the link's device page opens again
}

TEST_F(BleConnectTest, AFailedConnectIsRetriedFiveTimesTenSecondsApartThenABoxQuitsOnConfirm) {
    face->FailConnects(6);
    CZelMainWnd& w = Open();

    const auto times = face->ConnectTimesMs();
    ASSERT_EQ(times.size(), 6u);
    // The pause starts when the failure is handled; the first one waits behind the start-up.
    EXPECT_GE(times[1] - times[0], 10000u);
    for (size_t i = 2; i < times.size(); ++i) EXPECT_EQ(times[i] - times[i - 1], 10000u) << i;
    EXPECT_EQ(w.bleRetryCount, 0);
    EXPECT_EQ(w.bleConnecting, 0);
    EXPECT_EQ(g_bleConnected.load(), 0);
    CMsgWnd* box = w.LiveMsgWnd();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->quitOnConfirm, 1);
    EXPECT_EQ(box->GetPaintManager().FindControl(L"MessageText")->GetText(), L"蓝牙连接失败，重启软件");
    EXPECT_TRUE(IsWindowVisible(box->GetHWND()));
    w.CloseMsgWnd(0);
}

TEST_F(BleConnectTest, WithoutTheLibraryNoConnectIsLeftOutstanding) {
    face->Uninstall();
    CZelMainWnd& w = Open();
    EXPECT_EQ(w.bleConnecting, 0);   // later attempts stay possible
    EXPECT_TRUE(face->ConnectNames().empty());
    ASSERT_NE(w.LiveMsgWnd(), nullptr);
    EXPECT_EQ(w.LiveMsgWnd()->skinKind, 2);   // the no-device box, not the failure box

    // Once an object is there, the next attempt connects.
    face->Install();
    w.ConnectBle();
    PumpMessages();
    EXPECT_EQ(face->ConnectNames().size(), 1u);
    EXPECT_EQ(g_bleConnected.load(), 1);
}

TEST_F(BleConnectTest, AnUnregisteredLibrarySaysBluetoothIsUnavailableAndDoesNotConnect) {
    platform::SetBleLibraryRegistered(false);
    CZelMainWnd& w = Open();
    EXPECT_EQ(w.bleRegistered, 0);
    EXPECT_TRUE(face->ConnectNames().empty());
    EXPECT_EQ(w.bleConnecting, 0);
    ASSERT_NE(FindWindowByTitle(L"msgwnd"), nullptr);
    // The "unavailable" box and the no-device box share the window name.
    while (HWND box = FindWindowByTitle(L"msgwnd")) DestroyWindow(box);
}

} // namespace
