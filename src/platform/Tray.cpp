#include "platform/Tray.h"

#include "platform/Diagnostics.h"
#include "platform/Window.h"

#include <atomic>

namespace platform {

namespace {

class NoTray : public TrayBackend {
public:
    bool AddIcon(HWND, UINT, const std::wstring&, UINT) override {
        if (!reported_.exchange(true)) OutputDebugStringA("no tray: the window is minimised instead of hidden");
        return false;
    }
    void RemoveIcon(HWND, UINT) override {}

private:
    std::atomic<bool> reported_{false};
};

std::atomic<TrayBackend*> g_backend{nullptr};

} // namespace

TrayBackend& GetTrayBackend() {
    static NoTray none;
    TrayBackend* b = g_backend.load();
    return b ? *b : none;
}

void SetTrayBackend(TrayBackend* backend) { g_backend.store(backend); }

bool FakeTray::AddIcon(HWND window, UINT, const std::wstring& tip, UINT callbackMessage) {
    std::lock_guard<std::mutex> l(mutex_);
    shown_ = window != nullptr;
    window_ = window;
    message_ = callbackMessage;
    tip_ = tip;
    return shown_;
}

void FakeTray::RemoveIcon(HWND window, UINT) {
    std::lock_guard<std::mutex> l(mutex_);
    if (window == window_) shown_ = false;
}

bool FakeTray::Shown() const { std::lock_guard<std::mutex> l(mutex_); return shown_; }
std::wstring FakeTray::Tip() const { std::lock_guard<std::mutex> l(mutex_); return tip_; }

bool FakeTray::Click(UINT mouseMessage) {
    HWND window;
    UINT message;
    {
        std::lock_guard<std::mutex> l(mutex_);
        if (!shown_) return false;
        window = window_;
        message = message_;
    }
    ::SendMessage(window, message, 0, static_cast<LPARAM>(mouseMessage));
    return true;
}

} // namespace platform
