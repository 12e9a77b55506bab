#pragma once
// Reading the device catalogue: the text rules of its fields and the JSON parse.
// The archive handling is FindDev::LoadDeviceCatalog.
#include "device/DeviceRecord.h"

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
