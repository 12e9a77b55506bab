/*
 * Keeps a number between two bounds and, for the slider, lets pointer, wheel and arrow keys change
 * it. DoEvent turns input into a target value, ChangeValue passes that to the clamping SetValue
 * and reports whether anything changed, and DoEvent then notifies. The value fields are guarded by
 * a recursive mutex, so a method holding it can call another that locks it again.
 */
#include "ui/SliderUI.h"

#include <algorithm>

namespace {
using Lock = std::lock_guard<std::recursive_mutex>;
bool Is(LPCTSTR name, const wchar_t* what) { return name && std::wstring_view(name) == what; }
} // namespace

LPCTSTR CProgressUI::GetClass() const { return L"ProgressUI"; }
void* CProgressUI::GetInterface(LPCTSTR name) {
    if (Is(name, L"Progress")) return this;
    return CLabelUI::GetInterface(name);
}

void CProgressUI::SetAttribute(LPCTSTR pName, LPCTSTR pValue) {
    const std::wstring name = ui::ToLower(pName ? pName : L"");
    const std::wstring value = pValue ? pValue : L"";
    // Order matters for the range: value="150" read before max="200" is clamped to the default
    // maximum and stays 100.
    if (name == L"hor") SetHorizontal(ui::ParseBool(value));
    else if (name == L"min") SetMinValue(static_cast<int>(ui::ParseLong(value)));
    else if (name == L"max") SetMaxValue(static_cast<int>(ui::ParseLong(value)));
    else if (name == L"value") SetValue(static_cast<int>(ui::ParseLong(value)));
    else if (name == L"forecolor") SetForeColor(ui::ParseColor(value));
    // Names handled above are passed on to the base class as well.
    CLabelUI::SetAttribute(pName, pValue);
}

bool CProgressUI::IsHorizontal() const { Lock l(Mutex()); return m_bHorizontal; }
void CProgressUI::SetHorizontal(bool horizontal) { Lock l(Mutex()); m_bHorizontal = horizontal; Invalidate(); }
int CProgressUI::GetMinValue() const { Lock l(Mutex()); return m_nMin; }
// Pulls the value up with the bound: a value of 5 becomes 20 when the minimum is set to 20. The
// maximum is left alone.
void CProgressUI::SetMinValue(int min) { Lock l(Mutex()); m_nMin = min; m_nValue = std::max(m_nValue, min); Invalidate(); }
int CProgressUI::GetMaxValue() const { Lock l(Mutex()); return m_nMax; }
void CProgressUI::SetMaxValue(int max) { Lock l(Mutex()); m_nMax = max; m_nValue = std::min(m_nValue, max); Invalidate(); }
int CProgressUI::GetValue() const { Lock l(Mutex()); return m_nValue; }
void CProgressUI::SetValue(int value) {
    Lock l(Mutex());
    // std::clamp needs ordered bounds, so while the minimum is above the maximum the value is
    // stored as given.
    m_nValue = m_nMax >= m_nMin ? std::clamp(value, m_nMin, m_nMax) : value;
    Invalidate();
}
DWORD CProgressUI::GetForeColor() const { Lock l(Mutex()); return m_dwForeColor; }
void CProgressUI::SetForeColor(DWORD color) { Lock l(Mutex()); m_dwForeColor = color; Invalidate(); }

LPCTSTR CSliderUI::GetClass() const { return L"SliderUI"; }
void* CSliderUI::GetInterface(LPCTSTR name) {
    if (Is(name, L"Slider")) return this;
    return CProgressUI::GetInterface(name);
}
UINT CSliderUI::GetControlFlags() const { return IsEnabled() ? UIFLAG_SETCURSOR : 0; }

void CSliderUI::SetAttribute(LPCTSTR pName, LPCTSTR pValue) {
    const std::wstring name = ui::ToLower(pName ? pName : L"");
    const std::wstring value = pValue ? pValue : L"";
    if (name == L"step") SetChangeStep(static_cast<int>(ui::ParseLong(value)));
    else if (name == L"thumbsize") SetThumbSize(ui::ParseSize(value));
    CProgressUI::SetAttribute(pName, pValue);
}

