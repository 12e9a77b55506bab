/*
 * Lets the user set the keyboard's sleep time with a slider or an edit field. Opening the window
 * loads the value from the ini file; each later change is clamped, shown in all controls and
 * stored there by ShowAndStore, then sent to the owner window by SendMinutes. The stored value
 * does not depend on the sending, so it survives when the owner is busy or gone.
 */
#include "keyboard/page/KBSpecialFuncSet.h"

#include "messages/CustomMessages.h"
#include "platform/Ini.h"
#include "platform/Window.h"
#include "ui/UiLib.h"

#include <algorithm>
#include <cwchar>
#include <string>

namespace {

// Leading decimal digits as the number; no number reads as 0.
long ParseMinutes(const CDuiString& text) {
    // Leading spaces and a sign are accepted as well: "12 min" gives 12 and "-5" gives -5, which
    // the caller has to clamp.
    const std::wstring s = text.str();
    wchar_t* end = nullptr;
    const long v = std::wcstol(s.c_str(), &end, 10);
    if (end == s.c_str()) return 0;
    return v;   // out of range saturates at LONG_MIN/LONG_MAX, which the clamp handles
}


} // namespace

CKBSpecialFuncSet::CKBSpecialFuncSet(HWND ownerWindow, const SharedIntFlag* applyBusy, const int* slotSwitchPending)
    : owner(ownerWindow), applyBusyFlag(applyBusy), slotSwitchFlag(slotSwitchPending) {}

// The object deletes itself, so it must be created with new and not touched after the window is
// gone. The callback runs before the delete, while the members still exist.
void CKBSpecialFuncSet::OnFinalMessage(HWND hWnd) {
    WindowImplBase::OnFinalMessage(hWnd);
    if (onDestroyed) onDestroyed();
    delete this;
}

void CKBSpecialFuncSet::Notify(TNotifyUI& msg) {
    const CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
    const CDuiString& type = msg.sType;
    if (type == DUI_MSGTYPE_WINDOWINIT) {
        OnWindowInit();
    } else if ((type == DUI_MSGTYPE_VALUECHANGED || type == DUI_MSGTYPE_MOVEVALUECHANGED) && name == L"Slider_Sleep_Time") {
        // VALUECHANGED marks the end of a change; MOVEVALUECHANGED arrives during the drag.
        OnSlider(type == DUI_MSGTYPE_VALUECHANGED);
    } else if ((type == DUI_MSGTYPE_KILLFOCUS || type == DUI_MSGTYPE_RETURN) && name == L"Edit_Sleep_Time") {
        OnEditCommit();
    }
}

void CKBSpecialFuncSet::OnWindowInit() {
    iniPath = CPaintManagerUI::GetInstancePath() + L"res\\Set.ini";
    int value = IniReadInt(iniPath.str(), L"Set", L"SleepTime", 0);
    if (auto* slider = static_cast<CSliderUI*>(m_pm.FindControl(L"Slider_Sleep_Time"))) {
        // std::clamp needs a lower bound that is not above the upper one. Limits of 5 and 0 become
        // 5 and 5 here, so the value is 5.
        value = std::clamp(value, slider->GetMinValue(), std::max(slider->GetMinValue(), slider->GetMaxValue()));
        slider->SetValue(value);
    }
    minutes = value;
    const CDuiString text = std::to_wstring(value);
    if (CControlUI* edit = m_pm.FindControl(L"Edit_Sleep_Time")) edit->SetText(text);
    if (CControlUI* label = m_pm.FindControl(L"Value_Sleep_Time")) label->SetText(text);
}

void CKBSpecialFuncSet::OnSlider(bool finished) {
    auto* slider = static_cast<CSliderUI*>(m_pm.FindControl(L"Slider_Sleep_Time"));
    if (!slider) return;
    minutes = ClampSleepMinutes(slider->GetValue());
    ShowAndStore();
    // A drag only stores; its end sends, unless the keyboard is busy writing.
    if (finished && !OwnerBusy()) SendMinutes();
}

void CKBSpecialFuncSet::OnEditCommit() {
    CControlUI* edit = m_pm.FindControl(L"Edit_Sleep_Time");
    if (!edit) return;
    // Unparsable text counts as 0 before clamping, and ShowAndStore then replaces it in the field
    // with the value in force.
    minutes = ClampSleepMinutes(ParseMinutes(edit->GetText()));
    ShowAndStore();
    // The main window drops it while busy; the file keeps the value.
    SendMinutes();
}

void CKBSpecialFuncSet::ShowAndStore() {
    const CDuiString text = std::to_wstring(minutes);
    if (CControlUI* edit = m_pm.FindControl(L"Edit_Sleep_Time")) edit->SetText(text);
    if (CControlUI* label = m_pm.FindControl(L"Value_Sleep_Time")) label->SetText(text);
    // The slider is set from the clamped value too, so an entry in the edit field moves it along.
    if (auto* slider = static_cast<CSliderUI*>(m_pm.FindControl(L"Slider_Sleep_Time"))) slider->SetValue(minutes);
    // Covers a store that happens before OnWindowInit has set the path.
    if (iniPath.IsEmpty()) iniPath = CPaintManagerUI::GetInstancePath() + L"res\\Set.ini";
    IniWriteString(iniPath.str(), L"Set", L"SleepTime", text.str());
}

void CKBSpecialFuncSet::SendMinutes() {
    // The owner's flags are only good while the owner lives.
    if (!owner || !IsWindow(owner)) return;
    ::SendMessage(owner, WM_KeyboardSleepTime, static_cast<WPARAM>(minutes), 0);
}

bool CKBSpecialFuncSet::OwnerBusy() const {
    // A missing owner counts as busy. This check must come first, as the flags may no longer exist
    // once the window is gone.
    if (!owner || !IsWindow(owner)) return true;
    return (applyBusyFlag && *applyBusyFlag != 0) || (slotSwitchFlag && *slotSwitchFlag != 0);
}
