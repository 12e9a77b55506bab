/*
 * Publishes a tray icon through sd-bus and registers it with whichever watcher owns the well-known
 * name. Open connects, and Start subscribes to owner changes, asks for the present owner and ties
 * the connection's descriptor to the message loop. From then on Dispatch runs sd-bus, which calls
 * the static handlers with the item as their user data; they update the watcher state or queue
 * clicks, and the clicks are delivered once sd-bus has returned. Show fills the members that
 * GetProperty reads, then exports the object, takes a name and registers; Hide withdraws them.
 */
#include "platform/TrayStatusNotifier.h"

#include "platform/Diagnostics.h"
#include "platform/Text.h"
#include "platform/Window.h"

#include <systemd/sd-bus.h>

#include <ctime>

#include <poll.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
// Register sends just the bus name, so the watcher looks for the object at this conventional path.
constexpr const char* kItemPath = "/StatusNotifierItem";

// Microseconds on the clock sd_bus_get_timeout uses for its absolute deadlines, so the two can be
// subtracted. 2 s and 500000 ns give 2000500.
std::uint64_t MonotonicUsec() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000u;
}

} // namespace

StatusNotifierItem::StatusNotifierItem(sd_bus* bus, Callbacks callbacks)
    : bus_(bus), callbacks_(std::move(callbacks)) {}

std::unique_ptr<StatusNotifierItem> StatusNotifierItem::Open(const std::string& address, Callbacks callbacks) {
    sd_bus* bus = nullptr;
    int r;
    if (address.empty()) {
        r = sd_bus_open_user(&bus);
    } else {
        // A bus given by address is set up by hand: address and client mode must be in place
        // before sd_bus_start, and the first failure skips the remaining steps.
        r = sd_bus_new(&bus);
        if (r >= 0) r = sd_bus_set_address(bus, address.c_str());
        if (r >= 0) r = sd_bus_set_bus_client(bus, 1);
        if (r >= 0) r = sd_bus_start(bus);
    }
    if (r < 0) {
        if (bus) sd_bus_flush_close_unref(bus);
        return nullptr;
    }
    // The item owns the connection from here on, so when Start fails its destructor closes the
    // bus.
    std::unique_ptr<StatusNotifierItem> item(new StatusNotifierItem(bus, std::move(callbacks)));
    if (!item->Start()) return nullptr;
    return item;
}

bool StatusNotifierItem::Start() {
    // The match first, then the question: a watcher that starts in between is
    // seen by one of them.
    const std::string match = std::string("type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
                                          "member='NameOwnerChanged',path='/org/freedesktop/DBus',arg0='") +
                              kWatcher + "'";
    if (sd_bus_add_match(bus_, &matchSlot_, match.c_str(), &StatusNotifierItem::OnOwnerChanged, this) < 0) return false;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    // An error here is normal when no watcher runs: the owner stays empty and the match reports
    // one that starts later.
    if (sd_bus_call_method(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "GetNameOwner", &error, &reply, "s", kWatcher) >= 0) {
        const char* owner = nullptr;
        // owner points into the reply, so it is copied before the reply is released.
        if (sd_bus_message_read(reply, "s", &owner) >= 0 && owner) watcherOwner_ = owner;
    }
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);

    fd_ = sd_bus_get_fd(bus_);
    if (fd_ < 0) return false;
    SetLoopEventSource(
        fd_, [this] { return Dispatch(); },
        [this] {
            LoopWait w;
            // Once the connection has ended sd-bus is not asked again, and the wait keeps its
            // default values.
            if (broken_) return w;
            const int events = sd_bus_get_events(bus_);
            if (events > 0) w.events = static_cast<short>(events);
            std::uint64_t due = 0;
            if (sd_bus_get_timeout(bus_, &due) >= 0 && due != UINT64_MAX) {
                const std::uint64_t now = MonotonicUsec();
                // Rounded up, since waking just before the deadline would make the loop spin: 1500
                // microseconds left gives 2 ms. A deadline already past gives 0, and the cap of
                // 60000 ms keeps the value within an int.
                w.timeoutMs = due > now ? static_cast<int>(std::min<std::uint64_t>((due - now + 999) / 1000, 60000)) : 0;
            }
            return w;
        });
    return true;
}

