/*
 * Keeps the process-wide tray backend in an atomic pointer, with a fallback that shows no icon and
 * reports that once. Backends pass a user's click through SendTrayEvent, which holds the screen
 * point in a thread-local while the window handles the message, so TrayEventPoint can read it
 * there. FakeTray records the latest icon behind a mutex and sends its clicks by the same route.
 */
#include "platform/Tray.h"

#include "platform/Diagnostics.h"
#include "platform/Window.h"
#include "platform/WindowSystem.h"

#include <atomic>
#include <cmath>

namespace platform {

namespace {

class NoTray : public TrayBackend {
public:
    bool AddIcon(HWND, UINT, const std::wstring&, UINT, const TrayImage&) override {
        ReportNoTray();
        return false;
    }
    void RemoveIcon(HWND, UINT) override {}
    bool Shown(HWND, UINT) const override { return false; }
};

std::atomic<TrayBackend*> g_backend{nullptr};
thread_local std::optional<POINT> t_eventPoint;

} // namespace

TrayBackend& GetTrayBackend() {
    static NoTray none;
    TrayBackend* b = g_backend.load();
    return b ? *b : none;
}

void SetTrayBackend(TrayBackend* backend) { g_backend.store(backend); }

std::optional<POINT> TrayEventPoint() { return t_eventPoint; }

void ReportNoTray() {
    static std::atomic<bool> reported{false};
    // exchange hands back the old value, so just the first caller sees false and writes the line,
    // even when several threads arrive together.
    if (!reported.exchange(true)) OutputDebugStringA("no tray: the window is minimised instead of hidden");
}

void SendTrayEvent(HWND window, UINT callbackMessage, UINT mouseMessage, std::optional<POINT> at) {
    // Restored afterwards, so a tray event handled inside another one's nested
    // loop leaves the outer point as it was.
    const std::optional<POINT> outer = t_eventPoint;
    t_eventPoint = at;
    ::SendMessage(window, callbackMessage, 0, static_cast<LPARAM>(mouseMessage));
    t_eventPoint = outer;
}

POINT TrayPointFromDevice(int x, int y) {
    const double scale = GetWindowSystem() ? GetWindowSystem()->Scale() : 1.0;
    // A scale of zero or less cannot divide, so the point passes through unchanged. At scale 1.5,
    // device (100, 50) becomes (67, 33) after rounding.
    if (scale <= 0) return POINT{x, y};
    return POINT{std::lround(x / scale), std::lround(y / scale)};
}

bool FakeTray::AddIcon(HWND window, UINT, const std::wstring& tip, UINT callbackMessage, const TrayImage&) {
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

bool FakeTray::Shown(HWND window, UINT) const {
    std::lock_guard<std::mutex> l(mutex_);
    return shown_ && window == window_;
}

bool FakeTray::Shown() const { std::lock_guard<std::mutex> l(mutex_); return shown_; }
std::wstring FakeTray::Tip() const { std::lock_guard<std::mutex> l(mutex_); return tip_; }

bool FakeTray::Click(UINT mouseMessage, std::optional<POINT> at) {
    HWND window;
    UINT message;
    {
        // The lock ends before the message is sent: the window's handler may call AddIcon or
        // RemoveIcon, which take this same non-recursive mutex.
        std::lock_guard<std::mutex> l(mutex_);
        if (!shown_) return false;
        window = window_;
        message = message_;
    }
    SendTrayEvent(window, message, mouseMessage, at);
    return true;
}

} // namespace platform
