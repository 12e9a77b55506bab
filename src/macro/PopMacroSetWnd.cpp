/*
 * Edits a private copy of one macro step in a pop-up and hands the result to the owner window
 * through a message. ShowStep fills the copy and the controls and must come first, because it also
 * supplies the store that holds the capture hook. A captured key goes straight into the copy,
 * while button, direction, state and delay stay in the controls until Apply reads them. Apply and
 * Cancel share one flag, so the owner gets a single answer from them.
 */
#include "macro/PopMacroSetWnd.h"

#include "macro/KeyConversions.h"
#include "macro/MacroRecorder.h"
#include "macro/MacroStore.h"
#include "messages/CustomMessages.h"
#include "ui/UiLib.h"

#include <algorithm>
#include <cwctype>
#include <string>

namespace {

// Positions in the btn_Modify_ListKeyType list: ShowControlsForKind selects by them and Apply
// compares against them, so they must follow the order of the list's entries.
constexpr int kKindMouse = 0;
constexpr int kKindKey = 1;
constexpr int kKindMove = 2;
constexpr int kTabScan = 15;

// The length test comes first, so the index into b stays in range. Letters are compared one code
// unit at a time.
bool EqualsNoCase(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i]))) return false;
    }
    return true;
}

// A state that is none of the first three gets the right-down text. The two placeholders are
// filled by FillMove and not by a printf call.
const wchar_t* MoveFormat(int state) {
    switch (state) {
    case MACRO_STATE_MOVE_LEFT_UP: return L"[←]:%s,[↑]:%s";
    case MACRO_STATE_MOVE_LEFT_DOWN: return L"[←]:%s,[↓]:%s";
    case MACRO_STATE_MOVE_RIGHT_UP: return L"[→]:%s,[↑]:%s";
    default: return L"[→]:%s,[↓]:%s";
    }
}

// The second search starts after the first placeholder is gone, so it finds the one for y. An
// empty field counts as 0: left-down with x "12" and an empty y gives "[←]:12,[↓]:0".
std::wstring FillMove(int state, const std::wstring& x, const std::wstring& y) {
    std::wstring f = MoveFormat(state);
    const std::size_t first = f.find(L"%s");
    f.replace(first, 2, x.empty() ? L"0" : x);
    const std::size_t second = f.find(L"%s");
    f.replace(second, 2, y.empty() ? L"0" : y);
    return f;
}

} // namespace

// After OnFinalMessage this is a second call, which finds the handle already cleared. The store is
// read here, so it must outlive the pop-up.
CPopMacroSetWnd::~CPopMacroSetWnd() { EndCapture(); }

void CPopMacroSetWnd::OnFinalMessage(HWND hWnd) {
    // The capture swallows the whole keyboard: it never outlives the pop-up.
    EndCapture();
    WindowImplBase::OnFinalMessage(hWnd);
    // Must stay the last statement, since no member may be touched afterwards. The object
    // therefore has to be created with new.
    delete this;
}

CControlUI* CPopMacroSetWnd::CreateControl(LPCTSTR pstrClass) {
    return controlFactory ? controlFactory(pstrClass) : nullptr;
}

// The first matching key wins. An unknown key gives an empty string, which ShowStep replaces with
// the key itself.
CDuiString CPopMacroSetWnd::PopupText(const wchar_t* key) const {
    for (const auto& [k, text] : popupTexts) {
        if (EqualsNoCase(k.str(), key)) return text;
    }
    return CDuiString();
}

// Returns a pointer into popupTexts, so it searches the list itself: PopupText returns a copy that
// would be gone on return. The pointer holds as long as that entry is left unchanged.
LPCTSTR CPopMacroSetWnd::QueryControlText(LPCTSTR name) {
    if (!name) return nullptr;
    for (const auto& [k, text] : popupTexts) {
        if (EqualsNoCase(k.str(), name)) return text.GetData();
    }
    return nullptr;
}

