/*
 * Builds a combo box's drop-down as a skin string and shows it as a pop-up window owned by the
 * combo's window. A clicked row carries its combo index back through Notify, which closes the list
 * and then selects. The window object deletes itself in OnFinalMessage, and the combo pointer is
 * cleared when the combo goes first.
 */
#include "ui/ComboDropWnd.h"

#include "ui/ListUI.h"

#include <algorithm>
#include <cstdio>

namespace {

// Eight digits with the alpha first: 0x20FFFFFF becomes #20FFFFFF.
std::wstring Hex(DWORD argb) {
    wchar_t buf[16];
    std::swprintf(buf, 16, L"#%08X", static_cast<unsigned>(argb));
    return buf;
}

// Item text goes into a double-quoted attribute, where these characters would break the markup.
// Each source character is replaced once, so the ampersands added here are not escaped again.
std::wstring Escaped(const std::wstring& s) {
    std::wstring out;
    for (wchar_t c : s) {
        if (c == L'&') out += L"&amp;";
        else if (c == L'<') out += L"&lt;";
        else if (c == L'>') out += L"&gt;";
        else if (c == L'"') out += L"&quot;";
        else out += c;
    }
    return out;
}

DWORD Attr(CControlUI& c, const wchar_t* name, DWORD fallback) {
    const CDuiString v = c.GetAttribute(name);
    return v.IsEmpty() ? fallback : ui::ParseColor(v.str());
}

} // namespace

CComboDropWnd* CComboDropWnd::Open(CComboUI& combo) {
    CPaintManagerUI* pm = combo.GetManager();
    HWND owner = pm ? pm->GetPaintWindow() : nullptr;
    RECT win{};
    if (!owner || !GetWindowRect(owner, &win)) return nullptr;
    const RECT rc = combo.GetPos();
    // The list looks like the box: its colours, or the dark skin's.
    const DWORD bk = Attr(combo, L"dropbkcolor", combo.GetBkColor() ? combo.GetBkColor() : 0xFF2C3038u);
    const DWORD text = combo.GetTextColor() ? combo.GetTextColor() : 0xFFE6E8ECu;
    const DWORD line = Attr(combo, L"bordercolor", 0xFF30343Cu);
    const DWORD hot = Attr(combo, L"itemhotbkcolor", 0x20FFFFFFu);
    const DWORD selected = Attr(combo, L"itemselectedbkcolor", 0xFF3B8EEAu);
    std::wstring items;
    // Starts with the list's top and bottom inset of 4 each; three rows of 28 then make 92.
    long height = 8;
    for (int i = 0; i < combo.GetCount(); ++i) {
        CControlUI* item = combo.GetItemAt(i);
        if (!item->IsVisible()) continue;
        const long h = item->GetFixedHeight() > 0 ? item->GetFixedHeight() : 28;
        height += h;
        // userdata keeps the item's index in the combo, since skipped hidden items make row
        // numbers differ from it.
        items += L"<ListLabelElement height=\"" + std::to_wstring(h) + L"\" text=\"" + Escaped(item->GetText().str()) +
                 L"\" textpadding=\"8,0,8,0\" userdata=\"" + std::to_wstring(i) + L"\"" +
                 (i == combo.GetCurSel() ? L" selected=\"true\"" : L"") + L"/>";
    }
    if (items.empty()) return nullptr;
    const long width = rc.Width();
    height = std::min(height, 300L);
    auto* wnd = new CComboDropWnd(combo);
    wnd->m_skin = L"<Window size=\"" + std::to_wstring(width) + L"," + std::to_wstring(height) +
                  L"\"><List name=\"combo_list\" bkcolor=\"" + Hex(bk) + L"\" bordercolor=\"" + Hex(line) +
                  L"\" bordersize=\"1\" borderround=\"8,8\" inset=\"4,4,4,4\" itemtextcolor=\"" + Hex(text) +
                  L"\" itemhotbkcolor=\"" + Hex(hot) + L"\" itemselectedbkcolor=\"" + Hex(selected) +
                  L"\" itemselectedtextcolor=\"#FFFFFFFF\">" + items + L"</List></Window>";
    // The combo's rectangle is relative to its window, so the window's screen position is added;
    // the list starts 2 pixels below the box.
    if (!wnd->Create(owner, L"", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, win.left + rc.left, win.top + rc.bottom + 2,
                     width, height)) {
        return nullptr;   // gone with its window
    }
    return wnd;
}

void CComboDropWnd::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_ITEMCLICK && msg.pSender && m_combo) {
        const int index = static_cast<int>(ui::ParseLong(msg.pSender->GetUserData().str()));
        // Close may end in OnFinalMessage deleting this object, so the combo pointer is copied
        // first and no member is touched afterwards.
        CComboUI* combo = m_combo;
        Close(IDOK);
        combo->SelectItem(index, false, true);
        return;
    }
    WindowImplBase::Notify(msg);
}

LRESULT CComboDropWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled) {
    // Left false even when the list closes, so the message still gets its normal handling.
    bHandled = false;
    if (uMsg == WM_KILLFOCUS || (uMsg == WM_KEYDOWN && wParam == VK_ESCAPE)) Close(IDCANCEL);
    return 0;
}

// The combo is told first so that it can drop its pointer, and the delete must stay last.
// Instances therefore have to come from new.
void CComboDropWnd::OnFinalMessage(HWND hWnd) {
    if (m_combo) m_combo->DropWindowGone(this);
    WindowImplBase::OnFinalMessage(hWnd);
    delete this;
}

void CComboDropWnd::ComboGone() {
    // Cleared before closing, otherwise OnFinalMessage would call back into a combo that is going
    // away.
    m_combo = nullptr;
    Close(IDCANCEL);
}
