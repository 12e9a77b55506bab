#pragma once
// INI files with the private-profile rules the program relies on:
// - section and key names match without regard to ASCII case; the first matching
//   section and the first matching key win;
// - blanks around keys and values are trimmed; a missing file, section or key
//   reads as the default;
// - a write replaces the first occurrence of the key in place, or adds the key at
//   the end of its section, or adds the section at the end of the file (creating
//   the file); every other line is kept as it was; lines end in CR LF;
// - a file that starts with the UTF-16LE byte-order mark is read and written as
//   UTF-16LE; otherwise it is text in the ANSI code page (a UTF-8 BOM is skipped).
// Writes replace the file atomically. Paths accept '\' and '/' alike. Calls are
// serialised within the process, so concurrent writers lose nothing.
#include <string>
#include <vector>

// Returns at most maxChars-1 characters when maxChars > 0 (the buffer rule).
std::wstring IniReadString(const std::wstring& path, const std::wstring& section, const std::wstring& key,
                           const std::wstring& def = L"", size_t maxChars = 0);
// atoi rules on the value; a missing key gives def.
int IniReadInt(const std::wstring& path, const std::wstring& section, const std::wstring& key, int def = 0);
// Every non-blank, non-comment line of the section in file order, as it stands
// ("key=value", or a line without '='), trimmed.
std::vector<std::wstring> IniReadSection(const std::wstring& path, const std::wstring& section);
std::vector<std::wstring> IniReadSectionNames(const std::wstring& path);
bool IniWriteString(const std::wstring& path, const std::wstring& section, const std::wstring& key,
                    const std::wstring& value);
bool IniWriteInt(const std::wstring& path, const std::wstring& section, const std::wstring& key, long long value);
bool IniDeleteKey(const std::wstring& path, const std::wstring& section, const std::wstring& key);
bool IniDeleteSection(const std::wstring& path, const std::wstring& section);
