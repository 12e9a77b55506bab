#include "shell/MsgWnd.h"

CDuiString CMsgWnd::GetSkinFile() {
    if (skinKind == 1) return L"msg.xml";
    if (skinKind == 2) return L"msg3.xml";
    return L"msg2.xml";
}

void CMsgWnd::OnFinalMessage(HWND hWnd) {
    WindowImplBase::OnFinalMessage(hWnd);
    delete this;
}
