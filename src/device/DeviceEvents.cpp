/*
 * Turns device events into window-message deliveries and carries them from the pushing threads to
 * one dispatcher thread. Push appends under the shared mutex and wakes WaitPop, and
 * DispatchDeviceEvents loops on WaitPop, passing each event to the target until the queue is
 * stopped. RouteDeviceEvent keeps no state: it maps one event to a message, or to nothing.
 */
#include "device/DeviceEvents.h"

#include "device/DeviceRecord.h"
#include "platform/Window.h"

std::mutex g_deviceEventMutex;

namespace {
constexpr int MOUSE_BUTTON_BITS = 16;
}

std::optional<DeviceEventDelivery> RouteDeviceEvent(const DeviceEvent& ev, int devType,
                                                    const std::map<int, int>& keyIndexMap) {
    DeviceEventDelivery d;
    d.lParam = ev.devid;
    const auto value = static_cast<WPARAM>(static_cast<std::uint32_t>(ev.eventvalue2));
    if (devType == DEVTYPE_MOUSE) {
        if (ev.eventvalue1 < 0 || ev.eventvalue1 >= MOUSE_BUTTON_BITS) return std::nullopt;
        const auto it = keyIndexMap.find(ev.eventvalue1 + 1);
        if (it == keyIndexMap.end()) return std::nullopt;
        // The UI button index goes above the low byte, which holds the value: index 2 with profile
        // 1 gives 0x201.
        const WPARAM button = static_cast<WPARAM>(static_cast<std::uint32_t>(it->second)) << 8;
        switch (ev.devenent) {
        case DEVICE_EVENT_DPI:
            if (ev.eventvalue2 == 0) return std::nullopt;
            d.post = true;
            d.msg = DEVICE_MSG_DPI_LEVEL;
            d.wParam = button + value;
            return d;
        case DEVICE_EVENT_PROFILE:
            d.post = true;
            d.msg = DEVICE_MSG_PROFILE;
            d.wParam = button + value;
            return d;
        case DEVICE_EVENT_LED:
            d.msg = DEVICE_MSG_LED;
            // The mask clears bit 6 and everything above bit 7, so the value cannot reach the
            // button index.
            d.wParam = button | (value & 0xBF);
            return d;
        case DEVICE_EVENT_REPORT_RATE:
            d.msg = DEVICE_MSG_REPORT_RATE;
            d.wParam = button + value;
            return d;
        default:
            return std::nullopt;
        }
    }
    if (devType == DEVTYPE_KEYBOARD) {
        if (ev.devenent == DEVICE_EVENT_PROFILE) {
            d.post = true;
            d.msg = DEVICE_MSG_PROFILE;
            d.wParam = value;
            return d;
        }
        if (ev.devenent == DEVICE_EVENT_LED) {
            // -1 marks an event from a key; any other number is a knob index to keep.
            if (ev.eventvalue1 != -1) d.knobStep = ev.eventvalue1;
            d.msg = DEVICE_MSG_LED;
            d.wParam = value;
            return d;
        }
    }
    return std::nullopt;
}

DeviceEventQueue::~DeviceEventQueue() { StopDispatcher(); }

void DeviceEventQueue::Push(const DeviceEvent& ev) {
    {
        std::lock_guard lock(g_deviceEventMutex);
        events_.push_back(ev);
    }
    wake_.notify_one();
}

std::size_t DeviceEventQueue::Size() const {
    std::lock_guard lock(g_deviceEventMutex);
    return events_.size();
}

std::optional<DeviceEvent> DeviceEventQueue::WaitPop() {
    std::unique_lock lock(g_deviceEventMutex);
    wake_.wait(lock, [this] { return stop_ || !events_.empty(); });
    // Stop wins over waiting events: what is still queued is not delivered.
    if (stop_) return std::nullopt;
    DeviceEvent ev = events_.front();
    events_.pop_front();
    return ev;
}

void DeviceEventQueue::StartDispatcher(std::unique_ptr<DeviceEventTarget> target) {
    if (thread_.joinable() || !target) return;
    target_ = std::move(target);
    // Set before the thread exists, so a StopDispatcher right after this pumps messages instead of
    // going straight to a blocking join.
    running_ = true;
    thread_ = std::thread([this] {
        DispatchDeviceEvents(*this, *target_);
        running_ = false;
    });
}

void DeviceEventQueue::StopDispatcher() {
    {
        std::lock_guard lock(g_deviceEventMutex);
        stop_ = true;
    }
    wake_.notify_all();
    if (!thread_.joinable()) return;
    while (running_.load()) {
        if (PumpMessages() == 0) std::this_thread::yield();
    }
    thread_.join();
    // Released only after the join, since the thread uses the target until its body ends.
    target_.reset();
}

void DispatchDeviceEvents(DeviceEventQueue& queue, DeviceEventTarget& target) {
    // The event is taken off the queue under the mutex and delivered without it:
    // a sent message waits for the UI thread, which may be pushing an event.
    while (auto ev = queue.WaitPop()) target.Deliver(*ev);
}
