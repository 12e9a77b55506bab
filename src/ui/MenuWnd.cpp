/*
 * Shows a pop-up menu built from XML and reports the chosen item to the owner window. Init stores
 * the XML, which GetSkinFile hands out, before it creates the window, and then ResizeMenu fits the
 * window to its visible items. A press and release on one item lead to OnItemClick, which closes
 * the menu and then sends the message. Losing the focus or pressing Escape closes it without one.
 */
#include "ui/MenuWnd.h"

#include <algorithm>

namespace {
using Lock = std::lock_guard<std::recursive_mutex>;
constexpr int kDefaultItemHeight = 30;
constexpr int kDefaultMenuWidth = 150;
}

LPCTSTR CMenuUI::GetClass() const { return L"MenuUI"; }
void* CMenuUI::GetInterface(LPCTSTR name) {
    if (name && std::wstring_view(name) == L"Menu") return this;
    return CListUI::GetInterface(name);
}

LPCTSTR CMenuElementUI::GetClass() const { return L"MenuElementUI"; }
void* CMenuElementUI::GetInterface(LPCTSTR name) {
    if (name && std::wstring_view(name) == L"MenuElement") return this;
    return CListContainerElementUI::GetInterface(name);
}

void CMenuElementUI::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_BUTTONDOWN) {
        Lock l(Mutex());
        if (m_bEnabled) m_bPushed = true;
        return;
    }
    if (event.Type == UIEVENT_BUTTONUP) {
        bool chosen;
        {
            Lock l(Mutex());
            // A click counts only when the press began on this item, the item is still enabled and
            // the release lies inside it, so dragging off cancels.
            chosen = m_bPushed && m_bEnabled && m_rcItem.Contains(event.ptMouse);
            m_bPushed = false;
        }
        // Called after the lock has ended, because it sends a message to the owner, whose handler
        // should not run under it.
        if (chosen && m_pMenu) m_pMenu->OnItemClick(this);
        return;
    }
    CListContainerElementUI::DoEvent(event);
}

CMenuWnd::CMenuWnd() = default;
CMenuWnd::~CMenuWnd() = default;

bool CMenuWnd::Init(CMenuElementUI*, LPCTSTR xml, POINT point, CPaintManagerUI* mainManager,
                    std::map<CDuiString, bool>*, DWORD alignment) {
    if (GetHWND()) return false;
    m_xml = xml ? xml : L"";
    m_point = point;
    m_alignment = alignment;
    m_hOwner = mainManager ? mainManager->GetPaintWindow() : nullptr;
    if (!Create(m_hOwner, L"", WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST)) return false;
    ResizeMenu();
    ::ShowWindow(GetHWND(), SW_SHOW);
    BringWindowToTop(GetHWND());
    return true;
}

CMenuUI* CMenuWnd::GetMenuUI() const {
    CControlUI* root = const_cast<CPaintManagerUI&>(m_pm).GetRoot();
    if (!root) return nullptr;
    if (auto* m = static_cast<CMenuUI*>(root->GetInterface(L"Menu"))) return m;
    return nullptr;
}

int CMenuWnd::GetItemCount() const {
    CMenuUI* m = GetMenuUI();
    return m ? m->GetCount() : 0;
}

CControlUI* CMenuWnd::GetItemAt(int index) const {
    CMenuUI* m = GetMenuUI();
    return m ? m->GetItemAt(index) : nullptr;
}

void CMenuWnd::ResizeMenu() {
    CMenuUI* menu = GetMenuUI();
    if (!menu || !GetHWND()) return;
    long width = menu->GetFixedWidth() > 0 ? menu->GetFixedWidth() : kDefaultMenuWidth;
    RECT inset = menu->GetInset();
    long height = inset.top + inset.bottom;
    for (int i = 0; i < menu->GetCount(); ++i) {
        CControlUI* item = menu->GetItemAt(i);
        if (!item->IsVisible()) continue;
        height += item->GetFixedHeight() > 0 ? item->GetFixedHeight() : kDefaultItemHeight;
    }
    long x = m_point.x, y = m_point.y;
    // With right and bottom alignment the point is the lower right corner: (500, 400) and a menu
    // of 150 by 90 put its top left at (350, 310).
    if (m_alignment & eMenuAlignment_Right) x -= width;
    if (m_alignment & eMenuAlignment_Bottom) y -= height;
    // A menu opened near a screen edge (the tray's corner) stays wholly on the
    // work area, as far as it fits.
    const RECT work = GetWorkArea();
    // At x = 1900, with width 150 and a right edge of 1920, this gives 1770. The outer max wins
    // for a menu larger than the work area, so its left and top stay in view.
    x = std::max(work.left, std::min(x, work.right - width));
    y = std::max(work.top, std::min(y, work.bottom - height));
    MoveWindow(GetHWND(), x, y, width, height);
    m_pm.SetClientSize(static_cast<int>(width), static_cast<int>(height));
}

CControlUI* CMenuWnd::CreateControl(LPCTSTR pstrClass) {
    std::wstring_view tag = pstrClass ? pstrClass : L"";
    if (tag == L"Menu") return new CMenuUI;
    if (tag == L"MenuElement") {
        auto* e = new CMenuElementUI(this);
        e->SetFixedHeight(kDefaultItemHeight);
        return e;
    }
    return nullptr;
}

LRESULT CMenuWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled) {
    bHandled = false;
    if (uMsg == WM_KILLFOCUS || (uMsg == WM_KEYDOWN && wParam == VK_ESCAPE)) Close(0);
    return 0;
}

void CMenuWnd::OnItemClick(CMenuElementUI* item) {
    // The name and the owner are copied before Close, so the send needs neither the item nor the
    // menu. SendMessage returns after the owner has handled the message, which keeps the pointer
    // valid for that time.
    const std::wstring name = item->GetName().str();
    HWND owner = m_hOwner;
    Close(0);
    if (owner) ::SendMessage(owner, WM_MenuClick, reinterpret_cast<WPARAM>(name.c_str()), 0);
}
