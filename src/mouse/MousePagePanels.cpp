// The mouse page's advanced page (DPI stages, report rate, fire control) and
// lighting page, and the per-chip stage memory of the device description.
#include "mouse/MousePage.h"

#include "device/DeviceGlobals.h"
#include "device/DeviceRequest.h"
#include "messages/CustomMessages.h"
#include "platform/Ini.h"
#include "platform/Window.h"
#include "ui/OptionGroupHelpers.h"
#include "ui/UiLib.h"

#include <algorithm>
#include <cwchar>
#include <sstream>
#include <string>

namespace {

// A null control gives null, so callers can wrap Find() directly and test the result once.
COptionUI* OptionOf(CControlUI* c) { return c ? static_cast<COptionUI*>(c->GetInterface(L"Option")) : nullptr; }
CSliderUI* SliderOf(CControlUI* c) { return c ? static_cast<CSliderUI*>(c->GetInterface(L"Slider")) : nullptr; }
CDuiString Num(int v) { return CDuiString(std::to_wstring(v)); }
CDuiString Indexed(const wchar_t* prefix, int n) { return CDuiString(prefix) + Num(n); }

// Decimal text as the INI numbers are read: leading blanks and a sign, then digits.
int Decimal(const std::wstring& text) {
    // Reading stops at the first character that is not a digit, so "800 DPI" gives 800. Text with
    // no leading number, including empty text, gives 0, which the visibility columns of the LED
    // rows read as "hidden".
    return static_cast<int>(std::wcstol(text.c_str(), nullptr, 10));
}

// Splits at commas and keeps empty pieces, because a piece's position is its meaning: the stage
// number in a chip reset list, the column in an LED mode row. "3,,5" gives "3", "" and "5"; empty
// text gives no pieces at all.
std::vector<CDuiString> Split(const std::wstring& text) {
    std::vector<CDuiString> pieces;
    std::wstring piece;
    std::wistringstream in(text);
    while (std::getline(in, piece, L',')) pieces.emplace_back(piece);
    // getline reports no piece after a final comma, so it is added by hand. "3,5," then gives
    // three pieces and the column count stays right.
    if (!text.empty() && text.back() == L',') pieces.emplace_back(L"");
    return pieces;
}

// The slot digit at the end of a control name, or -1.
int TrailingDigit(const CDuiString& name) {
    // back() must not be called on an empty string. Just one character is read, so
    // "btn_MouseAdv_Color3" gives 3, while a name ending in 12 would give 2.
    if (name.IsEmpty()) return -1;
    const wchar_t c = name.str().back();
    return c >= L'0' && c <= L'9' ? c - L'0' : -1;
}

} // namespace

// Turns a gear number, which counts from 1, into the text shown for it. Gear 0 is read as gear 1,
// and a number outside the table gives "Null". A gear inside the table that has no label gives
// empty text, so the two cases can be told apart on screen.
CDuiString MousePage::DpiGearLabel(int gear) {
    if (gear == 0) gear = 1;
    if (gear < 0 || gear > model.dpiGearCount) return L"Null";
    auto it = model.gearLabels.find(gear);
    return it == model.gearLabels.end() ? CDuiString() : it->second;
}

void MousePage::ShowCurrentDpi() {
    if (CControlUI* editor = Find(L"CurrentDpiEditor")) editor->SetText(DpiGearLabel(CurrentStage().value));
}

// The stage's tick box is left alone here, so a disabled stage can still be switched on again.
void MousePage::SetDpiRowEnabled(int stage, bool enabled) {
    if (COptionUI* option = OptionOf(Find(Indexed(L"chk_MouseAdv_SelDPI", stage)))) {
        option->SetEnabled(enabled);
        option->SetSelectedTextColor(option->GetSelectedTextColor());
    }
    if (CControlUI* colour = Find(Indexed(L"btn_MouseAdv_Color", stage))) colour->SetEnabled(enabled);
}

