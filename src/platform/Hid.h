#pragma once
// HID interfaces: enumeration, feature reports, input reports; and device
// arrival/removal notifications. The Linux backend uses hidapi (hidraw) and a
// libudev monitor; the device emulator plugs in behind the same interfaces.
//
// Interface paths have the form the hot-plug code parses:
//   \\?\HID#VID_xxxx&PID_xxxx&MI_nn&COL_nn#<node>#{4d1e55b2-f16f-11cf-88cb-001111000030}
// with upper-case hexadecimal ids starting at position 8.
#include "platform/Types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct HidDeviceInfo {
    std::wstring path;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::wstring productString;
    std::uint16_t usagePage = 0;
    std::uint16_t usage = 0;
    std::uint16_t inputReportLength = 0;    // bytes, report id included
    std::uint16_t outputReportLength = 0;
    std::uint16_t featureReportLength = 0;
    // The device behind the interface as this plug-in made it: a device plugged
    // in again may come back under the same path, never with the same identity.
    std::wstring nodeIdentity;
};

// An open interface. Shared: the handle stays valid while anyone holds it, also
// after the device went away (calls then fail). Calls are thread-safe.
class HidDevice {
public:
    virtual ~HidDevice() = default;
    // data[0] is the report id. Results: bytes transferred, or -1 on failure.
    virtual int SetFeatureReport(const std::uint8_t* data, std::size_t length) = 0;
    virtual int GetFeatureReport(std::uint8_t* data, std::size_t length) = 0;
    // Waits up to timeoutMs (-1: without limit) for one input report. Returns its
    // length (report id included), 0 on time-out, -1 when the device is gone.
    virtual int ReadInputReport(std::uint8_t* data, std::size_t length, int timeoutMs) = 0;
    virtual int WriteOutputReport(const std::uint8_t* data, std::size_t length) = 0;
    virtual const HidDeviceInfo& Info() const = 0;
};

class HidBackend {
public:
    virtual ~HidBackend() = default;
    virtual std::vector<HidDeviceInfo> Enumerate() = 0;
    virtual std::shared_ptr<HidDevice> Open(const std::wstring& path) = 0;   // nullptr on failure
};

// Header of a device-change notification; WM_DEVICECHANGE's lParam points to one
// for DBT_DEVICEARRIVAL / DBT_DEVICEREMOVECOMPLETE. Valid while the handler runs.
inline constexpr std::uint32_t DBT_DEVTYP_DEVICEINTERFACE = 5;
struct DeviceBroadcastInterface {
    std::uint32_t deviceType = DBT_DEVTYP_DEVICEINTERFACE;
    std::wstring name;   // the interface path
};

// Delivers arrivals and removals of HID interfaces to the registered window as
// a sent WM_DEVICECHANGE (from the notifier's own thread).
class DeviceNotifier {
public:
    virtual ~DeviceNotifier() = default;
    virtual bool Register(HWND window) = 0;
    virtual void Unregister() = 0;
};

// The backends in force. By default the hidapi / libudev ones; tests and
// PERICONF_DEVICES=emulated install the emulator's. The caller keeps ownership.
HidBackend& GetHidBackend();
void SetHidBackend(HidBackend* backend);
DeviceNotifier& GetDeviceNotifier();
void SetDeviceNotifier(DeviceNotifier* notifier);

} // namespace platform
