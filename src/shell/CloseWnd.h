#pragma once
// The close dialog: hide to the tray or exit, and whether to ask again. It
// hands the choice to its parent (the main window) as WM_SaveCloseConfig
// twice and WM_CloseChoice, and tells it when its window closes
// (WM_CloseWndClosed), on which the parent deletes it.
#include "ui/WindowImplBase.h"

class CCloseWnd : public WindowImplBase {
public:
    int closeOption = 0;   // 0 hide to the tray, 1 exit
    int remind = 0;        // 1 ask again next time
    int languageIndex = 0;

    LPCTSTR GetWindowClassName() const override { return L"CloseWnd"; }
    CDuiString GetSkinFile() override { return L"ClosePop.xml"; }
    void InitWindow() override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    void Notify(TNotifyUI& msg) override;

private:
    COptionUI* minimize_ = nullptr;
    COptionUI* exit_ = nullptr;
    COptionUI* notRemindAgain_ = nullptr;
};