// The resource manager is one shared object, so the pop-up has to register as its text source
// before asking for the reload.
void CPopMacroSetWnd::ReloadOwnTexts() {
    CResourceManager::GetInstance()->SetTextQueryInterface(this);
    CResourceManager::GetInstance()->ReloadText();
}

void CPopMacroSetWnd::InitWindow() { ReloadOwnTexts(); }

// A missing control, or one that is no list, reads as -1, the same as no selection. Callers must
// check for it before using the result as an offset.
int CPopMacroSetWnd::ListSelection(const wchar_t* name) {
    CControlUI* c = Find(name);
    auto* owner = c ? static_cast<IListOwnerUI*>(c->GetInterface(L"IListOwner")) : nullptr;
    return owner ? owner->GetCurSel() : -1;
}

void CPopMacroSetWnd::SelectInList(const wchar_t* name, int index) {
    CControlUI* c = Find(name);
    if (auto* owner = c ? static_cast<IListOwnerUI*>(c->GetInterface(L"IListOwner")) : nullptr) owner->SelectItem(index, false, false);
}

bool CPopMacroSetWnd::IsChecked(const wchar_t* name) {
    CControlUI* c = Find(name);
    auto* option = c ? static_cast<COptionUI*>(c->GetInterface(L"Option")) : nullptr;
    return option && option->IsSelected();
}

void CPopMacroSetWnd::SetChecked(const wchar_t* name, bool checked) {
    CControlUI* c = Find(name);
    if (auto* option = c ? static_cast<COptionUI*>(c->GetInterface(L"Option")) : nullptr) option->Selected(checked, false);
}

// Indexes 0 and 1 are titled as an insertion and others as an edit. The index is otherwise just
// kept and returned to the owner with the answer.
void CPopMacroSetWnd::ShowStep(const MacroStepRow& step, MacroStore* macroStore, int index) {
    row = step;
    store = macroStore;
    rowIndex = index;
    if (CControlUI* title = Find(L"lab_Motify_Title")) title->SetText(index == 0 || index == 1 ? L"Insert item" : L"Edit item");
    ShowControlsForKind();
    CControlUI* typeName = Find(L"lab_Motify_TypeName");
    const wchar_t* key = nullptr;
    if (IsMacroMouseButtonCode(row.code)) {
        key = L"MouseType";
        // The list position is the distance from the left button's code, so the list must hold the
        // buttons in code order. Apply does the reverse sum.
        SelectInList(L"btn_Modify_MouseType", row.code - MACRO_CODE_MOUSE_LEFT);
    } else if (row.code == MACRO_CODE_MOUSE_MOVE) {
        key = L"XYType";
        SelectInList(L"btn_Motify_XYType", row.action - MACRO_STATE_MOVE_LEFT_UP);
    } else if (row.code != MACRO_CODE_DPI) {
        key = L"KeyboardValue";
        if (CControlUI* box = Find(L"chk_Modify_KeyboardValue")) box->SetText(row.text.c_str());
    }
    if (typeName && key) {
        const CDuiString text = PopupText(key);
        typeName->SetText(text.IsEmpty() ? key : text.GetData());
    }
    if (row.code == MACRO_CODE_MOUSE_MOVE) {
        SetMoveDirection(row.action);
        const auto xy = ParseMoveText(row.text);
        // The text can hold distances up to 65535, but the edits accept at most STEP_MOVE_LIMIT,
        // so 40000 is shown as 32767.
        if (CControlUI* x = Find(L"edit_Motify_Xvalue")) x->SetText(std::to_wstring(std::min<int>(xy[0], STEP_MOVE_LIMIT)).c_str());
        if (CControlUI* y = Find(L"edit_Motify_Yvalue")) y->SetText(std::to_wstring(std::min<int>(xy[1], STEP_MOVE_LIMIT)).c_str());
    } else {
        // Checked stands for any state other than down. ReadStepFromControls turns it back into
        // MACRO_STATE_DOWN + 1.
        SetChecked(L"btn_Motify_Status", row.action != MACRO_STATE_DOWN);
    }
    if (CControlUI* delay = Find(L"edit_Motify_Delay")) delay->SetText(std::to_wstring(row.delay).c_str());
    ReloadOwnTexts();
    // Written again after the reload, so that the label ends up naming this step's type whatever
    // the reload did to it.
    if (typeName && key) {
        const CDuiString text = PopupText(key);
        typeName->SetText(text.IsEmpty() ? key : text.GetData());
    }
}

