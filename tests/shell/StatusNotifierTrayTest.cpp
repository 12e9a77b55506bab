// The tray icon as a StatusNotifierItem on a private session bus, seen by a
// small StatusNotifierWatcher of the test's own: registration, the host's
// Activate and ContextMenu calls reaching the main window, and a watcher that
// comes late or goes.
#include "shell/MainWindowFixture.h"

#include "platform/Text.h"
#include "platform/Tray.h"
#include "support/PrivateSessionBus.h"

#include <systemd/sd-bus.h>

#include <string>
#include <vector>

namespace {

using shelltest::MainWindowFixture;
using testsupport::PrivateSessionBus;
using testsupport::SdBusPtr;

// Owns org.kde.StatusNotifierWatcher and records what registers with it.
class FakeWatcher {
public:
    // Exports the object before taking the name, so whoever sees the name appear also finds the
    // method. The vtable gets this as its user data, so the watcher must stay at one address while
    // connected. Without a connection ok_ stays false.
    explicit FakeWatcher(const PrivateSessionBus& bus) : conn_(bus.Connect()) {
        // Static because sd-bus keeps a pointer to the table instead of copying it.
        static const sd_bus_vtable vtable[] = {
            SD_BUS_VTABLE_START(0),
            SD_BUS_METHOD("RegisterStatusNotifierItem", "s", "", &FakeWatcher::OnRegister, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_VTABLE_END,
        };
        if (!conn_) return;
        sd_bus_add_object_vtable(conn_.get(), nullptr, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                                 vtable, this);
        // With no flags the request fails if another connection owns the name, so two watchers
        // cannot both be Ok on one bus.
        ok_ = sd_bus_request_name(conn_.get(), "org.kde.StatusNotifierWatcher", 0) >= 0;
    }
    bool Ok() const { return ok_; }
    sd_bus* Bus() const { return conn_.get(); }
    const std::vector<std::string>& Registered() const { return registered_; }
    // Closing the connection makes the bus release the name, which is how the program learns that
    // the host went. Bus() is null from then on.
    void Leave() { conn_.reset(); }

private:
    // Runs only while the test pumps Bus(). Each call is appended, repeats included, so the size
    // of the list counts registrations. The string belongs to the message and is copied into the
    // vector.
    static int OnRegister(sd_bus_message* m, void* self, sd_bus_error*) {
        const char* service = nullptr;
        if (sd_bus_message_read(m, "s", &service) < 0) return -EINVAL;
        static_cast<FakeWatcher*>(self)->registered_.push_back(service);
        return sd_bus_reply_method_return(m, "");
    }
    SdBusPtr conn_;
    bool ok_ = false;
    std::vector<std::string> registered_;
};

// Program, tray host and watcher share one thread here, so nothing on the bus moves unless Serve
// runs. A test calls OpenTray before Open, so that the window finds the backend in place when it
// is created.
class StatusNotifierTrayTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        ASSERT_TRUE(bus.Ok()) << bus.Error();
        peer = bus.Connect();
        ASSERT_TRUE(peer);
    }
    void OpenTray() {
        platform::DesktopTrayOptions options;
        options.busAddress = bus.Address();
        options.useX11 = false;
        desktopTray = platform::OpenDesktopTray(options);
        ASSERT_TRUE(desktopTray);
        // Only a raw pointer is handed over; desktopTray keeps the ownership, which fixes the
        // order in TearDown.
        platform::SetTrayBackend(desktopTray.get());
    }
    // The window goes first, while its backend still exists; then the global pointer is cleared,
    // and only then is the backend destroyed. Another order would leave the window or the pointer
    // with a dead object.
    void TearDown() override {
        MainWindowFixture::TearDown();
        platform::SetTrayBackend(nullptr);
        desktopTray.reset();
    }

