#include "platform/Ini.h"

#include "platform/Files.h"
#include "platform/Text.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>

#include <time.h>

namespace {

enum class Encoding { Ansi, Utf8Bom, Utf16Le };

enum class Kind { Blank, Comment, Section, Key, Other };

struct Line {
    std::wstring text;   // decoded, without the line end
    std::string raw;     // the bytes as read, so untouched lines are written back exactly
    bool edited = false;
    bool open = false;   // the file's last line had no line end
    // What the line is, and where its name (a section's, a key's, or the whole
    // trimmed line of an Other) and a key's value stand in text.
    Kind kind = Kind::Blank;
    size_t nameAt = 0, nameLength = 0, valueAt = 0, valueLength = 0;

    std::wstring_view Name() const { return std::wstring_view(text).substr(nameAt, nameLength); }
    std::wstring_view Value() const { return std::wstring_view(text).substr(valueAt, valueLength); }
};

} // namespace

struct IniDocument::File {
    Encoding encoding = Encoding::Ansi;
    std::vector<Line> lines;
    std::string tail;   // an odd last byte of a UTF-16 file, kept at the end
};

namespace {

using IniFile = IniDocument::File;

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\v' || c == L'\f'; }

std::wstring_view Trim(std::wstring_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Names, values and defaults are C strings to the other platform's callers.
std::wstring_view CutAtNul(std::wstring_view s) { return s.substr(0, s.find(L'\0')); }

// A caller's section or key name, as it is compared and written.
std::wstring_view CallerName(const std::wstring& name) { return Trim(CutAtNul(name)); }

void Classify(Line& l) {
    const std::wstring_view all(l.text);
    auto at = [&](std::wstring_view part) { return static_cast<size_t>(part.data() - all.data()); };
    auto setName = [&](std::wstring_view name) {
        l.nameAt = at(name);
        l.nameLength = name.size();
    };
    l.kind = Kind::Blank;
    l.nameAt = l.nameLength = l.valueAt = l.valueLength = 0;
    const std::wstring_view t = Trim(all);
    if (t.empty()) return;
    if (t.front() == L';') {
        l.kind = Kind::Comment;
        return;
    }
    if (t.front() == L'[') {
        const size_t close = t.rfind(L']');
        if (close != std::wstring_view::npos) {
            l.kind = Kind::Section;
            setName(Trim(t.substr(1, close - 1)));
            return;
        }
        // Without its closing bracket it is an ordinary line of the section.
    }
    const size_t eq = t.find(L'=');
    if (eq == std::wstring_view::npos) {
        l.kind = Kind::Other;
        setName(t);
        return;
    }
    l.kind = Kind::Key;
    setName(Trim(t.substr(0, eq)));
    const std::wstring_view value = Trim(t.substr(eq + 1));
    l.valueAt = at(value);
    l.valueLength = value.size();
}

Line MakeLine(std::wstring textValue, std::string raw, bool edited) {
    Line l{std::move(textValue), std::move(raw), edited};
    Classify(l);
    return l;
}

Line NewLine(std::wstring textValue) { return MakeLine(std::move(textValue), std::string(), true); }

// A value in matching quotes reads without them, as files written for the
// other platform expect.
std::wstring_view Unquote(std::wstring_view v) {
    if (v.size() >= 2 && (v.front() == L'"' || v.front() == L'\'') && v.back() == v.front()) return v.substr(1, v.size() - 2);
    return v;
}

std::string EncodeText(const std::wstring& text, Encoding enc) {
    switch (enc) {
    case Encoding::Utf16Le: {
        std::string out;
        for (std::uint16_t u : text::WideToUtf16Units(text)) {
            out += static_cast<char>(u & 0xFF);
            out += static_cast<char>(u >> 8);
        }
        return out;
    }
    case Encoding::Utf8Bom: return text::WideToUtf8(text);
    case Encoding::Ansi: break;
    }
    return text::WideToAnsi(text);
}

// Splits [0, count) at CR LF, LF or a lone CR; at(i) gives the i-th unit.
template <class UnitAt, class AddLine>
void SplitLines(size_t count, UnitAt at, AddLine add) {
    size_t start = 0;
    while (start < count) {
        size_t end = start;
        while (end < count && at(end) != 0x0A && at(end) != 0x0D) ++end;
        if (end == count) {
            add(start, end, true);
            return;
        }
        add(start, end, false);
        start = end + 1;
        if (at(end) == 0x0D && start < count && at(start) == 0x0A) ++start;
    }
}

IniFile Decode(std::string_view body) {
    IniFile f;
    if (body.size() >= 2 && static_cast<unsigned char>(body[0]) == 0xFF && static_cast<unsigned char>(body[1]) == 0xFE) {
        f.encoding = Encoding::Utf16Le;
        body.remove_prefix(2);
        if (body.size() % 2) f.tail = std::string(body.substr(body.size() - 1));   // not a character
        auto unit = [&](size_t i) {
            return static_cast<std::uint16_t>(static_cast<unsigned char>(body[2 * i]) |
                                              (static_cast<unsigned char>(body[2 * i + 1]) << 8));
        };
        SplitLines(body.size() / 2, unit, [&](size_t start, size_t end, bool open) {
            std::vector<std::uint16_t> u;
            u.reserve(end - start);
            for (size_t k = start; k < end; ++k) u.push_back(unit(k));
            f.lines.push_back(MakeLine(text::Utf16UnitsToWide(u), std::string(body.substr(2 * start, 2 * (end - start))), false));
            f.lines.back().open = open;
        });
        return f;
    }
    if (body.size() >= 3 && body.substr(0, 3) == "\xEF\xBB\xBF") {
        f.encoding = Encoding::Utf8Bom;
        body.remove_prefix(3);
    }
    auto byte = [&](size_t i) { return static_cast<unsigned char>(body[i]); };
    SplitLines(body.size(), byte, [&](size_t start, size_t end, bool open) {
        const std::string_view raw = body.substr(start, end - start);
        std::wstring t = f.encoding == Encoding::Utf8Bom ? text::Utf8ToWide(raw) : text::AnsiToWide(raw);
        f.lines.push_back(MakeLine(std::move(t), std::string(raw), false));
        f.lines.back().open = open;
    });
    return f;
}

std::string Encode(const IniFile& f) {
    std::string out;
    std::string eol;
    if (f.encoding == Encoding::Utf16Le) {
        out = "\xFF\xFE";
        eol = std::string("\r\0\n\0", 4);
    } else {
        if (f.encoding == Encoding::Utf8Bom) out = "\xEF\xBB\xBF";
        eol = "\r\n";
    }
    for (size_t i = 0; i < f.lines.size(); ++i) {
        const Line& l = f.lines[i];
        out += l.edited ? EncodeText(l.text, f.encoding) : l.raw;
        if (!(l.open && i + 1 == f.lines.size())) out += eol;
    }
    return out + f.tail;
}

struct SectionRange {
    size_t header = 0;
    size_t begin = 0;   // first line after the header
    size_t end = 0;     // the next header or the end of the file
};

std::optional<SectionRange> FindSection(const IniFile& f, std::wstring_view section, size_t from = 0) {
    for (size_t i = from; i < f.lines.size(); ++i) {
        const Line& l = f.lines[i];
        if (l.kind != Kind::Section || !text::EqualsNoCase(l.Name(), section)) continue;
        SectionRange r{i, i + 1, f.lines.size()};
        for (size_t k = i + 1; k < f.lines.size(); ++k) {
            if (f.lines[k].kind == Kind::Section) {
                r.end = k;
                break;
            }
        }
        return r;
    }
    return std::nullopt;
}

std::optional<size_t> FindKey(const IniFile& f, const SectionRange& r, std::wstring_view key) {
    for (size_t i = r.begin; i < r.end; ++i) {
        const Line& l = f.lines[i];
        if (l.kind == Kind::Key && text::EqualsNoCase(l.Name(), key)) return i;
    }
    return std::nullopt;
}

// After the last line that carries content; blank lines and comments that
// lead into the next section stay with it.
size_t LastContentLine(const IniFile& f, const SectionRange& r) {
    size_t last = r.header;
    for (size_t i = r.begin; i < r.end; ++i) {
        const Kind k = f.lines[i].kind;
        if (k == Kind::Key || k == Kind::Other) last = i;
    }
    return last;
}

bool HasLineBreak(std::wstring_view s) { return s.find_first_of(L"\r\n") != std::wstring_view::npos; }

// Names and values that would split into extra lines or change the meaning of
// the line they land in are refused rather than written.
bool ValidSection(std::wstring_view section) {
    return !HasLineBreak(section) && section.find(L']') == std::wstring_view::npos;
}

bool ValidKey(std::wstring_view key) {
    std::wstring_view t = Trim(key);
    return !t.empty() && !HasLineBreak(key) && key.find(L'=') == std::wstring_view::npos && t.front() != L'[' &&
           t.front() != L';';
}

// The rules of every call, on a parsed file.

std::optional<std::wstring> ValueOf(const IniFile& f, const std::wstring& section, const std::wstring& key) {
    const std::wstring_view k = CallerName(key);
    if (k.empty()) return std::nullopt;
    auto r = FindSection(f, CallerName(section));
    if (!r) return std::nullopt;
    auto line = FindKey(f, *r, k);
    if (!line) return std::nullopt;
    return std::wstring(Unquote(CutAtNul(f.lines[*line].Value())));
}

std::wstring ReadString(const IniFile* f, const std::wstring& section, const std::wstring& key, const std::wstring& def,
                        size_t maxChars) {
    std::optional<std::wstring> found;
    if (f) found = ValueOf(*f, section, key);
    std::wstring v;
    if (found) {
        v = std::move(*found);
    } else {
        std::wstring_view d = CutAtNul(def);
        while (!d.empty() && d.back() == L' ') d.remove_suffix(1);
        v = d;
    }
    if (maxChars > 0 && v.size() > maxChars - 1) v.resize(maxChars - 1);
    return v;
}

// Blanks, one sign, a 0x / 0o / 0b prefix (lower case), then digits up to the
// first character that is not one, with unsigned 32-bit wrap-around.
int ParseInt(std::wstring_view s) {
    size_t i = 0;
    while (i < s.size() && s[i] <= L' ') ++i;
    bool minus = false;
    if (i < s.size() && (s[i] == L'+' || s[i] == L'-')) minus = s[i++] == L'-';
    std::uint32_t base = 10;
    if (s.size() - i >= 2 && s[i] == L'0') {
        const wchar_t p = s[i + 1];
        base = p == L'x' ? 16 : p == L'o' ? 8 : p == L'b' ? 2 : 10;
        if (base != 10) i += 2;
    }
    std::uint32_t total = 0;
    for (; i < s.size(); ++i) {
        const wchar_t c = s[i];
        std::uint32_t digit = 36;
        if (c >= L'0' && c <= L'9') digit = static_cast<std::uint32_t>(c - L'0');
        else if (c >= L'A' && c <= L'Z') digit = static_cast<std::uint32_t>(c - L'A' + 10);
        else if (c >= L'a' && c <= L'z') digit = static_cast<std::uint32_t>(c - L'a' + 10);
        if (digit >= base) break;
        total = total * base + digit;
    }
    if (minus) total = 0u - total;
    return static_cast<int>(total);
}

int ReadInt(const IniFile* f, const std::wstring& section, const std::wstring& key, int def) {
    if (!f) return def;
    auto v = ValueOf(*f, section, key);
    if (!v || v->empty()) return def;
    return ParseInt(*v);
}

std::vector<std::wstring> SectionLines(const IniFile& f, const std::wstring& section) {
    std::vector<std::wstring> out;
    auto r = FindSection(f, CallerName(section));
    if (!r) return out;
    for (size_t i = r->begin; i < r->end; ++i) {
        const Line& l = f.lines[i];
        if (l.kind == Kind::Key) out.push_back(std::wstring(CutAtNul(l.Name())) + L"=" + std::wstring(CutAtNul(l.Value())));
        else if (l.kind == Kind::Other) out.emplace_back(CutAtNul(l.Name()));
    }
    return out;
}

std::vector<std::wstring> SectionNames(const IniFile& f) {
    std::vector<std::wstring> out;
    for (const Line& l : f.lines) {
        if (l.kind == Kind::Section) out.emplace_back(l.Name());
    }
    return out;
}

// False when the text is refused; the file is then unchanged.
bool SetValue(IniFile& f, const std::wstring& sectionName, const std::wstring& keyName, const std::wstring& valueText) {
    const std::wstring_view section = CallerName(sectionName);
    const std::wstring_view key = CallerName(keyName);
    const std::wstring_view value = CutAtNul(valueText);
    if (!ValidSection(CutAtNul(sectionName)) || !ValidKey(CutAtNul(keyName)) || HasLineBreak(value)) return false;
    if (auto r = FindSection(f, section)) {
        if (auto k = FindKey(f, *r, key)) {
            // Keep the key as the file spells it.
            Line& old = f.lines[*k];
            const bool open = old.open;
            old = NewLine(std::wstring(old.Name()) + L"=" + std::wstring(value));
            old.open = open;
        } else {
            size_t at = LastContentLine(f, *r) + 1;
            f.lines.insert(f.lines.begin() + static_cast<std::ptrdiff_t>(at), NewLine(std::wstring(key) + L"=" + std::wstring(value)));
        }
    } else {
        f.lines.push_back(NewLine(L"[" + std::wstring(section) + L"]"));
        f.lines.push_back(NewLine(std::wstring(key) + L"=" + std::wstring(value)));
    }
    return true;
}

// True when something was removed.
bool RemoveKey(IniFile& f, const std::wstring& section, const std::wstring& keyName) {
    const std::wstring_view key = CallerName(keyName);
    auto r = FindSection(f, CallerName(section));
    if (!r || key.empty()) return false;
    // Every copy in the section goes, so that a later read cannot find a second one.
    bool changed = false;
    for (size_t i = r->end; i-- > r->begin;) {
        const Line& l = f.lines[i];
        if (l.kind == Kind::Key && text::EqualsNoCase(l.Name(), key)) {
            f.lines.erase(f.lines.begin() + static_cast<std::ptrdiff_t>(i));
            changed = true;
        }
    }
    return changed;
}

bool RemoveSection(IniFile& f, const std::wstring& sectionName) {
    const std::wstring_view section = CallerName(sectionName);
    bool changed = false;
    size_t from = 0;
    while (auto r = FindSection(f, section, from)) {
        size_t last = LastContentLine(f, *r);
        f.lines.erase(f.lines.begin() + static_cast<std::ptrdiff_t>(r->header),
                      f.lines.begin() + static_cast<std::ptrdiff_t>(last + 1));
        from = r->header;
        changed = true;
    }
    return changed;
}

// Reads and writes are read-modify-write cycles on whole files; one lock for the
// process keeps two threads writing the same file from losing each other's change.
std::recursive_mutex g_iniMutex;

// Parsed files, kept until their version on disk changes. A version is trusted
// only when the file was last modified well before it was read: file times are
// taken from a coarse clock, so a change within the same tick as the read (same
// size, same time) would otherwise go unseen.
constexpr std::int64_t kSettledNanoseconds = 2'000'000'000;
constexpr size_t kKeptFiles = 32;

struct KeptFile {
    platform::FileVersion version;
    bool settled = false;
    std::string codePage;   // ANSI text decodes differently under another code page
    IniFile file;
    std::uint64_t lastUse = 0;
};

std::map<std::string, KeptFile> g_kept;
std::uint64_t g_useCount = 0;

std::int64_t NowNanoseconds() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

bool Settled(const platform::FileVersion& v, std::int64_t readStart) {
    return readStart - (v.mtimeSeconds * 1'000'000'000 + v.mtimeNanoseconds) >= kSettledNanoseconds;
}

KeptFile& Keep(const std::string& key) {
    if (g_kept.size() >= kKeptFiles && !g_kept.count(key)) {
        auto oldest = g_kept.begin();
        for (auto it = g_kept.begin(); it != g_kept.end(); ++it) {
            if (it->second.lastUse < oldest->second.lastUse) oldest = it;
        }
        g_kept.erase(oldest);
    }
    KeptFile& k = g_kept[key];
    k.lastUse = ++g_useCount;
    return k;
}

platform::fs::path Resolve(const std::wstring& path) { return platform::ToFsPath(path, true); }

// The parsed file; a missing file is an empty one. Null only when it exists but
// cannot be read (or is no regular file).
const IniFile* Load(const platform::fs::path& p) {
    static const IniFile empty;
    const std::string key = p.string();
    const auto current = platform::GetFileVersion(p);
    if (!current) {
        g_kept.erase(key);
        return platform::FileExists(p) ? nullptr : &empty;
    }
    const std::string codePage = text::GetAnsiCodePage();
    auto it = g_kept.find(key);
    if (it != g_kept.end() && it->second.settled && it->second.version == *current && it->second.codePage == codePage) {
        it->second.lastUse = ++g_useCount;
        return &it->second.file;
    }
    const std::int64_t start = NowNanoseconds();
    std::string data;
    platform::FileVersion version;
    if (!platform::ReadWholeFile(p, data, &version)) {
        g_kept.erase(key);
        return platform::FileExists(p) ? nullptr : &empty;
    }
    KeptFile& kept = Keep(key);
    kept.version = version;
    kept.settled = Settled(version, start);
    kept.codePage = codePage;
    kept.file = Decode(data);
    return &kept.file;
}

// Writes the changed file and keeps it as the parsed copy.
bool Store(const platform::fs::path& p, const IniFile& f) {
    const std::int64_t start = NowNanoseconds();
    const std::string bytes = Encode(f);
    const std::string key = p.string();
    if (!platform::WriteFileAtomic(p, bytes)) {
        g_kept.erase(key);
        return false;
    }
    const auto version = platform::GetFileVersion(p);
    if (!version) {
        g_kept.erase(key);
        return true;
    }
    KeptFile& kept = Keep(key);
    kept.version = *version;
    kept.settled = Settled(*version, start);
    kept.codePage = text::GetAnsiCodePage();
    kept.file = Decode(bytes);   // as a later read would see it
    return true;
}

} // namespace

std::wstring IniReadString(const std::wstring& path, const std::wstring& section, const std::wstring& key,
                           const std::wstring& def, size_t maxChars) {
    std::lock_guard<std::recursive_mutex> lock(g_iniMutex);
    return ReadString(Load(Resolve(path)), section, key, def, maxChars);
}

int IniReadInt(const std::wstring& path, const std::wstring& section, const std::wstring& key, int def) {
    std::lock_guard<std::recursive_mutex> lock(g_iniMutex);
    return ReadInt(Load(Resolve(path)), section, key, def);
}

std::vector<std::wstring> IniReadSection(const std::wstring& path, const std::wstring& section) {
    std::lock_guard<std::recursive_mutex> lock(g_iniMutex);
    const IniFile* f = Load(Resolve(path));
    return f ? SectionLines(*f, section) : std::vector<std::wstring>{};
}

std::vector<std::wstring> IniReadSectionNames(const std::wstring& path) {
    std::lock_guard<std::recursive_mutex> lock(g_iniMutex);
    const IniFile* f = Load(Resolve(path));
    return f ? SectionNames(*f) : std::vector<std::wstring>{};
}

bool IniWriteString(const std::wstring& path, const std::wstring& section, const std::wstring& key,
                    const std::wstring& value) {
    std::lock_guard<std::recursive_mutex> lock(g_iniMutex);
    const platform::fs::path p = Resolve(path);
    const IniFile* loaded = Load(p);
    if (!loaded) return false;
    IniFile f = *loaded;
    if (!SetValue(f, section, key, value)) return false;
    return Store(p, f);
}

bool IniWriteInt(const std::wstring& path, const std::wstring& section, const std::wstring& key, long long value) {
    return IniWriteString(path, section, key, std::to_wstring(value));
}

bool IniDeleteKey(const std::wstring& path, const std::wstring& section, const std::wstring& key) {
    std::lock_guard<std::recursive_mutex> lock(g_iniMutex);
    const platform::fs::path p = Resolve(path);
    const IniFile* loaded = Load(p);
    if (!loaded) return false;
    IniFile f = *loaded;
    return !RemoveKey(f, section, key) || Store(p, f);
}

bool IniDeleteSection(const std::wstring& path, const std::wstring& section) {
    std::lock_guard<std::recursive_mutex> lock(g_iniMutex);
    const platform::fs::path p = Resolve(path);
    const IniFile* loaded = Load(p);
    if (!loaded) return false;
    IniFile f = *loaded;
    return !RemoveSection(f, section) || Store(p, f);
}

IniDocument::IniDocument(std::string_view bytes) : file_(std::make_unique<File>(Decode(bytes))) {}
IniDocument::~IniDocument() = default;

std::wstring IniDocument::ReadString(const std::wstring& section, const std::wstring& key, const std::wstring& def,
                                     size_t maxChars) const {
    return ::ReadString(file_.get(), section, key, def, maxChars);
}

int IniDocument::ReadInt(const std::wstring& section, const std::wstring& key, int def) const {
    return ::ReadInt(file_.get(), section, key, def);
}

std::vector<std::wstring> IniDocument::ReadSection(const std::wstring& section) const { return SectionLines(*file_, section); }
std::vector<std::wstring> IniDocument::ReadSectionNames() const { return SectionNames(*file_); }

bool IniDocument::WriteString(const std::wstring& section, const std::wstring& key, const std::wstring& value) {
    IniFile f = *file_;
    if (!SetValue(f, section, key, value)) return false;
    // As the file functions do: the copy is the text written, read back.
    *file_ = Decode(Encode(f));
    return true;
}

bool IniDocument::DeleteKey(const std::wstring& section, const std::wstring& key) {
    if (RemoveKey(*file_, section, key)) *file_ = Decode(Encode(*file_));
    return true;
}

bool IniDocument::DeleteSection(const std::wstring& section) {
    if (RemoveSection(*file_, section)) *file_ = Decode(Encode(*file_));
    return true;
}

std::string IniDocument::Bytes() const { return Encode(*file_); }
