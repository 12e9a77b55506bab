/*
 * Simulates HID devices in memory. The backend, the notifier and the open handles share one Hub,
 * whose single mutex guards the devices, their queues and the registered window. A feature report
 * goes from a handle to the device's firmware and into its trace, and an accepted write also goes
 * to the state file; injected input reports wait in a queue until a reader takes them. Plugging
 * and removal change a device under the lock, but their window messages are queued and sent after
 * it is released, because the receiver may call straight back into the backend.
 */
#include "emulator/Emulator.h"

#include "emulator/Firmware.h"
#include "emulator/StateFile.h"
#include "platform/Diagnostics.h"
#include "platform/Files.h"
#include "platform/HidNode.h"
#include "platform/Clock.h"
#include "platform/Window.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cwctype>
#include <deque>
#include <mutex>
#include <stdexcept>

namespace emulator {

using namespace proto;

namespace {

// This order is also the order in which a device's interfaces are enumerated and its notifications
// sent.
constexpr Collection kCollections[] = {Collection::Plain, Collection::Events, Collection::Commands};

std::wstring Upper(std::wstring s) {
    for (auto& c : s) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    return s;
}

bool SameText(const std::wstring& a, const std::wstring& b) { return Upper(a) == Upper(b); }

bool VirtualClockInForce() { return dynamic_cast<platform::VirtualClock*>(&platform::GetClock()) != nullptr; }

} // namespace

// Held by shared_ptr from the emulator and from each handle, so a handle that outlives the
// emulator still finds a valid mutex and sees alive as false.
struct Emulator::Hub {
    struct Device {
        explicit Device(const DeviceSetup& s) : setup(s), firmware(s) {}
        DeviceSetup setup;
        Firmware firmware;
        Faults faults;
        std::vector<Packet> trace;
        std::deque<std::vector<std::uint8_t>> input;
        bool plugged = false;
        std::uint64_t generation = 0;   // bumped on every plug and removal; handles keep theirs
    };
    struct Notification {
        WPARAM event;
        std::vector<std::wstring> paths;
    };

    mutable std::mutex mutex;
    // One condition serves the readers of all devices, so it is signalled with notify_all and each
    // reader checks its own device again.
    std::condition_variable inputArrived;
    std::vector<std::unique_ptr<Device>> devices;
    std::deque<Notification> pending;
    HWND window = nullptr;
    bool holdNotifications = false;
    bool alive = true;
    std::filesystem::path stateFile;   // empty: the devices forget at the end
    nlohmann::json loadedState;         // the file as read, for devices added later

    // Names a device in the state file. Devices of the same kind and ids are told apart by how
    // many such devices were added before them: the first gets 0, the second 1. Adding them in
    // another order would therefore exchange their memories.
    std::string KeyOf(std::size_t index) const {
        const DeviceSetup& s = devices[index]->setup;
        int same = 0;
        for (std::size_t i = 0; i < index; ++i) {
            const DeviceSetup& o = devices[i]->setup;
            if (o.kind == s.kind && o.vendorId == s.vendorId && o.productId == s.productId) ++same;
        }
        return StateKey(s, same);
    }

    // Caller holds the lock.
    void LoadInto(std::size_t index) {
        // Without a usable state file loadedState is null, and the device keeps the state it has.
        if (!loadedState.is_object()) return;
        const auto it = loadedState.find(KeyOf(index));
        if (it != loadedState.end()) StateFromJson(*it, devices[index]->firmware.State());
    }

    // Caller holds the lock, so the file follows the order of the changes.
    void SaveLocked() {
        if (stateFile.empty()) return;
        nlohmann::json doc = nlohmann::json::object();
        for (std::size_t i = 0; i < devices.size(); ++i) {
            doc[KeyOf(i)] = StateToJson(devices[i]->setup, devices[i]->firmware.State());
        }
        if (!platform::WriteFileAtomic(stateFile, doc.dump(1))) {
            OutputDebugString(L"emulator: cannot write the state file " + platform::FromFsPath(stateFile) + L"\n");
        }
    }

    // Caller holds the lock. The reference stays valid when devices are added later, since the
    // vector holds pointers and entries are not removed.
    Device& At(int id) {
        if (id < 0 || static_cast<std::size_t>(id) >= devices.size()) throw std::out_of_range("emulator: no such device");
        return *devices[static_cast<std::size_t>(id)];
    }

