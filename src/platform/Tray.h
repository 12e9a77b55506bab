#pragma once
// The notification-area icon: one icon per window with a tip text; the user's
// mouse events on it come back to the window as the callback message with lParam =
// the mouse message: WM_RBUTTONUP for the context menu, WM_LBUTTONDBLCLK for
// activation. While that message is handled, TrayEventPoint gives the screen
// point the tray host named for it.
//
// The desktop's tray (OpenDesktopTray) is a StatusNotifierItem on the session
// bus, or an XEmbed icon in an X system tray; without either the default says
// so once in the diagnostics and shows nothing, so a window cannot be hidden
// into it.
#include "platform/Types.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// ARGB pixels, not premultiplied, row by row.
struct TrayImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;
};

class TrayBackend {
public:
    virtual ~TrayBackend() = default;
    // False when there is no tray to show it in now.
    virtual bool AddIcon(HWND window, UINT iconId, const std::wstring& tip, UINT callbackMessage,
                         const TrayImage& image) = 0;
    // Harmless for an icon that is not shown.
    virtual void RemoveIcon(HWND window, UINT iconId) = 0;
    // Whether a tray shows the icon now: a tray host may come or go after AddIcon.
    virtual bool Shown(HWND window, UINT iconId) const = 0;
};

// The backend in force; the caller keeps ownership, nullptr returns to the default.
TrayBackend& GetTrayBackend();
void SetTrayBackend(TrayBackend* backend);

// The screen point (logical pixels) the tray gave with the event whose callback
// message is being handled on this thread; empty otherwise.
std::optional<POINT> TrayEventPoint();

// Says once per process that there is no tray, so closing minimises.
void ReportNoTray();

struct DesktopTrayOptions {
    // The D-Bus bus to show a StatusNotifierItem on: empty for the user's session
    // bus; useBus false for none.
    std::string busAddress;
    bool useBus = true;
    // The X display for the XEmbed tray: empty for DISPLAY; useX11 false for none.
    std::string display;
    bool useX11 = true;
};

// The desktop's tray: a StatusNotifierItem while a StatusNotifierWatcher runs on
// the bus, else an icon docked in the X system tray (_NET_SYSTEM_TRAY_Sn) when
// one runs, else nothing (ReportNoTray). Either host may appear or go later and
// the icon follows it. Its connections are served by the calling thread's
// message loop, so the callback messages arrive on that thread. Null when
// neither a bus nor a display can be reached.
std::unique_ptr<TrayBackend> OpenDesktopTray(const DesktopTrayOptions& options = {});

// Test fake: a tray that shows every icon; Click sends the callback message as
// a user's click on the icon would.
class FakeTray : public TrayBackend {
public:
    bool AddIcon(HWND window, UINT iconId, const std::wstring& tip, UINT callbackMessage,
                 const TrayImage& image) override;
    void RemoveIcon(HWND window, UINT iconId) override;
    bool Shown(HWND window, UINT iconId) const override;

    bool Shown() const;
    std::wstring Tip() const;
    // Sends the icon's callback message with the mouse message, at the tray's
    // point when given; false without an icon.
    bool Click(UINT mouseMessage, std::optional<POINT> at = std::nullopt);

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

// For backends: sends the callback message of an icon, with the point for
// TrayEventPoint while it is handled.
void SendTrayEvent(HWND window, UINT callbackMessage, UINT mouseMessage, std::optional<POINT> at);
// For backends: a tray host's screen point (device pixels) in logical pixels.
POINT TrayPointFromDevice(int x, int y);

} // namespace platform
