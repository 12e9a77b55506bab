/*
 * Keeps one desktop-entry file in the user's autostart folder, so that the desktop session starts
 * the program. EntryPath is the gate: it turns a name into a path, or into an empty path that
 * makes the checking, writing and removing functions stop. WriteEntry refuses control characters,
 * builds the text with ExecLine and hands it to an atomic write. Nothing is remembered between
 * calls; the environment is read afresh each time.
 */
#include "preferences/AutoStartEntry.h"

#include "platform/Files.h"
#include "platform/Text.h"

#include <cstdlib>
#include <system_error>

namespace autostart {

namespace fs = std::filesystem;

namespace {

// A relative value would put the entry under the current directory, so both variables must be
// absolute. An empty result makes EntryPath empty too.
fs::path ConfigHome() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return fs::path(xdg);   // relative values are ignored, as the rules say
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return fs::path(home) / ".config";
    return {};
}

bool HasControlCharacters(std::string_view s) {
    // Unsigned, because UTF-8 bytes from 0x80 up would be negative in a signed char and count as
    // control characters.
    for (unsigned char c : s) {
        if (c < 0x20 || c == 0x7F) return true;
    }
    return false;
}

// One argument of Exec: quoted when it holds a reserved character.
std::string QuoteArgument(const std::string& arg) {
    static constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string out;
    // An empty argument needs its quotes, or it would vanish from the line.
    const bool quote = arg.empty() || arg.find_first_of(reserved) != std::string::npos;
    if (quote) out += '"';
    for (char c : arg) {
        // Example: a$b 5% holds reserved characters and becomes "a\$b 5%%". The percent sign is
        // doubled even without quotes.
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
        if (c == '%') out += '%';   // field codes
        out += c;
    }
    if (quote) out += '"';
    return out;
}

// The string escapes of a desktop-entry value; only the backslash occurs here.
std::string EscapeValue(const std::string& value) {
    std::string out;
    for (char c : value) {
        if (c == '\\') out += '\\';
        out += c;
    }
    return out;
}

} // namespace

bool IsValidEntryName(const std::wstring& name) {
    // The accepted characters are all ASCII, so with ".desktop" the file name has at most 208
    // bytes.
    if (name.empty() || name.size() > 200 || name[0] == L'.') return false;
    for (wchar_t c : name) {
        const bool ok = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
                        c == L'.' || c == L'_' || c == L'-';
        if (!ok) return false;
    }
    return true;
}

fs::path EntryPath(const std::wstring& name) {
    if (!IsValidEntryName(name)) return {};
    fs::path home = ConfigHome();
    if (home.empty()) return {};
    return home / "autostart" / (text::WideToUtf8(name) + ".desktop");
}

bool EntryExists(const std::wstring& name) {
    fs::path p = EntryPath(name);
    std::error_code ec;
    // symlink_status does not follow links, so a symbolic link does not count as an entry and
    // RemoveEntry leaves it alone.
    return !p.empty() && fs::is_regular_file(fs::symlink_status(p, ec));
}

std::string ExecLine(const fs::path& program, const std::vector<std::wstring>& args) {
    std::string line = QuoteArgument(program.string());
    for (const auto& a : args) line += ' ' + QuoteArgument(text::WideToUtf8(a));
    // The file format is undone before the quoting, so it is applied last: C\d is quoted as "C\\d"
    // and stored as "C\\\\d".
    return EscapeValue(line);
}

bool WriteEntry(const std::wstring& name, const fs::path& program, const std::vector<std::wstring>& args) {
    fs::path p = EntryPath(name);
    // A line break in a value would end the Exec line and begin another key, so such input is
    // refused before anything is written.
    if (p.empty() || program.empty() || HasControlCharacters(program.string())) return false;
    for (const auto& a : args) {
        if (HasControlCharacters(text::WideToUtf8(a))) return false;
    }
    std::error_code ec;
    // An error here is not looked at; the result of the write below decides.
    fs::create_directories(p.parent_path(), ec);
    std::string body = "[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=" + text::WideToUtf8(name) + "\n"
                       "Exec=" + ExecLine(program, args) + "\n"
                       "Terminal=false\n"
                       "X-GNOME-Autostart-enabled=true\n";
    return platform::WriteFileAtomic(p, body);
}

bool RemoveEntry(const std::wstring& name) {
    if (!EntryExists(name)) return false;
    std::error_code ec;
    // A file that disappears after the check makes remove return false, so it is not reported as
    // removed by this call.
    return fs::remove(EntryPath(name), ec) && !ec;
}

} // namespace autostart
