#pragma once
// Reading the device catalogue: the text rules of its fields and the JSON parse.
// The archive handling is FindDev::LoadDeviceCatalog.
#include "device/DeviceRecord.h"

#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Optional 0x prefix, digits up to the first non-hex character; 0 without digits.
int HexTextToInt(std::string_view text);
// Split at every ','; empty pieces are kept ("" gives one empty piece).
std::vector<std::string> SplitAtComma(std::string_view text);
// A name that stays inside its folder: no separators, no drive, not "." or "..".
bool IsPlainFileName(std::string_view name);

// Parses one catalogue file into catalog: emptied once the text parses, then one
// record per "NDevice" element. On a JSON error the message goes to the debugger
// output, the records appended before it stay, and the result is false.
bool ParseDeviceCatalogJson(const std::string& text, std::vector<DeviceRecord>& catalog);

// The catalogue archive FindDev::LoadDeviceCatalog unpacks, relative to the
// program folder: ".\\res\\Home\\Icons\\Ndevice.zip" unless the emulated mouse
// line chose its own (InstallDeviceBackendsFromEnvironment).
const std::wstring& DeviceCatalogArchive();
void SetDeviceCatalogArchive(std::wstring path);

// Limits of one unpack, far above any real catalogue (one JSON file and a few
// images of some KB): past them the unpack stops with a message.
inline constexpr std::size_t CATALOGUE_MAX_ITEMS = 256;
inline constexpr std::uint64_t CATALOGUE_MAX_BYTES = 64u << 20;   // all items together

struct CatalogueItem {
    std::string name;
    int code = 0;        // libzip error code; 0 when bytes holds the whole item
    std::string bytes;
};

// Reads the items of an open catalogue archive in archive order, each into
// memory, and hands each to sink. An item is read only when it is encrypted (the
// traditional zip encryption) in a compression libzip supports, and
// its name is a plain file name other than archiveName (the archive itself);
// otherwise its code is ZIP_ER_INVAL. Returns false when the unpack stopped at
// a limit (the item that crossed the size limit is handed on with ZIP_ER_MEMORY).
bool ReadCatalogueArchive(zip_t* archive, const std::string& password, std::string_view archiveName,
                          const std::function<void(const CatalogueItem&)>& sink);
