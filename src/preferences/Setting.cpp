/*
 * Runs the settings window: it fills the controls from Set.ini, writes each change back and tells
 * the owner window about those it has to act on. Notify is the hub: window init loads everything,
 * and later notifications go to the handlers for options, sliders, edits and clicks. The fields
 * mirror the file and are what the toggles flip. Sleep and power-down times are stored at once but
 * held back from the owner while the keyboard is busy, and a timer retries them. LoadSettings has
 * to run first, because it sets the owner and the file path the handlers use.
 */
#include "preferences/Setting.h"

#include "device/DeviceRequest.h"
#include "messages/CustomMessages.h"
#include "platform/Diagnostics.h"
#include "platform/Files.h"
#include "platform/Ini.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "preferences/AutoStartEntry.h"
#include "ui/OptionGroupHelpers.h"
#include "ui/ResourceManager.h"
#include "ui/UiLib.h"

#include <algorithm>
#include <array>
#include <cwchar>
#include <string_view>

namespace {

// Leading decimal digits as the number, saturating; no number reads as 0.
long ParseDecimal(const CDuiString& text) {
    const std::wstring s = text.str();
    wchar_t* end = nullptr;
    // wcstol also takes leading blanks and a sign, so "12abc" gives 12 but "-5" gives -5. Callers
    // have to clamp the result.
    const long v = std::wcstol(s.c_str(), &end, 10);
    return end == s.c_str() ? 0 : v;
}

bool Contains(const CDuiString& name, std::wstring_view part) { return name.str().find(part) != std::wstring::npos; }

} // namespace

// Registers the window as the source of control texts before the reload, so that QueryControlText
// can already answer for it.
void Setting::InitWindow() {
    CResourceManager::GetInstance()->SetTextQueryInterface(this);
    CResourceManager::GetInstance()->ReloadText();
}

// The object frees itself with its window, so it must be created with new and not be touched after
// this call. The base class goes first because it still needs the object.
void Setting::OnFinalMessage(HWND hWnd) {
    WindowImplBase::OnFinalMessage(hWnd);
    delete this;
}

LPCTSTR Setting::QueryControlText(LPCTSTR name) {
    if (!name) return nullptr;
    for (const auto& [key, text] : controlTexts) {
        // The pair is bound by reference, so the returned pointer leads into controlTexts and
        // holds only while that entry is unchanged. The variable text does not hide the namespace,
        // since a name before :: is not looked up among variables.
        if (text::EqualsNoCase(key.str(), name)) return text.GetData();
    }
    return nullptr;
}

// Only the retry timer is consumed; for other messages bHandled stays as the caller set it.
LRESULT Setting::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled) {
    if (uMsg == WM_TIMER && wParam == SETTING_RETRY_TIMER) {
        RetryHeldTimes();
        bHandled = true;
    }
    return 0;
}

void Setting::Notify(TNotifyUI& msg) {
    const CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
    const CDuiString& type = msg.sType;
    if (type == DUI_MSGTYPE_WINDOWINIT) {
        LoadSettings();
    } else if (type == DUI_MSGTYPE_ITEMSELECT) {
        // Only the language list names a language; without a selected item
        // there is nothing to send.
        if (name != L"btn_language") return;
        // The name matched, so pSender cannot be null here: a missing sender gives an empty name.
        auto* combo = static_cast<CComboUI*>(msg.pSender->GetInterface(L"Combo"));
        CControlUI* item = combo ? combo->GetItemAt(combo->GetCurSel()) : nullptr;
        if (!item) return;
        const CDuiString code = item->GetName();
        // The pointer leads into the local string code. SendMessage returns only after the owner
        // has handled it; a posted message would arrive with the string gone.
        if (owner && IsWindow(owner)) ::SendMessage(owner, WM_SetLanguage, reinterpret_cast<WPARAM>(code.GetData()), 0);
        m_pm.Invalidate();
        m_pm.NeedUpdate();
    } else if (type == DUI_MSGTYPE_SELECTCHANGED) {
        // LoadSettings sets options too; while it does, their change notifications must not be
        // written back or sent to the owner.
        if (loading != 1) OnSelectChanged(name);
    } else if (type == DUI_MSGTYPE_VALUECHANGED || type == DUI_MSGTYPE_MOVEVALUECHANGED) {
        OnSliderChanged(name, type == DUI_MSGTYPE_VALUECHANGED);
    } else if (type == DUI_MSGTYPE_KILLFOCUS || type == DUI_MSGTYPE_RETURN) {
        OnEditCommitted(name);
    } else if (type == DUI_MSGTYPE_CLICK) {
        OnClick(msg);
    }
}

