// The desktop portal's file chooser: one OpenFile or SaveFile call, then the
// Response signal on the request object it names.
#include "platform/DesktopFileDialog.h"

#include "platform/Diagnostics.h"
#include "platform/Files.h"
#include "platform/Text.h"

#include <systemd/sd-bus.h>

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace platform::filedialog {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kChooserInterface = "org.freedesktop.portal.FileChooser";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";

// Each of these holders releases its handle on every return path. The sd-bus release functions
// accept null, so a holder that was never filled is fine.
struct BusRef {
    sd_bus* bus = nullptr;
    ~BusRef() { sd_bus_flush_close_unref(bus); }
};
struct MessageRef {
    sd_bus_message* m = nullptr;
    ~MessageRef() { sd_bus_message_unref(m); }
};
struct SlotRef {
    sd_bus_slot* slot = nullptr;
    ~SlotRef() { sd_bus_slot_unref(slot); }
};
struct ErrorRef {
    sd_bus_error e = SD_BUS_ERROR_NULL;
    ~ErrorRef() { sd_bus_error_free(&e); }
};

void Note(const std::string& line) { OutputDebugStringA("file dialog: " + line + "\n"); }

std::string Utf8(const std::wstring& text) { return text::WideToUtf8(text); }

// Writes one filter as the portal's structure: its name, then an array of pairs in which 0 marks a
// glob pattern. "*.json;*.txt" gives (0, "*.json") and (0, "*.txt"). The result is negative on
// failure, as with sd-bus calls.
int AppendFilter(sd_bus_message* m, const FileDialogFilter& filter) {
    int r = sd_bus_message_open_container(m, 'r', "sa(us)");
    if (r < 0) return r;
    if ((r = sd_bus_message_append(m, "s", Utf8(filter.name).c_str())) < 0) return r;
    if ((r = sd_bus_message_open_container(m, 'a', "(us)")) < 0) return r;
    for (const std::wstring& glob : FilterPatterns(filter.pattern)) {
        if ((r = sd_bus_message_append(m, "(us)", 0u, Utf8(glob).c_str())) < 0) return r;
    }
    if ((r = sd_bus_message_close_container(m)) < 0) return r;
    return sd_bus_message_close_container(m);
}

// Writes the options dictionary. Each container opened has to be closed again in reverse order
// before the next entry begins. An error returns at once with the message half built, so the
// caller must drop that message and not send it.
int AppendOptions(sd_bus_message* m, const FileDialogRequest& request, const std::string& token) {
    int r = sd_bus_message_open_container(m, 'a', "{sv}");
    if (r < 0) return r;
    if ((r = sd_bus_message_append(m, "{sv}", "handle_token", "s", token.c_str())) < 0) return r;
    if ((r = sd_bus_message_append(m, "{sv}", "modal", "b", 1)) < 0) return r;
    if (!request.save && (r = sd_bus_message_append(m, "{sv}", "multiple", "b", 0)) < 0) return r;
    if (!request.filters.empty()) {
        // Built container by container, since the number of filters is known only at run time. The
        // three closes after the loop end the array, the variant and the dictionary entry, in that
        // order.
        if ((r = sd_bus_message_open_container(m, 'e', "sv")) < 0) return r;
        if ((r = sd_bus_message_append(m, "s", "filters")) < 0) return r;
        if ((r = sd_bus_message_open_container(m, 'v', "a(sa(us))")) < 0) return r;
        if ((r = sd_bus_message_open_container(m, 'a', "(sa(us))")) < 0) return r;
        for (const FileDialogFilter& f : request.filters) {
            if ((r = AppendFilter(m, f)) < 0) return r;
        }
        if ((r = sd_bus_message_close_container(m)) < 0) return r;
        if ((r = sd_bus_message_close_container(m)) < 0) return r;
        if ((r = sd_bus_message_close_container(m)) < 0) return r;
        // The dialog starts on the first filter, as the pages' dialogs did.
        if ((r = sd_bus_message_open_container(m, 'e', "sv")) < 0) return r;
        if ((r = sd_bus_message_append(m, "s", "current_filter")) < 0) return r;
        if ((r = sd_bus_message_open_container(m, 'v', "(sa(us))")) < 0) return r;
        // Written by the same helper from the same filter, so it equals the first entry of the
        // list above.
        if ((r = AppendFilter(m, request.filters.front())) < 0) return r;
        if ((r = sd_bus_message_close_container(m)) < 0) return r;
        if ((r = sd_bus_message_close_container(m)) < 0) return r;
    }
    if (request.save && !request.defaultName.empty()) {
        if ((r = sd_bus_message_append(m, "{sv}", "current_name", "s", Utf8(ProposedName(request)).c_str())) < 0) return r;
    }
    if (!request.initialFolder.empty()) {
        // A byte string with its terminating NUL, as the portal wants paths.
        const std::string folder = ToFsPath(request.initialFolder).string();
        if ((r = sd_bus_message_open_container(m, 'e', "sv")) < 0) return r;
        if ((r = sd_bus_message_append(m, "s", "current_folder")) < 0) return r;
        if ((r = sd_bus_message_open_container(m, 'v', "ay")) < 0) return r;
        // The extra byte is the NUL: "/tmp" is sent as 5 bytes.
        if ((r = sd_bus_message_append_array(m, 'y', folder.c_str(), folder.size() + 1)) < 0) return r;
        if ((r = sd_bus_message_close_container(m)) < 0) return r;
        if ((r = sd_bus_message_close_container(m)) < 0) return r;
    }
    return sd_bus_message_close_container(m);
}

// The request path the portal will use for our token: the sender's unique
// name without the ':' and with '.' as '_'.
std::string RequestPath(const char* unique, const std::string& token) {
    // Unique name ":1.42" and token "periconf77_1" give
    // "/org/freedesktop/portal/desktop/request/1_42/periconf77_1".
    std::string sender = unique && *unique == ':' ? unique + 1 : (unique ? unique : "");
    for (char& c : sender) {
        if (c == '.') c = '_';
    }
    return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

// What the two signal callbacks tell the waiting loop in AskPortal. They run inside sd_bus_process
// on the same thread, so no lock is needed. The response starts at a value other than 0, so it
// does not count as a choice until a signal says so.
struct Wait {
    std::string portalOwner;   // only its signals count
    bool done = false;
    bool gone = false;
    std::uint32_t response = 2;
    std::vector<std::string> uris;
};

// Stores the response and the chosen URIs, then sets done to end the wait. A signal from another
// sender, or one without a readable response code, changes nothing and the wait goes on. Returning
// 0 lets sd-bus carry on with its normal dispatch.
int OnResponse(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto* wait = static_cast<Wait*>(userdata);
    const char* sender = sd_bus_message_get_sender(m);
    // Any client of the bus can send a signal to our request path.
    if (!sender || wait->portalOwner != sender) return 0;
    std::uint32_t response = 2;
    if (sd_bus_message_read(m, "u", &response) < 0) return 0;
    std::vector<std::string> uris;
    if (sd_bus_message_enter_container(m, 'a', "{sv}") > 0) {
        // Walks the results dictionary; only "uris" is read, and other values are skipped whole so
        // that the next entry can be entered.
        while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
            const char* key = nullptr;
            if (sd_bus_message_read(m, "s", &key) < 0) break;
            if (key && std::strcmp(key, "uris") == 0 && sd_bus_message_enter_container(m, 'v', "as") > 0) {
                char** list = nullptr;
                if (sd_bus_message_read_strv(m, &list) >= 0 && list) {
                    for (char** s = list; *s; ++s) uris.emplace_back(*s);
                }
                // sd-bus hands over both the array and its strings, so each string is freed first
                // and then the array.
                if (list) {
                    for (char** s = list; *s; ++s) free(*s);
                    free(list);
                }
                sd_bus_message_exit_container(m);
            } else if (sd_bus_message_skip(m, "v") < 0) {
                break;
            }
            sd_bus_message_exit_container(m);
        }
    }
    wait->response = response;
    wait->uris = std::move(uris);
    wait->done = true;
    return 0;
}

// Ends the wait when the portal's name leaves the process that took our request. A new owner does
// not help, since the request lived in the old one; changes that concern some other owner are
// ignored.
int OnOwnerChanged(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto* wait = static_cast<Wait*>(userdata);
    const char *name = nullptr, *oldOwner = nullptr, *newOwner = nullptr;
    if (sd_bus_message_read(m, "sss", &name, &oldOwner, &newOwner) < 0) return 0;
    if (name && std::strcmp(name, kPortalName) == 0 && oldOwner && wait->portalOwner == oldOwner) wait->gone = true;
    return 0;
}

// Process 77 gives "periconf77_1", then "periconf77_2". The process number and the counter keep
// request paths apart, the '_' keeps the two numbers from running together, and the atomic counter
// allows dialogs asked from several threads.
std::string NextToken() {
    static std::atomic<unsigned> counter{0};
    return "periconf" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
}

// The outcome is not looked at: the caller answers Cancelled whether or not the portal could close
// the dialog.
void CloseRequest(sd_bus* bus, const std::string& handle) {
    ErrorRef error;
    MessageRef reply;
    sd_bus_call_method(bus, kPortalName, handle.c_str(), kRequestInterface, "Close", &error.e, &reply.m, "");
}

} // namespace