// Fills the advanced page from the current profile. Pending chip values are loaded first, then
// everything is brought into range, and the controls are set last, so they show the corrected
// numbers. Apart from those corrections the model is not changed by the display steps.
void MousePage::RefreshAdvancedPage() {
    SettingControls setting(*this);
    // A reset takes the "profile_reset" values and saves them at once under the "profile" keys, so
    // that a later plain load finds the reset values and not the older ones. It goes before
    // chipChanged, whose flag is not cleared in this branch.
    if (chipResetPending) {
        LoadChipReset(L"profile_reset");
        SaveChipReset();
        chipResetPending = 0;
    } else if (chipChanged) {
        LoadChipReset(L"profile");
        chipChanged = 0;
    }
    MouseAdvanced& a = CurrentAdvanced();
    // Stored values outside the chip's table are brought into it; without a
    // table there is nothing to bring them into, and they stay as stored.
    if (model.dpiGearCount >= 1) {
        // All profiles are corrected, not just the current one, since LoadChipReset fills them all
        // without a range check. With 5 gears, a stored 9 becomes 5 and a stored 0 becomes 1.
        for (MouseAdvanced& p : model.advanced) {
            for (DpiLevel& d : p.dpiLevels) d.value = std::clamp(d.value, 1, model.dpiGearCount);
        }
    }
    for (int n = 0; n < MOUSE_DPI_STAGES; ++n) {
        const DpiLevel& d = a.dpiLevels[static_cast<size_t>(n)];
        if (COptionUI* box = OptionOf(Find(Indexed(L"chk_MouseAdv_PDIEn", n)))) box->Selected(d.enabled != 0, false);
        SetDpiRowEnabled(n, d.enabled != 0);
        if (CControlUI* colour = Find(Indexed(L"btn_MouseAdv_Color", n))) {
            colour->SetTextColor(d.colour);
            colour->SetBkColor(d.colour);
        }
        if (COptionUI* option = OptionOf(Find(Indexed(L"chk_MouseAdv_SelDPI", n)))) {
            option->SetText(DpiGearLabel(d.value));
            option->SetSelectedTextColor(option->GetSelectedTextColor());
        }
    }
    // The level is used as an option index just below, so it is brought into range first.
    a.currentDpiLevel = std::clamp(a.currentDpiLevel, 0, MOUSE_DPI_STAGES - 1);
    skipNextSelect = 1;
    SelectOptionInGroup(paintManager, L"MouseDPIOption", a.currentDpiLevel);
    skipNextSelect = 0;   // nothing may swallow the user's next selection
    if (CSliderUI* slider = SliderOf(Find(L"btn_MouseAdv_DpiSlider"))) {
        slider->SetMinValue(1);
        // Without a gear table the maximum is still 1, which keeps the range from turning over to
        // 1..0.
        slider->SetMaxValue(std::max(1, model.dpiGearCount));
        slider->SetValue(CurrentStage().value);
    }
    const CDuiString current = DpiGearLabel(CurrentStage().value);
    if (CControlUI* c = Find(L"CurrentDpiEditor")) c->SetText(current);
    if (CControlUI* c = Find(L"lab_MouseAdv_DpiSliderValue")) c->SetText(current);
    if (CControlUI* c = Find(L"lab_MouseAdv_DpiSliderMin")) c->SetText(model.dpiGearCount < 1 ? CDuiString(L"Null") : DpiGearLabel(1));
    // With no gears the count 0 is read as gear 1, which lies outside the empty table, so this
    // shows "/ Null".
    if (CControlUI* c = Find(L"lab_MouseAdv_DpiSliderMax")) c->SetText(L"/ " + DpiGearLabel(model.dpiGearCount));
    a.reportRateOption = std::clamp(a.reportRateOption, 0, MOUSE_REPORT_RATE_OPTIONS - 1);
    skipNextSelect = 1;
    // Over Bluetooth LE the first option is displayed, but reportRateOption keeps the wired choice
    // for the next wired refresh.
    SelectOptionInGroup(paintManager, L"MouseUsbRate", g_bleConnected.load() ? 0 : a.reportRateOption);
    skipNextSelect = 0;
    if (CSliderUI* fire = SliderOf(Find(L"btn_MouseAdv_FireCtrl"))) fire->SetValue(a.fireValue);
    if (CControlUI* c = Find(L"lab_MouseAdv_FireValue")) c->SetText(Num(a.fireValue));
}

