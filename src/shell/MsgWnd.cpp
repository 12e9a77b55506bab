/*
 * Runs the message box from creation to self-deletion. CreateBox builds the window, the two public
 * functions fill in its texts, and clicks arrive through Notify in OnClick, which closes the box
 * with 1 for confirm or 0 otherwise. Some confirms also end the program by way of the owner
 * window. OnFinalMessage deletes the object, so callers must not use the pointer once the window
 * may be gone.
 */
#include "shell/MsgWnd.h"

#include "messages/CustomMessages.h"
#include "ui/UiLib.h"

namespace {

void SetControlText(CPaintManagerUI& pm, LPCTSTR name, const CDuiString& text) {
    if (text.IsEmpty()) return;
    if (CControlUI* control = pm.FindControl(name)) control->SetText(text);
}

// Creates a box; null when its window could not be built (the object is gone then).
CMsgWnd* CreateBox(HWND parent, int skinKind, DWORD style, DWORD exStyle) {
    auto* box = new CMsgWnd;
    // The skin kind must be set before Create, because GetSkinFile picks the layout from it.
    box->skinKind = skinKind;
    if (!box->Create(parent, L"msgwnd", style, exStyle)) return nullptr;
    box->CenterWindow();
    return box;
}

} // namespace

CMsgWnd::CMsgWnd() = default;
CMsgWnd::~CMsgWnd() = default;

CDuiString CMsgWnd::GetSkinFile() {
    if (skinKind == 1) return L"msg.xml";
    if (skinKind == 2) return L"msg3.xml";
    return L"msg2.xml";
}

void CMsgWnd::OnFinalMessage(HWND hWnd) {
    WindowImplBase::OnFinalMessage(hWnd);
    delete this;
}

void CMsgWnd::InitWindow() { closeButton = m_pm.FindControl(L"closebtn"); }

LRESULT CMsgWnd::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
    // System commands go straight to HandleCustomMessage, which leaves bHandled false, so they
    // count as not handled here.
    return HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}

LRESULT CMsgWnd::HandleCustomMessage(UINT, WPARAM, LPARAM, bool& bHandled) {
    bHandled = false;
    return 0;
}

void CMsgWnd::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_CLICK) {
        // Clicks stop here and do not reach the base class; all other notifications do.
        OnClick(msg);
        return;
    }
    WindowImplBase::Notify(msg);
}

void CMsgWnd::OnClick(TNotifyUI& msg) {
    if (!msg.pSender) return;
    const CDuiString name = msg.pSender->GetName();
    if (name.CompareNoCase(L"closebtn") == 0) {
        // The main window closes its no-device box itself and hides to the tray.
        if (skinKind == 2) ::SendMessage(GetOwnerWindow(m_hWnd), WM_NoDeviceBoxClosed, 0, 0);
        else Close(0);
    } else if (name.CompareNoCase(L"confirm_btn") == 0) {
        // The close is requested first, with 1 as the result, and the exit steps follow while the
        // box's window handle is still needed to find its owner.
        Close(1);
        bool exit = noDeviceMode == 1;
        if (quitOnConfirm) {
            // Cleared before the exit is requested, so that the flag acts only once.
            quitOnConfirm = 0;
            exit = true;
        }
        if (exit) RequestProgramExit();
    } else if (name.CompareNoCase(L"cancel_btn") == 0) {
        Close(0);
    }
}

void CMsgWnd::RequestProgramExit() {
    // The owner's WM_CLOSE runs its exit steps and posts the quit; it may
    // destroy the owner, never this box (whose own close is already queued).
    HWND owner = GetOwnerWindow(m_hWnd);
    if (owner && IsWindow(owner)) ::SendMessage(owner, WM_CLOSE, 0, 0);
    // Covers a box without an owner, and an owner whose WM_CLOSE did not post a quit; the check
    // avoids posting a second one.
    if (!QuitPosted()) PostQuitMessage(0);
}

void CMsgWnd::SetTitle(const CDuiString& text) { SetControlText(m_pm, L"MessageTitle", text); }

void CMsgWnd::SetMessage(const CDuiString& text) {
    if (text.IsEmpty()) return;
    if (skinKind != 2) {
        SetControlText(m_pm, L"MessageText", text);
        return;
    }
    // Skin 2 has two text controls in place of MessageText. The mode chooses which one gets the
    // text and is shown while the other is hidden; with any mode but 1 or 2 nothing changes.
    LPCTSTR shown = nullptr;
    LPCTSTR hidden = nullptr;
    if (noDeviceMode == 1) {
        shown = L"MessageTextNoDevice";
        hidden = L"MessageTextWirelessUnconnect";
    } else if (noDeviceMode == 2) {
        shown = L"MessageTextWirelessUnconnect";
        hidden = L"MessageTextNoDevice";
    } else {
        return;
    }
    if (CControlUI* control = m_pm.FindControl(shown)) {
        control->SetText(text);
        control->SetVisible(true);
    }
    if (CControlUI* control = m_pm.FindControl(hidden)) control->SetVisible(false);
}

int ShowMessageBox(HWND parent, const CDuiString& title, const CDuiString& text, int skinKind,
                   const CDuiString& confirmCaption, const CDuiString& cancelCaption) {
    CMsgWnd* box = CreateBox(parent, skinKind, WS_POPUP | WS_CLIPCHILDREN, WS_EX_TOOLWINDOW);
    if (!box) return 0;
    box->SetTitle(title);
    box->SetMessage(text);
    SetControlText(box->GetPaintManager(), L"confirm_btn", confirmCaption);
    SetControlText(box->GetPaintManager(), L"cancel_btn", cancelCaption);
    // The handle is copied before the modal loop because the object deletes itself with its
    // window, often before ShowModal returns.
    HWND hwnd = box->GetHWND();
    const UINT result = box->ShowModal();
    // The box is gone unless a quit ended the loop first; then it goes now,
    // unanswered. Only its handle is used from here on.
    if (IsWindow(hwnd)) {
        DestroyWindow(hwnd);
        return 0;
    }
    // Just the confirm button closes with 1, so every other result counts as not confirmed.
    return result == 1 ? 1 : 0;
}

void ShowMessagePopup(HWND parent, const CDuiString& title, const CDuiString& text, const CDuiString& cancelCaption) {
    // Skin kind 0 selects msg2.xml. No modal loop runs here, so the box lives on until its window
    // is destroyed.
    CMsgWnd* box = CreateBox(parent, 0, WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0);
    if (!box) return;
    box->SetTitle(title);
    box->SetMessage(text);
    SetControlText(box->GetPaintManager(), L"cancel_btn", cancelCaption);
}
