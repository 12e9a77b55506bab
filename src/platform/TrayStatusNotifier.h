#pragma once
// The tray icon as a StatusNotifierItem on a D-Bus session bus: the object
// /StatusNotifierItem under a name of its own, registered with the bus's
// org.kde.StatusNotifierWatcher whenever one runs (also one that starts or is
// replaced later). The host's Activate and ContextMenu calls come back through
// `onEvent` on the thread whose message loop serves the connection.
#include "platform/Tray.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <systemd/sd-bus.h>

namespace platform {

class StatusNotifierItem {
public:
    struct Callbacks {
        std::function<void()> hostChanged;   // the watcher came, went or refused us
        std::function<void(UINT mouseMessage, std::optional<POINT> at)> event;
    };
    // Connects to `address` (empty: the user's session bus); null when that fails.
    static std::unique_ptr<StatusNotifierItem> Open(const std::string& address, Callbacks callbacks);
    ~StatusNotifierItem();
    StatusNotifierItem(const StatusNotifierItem&) = delete;
    StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

    // A watcher runs on the bus.
    bool HostPresent() const { return watcherOwner_.size() > 0; }
    // Exports the item (or updates its title and icon) and registers it.
    void Show(const std::wstring& title, const TrayImage& image);
    // Withdraws the item: its name goes, which tells the watcher.
    void Hide();
    // Exported and registered with the watcher that runs now.
    bool Showing() const { return exported_ && registered_ && HostPresent(); }
    // The item's bus name while exported.
    const std::string& Name() const { return name_; }

private:
    StatusNotifierItem(sd_bus* bus, Callbacks callbacks);
    bool Start();
    void Register();
    int Dispatch();
    void SetWatcherOwner(const std::string& owner);
    void Queue(UINT mouseMessage, int x, int y);

    static int OnOwnerChanged(sd_bus_message* m, void* self, sd_bus_error* error);
    static int OnRegistered(sd_bus_message* m, void* self, sd_bus_error* error);
    static int OnPointCall(sd_bus_message* m, void* self, UINT mouseMessage);
    static int OnActivate(sd_bus_message* m, void* self, sd_bus_error* error);
    static int OnContextMenu(sd_bus_message* m, void* self, sd_bus_error* error);
    static int OnIgnored(sd_bus_message* m, void* self, sd_bus_error* error);
    static int GetProperty(sd_bus* bus, const char* path, const char* iface, const char* property,
                           sd_bus_message* reply, void* self, sd_bus_error* error);

    sd_bus* bus_;
    Callbacks callbacks_;
    int fd_ = -1;
    sd_bus_slot* matchSlot_ = nullptr;
    sd_bus_slot* objectSlot_ = nullptr;
    sd_bus_slot* registerSlot_ = nullptr;
    std::string watcherOwner_;   // unique name, empty when none runs
    std::string name_;
    unsigned serial_ = 0;
    bool exported_ = false;
    bool registered_ = false;
    std::string title_;
    std::vector<std::uint8_t> pixmap_;   // ARGB, big-endian, as the item's pixmaps are
    int pixmapWidth_ = 0;
    int pixmapHeight_ = 0;
    // Events wait until the bus is between messages: a handler may run a nested
    // loop, which dispatches this connection again.
    struct Pending {
        UINT mouseMessage;
        POINT at;
    };
    std::vector<Pending> pending_;
    bool broken_ = false;
};

} // namespace platform