    std::vector<Collection> CollectionsOf(const Device& d) const {
        std::vector<Collection> c;
        for (Collection k : kCollections)
            if (k != Collection::Plain || d.setup.plainCollection) c.push_back(k);
        return c;
    }

    // The events and commands collections differ only in COL. For vendor 0x1209, product 0xA001,
    // the commands path has VID_1209&PID_A001&MI_01&COL_02 and ends its instance part with &0001;
    // the events path has COL_01 and the same &0001.
    std::wstring PathOf(const Device& d, Collection c) const {
        const int mi = c == Collection::Plain ? 0 : 1;
        const int col = c == Collection::Commands ? 2 : 1;
        // Both vendor collections live on one node, as hidraw shows them.
        const int node = c == Collection::Plain ? 0 : 1;
        wchar_t buf[256];
        std::swprintf(buf, 256, L"\\\\?\\HID#VID_%04X&PID_%04X&MI_%02d&COL_%02d#%ls&%04X#{4d1e55b2-f16f-11cf-88cb-001111000030}",
                      d.setup.vendorId, d.setup.productId, mi, col, d.setup.instance.c_str(), node);
        return buf;
    }

    platform::HidDeviceInfo InfoOf(const Device& d, Collection c) const {
        platform::HidDeviceInfo info;
        info.path = PathOf(d, c);
        info.vendorId = d.setup.vendorId;
        info.productId = d.setup.productId;
        info.productString = d.setup.product;
        // The generation makes the identity differ at every plug while the path stays the same:
        // the first plug gives /1, the removal raises the count to 2, and the next plug gives /3.
        info.nodeIdentity = d.setup.instance + L"/" + std::to_wstring(d.generation);
        switch (c) {
        case Collection::Plain:
            info.usagePage = 0x01;
            if (d.setup.kind == DeviceKind::Keyboard) {
                info.usage = 0x06;
                info.inputReportLength = 9;
                info.outputReportLength = 2;
            } else {
                info.usage = 0x02;
                info.inputReportLength = 8;
            }
            break;
        case Collection::Events:
            info.usagePage = kEventUsagePage;
            info.usage = kVendorUsage;
            info.inputReportLength = static_cast<std::uint16_t>(kInputReportSize);
            break;
        case Collection::Commands:
            info.usagePage = kCommandUsagePage;
            info.usage = kVendorUsage;
            info.featureReportLength = static_cast<std::uint16_t>(kFeatureReportSize);
            break;
        }
        return info;
    }

    // Caller holds the lock. Open handles fail from here on.
    Notification RemoveLocked(Device& d) {
        d.plugged = false;
        ++d.generation;
        d.input.clear();
        // Wakes blocked readers; their handles are no longer live, so they return -1 instead of
        // waiting for reports that cannot come.
        inputArrived.notify_all();
        Notification n{DBT_DEVICEREMOVECOMPLETE, {}};
        for (Collection c : CollectionsOf(d)) n.paths.push_back(PathOf(d, c));
        return n;
    }

    // Sends without the lock: the handler enumerates and opens at once.
    void Send(const Notification& n) {
        // The window is copied under the lock and used after it. With no window registered the
        // notification is dropped, not kept for a later one.
        HWND w;
        {
            std::lock_guard<std::mutex> lock(mutex);
            w = window;
        }
        if (!w) return;
        for (const auto& path : n.paths) {
            // SendMessage returns only after the handler has run, so a header on the stack lives
            // long enough.
            platform::DeviceBroadcastInterface header;
            header.name = path;
            SendMessage(w, WM_DEVICECHANGE, n.event, reinterpret_cast<LPARAM>(&header));
        }
    }

    // Takes one notification at a time, so the lock is free during each send and whatever a
    // handler queues meanwhile is picked up by the same loop. It does not look at
    // holdNotifications; callers that respect the hold check it first.
    void DeliverPending() {
        for (;;) {
            Notification n;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (pending.empty()) return;
                n = std::move(pending.front());
                pending.pop_front();
            }
            Send(n);
        }
    }
};

