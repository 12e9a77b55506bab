/*
 * Turns a pointer position inside the control into a colour and reports it. A press sets the
 * capture flag, picks the colour through ColorAt and SetSelectColor and sends the notification;
 * moves repeat this until the release clears the flag.
 */
#include "ui/ColorPaletteUI.h"

#include <algorithm>
#include <cmath>

namespace {
using Lock = std::lock_guard<std::recursive_mutex>;

// For h = 30 and v = 1, c is 1 and x is 0.5, which gives red 255 and green 128, so 0xFF8000. The
// clamp in to8 is needed because full intensity rounds up to 255.5.
DWORD HsvToRgb(double h, double v) {
    // h in [0,360), full saturation.
    double c = v, x = c * (1 - std::abs(std::fmod(h / 60.0, 2) - 1));
    double r = 0, g = 0, b = 0;
    if (h < 60) { r = c; g = x; }
    else if (h < 120) { r = x; g = c; }
    else if (h < 180) { g = c; b = x; }
    else if (h < 240) { g = x; b = c; }
    else if (h < 300) { r = x; b = c; }
    else { r = c; b = x; }
    auto to8 = [](double f) { return static_cast<DWORD>(std::clamp(f * 255.0 + 0.5, 0.0, 255.0)); };
    return (to8(r) << 16) | (to8(g) << 8) | to8(b);
}
} // namespace

LPCTSTR CColorPaletteUI::GetClass() const { return L"ColorPaletteUI"; }
void* CColorPaletteUI::GetInterface(LPCTSTR name) {
    if (name && std::wstring_view(name) == L"ColorPalette") return this;
    return CControlUI::GetInterface(name);
}
void CColorPaletteUI::SetAttribute(LPCTSTR name, LPCTSTR value) { CControlUI::SetAttribute(name, value); }
DWORD CColorPaletteUI::GetSelectColor() const { Lock l(Mutex()); return m_dwSelectColor; }
// Drops the alpha byte: 0xFF336699 is stored as 0x336699.
void CColorPaletteUI::SetSelectColor(DWORD color) { Lock l(Mutex()); m_dwSelectColor = color & 0xFFFFFF; Invalidate(); }

// Points outside are pulled to the nearest edge, and a size of zero counts as 1 to avoid dividing
// by it. Stopping at w - 1 keeps the hue below 360. In a 360 by 100 field, the point 120 across
// and 50 down gives hue 120 at half brightness, 0x008000.
DWORD CColorPaletteUI::ColorAt(POINT pt) const {
    Lock l(Mutex());
    const long w = std::max(1L, m_rcItem.Width());
    const long h = std::max(1L, m_rcItem.Height());
    const long x = std::clamp(pt.x - m_rcItem.left, 0L, w - 1);
    const long y = std::clamp(pt.y - m_rcItem.top, 0L, h - 1);
    return HsvToRgb(360.0 * static_cast<double>(x) / static_cast<double>(w),
                    1.0 - static_cast<double>(y) / static_cast<double>(h));
}

void CColorPaletteUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
        if (!IsEnabled()) return;
        { Lock l(Mutex()); m_bCaptured = true; }
        SetSelectColor(ColorAt(event.ptMouse));
        SendNotify(DUI_MSGTYPE_COLORCHANGED);
        return;
    // Moves count only after a press on an enabled palette.
    case UIEVENT_MOUSEMOVE: {
        bool captured;
        { Lock l(Mutex()); captured = m_bCaptured; }
        if (!captured) return;
        SetSelectColor(ColorAt(event.ptMouse));
        SendNotify(DUI_MSGTYPE_COLORCHANGED);
        return;
    }
    case UIEVENT_BUTTONUP: { Lock l(Mutex()); m_bCaptured = false; return; }
    default:
        break;
    }
    CControlUI::DoEvent(event);
}