StatusNotifierItem::~StatusNotifierItem() {
    // The loop's functions capture this and use bus_, so they are removed before the slots and the
    // connection go. fd_ is still -1 when Start failed early.
    if (fd_ >= 0) SetLoopEventSource(fd_, nullptr);
    sd_bus_slot_unref(registerSlot_);
    sd_bus_slot_unref(objectSlot_);
    sd_bus_slot_unref(matchSlot_);
    sd_bus_flush_close_unref(bus_);
}

int StatusNotifierItem::Dispatch() {
    if (broken_) return 0;
    int handled = 0;
    for (;;) {
        const int r = sd_bus_process(bus_, nullptr);
        if (r < 0) {
            // The bus itself is gone (its daemon ended): no watcher can reach us.
            OutputDebugStringA("tray: the session bus connection ended");
            // The state is cleared before hostChanged runs, because the owner's callback reads
            // HostPresent and Showing to decide what to show next.
            broken_ = true;
            watcherOwner_.clear();
            registered_ = false;
            if (callbacks_.hostChanged) callbacks_.hostChanged();
            return handled + 1;
        }
        if (r == 0) break;
        ++handled;
    }
    // Delivered outside sd_bus_process, which cannot be entered again from a
    // nested loop that a handler runs.
    std::vector<Pending> events;
    // Swapping empties pending_ before any handler runs, so a nested Dispatch neither delivers
    // these events twice nor changes the vector being walked.
    events.swap(pending_);
    for (const Pending& e : events) {
        if (callbacks_.event) callbacks_.event(e.mouseMessage, e.at);
    }
    return handled + static_cast<int>(events.size());
}

void StatusNotifierItem::SetWatcherOwner(const std::string& owner) {
    // A watcher that starts while Start is asking can be reported by both the reply and the
    // signal; the second report ends here and causes no second registration.
    if (owner == watcherOwner_) return;
    watcherOwner_ = owner;
    // Whatever registered us is gone; a new watcher knows nothing of us.
    registered_ = false;
    // Releasing the slot drops the callback of a call still in flight, so a late refusal from the
    // old watcher cannot clear the new registration.
    registerSlot_ = sd_bus_slot_unref(registerSlot_);
    if (exported_ && !owner.empty()) Register();
    // Called last, after Register, so that a Show made from the callback finds registered_ set and
    // does not register again.
    if (callbacks_.hostChanged) callbacks_.hostChanged();
}

int StatusNotifierItem::OnOwnerChanged(sd_bus_message* m, void* self, sd_bus_error*) {
    const char* name = nullptr;
    const char* oldOwner = nullptr;
    const char* newOwner = nullptr;
    if (sd_bus_message_read(m, "sss", &name, &oldOwner, &newOwner) < 0 || !name) return 0;
    if (std::string_view(name) != kWatcher) return 0;
    // The bus sends an empty new owner when the name is released, which makes HostPresent false.
    // When one watcher replaces another directly, the new owner is not empty and the item
    // registers with it.
    static_cast<StatusNotifierItem*>(self)->SetWatcherOwner(newOwner ? newOwner : "");
    return 0;
}

int StatusNotifierItem::OnRegistered(sd_bus_message* m, void* self, sd_bus_error*) {
    auto* item = static_cast<StatusNotifierItem*>(self);
    // The call is finished, so its slot is released whatever the answer was. A success needs
    // nothing more, as Register has already set registered_.
    item->registerSlot_ = sd_bus_slot_unref(item->registerSlot_);
    if (sd_bus_message_is_method_error(m, nullptr)) {
        const sd_bus_error* e = sd_bus_message_get_error(m);
        OutputDebugStringA(std::string("tray: the status notifier watcher refused the icon: ") +
                           (e && e->name ? e->name : "error"));
        item->registered_ = false;
        if (item->callbacks_.hostChanged) item->callbacks_.hostChanged();
    }
    return 0;
}

void StatusNotifierItem::Register() {
    registerSlot_ = sd_bus_slot_unref(registerSlot_);
    // Asynchronous: a watcher that hangs must not hang the window.
    registered_ = sd_bus_call_method_async(bus_, &registerSlot_, kWatcher, kWatcherPath, kWatcher,
                                           "RegisterStatusNotifierItem", &StatusNotifierItem::OnRegistered, this,
                                           "s", name_.c_str()) >= 0;
}

