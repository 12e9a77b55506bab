#pragma once
// Device emulator: a firmware stand-in for keyboards and mice that speak the
// vendor protocol, plugged in behind the HID and device-notification interfaces.
//
// Each device shows three HID interfaces:
//   MI_00&COL_01  the plain keyboard (0x01/6) or mouse (0x01/2) collection, which
//                 the configuration program ignores (optional);
//   MI_01&COL_01  the event collection 0xFF00/1: input report 5 (32 bytes);
//   MI_01&COL_02  the command collection 0xFF01/1: feature report 6 (41 bytes).
// Paths: \\?\HID#VID_xxxx&PID_xxxx&MI_nn&COL_nn#<instance>&000n#{4d1e55b2-...},
// upper-case hexadecimal ids from position 8. The paths stay the same across
// plugs; the interfaces' nodeIdentity is new at every plug.
//
// Firmware rules the emulator follows:
// - A Set Feature of report 6 carries one command packet. Writes go to the
//   current profile (tags, current profile, sleep and the mouse setting bytes are
//   device-wide). A read (command bit 7) prepares one answer, which the next Get
//   Feature returns and clears: bytes 1..7 echo the request, byte 8 is the data
//   length, data from byte 9. A Get Feature with nothing prepared returns the
//   report with length byte 0 ("no answer yet").
// - A malformed packet (wrong header, length over 32, offset or length outside
//   the command's area, unknown command or sub-code, a write to a read-only
//   item) changes nothing and prepares no answer; the transfer itself succeeds,
//   and the trace marks the packet rejected.
// - A Set or Get Feature whose buffer is not report 6 of 41 bytes fails (-1).
// - After removal every open handle fails (-1) for good, also after a re-plug.
//
// Threading: all calls are thread-safe. Plug/Unplug send WM_DEVICECHANGE from the
// calling thread, never while holding the emulator's lock.
#include "emulator/Protocol.h"
#include "platform/Hid.h"
#include "platform/Types.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace emulator {

enum class DeviceKind { Keyboard, Mouse };

struct DeviceSetup {
    DeviceKind kind = DeviceKind::Keyboard;
    std::uint16_t vendorId = 0x1209;
    std::uint16_t productId = 0;
    std::wstring product;           // HID product string
    std::wstring instance;          // node part of the paths; empty: derived from the id
    int profiles = 0;               // 0: the kind's count (keyboard 2, mouse 3)
    bool plainCollection = true;    // also show the ordinary keyboard/mouse collection
    // A wireless receiver: it answers for a device that may be switched off or
    // out of range (DeviceState::online), and its input reports carry that state.
    bool receiver = false;
};

enum class Collection { Plain, Events, Commands };

// One device macro slot, assembled from CMD_MACRO chunks by offset. A chunk at
// offset 0 starts a new image.
struct MacroSlot {
    std::vector<std::uint8_t> bytes;     // as written so far (up to 512)
    std::vector<bool> written;           // per byte
    // Complete when the header and the event part it announces are all written.
    bool Complete() const;
    // The complete image (4 + event length bytes), or empty when incomplete.
    std::vector<std::uint8_t> Image() const;
};

struct ProfileState {
    // Key map by sub-code (layer): keyboard 2 x 160 entries, mouse 1 x 16; 4 bytes each.
    std::vector<std::vector<std::uint8_t>> keyMap;
    // Knob map by sub-code (layer): 2 positions x 4 bytes; keyboard only (empty on a mouse).
    std::vector<std::vector<std::uint8_t>> knobMap;
    std::uint8_t reportRate = 1;
    std::array<std::uint8_t, proto::kDpiSize> dpi{};
    std::array<std::uint8_t, proto::kColoursSize> colours{};
    std::array<std::uint8_t, proto::kLedRecordSize * proto::kLedRecords> led{};
    std::map<int, MacroSlot> macros;     // by macro number (sub-code)

    // Convenience views (no range surprises: out-of-range gives zeros/empty).
    std::array<std::uint8_t, 4> KeyEntry(int layer, int slot) const;
    std::array<std::uint8_t, 4> KnobEntry(int layer, int position) const;
    std::vector<std::uint8_t> LedRecord(int record) const;     // 25 bytes
    std::uint16_t DpiValue(int stage) const;                    // stage 0..7
    std::vector<std::uint8_t> MacroImage(int number) const;     // complete image or empty
};

