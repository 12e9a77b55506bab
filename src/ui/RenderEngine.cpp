#include "ui/RenderEngine.h"

std::shared_ptr<BitmapUI> CRenderEngine::GenerateBitmap(CPaintManagerUI*, CControlUI*, RECT rc) {
    const long w = rc.right - rc.left;
    const long h = rc.bottom - rc.top;
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384) return nullptr;
    auto bmp = std::make_shared<BitmapUI>();
    bmp->width = w;
    bmp->height = h;
    bmp->pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    return bmp;
}