namespace {

using Hub = Emulator::Hub;

// One open of a device, tied to the generation it was opened in. The id, collection and generation
// never change, so after a removal the handle stays dead even when the device is plugged again.
class EmulatedHandle final : public platform::HidDevice {
public:
    // vendorNode: the open serves both vendor collections (their shared node):
    // feature reports as the command collection, input from the event collection.
    EmulatedHandle(std::shared_ptr<Hub> hub, int id, Collection c, std::uint64_t generation, platform::HidDeviceInfo info,
                   bool vendorNode = false)
        : hub_(std::move(hub)), id_(id), collection_(c), generation_(generation), info_(std::move(info)),
          vendorNode_(vendorNode) {}

    // Two kinds of refusal differ here: a wrong collection, size or report id, or the fault, fails
    // the transfer with -1, while a packet the firmware rejects still returns the full length and
    // is only marked in the trace. A dead handle or an empty buffer leaves no trace entry.
    int SetFeatureReport(const std::uint8_t* data, std::size_t length) override {
        std::unique_lock<std::mutex> lock(hub_->mutex);
        Hub::Device* d = Live();
        if (!d || !data || length == 0) return -1;
        Packet p = MakePacket(Transfer::SetFeature, data, length);
        if (collection_ != Collection::Commands || length != kFeatureReportSize || data[0] != kFeatureReportId ||
            d->faults.failSetFeature) {
            p.failed = true;
            d->trace.push_back(std::move(p));
            return -1;
        }
        p.rejected = !d->firmware.Receive(data, length);
        // Reads leave the stored state alone, so only accepted writes cause the file to be
        // rewritten.
        const bool changed = !p.rejected && !p.IsRead();
        d->trace.push_back(std::move(p));
        if (changed) hub_->SaveLocked();
        // Set to 2, the count drops to 1 on the first transfer and to 0 on the second, which is
        // still processed and returns success before the device is gone. Rejected packets count,
        // failed ones do not. The value -1 then switches the countdown off.
        if (d->faults.removeAfterPackets > 0 && --d->faults.removeAfterPackets == 0) {
            d->faults.removeAfterPackets = -1;
            // Only queued, because the lock is held and this may be a worker thread; a later
            // delivery sends it.
            hub_->pending.push_back(hub_->RemoveLocked(*d));
        }
        return static_cast<int>(length);
    }

    int GetFeatureReport(std::uint8_t* data, std::size_t length) override {
        std::unique_lock<std::mutex> lock(hub_->mutex);
        Hub::Device* d = Live();
        if (!d || !data || length == 0) return -1;
        // Records the request buffer for the failure case; on success the bytes are replaced by
        // the answer. The cap only limits how much of a larger buffer is copied.
        Packet p = MakePacket(Transfer::GetFeature, data, std::min(length, kFeatureReportSize));
        if (collection_ != Collection::Commands || length < kFeatureReportSize || data[0] != kFeatureReportId ||
            d->faults.noAnswer) {
            p.failed = true;
            d->trace.push_back(std::move(p));
            return -1;
        }
        // The answer is taken before the fault is looked at, so a zero-length fault uses up the
        // prepared answer and a retry does not find it.
        std::vector<std::uint8_t> answer = d->firmware.TakeAnswer();
        if (d->faults.zeroLengthAnswers != 0) {
            // A negative count is not decremented and so blanks the answers until the faults are
            // set again.
            if (d->faults.zeroLengthAnswers > 0) --d->faults.zeroLengthAnswers;
            answer.clear();
        }
        if (answer.empty()) {
            answer.assign(kFeatureReportSize, 0);   // length byte 0: nothing to report
            answer[0] = kFeatureReportId;
        }
        std::copy(answer.begin(), answer.end(), data);
        p.bytes = answer;
        d->trace.push_back(std::move(p));
        return static_cast<int>(kFeatureReportSize);
    }

