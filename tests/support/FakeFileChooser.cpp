/*
 * Plays the desktop's file chooser over sd-bus. A worker thread pumps two connections, and Handle,
 * run from that pump, parses an OpenFile or SaveFile call, records it, returns a request object
 * path and then sends a Response signal on that path. Replies queued by the test are used up one
 * per readable call, so they must be queued before the call they are meant for. The mutex guards
 * what the test's thread and the worker share: the replies, the recorded requests, the hook and
 * the impostor's answer.
 */
#include "support/FakeFileChooser.h"

#include <cstdlib>
#include <cstring>

namespace testsupport {

namespace {

constexpr const char* kName = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kInterface = "org.freedesktop.portal.FileChooser";

// Returns above 0 for a filter read, 0 when the enclosing array has no more elements and a
// negative errno on failure. The filters loop in ReadOptions ends on that 0.
int ReadFilter(sd_bus_message* m, FakeFileChooser::Filter& filter) {
    int r = sd_bus_message_enter_container(m, 'r', "sa(us)");
    if (r <= 0) return r;
    const char* name = nullptr;
    if ((r = sd_bus_message_read(m, "s", &name)) < 0) return r;
    filter.name = name ? name : "";
    if ((r = sd_bus_message_enter_container(m, 'a', "(us)")) < 0) return r;
    // The read gives 0 at the end of the array, so a filter without patterns is valid and leaves
    // the list empty.
    std::uint32_t kind = 0;
    const char* pattern = nullptr;
    while ((r = sd_bus_message_read(m, "(us)", &kind, &pattern)) > 0) filter.patterns.emplace_back(kind, pattern);
    if (r < 0) return r;
    if ((r = sd_bus_message_exit_container(m)) < 0) return r;
    return sd_bus_message_exit_container(m);
}

int ReadOptions(sd_bus_message* m, FakeFileChooser::Request& request) {
    int r = sd_bus_message_enter_container(m, 'a', "{sv}");
    if (r < 0) return r;
    // An entry has to be consumed in full before its container can be left, which is why values
    // under unknown keys are skipped rather than ignored.
    while ((r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
        const char* key = nullptr;
        if ((r = sd_bus_message_read(m, "s", &key)) < 0) return r;
        const std::string k = key ? key : "";
        const char* text = nullptr;
        if (k == "handle_token" || k == "current_name") {
            if ((r = sd_bus_message_read(m, "v", "s", &text)) < 0) return r;
            (k == "handle_token" ? request.token : request.currentName) = text ? text : "";
        } else if (k == "multiple") {
            // sd-bus stores a D-Bus boolean through an int pointer; a C++ bool here would be
            // written past its end.
            int value = 0;
            if ((r = sd_bus_message_read(m, "v", "b", &value)) < 0) return r;
            // Keeps an option that was sent as false apart from one that was not sent.
            request.hasMultiple = true;
            request.multiple = value != 0;
        } else if (k == "current_folder") {
            // The folder travels as bytes, not as a D-Bus string, because a path need not be valid
            // UTF-8.
            if ((r = sd_bus_message_enter_container(m, 'v', "ay")) < 0) return r;
            const void* data = nullptr;
            size_t size = 0;
            if ((r = sd_bus_message_read_array(m, 'y', &data, &size)) < 0) return r;
            // The size counts the terminating NUL: "/tmp" arrives as 5 bytes and is stored as 4.
            std::string folder(static_cast<const char*>(data), size);
            if (!folder.empty() && folder.back() == '\0') folder.pop_back();
            request.currentFolder = folder;
            if ((r = sd_bus_message_exit_container(m)) < 0) return r;
        } else if (k == "filters") {
            if ((r = sd_bus_message_enter_container(m, 'v', "a(sa(us))")) < 0) return r;
            if ((r = sd_bus_message_enter_container(m, 'a', "(sa(us))")) < 0) return r;
            for (;;) {
                FakeFileChooser::Filter f;
                r = ReadFilter(m, f);
                if (r < 0) return r;
                if (r == 0) break;
                request.filters.push_back(f);
            }
            if ((r = sd_bus_message_exit_container(m)) < 0) return r;
            if ((r = sd_bus_message_exit_container(m)) < 0) return r;
        } else if (k == "current_filter") {
            if ((r = sd_bus_message_enter_container(m, 'v', "(sa(us))")) < 0) return r;
            if ((r = ReadFilter(m, request.currentFilter)) < 0) return r;
            if ((r = sd_bus_message_exit_container(m)) < 0) return r;
        } else if ((r = sd_bus_message_skip(m, "v")) < 0) {
            return r;
        }
        if ((r = sd_bus_message_exit_container(m)) < 0) return r;
    }
    if (r < 0) return r;
    return sd_bus_message_exit_container(m);
}

void SendResponse(sd_bus* bus, const std::string& path, const FakeFileChooser::Reply& reply) {
    sd_bus_message* signal = nullptr;
    if (sd_bus_message_new_signal(bus, &signal, path.c_str(), "org.freedesktop.portal.Request", "Response") < 0) return;
    // These pointers borrow from reply.uris, which outlives the append; the null entry marks the
    // end of the list. With no URIs the signal still carries an empty array.
    std::vector<char*> uris;
    for (const std::string& u : reply.uris) uris.push_back(const_cast<char*>(u.c_str()));
    uris.push_back(nullptr);
    // The three closes match the variant, the dictionary entry and the array, innermost first. The
    // first failing step ends the chain, and a half-built signal is not sent.
    const bool built = sd_bus_message_append(signal, "u", reply.response) >= 0 &&
                       sd_bus_message_open_container(signal, 'a', "{sv}") >= 0 &&
                       sd_bus_message_open_container(signal, 'e', "sv") >= 0 &&
                       sd_bus_message_append(signal, "s", "uris") >= 0 &&
                       sd_bus_message_open_container(signal, 'v', "as") >= 0 &&
                       sd_bus_message_append_strv(signal, uris.data()) >= 0 &&
                       sd_bus_message_close_container(signal) >= 0 && sd_bus_message_close_container(signal) >= 0 &&
                       sd_bus_message_close_container(signal) >= 0;
    if (built) sd_bus_send(bus, signal, nullptr);
    sd_bus_message_unref(signal);
    // Writes the signal out now instead of at a later pump, so the impostor's signal leaves before
    // the portal's is built.
    sd_bus_flush(bus);
}

} // namespace

FakeFileChooser::FakeFileChooser(const PrivateSessionBus& bus) : portal_(bus.Connect()), impostor_(bus.Connect()) {
    if (!portal_ || !impostor_) return;
    // The object is in place before the name is requested, so a client that sees the name owned
    // also finds the object. An early return leaves ok_ false and starts no thread.
    if (sd_bus_add_object(portal_.get(), &slot_, kPath, &FakeFileChooser::OnCall, this) < 0) return;
    if (sd_bus_request_name(portal_.get(), kName, 0) < 0) return;
    ok_ = true;
    thread_ = std::thread([this] {
        // The 20 ms wait bounds how long an idle worker takes to notice stop_. A connection error
        // ends the loop as well.
        while (!stop_) {
            if (!PumpOnce({portal_.get(), impostor_.get()}, 20)) break;
        }
    });
}

FakeFileChooser::~FakeFileChooser() {
    // The join comes first, so no callback can be running when the slot goes. The connections are
    // members and outlive this body.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    sd_bus_slot_unref(slot_);
}

void FakeFileChooser::Queue(Reply reply) {
    std::lock_guard<std::mutex> l(mutex_);
    replies_.push_back(std::move(reply));
}

std::vector<FakeFileChooser::Request> FakeFileChooser::Requests() const {
    std::lock_guard<std::mutex> l(mutex_);
    return requests_;
}

void FakeFileChooser::SetImpostorAnswer(Reply reply) {
    std::lock_guard<std::mutex> l(mutex_);
    hasImpostor_ = true;
    impostorReply_ = std::move(reply);
}

void FakeFileChooser::SetBeforeAnswer(std::function<void()> fn) {
    std::lock_guard<std::mutex> l(mutex_);
    beforeAnswer_ = std::move(fn);
}

int FakeFileChooser::OnCall(sd_bus_message* m, void* userdata, sd_bus_error*) {
    return static_cast<FakeFileChooser*>(userdata)->Handle(m);
}

int FakeFileChooser::Handle(sd_bus_message* m) {
    const bool open = sd_bus_message_is_method_call(m, kInterface, "OpenFile") > 0;
    const bool save = sd_bus_message_is_method_call(m, kInterface, "SaveFile") > 0;
    // Returning 0 tells sd-bus the message was not handled here, and it goes on to its other
    // handlers.
    if (!open && !save) return 0;
    Request request;
    request.method = open ? "OpenFile" : "SaveFile";
    const char *parent = nullptr, *title = nullptr;
    // A call that cannot be read gets an error reply; it is not recorded and uses up no queued
    // reply.
    if (sd_bus_message_read(m, "ss", &parent, &title) < 0 || ReadOptions(m, request) < 0) {
        return sd_bus_reply_method_errorf(m, "org.freedesktop.DBus.Error.InvalidArgs", "unreadable options");
    }
    request.title = title ? title : "";
    // Builds the path as the portal convention has it, so the caller can work it out beforehand:
    // sender ":1.42" loses its colon and becomes "1_42", which with token "t1" gives
    // ".../request/1_42/t1".
    std::string sender = sd_bus_message_get_sender(m) ? sd_bus_message_get_sender(m) + 1 : "";
    for (char& c : sender) {
        if (c == '.') c = '_';
    }
    const std::string path = std::string(kPath) + "/request/" + sender + "/" + request.token;
    Reply reply{1, {}};
    std::function<void()> before;
    bool impostor = false;
    Reply impostorReply;
    {
        // Everything needed is copied out under the lock, which is released before the hook runs.
        // The hook can therefore call Queue or Requests without deadlocking on this mutex.
        std::lock_guard<std::mutex> l(mutex_);
        requests_.push_back(request);
        if (next_ < replies_.size()) reply = replies_[next_++];
        before = beforeAnswer_;
        impostor = hasImpostor_;
        impostorReply = impostorReply_;
    }
    // The method return is flushed before the hook and the signals, so the portal's own Response
    // follows it on the same connection.
    const int r = sd_bus_reply_method_return(m, "o", path.c_str());
    sd_bus_flush(portal_.get());
    if (before) before();
    if (impostor) SendResponse(impostor_.get(), path, impostorReply);
    if (!reply.silent) SendResponse(portal_.get(), path, reply);
    return r < 0 ? r : 1;
}

} // namespace testsupport