// Shows a stage chosen elsewhere, counted from 0 here. The full refresh comes first and runs even
// for a stage out of range; it selects the old level, so the new one has to be selected and stored
// after it. Nothing is posted to the device from here.
void MousePage::SelectDpiLevel(int stage) {
    SettingControls setting(*this);
    RefreshAdvancedPage();
    // A stage the device reported outside 1..8 selects nothing.
    if (stage >= 0 && stage < MOUSE_DPI_STAGES) {
        SelectOptionInGroup(paintManager, L"MouseDPIOption", stage);
        CurrentAdvanced().currentDpiLevel = stage;
        for (int n = 0; n < MOUSE_DPI_STAGES; ++n) {
            if (COptionUI* option = OptionOf(Find(Indexed(L"chk_MouseAdv_SelDPI", n)))) {
                option->SetText(DpiGearLabel(CurrentAdvanced().dpiLevels[static_cast<size_t>(n)].value));
            }
        }
        ShowCurrentDpi();
        if (CControlUI* c = Find(L"lab_MouseAdv_DpiSliderValue")) c->SetText(DpiGearLabel(CurrentStage().value));
        if (CSliderUI* slider = SliderOf(Find(L"btn_MouseAdv_DpiSlider"))) slider->SetValue(CurrentStage().value);
    }
}

// Makes a mode current for the profile and redraws the page. The choice is kept in record 0 of the
// profile's LED modes whichever mode is chosen, and ApplyLedModeEnable reads it back from there.
// ledMode must be set before RefreshLightPage, which draws from it.
void MousePage::SelectLedMode(int mode) {
    if (mode < 0 || mode >= MOUSE_LED_MODES) return;
    SettingControls setting(*this);
    ledMode = mode;
    model.ledModes[static_cast<size_t>(std::clamp(profile, 0, MOUSE_PROFILE_COUNT - 1))][0].curSelMode = mode;
    if (auto* list = ListOwnerOf(L"btn_MouseLed_LedMode")) list->SelectItem(mode);
    RefreshLightPage();
}

// Moves the selection on the page without storing the option in reportRateOption itself.
// skipNextSelect is lowered right afterwards, so it covers this one selection and not a later
// click.
void MousePage::SelectReportRate(int option) {
    if (option < 0 || option >= MOUSE_REPORT_RATE_OPTIONS) return;
    SettingControls setting(*this);
    skipNextSelect = 1;
    SelectOptionInGroup(paintManager, L"MouseUsbRate", option);
    skipNextSelect = 0;
}

// Stores the gear numbers of all profiles, not their DPI labels, one key per profile. For chip 3
// and profile 1, stages set to gears 1, 2 and 4 begin the value of "profile1" in section
// "ChipReset3" with "1,2,4". LoadChipReset reads the same layout back. With no device path nothing
// is written.
void MousePage::SaveChipReset() {
    if (devicePath.IsEmpty()) return;
    const std::wstring section = L"ChipReset" + std::to_wstring(model.chipId);
    for (int p = 0; p < MOUSE_PROFILE_COUNT; ++p) {
        std::wstring value;
        for (int j = 0; j < MOUSE_DPI_STAGES; ++j) {
            if (j) value += L",";
            value += std::to_wstring(model.advanced[static_cast<size_t>(p)].dpiLevels[static_cast<size_t>(j)].value);
        }
        IniWriteString(FeatureIni().str(), section, L"profile" + std::to_wstring(p), value);
    }
}

// Reads gear lists in the layout of SaveChipReset; the prefix picks the key set, so
// "profile_reset" reads "profile_reset0" onwards. Values are taken without a range check, and text
// that is no number becomes 0, so the caller has to clamp them, as RefreshAdvancedPage does.
void MousePage::LoadChipReset(const CDuiString& prefix) {
    const std::wstring section = L"ChipReset" + std::to_wstring(model.chipId);
    for (int p = 0; p < MOUSE_PROFILE_COUNT; ++p) {
        const std::wstring text = IniReadString(FeatureIni().str(), section, prefix.str() + std::to_wstring(p), L"");
        // A missing key or an empty piece keeps the stage's value.
        if (text.empty()) continue;
        const auto pieces = Split(text);
        // Pieces beyond the last stage are ignored, and a list that is too short leaves the
        // remaining stages unchanged.
        for (size_t j = 0; j < pieces.size() && j < MOUSE_DPI_STAGES; ++j) {
            if (pieces[j].IsEmpty()) continue;
            model.advanced[static_cast<size_t>(p)].dpiLevels[j].value = Decimal(pieces[j].str());
        }
    }
}

