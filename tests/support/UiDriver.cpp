/*
 * Turns a test's gestures into mouse and key messages. The gestures that take a name look the
 * control up, give false for a missing or hidden one, and pass through Send, the one route for
 * messages. Select is the exception: it calls the control's own interface and sends no message.
 */
#include "support/UiDriver.h"

#include "platform/Window.h"

namespace testsupport {

POINT UiDriver::CenterOf(CControlUI* control) const {
    RECT rc = control->GetPos();
    // Halves round down: left 10 and width 25 give x = 22.
    return POINT{rc.left + rc.Width() / 2, rc.top + rc.Height() / 2};
}

LRESULT UiDriver::Send(UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND hwnd = pm_.GetPaintWindow();
    if (hwnd && IsWindow(hwnd)) return SendMessage(hwnd, msg, wParam, lParam);
    LRESULT r = 0;
    // Without a live window the paint manager gets the message directly, so no window handler sees
    // it first.
    pm_.MessageHandler(msg, wParam, lParam, r);
    return r;
}

bool UiDriver::Click(LPCTSTR name) { return Click(Find(name)); }

bool UiDriver::Click(CControlUI* control) {
    if (!control || !control->IsVisible()) return false;
    ClickAt(CenterOf(control));
    return true;
}

void UiDriver::ClickAt(POINT pt) {
    const LPARAM lp = MakeLParam(pt.x, pt.y);
    // The pointer arrives before the press, as with a real mouse. The 1 in the press is the left
    // button's held flag; the release carries 0.
    Send(WM_MOUSEMOVE, 0, lp);
    Send(WM_LBUTTONDOWN, 1, lp);
    Send(WM_LBUTTONUP, 0, lp);
}

bool UiDriver::RightClick(LPCTSTR name) {
    CControlUI* c = Find(name);
    if (!c || !c->IsVisible()) return false;
    const POINT pt = CenterOf(c);
    const LPARAM lp = MakeLParam(pt.x, pt.y);
    Send(WM_RBUTTONDOWN, 2, lp);
    Send(WM_RBUTTONUP, 0, lp);
    return true;
}

bool UiDriver::DoubleClick(LPCTSTR name) {
    CControlUI* c = Find(name);
    if (!c || !c->IsVisible()) return false;
    const POINT pt = CenterOf(c);
    const LPARAM lp = MakeLParam(pt.x, pt.y);
    Send(WM_LBUTTONDOWN, 1, lp);
    Send(WM_LBUTTONUP, 0, lp);
    // The second press of a double click comes as this message in place of another WM_LBUTTONDOWN.
    Send(WM_LBUTTONDBLCLK, 1, lp);
    Send(WM_LBUTTONUP, 0, lp);
    return true;
}

void UiDriver::MoveTo(POINT pt) { Send(WM_MOUSEMOVE, 0, MakeLParam(pt.x, pt.y)); }

void UiDriver::Drag(POINT from, POINT to) {
    Send(WM_MOUSEMOVE, 0, MakeLParam(from.x, from.y));
    Send(WM_LBUTTONDOWN, 1, MakeLParam(from.x, from.y));
    // The held flag makes this move a drag and not a hover.
    Send(WM_MOUSEMOVE, 1, MakeLParam(to.x, to.y));
    Send(WM_LBUTTONUP, 0, MakeLParam(to.x, to.y));
}

void UiDriver::Type(const std::wstring& text) {
    for (wchar_t ch : text) {
        // Each line break is a key press without a character: "ab\n" sends two WM_CHAR and one
        // Return down and up.
        if (ch == L'\r' || ch == L'\n') PressKey(VK_RETURN);
        else if (ch == L'\b') PressKey(VK_BACK);
        else Send(WM_CHAR, static_cast<WPARAM>(ch), 0);
    }
}

bool UiDriver::TypeInto(LPCTSTR name, const std::wstring& text) {
    if (!Click(name)) return false;
    Type(text);
    return true;
}

bool UiDriver::Select(LPCTSTR name, int index) {
    CControlUI* c = Find(name);
    // Stricter than the clicks: a disabled control is refused too, since no input path is there to
    // do it.
    if (!c || !c->IsVisible() || !c->IsEnabled()) return false;
    if (auto* owner = static_cast<IListOwnerUI*>(c->GetInterface(L"IListOwner"))) return owner->SelectItem(index, false, true);
    if (auto* tab = static_cast<CTabLayoutUI*>(c->GetInterface(L"TabLayout"))) return tab->SelectItem(index, true);
    return false;
}

void UiDriver::PressKey(WPARAM vk) {
    Send(WM_KEYDOWN, vk, 0);
    Send(WM_KEYUP, vk, 0);
}

} // namespace testsupport
