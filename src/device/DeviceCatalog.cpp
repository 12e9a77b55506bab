/*
 * Loads the device catalogue from an encrypted zip archive. LoadDeviceCatalog opens the archive
 * and passes a sink to ReadCatalogueArchive, which checks the items, unpacks them within limits on
 * count and total size, and calls the sink for refused items too, with an error code. The sink
 * writes an item to disk, then reads the catalogue file and parses it into the records. At the end
 * each record is tried as a HID device to set its connected flag. The archive path is shared by
 * the whole process, so a change must come before the load.
 */
#include "device/DeviceCatalog.h"

#include "device/FindDev.h"
#include "platform/Diagnostics.h"
#include "platform/Files.h"
#include "platform/Ini.h"
#include "platform/JsonDepth.h"
#include "platform/JsonNumbers.h"

#include <nlohmann/json.hpp>
#include <zip.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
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

// An integer field: a number that does not fit its field reads as the field's
// default (noted); other types raise the library's type error as before.
int IntField(const json& v, const char* key, int fallback, int min = INT_MIN, int max = INT_MAX) {
    // For text, null, an array or an object this throws, and ParseDeviceCatalogJson then gives up
    // on the document. A number out of range costs only its own field.
    if (!v.is_number() && !v.is_boolean()) return v.get<int>();
    if (const auto n = platform::JsonInteger(v, min, max, true)) return static_cast<int>(*n);
    OutputDebugStringA(std::string("catalogue: ") + key + " out of range, default used\n");
    return fallback;
}

// Button sizes and padding: what a window could ever show.
constexpr int kMaxButtonExtent = 32767;

// Members that are absent keep the defaults of DeviceRecord. A member of the wrong type throws out
// of here, so the caller must catch the library's exceptions.
DeviceRecord RecordFromJson(const json& e) {
    DeviceRecord r;
    if (e.contains("DevType")) r.DevType = IntField(e.at("DevType"), "DevType", r.DevType);
    if (e.contains("Pid")) r.Pid = HexTextToInt(e.at("Pid").get<std::string>());
    if (e.contains("Vid")) {
        // Several ids may share one record: "12AB,0x34" gives 0x12AB and 0x34.
        for (const auto& piece : SplitAtComma(e.at("Vid").get<std::string>())) r.Vid.push_back(HexTextToInt(piece));
    }
    if (e.contains("isUSB")) r.isUSB = IntField(e.at("isUSB"), "isUSB", r.isUSB);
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
    if (e.contains("Width")) r.Width = IntField(e.at("Width"), "Width", r.Width, 0, kMaxButtonExtent);
    if (e.contains("Height")) r.Height = IntField(e.at("Height"), "Height", r.Height, 0, kMaxButtonExtent);
    if (e.contains("Padding")) {
        const json& p = e.at("Padding");
        for (size_t i = 0; i < r.Padding.size(); ++i) {
            // A list that is too short makes at() throw; surplus entries are ignored. An entry out
            // of range keeps the default for its side only.
            r.Padding[i] = IntField(p.at(i), "Padding", r.Padding[i], 0, kMaxButtonExtent);
        }
    }
    if (e.contains("DevCmpStr")) r.DevCmpStr = IntField(e.at("DevCmpStr"), "DevCmpStr", r.DevCmpStr);
    if (e.contains("DevNO")) r.DevNO = IntField(e.at("DevNO"), "DevNO", r.DevNO);
    return r;
}