void Setting::LoadSettings() {
    owner = GetOwnerWindow(m_hWnd);
    // WriteSet and the later reads use this path, so it is set before anything can be stored.
    settingsPath = CPaintManagerUI::GetInstancePath() + L"res\\Set.ini";
    const std::wstring ini = settingsPath.str();
    // On/off values are reduced to 0 or 1, so a 5 in the file counts as on and is written back as
    // 1 or 0 after a change.
    autoOpen = IniReadInt(ini, L"Set", L"AutomaticallyOpenEn") != 0 ? 1 : 0;
    autoHide = IniReadInt(ini, L"Set", L"AutomaticallyHideEn") != 0 ? 1 : 0;
    languageIndex = IniReadInt(ini, L"Set", L"Language");
    // The rest of what this window edits, so that its controls and toggles
    // start from the file and not from the layout.
    dpiPopEn = IniReadInt(ini, L"Set", L"DpiPopEn") != 0 ? 1 : 0;
    overallLightControl = IniReadInt(ini, L"Set", L"OverallLightControlEn") != 0 ? 1 : 0;
    savePowerSelect = SwitchValue(IniReadInt(ini, L"Set", L"SavePowerSelect"));
    straightLineCorrect = SwitchValue(IniReadInt(ini, L"Set", L"StraightLineCorrectEn"));
    rippleCtrl = SwitchValue(IniReadInt(ini, L"Set", L"RippleCtrlEn"));
    lodHeight = IniReadInt(ini, L"Set", L"LODHeight");
    sleepTime = ClampSleepMinutes(IniReadInt(ini, L"Set", L"SleepTime"));
    pdTime = IniReadInt(ini, L"Set", L"PDTime");
    if (auto* slider = static_cast<CSliderUI*>(m_pm.FindControl(L"Slider_PD_Time"))) {
        // std::clamp is undefined when the upper bound is below the lower one, so the maximum is
        // raised to the minimum if the layout has them reversed. Without the slider the file's
        // value is kept as read.
        pdTime = std::clamp(pdTime, slider->GetMinValue(), std::max(slider->GetMinValue(), slider->GetMaxValue()));
    }

    SetVisible(L"setting_red_point", redPoint != 0);
    loading = 1;
    if (auto* combo = static_cast<CComboUI*>(m_pm.FindControl(L"btn_language"))) {
        // An index outside the list falls back to English. If the combo has no item of that name,
        // its selection stays as it was.
        const CDuiString code = LanguageCodeForIndex(languageIndex);
        for (int i = 0; i < combo->GetCount(); ++i) {
            CControlUI* item = combo->GetItemAt(i);
            if (item && item->GetName() == code) {
                combo->SelectItem(i, false, false);
                break;
            }
        }
    }
    SetOption(L"opt_automaticallyOpen", autoOpen != 0);
    // Hidden start is an argument of the autostart entry, so it can be chosen only while that
    // entry is wanted.
    SetEnabled(L"opt_automaticallyHide", autoOpen != 0);
    SetOption(L"opt_automaticallyHide", autoHide != 0);
    SetOption(L"opt_dpipopck", dpiPopEn != 0);
    SetOption(L"opt_lightmode", overallLightControl != 0);
    SetOption(L"intell_save_power", savePowerSelect != 0);
    SetOption(L"StraightLineCorrection", straightLineCorrect != 0);
    SetOption(L"RippleControlEn", rippleCtrl != 0);
    // The number comes from a file that can hold anything, so it is checked against the group
    // before it is used as an index. Out of range, the layout's own selection stays.
    if (const auto* group = m_pm.GetOptionGroup(L"LODHeight"); group && lodHeight >= 0 &&
                                                               lodHeight < static_cast<int>(group->size())) {
        (*group)[static_cast<size_t>(lodHeight)]->Selected(true, false);
    }
    ShowTime(L"Slider_Sleep_Time", L"Value_Sleep_Time", L"Edit_Sleep_Time", sleepTime);
    ShowTime(L"Slider_PD_Time", L"Value_PD_Time", L"Edit_PD_Time", pdTime);
    ReadChargeCount();
    loading = 0;
    // A link without an address it may open is not offered.
    for (const wchar_t* link : {L"link_website", L"link_manual"}) {
        // The link's control name is also its key in the file; OpenLink relies on the same match.
        SetVisible(link, IsOpenableLink(IniReadString(ini, L"Set", link)));
    }

    // closeOption and remind are not read from Set.ini here; the boxes show what the fields
    // already hold. Exit and Minimize are two views of one value: 1 ticks Exit, 0 ticks Minimize.
    SetOption(L"Exit", closeOption != 0);
    SetOption(L"Minimize", closeOption == 0);
    SetOption(L"RemindAgain", remind != 0);
}

