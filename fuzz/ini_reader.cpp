// Feeds arbitrary bytes to the INI reader and writer from memory, and checks
// that a value written is the value read back, also after the bytes written
// are parsed again.
#include "platform/Ini.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    IniDocument doc(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const auto& section : doc.ReadSectionNames()) {
        for (const auto& line : doc.ReadSection(section)) {
            std::wstring key = line.substr(0, line.find(L'='));
            doc.ReadString(section, key, L"", 16);
            doc.ReadInt(section, key, -1);
        }
    }
    if (doc.WriteString(L"FuzzSection", L"FuzzKey", L"written")) {
        if (doc.ReadString(L"fuzzsection", L"fuzzkey") != L"written") std::abort();
        IniDocument again(doc.Bytes());
        if (again.ReadString(L" FuzzSection ", L"FuzzKey") != L"written") std::abort();
    }
    doc.DeleteSection(L"FuzzSection");
    if (doc.ReadString(L"FuzzSection", L"FuzzKey", L"none") != L"none") std::abort();
    return 0;
}