// res\file_error.txt: written only when it already exists as a regular file
// (never through a link), from its start.
class CatalogLog {
public:
    CatalogLog() {
        // Without O_CREAT a missing file just turns the log off, and O_NONBLOCK keeps the open
        // from waiting if the name belongs to a pipe.
        const int fd = ::open(platform::ToFsPath(L".\\res\\file_error.txt").c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return;
        struct stat st {};
        // The type is asked of the open descriptor, so the answer concerns the very file that is
        // written. Mode "r+" does not truncate: older text beyond the new lines stays.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) file_ = ::fdopen(fd, "r+");
        // After a successful fdopen the stream owns the descriptor and fclose closes it; only
        // without a stream must it be closed here.
        if (!file_) ::close(fd);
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

bool SameNameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // tolower is undefined for negative values, which a plain char above 127 can be, hence the
        // casts.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

// Reads one item into out, at most budget bytes. ZIP_ER_MEMORY when the item
// is larger than the budget.
int ReadItem(zip_t* archive, zip_uint64_t index, const std::string& password, std::uint64_t budget, std::string& out) {
    zip_file_t* item = zip_fopen_index_encrypted(archive, index, 0, password.c_str());
    if (!item) return zip_error_code_zip(zip_get_error(archive));
    int code = 0;
    char buffer[8192];
    for (;;) {
        const zip_int64_t n = zip_fread(item, buffer, sizeof buffer);
        if (n < 0) {
            code = zip_error_code_zip(zip_file_get_error(item));
            // A failed read must not come back as 0, which the callers take for success.
            if (code == 0) code = ZIP_ER_READ;
            break;
        }
        if (n == 0) break;
        // Written as a subtraction so that no sum can overflow; out never grows past budget, so it
        // cannot wrap either. With a budget of 10000, a first chunk of 8192 leaves 1808, and a
        // second chunk of 1809 is refused.
        if (static_cast<std::uint64_t>(n) > budget - out.size()) {
            code = ZIP_ER_MEMORY;
            break;
        }
        out.append(buffer, static_cast<size_t>(n));
    }
    // An error found while reading takes precedence over one from closing.
    if (zip_fclose(item) != 0 && code == 0) code = ZIP_ER_CRC;
    // No partial content reaches the sink, and a failed item adds nothing to the bytes used.
    if (code != 0) out.clear();
    return code;
}

} // namespace

// Reads up to the first character that is no hexadecimal digit: "0x1Fz" gives 31, and text without
// digits gives 0. Beyond eight digits the unsigned value wraps and keeps the last eight;
// "FFFFFFFF" comes back as -1.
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

// Returns at least one piece and keeps empty ones: "a,,b" gives three pieces and "" gives one.
// Blanks around a piece are not trimmed.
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

// For names that get joined to a folder: separators of both styles, the drive colon and the dot
// names could lead out of it, and a NUL would cut the name short in C calls.
bool IsPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of("/\\:") == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

bool ParseDeviceCatalogJson(const std::string& textIn, std::vector<DeviceRecord>& catalog) {
    try {
        const json doc = json::parse(platform::JsonTextWithinDepth(textIn));
        // Reached only when the text has parsed, so malformed JSON leaves the old records. A
        // failure further on returns false with the records read up to then.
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
    // A local static is built on first use, so the path is ready even for a call made during
    // program start.
    static std::wstring path = L".\\res\\Home\\Icons\\Ndevice.zip";
    return path;
}
} // namespace

const std::wstring& DeviceCatalogArchive() { return CatalogArchiveSetting(); }
void SetDeviceCatalogArchive(std::wstring path) { CatalogArchiveSetting() = std::move(path); }

bool ReadCatalogueArchive(zip_t* archive, const std::string& password, std::string_view archiveName,
                          const std::function<void(const CatalogueItem&)>& sink) {
    // A negative count, which libzip gives for a null archive, skips the loop and returns true;
    // LoadDeviceCatalog tests for that case beforehand.
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    std::uint64_t used = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        // Tested before the item is touched: exactly CATALOGUE_MAX_ITEMS items still pass.
        if (static_cast<std::uint64_t>(i) >= CATALOGUE_MAX_ITEMS) {
            ReportProblem("catalogue archive: more than " + std::to_string(CATALOGUE_MAX_ITEMS) +
                          " items, the rest is not unpacked");
            return false;
        }
        const auto index = static_cast<zip_uint64_t>(i);
        CatalogueItem item;
        const char* name = zip_get_name(archive, index, 0);
        // The name can be null, and a std::string must not be assigned from a null pointer.
        if (name) item.name = name;
        zip_stat_t st;
        // libzip marks in st.valid which fields it filled in, so the conditions below test the bit
        // before they use the field.
        zip_stat_init(&st);
        // The archive's own name is refused in any letter case, because an item written under it
        // could replace the archive being read.
        if (!name || !IsPlainFileName(item.name) || SameNameNoCase(item.name, archiveName)) {
            OutputDebugStringA("catalogue: item refused, not a plain name\n");
            item.code = ZIP_ER_INVAL;
        } else if (zip_stat_index(archive, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_ENCRYPTION_METHOD) ||
                   st.encryption_method != ZIP_EM_TRAD_PKWARE) {
            // The catalogue's own encryption only; anything else is not ours.
            OutputDebugStringA("catalogue: item refused, not encrypted\n");
            item.code = ZIP_ER_INVAL;
        } else if (!(st.valid & ZIP_STAT_COMP_METHOD) || !zip_compression_method_supported(st.comp_method, 0)) {
            item.code = ZIP_ER_COMPNOTSUPP;
        } else {
            // Each item gets only what the earlier ones left. Since used counts accepted bytes
            // alone, it cannot pass the limit and the subtraction cannot wrap.
            item.code = ReadItem(archive, index, password, CATALOGUE_MAX_BYTES - used, item.bytes);
            used += item.bytes.size();
        }
        sink(item);
        // Running out of budget ends the walk, after the sink has seen the item; other codes cost
        // just that one item.
        if (item.code == ZIP_ER_MEMORY) {
            ReportProblem("catalogue archive: items unpack to more than " + std::to_string(CATALOGUE_MAX_BYTES >> 20) +
                          " MiB, the rest is not unpacked");
            return false;
        }
    }
    return true;
}

void FindDev::LoadDeviceCatalog() {
    const std::wstring archivePath = DeviceCatalogArchive();
    const platform::fs::path folder = platform::ToFsPath(L".\\res\\Home\\Icons\\");
    const platform::fs::path catalogFile = platform::GetProgramFolder() / platform::ToFsPath(L".\\res\\Home\\Icons\\Ndevice.json");
    const std::string password = text::WideToAnsi(IniReadString(L".\\res\\Set.ini", L"Init", L"CatalogPassword"));

    int openError = 0;
    zip_t* archive = zip_open(platform::ToFsPath(archivePath).c_str(), ZIP_RDONLY, &openError);
    CatalogLog log;
    // An archive that did not open counts as -1, so one branch handles both failures and then
    // picks the matching error source.
    const zip_int64_t items = archive ? zip_get_num_entries(archive, 0) : -1;
    if (items < 0) {
        const int code = archive ? zip_error_code_zip(zip_get_error(archive)) : openError;
        char line[64];
        std::snprintf(line, sizeof line, "Unzip failed!err=%d\n", code);
        ConsoleOutput(line);
        log.Line("[1] ERROR:" + std::to_string(code));
    } else {
        ConsoleOutput("Start Unzip...\n");
        // Only the last part of the path, because items are compared by plain name.
        const std::string archiveName = platform::ToFsPath(archivePath).filename().string();
        ReadCatalogueArchive(archive, password, archiveName, [&](const CatalogueItem& item) {
            std::error_code ec;
            platform::fs::remove(folder / "Ndevice.json", ec);
            // Cleared so that the number logged below cannot be left over from an earlier step.
            errno = 0;
            int code = item.code;
            // A new file beside the old one, renamed over it: a link planted at
            // either name is replaced, never followed.
            if (code == 0 && !platform::WriteFileAtomic(folder / item.name, item.bytes)) code = ZIP_ER_WRITE;
            log.Line("[2.1]ERROR:GetLastError:" + std::to_string(errno));
            if (code != 0) {
                log.Line("[2.2] ERROR:zrt:" + std::to_string(code));
                // Leaves the sink, not the load: the walk goes on with the next item, and the
                // records stay as they were.
                return;
            }
            std::string content;
            if (!platform::ReadWholeFile(catalogFile, content)) {
                log.Line("[3] ERROR");
                return;
            }
            ParseDeviceCatalogJson(content, catalog);
        });
    }
    // Frees the archive without writing anything back. It has to wait until the walk above is done
    // with the handle.
    if (archive) zip_discard(archive);

    // Also runs when the archive could not be read; it then goes over the records already held.
    for (DeviceRecord& record : catalog) record.connected = OpenHidDevice(record) ? 1 : 0;
}
