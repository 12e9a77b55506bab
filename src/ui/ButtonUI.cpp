/*
 * Implements the text controls and the clickable ones built on them; a class handles what it knows
 * and passes the rest to its base. A mouse release or a key press goes through DoEvent to
 * Activate, which sends the click. An option then changes its selection, has the paint manager
 * clear its group peers, shows its bound tab page and sends the change notification. Shared state
 * is guarded by the control's recursive mutex, and the mouse click and the selection change are
 * announced after the lock taken here is released.
 */
#include "ui/ButtonUI.h"

#include "ui/ContainerUI.h"
#include "ui/PaintManagerUI.h"

#include <algorithm>

namespace {
using Lock = std::lock_guard<std::recursive_mutex>;
// Compares the text, not the pointers; a null name matches nothing.
bool Is(LPCTSTR name, const wchar_t* what) { return name && std::wstring_view(name) == what; }
} // namespace

// ---- CLabelUI --------------------------------------------------------------

LPCTSTR CLabelUI::GetClass() const { return L"LabelUI"; }
// A class answers to its own name and then asks its base, so a check box also answers to Option,
// Button and Label.
void* CLabelUI::GetInterface(LPCTSTR name) {
    if (Is(name, L"Label")) return this;
    return CControlUI::GetInterface(name);
}

// Names match in any letter case and null counts as empty text. Padding and the disabled colour
// end here, stored under the lowercase name; align and valign still go on to the base class.
void CLabelUI::SetAttribute(LPCTSTR pName, LPCTSTR pValue) {
    const std::wstring name = ui::ToLower(pName ? pName : L"");
    const std::wstring value = pValue ? pValue : L"";
    if (name == L"textpadding") {
        SetTextPadding(ui::ParseRect(value));
        Lock l(Mutex());
        m_attributes[name] = value;
        return;
    }
    if (name == L"disabledtextcolor") {
        SetDisabledTextColor(ui::ParseColor(value));
        Lock l(Mutex());
        m_attributes[name] = value;
        return;
    }
    if (name == L"align" || name == L"valign") {
        Lock l(Mutex());
        if (value == L"center") m_uTextStyle |= 0x1;
        else if (value == L"right") m_uTextStyle |= 0x2;
        else if (value == L"vcenter") m_uTextStyle |= 0x4;
        else if (value == L"bottom") m_uTextStyle |= 0x8;
    }
    CControlUI::SetAttribute(pName, pValue);
}

// With the 12 fallback a character is 12 * 6 / 10 = 7 wide after integer division, so five
// characters with padding 8 on both sides give 35 + 16 = 51 by 16. The max keeps tiny fonts from
// measuring zero.
SIZE CLabelUI::EstimateSize(SIZE) {
    Lock l(Mutex());
    int fontSize = 12;
    if (auto* pm = GetManager()) {
        // A negative m_iFont means the manager's default font; with no manager or no such font the
        // size stays 12.
        if (auto* f = pm->GetFontInfo(m_iFont < 0 ? pm->GetDefaultFontIndex() : m_iFont)) fontSize = f->iSize;
    }
    const long charWidth = std::max(1, fontSize * 6 / 10);
    SIZE sz;
    sz.cx = static_cast<long>(m_sText.GetLength()) * charWidth + m_rcTextPadding.left + m_rcTextPadding.right;
    sz.cy = m_cxyFixed.cy > 0 ? m_cxyFixed.cy : fontSize + 4;
    return sz;
}

RECT CLabelUI::GetTextPadding() const { Lock l(Mutex()); return m_rcTextPadding; }
void CLabelUI::SetTextPadding(RECT rc) { Lock l(Mutex()); m_rcTextPadding = rc; Invalidate(); }
UINT CLabelUI::GetTextStyle() const { Lock l(Mutex()); return m_uTextStyle; }
DWORD CLabelUI::GetDisabledTextColor() const { Lock l(Mutex()); return m_dwDisabledTextColor; }
void CLabelUI::SetDisabledTextColor(DWORD color) { Lock l(Mutex()); m_dwDisabledTextColor = color; Invalidate(); }

