#pragma once
// The device event queue between the reader threads and the dispatcher thread.
// The dispatcher itself comes with the device readers; until then it ends at
// once and nothing is queued.
#include <cstdint>
#include <mutex>
#include <queue>

struct DeviceEvent {
    std::int32_t devid = 0;        // catalogue index
    std::int32_t devenent = 0;     // 1 DPI stage, 2 profile, 3 lighting, 4 report rate
    std::int32_t eventvalue1 = 0;  // button bit or knob index, -1 for none
    std::int32_t eventvalue2 = 0;  // the value
};

using DeviceEventQueue = std::queue<DeviceEvent>;

extern std::mutex g_deviceEventMutex;

class CZelMainWnd;

// Thread body started once at start-up with the main window.
void DispatchDeviceEvents(CZelMainWnd* mainWnd);
