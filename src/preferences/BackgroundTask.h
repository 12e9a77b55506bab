#pragma once
// One blocking job (an HTTP request, a bus call) at a time on a thread of its
// own, so the window that asked stays responsive; its answer comes back to
// that window as a posted message (wParam: the answer). A window that is gone
// by then gets nothing. The owner's end cancels a running job and waits for it.
#include "platform/Types.h"

#include <atomic>
#include <functional>
#include <thread>

class BackgroundTask {
public:
    // cancel turns true when the owner goes; long jobs pass it to their requests.
    using Job = std::function<WPARAM(const std::atomic<bool>& cancel)>;

    BackgroundTask() = default;
    ~BackgroundTask();
    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;

    // False (and nothing started) while an earlier job still runs.
    bool Start(HWND window, UINT message, Job job);
    bool Running() const { return running_.load(); }

private:
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> cancel_{false};
};
