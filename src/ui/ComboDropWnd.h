#pragma once
// A combo box's drop-down list: a pop-up window under the box with one row per
// item. A click on a row selects that item in the combo (with its event) and
// closes the list; Escape or losing the focus closes it too.
#include "ui/WindowImplBase.h"

class CComboUI;

class CComboDropWnd : public WindowImplBase {
public:
    // Opens the list for combo below it; null when the combo has no window.
    static CComboDropWnd* Open(CComboUI& combo);

    LPCTSTR GetWindowClassName() const override { return L"ComboDropWnd"; }
    CDuiString GetSkinFile() override { return m_skin; }
    void Notify(TNotifyUI& msg) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    void OnFinalMessage(HWND hWnd) override;
    // The combo is going away: the list forgets it and closes.
    void ComboGone();

private:
    explicit CComboDropWnd(CComboUI& combo) : m_combo(&combo) {}
    CComboUI* m_combo;
    CDuiString m_skin;
};
