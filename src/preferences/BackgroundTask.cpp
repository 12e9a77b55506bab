#include "preferences/BackgroundTask.h"

#include "platform/Window.h"

BackgroundTask::~BackgroundTask() {
    cancel_ = true;
    if (thread_.joinable()) thread_.join();
}

bool BackgroundTask::Start(HWND window, UINT message, Job job) {
    if (running_.load()) return false;
    if (thread_.joinable()) thread_.join();   // the last one has ended
    running_ = true;
    thread_ = std::thread([this, window, message, job = std::move(job)] {
        const WPARAM answer = job(cancel_);
        // Running until the answer is on its way, so a window that sees the
        // job ended finds the answer in its queue.
        PostMessage(window, message, answer, 0);
        running_ = false;
    });
    return true;
}
