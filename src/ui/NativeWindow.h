#pragma once
// Where a window of the UI layer meets the desktop's window system: its native
// window, its back buffer (a cairo image of the window's device size), the
// repaint of the invalid region into it and the copy to the screen, and the
// pointer's shape over the control under it. Nothing of this exists headless.
#include "platform/WindowSystem.h"
#include "ui/PaintManagerUI.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace ui {

// The program's icon: res/periconf.png in the program folder when there is one,
// otherwise a key cap drawn here. ARGB, not premultiplied; empty when unusable.
std::vector<std::uint32_t> ProgramIconPixels(int& width, int& height);

class NativeWindow {
public:
    // Null without a window system or when the native window cannot be made.
    static std::unique_ptr<NativeWindow> Attach(HWND hwnd, CPaintManagerUI& manager, platform::NativeKind kind,
                                                UINT iconId);
    ~NativeWindow();
    NativeWindow(const NativeWindow&) = delete;
    NativeWindow& operator=(const NativeWindow&) = delete;

    // Paints what is invalid, plus `exposed` (client coordinates) when given,
    // into the back buffer and copies that part to the window.
    void Paint(const RECT* exposed);
    // The pointer shape for the control under it (an edit, a link).
    void UpdateCursor();
    // Frames drawn so far (the first one marks the window as ready).
    int FrameCount() const { return frames_; }

private:
    NativeWindow(HWND hwnd, CPaintManagerUI& manager) : hwnd_(hwnd), pm_(manager) {}
    bool EnsureBuffer(int width, int height);
    void TraceLayout();

    HWND hwnd_;
    CPaintManagerUI& pm_;
    cairo_surface_t* buffer_ = nullptr;
    int frames_ = 0;
    std::set<std::string> tracedLayout_;   // layout lines written so far
};

// The kind of native window a layer window gets: menus by class, windows with
// an owner are pop-ups, the rest are main windows.
platform::NativeKind NativeKindFor(LPCTSTR className, HWND owner);

} // namespace ui
