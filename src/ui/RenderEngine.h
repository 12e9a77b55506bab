#pragma once
// Off-screen rendering of a window's rectangle into a 32-bit bitmap: what the
// window shows there (premultiplied ARGB; transparent where nothing is drawn).
#include "ui/ControlUI.h"

#include <cstdint>
#include <memory>
#include <vector>

struct BitmapUI {
    long width = 0;
    long height = 0;
    std::vector<std::uint32_t> pixels;   // rows top to bottom, 0xAARRGGBB (BGRA in memory)
};

class CRenderEngine {
public:
    // Null for an empty rectangle.
    static std::shared_ptr<BitmapUI> GenerateBitmap(CPaintManagerUI* manager, CControlUI* control, RECT rc);
};
