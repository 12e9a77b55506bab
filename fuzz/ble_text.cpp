// Feeds arbitrary text to the decoder of the Bluetooth LE library's event text
// and checks its promises: a bounded count, and text built from the decoded
// bytes decodes to the same bytes.
#include "device/BleLink.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::uint8_t buffer[BLE_TEXT_BUFFER];
    const int n = HexTextToBytes(text, buffer, BLE_TEXT_BUFFER);
    if (n < -1 || n > BLE_TEXT_BUFFER) std::abort();
    if (n > 0) {
        std::uint8_t again[BLE_TEXT_BUFFER];
        if (HexTextToBytes(BytesToBleEventText(buffer, static_cast<std::size_t>(n)), again, BLE_TEXT_BUFFER) != n) std::abort();
        if (std::memcmp(buffer, again, static_cast<std::size_t>(n)) != 0) std::abort();
    }
    return 0;
}
