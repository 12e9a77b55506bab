/*
 * Answers a file dialog request through the installed backend or, without one, through the
 * desktop's choosers. If the owner window belongs to the calling thread, a second thread asks
 * while the caller keeps pumping messages; otherwise the call simply blocks. Two eventfds link the
 * threads: one reports that the answer is ready, the other asks for the dialog to be closed.
 * Backend and notice are copied under a shared mutex and called after it is released.
 */
#include "platform/FileDialog.h"

#include "platform/DesktopFileDialog.h"
#include "platform/Diagnostics.h"
#include "platform/Window.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

namespace platform {

namespace {

std::mutex g_backendMutex;
FileDialogBackend g_backend;
std::function<void(HWND)> g_notice;

struct EventFd {
    int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    ~EventFd() {
        if (fd >= 0) ::close(fd);
    }
    void Signal() const {
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(fd, &one, sizeof one);
    }
};

// Asks on a thread of its own while this thread's loop keeps running (the
// window paints, timers and posted messages are handled); the owner takes no
// input meanwhile, as under any modal dialog. A quit closes the dialog.
filedialog::Answer AskWhileLooping(const FileDialogRequest& request) {
    EventFd done, cancel;
    // Without both descriptors the threads could not wake each other, so the question is asked on
    // this thread instead.
    if (done.fd < 0 || cancel.fd < 0) return filedialog::AskDesktop(request);
    // Remembered so that an owner that was already disabled stays so afterwards.
    const bool wasEnabled = IsWindowEnabled(request.owner);
    EnableWindow(request.owner, false);
    filedialog::Answer answer;
    std::atomic<bool> finished{false};
    std::thread asker([&] {
        answer = filedialog::AskDesktop(request, cancel.fd);
        // Set after the answer and before the signal, so the woken loop sees it and ends.
        finished = true;
        done.Signal();
    });
    bool cancelled = false;
    while (!finished) {
        PumpMessages();
        // The signal goes out once, but the loop runs on until the asker ends, because that thread
        // still uses this function's locals.
        if (!cancelled && QuitPosted()) {
            cancel.Signal();
            cancelled = true;
        }
        // Woken by the answer; the short timeout lets the loop handle the
        // window system's events in between.
        pollfd fd{done.fd, POLLIN, 0};
        ::poll(&fd, 1, 15);
    }
    asker.join();
    // Messages handled in the meantime may have destroyed the owner.
    if (IsWindow(request.owner)) EnableWindow(request.owner, wasEnabled);
    return answer;
}

FileDialogResult DesktopDialog(const FileDialogRequest& request) {
    const bool loop = request.owner && IsWindow(request.owner) && IsWindowThread(request.owner);
    const filedialog::Answer answer = loop ? AskWhileLooping(request) : filedialog::AskDesktop(request);
    if (answer.outcome == filedialog::Outcome::Chosen) return {true, answer.path};
    if (answer.outcome == filedialog::Outcome::Unavailable) {
        OutputDebugString(L"file dialog: no file chooser on this desktop (portal, zenity or kdialog)\n");
        std::function<void(HWND)> notice;
        {
            std::lock_guard<std::mutex> l(g_backendMutex);
            notice = g_notice;
        }
        if (notice) notice(request.owner);
    }
    return {};
}

} // namespace

FileDialogResult ShowFileDialog(const FileDialogRequest& request) {
    FileDialogBackend backend;
    {
        std::lock_guard<std::mutex> l(g_backendMutex);
        backend = g_backend;
    }
    return backend ? backend(request) : DesktopDialog(request);
}

void SetFileDialogBackend(FileDialogBackend backend) {
    std::lock_guard<std::mutex> l(g_backendMutex);
    g_backend = std::move(backend);
}

void SetNoFileDialogNotice(std::function<void(HWND owner)> notice) {
    std::lock_guard<std::mutex> l(g_backendMutex);
    g_notice = std::move(notice);
}

ScriptedFileDialog::ScriptedFileDialog() {
    // The backend holds a pointer to this object, so the destructor has to remove it.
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
