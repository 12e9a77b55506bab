#pragma once
// Process-wide state of the device link.
#include "device/DeviceRecord.h"

#include <atomic>
#include <mutex>

// The command collection of the current device, with that device's kind. Every
// transfer goes to this device whichever page is showing; the kind decides the
// key slot ranges and the macro index check.
class CurrentWriteHandle {
public:
    void Set(HidHandle handle, int deviceKind);
    void Clear();
    HidHandle Get() const;
    int DeviceKind() const;
    explicit operator bool() const { return Get() != nullptr; }
private:
    mutable std::mutex mutex_;
    HidHandle handle_;
    int kind_ = 0;
};

extern CurrentWriteHandle g_currentWriteHandle;
extern std::atomic<int> g_currentDeviceKind;   // the page being configured (1 mouse, 2 keyboard)
extern std::atomic<int> g_deviceOnline;
extern std::atomic<int> g_bleConnected;
extern std::atomic<int> g_linkStatus;