void StatusNotifierItem::Queue(UINT mouseMessage, int x, int y) {
    // The host gives device pixels; they are converted here, so the queue holds logical points.
    pending_.push_back(Pending{mouseMessage, TrayPointFromDevice(x, y)});
}

int StatusNotifierItem::OnPointCall(sd_bus_message* m, void* self, UINT mouseMessage) {
    int x = 0, y = 0;
    const int r = sd_bus_message_read(m, "ii", &x, &y);
    // A negative result goes back to sd-bus, which answers the caller with an error, and no event
    // is queued.
    if (r < 0) return r;
    static_cast<StatusNotifierItem*>(self)->Queue(mouseMessage, x, y);
    // The reply does not wait for the window: the event is still in the queue, so a context menu
    // that stays open does not hold up the host's call.
    return sd_bus_reply_method_return(m, "");
}

int StatusNotifierItem::OnActivate(sd_bus_message* m, void* self, sd_bus_error*) {
    return OnPointCall(m, self, WM_LBUTTONDBLCLK);
}

int StatusNotifierItem::OnContextMenu(sd_bus_message* m, void* self, sd_bus_error*) {
    return OnPointCall(m, self, WM_RBUTTONUP);
}

// The middle click and the wheel mean nothing to the program.
int StatusNotifierItem::OnIgnored(sd_bus_message* m, void*, sd_bus_error*) {
    return sd_bus_reply_method_return(m, "");
}

int StatusNotifierItem::GetProperty(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply,
                                    void* self, sd_bus_error*) {
    auto* item = static_cast<StatusNotifierItem*>(self);
    const std::string_view p(property);
    auto pixmaps = [&]() -> int {
        // The array is opened and closed even without pixels, so the reply still has the declared
        // type a(iiay), with no elements.
        int r = sd_bus_message_open_container(reply, 'a', "(iiay)");
        if (r < 0) return r;
        if (!item->pixmap_.empty()) {
            r = sd_bus_message_open_container(reply, 'r', "iiay");
            if (r >= 0) r = sd_bus_message_append(reply, "ii", item->pixmapWidth_, item->pixmapHeight_);
            if (r >= 0) r = sd_bus_message_append_array(reply, 'y', item->pixmap_.data(), item->pixmap_.size());
            if (r >= 0) r = sd_bus_message_close_container(reply);
            if (r < 0) return r;
        }
        return sd_bus_message_close_container(reply);
    };
    if (p == "Category") return sd_bus_message_append(reply, "s", "ApplicationStatus");
    if (p == "Id") return sd_bus_message_append(reply, "s", "periconf");
    if (p == "Title") return sd_bus_message_append(reply, "s", item->title_.c_str());
    if (p == "Status") return sd_bus_message_append(reply, "s", "Active");
    if (p == "WindowId") return sd_bus_message_append(reply, "i", 0);
    if (p == "IconName" || p == "OverlayIconName" || p == "AttentionIconName")
        return sd_bus_message_append(reply, "s", "");
    if (p == "IconPixmap") return pixmaps();
    if (p == "ItemIsMenu") return sd_bus_message_append(reply, "b", 0);
    if (p == "Menu") return sd_bus_message_append(reply, "o", "/NO_DBUSMENU");
    if (p == "ToolTip") {
        int r = sd_bus_message_open_container(reply, 'r', "sa(iiay)ss");
        if (r >= 0) r = sd_bus_message_append(reply, "s", "");
        // The 0 is the element count: an empty pixmap array, with no further arguments to follow.
        if (r >= 0) r = sd_bus_message_append(reply, "a(iiay)", 0);
        if (r >= 0) r = sd_bus_message_append(reply, "ss", item->title_.c_str(), "");
        if (r >= 0) r = sd_bus_message_close_container(reply);
        return r;
    }
    // Properties named in the vtable are all answered above; any other name is reported as
    // unknown.
    return -ENOENT;
}