std::optional<std::string> FileUriToPath(std::string_view uri) {
    constexpr std::string_view scheme = "file://";
    if (uri.size() < scheme.size()) return std::nullopt;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(uri[i])) != scheme[i]) return std::nullopt;
    }
    std::string_view rest = uri.substr(scheme.size());
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view host = rest.substr(0, slash);
    // Another machine's file is not a path here.
    if (!host.empty() && host != "localhost") return std::nullopt;
    rest = rest.substr(slash);
    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const char c = rest[i];
        // A literal '?' or '#' in a file name arrives escaped; bare ones start a query or a
        // fragment, which a local path does not have.
        if (c == '?' || c == '#') return std::nullopt;
        if (c != '%') {
            path += c;
            continue;
        }
        auto hex = [](char h) -> int {
            if (h >= '0' && h <= '9') return h - '0';
            if (h >= 'a' && h <= 'f') return h - 'a' + 10;
            if (h >= 'A' && h <= 'F') return h - 'A' + 10;
            return -1;
        };
        // Both digits must be there: in "/a%4" the '%' is at 2 and the size is 4, so 2 + 2 >= 4
        // refuses it. "/a%41" passes and gives 4 * 16 + 1 = 65, an 'A'.
        if (i + 2 >= rest.size()) return std::nullopt;
        const int hi = hex(rest[i + 1]), lo = hex(rest[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        const char byte = static_cast<char>(hi * 16 + lo);
        // A NUL would cut the path short wherever it is used as a C string.
        if (byte == '\0') return std::nullopt;
        path += byte;
        // Skips the two digits; the loop's own step passes the '%'.
        i += 2;
    }
    return path;
}