void Setting::ReadChargeCount() {
    // A request block of our own: the mouse worker may be filling the shared one.
    DeviceRequest request;
    request.type = REQ_CONFIG;
    request.sub = 7;
    // Only a positive result means the reply was filled in, so configByte7 is read in this branch
    // alone.
    if (TransferMouseRequest(request, false) > 0) {
        chargeCount = request.configByte7;
        chargeText = std::to_wstring(chargeCount);
    } else {
        // Nothing came back: no count is better than a stale one.
        chargeText = L"-";
    }
    SetText(L"ChargeCntLabel", chargeText);
}

// Handles options whose new state can be read back from the control, unlike the clicks in OnClick,
// which arrive before the control toggles.
void Setting::OnSelectChanged(const CDuiString& name) {
    if (name == L"intell_save_power") {
        savePowerSelect = OptionSelected(L"intell_save_power") ? 1 : 0;
        WriteSet(L"SavePowerSelect", savePowerSelect);
        if (owner && IsWindow(owner)) ::SendMessage(owner, WM_SetSavePower, static_cast<WPARAM>(savePowerSelect), 0);
    } else if (name == L"StraightLineCorrection" || name == L"RippleControlEn") {
        // One message carries both switches, so both are read again whichever of them changed. A
        // control missing from the layout leaves its field at the last known value.
        if (m_pm.FindControl(L"StraightLineCorrection")) {
            straightLineCorrect = OptionSelected(L"StraightLineCorrection") ? 1 : 0;
            WriteSet(L"StraightLineCorrectEn", straightLineCorrect);
        }
        if (m_pm.FindControl(L"RippleControlEn")) {
            rippleCtrl = OptionSelected(L"RippleControlEn") ? 1 : 0;
            WriteSet(L"RippleCtrlEn", rippleCtrl);
        }
        if (owner && IsWindow(owner)) {
            ::SendMessage(owner, WM_SetLineCorrection, static_cast<WPARAM>(straightLineCorrect), static_cast<LPARAM>(rippleCtrl));
        }
    } else if (Contains(name, L"LODHeight")) {
        const int index = GetSelectedOptionIndex(&m_pm, L"LODHeight");
        // Other results, such as no selection, are dropped; the previous height is then written
        // and sent again.
        if (index == 0 || index == 1) lodHeight = index;
        WriteSet(L"LODHeight", lodHeight);
        if (owner && IsWindow(owner)) ::SendMessage(owner, WM_SetLodHeight, static_cast<WPARAM>(lodHeight), 0);
    }
}

