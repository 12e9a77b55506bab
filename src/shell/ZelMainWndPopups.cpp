#include "shell/ZelMainWnd.h"

#include "shell/MsgWnd.h"

CMsgWnd* CZelMainWnd::LiveMsgWnd() {
    if (msgWnd && msgWndHandle && IsWindow(msgWndHandle)) return msgWnd;
    msgWnd = nullptr;
    msgWndHandle = nullptr;
    return nullptr;
}

void CZelMainWnd::CloseMsgWnd(UINT result) {
    if (CMsgWnd* box = LiveMsgWnd()) box->Close(result);
    msgWnd = nullptr;
    msgWndHandle = nullptr;
}

CMsgWnd* CZelMainWnd::OpenMsgWnd(int skinKind, int noDeviceMode, int quitOnConfirm) {
    CloseMsgWnd(0);
    auto* box = new CMsgWnd;
    box->skinKind = skinKind;
    box->noDeviceMode = noDeviceMode;
    box->quitOnConfirm = quitOnConfirm;
    HWND hwnd = box->Create(m_hWnd, L"msgwnd", WS_POPUP | WS_CLIPCHILDREN, WS_EX_TOOLWINDOW);
    if (!hwnd) return nullptr;   // the object went with its window
    msgWnd = box;
    msgWndHandle = hwnd;
    return box;
}
