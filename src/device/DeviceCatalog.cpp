#include "device/DeviceCatalog.h"

#include "device/FindDev.h"
#include "platform/Diagnostics.h"
#include "platform/Files.h"
#include "platform/Ini.h"

#include <nlohmann/json.hpp>
#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

namespace {

using nlohmann::json;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// UTF-8 -> ANSI code page -> wide, the route of the display and path fields.
CDuiString Utf8ViaAnsi(const std::string& utf8) {
    return CDuiString(text::AnsiToWide(text::WideToAnsi(text::Utf8ToWide(utf8))));
}

DeviceRecord RecordFromJson(const json& e) {
    DeviceRecord r;
    if (e.contains("DevType")) r.DevType = e.at("DevType").get<int>();
    if (e.contains("Pid")) r.Pid = HexTextToInt(e.at("Pid").get<std::string>());
    if (e.contains("Vid")) {
        for (const auto& piece : SplitAtComma(e.at("Vid").get<std::string>())) r.Vid.push_back(HexTextToInt(piece));
    }
    if (e.contains("isUSB")) r.isUSB = e.at("isUSB").get<int>();
    if (e.contains("DevName")) {
        for (const auto& piece : SplitAtComma(e.at("DevName").get<std::string>())) r.DevName.emplace_back(text::AnsiToWide(piece));
    }
    if (e.contains("UITextName")) r.UITextName = Utf8ViaAnsi(e.at("UITextName").get<std::string>());
    if (e.contains("NormalImage")) r.NormalImage = Utf8ViaAnsi(e.at("NormalImage").get<std::string>());
    if (e.contains("HotImage")) r.HotImage = Utf8ViaAnsi(e.at("HotImage").get<std::string>());
    if (e.contains("PushedImage")) r.PushedImage = Utf8ViaAnsi(e.at("PushedImage").get<std::string>());
    if (e.contains("DevFolder")) {
        const std::string folder = e.at("DevFolder").get<std::string>();
        // The folder name becomes part of paths that are read and written.
        if (IsPlainFileName(folder)) {
            r.DevFolder = Utf8ViaAnsi(folder);
        } else {
            OutputDebugStringA("catalogue: device folder refused, not a plain name\n");
        }
    }
    if (e.contains("DevTypeString")) r.DevTypeString = Utf8ViaAnsi(e.at("DevTypeString").get<std::string>());
    if (e.contains("Width")) r.Width = e.at("Width").get<int>();
    if (e.contains("Height")) r.Height = e.at("Height").get<int>();
    if (e.contains("Padding")) {
        const json& p = e.at("Padding");
        for (size_t i = 0; i < r.Padding.size(); ++i) r.Padding[i] = p.at(i).get<int>();
    }
    if (e.contains("DevCmpStr")) r.DevCmpStr = e.at("DevCmpStr").get<int>();
    if (e.contains("DevNO")) r.DevNO = e.at("DevNO").get<int>();
    return r;
}

// res\file_error.txt: written only when it already exists, from its start.
class CatalogLog {
public:
    CatalogLog() {
        const int fd = ::open(platform::ToFsPath(L".\\res\\file_error.txt").c_str(), O_RDWR | O_CLOEXEC);
        if (fd >= 0) {
            file_ = ::fdopen(fd, "r+");
            if (!file_) ::close(fd);
        }
    }
    ~CatalogLog() {
        if (file_) std::fclose(file_);
    }
    void Line(const std::string& line) {
        if (file_) std::fprintf(file_, "%s\n", line.c_str());
    }
private:
    std::FILE* file_ = nullptr;
};

// Unpacks one item to folder/name through a temporary file. Returns the libzip
// error code, 0 on success.
int UnpackItem(zip_t* archive, zip_uint64_t index, const char* name, const std::string& password,
               const platform::fs::path& folder) {
    if (!name || !IsPlainFileName(name)) return ZIP_ER_INVAL;
    zip_file_t* item = zip_fopen_index_encrypted(archive, index, 0, password.c_str());
    if (!item) return zip_error_code_zip(zip_get_error(archive));
    const platform::fs::path target = folder / name;
    const platform::fs::path temp = folder / (std::string(name) + ".unpack");
    int code = 0;
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) code = ZIP_ER_OPEN;
        char buffer[8192];
        while (code == 0) {
            const zip_int64_t n = zip_fread(item, buffer, sizeof buffer);
            if (n < 0) {
                code = zip_error_code_zip(zip_file_get_error(item));
                if (code == 0) code = ZIP_ER_READ;
                break;
            }
            if (n == 0) break;
            out.write(buffer, n);
            if (!out) code = ZIP_ER_WRITE;
        }
    }
    if (zip_fclose(item) != 0 && code == 0) code = ZIP_ER_CRC;
    std::error_code ec;
    if (code == 0) {
        platform::fs::rename(temp, target, ec);
        if (ec) code = ZIP_ER_RENAME;
    }
    if (code != 0) platform::fs::remove(temp, ec);
    return code;
}

} // namespace

