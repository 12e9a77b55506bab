#pragma once
// Drives a window's UI the way a user does: mouse and key messages sent to the
// window, so the window's own message handler sees them before the UI layer.
#include "ui/UiLib.h"

namespace testsupport {

class UiDriver {
public:
    explicit UiDriver(CPaintManagerUI& manager) : pm_(manager) {}

    CControlUI* Find(LPCTSTR name) const { return pm_.FindControl(name); }
    // The centre of a control, in client coordinates.
    POINT CenterOf(CControlUI* control) const;

    // Press and release the left button over the centre of the named control.
    // False when the control does not exist or is not visible.
    bool Click(LPCTSTR name);
    bool Click(CControlUI* control);
    void ClickAt(POINT pt);
    bool RightClick(LPCTSTR name);
    bool DoubleClick(LPCTSTR name);
    void MoveTo(POINT pt);
    // Press at from, move to to, release there.
    void Drag(POINT from, POINT to);

    // Characters to the focused control; Return and Backspace as keys.
    void Type(const std::wstring& text);
    bool TypeInto(LPCTSTR name, const std::wstring& text);
    void PressKey(WPARAM vk);
    // Selects item index of the named list, combo or tab layout, with its event.
    bool Select(LPCTSTR name, int index);

    // The message reaches the window, or the paint manager when there is none.
    LRESULT Send(UINT msg, WPARAM wParam, LPARAM lParam);

private:
    CPaintManagerUI& pm_;
};

} // namespace testsupport
