/*
 * Lets the user choose between tray and exit and reports the choice to the owner window.
 * InitWindow looks up the three options, DUI_MSGTYPE_WINDOWINIT shows the creator's values in
 * them, and clicks change only this object's fields. The owner hears of the choice on OkButton
 * alone, so cancelling sends it no settings.
 */
#include "shell/CloseWnd.h"

#include "messages/CustomMessages.h"
#include "ui/UiLib.h"

namespace {
COptionUI* OptionNamed(CPaintManagerUI& pm, const wchar_t* name) {
    CControlUI* c = pm.FindControl(name);
    // Null for a missing name as well as for a control that is not an option, so each use has to
    // check.
    return c ? static_cast<COptionUI*>(c->GetInterface(L"Option")) : nullptr;
}
} // namespace

void CCloseWnd::InitWindow() {
    minimize_ = OptionNamed(m_pm, L"Minimize");
    exit_ = OptionNamed(m_pm, L"Exit");
    notRemindAgain_ = OptionNamed(m_pm, L"NotRemindAgain");
}

void CCloseWnd::Notify(TNotifyUI& msg) {
    const CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
    if (msg.sType == DUI_MSGTYPE_WINDOWINIT) {
        if (minimize_ && exit_) {
            if (closeOption == 1) {
                exit_->Selected(true);
                minimize_->Selected(false);
            } else {
                minimize_->Selected(true);
                exit_->Selected(false);
            }
        }
        // The box shows the reverse of the field: remind 0 appears as ticked.
        if (notRemindAgain_) notRemindAgain_->Selected(remind == 0, false);
        return;
    }
    if (msg.sType != DUI_MSGTYPE_CLICK) return;
    if (name == L"btn_close" || name == L"CancelButton") {
        Close(0);
    } else if (name == L"Minimize") {
        if (minimize_) minimize_->Selected(true);
        if (exit_) exit_->Selected(false);
        closeOption = 0;
    } else if (name == L"Exit") {
        if (minimize_) minimize_->Selected(false);
        if (exit_) exit_->Selected(true);
        closeOption = 1;
    } else if (name == L"NotRemindAgain") {
        // The click comes before the box toggles: ticking it means "do not ask".
        remind = notRemindAgain_ && notRemindAgain_->IsSelected() ? 1 : 0;
    } else if (name == L"OkButton") {
        // Each save message carries one value and -1 in the other place. They are sent, not
        // posted, so the owner has handled both before WM_CloseChoice arrives.
        HWND parent = GetOwnerWindow(m_hWnd);
        if (parent && IsWindow(parent)) {
            ::SendMessage(parent, WM_SaveCloseConfig, static_cast<WPARAM>(closeOption), static_cast<LPARAM>(-1));
            ::SendMessage(parent, WM_SaveCloseConfig, static_cast<WPARAM>(-1), static_cast<LPARAM>(remind));
            ::SendMessage(parent, WM_CloseChoice, 0, 0);
        }
        Close(1);
    }
}

LRESULT CCloseWnd::HandleCustomMessage(UINT uMsg, WPARAM, LPARAM, bool&) {
    if (uMsg == WM_CLOSE) {
        // Posted, because the owner deletes this object on receiving it; a sent message would do
        // so while this handler still runs.
        if (HWND parent = GetOwnerWindow(m_hWnd); parent && IsWindow(parent)) ::PostMessage(parent, WM_CloseWndClosed, 0, 0);
    }
    return 0;
}