int HexTextToInt(std::string_view text) {
    size_t i = 0;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) i = 2;
    std::uint32_t value = 0;
    for (; i < text.size(); ++i) {
        const int d = HexDigit(text[i]);
        if (d < 0) break;
        value = value * 16 + static_cast<std::uint32_t>(d);
    }
    return static_cast<int>(value);
}

std::vector<std::string> SplitAtComma(std::string_view text) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) {
            pieces.emplace_back(text.substr(start));
            return pieces;
        }
        pieces.emplace_back(text.substr(start, comma - start));
        start = comma + 1;
    }
}

bool IsPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of("/\\:") == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

bool ParseDeviceCatalogJson(const std::string& textIn, std::vector<DeviceRecord>& catalog) {
    try {
        const json doc = json::parse(textIn);
        catalog.clear();
        for (const json& element : doc.at("NDevice")) catalog.push_back(RecordFromJson(element));
        return true;
    } catch (const json::exception& e) {
        OutputDebugStringA(std::string(e.what()) + "\n");
        return false;
    }
}

namespace {
std::wstring& CatalogArchiveSetting() {
    static std::wstring path = L".\\res\\Home\\Icons\\Ndevice.zip";
    return path;
}
} // namespace

const std::wstring& DeviceCatalogArchive() { return CatalogArchiveSetting(); }
void SetDeviceCatalogArchive(std::wstring path) { CatalogArchiveSetting() = std::move(path); }

void FindDev::LoadDeviceCatalog() {
    const std::wstring archivePath = DeviceCatalogArchive();
    const platform::fs::path folder = platform::ToFsPath(L".\\res\\Home\\Icons\\");
    const platform::fs::path catalogFile = platform::GetProgramFolder() / platform::ToFsPath(L".\\res\\Home\\Icons\\Ndevice.json");
    const std::string password = text::WideToAnsi(IniReadString(L".\\res\\Set.ini", L"Init", L"CatalogPassword"));

    int openError = 0;
    zip_t* archive = zip_open(platform::ToFsPath(archivePath).c_str(), ZIP_RDONLY, &openError);
    CatalogLog log;
    const zip_int64_t items = archive ? zip_get_num_entries(archive, 0) : -1;
    if (items < 0) {
        const int code = archive ? zip_error_code_zip(zip_get_error(archive)) : openError;
        char line[64];
        std::snprintf(line, sizeof line, "Unzip failed!err=%d\n", code);
        ConsoleOutput(line);
        log.Line("[1] ERROR:" + std::to_string(code));
    } else {
        ConsoleOutput("Start Unzip...\n");
        for (zip_int64_t i = 0; i < items; ++i) {
            std::error_code ec;
            platform::fs::remove(folder / "Ndevice.json", ec);
            const auto index = static_cast<zip_uint64_t>(i);
            errno = 0;
            const int code = UnpackItem(archive, index, zip_get_name(archive, index, 0), password, folder);
            log.Line("[2.1]ERROR:GetLastError:" + std::to_string(errno));
            if (code != 0) {
                log.Line("[2.2] ERROR:zrt:" + std::to_string(code));
                continue;
            }
            std::string content;
            if (!platform::ReadWholeFile(catalogFile, content)) {
                log.Line("[3] ERROR");
                continue;
            }
            ParseDeviceCatalogJson(content, catalog);
        }
    }
    if (archive) zip_discard(archive);

    for (DeviceRecord& record : catalog) record.connected = OpenHidDevice(record) ? 1 : 0;
}
