#pragma once
// The device finder: the catalogue, matching it against the present HID
// interfaces, and following arrivals and removals.
#include "device/DeviceRecord.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Arguments of one WM_DEVICECHANGE as the main window hands them on.
struct DeviceChangeRecord {
    WPARAM event = 0;
    const platform::DeviceBroadcastInterface* header = nullptr;
};

struct InterfaceIds {
    int vid = 0;
    int pid = 0;
};

// Vendor and product id of a "\\?\HID#VID_xxxx&PID_xxxx..." interface name; empty
// for a name too short to hold them.
std::optional<InterfaceIds> ParseInterfaceIds(std::wstring_view name);

class FindDev {
public:
    virtual ~FindDev() = default;

    void LoadDeviceCatalog();
    bool OpenHidDevice(DeviceRecord& record);
    bool OnDeviceArrival(const platform::DeviceBroadcastInterface* header);
    bool OnDeviceRemoval(const platform::DeviceBroadcastInterface* header);
    bool OnDeviceChange(const DeviceChangeRecord& change);

    int lastHotPlugResult = 0;
    std::vector<DeviceRecord> catalog;
    HIDP_CAPS caps;
    std::wstring hidClassGuid;

private:
    bool MatchesInterface(const DeviceRecord& record, const platform::HidDeviceInfo& info) const;
    bool StillPresent(const DeviceRecord& record);
};

// The HID interface class identifier (used to enumerate and to register).
std::wstring HidClassGuid();
