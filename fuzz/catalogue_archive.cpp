// Fuzz target: the catalogue archive as the program unpacks it, from memory.
#include "device/DeviceCatalog.h"

#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {
// The seeds in fuzz/corpus/catalogue_archive are encrypted with this password.
constexpr const char* kPassword = "fuzz-seed-pass-17";
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(data, size, 0, &error);
    if (!source) return 0;
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!archive) {
        zip_source_free(source);
        zip_error_fini(&error);
        return 0;
    }
    ReadCatalogueArchive(archive, kPassword, "Ndevice.zip", [](const CatalogueItem& item) {
        if (item.code != 0 || item.name != "Ndevice.json") return;
        std::vector<DeviceRecord> catalog;
        ParseDeviceCatalogJson(item.bytes, catalog);
    });
    zip_discard(archive);
    zip_error_fini(&error);
    return 0;
}
