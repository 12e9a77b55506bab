#pragma once
// Off-screen rendering of a control into a 32-bit bitmap. Headless there is
// nothing to draw: the bitmap has the rectangle's size and every pixel is 0.
#include "ui/ControlUI.h"

#include <cstdint>
#include <memory>
#include <vector>

struct BitmapUI {
    long width = 0;
    long height = 0;
    std::vector<std::uint32_t> pixels;   // rows top to bottom, BGRA
};

class CRenderEngine {
public:
    // Null for an empty rectangle.
    static std::shared_ptr<BitmapUI> GenerateBitmap(CPaintManagerUI* manager, CControlUI* control, RECT rc);
};