LPCTSTR CTextUI::GetClass() const { return L"TextUI"; }
void* CTextUI::GetInterface(LPCTSTR name) {
    if (Is(name, L"Text")) return this;
    return CLabelUI::GetInterface(name);
}

// ---- CButtonUI -------------------------------------------------------------

LPCTSTR CButtonUI::GetClass() const { return L"ButtonUI"; }
void* CButtonUI::GetInterface(LPCTSTR name) {
    if (Is(name, L"Button")) return this;
    return CLabelUI::GetInterface(name);
}
UINT CButtonUI::GetControlFlags() const { return IsEnabled() ? UIFLAG_TABSTOP | UIFLAG_SETCURSOR : 0; }

// The base class may refuse, and then no click is sent and derived classes stop as well.
bool CButtonUI::Activate() {
    if (!CControlUI::Activate()) return false;
    SendNotify(DUI_MSGTYPE_CLICK);
    return true;
}

void CButtonUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    // Windows sends a double-click message in place of the second press, so it has to arm the
    // button too or every other fast click would be lost.
    case UIEVENT_DBLCLICK: {
        Lock l(Mutex());
        if (m_bEnabled) m_bPushed = true;
        Invalidate();
        return;
    }
    case UIEVENT_MOUSEMOVE:
        return;
    // A click needs both a press that began on this button and a release inside its rectangle; a
    // release elsewhere only clears the pushed state.
    case UIEVENT_BUTTONUP: {
        bool activate = false;
        {
            Lock l(Mutex());
            if (m_bPushed) {
                m_bPushed = false;
                activate = m_rcItem.Contains(event.ptMouse);
                Invalidate();
            }
        }
        // Called after the inner block has released the lock, so click handlers do not run under
        // the lock taken here.
        if (activate) Activate();
        return;
    }
    case UIEVENT_KEYDOWN:
        if (IsEnabled() && (event.chKey == VK_SPACE || event.chKey == VK_RETURN)) {
            Activate();
            return;
        }
        break;
    // Only the hot state ends here. m_bPushed stays set, so dragging out, back in and releasing
    // still clicks.
    case UIEVENT_MOUSELEAVE: {
        Lock l(Mutex());
        m_bHot = false;
        Invalidate();
        return;
    }
    default:
        break;
    }
    CLabelUI::DoEvent(event);
}

void CButtonUI::SetAttribute(LPCTSTR pName, LPCTSTR pValue) {
    const std::wstring name = ui::ToLower(pName ? pName : L"");
    if (name == L"hottextcolor") SetHotTextColor(ui::ParseColor(pValue ? pValue : L""));
    else if (name == L"pushedtextcolor") SetPushedTextColor(ui::ParseColor(pValue ? pValue : L""));
    CLabelUI::SetAttribute(pName, pValue);
}

DWORD CButtonUI::GetHotTextColor() const { Lock l(Mutex()); return m_dwHotTextColor; }
void CButtonUI::SetHotTextColor(DWORD color) { Lock l(Mutex()); m_dwHotTextColor = color; }
DWORD CButtonUI::GetPushedTextColor() const { Lock l(Mutex()); return m_dwPushedTextColor; }
void CButtonUI::SetPushedTextColor(DWORD color) { Lock l(Mutex()); m_dwPushedTextColor = color; }

// ---- COptionUI -------------------------------------------------------------

COptionUI::~COptionUI() = default;

LPCTSTR COptionUI::GetClass() const { return L"OptionUI"; }
void* COptionUI::GetInterface(LPCTSTR name) {
    if (Is(name, L"Option")) return this;
    return CButtonUI::GetInterface(name);
}

void COptionUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
    CButtonUI::SetManager(manager, parent, init);
}

// The click goes out first, then the state changes. A grouped option can only be switched on by a
// click, so clicking the selected one again changes nothing; one without a group toggles.
bool COptionUI::Activate() {
    if (!CButtonUI::Activate()) return false;
    if (!GetGroup().IsEmpty()) Selected(true);
    else Selected(!IsSelected());
    return true;
}