// Finds the gear for typed text: an exact label wins, then the number is compared with the labels
// read as numbers. Numbers below or above the table go to its first or last gear. This relies on
// the gears being walked in order with rising values. The result is -1 when no gear in range has a
// label.
int MousePage::DpiValueForText(const CDuiString& text) const {
    for (const auto& [gear, label] : model.gearLabels) {
        if (gear >= 1 && gear <= model.dpiGearCount && label == text) return gear;
    }
    std::vector<std::pair<int, int>> gears;   // (gear, value)
    for (const auto& [gear, label] : model.gearLabels) {
        if (gear >= 1 && gear <= model.dpiGearCount) gears.emplace_back(gear, Decimal(label.str()));
    }
    if (gears.empty()) return -1;
    // Text without a number counts as 0, so with positive labels it ends at the first gear.
    const int v = Decimal(text.str());
    if (v < gears.front().second) return gears.front().first;
    if (v > gears.back().second) return gears.back().first;
    for (const auto& [gear, value] : gears) {
        if (value == v) return gear;
    }
    for (size_t i = 0; i + 1 < gears.size(); ++i) {
        const int lo = gears[i].second, hi = gears[i + 1].second;
        // The nearer neighbour wins and a tie goes up. With labels 400, 800 and 1600 for gears 1
        // to 3, 1000 is 200 from 800 and 600 from 1600 and gives gear 2; 1200 is 400 from both and
        // gives gear 3.
        if (lo < v && v < hi) return (v - lo) < (hi - v) ? gears[i].first : gears[i + 1].first;
    }
    return gears.back().first;
}

// Takes over what was typed in the DPI editor. The text is snapped to a gear, the current stage
// stores that gear, and the slider, editor and labels are then set from it, so the editor may show
// another number than the one typed.
void MousePage::CommitDpiEditor() {
    CControlUI* editor = Find(L"CurrentDpiEditor");
    if (!editor) return;
    std::wstring t = editor->GetText().str();
    t.erase(std::remove(t.begin(), t.end(), L'\t'), t.end());
    const size_t first = t.find_first_not_of(L' ');
    // For two blanks, "800" and one blank, first is 2 and the last character kept is 4, so 4 - 2 +
    // 1 = 3 characters remain. Text of nothing but blanks has no first character and becomes
    // empty.
    t = first == std::wstring::npos ? std::wstring() : t.substr(first, t.find_last_not_of(L' ') - first + 1);
    const int g = DpiValueForText(CDuiString(t));
    // Without a gear table there is nothing to choose: the editor shows the stage again.
    if (g < 1) {
        ShowCurrentDpi();
        return;
    }
    CurrentStage().value = g;
    if (CSliderUI* slider = SliderOf(Find(L"btn_MouseAdv_DpiSlider"))) slider->SetValue(g);
    const CDuiString label = DpiGearLabel(g);
    editor->SetText(label);
    if (CControlUI* c = Find(Indexed(L"chk_MouseAdv_SelDPI", CurrentAdvanced().currentDpiLevel))) c->SetText(label);
    if (CControlUI* c = Find(L"lab_MouseAdv_DpiSliderValue")) c->SetText(label);
    // While the page itself is setting controls the model still takes the gear, but no write is
    // sent. The message carries the profile along.
    if (!settingControls_ && mainWindow) SendMessage(mainWindow, WM_MouseWrite, REQ_DPI, static_cast<LPARAM>(profile));
}

