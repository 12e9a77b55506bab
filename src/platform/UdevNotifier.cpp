/*
 * Watches udev for hidraw devices and reports arrivals and removals to one window as
 * WM_DEVICECHANGE. Register creates the monitor and a thread; Run waits there, Deliver translates
 * and sends an event, and Stop ends the thread and releases what Register made. The send waits for
 * the window's thread, which may itself be waiting in Stop, and the shutdown is built around that.
 */
#include "platform/HidLinux.h"

#include "platform/Window.h"

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

namespace platform {

struct UdevNotifier::Impl {
    std::mutex mutex;
    // Atomic because Register may change the target while the thread runs; Deliver reads it afresh
    // for each event.
    std::atomic<HWND> window{nullptr};
    std::thread thread;
    // Set by Run as its last step, so Stop can tell that the thread no longer sends and join will
    // not block for long.
    std::atomic<bool> done{false};
    int stopFd = -1;
    udev* context = nullptr;
    udev_monitor* monitor = nullptr;

    void Run() {
        const int monitorFd = udev_monitor_get_fd(monitor);
        for (;;) {
            pollfd fds[2] = {{stopFd, POLLIN, 0}, {monitorFd, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            // The stop descriptor is looked at first, so a stop wins over device events that are
            // still waiting.
            if (fds[0].revents) break;
            if (!(fds[1].revents & POLLIN)) continue;
            udev_device* device = udev_monitor_receive_device(monitor);
            if (!device) continue;
            Deliver(device);
            udev_device_unref(device);
        }
        done = true;
    }

    void Deliver(udev_device* device) {
        const char* action = udev_device_get_action(device);
        const char* devPath = udev_device_get_devpath(device);
        if (!action || !devPath) return;
        WPARAM event;
        if (std::strcmp(action, "add") == 0) event = DBT_DEVICEARRIVAL;
        else if (std::strcmp(action, "remove") == 0) event = DBT_DEVICEREMOVECOMPLETE;
        else return;
        const auto name = hidlinux::NotificationNameFromDevPath(devPath);
        const HWND target = window.load();
        if (!name || !target) return;
        DeviceBroadcastInterface header;
        header.name = *name;
        // The header lives on this stack. That works because SendMessage returns only after the
        // handler is finished; a receiver that needs the name later must copy it.
        SendMessage(target, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(&header));
    }

    // Also cleans up after a Register that failed halfway, hence the separate check of each
    // resource. The thread is joined before the monitor and descriptors go, since Run uses them to
    // the end. The fields are reset so that Register can start anew.
    void Stop() {
        if (thread.joinable()) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t n = write(stopFd, &one, sizeof one);
            // The thread may be waiting for this window's thread to take a sent
            // message; keep handling them until it has ended.
            const HWND target = window.load();
            // Pumping works only on the window's own thread. From another thread a plain join is
            // enough, as the window's thread can still take the message.
            if (target && IsWindowThread(target)) {
                while (!done.load()) {
                    PumpMessages();
                    std::this_thread::yield();
                }
            }
            thread.join();
        }
        window = nullptr;
        if (monitor) udev_monitor_unref(monitor);
        if (context) udev_unref(context);
        if (stopFd >= 0) close(stopFd);
        monitor = nullptr;
        context = nullptr;
        stopFd = -1;
        done = false;
    }
};

UdevNotifier::UdevNotifier() : impl_(std::make_unique<Impl>()) {}

UdevNotifier::~UdevNotifier() {
    Unregister();
}

bool UdevNotifier::Register(HWND window) {
    std::lock_guard lock(impl_->mutex);
    impl_->window = window;
    // With the thread already running, a further call merely redirects its events to the new
    // window.
    if (impl_->thread.joinable()) return true;
    impl_->context = udev_new();
    if (!impl_->context) return false;
    // The "udev" source: events come after the rules ran, so the node's
    // permissions are already in place when the program opens it.
    impl_->monitor = udev_monitor_new_from_netlink(impl_->context, "udev");
    impl_->stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (!impl_->monitor || impl_->stopFd < 0 ||
        udev_monitor_filter_add_match_subsystem_devtype(impl_->monitor, "hidraw", nullptr) < 0 ||
        udev_monitor_enable_receiving(impl_->monitor) < 0) {
        impl_->Stop();
        return false;
    }
    impl_->thread = std::thread([impl = impl_.get()] { impl->Run(); });
    return true;
}

void UdevNotifier::Unregister() {
    std::lock_guard lock(impl_->mutex);
    impl_->Stop();
}

} // namespace platform