    // Returns the number of bytes copied, 0 when nothing arrived in time and -1 when the device is
    // gone. A timeout of 0 polls, and a negative one waits until a report arrives or the device is
    // removed.
    int ReadInputReport(std::uint8_t* data, std::size_t length, int timeoutMs) override {
        if (!data || length == 0) return -1;
        std::unique_lock<std::mutex> lock(hub_->mutex);
        // A dead handle counts as ready, otherwise a removal could not end an endless wait. A
        // handle that does not serve input ignores queued reports and becomes ready only by
        // removal.
        auto ready = [&] {
            Hub::Device* d = Live();
            return !d || ((collection_ == Collection::Events || vendorNode_) && !d->input.empty());
        };
        if (!ready()) {
            if (timeoutMs == 0) return 0;
            if (timeoutMs < 0) {
                hub_->inputArrived.wait(lock, ready);
            } else if (VirtualClockInForce()) {
                // Virtual time does not pass on its own: a wait for a report that is
                // not queued times out at once instead of sleeping.
                return 0;
            } else if (!hub_->inputArrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready)) {
                return 0;
            }
        }
        // Looked up again because the device may have gone during the wait. If it is live here,
        // ready has just held under the same lock, so the queue is not empty.
        Hub::Device* d = Live();
        if (!d) return -1;
        std::vector<std::uint8_t> report = std::move(d->input.front());
        d->input.pop_front();
        // A report longer than the buffer is cut, and the rest is lost since the whole report has
        // left the queue.
        const std::size_t n = std::min(length, report.size());
        std::copy(report.begin(), report.begin() + static_cast<std::ptrdiff_t>(n), data);
        return static_cast<int>(n);
    }

    int WriteOutputReport(const std::uint8_t* data, std::size_t length) override {
        std::unique_lock<std::mutex> lock(hub_->mutex);
        Hub::Device* d = Live();
        if (!d || !data || length == 0) return -1;
        // None of the collections takes output reports the firmware acts on.
        Packet p = MakePacket(Transfer::Output, data, length);
        p.failed = true;
        d->trace.push_back(std::move(p));
        return -1;
    }

    const platform::HidDeviceInfo& Info() const override { return info_; }

private:
    // Caller holds the lock.
    Hub::Device* Live() {
        if (!hub_->alive) return nullptr;
        Hub::Device& d = hub_->At(id_);
        return d.plugged && d.generation == generation_ ? &d : nullptr;
    }

    Packet MakePacket(Transfer t, const std::uint8_t* data, std::size_t length) const {
        Packet p;
        p.transfer = t;
        p.collection = collection_;
        p.path = info_.path;
        p.bytes.assign(data, data + length);
        return p;
    }

    std::shared_ptr<Hub> hub_;
    int id_;
    Collection collection_;
    std::uint64_t generation_;
    platform::HidDeviceInfo info_;
    bool vendorNode_;
};

// Lists and opens what the hub holds. The hub's lock covers only the lookup; the node table is
// entered without it.
class EmulatedBackend final : public platform::HidBackend {
public:
    explicit EmulatedBackend(std::shared_ptr<Hub> hub) : hub_(std::move(hub)) {}

    std::vector<platform::HidDeviceInfo> Enumerate() override {
        std::lock_guard<std::mutex> lock(hub_->mutex);
        std::vector<platform::HidDeviceInfo> list;
        if (!hub_->alive) return list;
        for (const auto& d : hub_->devices) {
            if (!d->plugged) continue;
            for (Collection c : hub_->CollectionsOf(*d)) list.push_back(hub_->InfoOf(*d, c));
        }
        return list;
    }

    std::shared_ptr<platform::HidDevice> Open(const std::wstring& path) override {
        int id = -1;
        Collection collection = Collection::Plain;
        std::uint64_t generation = 0;
        platform::HidDeviceInfo info, commandsInfo;
        {
            std::lock_guard<std::mutex> lock(hub_->mutex);
            if (!hub_->alive) return nullptr;
            // The inner break leaves only the collection loop; the test of id ends the outer one
            // at the first match.
            for (std::size_t i = 0; i < hub_->devices.size() && id < 0; ++i) {
                const auto& d = *hub_->devices[i];
                if (!d.plugged) continue;
                for (Collection c : hub_->CollectionsOf(d)) {
                    // Callers upper-case paths they keep; the OS compares without case.
                    if (!SameText(hub_->PathOf(d, c), path)) continue;
                    id = static_cast<int>(i);
                    collection = c;
                    generation = d.generation;
                    info = hub_->InfoOf(d, c);
                    // Kept besides info because the shared handle presents itself as the commands
                    // collection, even if the events path was the one opened.
                    commandsInfo = hub_->InfoOf(d, Collection::Commands);
                    break;
                }
            }
        }
        if (id < 0) return nullptr;
        if (collection == Collection::Plain)
            return std::make_shared<EmulatedHandle>(hub_, id, collection, generation, std::move(info));
        // The vendor collections share their node through the same layer the
        // hidraw backend uses, so readers and transfers meet as on hardware.
        const std::string key = std::to_string(id) + "/" + std::to_string(generation);
        return nodes_.Open(key, std::move(info), [hub = hub_, id, generation, commandsInfo] {
            // Commands lets this handle pass the check for feature reports, and the final true
            // lets it read input, so one handle serves both vendor collections.
            return std::make_unique<EmulatedHandle>(hub, id, Collection::Commands, generation, commandsInfo, true);
        });
    }

private:
    std::shared_ptr<Hub> hub_;
    platform::HidNodeTable nodes_;
};