// Handles a click on a stage's tick box before the box has changed, which is why the new state is
// the opposite of IsSelected(). At least one stage stays enabled, and when the current stage is
// switched off another enabled one takes over before the device is written.
void MousePage::OnDpiStageToggle(CControlUI* box) {
    COptionUI* option = OptionOf(box);
    const int b = option ? TrailingDigit(option->GetName()) : -1;
    if (b < 0 || b >= MOUSE_DPI_STAGES) return;
    MouseAdvanced& a = CurrentAdvanced();
    const bool on = !option->IsSelected();
    a.dpiLevels[static_cast<size_t>(b)].enabled = on ? 1 : 0;
    if (std::none_of(a.dpiLevels.begin(), a.dpiLevels.end(), [](const DpiLevel& d) { return d.enabled != 0; })) {
        // The last stage stays: the click that follows ticks the box again.
        a.dpiLevels[static_cast<size_t>(b)].enabled = 1;
        option->Selected(false, false);
        return;
    }
    {
        SettingControls setting(*this);
        if (b == a.currentDpiLevel && !on) {
            // The search goes upwards from the stage just switched off and wraps round: from the
            // last stage, step 1 leads to stage 0. It finds a stage because the check above made
            // sure one is still enabled.
            for (int step = 1; step <= MOUSE_DPI_STAGES; ++step) {
                const int next = (b + step) % MOUSE_DPI_STAGES;
                if (a.dpiLevels[static_cast<size_t>(next)].enabled) {
                    SelectOptionInGroup(paintManager, L"MouseDPIOption", next);
                    a.currentDpiLevel = next;
                    break;
                }
            }
            ShowCurrentDpi();
        }
        SetDpiRowEnabled(b, on);
    }
    // The block above ends the SettingControls scope first, so this write is not made while the
    // page counts as setting its own controls.
    PostWrite(REQ_DPI);
}

// Works like OnDpiStageToggle for the colours of the current LED record: the state is read before
// the click takes effect, and at least one colour stays enabled.
void MousePage::OnLedColourToggle(CControlUI* box) {
    COptionUI* option = OptionOf(box);
    const int b = option ? TrailingDigit(option->GetName()) : -1;
    if (b < 0 || b >= MOUSE_LED_COLOURS) return;
    MouseLedMode& record = CurrentLedRecord();
    const bool on = !option->IsSelected();
    record.colours[static_cast<size_t>(b)].enabled = on ? 1 : 0;
    if (std::none_of(record.colours.begin(), record.colours.end(), [](const MouseLedColour& c) { return c.enabled != 0; })) {
        record.colours[static_cast<size_t>(b)].enabled = 1;
        // The box is unticked so that the click still to come ticks it again, in line with the
        // record.
        option->Selected(false, false);
        return;
    }
    if (CControlUI* c = Find(Indexed(L"btn_MouseLed_ColVal", b))) c->SetEnabled(on);
    PostWrite(REQ_LED);
}

// Sorts selection changes by option group, stores the chosen index in the model and posts the
// matching write. Groups other than the four tested here are ignored.
void MousePage::OnSelectChanged(TNotifyUI& msg) {
    COptionUI* option = OptionOf(msg.pSender);
    if (!option) return;
    const CDuiString group = option->GetGroup();
    if (group == L"MouseDPIOption") {
        const int index = GetSelectedOptionIndex(paintManager, group);
        // An index below 0 means that no option is selected; it must not reach the model, where it
        // is used as an array index.
        if (index < 0 || index >= MOUSE_DPI_STAGES) return;
        CurrentAdvanced().currentDpiLevel = index;
        ShowCurrentDpi();
        if (CControlUI* c = Find(L"lab_MouseAdv_DpiSliderValue")) c->SetText(DpiGearLabel(CurrentStage().value));
        if (CSliderUI* slider = SliderOf(Find(L"btn_MouseAdv_DpiSlider"))) slider->SetValue(CurrentStage().value);
        PostWrite(REQ_DPI);
    } else if (group == L"MouseUsbRate") {
        // Over Bluetooth LE there is no report rate: the stored wired choice stays.
        if (g_bleConnected.load()) return;
        const int index = GetSelectedOptionIndex(paintManager, group);
        if (index < 0 || index >= MOUSE_REPORT_RATE_OPTIONS) return;
        CurrentAdvanced().reportRateOption = index;
        PostWrite(REQ_REPORT_RATE);
    } else if (group == L"MouseDirect") {
        // RefreshLightPage sets this flag while it fills the page, and a selection made then is no
        // choice of the user's to store or send.
        if (ledSuppress) return;
        const int index = GetSelectedOptionIndex(paintManager, group);
        if (index < 0) return;
        CurrentLedRecord().directionSel = index;
        PostWrite(REQ_LED);
    } else if (group == L"navigation_bar2") {
        // The page bar shows its page; the button pop-up gives the place back.
        if (CControlUI* c = Find(L"mouse_tab")) {
            if (auto* tab = static_cast<CTabLayoutUI*>(c->GetInterface(L"TabLayout"))) tab->SelectItem(GetSelectedOptionIndex(paintManager, group));
        }
        CControlUI* sel = Find(L"ver_mousekeysel");
        if (sel && sel->IsVisible()) {
            sel->SetVisible(false);
            if (CControlUI* hid = Find(L"ver_mousehid")) hid->SetVisible(true);
        }
    }
}

