#pragma once
// The device event queue between the producers (reader threads, the Bluetooth LE
// button handler) and the one dispatcher thread that hands the events to the
// main window as window messages.
#include "platform/Types.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

inline constexpr std::int32_t DEVICE_EVENT_DPI = 1;
inline constexpr std::int32_t DEVICE_EVENT_PROFILE = 2;
inline constexpr std::int32_t DEVICE_EVENT_LED = 3;
inline constexpr std::int32_t DEVICE_EVENT_REPORT_RATE = 4;

struct DeviceEvent {
    std::int32_t devid = 0;        // catalogue index
    std::int32_t devenent = 0;     // DEVICE_EVENT_*
    std::int32_t eventvalue1 = 0;  // mouse: button bit 0..15; keyboard: knob index or -1
    std::int32_t eventvalue2 = 0;  // stage, profile, lighting code, report-rate code or function code

    bool operator==(const DeviceEvent&) const = default;
};

// The main window's messages the dispatcher delivers (their handlers are the
// main window's).
inline constexpr UINT DEVICE_MSG_DPI_LEVEL = 2031;     // WM_DeviceDpiLevel, posted
inline constexpr UINT DEVICE_MSG_PROFILE = 2032;       // WM_DeviceProfile, posted
inline constexpr UINT DEVICE_MSG_LED = 2040;           // WM_DeviceLed, sent
inline constexpr UINT DEVICE_MSG_REPORT_RATE = 2041;   // WM_DeviceReportRate, sent

// Guards every device event queue.
extern std::mutex g_deviceEventMutex;

// What one event becomes: a posted or a sent message, and for a knob's lighting
// event the knob index to keep first.
struct DeviceEventDelivery {
    bool post = false;
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::optional<int> knobStep;
    bool operator==(const DeviceEventDelivery&) const = default;
};

// The delivery of ev from a device of devType; keyIndexMap maps a mouse button's
// bit number + 1 to its UI button index. Nothing for events that go nowhere.
std::optional<DeviceEventDelivery> RouteDeviceEvent(const DeviceEvent& ev, int devType,
                                                    const std::map<int, int>& keyIndexMap);

// Where the dispatcher hands events; called on the dispatcher thread, never with
// the queue's mutex held.
class DeviceEventTarget {
public:
    virtual ~DeviceEventTarget() = default;
    virtual void Deliver(const DeviceEvent& ev) = 0;
};

class DeviceEventQueue {
public:
    DeviceEventQueue() = default;
    ~DeviceEventQueue();   // stops and joins the dispatcher
    DeviceEventQueue(const DeviceEventQueue&) = delete;
    DeviceEventQueue& operator=(const DeviceEventQueue&) = delete;

    // Appends at the back (any length) and wakes the dispatcher.
    void Push(const DeviceEvent& ev);
    std::size_t Size() const;
    bool Empty() const { return Size() == 0; }
    // Waits for the front event and removes it; nothing once stopped.
    std::optional<DeviceEvent> WaitPop();

    // Starts the dispatcher thread once; it runs until StopDispatcher.
    void StartDispatcher(std::unique_ptr<DeviceEventTarget> target);
    // Tests and the owner's destruction only: the program never stops it. Pumps
    // the calling thread's messages while waiting, since the dispatcher may be in a
    // send to a window of this thread.
    void StopDispatcher();
    bool DispatcherRunning() const { return running_.load(); }

private:
    std::deque<DeviceEvent> events_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::atomic<bool> running_{false};
    std::unique_ptr<DeviceEventTarget> target_;
    std::thread thread_;
};

// The dispatcher's thread body: delivers events in order until the queue stops.
void DispatchDeviceEvents(DeviceEventQueue& queue, DeviceEventTarget& target);