int CSliderUI::GetChangeStep() const { Lock l(Mutex()); return m_nStep; }
// At least 1, since a step of 0 would make wheel and keys do nothing and a negative one would
// reverse them.
void CSliderUI::SetChangeStep(int step) { Lock l(Mutex()); m_nStep = std::max(1, step); }
SIZE CSliderUI::GetThumbSize() const { Lock l(Mutex()); return m_szThumb; }
void CSliderUI::SetThumbSize(SIZE size) { Lock l(Mutex()); m_szThumb = size; }

// Maps the thumb's centre to a value. The centre can travel only the control's length minus the
// thumb's, hence the half-thumb offset. With a width of 110, a thumb of 10 and the range 0 to 100,
// a pointer 55 from the left edge gives (55 - 5) * 100 / 100 = 50.
int CSliderUI::ValueFromPoint(POINT pt) const {
    Lock l(Mutex());
    const long range = static_cast<long>(m_nMax) - m_nMin;
    // An empty or reversed range ends here, which also keeps the bounds ordered for the clamp
    // below.
    if (range <= 0) return m_nMin;
    long v;
    if (m_bHorizontal) {
        long track = m_rcItem.Width() - m_szThumb.cx;
        if (track <= 0) return m_nMin;
        // Multiplying before dividing keeps the fraction that integer division would otherwise
        // drop.
        v = m_nMin + (pt.x - m_rcItem.left - m_szThumb.cx / 2) * range / track;
    } else {
        long track = m_rcItem.Height() - m_szThumb.cy;
        if (track <= 0) return m_nMin;
        // Measured from the bottom edge, so a vertical slider grows upwards.
        v = m_nMin + (m_rcItem.bottom - pt.y - m_szThumb.cy / 2) * range / track;
    }
    // A drag may leave the control, so positions beyond the track end at the nearest bound.
    return static_cast<int>(std::clamp<long>(v, m_nMin, m_nMax));
}

bool CSliderUI::ChangeValue(int value) {
    Lock l(Mutex());
    int old = m_nValue;
    SetValue(value);
    // Compares after clamping: a step up at the maximum counts as no change, and wheel or keys
    // then send nothing.
    return m_nValue != old;
}

void CSliderUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK: {
        if (!IsEnabled()) return;
        { Lock l(Mutex()); m_bCaptured = true; }
        if (ChangeValue(ValueFromPoint(event.ptMouse))) SendNotify(DUI_MSGTYPE_MOVEVALUECHANGED);
        return;
    }
    case UIEVENT_MOUSEMOVE: {
        bool captured;
        { Lock l(Mutex()); captured = m_bCaptured; }
        if (captured && ChangeValue(ValueFromPoint(event.ptMouse))) SendNotify(DUI_MSGTYPE_MOVEVALUECHANGED);
        return;
    }
    case UIEVENT_BUTTONUP: {
        bool captured;
        { Lock l(Mutex()); captured = m_bCaptured; m_bCaptured = false; }
        if (!captured) return;
        // The final value is announced even if this last position changed nothing, because the
        // moves before it sent only "movevaluechanged".
        ChangeValue(ValueFromPoint(event.ptMouse));
        SendNotify(DUI_MSGTYPE_VALUECHANGED);
        return;
    }
    case UIEVENT_SCROLLWHEEL: {
        if (!IsEnabled()) return;
        const int step = GetChangeStep();
        // A positive wheel delta (high word) moves up.
        const auto delta = static_cast<std::int16_t>(HiWord(event.wParam));
        if (ChangeValue(GetValue() + (delta > 0 ? step : -step))) SendNotify(DUI_MSGTYPE_VALUECHANGED);
        return;
    }
    case UIEVENT_KEYDOWN: {
        if (!IsEnabled()) return;
        const int step = GetChangeStep();
        int target = GetValue();
        // Keys other than left and right break out of the switch and reach the base class.
        if (event.chKey == VK_LEFT) target -= step;
        else if (event.chKey == VK_RIGHT) target += step;
        else break;
        if (ChangeValue(target)) SendNotify(DUI_MSGTYPE_VALUECHANGED);
        return;
    }
    default:
        break;
    }
    CProgressUI::DoEvent(event);
}
