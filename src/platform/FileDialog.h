#pragma once
// Open and save dialogs for the imports and exports. The pages ask through
// ShowFileDialog; the backend in force answers. Tests install a scripted one.
//
// The default backend asks the desktop: its portal's file chooser where one
// runs, else zenity or kdialog, else it tells the user that no dialog can be
// shown and answers "cancelled", so no page writes a file it was not given.
// While the desktop's dialog is open the owner is disabled and the calling
// thread's loop keeps running, as in any modal dialog.
#include "platform/Types.h"

#include <functional>
#include <string>
#include <vector>

namespace platform {

struct FileDialogFilter {
    std::wstring name;      // "Macro files (*.json)"
    std::wstring pattern;   // "*.json"; several patterns separated by ';'
};

struct FileDialogRequest {
    HWND owner = nullptr;            // disabled while the dialog is open
    bool save = false;               // false: open an existing file
    std::wstring title;
    std::vector<FileDialogFilter> filters;
    std::wstring defaultName;        // save: the proposed file name
    std::wstring defaultExtension;   // save: added when the chosen name has none ("json")
    std::wstring initialFolder;      // empty: the backend's choice
};

// The chosen path, or nothing when the user cancelled or no dialog can be shown.
struct FileDialogResult {
    bool chosen = false;
    std::wstring path;
};

using FileDialogBackend = std::function<FileDialogResult(const FileDialogRequest&)>;

FileDialogResult ShowFileDialog(const FileDialogRequest& request);

// Installs a backend; an empty one returns to the default.
void SetFileDialogBackend(FileDialogBackend backend);

// Called on the asking thread when the default backend finds no dialog to show,
// so the program can tell the user in its own box. Without one, only the
// diagnostics hear of it.
void SetNoFileDialogNotice(std::function<void(HWND owner)> notice);

// Test helper: answers the queued results in order (cancelled once they run
// out) and keeps every request it was asked.
class ScriptedFileDialog {
public:
    ScriptedFileDialog();
    ~ScriptedFileDialog();
    ScriptedFileDialog(const ScriptedFileDialog&) = delete;
    ScriptedFileDialog& operator=(const ScriptedFileDialog&) = delete;

    void Answer(std::wstring path);   // the next dialog returns this path
    void Cancel();                    // the next dialog is cancelled
    const std::vector<FileDialogRequest>& Requests() const { return requests_; }

private:
    std::vector<FileDialogResult> answers_;
    std::size_t next_ = 0;
    std::vector<FileDialogRequest> requests_;
};

} // namespace platform
