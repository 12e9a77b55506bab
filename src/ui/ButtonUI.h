#pragma once
// Text controls and the clickable ones: labels, buttons, options, check boxes.
#include "ui/ControlUI.h"

class CLabelUI : public CControlUI {
public:
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;
    void SetAttribute(LPCTSTR name, LPCTSTR value) override;
    // Deterministic headless measure: every character is as wide as 6/10 of the
    // font's size; the height is the fixed height or the font's size plus 4.
    SIZE EstimateSize(SIZE available) override;
    RECT GetTextPadding() const;
    void SetTextPadding(RECT rc);
    UINT GetTextStyle() const;
    DWORD GetDisabledTextColor() const;
    void SetDisabledTextColor(DWORD color);

protected:
    RECT m_rcTextPadding{};
    UINT m_uTextStyle = 0;
    DWORD m_dwDisabledTextColor = 0;
};

class CTextUI : public CLabelUI {
public:
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;
};

// "click" on button-up over the button that was pressed, or Space/Return while focused.
class CButtonUI : public CLabelUI {
public:
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;
    UINT GetControlFlags() const override;
    bool Activate() override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR name, LPCTSTR value) override;

    CDuiString GetNormalImage() const { return GetImage(L"normalimage"); }
    void SetNormalImage(LPCTSTR v) { SetImage(L"normalimage", v); }
    CDuiString GetHotImage() const { return GetImage(L"hotimage"); }
    void SetHotImage(LPCTSTR v) { SetImage(L"hotimage", v); }
    CDuiString GetPushedImage() const { return GetImage(L"pushedimage"); }
    void SetPushedImage(LPCTSTR v) { SetImage(L"pushedimage", v); }
    CDuiString GetDisabledImage() const { return GetImage(L"disabledimage"); }
    CDuiString GetForeImage() const { return GetImage(L"foreimage"); }
    void SetForeImage(LPCTSTR v) { SetImage(L"foreimage", v); }
    DWORD GetHotTextColor() const;
    void SetHotTextColor(DWORD color);
    DWORD GetPushedTextColor() const;
    void SetPushedTextColor(DWORD color);

protected:
    DWORD m_dwHotTextColor = 0;
    DWORD m_dwPushedTextColor = 0;
};

// A selectable button; options of one group (in one paint manager) exclude each
// other. "selectchanged" is sent only when the state really changes, and only
// for the option that changed.
class COptionUI : public CButtonUI {
public:
    ~COptionUI() override;
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;
    void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override;
    bool Activate() override;
    void SetAttribute(LPCTSTR name, LPCTSTR value) override;

    CDuiString GetGroup() const;
    void SetGroup(LPCTSTR groupName);
    bool IsSelected() const;
    virtual void Selected(bool selected, bool triggerEvent = true);
    // Selects the tab layout page named by the bind attributes, when there is one.
    void ShowBoundTab();

    CDuiString GetSelectedImage() const { return GetImage(L"selectedimage"); }
    void SetSelectedImage(LPCTSTR v) { SetImage(L"selectedimage", v); }
    CDuiString GetSelectedHotImage() const { return GetImage(L"selectedhotimage"); }
    DWORD GetSelectedTextColor() const;
    void SetSelectedTextColor(DWORD color);
    DWORD GetSelectedBkColor() const;
    void SetSelectedBkColor(DWORD color);

protected:
    // Clears the flag without any notification (a group peer was selected).
    friend class CPaintManagerUI;
    void DeselectQuietly();

    CDuiString m_sGroupName;
    // "bindtablayoutname" / "bindtabindex": the tab layout page the option shows when selected.
    CDuiString m_sBindTabLayout;
    int m_iBindTabIndex = -1;
    bool m_bSelected = false;
    DWORD m_dwSelectedTextColor = 0;
    DWORD m_dwSelectedBkColor = 0;
};

// The click notification comes before the state toggles.
class CCheckBoxUI : public COptionUI {
public:
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;
    bool GetCheck() const { return IsSelected(); }
    void SetCheck(bool check, bool triggerEvent = true) { Selected(check, triggerEvent); }
};
