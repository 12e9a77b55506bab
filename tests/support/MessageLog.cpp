/*
 * Records each window message and then runs the hook set for its number, with one mutex over both
 * the log and the hooks, so a test can read or change them while messages arrive.
 */
#include "support/MessageLog.h"

namespace testsupport {

LRESULT MessageLog::HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Hook hook;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        log_.push_back({msg, wParam, lParam});
        auto it = hooks_.find(msg);
        // Copied, so On can replace the hook while it runs; with none set, the message is answered
        // with 0.
        if (it != hooks_.end()) hook = it->second;
    }
    // Outside the lock: hooks re-enter the message layer.
    return hook ? hook(hwnd, wParam, lParam) : 0;
}

void MessageLog::On(UINT msg, Hook hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    hooks_[msg] = std::move(hook);
}

std::vector<LoggedMessage> MessageLog::Messages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
}

std::vector<WPARAM> MessageLog::WParams(UINT msg) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<WPARAM> out;
    for (const auto& m : log_) {
        if (m.msg == msg) out.push_back(m.wParam);
    }
    return out;
}

int MessageLog::Count(UINT msg) const { return static_cast<int>(WParams(msg).size()); }

void MessageLog::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    log_.clear();
}

} // namespace testsupport