void Setting::OnClick(TNotifyUI& msg) {
    const CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
    if (name == L"btn_close") {
        if (owner && IsWindow(owner)) ::PostMessage(owner, WM_SettingClosed, 0, 0);
    } else if (name == L"Minimize" || name == L"Exit") {
        const bool exit = name == L"Exit";
        // The two options act as a pair, so the other one is cleared and the clicked one set
        // explicitly. Clicking the ticked one again therefore leaves it ticked.
        if (auto* other = static_cast<COptionUI*>(m_pm.FindControl(exit ? L"Minimize" : L"Exit"))) other->Selected(false, true);
        if (auto* self = static_cast<COptionUI*>(msg.pSender->GetInterface(L"Option"))) self->Selected(true, true);
        closeOption = exit ? 1 : 0;
        // One message saves two settings, and -1 stands in the place of the one this click leaves
        // alone. Exit sends (1, -1); RemindAgain sends (-1, 0) or (-1, 1).
        if (owner && IsWindow(owner)) ::SendMessage(owner, WM_SaveCloseConfig, static_cast<WPARAM>(closeOption), static_cast<LPARAM>(-1));
    } else if (name == L"RemindAgain") {
        // The click comes before the box toggles: a ticked box is being cleared.
        remind = OptionSelected(L"RemindAgain") ? 0 : 1;
        if (owner && IsWindow(owner)) ::PostMessage(owner, WM_SaveCloseConfig, static_cast<WPARAM>(-1), static_cast<LPARAM>(remind));
    } else if (name == L"opt_routine") {
        // Choosing a language only informs the owner and does not update this field, so the index
        // is read from the file again.
        languageIndex = IniReadInt(settingsPath.str(), L"Set", L"Language");
        SetOption(L"opt_automaticallyOpen", autoOpen != 0);
        SetOption(L"opt_automaticallyHide", autoHide != 0);
        SetOption(L"opt_dpipopck", dpiPopEn != 0);
    } else if (name == L"opt_more") {
        SetOption(L"opt_lightmode", overallLightControl != 0);
    } else if (name == L"opt_about") {
        SetVisible(L"setting_about_red_point", redPoint != 0);
    } else if (name == L"opt_automaticallyOpen") {
        ToggleAutoOpen();
    } else if (name == L"opt_automaticallyHide") {
        ToggleAutoHide();
    } else if (name == L"opt_dpipopck") {
        // The field is flipped rather than the control read, because the control still shows its
        // old state during the click.
        dpiPopEn = dpiPopEn ? 0 : 1;
        WriteSet(L"DpiPopEn", dpiPopEn);
        Raise();
    } else if (name == L"opt_lightmode") {
        overallLightControl = overallLightControl ? 0 : 1;
        WriteSet(L"OverallLightControlEn", overallLightControl);
        Raise();
    } else if (Contains(name, L"link_")) {
        OpenLink(name);
    } else if (name == L"btn_update") {
        // The owner has finished handling the request before the window begins to close.
        if (owner && IsWindow(owner)) ::SendMessage(owner, WM_CheckUpdate, 1, 0);
        Close(IDOK);
    }
}

