#pragma once
// The hidraw backends (hidapi for the interfaces, libudev for hot-plug) and the
// helpers that turn Linux device names into the interface names the program
// parses. The helpers need no hardware.
#include "platform/Hid.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::hidlinux {

// One top-level collection of a report descriptor with its longest report of each
// kind in bytes, report id byte included (0 when the collection has none).
struct CollectionInfo {
    std::uint16_t usagePage = 0;
    std::uint16_t usage = 0;
    std::uint16_t inputLength = 0;
    std::uint16_t outputLength = 0;
    std::uint16_t featureLength = 0;
};
std::vector<CollectionInfo> ParseReportDescriptor(const std::uint8_t* data, std::size_t size);

// "\\?\HID#VID_1209&PID_A001&MI_00&COL_02#hidraw3#{4d1e55b2-...}". interfaceNumber
// below 0 leaves out the MI part; collection counts from 1.
std::wstring InterfaceName(std::uint16_t vendorId, std::uint16_t productId, int interfaceNumber, int collection,
                           std::string_view node);

// The notification name of a hidraw device from its sysfs path
// (".../0003:1209:A001.0005/hidraw/hidraw3"), empty when the path holds no ids.
std::optional<std::wstring> NotificationNameFromDevPath(std::string_view devPath);

} // namespace platform::hidlinux

namespace platform {

class LinuxHidBackend final : public HidBackend {
public:
    LinuxHidBackend();
    ~LinuxHidBackend() override;
    std::vector<HidDeviceInfo> Enumerate() override;
    std::shared_ptr<HidDevice> Open(const std::wstring& path) override;
private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class UdevNotifier final : public DeviceNotifier {
public:
    UdevNotifier();
    ~UdevNotifier() override;
    bool Register(HWND window) override;
    void Unregister() override;
private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace platform