// Handles both the moves of a slider and its final value. Moves update the model and the labels so
// the page follows the drag; a write is posted for DUI_MSGTYPE_VALUECHANGED alone, which keeps a
// drag from flooding the device.
void MousePage::OnValueChanged(TNotifyUI& msg) {
    CSliderUI* slider = SliderOf(msg.pSender);
    if (!slider) return;
    const CDuiString name = slider->GetName();
    const bool final = msg.sType == DUI_MSGTYPE_VALUECHANGED;
    // Zero is not accepted from a slider: fire control goes to 2 and the others to 1. The value is
    // read again afterwards, so the model gets the corrected number.
    if (slider->GetValue() == 0) slider->SetValue(name == L"btn_MouseAdv_FireCtrl" ? 2 : 1);
    const int v = slider->GetValue();
    if (name == L"btn_MouseAdv_DpiSlider") {
        CurrentStage().value = v;
        const CDuiString label = DpiGearLabel(v);
        if (CControlUI* c = Find(L"lab_MouseAdv_DpiSliderValue")) c->SetText(label);
        if (COptionUI* o = OptionOf(Find(Indexed(L"chk_MouseAdv_SelDPI", CurrentAdvanced().currentDpiLevel)))) {
            o->SetText(label);
            o->SetSelectedTextColor(o->GetSelectedTextColor());
        }
        ShowCurrentDpi();
        if (final) PostWrite(REQ_DPI);
    } else if (name == L"btn_MouseAdv_FireCtrl") {
        CurrentAdvanced().fireValue = v;
        if (CControlUI* c = Find(L"lab_MouseAdv_FireValue")) c->SetText(Num(v));
        // The fire value goes out with the key codes. Both flags are raised before the write is
        // posted, so they are already set when it is handled, and filling the page must not raise
        // them.
        if (final && !settingControls_) {
            deviceSettings.fireResendPending = 1;
            fireChanged = 1;
            PostWrite(REQ_KEY_CODE);
        }
    } else if (name == L"slider_MouseLed_BrightVal" || name == L"slider_MouseLed_SpeedVal") {
        if (ledSuppress) return;
        const bool bright = name == L"slider_MouseLed_BrightVal";
        (bright ? CurrentLedRecord().brightnessValue : CurrentLedRecord().frequencyValue) = v;
        if (CControlUI* c = Find(bright ? L"label_MouseLed_BrightValText" : L"label_MouseLed_SpeedValText")) c->SetText(Num(v));
        if (final) PostWrite(REQ_LED);
    }
}

void MousePage::OpenColourPopup(CControlUI* control) {
    if (!control || !paintManager) return;
    paintManager->SetFocus(Find(L"btn_Mouse_Temp"));
    // The colour arrives later through OnColourChosen, so the control is remembered by name and
    // looked up again then. If it can no longer be found, the choice is dropped.
    colourTarget = control->GetName();
    if (services.colourPopup) services.colourPopup(control);
}