// Remembers a single window: a later Register replaces the earlier one, and a null window is
// stored too and reported as false.
class EmulatedNotifier final : public platform::DeviceNotifier {
public:
    explicit EmulatedNotifier(std::shared_ptr<Hub> hub) : hub_(std::move(hub)) {}
    bool Register(HWND window) override {
        std::lock_guard<std::mutex> lock(hub_->mutex);
        hub_->window = window;
        return window != nullptr;
    }
    void Unregister() override {
        std::lock_guard<std::mutex> lock(hub_->mutex);
        hub_->window = nullptr;
    }

private:
    std::shared_ptr<Hub> hub_;
};

} // namespace

// hub_ is declared before backend_ and notifier_, so it is already built when both take their copy
// of it.
Emulator::Emulator()
    : hub_(std::make_shared<Hub>()),
      backend_(std::make_unique<EmulatedBackend>(hub_)),
      notifier_(std::make_unique<EmulatedNotifier>(hub_)) {}

// Uninstalling comes first, so the process stops using the backend and notifier before they are
// destroyed. Open handles keep the hub itself; clearing alive makes them fail, and the wake-up
// ends their waits.
Emulator::~Emulator() {
    Uninstall();
    std::lock_guard<std::mutex> lock(hub_->mutex);
    hub_->alive = false;
    hub_->window = nullptr;
    hub_->inputArrived.notify_all();
}

int Emulator::AddDevice(const DeviceSetup& setup) {
    std::lock_guard<std::mutex> lock(hub_->mutex);
    const int id = static_cast<int>(hub_->devices.size());
    DeviceSetup s = setup;
    if (s.instance.empty()) {
        wchar_t buf[32];
        // Gives each id its own instance text: device 0 gets 7&2C4E6A10&0 and device 1 gets
        // 7&2C4E7B21&0. Without it two devices with equal ids would share their paths.
        std::swprintf(buf, 32, L"7&%08X&0", 0x2C4E6A10u + static_cast<unsigned>(id) * 0x1111u);
        s.instance = buf;
    }
    hub_->devices.push_back(std::make_unique<Hub::Device>(s));
    // Loading follows the push because the state key is worked out from the device's place in the
    // list.
    hub_->LoadInto(hub_->devices.size() - 1);
    return id;
}

void Emulator::Plug(int id) {
    {
        std::lock_guard<std::mutex> lock(hub_->mutex);
        Hub::Device& d = hub_->At(id);
        if (d.plugged) return;
        d.plugged = true;
        // The first plug makes this 1. Input left from an earlier time is cleared so that a new
        // handle does not read it.
        ++d.generation;
        d.input.clear();
        Hub::Notification n{DBT_DEVICEARRIVAL, {}};
        for (Collection c : hub_->CollectionsOf(d)) n.paths.push_back(hub_->PathOf(d, c));
        hub_->pending.push_back(std::move(n));
        if (hub_->holdNotifications) return;
    }
    // The lock is released by now. Going through the queue instead of sending directly keeps older
    // waiting notifications ahead of this one.
    hub_->DeliverPending();
}

void Emulator::Unplug(int id) {
    {
        std::lock_guard<std::mutex> lock(hub_->mutex);
        Hub::Device& d = hub_->At(id);
        if (!d.plugged) return;
        hub_->pending.push_back(hub_->RemoveLocked(d));
        if (hub_->holdNotifications) return;
    }
    hub_->DeliverPending();
}

void Emulator::HoldNotifications(bool hold) {
    {
        std::lock_guard<std::mutex> lock(hub_->mutex);
        hub_->holdNotifications = hold;
        if (hold) return;
    }
    hub_->DeliverPending();
}