struct DeviceState {
    bool online = true;                  // status byte 0; online bits of input reports
    std::uint8_t battery = 100;          // percent
    bool charging = false;
    std::uint8_t chipId = 6;             // mouse: status byte 2
    std::uint8_t currentProfile = 0;     // keyboard: status byte 2
    std::array<std::uint16_t, proto::kTagCount> tags{};
    std::uint16_t sleepSeconds = 0;
    std::uint16_t powerDownSeconds = 0;
    std::uint8_t configByte5 = 0;
    std::uint8_t configByte6 = 0;
    std::uint8_t chargeCount = 0;        // read only to the host
    std::vector<ProfileState> profiles;

    ProfileState& Current() { return profiles.at(currentProfile); }
    const ProfileState& Current() const { return profiles.at(currentProfile); }
};

// Factory defaults of a device of this setup.
DeviceState DefaultState(const DeviceSetup& setup);

enum class Transfer { SetFeature, GetFeature, Output };

// One report as the device saw it (Set, Output) or answered it (Get).
struct Packet {
    Transfer transfer = Transfer::SetFeature;
    Collection collection = Collection::Commands;
    std::wstring path;
    std::vector<std::uint8_t> bytes;     // the whole report, id at byte 0
    bool failed = false;                 // the transfer returned -1
    bool rejected = false;               // Set: the firmware ignored the packet

    std::uint8_t ReportId() const { return At(0); }
    std::uint8_t Command() const { return At(proto::kPosCommand); }   // read flag included
    bool IsRead() const { return (Command() & proto::kReadFlag) != 0; }
    std::uint8_t Sequence() const { return At(proto::kPosSequence); }
    std::uint8_t Sub() const { return At(proto::kPosSub); }
    std::uint16_t Offset() const {
        return static_cast<std::uint16_t>(At(proto::kPosOffsetLo) | (At(proto::kPosOffsetHi) << 8));
    }
    std::uint8_t Length() const { return At(proto::kPosLength); }
    std::vector<std::uint8_t> Data() const;                           // Length() bytes from byte 9
private:
    std::uint8_t At(std::size_t i) const { return i < bytes.size() ? bytes[i] : 0; }
};

struct Faults {
    bool noAnswer = false;               // Get Feature fails (-1)
    int zeroLengthAnswers = 0;           // the next N Get Features report length 0; -1: every one
    bool failSetFeature = false;         // Set Feature fails (-1) and the packet is lost
    int removeAfterPackets = -1;         // the device is removed after N more Set Features
};

// Input report builders (report id 5, padded to 32 bytes).
struct MouseReportFields {
    bool online = true;
    std::uint16_t buttons = 0;           // bit n = device key slot n
    std::uint8_t profile = 0;
    std::uint8_t reportRate = 1;
    std::uint8_t dpiStage = 1;           // counted from 1
    std::uint8_t ledMode = 0x81;
};
std::vector<std::uint8_t> MouseReport(const MouseReportFields& fields);
// rows[r] bit c = the key at matrix row r, column c is down.
std::vector<std::uint8_t> KeyboardMatrixReport(bool online, const std::array<std::uint8_t, 20>& rows);
// Convenience: the matrix with the given (row, column) keys down.
std::vector<std::uint8_t> KeyboardKeysReport(bool online, const std::vector<std::pair<int, int>>& keysDown);
std::vector<std::uint8_t> KeyboardKnobReport(bool online, int knob, bool up);
std::vector<std::uint8_t> KeyboardProfileReport(bool online, std::uint8_t slot, std::uint8_t ledMode);
std::vector<std::uint8_t> KeyboardResetReport(bool online);

class Emulator {
public:
    Emulator();
    ~Emulator();                          // uninstalls itself if installed; open handles then fail
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    // Adds a device (not yet present) with factory state; returns its id (0, 1, ...).
    int AddDevice(const DeviceSetup& setup);
    // Both notify the registered window once per interface with a sent
    // WM_DEVICECHANGE (DBT_DEVICEARRIVAL / DBT_DEVICEREMOVECOMPLETE). Repeating
    // the current state does nothing.
    void Plug(int id);
    void Unplug(int id);
    bool IsPlugged(int id) const;
    // While held, Plug and Unplug change the devices at once but their
    // notifications wait in order, as the system queues them while the window
    // is busy; releasing the hold (or DeliverPendingNotifications) sends them.
    void HoldNotifications(bool hold);

    platform::HidBackend& Backend();
    platform::DeviceNotifier& Notifier();
    // Installs Backend() and Notifier() with platform::SetHidBackend /
    // SetDeviceNotifier; Uninstall puts back the previous ones.
    void Install();
    void Uninstall();
    HWND RegisteredWindow() const;