    // Serves the program's loop and the test's own connections until done holds.
    template <class Pred>
    bool Serve(Pred done, sd_bus* other = nullptr) {
        // Bounded to 400 rounds, so a condition that never comes true makes the test fail instead
        // of hang.
        for (int i = 0; i < 400 && !done(); ++i) {
            PumpMessages();
            // A watcher's connection has to be passed as other whenever the test waits for a
            // registration, otherwise the watcher never handles the call.
            if (other) testsupport::PumpOnce({peer.get(), other}, 10);
            else testsupport::PumpOnce({peer.get()}, 10);
        }
        // One more pass lets the window finish what the last bus message set off, before done is
        // asked for the final answer.
        PumpMessages();
        return done();
    }
    // Calls a method of the item as a tray host does; true on a plain reply.
    bool CallItem(const std::string& service, const char* method, int x, int y) {
        bool replied = false, ok = false;
        struct Result { bool* replied; bool* ok; } result{&replied, &ok};
        // An error reply also counts as replied, so the wait ends at once and CallItem returns
        // false.
        auto onReply = [](sd_bus_message* m, void* userdata, sd_bus_error*) -> int {
            auto* r = static_cast<Result*>(userdata);
            *r->replied = true;
            *r->ok = !sd_bus_message_is_method_error(m, nullptr);
            return 0;
        };
        sd_bus_slot* slot = nullptr;
        // Asynchronous because the item answers from this same thread through PumpMessages; a
        // blocking call would wait for a reply that it keeps from being sent.
        if (sd_bus_call_method_async(peer.get(), &slot, service.c_str(), "/StatusNotifierItem",
                                     "org.kde.StatusNotifierItem", method, onReply, &result, "ii", x, y) < 0)
            return false;
        Serve([&] { return replied; });
        // Also cancels a call that is still unanswered, so a late reply cannot write into the
        // locals of this function after it has returned.
        sd_bus_slot_unref(slot);
        return ok;
    }
    // The item's properties (Properties.GetAll), or null; the caller unrefs.
    sd_bus_message* GetAll(const std::string& service) {
        sd_bus_message* reply = nullptr;
        // The extra reference keeps the message alive after the handler returns. An error reply is
        // handed on too, so the caller must test for it before reading properties.
        auto onReply = [](sd_bus_message* m, void* userdata, sd_bus_error*) -> int {
            *static_cast<sd_bus_message**>(userdata) = sd_bus_message_ref(m);
            return 0;
        };
        sd_bus_slot* slot = nullptr;
        if (sd_bus_call_method_async(peer.get(), &slot, service.c_str(), "/StatusNotifierItem",
                                     "org.freedesktop.DBus.Properties", "GetAll", onReply, &reply, "s",
                                     "org.kde.StatusNotifierItem") < 0)
            return nullptr;
        Serve([&] { return reply != nullptr; });
        sd_bus_slot_unref(slot);
        return reply;
    }

    // Declared before peer and desktopTray, and so destroyed after both: the bus outlives its
    // connections.
    PrivateSessionBus bus;
    SdBusPtr peer;   // plays the tray host
    std::unique_ptr<platform::TrayBackend> desktopTray;
};

// The item's properties as a host reads them.
struct ItemProperties {
    std::string id, title, status, menu, toolTipTitle;
    // Starts at -1 so that a missing property differs from false, which reads as 0.
    int itemIsMenu = -1;
    int pixmapWidth = 0, pixmapHeight = 0;
    std::size_t pixmapBytes = 0;
};

// Walks the a{sv} dictionary in one pass, in whatever order the entries come. Each branch has to
// consume its whole variant, because sd-bus refuses to leave a container with unread content and
// the walk would stop there.
ItemProperties ReadProperties(sd_bus_message* m) {
    ItemProperties p;
    sd_bus_message_enter_container(m, 'a', "{sv}");
    while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
        const char* name = nullptr;
        sd_bus_message_read(m, "s", &name);
        const std::string n = name ? name : "";
        const char* s = nullptr;
        if (n == "Id" || n == "Title" || n == "Status") {
            sd_bus_message_read(m, "v", "s", &s);
            (n == "Id" ? p.id : n == "Title" ? p.title : p.status) = s ? s : "";
        } else if (n == "Menu") {
            sd_bus_message_read(m, "v", "o", &s);
            p.menu = s ? s : "";
        } else if (n == "ItemIsMenu") {
            // sd-bus stores a boolean through an int pointer; a bool would be overrun.
            int b = 0;
            sd_bus_message_read(m, "v", "b", &b);
            p.itemIsMenu = b;
        } else if (n == "IconPixmap") {
            sd_bus_message_enter_container(m, 'v', "a(iiay)");
            sd_bus_message_enter_container(m, 'a', "(iiay)");
            // An empty picture list skips this block and leaves the sizes at 0, which the test's
            // width check catches.
            if (sd_bus_message_enter_container(m, 'r', "iiay") > 0) {
                sd_bus_message_read(m, "ii", &p.pixmapWidth, &p.pixmapHeight);
                const void* data = nullptr;
                // Gives the length in bytes, not in pixels.
                sd_bus_message_read_array(m, 'y', &data, &p.pixmapBytes);
                sd_bus_message_exit_container(m);
            }
            sd_bus_message_exit_container(m);
            sd_bus_message_exit_container(m);
        } else if (n == "ToolTip") {
            sd_bus_message_enter_container(m, 'v', "(sa(iiay)ss)");
            sd_bus_message_enter_container(m, 'r', "sa(iiay)ss");
            // The tooltip is icon name, pictures, title, text; the first two are skipped to reach
            // the title, and the text after it so that the structure can be left.
            sd_bus_message_skip(m, "sa(iiay)");
            sd_bus_message_read(m, "s", &s);
            p.toolTipTitle = s ? s : "";
            sd_bus_message_skip(m, "s");
            sd_bus_message_exit_container(m);
            sd_bus_message_exit_container(m);
        } else {
            sd_bus_message_skip(m, "v");
        }
        sd_bus_message_exit_container(m);
    }
    return p;
}

