/*
 * A text field that edits only at the end of its text: typed characters are appended and backspace
 * removes the last one. Attributes and setters store the restrictions, and DoEvent checks them for
 * each key. State is read and changed under Mutex(), and events not handled here go on to the
 * label base class.
 */
#include "ui/EditUI.h"

namespace {
using Lock = std::lock_guard<std::recursive_mutex>;
// An exact, case-sensitive match; a null name matches nothing.
bool Is(LPCTSTR name, const wchar_t* what) { return name && std::wstring_view(name) == what; }
} // namespace

LPCTSTR CEditUI::GetClass() const { return L"EditUI"; }
void* CEditUI::GetInterface(LPCTSTR name) {
    if (Is(name, L"Edit")) return this;
    return CLabelUI::GetInterface(name);
}
UINT CEditUI::GetControlFlags() const { return IsEnabled() ? UIFLAG_SETCURSOR | UIFLAG_TABSTOP : 0; }

void CEditUI::SetAttribute(LPCTSTR pName, LPCTSTR pValue) {
    const std::wstring name = ui::ToLower(pName ? pName : L"");
    const std::wstring value = pValue ? pValue : L"";
    if (name == L"readonly") SetReadOnly(ui::ParseBool(value));
    else if (name == L"numberonly") SetNumberOnly(ui::ParseBool(value));
    else if (name == L"password") SetPasswordMode(ui::ParseBool(value));
    else if (name == L"maxchar") SetMaxChar(static_cast<int>(ui::ParseLong(value)));
    else if (name == L"tipvalue") SetTipValue(value.c_str());
    // Reached for the names handled above as well, so the base class sees every attribute.
    CLabelUI::SetAttribute(pName, pValue);
}

void CEditUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
    case UIEVENT_CHAR: {
        const wchar_t ch = event.chKey;
        bool changed = false;
        {
            Lock l(Mutex());
            // Codes below 32 are control characters, such as 8 for backspace and 13 for return;
            // those two keys are handled under UIEVENT_KEYDOWN.
            if (!m_bEnabled || m_bReadOnly || ch < 32) return;
            // Only the digits 0 to 9 pass, so a minus sign or decimal point is dropped.
            if (m_bNumberOnly && (ch < L'0' || ch > L'9')) return;
            // With a limit of 3 and "abc" present, a further character is ignored and no
            // notification goes out.
            if (m_sText.GetLength() >= m_iMaxChar) return;
            m_sText += ch;
            changed = true;
            Invalidate();
        }
        // Sent once the block above has released its lock, so this function no longer holds the
        // mutex itself.
        if (changed) SendNotify(DUI_MSGTYPE_TEXTCHANGED);
        return;
    }
    case UIEVENT_KEYDOWN: {
        if (event.chKey == VK_RETURN) {
            SendNotify(DUI_MSGTYPE_RETURN);
            return;
        }
        if (event.chKey == VK_BACK) {
            {
                Lock l(Mutex());
                // The empty check also protects pop_back, which is undefined on an empty string.
                if (!m_bEnabled || m_bReadOnly || m_sText.IsEmpty()) return;
                m_sText.str().pop_back();
                Invalidate();
            }
            SendNotify(DUI_MSGTYPE_TEXTCHANGED);
            return;
        }
        return;
    }
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_BUTTONUP:
    case UIEVENT_DBLCLICK:
    case UIEVENT_MOUSEMOVE:
        return;
    default:
        break;
    }
    CLabelUI::DoEvent(event);
}

int CEditUI::GetMaxChar() const { Lock l(Mutex()); return m_iMaxChar; }
// A negative limit becomes 0, which blocks typing. Text already present is not shortened.
void CEditUI::SetMaxChar(int max) { Lock l(Mutex()); m_iMaxChar = max < 0 ? 0 : max; }
bool CEditUI::IsReadOnly() const { Lock l(Mutex()); return m_bReadOnly; }
void CEditUI::SetReadOnly(bool readOnly) { Lock l(Mutex()); m_bReadOnly = readOnly; }
bool CEditUI::IsPasswordMode() const { Lock l(Mutex()); return m_bPasswordMode; }
void CEditUI::SetPasswordMode(bool password) { Lock l(Mutex()); m_bPasswordMode = password; }
bool CEditUI::IsNumberOnly() const { Lock l(Mutex()); return m_bNumberOnly; }
void CEditUI::SetNumberOnly(bool numberOnly) { Lock l(Mutex()); m_bNumberOnly = numberOnly; }
CDuiString CEditUI::GetTipValue() const { Lock l(Mutex()); return m_sTipValue; }
void CEditUI::SetTipValue(LPCTSTR tip) { Lock l(Mutex()); m_sTipValue = tip; }