void Setting::ToggleAutoOpen() {
    const CDuiString softName = IniReadString(settingsPath.str(), L"Set", L"SoftName");
    // Both values are kept, because switching off also clears hidden start and a failure has to
    // restore the two together.
    const int wasOpen = autoOpen, wasHide = autoHide;
    autoOpen = autoOpen ? 0 : 1;
    // Cleared before SetAutoStart, which reads autoHide when it builds the arguments.
    if (!autoOpen) autoHide = 0;
    // A failed switch is not shown as done: the option goes back and the file
    // keeps what is really there.
    if (SetAutoStart(autoOpen != 0, softName) == 0) {
        OutputDebugString(L"start with the session could not be changed for \"" + softName.str() + L"\"\n");
        autoOpen = wasOpen;
        autoHide = wasHide;
        // The option toggles after this click: leave it where it was by
        // standing it on the other side now.
        SetOption(L"opt_automaticallyOpen", autoOpen == 0);
        Raise();
        return;
    }
    SetEnabled(L"opt_automaticallyHide", autoOpen != 0);
    if (!autoOpen) SetOption(L"opt_automaticallyHide", false);
    // The file is written only after the entry has really changed, so the two do not drift apart
    // on a failure.
    WriteSet(L"AutomaticallyOpenEn", autoOpen);
    WriteSet(L"AutomaticallyHideEn", autoHide);
    Raise();
}

void Setting::ToggleAutoHide() {
    const CDuiString softName = IniReadString(settingsPath.str(), L"Set", L"SoftName");
    const int wasHide = autoHide;
    autoHide = autoHide ? 0 : 1;
    // The entry exists only while start with the session is on.
    if (SetAutoStart(autoOpen != 0, softName) == 0) {
        OutputDebugString(L"hidden start could not be changed for \"" + softName.str() + L"\"\n");
        autoHide = wasHide;
        // Set to the opposite of the restored value, because the toggle that follows this click
        // turns it back.
        SetOption(L"opt_automaticallyHide", autoHide == 0);
        Raise();
        return;
    }
    WriteSet(L"AutomaticallyHideEn", autoHide);
    Raise();
}

void Setting::OnSliderChanged(const CDuiString& name, bool finished) {
    const bool sleep = name == L"Slider_Sleep_Time";
    if (!sleep && name != L"Slider_PD_Time") return;
    auto* slider = static_cast<CSliderUI*>(m_pm.FindControl(name));
    if (!slider) return;
    // Sleep time has fixed limits, while the power-down range comes from the slider in the layout.
    // The upper bound is kept at or above the lower one, as std::clamp requires.
    const int lo = sleep ? SLEEP_TIME_MIN : slider->GetMinValue();
    const int hi = sleep ? SLEEP_TIME_MAX : std::max(slider->GetMinValue(), slider->GetMaxValue());
    const int value = std::clamp(slider->GetValue(), lo, hi);
    if (sleep) {
        sleepTime = value;
        // Shows the clamped value, which also moves the slider back if it stood outside the
        // limits.
        ShowTime(L"Slider_Sleep_Time", L"Value_Sleep_Time", L"Edit_Sleep_Time", value);
        WriteSet(L"SleepTime", value);
    } else {
        pdTime = value;
        ShowTime(L"Slider_PD_Time", L"Value_PD_Time", L"Edit_PD_Time", value);
        WriteSet(L"PDTime", value);
    }
    // A drag only stores; its end sends.
    if (finished) SendTime(sleep ? WM_SetSleepTime : WM_SetPowerDownTime, value);
}

// Return and the later loss of focus both end up here for one entry. The second pass stores the
// same number again, and SendTime drops it if it was already handed over.
void Setting::OnEditCommitted(const CDuiString& name) {
    const bool sleep = name == L"Edit_Sleep_Time";
    if (!sleep && name != L"Edit_PD_Time") return;
    CControlUI* edit = m_pm.FindControl(name);
    if (!edit) return;
    const long typed = ParseDecimal(edit->GetText());
    if (sleep) {
        sleepTime = ClampSleepMinutes(typed);
        ShowTime(L"Slider_Sleep_Time", L"Value_Sleep_Time", L"Edit_Sleep_Time", sleepTime);
        WriteSet(L"SleepTime", sleepTime);
        SendTime(WM_SetSleepTime, sleepTime);
    } else {
        auto* slider = static_cast<CSliderUI*>(m_pm.FindControl(L"Slider_PD_Time"));
        const int lo = slider ? slider->GetMinValue() : 0;
        const int hi = slider ? std::max(lo, slider->GetMaxValue()) : 0;
        // Clamped as long before the cast, so a huge number ends at the upper limit instead of
        // being cut to a wrong int.
        pdTime = static_cast<int>(std::clamp<long>(typed, lo, hi));
        ShowTime(L"Slider_PD_Time", L"Value_PD_Time", L"Edit_PD_Time", pdTime);
        WriteSet(L"PDTime", pdTime);
        SendTime(WM_SetPowerDownTime, pdTime);
    }
}

