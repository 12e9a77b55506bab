#pragma once
// The tip pop-up that shows a key's assignment above it. One is made at
// start-up and lent to the keyboard page; it hides itself when the pointer
// enters it.
#include "ui/WindowImplBase.h"

class CPopTipWnd : public WindowImplBase {
public:
    LPCTSTR GetWindowClassName() const override { return L"PopTipWnd"; }
    CDuiString GetSkinFile() override { return L"poptip.xml"; }
    void InitWindow() override {}
    void Notify(TNotifyUI&) override {}
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

    void SetTipText(const CDuiString& text);
};
