#pragma once
// Single-line text entry. Typing goes to the end of the text; Backspace removes
// the last character; Return sends "return"; every change by the user sends
// "textchanged". SetText never notifies.
#include "ui/ButtonUI.h"

class CEditUI : public CLabelUI {
public:
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;
    UINT GetControlFlags() const override;
    void SetAttribute(LPCTSTR name, LPCTSTR value) override;
    void DoEvent(TEventUI& event) override;

    int GetMaxChar() const;
    void SetMaxChar(int max);
    bool IsReadOnly() const;
    void SetReadOnly(bool readOnly);
    bool IsPasswordMode() const;
    void SetPasswordMode(bool password);
    bool IsNumberOnly() const;
    void SetNumberOnly(bool numberOnly);
    CDuiString GetTipValue() const;
    void SetTipValue(LPCTSTR tip);

private:
    int m_iMaxChar = 255;
    bool m_bReadOnly = false;
    bool m_bPasswordMode = false;
    bool m_bNumberOnly = false;
    CDuiString m_sTipValue;
};
