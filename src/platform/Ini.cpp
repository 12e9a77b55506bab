#include "platform/Ini.h"

#include "platform/Files.h"
#include "platform/Text.h"

#include <mutex>
#include <optional>
#include <string_view>

namespace {

enum class Encoding { Ansi, Utf8Bom, Utf16Le };

struct Line {
    std::wstring text;   // decoded, without the line end
    std::string raw;     // the bytes as read, so untouched lines are written back exactly
    bool edited = false;
};

struct IniFile {
    Encoding encoding = Encoding::Ansi;
    std::vector<Line> lines;
};

enum class Kind { Blank, Comment, Section, Key, Other };

struct Parsed {
    Kind kind = Kind::Blank;
    std::wstring_view name;    // section or key name, trimmed
    std::wstring_view value;   // key value, trimmed
};

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\v' || c == L'\f'; }

std::wstring_view Trim(std::wstring_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

Parsed Parse(const std::wstring& line) {
    Parsed p;
    std::wstring_view t = Trim(line);
    if (t.empty()) return p;
    if (t.front() == L';') {
        p.kind = Kind::Comment;
        return p;
    }
    if (t.front() == L'[') {
        size_t close = t.rfind(L']');
        if (close == std::wstring_view::npos) {
            p.kind = Kind::Other;
            return p;
        }
        p.kind = Kind::Section;
        p.name = Trim(t.substr(1, close - 1));
        return p;
    }
    size_t eq = t.find(L'=');
    if (eq == std::wstring_view::npos) {
        p.kind = Kind::Other;
        p.name = t;
        return p;
    }
    p.kind = Kind::Key;
    p.name = Trim(t.substr(0, eq));
    p.value = Trim(t.substr(eq + 1));
    return p;
}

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

IniFile Decode(const std::string& data) {
    IniFile f;
    std::string_view body(data);
    if (body.size() >= 2 && static_cast<unsigned char>(body[0]) == 0xFF && static_cast<unsigned char>(body[1]) == 0xFE) {
        f.encoding = Encoding::Utf16Le;
        body.remove_prefix(2);
        size_t units = body.size() / 2;   // an odd last byte is not a character
        size_t start = 0;
        auto unit = [&](size_t i) {
            return static_cast<std::uint16_t>(static_cast<unsigned char>(body[2 * i]) |
                                              (static_cast<unsigned char>(body[2 * i + 1]) << 8));
        };
        for (size_t i = 0; i <= units; ++i) {
            if (i < units && unit(i) != 0x000A) continue;
            if (i == units && start == units) break;   // nothing after the last line end
            size_t end = i;
            if (end > start && unit(end - 1) == 0x000D) --end;
            std::vector<std::uint16_t> u;
            for (size_t k = start; k < end; ++k) u.push_back(unit(k));
            f.lines.push_back({text::Utf16UnitsToWide(u), std::string(body.substr(2 * start, 2 * (end - start))), false});
            start = i + 1;
        }
        return f;
    }
    if (body.size() >= 3 && body.substr(0, 3) == "\xEF\xBB\xBF") {
        f.encoding = Encoding::Utf8Bom;
        body.remove_prefix(3);
    }
    size_t start = 0;
    while (start < body.size()) {
        size_t nl = body.find('\n', start);
        size_t next = nl == std::string_view::npos ? body.size() : nl + 1;
        size_t end = nl == std::string_view::npos ? body.size() : nl;
        if (end > start && body[end - 1] == '\r') --end;
        std::string_view raw = body.substr(start, end - start);
        std::wstring t = f.encoding == Encoding::Utf8Bom ? text::Utf8ToWide(raw) : text::AnsiToWide(raw);
        f.lines.push_back({std::move(t), std::string(raw), false});
        start = next;
    }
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
    for (const Line& l : f.lines) {
        out += l.edited ? EncodeText(l.text, f.encoding) : l.raw;
        out += eol;
    }
    return out;
}

// Reads and writes are read-modify-write cycles on whole files; one lock for the
// process keeps two threads writing the same file from losing each other's change.
std::recursive_mutex g_iniMutex;

platform::fs::path Resolve(const std::wstring& path) { return platform::ToFsPath(path, true); }

// Reads the file; a missing file is an empty one. False only when it exists
// but cannot be read.
bool Load(const platform::fs::path& p, IniFile& f) {
    std::string data;
    if (!platform::ReadWholeFile(p, data)) {
        if (platform::FileExists(p)) return false;
        f = IniFile{};
        return true;
    }
    f = Decode(data);
    return true;
}

struct SectionRange {
    size_t header = 0;
    size_t begin = 0;   // first line after the header
    size_t end = 0;     // the next header or the end of the file
};

std::optional<SectionRange> FindSection(const IniFile& f, std::wstring_view section, size_t from = 0) {
    for (size_t i = from; i < f.lines.size(); ++i) {
        Parsed p = Parse(f.lines[i].text);
        if (p.kind != Kind::Section || !text::EqualsNoCase(p.name, section)) continue;
        SectionRange r{i, i + 1, f.lines.size()};
        for (size_t k = i + 1; k < f.lines.size(); ++k) {
            if (Parse(f.lines[k].text).kind == Kind::Section) {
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
        Parsed p = Parse(f.lines[i].text);
        if (p.kind == Kind::Key && text::EqualsNoCase(p.name, key)) return i;
    }
    return std::nullopt;
}

// After the last line that carries content; blank lines and comments that
// lead into the next section stay with it.
size_t LastContentLine(const IniFile& f, const SectionRange& r) {
    size_t last = r.header;
    for (size_t i = r.begin; i < r.end; ++i) {
        Kind k = Parse(f.lines[i].text).kind;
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

Line NewLine(std::wstring textValue) { return Line{std::move(textValue), std::string(), true}; }

std::optional<std::wstring> ReadValue(const std::wstring& path, const std::wstring& section, const std::wstring& key) {
    IniFile f;
    if (!Load(Resolve(path), f)) return std::nullopt;
    auto r = FindSection(f, section);
    if (!r) return std::nullopt;
    auto k = FindKey(f, *r, key);
    if (!k) return std::nullopt;
    return std::wstring(Unquote(Parse(f.lines[*k].text).value));
}

} // namespace

std::wstring IniReadString(const std::wstring& path, const std::wstring& section, const std::wstring& key,
                           const std::wstring& def, size_t maxChars) {
    std::lock_guard<std::recursive_mutex> lock(g_iniMutex);
    std::wstring v = ReadValue(path, section, key).value_or(def);
    if (maxChars > 0 && v.size() > maxChars - 1) v.resize(maxChars - 1);
    return v;
}

int IniReadInt(const std::wstring& path, const std::wstring& section, const std::wstring& key, int def) {
    std::lock_guard<std::recursive_mutex> lock(g_iniMutex);
    auto v = ReadValue(path, section, key);
    if (!v || v->empty()) return def;
    return text::ToInt(*v);
}

std::vector<std::wstring> IniReadSection(const std::wstring& path, const std::wstring& section) {
    std::lock_guard<std::recursive_mutex> lock(g_iniMutex);
    std::vector<std::wstring> out;
    IniFile f;
    if (!Load(Resolve(path), f)) return out;
    auto r = FindSection(f, section);
    if (!r) return out;
    for (size_t i = r->begin; i < r->end; ++i) {
        Parsed p = Parse(f.lines[i].text);
        if (p.kind == Kind::Key) out.push_back(std::wstring(p.name) + L"=" + std::wstring(p.value));
        else if (p.kind == Kind::Other) out.emplace_back(p.name);
    }
    return out;
}

std::vector<std::wstring> IniReadSectionNames(const std::wstring& path) {
    std::lock_guard<std::recursive_mutex> lock(g_iniMutex);
    std::vector<std::wstring> out;
    IniFile f;
    if (!Load(Resolve(path), f)) return out;
    for (const Line& l : f.lines) {
        Parsed p = Parse(l.text);
        if (p.kind != Kind::Section) continue;
        bool seen = false;
        for (const auto& n : out) seen = seen || text::EqualsNoCase(n, p.name);
        if (!seen) out.emplace_back(p.name);
    }
    return out;
}

bool IniWriteString(const std::wstring& path, const std::wstring& section, const std::wstring& key,
                    const std::wstring& value) {
    std::lock_guard<std::recursive_mutex> lock(g_iniMutex);
    if (!ValidSection(section) || !ValidKey(key) || HasLineBreak(value)) return false;
    platform::fs::path p = Resolve(path);
    IniFile f;
    if (!Load(p, f)) return false;
    if (auto r = FindSection(f, section)) {
        if (auto k = FindKey(f, *r, key)) {
            // Keep the key as the file spells it.
            std::wstring name(Parse(f.lines[*k].text).name);
            f.lines[*k] = NewLine(name + L"=" + value);
        } else {
            size_t at = LastContentLine(f, *r) + 1;
            f.lines.insert(f.lines.begin() + static_cast<std::ptrdiff_t>(at), NewLine(std::wstring(Trim(key)) + L"=" + value));
        }
    } else {
        f.lines.push_back(NewLine(L"[" + section + L"]"));
        f.lines.push_back(NewLine(std::wstring(Trim(key)) + L"=" + value));
    }
    return platform::WriteFileAtomic(p, Encode(f));
}

bool IniWriteInt(const std::wstring& path, const std::wstring& section, const std::wstring& key, long long value) {
    return IniWriteString(path, section, key, std::to_wstring(value));
}

bool IniDeleteKey(const std::wstring& path, const std::wstring& section, const std::wstring& key) {
    std::lock_guard<std::recursive_mutex> lock(g_iniMutex);
    platform::fs::path p = Resolve(path);
    IniFile f;
    if (!Load(p, f)) return false;
    auto r = FindSection(f, section);
    if (!r) return true;
    // Every copy in the section goes, so that a later read cannot find a second one.
    bool changed = false;
    for (size_t i = r->end; i-- > r->begin;) {
        Parsed pr = Parse(f.lines[i].text);
        if (pr.kind == Kind::Key && text::EqualsNoCase(pr.name, key)) {
            f.lines.erase(f.lines.begin() + static_cast<std::ptrdiff_t>(i));
            changed = true;
        }
    }
    return !changed || platform::WriteFileAtomic(p, Encode(f));
}

bool IniDeleteSection(const std::wstring& path, const std::wstring& section) {
    std::lock_guard<std::recursive_mutex> lock(g_iniMutex);
    platform::fs::path p = Resolve(path);
    IniFile f;
    if (!Load(p, f)) return false;
    bool changed = false;
    size_t from = 0;
    while (auto r = FindSection(f, section, from)) {
        size_t last = LastContentLine(f, *r);
        f.lines.erase(f.lines.begin() + static_cast<std::ptrdiff_t>(r->header),
                      f.lines.begin() + static_cast<std::ptrdiff_t>(last + 1));
        from = r->header;
        changed = true;
    }
    return !changed || platform::WriteFileAtomic(p, Encode(f));
}
