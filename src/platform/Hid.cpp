/*
 * Keeps the process-wide choice of HID backend and device notifier: an installed pointer wins,
 * otherwise the Linux object serves.
 */
#include "platform/Hid.h"

#include "platform/HidLinux.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<HidBackend*> g_backend{nullptr};
std::atomic<DeviceNotifier*> g_notifier{nullptr};

HidBackend& SystemBackend() {
    // Constructed on the first call that finds no installed backend; C++ makes this initialisation
    // thread-safe.
    static LinuxHidBackend backend;
    return backend;
}

DeviceNotifier& SystemNotifier() {
    static UdevNotifier notifier;
    return notifier;
}
} // namespace

HidBackend& GetHidBackend() {
    HidBackend* b = g_backend.load();
    return b ? *b : SystemBackend();
}

void SetHidBackend(HidBackend* backend) {
    g_backend = backend;
}

DeviceNotifier& GetDeviceNotifier() {
    DeviceNotifier* n = g_notifier.load();
    return n ? *n : SystemNotifier();
}

void SetDeviceNotifier(DeviceNotifier* notifier) {
    g_notifier = notifier;
}

} // namespace platform
