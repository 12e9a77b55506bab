#pragma once
// Pop-up menus built from XML: <Menu> (optionally inside <Window>) holding
// <MenuElement name=".." text=".."/> items. A chosen item is sent to the owner
// window as WM_MenuClick with wParam = (const wchar_t*) the item's name, valid
// while the owner handles the message, and lParam 0; the menu then closes. The
// menu object belongs to its creator: it never deletes itself.
#include "ui/ListUI.h"
#include "ui/WindowImplBase.h"

#include <map>

enum MenuAlignment : DWORD {
    eMenuAlignment_Left = 1 << 1,
    eMenuAlignment_Top = 1 << 2,
    eMenuAlignment_Right = 1 << 3,
    eMenuAlignment_Bottom = 1 << 4,
};

class CMenuWnd;

class CMenuUI : public CListUI {
public:
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;
};

class CMenuElementUI : public CListContainerElementUI {
public:
    explicit CMenuElementUI(CMenuWnd* menu = nullptr) : m_pMenu(menu) {}
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;
    void DoEvent(TEventUI& event) override;
private:
    CMenuWnd* m_pMenu;
};

class CMenuWnd : public WindowImplBase {
public:
    CMenuWnd();
    ~CMenuWnd() override;

    // Builds and shows the menu; point is in screen coordinates and is the
    // corner named by the alignment (left + top: the menu's top-left corner).
    bool Init(CMenuElementUI* ownerElement, LPCTSTR xml, POINT point, CPaintManagerUI* mainManager,
              std::map<CDuiString, bool>* checkInfo = nullptr,
              DWORD alignment = eMenuAlignment_Left | eMenuAlignment_Top);
    CMenuUI* GetMenuUI() const;
    int GetItemCount() const;
    CControlUI* GetItemAt(int index) const;
    // Sizes the window to its visible items.
    void ResizeMenu();
    HWND GetOwnerHWND() const { return m_hOwner; }

    LPCTSTR GetWindowClassName() const override { return L"MenuWnd"; }
    CDuiString GetSkinFile() override { return m_xml; }
    CControlUI* CreateControl(LPCTSTR pstrClass) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

    void OnItemClick(CMenuElementUI* item);

private:
    CDuiString m_xml;
    HWND m_hOwner = nullptr;
    POINT m_point{};
    DWORD m_alignment = eMenuAlignment_Left | eMenuAlignment_Top;
};
