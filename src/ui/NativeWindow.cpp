/*
 * Paints a UI window into a cairo image and copies the changed part to the native window. Attach
 * makes the native window and turns on the manager's paint requests; Paint then runs the layout,
 * redraws the invalid rectangles in the back buffer and presents their bounding box. Layout works
 * in client units and the buffer in device pixels, joined by the window system's scale. The
 * manager is held by reference and used in the destructor, so it must outlive this object.
 */
#include "ui/NativeWindow.h"

#include "platform/Diagnostics.h"
#include "platform/Window.h"
#include "ui/EditUI.h"
#include "ui/Painter.h"
#include "ui/UiTrace.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace ui {

namespace {

constexpr int kIconSize = 64;
using Lock = std::lock_guard<std::recursive_mutex>;

void SetColor(cairo_t* cr, DWORD argb) {
    // The colour is 0xAARRGGBB and each byte is scaled to 0..1: 0xFF3B8EEA gives alpha 1 and red
    // 59 / 255, about 0.23.
    cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                          ((argb >> 24) & 0xFF) / 255.0);
}

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // A radius above half the shorter side would make the arcs cross: for 40 x 10 and r = 14 it
    // becomes 5.
    r = std::min({r, w / 2, h / 2});
    if (r <= 0) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    // The new sub-path keeps cairo from drawing a line from the current point to the first arc.
    // The arcs run clockwise from the top right, and cairo joins them with the straight sides.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

RECT Bounds(const RECT& a, const RECT& b) {
    // An empty rectangle counts as nothing, so a box that starts as {0,0,0,0} takes over the first
    // real one instead of being stretched to the origin.
    if (a.Width() <= 0 || a.Height() <= 0) return b;
    if (b.Width() <= 0 || b.Height() <= 0) return a;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}


} // namespace

// width and height are set even when the result is empty, as for an image above 512 pixels either
// way, so callers test the vector.
std::vector<std::uint32_t> ProgramIconPixels(int& width, int& height) {
    const std::string path = text::WideToUtf8(CPaintManagerUI::GetInstancePath().str()) + "res/periconf.png";
    cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
    // cairo reports a missing or bad file through the status of a surface, which must still be
    // destroyed.
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kIconSize, kIconSize);
        cairo_t* cr = cairo_create(image);
        SetColor(cr, 0xFF3B8EEA);
        RoundedRect(cr, 2, 2, kIconSize - 4, kIconSize - 4, 14);
        cairo_fill(cr);
        SetColor(cr, 0xFFF4F5F7);
        RoundedRect(cr, 14, 14, kIconSize - 28, kIconSize - 32, 6);
        cairo_fill(cr);
        SetColor(cr, 0xFF1B1D22);
        RoundedRect(cr, 14, kIconSize - 22, kIconSize - 28, 6, 3);
        cairo_fill(cr);
        cairo_destroy(cr);
    }
    // Pending drawing has to reach the pixels before they are read directly.
    cairo_surface_flush(image);
    width = cairo_image_surface_get_width(image);
    height = cairo_image_surface_get_height(image);
    const int stride = cairo_image_surface_get_stride(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    std::vector<std::uint32_t> out;
    if (data && width > 0 && height > 0 && width <= 512 && height <= 512) {
        out.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        for (int y = 0; y < height; ++y) {
            // The stride is in bytes and may exceed width * 4, so each row is addressed from it.
            const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
            for (int x = 0; x < width; ++x) {
                const std::uint32_t p = row[x];
                const std::uint32_t a = p >> 24;
                if (a == 0) {
                    out.push_back(0);
                    continue;
                }
                // cairo stores colours multiplied by alpha; this divides it out again, with a / 2
                // for rounding. With a = 128 a stored 64 gives (64 * 255 + 64) / 128 = 128. Alpha
                // 0 is dealt with above, as it would divide by zero.
                auto un = [a](std::uint32_t c) { return std::min<std::uint32_t>(255, (c * 255 + a / 2) / a); };
                out.push_back(a << 24 | un((p >> 16) & 0xFF) << 16 | un((p >> 8) & 0xFF) << 8 | un(p & 0xFF));
            }
        }
    }
    cairo_surface_destroy(image);
    return out;
}

