#pragma once
// The notification-area icon: one icon per window with a tip text; the user's
// mouse events on it come back to the window as the callback message with
// lParam = the mouse message (WM_RBUTTONUP, WM_LBUTTONDBLCLK...).
//
// No desktop backend yet: the default has no tray, says so once in the
// diagnostics and shows nothing, so a window cannot be hidden into it.
#include "platform/Types.h"

#include <mutex>
#include <string>
#include <vector>

namespace platform {

class TrayBackend {
public:
    virtual ~TrayBackend() = default;
    // False when there is no tray to show it in.
    virtual bool AddIcon(HWND window, UINT iconId, const std::wstring& tip, UINT callbackMessage) = 0;
    // Harmless for an icon that is not shown.
    virtual void RemoveIcon(HWND window, UINT iconId) = 0;
};

// The backend in force; the caller keeps ownership, nullptr returns to the default.
TrayBackend& GetTrayBackend();
void SetTrayBackend(TrayBackend* backend);

// Test fake: a tray that shows every icon; Click sends the callback message as
// a user's click on the icon would.
class FakeTray : public TrayBackend {
public:
    bool AddIcon(HWND window, UINT iconId, const std::wstring& tip, UINT callbackMessage) override;
    void RemoveIcon(HWND window, UINT iconId) override;

    bool Shown() const;
    std::wstring Tip() const;
    // Sends the icon's callback message with the mouse message; false without an icon.
    bool Click(UINT mouseMessage);

private:
    mutable std::mutex mutex_;
    bool shown_ = false;
    HWND window_ = nullptr;
    UINT message_ = 0;
    std::wstring tip_;
};

class ScopedTrayBackend {
public:
    explicit ScopedTrayBackend(TrayBackend* backend) { SetTrayBackend(backend); }
    ~ScopedTrayBackend() { SetTrayBackend(nullptr); }
    ScopedTrayBackend(const ScopedTrayBackend&) = delete;
    ScopedTrayBackend& operator=(const ScopedTrayBackend&) = delete;
};

} // namespace platform
