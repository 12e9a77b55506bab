#pragma once
// The tray icon as an XEmbed icon in the X system tray: a small window of our
// own, docked with SYSTEM_TRAY_REQUEST_DOCK in the window of the client that
// owns _NET_SYSTEM_TRAY_Sn, painting the program's icon at the size the tray
// gives it. A tray that starts later (its MANAGER message) or ends is followed.
// The connection is its own and is served by the calling thread's loop.
#include "platform/Tray.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _XDisplay Display;
typedef union _XEvent XEvent;

namespace platform {

class XEmbedTrayIcon {
public:
    struct Callbacks {
        std::function<void()> hostChanged;
        std::function<void(UINT mouseMessage, std::optional<POINT> at)> event;
    };
    // Null when the display cannot be opened.
    static std::unique_ptr<XEmbedTrayIcon> Open(const std::string& display, Callbacks callbacks);
    ~XEmbedTrayIcon();
    XEmbedTrayIcon(const XEmbedTrayIcon&) = delete;
    XEmbedTrayIcon& operator=(const XEmbedTrayIcon&) = delete;

    bool HostPresent() const { return manager_ != 0; }
    void Show(const std::wstring& tip, const TrayImage& image);
    void Hide();
    bool Docked() const { return icon_ != 0 && docked_; }

private:
    XEmbedTrayIcon(Display* dpy, Callbacks callbacks);
    void FindManager();
    void Dock();
    void Paint();
    void Handle(XEvent& event);
    int Dispatch();

    Display* dpy_;
    Callbacks callbacks_;
    int screen_ = 0;
    unsigned long root_ = 0;
    unsigned long selection_ = 0;    // _NET_SYSTEM_TRAY_Sn
    unsigned long manager_ = 0;      // the window that owns it, 0 when none
    unsigned long icon_ = 0;         // our window, 0 when not shown
    unsigned long visual_ = 0;       // the tray's _NET_SYSTEM_TRAY_VISUAL, 0: the default
    bool argbIcon_ = false;          // icon_ has a 32-bit visual
    void* iconVisual_ = nullptr;     // its Visual when it has
    bool docked_ = false;
    bool wanted_ = false;
    int width_ = 0, height_ = 0;
    std::wstring tip_;
    TrayImage image_;
    unsigned pressed_ = 0;            // the button pressed on the icon, 0 none
    std::vector<UINT> pendingMessage_;
    std::vector<POINT> pendingPoint_;
};

} // namespace platform
