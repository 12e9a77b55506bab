// zenity and kdialog as file choosers, and the order in which the default
// backend tries the desktop's ways of asking.
#include "platform/DesktopFileDialog.h"

#include "platform/Diagnostics.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/Text.h"

#include <cstdlib>
#include <cwctype>

namespace platform::filedialog {

namespace {

std::string Utf8(const std::wstring& text) { return text::WideToUtf8(text); }

// An empty list gives an empty string, which both argument builders take as a filter to leave out.
std::wstring Joined(const std::vector<std::wstring>& parts) {
    std::wstring out;
    for (const std::wstring& p : parts) out += (out.empty() ? L"" : L" ") + p;
    return out;
}

// The folder a dialog starts in, with a trailing '/'.
std::string StartFolder(const FileDialogRequest& request, const std::string& home) {
    std::string folder = request.initialFolder.empty() ? home : ToFsPath(request.initialFolder).string();
    if (folder.empty()) return {};
    if (folder.back() != '/') folder += '/';
    return folder;
}

// The file the dialog proposes: a save's name in the start folder.
std::string StartPath(const FileDialogRequest& request, const std::string& home) {
    std::string path = StartFolder(request, home);
    // A save without a default name leaves the path ending in '/', which names the folder alone.
    // With no folder either, the result is just the proposed name.
    if (request.save) path += Utf8(ProposedName(request));
    return path;
}

// The variable may list several names, so each entry is compared whole and in lower case:
// "ubuntu:KDE" gives "ubuntu", then "kde", and matches. The ':' added to the list makes the loop
// test the last entry too.
bool IsKdeDesktop() {
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    if (!desktop) return false;
    std::string list = std::string(desktop) + ":";
    std::string part;
    for (char c : list) {
        if (c != ':') {
            part += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            continue;
        }
        if (part == "kde") return true;
        part.clear();
    }
    return false;
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    // A HOME that is not an absolute path counts as unset. StartFolder then returns nothing, and
    // the chooser gets no folder from here.
    return home && *home == '/' ? home : "";
}

} // namespace

// The ';' added at the end flushes the last pattern through the same branch as the others.
// "*.json; *.txt;" gives "*.json" and "*.txt": the blank is trimmed, and the empty parts after the
// last ';' are dropped.
std::vector<std::wstring> FilterPatterns(const std::wstring& pattern) {
    std::vector<std::wstring> out;
    std::wstring part;
    for (wchar_t c : pattern + L";") {
        if (c != L';') {
            part += c;
            continue;
        }
        while (!part.empty() && part.front() == L' ') part.erase(part.begin());
        while (!part.empty() && part.back() == L' ') part.pop_back();
        if (!part.empty()) out.push_back(part);
        part.clear();
    }
    return out;
}

std::wstring ProposedName(const FileDialogRequest& request) {
    std::wstring name = request.defaultName;
    for (wchar_t& c : name) {
        if (c == L'/') c = L'_';
    }
    return name;
}

// An open request yields at least "--file-selection"; the title, start place and filters are added
// only when they hold something. The start folder keeps its trailing '/', which marks it as a
// folder to open and not a file to select.
std::vector<std::string> ZenityArguments(const FileDialogRequest& request, const std::string& home) {
    // Every value rides in its option's own argument, so none is read as an option.
    std::vector<std::string> args{"--file-selection"};
    if (request.save) {
        args.push_back("--save");
        args.push_back("--confirm-overwrite");
    }
    if (!request.title.empty()) args.push_back("--title=" + Utf8(request.title));
    const std::string start = StartPath(request, home);
    if (!start.empty()) args.push_back("--filename=" + start);
    for (const FileDialogFilter& f : request.filters) {
        // zenity reads "name | pattern pattern"; a '|' in the name would cut it.
        std::wstring name = f.name;
        for (wchar_t& c : name) {
            if (c == L'|') c = L'/';
        }
        const std::wstring patterns = Joined(FilterPatterns(f.pattern));
        if (!patterns.empty()) args.push_back("--file-filter=" + Utf8(name + L" | " + patterns));
    }
    return args;
}

// The order of the arguments matters here, since the start place and the filter are positional:
// the mode option, then the start, then the filter.
std::vector<std::string> KdialogArguments(const FileDialogRequest& request, const std::string& home) {
    std::vector<std::string> args;
    if (!request.title.empty()) {
        args.push_back("--title");
        args.push_back(Utf8(request.title));
    }
    args.push_back(request.save ? "--getsavefilename" : "--getopenfilename");
    std::string start = StartPath(request, home);
    // kdialog takes the filter only after a start place.
    if (start.empty()) start = ".";
    args.push_back(start);
    std::wstring filter;
    for (const FileDialogFilter& f : request.filters) {
        const std::wstring patterns = Joined(FilterPatterns(f.pattern));
        if (patterns.empty()) continue;
        std::wstring name = f.name;
        for (wchar_t& c : name) {
            if (c == L'|' || c == L'\n') c = L' ';
        }
        // One argument holds all the filters, one per line, as "*.json *.txt|Macro files". That is
        // why '|' and line breaks were taken out of the name above: either would be read as a
        // separator.
        filter += (filter.empty() ? L"" : L"\n") + patterns + L"|" + name;
    }
    if (!filter.empty()) args.push_back(Utf8(filter));
    return args;
}

// Only a chooser that did not start answers Unavailable, which lets AskDesktop try the next one.
// Once it ran, all that is not a usable path becomes Cancelled, so the user is not asked a second
// time by another program.
Answer ReadChooserAnswer(const ProcessResult& result) {
    if (!result.started) return {};
    if (result.exitCode != 0) {
        if (result.exitCode != 1) OutputDebugStringA("file dialog: the chooser ended with " + std::to_string(result.exitCode) + "\n");
        return {Outcome::Cancelled, {}};
    }
    std::string path = result.output;
    // Just the one line end that closes the output is removed; a line break still left after that
    // makes the answer invalid below.
    if (!path.empty() && path.back() == '\n') path.pop_back();
    // One file was asked for: a second line or a relative name is not an answer.
    if (path.empty() || path.front() != '/' || path.find('\n') != std::string::npos) return {Outcome::Cancelled, {}};
    return {Outcome::Chosen, FromFsPath(std::filesystem::path(path))};
}

// Looks at the last path component only, so a dot in a folder name does not count:
// "/home/a.d/macros" with "json" becomes "/home/a.d/macros.json". The search starts at the second
// character, so "/tmp/.macros" becomes "/tmp/.macros.json", while "/tmp/macros.txt" stays as it
// is.
std::wstring WithDefaultExtension(const std::wstring& path, const std::wstring& extension) {
    if (extension.empty() || path.empty()) return path;
    const std::size_t slash = path.find_last_of(L'/');
    const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    if (name.empty()) return path;
    // A leading dot names a hidden file, not an extension.
    if (name.find(L'.', 1) != std::wstring::npos) return path;
    return path + L"." + extension;
}

// Each step runs only while the answer is still Unavailable; a Chosen or Cancelled ends the chain
// at once.
Answer AskDesktop(const FileDialogRequest& request, int cancelFd) {
    Answer answer = AskPortal(request, cancelFd);
    if (answer.outcome == Outcome::Unavailable) {
        struct Tool {
            const char* name;
            std::vector<std::string> (*arguments)(const FileDialogRequest&, const std::string&);
        };
        std::vector<Tool> tools{{"zenity", ZenityArguments}, {"kdialog", KdialogArguments}};
        // The table has just these two entries, so one swap is enough to put kdialog first.
        if (IsKdeDesktop()) std::swap(tools[0], tools[1]);
        for (const Tool& tool : tools) {
            const std::string program = FindProgramOnPath(tool.name);
            // A program that is not installed leaves the answer Unavailable, so with neither
            // present that is what the caller gets.
            if (program.empty()) continue;
            answer = ReadChooserAnswer(RunProgram(program, tool.arguments(request, HomeFolder())));
            if (answer.outcome != Outcome::Unavailable) break;
        }
    }
    // Done here, after the chain, so that the portal's answers and the tools' answers are treated
    // alike. An open keeps its path untouched, since it names an existing file.
    if (answer.outcome == Outcome::Chosen && request.save)
        answer.path = WithDefaultExtension(answer.path, request.defaultExtension);
    return answer;
}

} // namespace platform::filedialog
