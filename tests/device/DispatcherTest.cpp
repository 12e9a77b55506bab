// The device event queue and its dispatcher: which message each event becomes,
// order, any length, and no lock held while a message is sent.
#include "device/DeviceEvents.h"
#include "device/DeviceRecord.h"
#include "platform/Window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace {

TEST(DeviceEventRouting, EachEventBecomesItsMessage) {
    // [KEYMAP]: bit 2 is UI button 5.
    const std::map<int, int> keys = {{3, 5}};
    // No delivery means that the event is dropped without a message.
    struct Case {
        const char* name;
        int devType;
        DeviceEvent ev;
        std::optional<DeviceEventDelivery> delivery;
    };
    // For the mouse, the mapped button goes into the high byte and the value into the low one: bit
    // 2 maps to button 5, so stage 3 gives (5 << 8) + 3 = 1283. Lighting loses bit 6, which turns
    // 0xC3 into 0x83. Keyboard values such as 313 pass unchanged and need no mapping, so a bit of
    // -1 is fine there but drops a mouse event.
    const std::vector<Case> cases = {
        {"mouse DPI stage, posted", DEVTYPE_MOUSE, {1, DEVICE_EVENT_DPI, 2, 3}, DeviceEventDelivery{true, DEVICE_MSG_DPI_LEVEL, (5 << 8) + 3, 1, {}}},
        {"mouse DPI stage 0", DEVTYPE_MOUSE, {1, DEVICE_EVENT_DPI, 2, 0}, std::nullopt},
        {"mouse profile, posted", DEVTYPE_MOUSE, {0, DEVICE_EVENT_PROFILE, 2, 2}, DeviceEventDelivery{true, DEVICE_MSG_PROFILE, (5 << 8) + 2, 0, {}}},
        {"mouse lighting, sent without bit 6", DEVTYPE_MOUSE, {0, DEVICE_EVENT_LED, 2, 0xC3}, DeviceEventDelivery{false, DEVICE_MSG_LED, (5 << 8) | 0x83, 0, {}}},
        {"mouse report rate, sent", DEVTYPE_MOUSE, {0, DEVICE_EVENT_REPORT_RATE, 2, 4}, DeviceEventDelivery{false, DEVICE_MSG_REPORT_RATE, (5 << 8) + 4, 0, {}}},
        {"mouse button without a mapping", DEVTYPE_MOUSE, {0, DEVICE_EVENT_PROFILE, 3, 2}, std::nullopt},
        {"mouse bit out of range", DEVTYPE_MOUSE, {0, DEVICE_EVENT_PROFILE, 16, 2}, std::nullopt},
        {"mouse bit negative", DEVTYPE_MOUSE, {0, DEVICE_EVENT_PROFILE, -1, 2}, std::nullopt},
        {"keyboard profile, posted", DEVTYPE_KEYBOARD, {1, DEVICE_EVENT_PROFILE, -1, 313}, DeviceEventDelivery{true, DEVICE_MSG_PROFILE, 313, 1, {}}},
        {"keyboard knob lighting keeps the knob", DEVTYPE_KEYBOARD, {0, DEVICE_EVENT_LED, 1, 306}, DeviceEventDelivery{false, DEVICE_MSG_LED, 306, 0, 1}},
        {"keyboard key lighting", DEVTYPE_KEYBOARD, {0, DEVICE_EVENT_LED, -1, 326}, DeviceEventDelivery{false, DEVICE_MSG_LED, 326, 0, {}}},
        {"keyboard DPI goes nowhere", DEVTYPE_KEYBOARD, {0, DEVICE_EVENT_DPI, -1, 3}, std::nullopt},
        {"a pad goes nowhere", DEVTYPE_PAD, {0, DEVICE_EVENT_PROFILE, 2, 2}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(c.delivery, RouteDeviceEvent(c.ev, c.devType, keys)) << c.name;
}

// A window on the test thread whose handler may push while the dispatcher waits
// for it.
class Recorder : public IMessageHandler {
public:
    // Runs on the thread that owns the window, which is the test thread, even when the dispatcher
    // sends. That is why values can be read by the test without a lock.
    LRESULT HandleWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM) override {
        if (msg != kMessage) return 0;
        values.push_back(static_cast<int>(wParam));
        if (onMessage) onMessage(static_cast<int>(wParam));
        return 0;
    }
    static constexpr UINT kMessage = 0x8100;
    std::vector<int> values;
    std::function<void(int)> onMessage;
};

class SendingTarget : public DeviceEventTarget {
public:
    explicit SendingTarget(HWND w) : window(w) {}
    // SendMessage returns only after the window's thread has handled the message, so the
    // dispatcher stays inside Deliver until the test thread pumps.
    void Deliver(const DeviceEvent& ev) override { SendMessage(window, Recorder::kMessage, static_cast<WPARAM>(ev.eventvalue2), 0); }
    HWND window;
};

class Dispatcher : public ::testing::Test {
protected:
    void SetUp() override { window = CreatePlatformWindow(&recorder, L"DispatcherTestWindow", L"dispatcher test"); }
    // The dispatcher is stopped before the window goes, because its target still holds the window
    // handle.
    void TearDown() override {
        queue.StopDispatcher();
        DestroyWindow(window);
    }
    // Pumping is what lets the dispatcher's sends finish, so a plain sleep here would wait in
    // vain. The limit of ten seconds turns a hang into a failure.
    void WaitFor(const std::function<bool()>& done) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            ASSERT_LT(std::chrono::steady_clock::now(), limit) << "gave up waiting";
            if (PumpMessages() == 0) std::this_thread::yield();
        }
    }
    Recorder recorder;
    HWND window = nullptr;
    DeviceEventQueue queue;
};