// Keeps the slider, label and edit box on one number; a control missing from the layout is
// skipped.
void Setting::ShowTime(const wchar_t* sliderName, const wchar_t* label, const wchar_t* edit, int value) {
    const CDuiString text = std::to_wstring(value);
    if (auto* slider = static_cast<CSliderUI*>(m_pm.FindControl(sliderName))) slider->SetValue(value);
    SetText(label, text);
    SetText(edit, text);
}

// Hands a time to the owner once, or holds it while the keyboard is busy. Callers store the value
// in its field and in the file first, since a retry takes it from the field.
void Setting::SendTime(UINT message, int value) {
    const bool sleep = message == WM_SetSleepTime;
    int& sent = sleep ? sentSleep_ : sentPowerDown_;
    bool& held = sleep ? sleepHeld_ : powerDownHeld_;
    // A held time must go on even if it equals the last one sent, or the flag would stay set.
    if (value == sent && !held) return;   // already handed over
    if (KeyboardBusy()) {
        held = true;
        // Using the same id again restarts the timer, so both times share one. Several changes
        // during a busy spell collapse into the latest: 10, then 15, then 20 sends only 20.
        SetTimer(m_hWnd, SETTING_RETRY_TIMER, SETTING_RETRY_MS);
        return;
    }
    held = false;
    // Recorded before the message, so a commit arriving while the owner handles it counts as
    // already handed over.
    sent = value;
    if (owner && IsWindow(owner)) ::SendMessage(owner, message, static_cast<WPARAM>(value), 0);
}

void Setting::RetryHeldTimes() {
    if (KeyboardBusy()) return;   // the timer stays
    // Stopped before the sends, because SendTime starts the timer again if the keyboard has become
    // busy in the meantime. Stopping it afterwards would strand that held value.
    KillTimer(m_hWnd, SETTING_RETRY_TIMER);
    // The current fields are sent, not the values from the moment of holding.
    if (sleepHeld_) SendTime(WM_SetSleepTime, sleepTime);
    if (powerDownHeld_) SendTime(WM_SetPowerDownTime, pdTime);
}

// Either a running apply or a pending slot switch counts as busy. Both pointers may be null, and a
// null one counts as idle.
bool Setting::KeyboardBusy() const {
    return (keyboardApplyBusy && keyboardApplyBusy->load() != 0) ||
           (keyboardSlotSwitchPending && *keyboardSlotSwitchPending != 0);
}

void Setting::OpenLink(const CDuiString& name) {
    const std::wstring address = IniReadString(settingsPath.str(), L"Set", name.str());
    // The address is read from the file at the click, so it is checked again; the check made at
    // load only decided whether the link was visible.
    if (!IsOpenableLink(address)) {
        OutputDebugString(L"link not opened: " + name.str() + L"\n");
        return;
    }
    if (!platform::OpenWithDesktop(text::WideToUtf8(address))) OutputDebugString(L"link could not be opened: " + name.str() + L"\n");
}

void Setting::Raise() {
    // Topmost is switched on and straight off again, which lifts the window above the others
    // without pinning it there.
    SetWindowTopmost(m_hWnd, true);
    SetWindowTopmost(m_hWnd, false);
}

void Setting::WriteSet(const wchar_t* key, int value) { IniWriteInt(settingsPath.str(), L"Set", key, value); }

