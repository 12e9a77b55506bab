// The lighting part of the keyboard page: the mode list, brightness, speed,
// direction and the seven colour slots of the mode being edited, each change
// stored in the model and written as one lighting request.
#include "keyboard/page/KeyboardLedPanel.h"
#include "keyboard/page/KeyboardPage.h"

#include "platform/Ini.h"
#include "platform/Window.h"
#include "ui/UiLib.h"

#include <string>

namespace {

// Ties the lighting controls to the KBLedMode record picked by currentSlot and currentLedMode.
// User handlers store a change in that record and then call RequestWrite(9). RefreshLedPanel runs
// the other way, from the record to the controls, and raises ledModeSelecting meanwhile so that
// the handlers ignore the events it causes. The selected mode of a slot is kept in curSelMode of
// its first record. The two modes with the device codes below are one-colour modes, where picking
// a colour slot disables the previous one.
constexpr int RADIO_CODES[2] = {0x81, 0x84};

// A missing column and a text without a leading number both read as 0, which the callers take as
// hidden.
int ColumnValue(const std::vector<CDuiString>& row, size_t column) {
    return column < row.size() ? static_cast<int>(std::wcstol(row[column].GetData(), nullptr, 10)) : 0;
}

// Slot controls carry their index as the last character, so "btn_KBLed_ColVal3" gives 3. A single
// digit is read, which limits this scheme to slots 0 to 9.
int LastDigit(const CDuiString& name) {
    const std::wstring& s = name.str();
    return !s.empty() && s.back() >= L'0' && s.back() <= L'9' ? s.back() - L'0' : -1;
}

// The result is the position within the option group, not a number taken from the control's name,
// so the group's order has to match the order of the values stored.
int SelectedIndexInGroup(CPaintManagerUI* pm, const wchar_t* group) {
    const auto* options = pm ? pm->GetOptionGroup(group) : nullptr;
    if (!options) return -1;
    for (size_t i = 0; i < options->size(); ++i) {
        if ((*options)[i]->IsSelected()) return static_cast<int>(i);
    }
    return -1;
}

IListOwnerUI* ModeList(CPaintManagerUI* pm) {
    CControlUI* c = pm ? FindKeyboardControl(pm, L"btn_KBLed_LedMode") : nullptr;
    return c ? static_cast<IListOwnerUI*>(c->GetInterface(L"IListOwner")) : nullptr;
}

// The mode index whose device code is code; -1 when none has it, so that a
// device without that code has no radio-colour mode at all.
int ModeOfCode(const std::map<int, int>& ledMap, int code) {
    // The map runs in ascending mode order, so the lowest valid mode wins if two share a code.
    for (const auto& [mode, c] : ledMap) {
        if (c == code && mode >= 0 && mode < LED_MODE_COUNT) return mode;
    }
    return -1;
}

} // namespace

void KeyboardLedPanel::ApplyLedModeControls(CPaintManagerUI* pm, int mode) const {
    const auto it = ledModes.find(mode);
    if (!pm || it == ledModes.end() || it->second.size() < static_cast<size_t>(LED_ROW_COLUMNS)) return;
    const std::vector<CDuiString>& row = it->second;
    auto show = [&](const std::wstring& name, size_t column) {
        if (CControlUI* c = FindKeyboardControl(pm, name.c_str())) c->SetVisible(ColumnValue(row, column) != 0);
    };
    show(L"LedColorButton", 3);
    show(L"label_KBLed_ColText", 3);
    // With seven slots the colour buttons use columns 4 to 10, the tick boxes 11 to 17 and the
    // one-colour options 31 to 37. Column 37 is the highest read, which is why a row needs 38
    // columns.
    for (int i = 0; i < LED_COLOR_SLOTS; ++i) {
        show(L"btn_KBLed_ColVal" + std::to_wstring(i), 4 + static_cast<size_t>(i));
        show(L"chk_KBLed_ColEn" + std::to_wstring(i), 11 + static_cast<size_t>(i));
        show(L"opt_KBLed_ColSel" + std::to_wstring(i), 31 + static_cast<size_t>(i));
    }
    show(L"LedBrightButton", 18);
    show(L"label_KBLed_BrightText", 18);
    show(L"slider_KBLed_BrightVal", 19);
    show(L"label_KBLed_BrightValText", 20);
    show(L"LedSpeedButton", 21);
    show(L"label_KBLed_SpeedText", 21);
    show(L"slider_KBLed_SpeedVal", 22);
    show(L"label_KBLed_SpeedValText", 23);
    show(L"label_KBLed_SymmeText", 24);
    show(L"Chk_KBLed_SymnetryVal", 25);
    show(L"LedDirectionButton", 26);
    show(L"label_KBLed_DirtectText", 26);
    const wchar_t* directions[] = {L"opt_KBLed_BackwardVal", L"opt_KBLed_PositiveVal", L"opt_KBLed_TwowayVal", L"opt_KBLed_CoverVal"};
    for (size_t i = 0; i < 4; ++i) show(directions[i], 27 + i);
}