TEST_F(Dispatcher, DrainsALongQueueInOrderAndAHandlerMayPushMeanwhile) {
    constexpr int kCount = 1000;
    // The first handler pushes while the dispatcher waits in its send: that only
    // works when the dispatcher holds no lock then.
    recorder.onMessage = [&](int value) {
        if (value == 0) queue.Push({0, DEVICE_EVENT_LED, -1, kCount});
    };
    // Values 0 to 999 are all queued before the dispatcher starts, so the 1000 pushed by the first
    // handler goes behind them. The expected run is 0 to 1000 without a gap, 1001 values in all.
    for (int i = 0; i < kCount; ++i) queue.Push({0, DEVICE_EVENT_LED, -1, i});
    queue.StartDispatcher(std::make_unique<SendingTarget>(window));
    WaitFor([&] { return recorder.values.size() == kCount + 1; });
    for (int i = 0; i <= kCount; ++i) ASSERT_EQ(i, recorder.values[static_cast<size_t>(i)]);
    EXPECT_TRUE(queue.Empty());
}

TEST_F(Dispatcher, StopsOnRequestEvenInTheMiddleOfASend) {
    // Written by the dispatcher's thread and polled by this one, hence atomic.
    std::atomic<bool> delivering{false};
    class Blocking : public DeviceEventTarget {
    public:
        Blocking(HWND w, std::atomic<bool>& flag) : window(w), flag(flag) {}
        void Deliver(const DeviceEvent&) override {
            // Set just before the send, since nothing after it runs until the window's thread
            // answers.
            flag = true;
            SendMessage(window, Recorder::kMessage, 0, 0);
        }
        HWND window;
        std::atomic<bool>& flag;
    };
    queue.StartDispatcher(std::make_unique<Blocking>(window, delivering));
    queue.Push({});
    // The second event is still waiting when the stop comes, so stopping must not depend on an
    // empty queue.
    queue.Push({});
    // The wait below yields but never pumps, which keeps the first send unanswered until
    // StopDispatcher is called.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!delivering && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    // The send waits for this thread; stopping must not.
    queue.StopDispatcher();
    EXPECT_FALSE(queue.DispatcherRunning());
}

} // namespace
