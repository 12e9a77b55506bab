#pragma once
// The default file dialog's pieces: the desktop portal's file chooser, the
// zenity and kdialog command lines, and the choice between them. The pages use
// ShowFileDialog (FileDialog.h); these are here for the default backend and
// its tests.
#include "platform/FileDialog.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct ProcessResult;

namespace filedialog {

// What one way of asking came to.
enum class Outcome {
    Chosen,      // the user chose a file
    Cancelled,   // the user cancelled, or the dialog failed once shown
    Unavailable  // this way has no dialog to show here; try the next
};

struct Answer {
    Outcome outcome = Outcome::Unavailable;
    std::wstring path;
};

// The portal's FileChooser on the session bus. cancelFd (an eventfd, or -1)
// becoming readable closes the dialog and answers Cancelled.
Answer AskPortal(const FileDialogRequest& request, int cancelFd = -1);

// A filter's patterns, split at ';' and trimmed.
std::vector<std::wstring> FilterPatterns(const std::wstring& pattern);

// A save's proposed file name; a '/' (a device name may hold one) would make
// it a path into another folder.
std::wstring ProposedName(const FileDialogRequest& request);

// A file:// URI as a local path (bytes); nothing for any other URI, another
// host, or a bad escape.
std::optional<std::string> FileUriToPath(std::string_view uri);

// Arguments (without the program) for zenity and kdialog. home is where a
// dialog without its own folder starts.
std::vector<std::string> ZenityArguments(const FileDialogRequest& request, const std::string& home);
std::vector<std::string> KdialogArguments(const FileDialogRequest& request, const std::string& home);

// zenity's and kdialog's answer: exit 0 with the path on stdout, 1 for cancel.
Answer ReadChooserAnswer(const ProcessResult& result);

// A save's default extension, added when the chosen file name has none.
std::wstring WithDefaultExtension(const std::wstring& path, const std::wstring& extension);

// The whole chain: the portal, then zenity or kdialog (kdialog first on KDE),
// the save's default extension applied. Unavailable when none could be shown.
Answer AskDesktop(const FileDialogRequest& request, int cancelFd = -1);

} // namespace filedialog
} // namespace platform
