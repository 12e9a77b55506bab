/*
 * Finds out why a settings or skin file cannot be used and words it as a message beginning with
 * the file's path. Both entry points first go through ReadProblem, which fills the byte buffer
 * they then examine. The tests run from the coarsest fault to the finest, and the first that fails
 * decides the text.
 */
#include "shell/StartupChecks.h"

#include "platform/Ini.h"

#include <pugixml.hpp>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads the file without blocking on something that is not a regular file.
std::string ReadProblem(const platform::fs::path& path, std::string& bytes) {
    // Opening a FIFO without a writer would hang here but for O_NONBLOCK; fstat then rejects it by
    // its type.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::string("cannot be opened: ") + std::strerror(errno);
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    if (!regular) return "is not a regular file";
    if (!platform::ReadWholeFile(path, bytes)) return std::string("cannot be read: ") + std::strerror(errno);
    return {};
}

bool StartsWith(const std::string& bytes, unsigned char a, unsigned char b) {
    // Where char is signed, byte 0xFF reads as -1 and would not equal 255 without the casts.
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == a && static_cast<unsigned char>(bytes[1]) == b;
}

// The share of zero bytes at odd offsets after a little-endian byte-order mark:
// text of UTF-16 code units below 256 has them all zero, 8-bit text almost none.
bool LooksLike8BitBehindBom(const std::string& bytes) {
    if (bytes.size() % 2 != 0) return true;
    size_t units = 0, zeroHigh = 0;
    // Index 3 is the high byte of the first unit, after the two mark bytes and its low byte.
    for (size_t i = 3; i < bytes.size(); i += 2, ++units) zeroHigh += bytes[i] == '\0' ? 1 : 0;
    // Of 40 units, 9 zero high bytes (36 < 40) mean 8-bit text and 10 do not; a mark alone has no
    // units and passes.
    return units > 0 && zeroHigh * 4 < units;
}

} // namespace

std::string CheckSettingsFile(const platform::fs::path& setIni) {
    const std::string file = setIni.string() + ": ";
    std::string bytes;
    if (std::string problem = ReadProblem(setIni, bytes); !problem.empty()) return file + problem;
    if (bytes.empty()) return file + "is empty";
    if (StartsWith(bytes, 0xFE, 0xFF)) return file + "is UTF-16 big-endian text; save it as UTF-8 or UTF-16 little-endian";
    if (StartsWith(bytes, 0xFF, 0xFE)) {
        if (LooksLike8BitBehindBom(bytes)) return file + "starts with a UTF-16 byte-order mark but holds 8-bit text";
    } else if (bytes.find('\0') != std::string::npos) {
        return file + "holds NUL bytes (UTF-16 without a byte-order mark?); save it as UTF-8";
    }
    if (IniReadString(platform::FromFsPath(setIni), L"Init", L"ResPath").empty()) {
        return file + "has no [Init] ResPath (the skin folder)";
    }
    return {};
}

std::string DescribeSkinFailure(const platform::fs::path& skinFile) {
    const std::string file = skinFile.string() + ": ";
    std::string bytes;
    if (std::string problem = ReadProblem(skinFile, bytes); !problem.empty()) return file + problem;
    pugi::xml_document doc;
    const pugi::xml_parse_result r = doc.load_buffer(bytes.data(), bytes.size());
    if (!r) return file + "is not well-formed XML: " + r.description() + " at byte " + std::to_string(r.offset);
    // The XML parses, so there is no byte position to report.
    return file + "the main window cannot be built from it";
}
