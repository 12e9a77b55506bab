#pragma once
// The desktop's window system behind our window handles. Without one (no
// DISPLAY, and in every in-process test) windows exist only as handles, as
// before. With one, a window that asks for it gets a native top-level window
// that follows its handle's state (shown, minimised, position, title, z-order)
// and turns the desktop's input into the window's messages:
//
// - WM_MOUSEMOVE, WM_LBUTTONDOWN / UP / DBLCLK, WM_RBUTTONDOWN / UP, WM_MOUSEWHEEL
//   (wParam high word: +-120 per notch), WM_MOUSELEAVE; lParam is the point in
//   client coordinates, like every mouse message of the layer.
// - WM_NCHITTEST (lParam in screen coordinates) before every left press: HTCAPTION
//   and the border codes start a move or resize through the window manager.
// - WM_KEYDOWN / WM_KEYUP (virtual key in wParam), WM_CHAR per character the
//   input method produced (compose sequences included).
// - WM_SETFOCUS / WM_KILLFOCUS, WM_SYSCOMMAND SC_CLOSE for the window manager's
//   close request, WM_PAINT (wParam: const RECT* of the exposed area) when the
//   desktop needs the content again.
// A disabled window (the owner of a modal one) takes no input; a press on it
// raises the window it waits for. All coordinates are logical: the desktop's
// scale factor (its DPI setting) applies only on the native side.
//
// The window system's events are read on the thread that opened it, inside its
// message loop (see SetLoopEventSource).
#include "platform/Types.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

enum class NativeKind {
    Normal,   // a main window: in the task bar
    Popup,    // an owned box or pop-up: stays above its owner, not in the task bar
    Menu,     // a menu: placed exactly, above everything, closes on a press outside
};

enum class PointerShape { Arrow, IBeam, Hand };

class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // Gives the handle a native window at its current rectangle, with its title,
    // owner and state.
    virtual bool Attach(HWND hwnd, NativeKind kind) = 0;
    virtual bool IsAttached(HWND hwnd) const = 0;
    // Called for every handle; unknown ones are ignored.
    virtual void Detach(HWND hwnd) = 0;
    virtual void OnShow(HWND hwnd, bool visible, bool minimized) = 0;
    virtual void OnMove(HWND hwnd, const RECT& rect) = 0;
    virtual void OnTitle(HWND hwnd, const std::wstring& title) = 0;
    virtual void OnRaise(HWND hwnd, bool topmost, bool activate) = 0;
    virtual void OnOpacity(HWND hwnd, double opacity) = 0;
    // ARGB pixels, not premultiplied.
    virtual void SetIcon(HWND hwnd, int width, int height, const std::uint32_t* argb) = 0;
    virtual void SetCursor(HWND hwnd, PointerShape shape) = 0;

    // Copies the rectangle `dirty` (device pixels) of a premultiplied ARGB buffer
    // of the window's device size to the window.
    virtual void Present(HWND hwnd, const std::uint32_t* pixels, int strideBytes, int width, int height,
                         const RECT& dirty) = 0;
    // Device pixels per logical pixel.
    virtual double Scale() const = 0;
    // True when a compositor runs, so per-pixel alpha and opacity are shown.
    virtual bool Composited() const = 0;
    // Waits until the server has handled every request so far and the events
    // they caused have arrived (they are handled by the next pump).
    virtual void Sync() = 0;

    // Another program's top-level window on the desktop, by its class (either
    // part of WM_CLASS) and its exact title; 0 when there is none.
    virtual std::uint64_t FindTopLevelWindow(const std::string& className, const std::wstring& title) {
        (void)className;
        (void)title;
        return 0;
    }
    // Shows such a window in front, restored when it was minimised.
    virtual bool ShowTopLevelWindow(std::uint64_t window) {
        (void)window;
        return false;
    }
};

// The window system in force, or null (headless). The caller keeps ownership.
WindowSystem* GetWindowSystem();
void SetWindowSystem(WindowSystem* system);

// Connects to the X server named by DISPLAY (or `display` when given) and
// registers its connection with the calling thread's message loop. Null when
// there is no display or it cannot be reached.
std::unique_ptr<WindowSystem> OpenX11WindowSystem(const char* display = nullptr);

// The scale factor of an X resource database text ("Xft.dpi: 144" gives 1.5);
// 1 when the value is absent or unusable.
double ScaleFromXResources(const std::string& resources);

} // namespace platform