TEST_F(StatusNotifierTrayTest, TheItemRegistersAndTheHostsCallsReachTheWindow) {
    // The watcher is on the bus before the tray opens; the late watcher has its own test below.
    FakeWatcher watcher(bus);
    ASSERT_TRUE(watcher.Ok());
    OpenTray();
    CZelMainWnd& w = Open();
    ASSERT_TRUE(Serve([&] { return !watcher.Registered().empty(); }, watcher.Bus()));
    ASSERT_EQ(watcher.Registered().size(), 1u);
    const std::string service = watcher.Registered()[0];
    EXPECT_EQ(service.rfind("org.kde.StatusNotifierItem-", 0), 0u) << service;
    EXPECT_TRUE(w.trayIcon.IsShownInTray());

    sd_bus_message* reply = GetAll(service);
    ASSERT_NE(reply, nullptr);
    ASSERT_FALSE(sd_bus_message_is_method_error(reply, nullptr));
    const ItemProperties p = ReadProperties(reply);
    sd_bus_message_unref(reply);
    const std::string title = text::WideToUtf8(w.windowTitle.str());
    EXPECT_FALSE(title.empty());
    EXPECT_EQ(p.title, title);
    EXPECT_EQ(p.toolTipTitle, title);
    EXPECT_EQ(p.id, "periconf");
    EXPECT_EQ(p.status, "Active");
    EXPECT_EQ(p.itemIsMenu, 0);
    EXPECT_EQ(p.menu, "/NO_DBUSMENU");
    EXPECT_GT(p.pixmapWidth, 0);
    // Four bytes per pixel: a 22 by 22 picture would need 1936.
    EXPECT_EQ(p.pixmapBytes, static_cast<std::size_t>(p.pixmapWidth) * p.pixmapHeight * 4);

    // Hidden into the tray, then the host's right click: the program's own menu
    // at the host's point, raised as the menu always is.
    w.HideToTray();
    ASSERT_FALSE(IsWindowVisible(hwnd));
    ASSERT_TRUE(CallItem(service, "ContextMenu", 700, 600));
    ASSERT_NE(w.trayMenu, nullptr);
    ASSERT_TRUE(IsWindowVisible(w.trayMenu->GetHWND()));
    RECT menuRect{};
    GetWindowRect(w.trayMenu->GetHWND(), &menuRect);
    EXPECT_EQ(menuRect.left, 700);
    // The host's y of 600 gives a top edge of 550, 50 higher, while x is taken over unchanged.
    EXPECT_EQ(menuRect.top, 550);
    // Opening the menu alone must not bring the window back.
    EXPECT_FALSE(IsWindowVisible(hwnd));

    // The host's activation brings the window back.
    ASSERT_TRUE(CallItem(service, "Activate", 5, 5));
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_EQ(w.hiddenToTray, 0);
    // The middle click means nothing, but is answered.
    EXPECT_TRUE(CallItem(service, "SecondaryActivate", 5, 5));
}

TEST_F(StatusNotifierTrayTest, TheIconFollowsAWatcherThatComesLateAndGoes) {
    OpenTray();
    CZelMainWnd& w = Open();
    EXPECT_FALSE(w.trayIcon.IsShownInTray());
    w.HideToTray();   // nowhere to come back from: only minimised
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_TRUE(IsIconic(hwnd));
    EXPECT_EQ(w.hiddenToTray, 0);
    // Undoes the minimising, so that the next HideToTray starts from a normal window.
    ShowWindow(hwnd, SW_RESTORE);

    auto watcher = std::make_unique<FakeWatcher>(bus);
    ASSERT_TRUE(watcher->Ok());
    ASSERT_TRUE(Serve([&] { return !watcher->Registered().empty(); }, watcher->Bus()));
    EXPECT_TRUE(w.trayIcon.IsShownInTray());

    // The host ends: the window must not be hidden where nothing shows it.
    watcher->Leave();
    // The first watcher has no connection left to pump, so only the program and the peer are
    // served.
    ASSERT_TRUE(Serve([&] { return !w.trayIcon.IsShownInTray(); }));
    w.HideToTray();
    EXPECT_TRUE(IsWindowVisible(hwnd));
    ShowWindow(hwnd, SW_RESTORE);

    // A new host gets the item again, and a language change (the tip) registers
    // the item anew there.
    FakeWatcher second(bus);
    ASSERT_TRUE(second.Ok());
    ASSERT_TRUE(Serve([&] { return second.Registered().size() == 1; }, second.Bus()));
    EXPECT_TRUE(w.trayIcon.IsShownInTray());
    // Applying the language already in use is enough to set the tip again.
    w.ApplyLanguage(w.languageIndex);
    ASSERT_TRUE(Serve([&] { return second.Registered().size() == 2; }, second.Bus()));
    // The item comes back under a different service name, so a host cannot take it for the earlier
    // one.
    EXPECT_NE(second.Registered()[0], second.Registered()[1]);
    EXPECT_TRUE(w.trayIcon.IsShownInTray());
    w.HideToTray();
    EXPECT_FALSE(IsWindowVisible(hwnd));
    EXPECT_EQ(w.hiddenToTray, 1);
}

} // namespace