void StatusNotifierItem::Show(const std::wstring& title, const TrayImage& image) {
    if (broken_) return;
    title_ = text::WideToUtf8(title);
    pixmap_.clear();
    pixmapWidth_ = pixmapHeight_ = 0;
    // The pixel count must match the dimensions, or the host would be given a size that disagrees
    // with its data. A 2 by 2 image needs 4 values and yields 16 bytes; a mismatch leaves the
    // pixmap empty.
    if (image.width > 0 && image.height > 0 &&
        image.argb.size() == static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height)) {
        pixmapWidth_ = image.width;
        pixmapHeight_ = image.height;
        pixmap_.reserve(image.argb.size() * 4);
        for (std::uint32_t px : image.argb) {
            // Shifting writes the alpha byte first whatever the machine's byte order: 0x80FF1020
            // becomes 80 FF 10 20.
            pixmap_.push_back(static_cast<std::uint8_t>(px >> 24));
            pixmap_.push_back(static_cast<std::uint8_t>(px >> 16));
            pixmap_.push_back(static_cast<std::uint8_t>(px >> 8));
            pixmap_.push_back(static_cast<std::uint8_t>(px));
        }
    }
    if (exported_) {
        // The signals carry no data; they tell the host to read the properties again, so the
        // members above must already hold the new values.
        for (const char* signal : {"NewTitle", "NewToolTip", "NewIcon"})
            sd_bus_emit_signal(bus_, kItemPath, kItemInterface, signal, "");
        if (!registered_ && HostPresent()) Register();
        return;
    }
    // Static because sd-bus keeps using the table after the call that adds it. Properties marked
    // CONST have fixed answers, while the title, tooltip and pixmap follow each Show and are left
    // unmarked.
    static const sd_bus_vtable vtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_PROPERTY("Category", "s", &StatusNotifierItem::GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("Id", "s", &StatusNotifierItem::GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("Title", "s", &StatusNotifierItem::GetProperty, 0, 0),
        SD_BUS_PROPERTY("Status", "s", &StatusNotifierItem::GetProperty, 0, 0),
        SD_BUS_PROPERTY("WindowId", "i", &StatusNotifierItem::GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("IconName", "s", &StatusNotifierItem::GetProperty, 0, 0),
        SD_BUS_PROPERTY("IconPixmap", "a(iiay)", &StatusNotifierItem::GetProperty, 0, 0),
        SD_BUS_PROPERTY("OverlayIconName", "s", &StatusNotifierItem::GetProperty, 0, 0),
        SD_BUS_PROPERTY("AttentionIconName", "s", &StatusNotifierItem::GetProperty, 0, 0),
        SD_BUS_PROPERTY("ToolTip", "(sa(iiay)ss)", &StatusNotifierItem::GetProperty, 0, 0),
        SD_BUS_PROPERTY("ItemIsMenu", "b", &StatusNotifierItem::GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("Menu", "o", &StatusNotifierItem::GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_METHOD("Activate", "ii", "", &StatusNotifierItem::OnActivate, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("ContextMenu", "ii", "", &StatusNotifierItem::OnContextMenu, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("SecondaryActivate", "ii", "", &StatusNotifierItem::OnIgnored, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("Scroll", "is", "", &StatusNotifierItem::OnIgnored, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_SIGNAL("NewTitle", "", 0),
        SD_BUS_SIGNAL("NewIcon", "", 0),
        SD_BUS_SIGNAL("NewToolTip", "", 0),
        SD_BUS_SIGNAL("NewStatus", "s", 0),
        SD_BUS_VTABLE_END,
    };
    // A fresh name each time, so a watcher never mistakes the new item for the
    // one it saw go.
    name_ = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++serial_);
    // The object is exported before the name is requested, so anyone who sees the name appear can
    // already read the item.
    if (sd_bus_add_object_vtable(bus_, &objectSlot_, kItemPath, kItemInterface, vtable, this) < 0) {
        name_.clear();
        return;
    }
    if (sd_bus_request_name(bus_, name_.c_str(), 0) < 0) {
        // Without its name the item cannot be registered, so the export is undone and a later Show
        // starts afresh.
        objectSlot_ = sd_bus_slot_unref(objectSlot_);
        name_.clear();
        return;
    }
    exported_ = true;
    if (HostPresent()) Register();
}

void StatusNotifierItem::Hide() {
    if (!exported_) return;
    // Dropping the slot first means a reply to a pending registration can no longer reach an item
    // that is being withdrawn.
    registerSlot_ = sd_bus_slot_unref(registerSlot_);
    // On an ended connection there is no name left to release, but the local state below is still
    // reset.
    if (!broken_) sd_bus_release_name(bus_, name_.c_str());
    objectSlot_ = sd_bus_slot_unref(objectSlot_);
    exported_ = false;
    registered_ = false;
    name_.clear();
}

} // namespace platform