platform::NativeKind NativeKindFor(LPCTSTR className, HWND owner) {
    // The class is tested first; a menu with an owner would otherwise count as a pop-up.
    if (className && std::wstring_view(className) == L"MenuWnd") return platform::NativeKind::Menu;
    return owner ? platform::NativeKind::Popup : platform::NativeKind::Normal;
}

std::unique_ptr<NativeWindow> NativeWindow::Attach(HWND hwnd, CPaintManagerUI& manager, platform::NativeKind kind,
                                                   UINT iconId) {
    platform::WindowSystem* ws = platform::GetWindowSystem();
    // The manager is not touched until the native window exists, so a null result leaves it as it
    // was.
    if (!ws || !ws->Attach(hwnd, kind)) return nullptr;
    std::unique_ptr<NativeWindow> native(new NativeWindow(hwnd, manager));
    // The id only says whether an icon is wanted; the picture is the same for any id but 0.
    if (iconId != 0 && kind == platform::NativeKind::Normal) {
        int w = 0, h = 0;
        const std::vector<std::uint32_t> icon = ProgramIconPixels(w, h);
        if (!icon.empty()) ws->SetIcon(hwnd, w, h, icon.data());
    }
    // Comes last, since it posts the first paint request.
    manager.SetPaintRequests(true);
    return native;
}

NativeWindow::~NativeWindow() {
    pm_.SetPaintRequests(false);
    if (buffer_) cairo_surface_destroy(buffer_);
}

bool NativeWindow::EnsureBuffer(int width, int height) {
    // The result tells Paint whether the content is lost: false means the old pixels are still
    // there, true means a new, transparent buffer that needs a full repaint.
    if (buffer_ && cairo_image_surface_get_width(buffer_) == width && cairo_image_surface_get_height(buffer_) == height)
        return false;
    if (buffer_) cairo_surface_destroy(buffer_);
    buffer_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    return true;
}

void NativeWindow::Paint(const RECT* exposed) {
    platform::WindowSystem* ws = platform::GetWindowSystem();
    if (!ws || !ws->IsAttached(hwnd_)) return;
    // The layout pass invalidates what it moves; this paint covers it.
    pm_.EnsureLayout();
    // Cleared before the region is taken, so an invalidation that comes in during the drawing
    // posts a new request.
    pm_.PaintRequestDone();
    const SIZE client = pm_.GetClientSize();
    const double scale = ws->Scale();
    // Rounded to whole pixels: 101 units at scale 1.5 give 152.
    const int width = static_cast<int>(std::lround(static_cast<double>(client.cx) * scale));
    const int height = static_cast<int>(std::lround(static_cast<double>(client.cy) * scale));
    if (width <= 0 || height <= 0) return;
    const bool fresh = EnsureBuffer(width, height);
    // cairo returns an image with an error status, not null, when it fails. Leaving here keeps the
    // invalid region for a later paint.
    if (cairo_surface_status(buffer_) != CAIRO_STATUS_SUCCESS) return;

    std::vector<RECT> rects = pm_.TakeInvalidRegion();
    // A new buffer holds nothing yet; an exposed area is copied again from the
    // buffer, which still holds it.
    if (fresh) rects.assign(1, RECT{0, 0, client.cx, client.cy});
    RECT box{};
    for (const RECT& r : rects) box = Bounds(box, r);
    if (exposed) box = Bounds(box, *exposed);
    // The exposed area can reach past the client area, so the box is cut to it.
    box = RECT{std::max(0L, box.left), std::max(0L, box.top), std::min(client.cx, box.right), std::min(client.cy, box.bottom)};
    if (box.Width() <= 0 || box.Height() <= 0) return;

    if (!rects.empty()) {
        cairo_t* cr = cairo_create(buffer_);
        cairo_scale(cr, scale, scale);
        // Set in client units, after the scale, and before the save below, so the rounded clip
        // holds for each rectangle. The radius is half the corner's width.
        const SIZE corner = pm_.GetRoundCorner();
        if (corner.cx > 0 && corner.cy > 0) {
            RoundedRect(cr, 0, 0, static_cast<double>(client.cx), static_cast<double>(client.cy), corner.cx / 2.0);
            cairo_clip(cr);
        }
        for (const RECT& r : rects) {
            // What the content leaves transparent stays so (round corners with a compositor).
            cairo_save(cr);
            cairo_rectangle(cr, static_cast<double>(r.left), static_cast<double>(r.top), static_cast<double>(r.Width()),
                            static_cast<double>(r.Height()));
            cairo_clip(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
            cairo_paint(cr);
            // Drops the rectangle's clip and brings back the normal operator; with CLEAR still
            // set, PaintTree would erase instead of draw.
            cairo_restore(cr);
            PaintTree(pm_, cr, r);
        }
        cairo_destroy(cr);
        cairo_surface_flush(buffer_);
    }

    // Rounded outwards so that no partly covered pixel is missed: at scale 1.25 the span 3 to 7 is
    // 3.75 to 8.75 and becomes 3 to 9.
    const RECT device{static_cast<long>(std::floor(box.left * scale)), static_cast<long>(std::floor(box.top * scale)),
                      static_cast<long>(std::ceil(box.right * scale)), static_cast<long>(std::ceil(box.bottom * scale))};
    ws->Present(hwnd_, reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(buffer_)),
                cairo_image_surface_get_stride(buffer_), width, height, device);
    // Controls that came into view later (another page, a list row) are
    // traced with the frame that first shows them.
    TraceLayout();
    if (++frames_ == 1) {
        const std::string line = "first frame " + text::WideToUtf8(GetWindowClass(hwnd_)) + " " +
                                 std::to_string(width) + "x" + std::to_string(height);
        OutputDebugStringA(line);
        TraceLine(line);
    }
}

