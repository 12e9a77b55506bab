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
        running_ = false;
        PostMessage(window, message, answer, 0);
    });
    return true;
}