// Until the wait begins, a failure returns Unavailable, so AskDesktop can go on to zenity or
// kdialog. From then on a dialog may have been on screen, and all but a local file path ends as
// Cancelled.
Answer AskPortal(const FileDialogRequest& request, int cancelFd) {
    // Declared first so that it is destroyed last, after the slots and messages that belong to
    // this connection.
    BusRef bus;
    int r = sd_bus_open_user(&bus.bus);
    if (r < 0) {
        Note(std::string("no session bus (") + std::strerror(-r) + ")");
        return {};
    }
    const char* unique = nullptr;
    if ((r = sd_bus_get_unique_name(bus.bus, &unique)) < 0) return {};
    const std::string token = NextToken();
    std::string handle = RequestPath(unique, token);

    Wait wait;
    // Subscribed before the call, so a quick answer is not missed.
    SlotRef responseSlot, ownerSlot;
    if (sd_bus_match_signal(bus.bus, &responseSlot.slot, nullptr, handle.c_str(), kRequestInterface, "Response", OnResponse, &wait) < 0)
        return {};
    // The wait below has no time limit, so a portal that exits without sending a Response has to
    // be noticed through the bus itself.
    const std::string ownerRule = std::string("type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
                                              "member='NameOwnerChanged',arg0='") + kPortalName + "'";
    if (sd_bus_add_match(bus.bus, &ownerSlot.slot, ownerRule.c_str(), OnOwnerChanged, &wait) < 0) return {};

    MessageRef call;
    if (sd_bus_message_new_method_call(bus.bus, &call.m, kPortalName, kPortalPath, kChooserInterface,
                                       request.save ? "SaveFile" : "OpenFile") < 0)
        return {};
    if (sd_bus_message_append(call.m, "ss", "", Utf8(request.title).c_str()) < 0 ||
        AppendOptions(call.m, request, token) < 0) {
        Note("could not build the portal request");
        return {};
    }
    ErrorRef error;
    MessageRef reply;
    // The reply only names the request object; the user's choice comes later, in the Response
    // signal.
    if ((r = sd_bus_call(bus.bus, call.m, 0, &error.e, &reply.m)) < 0) {
        Note(std::string("no portal file chooser (") + (error.e.name ? error.e.name : std::strerror(-r)) + ")");
        return {};
    }
    const char* sender = sd_bus_message_get_sender(reply.m);
    const char* returned = nullptr;
    if (!sender || sd_bus_message_read(reply.m, "o", &returned) < 0 || !returned) return {};
    // Signals that came in during the call are still queued, since callbacks run only in
    // sd_bus_process below. The owner is therefore known before the first of them is compared with
    // it.
    wait.portalOwner = sender;
    if (handle != returned) {
        // An older portal chooses its own path.
        handle = returned;
        SlotRef old;
        // Empties the slot for the new subscription, which would otherwise overwrite the old
        // pointer. The old subscription is released at the end of this block, after the new one is
        // in place.
        std::swap(old.slot, responseSlot.slot);
        if (sd_bus_match_signal(bus.bus, &responseSlot.slot, nullptr, handle.c_str(), kRequestInterface, "Response", OnResponse, &wait) < 0)
            return {};
    }

    while (!wait.done && !wait.gone) {
        r = sd_bus_process(bus.bus, nullptr);
        if (r < 0) {
            Note(std::string("session bus lost (") + std::strerror(-r) + ")");
            return {Outcome::Cancelled, {}};
        }
        // A positive result means something was handled and more may be queued. Polling now could
        // sleep on a message that was already read from the socket.
        if (r > 0) continue;
        pollfd fds[2] = {{sd_bus_get_fd(bus.bus), static_cast<short>(sd_bus_get_events(bus.bus)), 0}, {cancelFd, POLLIN, 0}};
        // An interrupted poll leaves the zeroed revents as they were, so the loop just goes round
        // again. Without a cancelFd only the first entry is passed.
        if (::poll(fds, cancelFd >= 0 ? 2 : 1, -1) < 0 && errno != EINTR) return {Outcome::Cancelled, {}};
        if (cancelFd >= 0 && (fds[1].revents & POLLIN)) {
            // Takes the dialog off the screen before the wait is given up.
            CloseRequest(bus.bus, handle);
            return {Outcome::Cancelled, {}};
        }
    }
    if (wait.gone) {
        Note("the portal went away while its dialog was open");
        return {Outcome::Cancelled, {}};
    }
    // Only response 0 means that the user confirmed; even then an empty list is no choice.
    if (wait.response != 0 || wait.uris.empty()) return {Outcome::Cancelled, {}};
    const std::optional<std::string> path = FileUriToPath(wait.uris.front());
    if (!path) {
        Note("the portal answered a location that is not a local file");
        return {Outcome::Cancelled, {}};
    }
    return {Outcome::Chosen, FromFsPath(std::filesystem::path(*path))};
}

} // namespace platform::filedialog
