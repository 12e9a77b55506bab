// Feeds arbitrary bytes to the INI reader and writer through a real file, and
// checks that a value written is the value read back.
#include "platform/Files.h"
#include "platform/Ini.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

const std::filesystem::path& FuzzFile() {
    static const std::filesystem::path path = [] {
        char tmpl[] = "/tmp/periconf-fuzz-XXXXXX";
        const char* dir = mkdtemp(tmpl);
        if (!dir) std::abort();
        return std::filesystem::path(dir) / "fuzz.ini";
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto& file = FuzzFile();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) return 0;
    }
    const std::wstring path = platform::FromFsPath(file);

    for (const auto& section : IniReadSectionNames(path)) {
        for (const auto& line : IniReadSection(path, section)) {
            std::wstring key = line.substr(0, line.find(L'='));
            IniReadString(path, section, key, L"", 16);
            IniReadInt(path, section, key, -1);
        }
    }
    if (IniWriteString(path, L"FuzzSection", L"FuzzKey", L"written")) {
        if (IniReadString(path, L"fuzzsection", L"fuzzkey") != L"written") std::abort();
    }
    IniDeleteSection(path, L"FuzzSection");
    if (IniReadString(path, L"FuzzSection", L"FuzzKey", L"none") != L"none") std::abort();
    return 0;
}
