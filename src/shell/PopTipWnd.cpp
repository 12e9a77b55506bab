/*
 * Hides the tip as soon as the mouse moves over it and puts new text into its label.
 */
#include "shell/PopTipWnd.h"

LRESULT CPopTipWnd::HandleCustomMessage(UINT uMsg, WPARAM, LPARAM, bool&) {
    if (uMsg == WM_MOUSEMOVE) ShowWindow(false);
    return 0;
}

void CPopTipWnd::SetTipText(const CDuiString& text) {
    if (CControlUI* label = m_pm.FindControl(L"displaytext")) {
        label->SetText(text);
        label->Invalidate();
    }
}
