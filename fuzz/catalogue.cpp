// Fuzz target: the device catalogue file as it comes out of the archive.
#include "device/DeviceCatalog.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<DeviceRecord> catalog;
    ParseDeviceCatalogJson(std::string(reinterpret_cast<const char*>(data), size), catalog);
    for (const DeviceRecord& r : catalog) {
        for (const CDuiString& name : r.DevName) (void)name.GetLength();
    }
    return 0;
}