void CPopMacroSetWnd::ShowControlsForKind() {
    auto show = [this](const wchar_t* name, bool visible) {
        if (CControlUI* c = Find(name)) c->SetVisible(visible);
    };
    // A DPI step keeps the controls as the skin places them.
    if (row.code == MACRO_CODE_DPI) return;
    const bool mouse = IsMacroMouseButtonCode(row.code);
    const bool move = row.code == MACRO_CODE_MOUSE_MOVE;
    // Whatever is neither a mouse button nor a move is listed as a key, including steps whose code
    // is not a keyboard key.
    SelectInList(L"btn_Modify_ListKeyType", mouse ? kKindMouse : move ? kKindMove : kKindKey);
    show(L"btn_Modify_MouseType", mouse);
    show(L"chk_Modify_KeyboardValue", !mouse && !move);
    show(L"btn_Motify_XYType", move);
    show(L"lab_Motify_StatusText", !move);
    show(L"btn_Motify_Status", !move);
    show(L"Layout_Motify_XYValue", move);
}

// A checked X box means right and a checked Y box means up. The boxes just display the direction:
// Apply takes it from the btn_Motify_XYType list. An unknown state leaves both as they are.
void CPopMacroSetWnd::SetMoveDirection(int state) {
    switch (state) {
    case MACRO_STATE_MOVE_LEFT_UP: SetChecked(L"chk_Motify_XDirect", false); SetChecked(L"chk_Motify_YDirect", true); break;
    case MACRO_STATE_MOVE_LEFT_DOWN: SetChecked(L"chk_Motify_XDirect", false); SetChecked(L"chk_Motify_YDirect", false); break;
    case MACRO_STATE_MOVE_RIGHT_UP: SetChecked(L"chk_Motify_XDirect", true); SetChecked(L"chk_Motify_YDirect", true); break;
    case MACRO_STATE_MOVE_RIGHT_DOWN: SetChecked(L"chk_Motify_XDirect", true); SetChecked(L"chk_Motify_YDirect", false); break;
    default: break;
    }
}

// The hook handle is kept in the store, and one that is already there is reused. The capturing
// flag is set after the hook is in place, so a failed start leaves the pop-up in normal key
// handling.
bool CPopMacroSetWnd::StartCapture() {
    if (store && !store->modifyHook) store->modifyHook = platform::InstallKeyboardHook(MacroModifyHookProc);
    // Without the keyboard a capture would wait for keys that never come.
    if (store && !store->modifyHook) {
        if (keyboardBusy) keyboardBusy(GetHWND());
        return false;
    }
    capturing = true;
    return true;
}

// May be called at any time, even twice, because the handle is cleared once the hook is removed.
void CPopMacroSetWnd::EndCapture() {
    capturing = false;
    if (store && store->modifyHook) {
        platform::RemoveKeyboardHook(store->modifyHook);
        store->modifyHook = nullptr;
    }
}

