#pragma once
// The program's message box, shown modally (ShowMessageBox) or left open
// (ShowMessagePopup). The object deletes itself when its window is destroyed:
// nobody holds on to it except through its window handle, which is never
// reused (the main window keeps its own box that way).
#include "ui/WindowImplBase.h"

class CMsgWnd : public WindowImplBase {
public:
    // With skinKind 2: 1 shows the no-device text, 2 the text for a wireless
    // device that is not connected. 1 also ends the program on confirm.
    int noDeviceMode = 0;
    // 1 "msg.xml", 2 "msg3.xml", anything else "msg2.xml".
    int skinKind = 0;
    // A confirm also ends the program (cleared first).
    int quitOnConfirm = 0;
    CControlUI* closeButton = nullptr;

    CMsgWnd();
    ~CMsgWnd() override;

    LPCTSTR GetWindowClassName() const override { return L"MsgWnd"; }
    void OnFinalMessage(HWND hWnd) override;
    void InitWindow() override;
    void OnClick(TNotifyUI& msg) override;
    CDuiString GetSkinFile() override;
    LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    void Notify(TNotifyUI& msg) override;

    // An empty text leaves the skin's text in place.
    void SetTitle(const CDuiString& text);
    void SetMessage(const CDuiString& text);

private:
    // Ends the program the way the main window's close does, so that its exit
    // steps (profile, tray icon, fonts) run.
    void RequestProgramExit();
};

// Modal box; 1 when confirmed, 0 for every other way out. Empty texts keep the
// skin's texts.
int ShowMessageBox(HWND parent, const CDuiString& title, const CDuiString& text, int skinKind,
                   const CDuiString& confirmCaption, const CDuiString& cancelCaption);
// The box ("msg2.xml") is shown and the call returns at once.
void ShowMessagePopup(HWND parent, const CDuiString& title, const CDuiString& text, const CDuiString& cancelCaption);
