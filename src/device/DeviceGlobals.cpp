/*
 * Holds the process-wide link state: plain atomics, and a write handle stored together with its
 * device kind under one mutex.
 */
#include "device/DeviceGlobals.h"

CurrentWriteHandle g_currentWriteHandle;
std::atomic<int> g_currentDeviceKind{0};
std::atomic<int> g_deviceOnline{0};
std::atomic<int> g_bleConnected{0};
std::atomic<int> g_linkStatus{0};

void CurrentWriteHandle::Set(HidHandle handle, int deviceKind) {
    std::lock_guard lock(mutex_);
    handle_ = std::move(handle);
    kind_ = deviceKind;
}

void CurrentWriteHandle::Clear() {
    Set(nullptr, 0);
}

HidHandle CurrentWriteHandle::Get() const {
    std::lock_guard lock(mutex_);
    // The caller gets its own reference, which a later Set or Clear does not take away.
    return handle_;
}

int CurrentWriteHandle::DeviceKind() const {
    std::lock_guard lock(mutex_);
    return kind_;
}
