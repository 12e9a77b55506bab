#pragma once
// The program's message box. Its behaviour comes with the shared pop-ups; the
// main window only keeps a pointer to the one it shows.
#include "ui/WindowImplBase.h"

class CMsgWnd : public WindowImplBase {
public:
    int noDeviceMode = 0;
    int skinKind = 0;
    int quitOnConfirm = 0;
    CControlUI* closeButton = nullptr;

    LPCTSTR GetWindowClassName() const override { return L"MsgWnd"; }
    // 1 "msg.xml", 2 "msg3.xml", anything else "msg2.xml".
    CDuiString GetSkinFile() override;
    void OnFinalMessage(HWND hWnd) override;
};