// Returns a pointer into the model, so edits through it take effect at once. It is null for an
// invalid slot or mode, and callers must test it before use.
KBLedMode* KeyboardPage::EditedLedMode() {
    if (!IsDeviceSlot(currentSlot) || currentLedMode < 0 || currentLedMode >= LED_MODE_COUNT) return nullptr;
    return &model.ledSets[currentSlot][static_cast<size_t>(currentLedMode)];
}

void KeyboardPage::LoadLedModeEnable() {
    const std::wstring ini = FeatureIni().str();
    for (int i = 0; i < LED_MODE_COUNT; ++i) {
        const std::wstring value = IniReadString(ini, L"LEDEN", std::to_wstring(i), L"", 260);
        std::vector<CDuiString> row;
        size_t start = 0;
        // Empty fields are kept so that column numbers stay fixed: "a,,b" gives three columns. An
        // empty value still gives one empty column, a row that ApplyLedModeEnable skips and
        // ApplyLedModeControls refuses as too short.
        for (;;) {
            const size_t comma = value.find(L',', start);
            row.push_back(value.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start).c_str());
            if (comma == std::wstring::npos) break;
            start = comma + 1;
        }
        ledModeRows[i] = row;
    }
}

void KeyboardPage::ApplyLedModeEnable() {
    LoadLedModeEnable();
    for (const auto& [mode, row] : ledModeRows) {
        // Column 0 names the mode's control and column 2 says whether it is shown.
        if (row.empty() || row[0].IsEmpty()) continue;
        if (CControlUI* item = Find(row[0].GetData())) item->SetVisible(ColumnValue(row, 2) != 0);
    }
    // The stored selection is clamped because currentLedMode later indexes the slot's records.
    if (IsDeviceSlot(currentSlot)) currentLedMode = std::clamp(model.ledSets[currentSlot][0].curSelMode, 0, LED_MODE_COUNT - 1);
}