// Applies the chosen colour to the remembered control; its name decides whether a DPI stage or an
// LED colour is stored.
void MousePage::OnColourChosen(std::uint32_t colour) {
    CControlUI* target = Find(colourTarget);
    if (!target) return;
    // The picker answers 0xRRGGBB; the controls and the model keep an opaque colour.
    if ((colour & 0xFF000000u) == 0) colour |= 0xFF000000u;
    target->SetBkColor(colour);
    const int d = TrailingDigit(colourTarget);
    // "btn_MouseAdv_Color3" splits into slot 3 and the prefix "btn_MouseAdv_Color". The digit is
    // checked again below, because a name without one gives -1.
    const CDuiString prefix = colourTarget.Left(colourTarget.GetLength() - 1);
    if (prefix == L"btn_MouseAdv_Color" && d >= 0 && d < MOUSE_DPI_STAGES) {
        CurrentAdvanced().dpiLevels[static_cast<size_t>(d)].colour = colour;
        target->SetTextColor(colour);
        PostWrite(REQ_COLOURS);
    } else if (prefix == L"btn_MouseLed_ColVal" && d >= 0 && d < MOUSE_LED_COLOURS && !ledSuppress) {
        CurrentLedRecord().colours[static_cast<size_t>(d)].colour = colour;
        PostWrite(REQ_LED);
    }
}

// Reads one comma-separated row per LED mode, with the mode number as key. Column 0 names the
// mode's list entry, column 1 its image, column 2 tells whether it is offered, and columns 3 to 30
// show or hide the page's controls. The map is emptied first so that no row of an earlier
// description remains.
void MousePage::LoadLedModeEnable() {
    ledModeRows.clear();
    for (int i = 0; i < MOUSE_LED_MODES; ++i) {
        const std::wstring row = IniReadString(FeatureIni().str(), L"LEDEN", std::to_wstring(i), L"");
        // An undescribed mode is not offered.
        if (row.empty()) continue;
        ledModeRows[i] = Split(row);
    }
}

// Shows or hides the entries of the mode list by the rows just read, then takes the profile's
// stored mode into ledMode. It does not redraw the page; RefreshLightPage does that.
void MousePage::ApplyLedModeEnable() {
    LoadLedModeEnable();
    auto* list = ListOwnerOf(L"btn_MouseLed_LedMode");
    auto* items = list ? static_cast<IContainerUI*>(Find(L"btn_MouseLed_LedMode")->GetInterface(L"IContainer")) : nullptr;
    for (int i = 0; i < MOUSE_LED_MODES; ++i) {
        auto it = ledModeRows.find(i);
        if (it == ledModeRows.end()) {
            // Without a row there is no control name to look up, so the entry is found by its
            // position in the list.
            if (items && i < items->GetCount()) items->GetItemAt(i)->SetVisible(false);
            continue;
        }
        const auto& row = it->second;
        if (row.empty() || row[0].IsEmpty()) continue;
        if (CControlUI* c = Find(row[0])) {
            c->SetVisible(false);
            // A row too short to say is a mode not offered.
            c->SetVisible(row.size() > 2 && Decimal(row[2].str()) != 0);
        }
    }
    ledMode = std::clamp(model.ledModes[static_cast<size_t>(std::clamp(profile, 0, MOUSE_PROFILE_COUNT - 1))][0].curSelMode, 0,
                         MOUSE_LED_MODES - 1);
    if (CControlUI* c = Find(L"btn_MouseLed_LedMode")) c->SetPos(c->GetPos());
}

