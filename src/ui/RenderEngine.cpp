/*
 * Copies what a window shows inside a rectangle into a plain pixel vector. The control tree is
 * painted into a temporary cairo image, whose rows are then copied out before it is destroyed.
 */
#include "ui/RenderEngine.h"

#include "ui/Painter.h"

#include <cstring>

std::shared_ptr<BitmapUI> CRenderEngine::GenerateBitmap(CPaintManagerUI* manager, CControlUI* control, RECT rc) {
    const long w = rc.right - rc.left;
    const long h = rc.bottom - rc.top;
    // A side over 16384 gives null too, just like an empty rectangle.
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384) return nullptr;
    auto bmp = std::make_shared<BitmapUI>();
    bmp->width = w;
    bmp->height = h;
    bmp->pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    if (!manager && control) manager = control->GetManager();
    // Without a manager the caller gets a fully transparent bitmap, not null.
    if (!manager) return bmp;
    // What the window shows inside rc, with rc's corner as the image's origin.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(w), static_cast<int>(h));
    cairo_t* cr = cairo_create(surface);
    cairo_translate(cr, static_cast<double>(-rc.left), static_cast<double>(-rc.top));
    ui::PaintTree(*manager, cr, rc);
    cairo_destroy(cr);
    // Pending drawing must reach the image's memory before it is read directly.
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (long y = 0; y < h; ++y) {
        // Copied row by row because cairo's stride may exceed w * 4, while pixels has no padding.
        std::memcpy(bmp->pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(w),
                    data + static_cast<size_t>(y) * static_cast<size_t>(stride), static_cast<size_t>(w) * 4);
    }
    cairo_surface_destroy(surface);
    return bmp;
}