void KeyboardPage::RefreshLedPanel() {
    KBLedMode* l = EditedLedMode();
    if (!l || !paintManager) return;
    // The earlier value is kept and put back at the end, rather than cleared to 0, so a caller
    // that already holds the guard does not lose it here.
    const int held = std::exchange(ledModeSelecting, 1);
    for (int i = 0; i < LED_COLOR_SLOTS; ++i) {
        if (CControlUI* b = Find((L"btn_KBLed_ColVal" + std::to_wstring(i)).c_str())) {
            // The model holds 24-bit colours while the control needs an opaque alpha byte:
            // 0x00FF00 becomes 0xFF00FF00.
            b->SetBkColor(0xFF000000u | static_cast<DWORD>(l->colors[static_cast<size_t>(i)].color & 0xFFFFFF));
        }
    }
    for (int k = 0; k < 2; ++k) model.radioColorMode[k] = ModeOfCode(model.ledMap, RADIO_CODES[k]);
    // currentLedMode is at least 0 here, so a radioColorMode of -1, meaning the device lacks that
    // code, can never match.
    const int radio = currentLedMode == model.radioColorMode[0] ? 0 : currentLedMode == model.radioColorMode[1] ? 1 : -1;
    for (int i = 0; i < LED_COLOR_SLOTS; ++i) {
        const bool enabled = l->colors[static_cast<size_t>(i)].enabled != 0;
        const std::wstring n = std::to_wstring(i);
        // In a one-colour mode the enabled slot is remembered in radioColorSlot, which
        // OnLightingSelectChanged needs to disable it when another is picked. If several are
        // enabled, the last one is remembered. Other modes use the tick boxes, and a disabled
        // colour also locks its button.
        if (radio >= 0) {
            if (enabled) {
                model.radioColorSlot[radio] = i;
                SetOptionSelected((L"opt_KBLed_ColSel" + n).c_str(), true);
            }
        } else {
            SetOptionSelected((L"chk_KBLed_ColEn" + n).c_str(), enabled);
            SetEnabled((L"btn_KBLed_ColVal" + n).c_str(), enabled);
        }
    }
    auto showValue = [this](const wchar_t* slider, const wchar_t* label, int value) {
        if (auto* s = static_cast<CSliderUI*>(Find(slider)); s && s->GetInterface(L"Slider")) s->SetValue(value);
        if (CControlUI* t = Find(label)) t->SetText(std::to_wstring(value).c_str());
    };
    showValue(L"slider_KBLed_BrightVal", L"label_KBLed_BrightValText", l->brightnessValue);
    showValue(L"slider_KBLed_SpeedVal", L"label_KBLed_SpeedValText", l->frequencyValue);
    const int selected = std::clamp(model.ledSets[currentSlot][0].curSelMode, 0, LED_MODE_COUNT - 1);
    if (IListOwnerUI* list = ModeList(paintManager)) list->SelectItem(selected, false, false);
    if (const auto* group = paintManager->GetOptionGroup(L"KBLedDirtect")) {
        // The stored direction is checked against the group's size, so a value outside it leaves
        // the selection as it was.
        if (l->directionSel >= 0 && static_cast<size_t>(l->directionSel) < group->size()) (*group)[static_cast<size_t>(l->directionSel)]->Selected(true, true);
    }
    ledPanel.ledModes = ledModeRows;
    ledPanel.ApplyLedModeControls(paintManager, selected);
    ledModeSelecting = held;
}

void KeyboardPage::SelectLedMode(int mode) {
    if (mode < 0 || mode >= LED_MODE_COUNT) return;
    // Selecting the list item and refreshing both run with reloadingConfig raised, and the earlier
    // value is then restored for an outer caller.
    const int held = std::exchange(reloadingConfig, 1);
    if (IListOwnerUI* list = ModeList(paintManager)) list->SelectItem(mode, false, false);
    RefreshLedPanel();
    reloadingConfig = held;
}

void KeyboardPage::OnLedModeChosen() {
    if (ledModeSelecting || !IsDeviceSlot(currentSlot)) return;
    IListOwnerUI* list = ModeList(paintManager);
    const int mode = list ? list->GetCurSel() : -1;
    if (mode < 0 || mode >= LED_MODE_COUNT) return;
    // Both values must be set before the refresh: RefreshLedPanel takes the record from
    // currentLedMode, but the list selection and visible controls from curSelMode.
    model.ledSets[currentSlot][0].curSelMode = mode;
    currentLedMode = mode;
    RefreshLedPanel();
    RequestWrite(9);
}

void KeyboardPage::OnSliderChanged(CControlUI* slider, const CDuiString& type) {
    if (!slider || ledModeSelecting) return;
    const CDuiString name = slider->GetName();
    const bool bright = name == L"slider_KBLed_BrightVal";
    if (!bright && name != L"slider_KBLed_SpeedVal") return;
    KBLedMode* l = EditedLedMode();
    auto* s = static_cast<CSliderUI*>(slider->GetInterface(L"Slider"));
    if (!l || !s) return;
    int value = s->GetValue();
    // Zero is not accepted from the slider: it is raised to 1 and the slider is moved to match, so
    // the control, the label and the model agree.
    if (value == 0) {
        value = 1;
        s->SetValue(1);
    }
    (bright ? l->brightnessValue : l->frequencyValue) = value;
    if (CControlUI* t = Find(bright ? L"label_KBLed_BrightValText" : L"label_KBLed_SpeedValText")) t->SetText(std::to_wstring(value).c_str());
    // Dragging only shows the value; the device gets it when the slider is let go.
    if (type == DUI_MSGTYPE_VALUECHANGED) RequestWrite(9);
}