void CPopMacroSetWnd::Notify(TNotifyUI& msg) {
    const CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
    const CDuiString& type = msg.sType;
    // Using another control ends the capture before that action is handled below. A click on the
    // capture box is left out because its own branch must still see the capture running to switch
    // it off.
    if (capturing && ((type == DUI_MSGTYPE_CLICK && name != L"chk_Modify_KeyboardValue") || type == DUI_MSGTYPE_ITEMSELECT ||
                      type == DUI_MSGTYPE_SETFOCUS)) {
        EndCapture();
        SetChecked(L"chk_Modify_KeyboardValue", false);
    }
    if (type == DUI_MSGTYPE_CLICK) {
        if (name == L"btn_Motify_Cancel") {
            Cancel();
        } else if (name == L"btn_Motify_Apply") {
            Apply();
        } else if (name == L"chk_Modify_KeyboardValue") {
            // The click comes before the box toggles.
            if (IsChecked(L"chk_Modify_KeyboardValue")) EndCapture();
            else if (!StartCapture()) SetChecked(L"chk_Modify_KeyboardValue", true);   // toggled back off after this
        }
    } else if (type == DUI_MSGTYPE_ITEMSELECT && name == L"btn_Motify_XYType") {
        const int s = ListSelection(L"btn_Motify_XYType");
        // The four list entries must follow the order of the move states, starting with left-up.
        // With no selection (-1) the boxes stay unchanged.
        if (s >= 0 && s <= 3) SetMoveDirection(s + MACRO_STATE_MOVE_LEFT_UP);
    } else if (type == DUI_MSGTYPE_TEXTCHANGED) {
        // A change in one edit checks all three. Should a correction raise another text change,
        // that pass finds nothing left to correct, so it ends there.
        NormaliseNumberEdit(L"edit_Motify_Delay", STEP_DELAY_LIMIT);
        NormaliseNumberEdit(L"edit_Motify_Xvalue", STEP_MOVE_LIMIT);
        NormaliseNumberEdit(L"edit_Motify_Yvalue", STEP_MOVE_LIMIT);
    } else if (type == DUI_MSGTYPE_RETURN && name == L"edit_Motify_Delay") {
        if (msg.pSender->IsFocused()) {
            if (CControlUI* temp = Find(L"btn_Motify_Temp")) temp->SetFocus();
        }
    }
}

// Comparing lengths reveals leading zeros or trailing characters: "007" has three characters but
// its number 7 has one, so "7" is written back. A number above the limit becomes the limit. Text
// that is already right is not set again.
void CPopMacroSetWnd::NormaliseNumberEdit(const wchar_t* name, unsigned limit) {
    CControlUI* edit = Find(name);
    if (!edit) return;
    const std::wstring text = edit->GetText().str();
    const unsigned v = LeadingNumber(text, limit);
    std::wstring shown = text;
    if (v > limit) shown = std::to_wstring(limit);
    else if (std::to_wstring(v).size() != text.size()) shown = std::to_wstring(v);
    if (shown != text) edit->SetText(shown.c_str());
}

// Code and name are replaced together so that they describe the same key, while state and delay
// stay. With keepScan the remembered scan code keeps its earlier value.
void CPopMacroSetWnd::OnCapturedKey(int scan, bool keepScan) {
    const std::uint8_t usage = ScanCodeToHidUsage(scan);
    // A key without a usage would reach the device as its delay marker.
    if (usage == HID_USAGE_NONE) return;
    if (!keepScan) capturedScan = scan;
    row.code = usage;
    row.text = ScanCodeToKeyName(scan);
    if (CControlUI* box = Find(L"chk_Modify_KeyboardValue")) box->SetText(row.text.c_str());
}

LRESULT CPopMacroSetWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
    switch (uMsg) {
    case WM_KEYDOWN:
        if (capturing) {
            // During a capture lParam is taken as a bare scan code, not as the packed value of an
            // ordinary WM_KEYDOWN, so the sender must pass it that way.
            OnCapturedKey(static_cast<int>(lParam), false);
            bHandled = true;
            return 0;
        }
        if (wParam == VK_RETURN) {
            Apply();
            bHandled = true;
            return 0;
        }
        if (wParam == 108) return 0;
        if (wParam == VK_SPACE) bHandled = true;   // never presses a focused button
        return 0;
    case WM_SYSKEYDOWN:
        if (capturing) {
            OnCapturedKey(static_cast<int>(lParam), true);
            bHandled = true;
        }
        return 0;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        // Releases are swallowed as well, so the end of a captured key press does not act on the
        // controls.
        if (capturing) bHandled = true;
        return 0;
    case WM_RecordTabKey:
        // Tab arrives by a message of its own, and its fixed scan code is used instead of lParam.
        if (capturing) OnCapturedKey(kTabScan, true);
        bHandled = true;
        return 0;
    case WM_INPUTLANGCHANGE:
        if (CControlUI* box = Find(L"chk_Modify_KeyboardValue"); box && IsMacroKeyCode(row.code))
            box->SetText(ScanCodeToKeyName(capturedScan).c_str());
        return 0;
    default:
        return 0;
    }
}

