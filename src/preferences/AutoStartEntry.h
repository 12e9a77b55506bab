#pragma once
// Start with the desktop session: the current user's XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/<name>.desktop, ~/.config when unset) stands for
// the per-user Run value of the registry. The name becomes a file name, so only
// letters, digits, '.', '_' and '-' are accepted (not starting with '.').
#include <filesystem>
#include <string>
#include <vector>

namespace autostart {

bool IsValidEntryName(const std::wstring& name);
// Empty for an invalid name or when no configuration folder is known.
std::filesystem::path EntryPath(const std::wstring& name);
bool EntryExists(const std::wstring& name);
// Writes (replacing) the entry that starts program with args. False for an
// invalid name, a program path with control characters, or a failed write.
bool WriteEntry(const std::wstring& name, const std::filesystem::path& program,
                const std::vector<std::wstring>& args);
// True when the entry was there and is gone.
bool RemoveEntry(const std::wstring& name);

// The Exec= value for program and args: each argument quoted where needed and
// escaped by the desktop-entry rules ('"', '`', '$', '\' inside quotes, "%%" for
// a literal '%', then the string escapes of the file format).
std::string ExecLine(const std::filesystem::path& program, const std::vector<std::wstring>& args);

} // namespace autostart