void KeyboardPage::OnLightingSelectChanged(CControlUI* sender) {
    auto* option = static_cast<COptionUI*>(sender->GetInterface(L"Option"));
    if (!option || ledModeSelecting) return;
    KBLedMode* l = EditedLedMode();
    if (!l) return;
    const CDuiString group = option->GetGroup();
    if (group == L"KBLedDirtect") {
        // An option that lost its selection stops here, so only the newly selected one stores a
        // value and requests a write.
        if (!option->IsSelected()) return;
        l->directionSel = SelectedIndexInGroup(paintManager, L"KBLedDirtect");
        RequestWrite(9);
    } else if (group == L"SingleColorGroup") {
        if (!option->IsSelected()) return;
        const int a = SelectedIndexInGroup(paintManager, L"SingleColorGroup");
        if (a < 0 || a >= LED_COLOR_SLOTS) return;
        l->colors[static_cast<size_t>(a)].enabled = 1;
        // In a one-colour mode the previous slot is switched off: moving from 2 to 5 leaves 5
        // enabled and clears 2. When both are the same slot, nothing is cleared.
        for (int k = 0; k < 2; ++k) {
            if (currentLedMode != model.radioColorMode[k]) continue;
            const int old = model.radioColorSlot[k];
            if (old != a && old >= 0 && old < LED_COLOR_SLOTS) l->colors[static_cast<size_t>(old)].enabled = 0;
            model.radioColorSlot[k] = a;
        }
        RequestWrite(9);
    }
}

void KeyboardPage::OnColourEnable(CControlUI* box) {
    KBLedMode* l = EditedLedMode();
    auto* check = static_cast<COptionUI*>(box->GetInterface(L"Option"));
    const int i = LastDigit(box->GetName());
    if (!l || !check || i < 0 || i >= LED_COLOR_SLOTS) return;
    // The click comes before the box toggles.
    l->colors[static_cast<size_t>(i)].enabled = check->IsSelected() ? 0 : 1;
    // The test runs after the tentative change. If slot 3 is the only enabled colour, clicking it
    // clears it, none is left, and the branch below enables it again.
    const bool any = std::any_of(l->colors.begin(), l->colors.end(), [](const KBLedColor& c) { return c.enabled != 0; });
    if (!any) {
        // One colour always stays: the toggle that follows ticks the box again.
        l->colors[static_cast<size_t>(i)].enabled = 1;
        check->Selected(false, false);
    } else {
        SetEnabled((L"btn_KBLed_ColVal" + std::to_wstring(i)).c_str(), l->colors[static_cast<size_t>(i)].enabled != 0);
    }
    RequestWrite(9);
}

void KeyboardPage::ShowColourPicker(CControlUI* button) {
    if (!button || button->GetName().str().rfind(L"btn_KBLed_ColVal", 0) != 0 || !mainWindow) return;
    if (CControlUI* temp = Find(L"btn_KB_Temp")) paintManager->SetFocus(temp);
    // OnColourChosen finds both the button and the colour slot through this name, so it has to be
    // stored before the picker opens.
    changedControlName = button->GetName();
    if (frame.pickColour) frame.pickColour(button->GetBkColor() & 0xFFFFFF);
}

void KeyboardPage::OnColourChosen(DWORD colour) {
    if (CControlUI* b = Find(changedControlName.GetData())) b->SetBkColor(0xFF000000u | (colour & 0xFFFFFF));
    KBLedMode* l = EditedLedMode();
    const int i = LastDigit(changedControlName);
    // changedControlName also holds key names, as in AssignMacroMemory. The prefix test keeps a
    // key name that ends in a digit from being taken for a colour slot.
    if (ledModeSelecting || !l || i < 0 || i >= LED_COLOR_SLOTS || changedControlName.str().rfind(L"btn_KBLed_ColVal", 0) != 0) return;
    // The colour is stored before the one-colour check, so a slot that is not selected keeps its
    // new colour even though no request is sent for it.
    l->colors[static_cast<size_t>(i)].color = static_cast<int>(colour & 0xFFFFFF);
    for (int k = 0; k < 2; ++k) {
        // In a one-colour mode only the chosen slot is on the device.
        if (currentLedMode == model.radioColorMode[k] && i != model.radioColorSlot[k]) return;
    }
    RequestWrite(9);
}