// Apply must have settled the code and, for a move, the direction beforehand, because the arrows
// in the text are chosen from row.action.
void CPopMacroSetWnd::ReadStepFromControls() {
    if (row.code == MACRO_CODE_MOUSE_MOVE) {
        const CControlUI* x = Find(L"edit_Motify_Xvalue");
        const CControlUI* y = Find(L"edit_Motify_Yvalue");
        row.text = FillMove(row.action, x ? x->GetText().str() : L"", y ? y->GetText().str() : L"");
    } else if (IsMacroKeyCode(row.code) || IsMacroMouseButtonCode(row.code)) {
        row.action = MACRO_STATE_DOWN + (IsChecked(L"btn_Motify_Status") ? 1 : 0);
    }
    // Other steps (DPI, lighting, pauses) keep their state: the editor shows no
    // control for it.
}

// For a key the code and name are already in row, from ShowStep or the capture. For a button or a
// move they are derived here from the lists.
void CPopMacroSetWnd::Apply() {
    if (answered_) return;
    const int kind = ListSelection(L"btn_Modify_ListKeyType");
    if (kind == kKindMouse) {
        const int button = ListSelection(L"btn_Modify_MouseType");
        if (button >= 0 && button <= 2) row.code = MACRO_CODE_MOUSE_LEFT + button;
    } else if (kind == kKindMove) {
        row.code = MACRO_CODE_MOUSE_MOVE;
    }
    if (row.code == MACRO_CODE_MOUSE_LEFT) row.text = L"Left Click";
    else if (row.code == MACRO_CODE_MOUSE_MIDDLE) row.text = L"Middle Click";
    else if (row.code == MACRO_CODE_MOUSE_RIGHT) row.text = L"Right Click";
    else if (row.code == MACRO_CODE_MOUSE_MOVE) row.action = std::max(ListSelection(L"btn_Motify_XYType"), 0) + MACRO_STATE_MOVE_LEFT_UP;
    ReadStepFromControls();
    if (const CControlUI* delay = Find(L"edit_Motify_Delay"))
        row.delay = static_cast<int>(std::min<unsigned>(LeadingNumber(delay->GetText().str(), STEP_DELAY_LIMIT), STEP_DELAY_LIMIT));
    // SendMessage returns only after the owner's handler has run, so the keyboard is released and
    // the flag set first. An Apply or Cancel arriving meanwhile then returns at once.
    EndCapture();
    answered_ = true;
    HWND parent = GetOwnerWindow(m_hWnd);
    // The owner receives the address of this local copy, valid only during the call. It must copy
    // the row, and the message must not be posted instead.
    MacroStepRow answer = row;
    if (parent && IsWindow(parent)) ::SendMessage(parent, WM_MacSetClose, static_cast<WPARAM>(rowIndex), reinterpret_cast<LPARAM>(&answer));
    Close(IDOK);
}

// The owner gets no row, so edits made so far vanish with the pop-up. The window closes even when
// no owner is left to tell.
void CPopMacroSetWnd::Cancel() {
    if (answered_) return;
    EndCapture();
    answered_ = true;
    HWND parent = GetOwnerWindow(m_hWnd);
    if (parent && IsWindow(parent)) ::SendMessage(parent, WM_MacSetCancel, 0, 0);
    Close(IDCANCEL);
}
