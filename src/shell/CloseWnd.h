#pragma once
// The close dialog: hide to the tray or exit, and whether to ask again. Its
// behaviour comes with the tray and close handling; the main window only keeps
// a pointer to the one that is open.
#include "ui/WindowImplBase.h"

class CCloseWnd : public WindowImplBase {
public:
    int closeOption = 0;
    int remind = 0;
    int languageIndex = 0;

    LPCTSTR GetWindowClassName() const override { return L"CloseWnd"; }
    CDuiString GetSkinFile() override { return L"ClosePop.xml"; }
};