bool Emulator::IsPlugged(int id) const {
    std::lock_guard<std::mutex> lock(hub_->mutex);
    return hub_->At(id).plugged;
}

platform::HidBackend& Emulator::Backend() { return *backend_; }
platform::DeviceNotifier& Emulator::Notifier() { return *notifier_; }

void Emulator::Uninstall() {
    if (!restore_) return;
    // Moved out and cleared before it runs, so a repeated call finds nothing to restore. The
    // explicit null is needed because a moved-from std::function may still hold a target.
    auto restore = std::move(restore_);
    restore_ = nullptr;
    restore();
}

HWND Emulator::RegisteredWindow() const {
    std::lock_guard<std::mutex> lock(hub_->mutex);
    return hub_->window;
}

// The reference may be used after the lock is released: a setup is not changed once its device is
// added, and devices stay until the hub ends.
const DeviceSetup& Emulator::Setup(int id) const {
    std::lock_guard<std::mutex> lock(hub_->mutex);
    return hub_->At(id).setup;
}

std::wstring Emulator::InterfacePath(int id, Collection collection) const {
    std::lock_guard<std::mutex> lock(hub_->mutex);
    return hub_->PathOf(hub_->At(id), collection);
}

// The reference outlives the lock, and changes made through it reach the state file only when
// something else causes a save.
DeviceState& Emulator::State(int id) {
    std::lock_guard<std::mutex> lock(hub_->mutex);
    return hub_->At(id).firmware.State();
}

DeviceState Emulator::Snapshot(int id) const {
    std::lock_guard<std::mutex> lock(hub_->mutex);
    return hub_->At(id).firmware.State();
}

void Emulator::Modify(int id, const std::function<void(DeviceState&)>& change) {
    std::lock_guard<std::mutex> lock(hub_->mutex);
    // Runs under the hub's lock, which is not recursive, so the callback must not call back into
    // the emulator.
    change(hub_->At(id).firmware.State());
    hub_->SaveLocked();
}

void Emulator::FactoryReset(int id) {
    std::lock_guard<std::mutex> lock(hub_->mutex);
    hub_->At(id).firmware.Reset();
    hub_->SaveLocked();
}

std::vector<Packet> Emulator::Trace(int id) const {
    std::lock_guard<std::mutex> lock(hub_->mutex);
    return hub_->At(id).trace;
}

// Filters the trace, so ClearTrace empties this list too. Accepted reads are included, as are
// packets from ProcessCommandReport.
std::vector<Packet> Emulator::Commands(int id) const {
    std::lock_guard<std::mutex> lock(hub_->mutex);
    std::vector<Packet> out;
    for (const auto& p : hub_->At(id).trace)
        if (p.transfer == Transfer::SetFeature && !p.failed && !p.rejected) out.push_back(p);
    return out;
}

void Emulator::ClearTrace(int id) {
    std::lock_guard<std::mutex> lock(hub_->mutex);
    hub_->At(id).trace.clear();
}

void Emulator::InjectInputReport(int id, std::vector<std::uint8_t> report) {
    std::lock_guard<std::mutex> lock(hub_->mutex);
    Hub::Device& d = hub_->At(id);
    if (!d.plugged || report.empty()) return;
    // Only fills up: 3 bytes become 32 with zeros behind them, while a longer report is queued at
    // its full length.
    if (report.size() < kInputReportSize) report.resize(kInputReportSize, 0);
    d.input.push_back(std::move(report));
    hub_->inputArrived.notify_all();
}

void Emulator::InjectShortInputReport(int id, std::vector<std::uint8_t> report) {
    std::lock_guard<std::mutex> lock(hub_->mutex);
    Hub::Device& d = hub_->At(id);
    if (!d.plugged || report.empty()) return;
    // The opposite of the padded form: a short report stays short and a long one is cut to the
    // collection's size.
    if (report.size() > kInputReportSize) report.resize(kInputReportSize);
    d.input.push_back(std::move(report));
    hub_->inputArrived.notify_all();
}

std::size_t Emulator::QueuedInputReports(int id) const {
    std::lock_guard<std::mutex> lock(hub_->mutex);
    return hub_->At(id).input.size();
}