// "selected" changes the state without a notification but still shows the bound page, which works
// only if both bind attributes were set before it. Every attribute is also passed on to the base
// class.
void COptionUI::SetAttribute(LPCTSTR pName, LPCTSTR pValue) {
    const std::wstring name = ui::ToLower(pName ? pName : L"");
    const std::wstring value = pValue ? pValue : L"";
    if (name == L"group") SetGroup(value.c_str());
    else if (name == L"selected") Selected(ui::ParseBool(value), false);
    else if (name == L"selectedtextcolor") SetSelectedTextColor(ui::ParseColor(value));
    else if (name == L"selectedbkcolor") SetSelectedBkColor(ui::ParseColor(value));
    else if (name == L"bindtablayoutname") {
        Lock l(Mutex());
        m_sBindTabLayout = value.c_str();
    } else if (name == L"bindtabindex") {
        Lock l(Mutex());
        m_iBindTabIndex = static_cast<int>(ui::ParseLong(value));
    }
    CButtonUI::SetAttribute(pName, pValue);
}

CDuiString COptionUI::GetGroup() const { Lock l(Mutex()); return m_sGroupName; }
// An option that is already selected when it joins a group takes over the selection there, which
// keeps at most one selected per group.
void COptionUI::SetGroup(LPCTSTR groupName) {
    Lock l(Mutex());
    m_sGroupName = groupName ? groupName : L"";
    if (m_bSelected && !m_sGroupName.IsEmpty()) {
        if (auto* pm = GetManager()) pm->DeselectGroupPeers(this);
    }
}

bool COptionUI::IsSelected() const { Lock l(Mutex()); return m_bSelected; }

void COptionUI::Selected(bool selected, bool triggerEvent) {
    {
        Lock l(Mutex());
        // Leaving early on an unchanged state prevents repeated notifications and needless tab
        // switches.
        if (m_bSelected == selected) return;
        m_bSelected = selected;
        if (selected && !m_sGroupName.IsEmpty()) {
            if (auto* pm = GetManager()) pm->DeselectGroupPeers(this);
        }
        Invalidate();
    }
    // The tab page is switched before the notification, so a handler already finds the new page
    // showing.
    if (selected) ShowBoundTab();
    if (triggerEvent) SendNotify(DUI_MSGTYPE_SELECTCHANGED);
}

// The binding is copied under the lock and used after its release, because the search and the page
// change reach into other controls. No manager, an empty name or the default index -1 means there
// is nothing to show.
void COptionUI::ShowBoundTab() {
    CDuiString layout;
    int index;
    {
        Lock l(Mutex());
        layout = m_sBindTabLayout;
        index = m_iBindTabIndex;
    }
    CPaintManagerUI* pm = GetManager();
    if (!pm || layout.IsEmpty() || index < 0) return;
    // A control of that name that does not answer to TabLayout is ignored.
    if (auto* tab = static_cast<CTabLayoutUI*>(pm->FindControl(layout)); tab && tab->GetInterface(L"TabLayout")) tab->SelectItem(index);
}

// Does not go through Selected, so clearing a peer neither sends an event nor starts another round
// of group clearing.
void COptionUI::DeselectQuietly() {
    Lock l(Mutex());
    if (!m_bSelected) return;
    m_bSelected = false;
    Invalidate();
}

DWORD COptionUI::GetSelectedTextColor() const { Lock l(Mutex()); return m_dwSelectedTextColor; }
void COptionUI::SetSelectedTextColor(DWORD color) { Lock l(Mutex()); m_dwSelectedTextColor = color; Invalidate(); }
DWORD COptionUI::GetSelectedBkColor() const { Lock l(Mutex()); return m_dwSelectedBkColor; }
void COptionUI::SetSelectedBkColor(DWORD color) { Lock l(Mutex()); m_dwSelectedBkColor = color; Invalidate(); }

LPCTSTR CCheckBoxUI::GetClass() const { return L"CheckBoxUI"; }
void* CCheckBoxUI::GetInterface(LPCTSTR name) {
    if (Is(name, L"CheckBox")) return this;
    return COptionUI::GetInterface(name);
}