// Shows the controls that the given mode uses. The highest column read is 30, so a row needs 31
// pieces; with a shorter or missing row the controls stay as they were. An empty piece reads as 0
// and hides its control.
void MouseLedPanel::ApplyMouseLedModeControls(CPaintManagerUI* pm, int mode) const {
    auto it = rows.find(mode);
    if (!pm || it == rows.end() || it->second.size() < 31) return;
    const auto& row = it->second;
    auto show = [&](int column, const wchar_t* name) {
        if (CControlUI* c = pm->FindControl(name)) c->SetVisible(Decimal(row[static_cast<size_t>(column)].str()) != 0);
    };
    show(3, L"label_MouseLed_ColText");
    // Slots 0 to 6 of the colour values use columns 4 to 10. The tick boxes follow in columns 11
    // to 17, where column 11 also governs the colour button.
    for (int k = 0; k < 7; ++k) show(4 + k, (L"btn_MouseLed_ColVal" + std::to_wstring(k)).c_str());
    show(11, L"LedColorButton");
    show(11, L"chk_MouseLed_ColEn0");
    for (int k = 1; k < 7; ++k) show(11 + k, (L"chk_MouseLed_ColEn" + std::to_wstring(k)).c_str());
    show(18, L"LedBrightButton");
    show(18, L"label_MouseLed_BrightText");
    show(19, L"slider_MouseLed_BrightVal");
    show(20, L"label_MouseLed_BrightValText");
    show(21, L"LedSpeedButton");
    show(21, L"label_MouseLed_SpeedText");
    show(22, L"slider_MouseLed_SpeedVal");
    show(23, L"label_MouseLed_SpeedValText");
    show(24, L"label_MouseLed_SymmeText");
    show(25, L"Chk_MouseLed_SymnetryVal");
    show(26, L"LedDirectionButton");
    show(26, L"label_MouseLed_DirtectText");
    show(27, L"opt_MouseLed_BackwardVal");
    show(28, L"opt_MouseLed_PositiveVal");
    show(29, L"opt_MouseLed_TwowayVal");
    show(30, L"opt_MouseLed_CoverVal");
    const CDuiString image = CDuiString(L"./res/MouseVantle/mouseled/") + row[1];
    for (const wchar_t* gif : {L"gif_key", L"gif_light"}) {
        if (CControlUI* c = pm->FindControl(gif)) c->SetBkImage(image);
    }
}

// Fills the lighting page from the record of the current mode. ledSuppress stays up until the last
// control is set, so the change handlers do not store or send these values as user input.
void MousePage::RefreshLightPage() {
    SettingControls setting(*this);
    ledSuppress = 1;
    ledMode = std::clamp(ledMode, 0, MOUSE_LED_MODES - 1);
    MouseLedMode& record = CurrentLedRecord();
    for (int k = 0; k < MOUSE_LED_COLOURS; ++k) {
        const MouseLedColour& c = record.colours[static_cast<size_t>(k)];
        CControlUI* value = Find(Indexed(L"btn_MouseLed_ColVal", k));
        if (value) {
            value->SetBkColor(c.colour);
            value->SetEnabled(c.enabled != 0);
        }
        if (COptionUI* box = OptionOf(Find(Indexed(L"chk_MouseLed_ColEn", k)))) box->Selected(c.enabled != 0, false);
    }
    if (CSliderUI* s = SliderOf(Find(L"slider_MouseLed_BrightVal"))) s->SetValue(record.brightnessValue);
    if (CControlUI* c = Find(L"label_MouseLed_BrightValText")) c->SetText(Num(record.brightnessValue));
    if (CSliderUI* s = SliderOf(Find(L"slider_MouseLed_SpeedVal"))) s->SetValue(record.frequencyValue);
    if (CControlUI* c = Find(L"label_MouseLed_SpeedValText")) c->SetText(Num(record.frequencyValue));
    if (auto* list = ListOwnerOf(L"btn_MouseLed_LedMode")) list->SelectItem(ledMode, false, false);
    if (const auto* options = paintManager ? paintManager->GetOptionGroup(L"MouseDirect") : nullptr) {
        // A stored direction that the group does not have leaves its selection unchanged.
        if (record.directionSel >= 0 && record.directionSel < static_cast<int>(options->size())) {
            (*options)[static_cast<size_t>(record.directionSel)]->Selected(true, false);
        }
    }
    // The panel works on its own rows, so they are handed over before it is applied.
    // LoadLedModeEnable must have run by then, or the panel finds no row and changes nothing.
    ledPanel.rows = ledModeRows;
    ledPanel.ApplyMouseLedModeControls(paintManager, ledMode);
    ledSuppress = 0;
}

// Takes the user's choice from the mode list; selections made while the page is being filled are
// ignored. The page is redrawn for the new mode before the write is posted.
void MousePage::OnLedModeSelect() {
    if (ledSuppress || settingControls_) return;
    auto* list = ListOwnerOf(L"btn_MouseLed_LedMode");
    const int m = list ? list->GetCurSel() : -1;
    if (m < 0 || m >= MOUSE_LED_MODES) return;
    model.ledModes[static_cast<size_t>(std::clamp(profile, 0, MOUSE_PROFILE_COUNT - 1))][0].curSelMode = m;
    ledMode = m;
    RefreshLightPage();
    PostWrite(REQ_LED);
}