void NativeWindow::TraceLayout() {
    if (!TraceEnabled() || !pm_.GetRoot()) return;
    // Where each named, visible control is, so a test can point at it by name.
    struct Ctx {
        std::string window;
        std::set<std::string>* traced;
    } ctx{text::WideToUtf8(GetWindowClass(hwnd_)), &tracedLayout_};
    Lock l(pm_.Mutex());
    // The callback returns null for each control, which keeps the walk going; what it needs
    // travels through ctx.
    pm_.GetRoot()->FindControl(
        [](CControlUI* c, void* data) -> CControlUI* {
            const auto* cx = static_cast<Ctx*>(data);
            const RECT r = c->GetPos();
            if (!c->GetName().IsEmpty() && c->IsVisible() && r.Width() > 0 && r.Height() > 0) {
                const std::string line = "layout " + cx->window + " " + text::WideToUtf8(c->GetName().str()) + " " +
                                         std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                                         std::to_string(r.right) + "," + std::to_string(r.bottom);
                // The position is part of the line, so a control is written again after it has
                // moved, but not with each frame.
                if (cx->traced->insert(line).second) TraceLine(line);
            }
            return nullptr;
        },
        &ctx, UIFIND_VISIBLE | UIFIND_ME_FIRST);
}

void NativeWindow::UpdateCursor() {
    platform::WindowSystem* ws = platform::GetWindowSystem();
    if (!ws) return;
    platform::PointerShape shape = platform::PointerShape::Arrow;
    if (CControlUI* hot = pm_.GetHotControl()) {
        auto* edit = static_cast<CEditUI*>(hot->GetInterface(L"Edit"));
        // An edit that accepts text gets the text pointer whatever its cursor attribute says; a
        // disabled or read-only one falls through to the next test.
        if (edit && edit->IsEnabled() && !edit->IsReadOnly()) shape = platform::PointerShape::IBeam;
        else if (ToLower(hot->GetAttribute(L"cursor").str()) == L"hand" && hot->IsEnabled()) shape = platform::PointerShape::Hand;
    }
    ws->SetCursor(hwnd_, shape);
}

} // namespace ui
