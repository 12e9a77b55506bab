#pragma once
// A window handler for tests: records every message it gets and lets a test hook
// behaviour onto single messages. Safe to read from any thread.
#include "platform/Window.h"

#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace testsupport {

struct LoggedMessage {
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    bool operator==(const LoggedMessage&) const = default;
};

class MessageLog : public IMessageHandler {
public:
    using Hook = std::function<LRESULT(HWND, WPARAM, LPARAM)>;

    LRESULT HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    void On(UINT msg, Hook hook);
    std::vector<LoggedMessage> Messages() const;
    // Only the messages numbered msg, as their wParams.
    std::vector<WPARAM> WParams(UINT msg) const;
    int Count(UINT msg) const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::vector<LoggedMessage> log_;
    std::map<UINT, Hook> hooks_;
};

} // namespace testsupport