std::vector<std::uint8_t> Emulator::MouseReportFor(int id, std::uint16_t buttons) const {
    std::lock_guard<std::mutex> lock(hub_->mutex);
    const DeviceState& s = hub_->At(id).firmware.State();
    // Throws std::out_of_range if the current profile number has no profile.
    const ProfileState& p = s.Current();
    MouseReportFields f;
    f.online = s.online;
    f.buttons = buttons;
    f.profile = s.currentProfile;
    f.reportRate = p.reportRate;
    f.dpiStage = p.dpi[1];
    f.ledMode = p.led[0];
    return MouseReport(f);
}

// Works in two steps, since the methods that build and queue the report take the lock themselves.
// If the device is unplugged in between, InjectInputReport drops the report.
void Emulator::SetWirelessDevice(int id, bool online, int battery) {
    std::vector<std::uint8_t> report;
    {
        std::lock_guard<std::mutex> lock(hub_->mutex);
        Hub::Device& d = hub_->At(id);
        DeviceState& s = d.firmware.State();
        // A battery of 130 is stored as 100; a negative one leaves the level as it was.
        if (battery >= 0) s.battery = static_cast<std::uint8_t>(std::min(battery, 100));
        if (!d.setup.receiver) return;
        s.online = online;
        if (!d.plugged) return;
    }
    if (Setup(id).kind == DeviceKind::Keyboard) report = KeyboardMatrixReport(online, {});
    else report = MouseReportFor(id, 0);
    InjectInputReport(id, std::move(report));
}

void Emulator::SetFaults(int id, const Faults& faults) {
    {
        std::lock_guard<std::mutex> lock(hub_->mutex);
        Hub::Device& d = hub_->At(id);
        d.faults = faults;
        // Zero means removal now. It has to be handled here because SetFeatureReport counts down
        // only from positive values. The notification stays queued until the next delivery.
        if (faults.removeAfterPackets == 0) {
            d.faults.removeAfterPackets = -1;
            if (d.plugged) hub_->pending.push_back(hub_->RemoveLocked(d));
        }
    }
}

Faults Emulator::GetFaults(int id) const {
    std::lock_guard<std::mutex> lock(hub_->mutex);
    return hub_->At(id).faults;
}

void Emulator::UseStateFile(const std::filesystem::path& path) {
    std::lock_guard<std::mutex> lock(hub_->mutex);
    hub_->stateFile = path;
    hub_->loadedState = nlohmann::json();
    // With an empty path saving stops, but the devices keep the state they have in memory.
    if (path.empty()) return;
    std::string text;
    if (platform::ReadWholeFile(path, text)) {
        // The last argument turns exceptions off, so bad text gives a discarded value, which the
        // next test catches.
        hub_->loadedState = nlohmann::json::parse(text, nullptr, false);
        if (hub_->loadedState.is_discarded() || !hub_->loadedState.is_object()) {
            // A damaged file is left for the user to look at; the devices start
            // from their factory state and the next change replaces it.
            OutputDebugString(L"emulator: the state file is not a JSON object, ignored: " + platform::FromFsPath(path) + L"\n");
            hub_->loadedState = nlohmann::json();
        }
    }
    // Devices added earlier take over their stored entries; one without an entry keeps its current
    // state.
    for (std::size_t i = 0; i < hub_->devices.size(); ++i) hub_->LoadInto(i);
}

void Emulator::DeliverPendingNotifications() { hub_->DeliverPending(); }

// Does not ask whether the device is plugged and applies no faults, and the traced packet has an
// empty path. Receiving and taking the answer happen under one lock, so a HID transfer cannot take
// the answer in between.
std::vector<std::uint8_t> Emulator::ProcessCommandReport(int id, const std::vector<std::uint8_t>& report) {
    std::lock_guard<std::mutex> lock(hub_->mutex);
    Hub::Device& d = hub_->At(id);
    Packet p;
    p.transfer = Transfer::SetFeature;
    p.collection = Collection::Commands;
    p.bytes = report;
    p.rejected = !d.firmware.Receive(report.data(), report.size());
    const bool changed = !p.rejected && !p.IsRead();
    d.trace.push_back(std::move(p));
    if (changed) hub_->SaveLocked();
    return d.firmware.TakeAnswer();
}

} // namespace emulator
