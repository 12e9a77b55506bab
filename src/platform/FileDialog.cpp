#include "platform/FileDialog.h"

#include "platform/Diagnostics.h"

#include <mutex>

namespace platform {

namespace {

std::mutex g_backendMutex;
FileDialogBackend g_backend;

FileDialogResult NoDialog(const FileDialogRequest&) {
    OutputDebugString(L"file dialog: no dialog backend on this desktop\n");
    return {};
}

} // namespace

FileDialogResult ShowFileDialog(const FileDialogRequest& request) {
    FileDialogBackend backend;
    {
        std::lock_guard<std::mutex> l(g_backendMutex);
        backend = g_backend;
    }
    return backend ? backend(request) : NoDialog(request);
}

void SetFileDialogBackend(FileDialogBackend backend) {
    std::lock_guard<std::mutex> l(g_backendMutex);
    g_backend = std::move(backend);
}

ScriptedFileDialog::ScriptedFileDialog() {
    SetFileDialogBackend([this](const FileDialogRequest& request) {
        requests_.push_back(request);
        if (next_ >= answers_.size()) return FileDialogResult{};
        return answers_[next_++];
    });
}

ScriptedFileDialog::~ScriptedFileDialog() { SetFileDialogBackend({}); }

void ScriptedFileDialog::Answer(std::wstring path) { answers_.push_back({true, std::move(path)}); }

void ScriptedFileDialog::Cancel() { answers_.push_back({}); }

} // namespace platform
