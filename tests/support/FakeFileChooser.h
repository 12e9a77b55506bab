#pragma once
// A desktop portal of the test's own on a private session bus: it owns the
// portal's name, answers each FileChooser call with a request object and then
// that object's Response signal, from what the test queued. It runs on a
// thread of its own, so the program under test may wait for it.
#include "support/PrivateSessionBus.h"

#include <systemd/sd-bus.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

class FakeFileChooser {
public:
    struct Filter {
        std::string name;
        std::vector<std::pair<std::uint32_t, std::string>> patterns;
    };
    struct Request {
        std::string method;   // "OpenFile" or "SaveFile"
        std::string title;
        std::string token;
        std::string currentName;
        std::string currentFolder;   // without its terminating NUL
        bool hasMultiple = false;
        bool multiple = false;
        std::vector<Filter> filters;
        Filter currentFilter;
    };
    struct Reply {
        std::uint32_t response = 0;   // 0 chosen, 1 cancelled, 2 other
        std::vector<std::string> uris;
        bool silent = false;          // no answer at all: the dialog stays open
    };

    explicit FakeFileChooser(const PrivateSessionBus& bus);
    ~FakeFileChooser();
    FakeFileChooser(const FakeFileChooser&) = delete;
    FakeFileChooser& operator=(const FakeFileChooser&) = delete;

    bool Ok() const { return ok_; }
    void Queue(Reply reply);   // answered in order; cancelled once they run out
    std::vector<Request> Requests() const;
    // Another client of the bus sends this answer to the request object just
    // before the portal does.
    void SetImpostorAnswer(Reply reply);
    // Runs on the portal's thread after the call and before the answer.
    void SetBeforeAnswer(std::function<void()> fn);

private:
    static int OnCall(sd_bus_message* m, void* userdata, sd_bus_error* error);
    int Handle(sd_bus_message* m);

    SdBusPtr portal_;
    SdBusPtr impostor_;
    sd_bus_slot* slot_ = nullptr;
    bool ok_ = false;
    mutable std::mutex mutex_;
    std::vector<Reply> replies_;
    std::size_t next_ = 0;
    std::vector<Request> requests_;
    bool hasImpostor_ = false;
    Reply impostorReply_;
    std::function<void()> beforeAnswer_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace testsupport