    const DeviceSetup& Setup(int id) const;
    std::wstring InterfacePath(int id, Collection collection) const;

    // Direct state access for a test thread while no transfer runs.
    DeviceState& State(int id);
    // Locked copy / locked change, safe while workers transfer.
    DeviceState Snapshot(int id) const;
    void Modify(int id, const std::function<void(DeviceState&)>& change);
    // Back to the factory defaults (trace and queued input reports stay).
    void FactoryReset(int id);

    // Keeps the devices' memory in a JSON file (emulator/README.md): reads it now
    // for the devices added so far and for each one added later, and replaces it
    // after every change a host or Modify/FactoryReset makes. Empty: forget.
    void UseStateFile(const std::filesystem::path& path);

    std::vector<Packet> Trace(int id) const;
    // Only the accepted Set Feature packets (what the firmware acted on).
    std::vector<Packet> Commands(int id) const;
    void ClearTrace(int id);

    // Queues an input report on the event collection (padded to 32 bytes). Reports
    // queued while the device is absent are dropped.
    void InjectInputReport(int id, std::vector<std::uint8_t> report);
    // The same without the padding: a report shorter than the collection's
    // input-report length, as a misbehaving device or receiver may send one.
    void InjectShortInputReport(int id, std::vector<std::uint8_t> report);
    std::size_t QueuedInputReports(int id) const;
    // A mouse report with the device's current profile, rate, stage and mode.
    std::vector<std::uint8_t> MouseReportFor(int id, std::uint16_t buttons) const;
    // The wireless device behind a receiver goes on or off line and reports its
    // battery (percent; -1 keeps it). A plugged receiver queues an input report
    // with the new online state (nothing pressed), as the receiver does when
    // its device comes or goes. On a cable device only the battery changes.
    void SetWirelessDevice(int id, bool online, int battery = -1);

    void SetFaults(int id, const Faults& faults);
    Faults GetFaults(int id) const;
    // A removal triggered by Faults::removeAfterPackets happens at once inside the
    // transfer (later transfers fail); its notification waits here, to be sent
    // from the caller's thread (Plug and Unplug send pending ones first).
    void DeliverPendingNotifications();

    // Seam for a second transport (BLE text): one 41-byte command report in, the
    // answer report out (empty when the packet prepares none). Traced like HID.
    std::vector<std::uint8_t> ProcessCommandReport(int id, const std::vector<std::uint8_t>& report);

    struct Hub;   // shared with open handles
private:
    std::shared_ptr<Hub> hub_;
    std::unique_ptr<platform::HidBackend> backend_;
    std::unique_ptr<platform::DeviceNotifier> notifier_;
    std::function<void()> restore_;   // set while installed
};

// The development product lines: each is one product with a cable device
// (catalogue record 0) and the same product through its wireless receiver
// (record 1, a product id of its own), as app/res/Home/Icons/Ndevice.zip
// (keyboard) and Ndevice-mouse.zip (mouse) list them.
enum class ProductLine { Keyboard, Mouse };
struct LineSetups {
    DeviceSetup cable;
    DeviceSetup receiver;
};
LineSetups DevelopmentLine(ProductLine line);
// Adds the line's cable device and receiver, not yet plugged; returns their ids.
std::pair<int, int> AddDevelopmentLine(Emulator& emulator, ProductLine line);

// PERICONF_DEVICES=emulated (or emulated-keyboard, emulated-mouse): a
// process-wide emulator with the line's cable device and receiver, both
// plugged, installed as the HID backend and notifier. PERICONF_EMULATOR_STATE
// names the file they keep their memory in. Made on the first call for the
// line; later calls install and return the same emulator.
Emulator& InstallEmulatedDevices(ProductLine line = ProductLine::Keyboard);
inline constexpr std::uint16_t kDevVendorId = 0x1209;
inline constexpr std::uint16_t kDevKeyboardProductId = 0xA001;
inline constexpr std::uint16_t kDevMouseProductId = 0xA002;
inline constexpr std::uint16_t kDevKeyboardReceiverProductId = 0xA011;
inline constexpr std::uint16_t kDevMouseReceiverProductId = 0xA012;
inline constexpr const wchar_t* kDevKeyboardProduct = L"Vantle Keyboard A";
inline constexpr const wchar_t* kDevMouseProduct = L"Vantle Mouse A";
inline constexpr const wchar_t* kDevKeyboardReceiverProduct = L"Vantle Keyboard A Receiver";
inline constexpr const wchar_t* kDevMouseReceiverProduct = L"Vantle Mouse A Receiver";

} // namespace emulator
