#pragma once
// INI files with the private-profile rules the program relies on:
// - section and key names match without regard to ASCII case, the caller's names
//   trimmed of blanks like the file's; the first matching section and the first
//   matching key win;
// - blanks around keys and values are trimmed; a value ends at a NUL; a missing
//   file, section or key reads as the default, without its trailing spaces;
// - a line ends at CR LF, LF or a lone CR; "[name" without its closing bracket is
//   a plain line of the section it stands in;
// - a write replaces the first occurrence of the key in place, or adds the key at
//   the end of its section, or adds the section at the end of the file (creating
//   the file); every other line is kept as it was (an unterminated last line
//   stays unterminated); new lines end in CR LF;
// - a file that starts with the UTF-16LE byte-order mark is read and written as
//   UTF-16LE (an odd last byte is kept); otherwise it is text in the ANSI code
//   page (a UTF-8 BOM is skipped).
// Writes replace the file atomically. Paths accept '\' and '/' alike; only
// regular files are read. A file is parsed once and parsed again only when its
// size, inode or modification time changes. Calls are serialised within the
// process, so concurrent writers lose nothing.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Returns at most maxChars-1 characters when maxChars > 0 (the buffer rule).
std::wstring IniReadString(const std::wstring& path, const std::wstring& section, const std::wstring& key,
                           const std::wstring& def = L"", size_t maxChars = 0);
// Optional sign, then decimal or a 0x / 0o / 0b prefix, digits up to the first
// other character, taken modulo 2^32; a missing or empty value gives def.
int IniReadInt(const std::wstring& path, const std::wstring& section, const std::wstring& key, int def = 0);
// Every non-blank, non-comment line of the section in file order, as it stands
// ("key=value", or a line without '='), trimmed.
std::vector<std::wstring> IniReadSection(const std::wstring& path, const std::wstring& section);
// Every section header in file order, a repeated one as often as it appears.
std::vector<std::wstring> IniReadSectionNames(const std::wstring& path);
bool IniWriteString(const std::wstring& path, const std::wstring& section, const std::wstring& key,
                    const std::wstring& value);
bool IniWriteInt(const std::wstring& path, const std::wstring& section, const std::wstring& key, long long value);
bool IniDeleteKey(const std::wstring& path, const std::wstring& section, const std::wstring& key);
bool IniDeleteSection(const std::wstring& path, const std::wstring& section);

// The same rules on a file's bytes held in memory (parsers fed from memory);
// writes change the bytes.
class IniDocument {
public:
    explicit IniDocument(std::string_view bytes);
    ~IniDocument();
    IniDocument(const IniDocument&) = delete;
    IniDocument& operator=(const IniDocument&) = delete;

    std::wstring ReadString(const std::wstring& section, const std::wstring& key, const std::wstring& def = L"",
                            size_t maxChars = 0) const;
    int ReadInt(const std::wstring& section, const std::wstring& key, int def = 0) const;
    std::vector<std::wstring> ReadSection(const std::wstring& section) const;
    std::vector<std::wstring> ReadSectionNames() const;
    bool WriteString(const std::wstring& section, const std::wstring& key, const std::wstring& value);
    bool DeleteKey(const std::wstring& section, const std::wstring& key);
    bool DeleteSection(const std::wstring& section);
    std::string Bytes() const;

    struct File;

private:
    std::unique_ptr<File> file_;
};