void Setting::SetOption(const wchar_t* name, bool selected) {
    CControlUI* c = m_pm.FindControl(name);
    // GetInterface yields null for a control that is not an option, so a wrong type is skipped
    // just like a missing control.
    if (auto* option = c ? static_cast<COptionUI*>(c->GetInterface(L"Option")) : nullptr) option->Selected(selected, false);
}

bool Setting::OptionSelected(const wchar_t* name) {
    CControlUI* c = m_pm.FindControl(name);
    auto* option = c ? static_cast<COptionUI*>(c->GetInterface(L"Option")) : nullptr;
    // A missing control reads as not selected; callers that must tell the two apart look for the
    // control first.
    return option && option->IsSelected();
}

void Setting::SetEnabled(const wchar_t* name, bool enabled) {
    if (CControlUI* c = m_pm.FindControl(name)) c->SetEnabled(enabled);
}

void Setting::SetVisible(const wchar_t* name, bool visible) {
    if (CControlUI* c = m_pm.FindControl(name)) c->SetVisible(visible);
}

void Setting::SetText(const wchar_t* name, const CDuiString& text) {
    if (CControlUI* c = m_pm.FindControl(name)) c->SetText(text);
}

// Returns 1 for done, 0 for failed and -1 when switching off found no entry. Callers compare with
// 0, since -1 is not an error.
int Setting::SetAutoStart(bool on, const CDuiString& name) {
    if (!autostart::IsValidEntryName(name.str())) return 0;
    if (!on) {
        if (!autostart::EntryExists(name.str())) return -1;
        return autostart::RemoveEntry(name.str()) ? 1 : 0;
    }
    std::vector<std::wstring> args;
    // Taken from the field, so callers set autoHide before the call. Writing replaces an existing
    // entry, which is how a change of this argument takes effect.
    if (autoHide) args.push_back(L"-silent");
    return autostart::WriteEntry(name.str(), platform::GetExecutablePath(), args) ? 1 : 0;
}

CDuiString LanguageCodeForIndex(int index) {
    // The position is the Language number stored in Set.ini, so new codes belong at the end;
    // inserting one would shift the meaning of saved settings.
    static constexpr std::array<const wchar_t*, 23> codes = {
        L"lan_cn", L"lan_en", L"lan_fr", L"lan_bili", L"lan_de", L"lan_sp", L"lan_it", L"lan_ru",
        L"lan_tu", L"lan_po", L"lan_th", L"lan_kr", L"lan_jp", L"lan_ar", L"lan_pl", L"lan_cz",
        L"lan_se", L"lan_nl", L"lan_pobr", L"lan_cntw", L"lan_nlbe", L"lan_da", L"lan_sl"};
    // Checked before the cast, which would turn -1 into a huge index. Both -1 and 23 give lan_en.
    if (index < 0 || index >= static_cast<int>(codes.size())) return L"lan_en";
    return codes[static_cast<size_t>(index)];
}

bool IsOpenableLink(const std::wstring& address) {
    // The lower-case copy serves only the scheme comparison; callers open the address as it was
    // written.
    std::wstring lower;
    for (wchar_t c : address) {
        // Blanks, control characters and anything outside ASCII stay out, so
        // the address is one plain argument that means what it shows.
        if (c <= 0x20 || c >= 0x7F) return false;
        lower += static_cast<wchar_t>(c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c);
    }
    for (std::wstring_view scheme : {std::wstring_view(L"https://"), std::wstring_view(L"http://")}) {
        if (lower.starts_with(scheme)) {
            // A host has to follow.
            const std::wstring_view rest = std::wstring_view(lower).substr(scheme.size());
            // Refuses a bare scheme and one followed by a third slash. An empty address or another
            // scheme matches neither prefix and falls through to false.
            return !rest.empty() && rest.front() != L'/';
        }
    }
    return false;
}
