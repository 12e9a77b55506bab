/*
 * Drives the mouse page: loads a device's settings into the model, shows them in the controls, and
 * turns notifications into model changes and write requests. OnNotify is the way in; it hands
 * pop-up events to the key pop-up and sends the rest to handlers, several of which post
 * WM_MouseWrite to the main window. StartApply runs the write in a worker thread, and applying
 * stays set while that goes on. The profile number is held both here and in the model, and the two
 * must change together. Guards such as SettingControls and profileSuppress keep the page's own
 * control updates from passing as user input.
 */
#include "mouse/MousePage.h"

#include "device/DeviceGlobals.h"
#include "messages/CustomMessages.h"
#include "messages/PreferenceValues.h"
#include "mouse/MouseApplyWorker.h"
#include "platform/Diagnostics.h"
#include "platform/Random.h"
#include "platform/Window.h"
#include "device/DeviceRequest.h"
#include "mouse/MouseConfigFiles.h"
#include "platform/Ini.h"
#include "ui/MenuWnd.h"
#include "ui/UiLib.h"

#include <algorithm>
#include <random>
#include <string>

namespace {

// Gives null for a missing control as well as for one that is no option, so callers can wrap Find
// directly and test once.
COptionUI* OptionOf(CControlUI* c) { return c ? static_cast<COptionUI*>(c->GetInterface(L"Option")) : nullptr; }

// Climbs from the parent upwards, so a container does not count as being inside itself. A null
// control is inside nothing.
bool IsInside(CControlUI* c, const wchar_t* containerName) {
    for (CControlUI* p = c ? c->GetParent() : nullptr; p; p = p->GetParent()) {
        if (p->GetName() == containerName) return true;
    }
    return false;
}

} // namespace

// This index comes from the model, while the advanced and LED records below use the page's own
// profile field. If only one of the two were updated, the buttons would show one profile and the
// DPI stages another.
MouseKeyMap& MousePage::CurrentMap() { return model.keyMaps[static_cast<size_t>(model.CurrentProfileIndex())]; }
MouseAdvanced& MousePage::CurrentAdvanced() { return model.advanced[static_cast<size_t>(std::clamp(profile, 0, MOUSE_PROFILE_COUNT - 1))]; }
MouseLedMode& MousePage::CurrentLedRecord() {
    return model.ledModes[static_cast<size_t>(std::clamp(profile, 0, MOUSE_PROFILE_COUNT - 1))]
                         [static_cast<size_t>(std::clamp(ledMode, 0, MOUSE_LED_MODES - 1))];
}
// An out-of-range stage index is clamped, not rejected: a stored -1 gives the first stage and a
// too large one gives the last. Callers get a reference into the model, so writing to it changes
// the current profile.
DpiLevel& MousePage::CurrentStage() {
    MouseAdvanced& a = CurrentAdvanced();
    return a.dpiLevels[static_cast<size_t>(std::clamp(a.currentDpiLevel, 0, MOUSE_DPI_STAGES - 1))];
}

// A null store means "keep the one already set"; import and reset use that to reload the page
// after the config file has been replaced.
void MousePage::InitForDevice(MacroStore* store) {
    if (store) macroStore = store;
    // Without a device folder every path would name the mouse resource folder itself.
    if (devicePath.IsEmpty()) {
        OutputDebugString(L"mouse page: no device folder\n");
        return;
    }
    // Held until the function returns, so the refreshes below, which set controls from the model,
    // cannot post writes through PostWrite.
    SettingControls setting(*this);
    if (!g_bleConnected.load()) {
        DeviceRequest status;
        status.type = REQ_STATUS;
        const bool read = TransferMouseRequest(status, false) != 0;
        if (read) {
            g_deviceOnline = status.statusBytes[0];
            const int chip = status.statusBytes[2];
            model.chipId = chip;
            // lastChipId starts at -1, so the first successful read counts as a change. With chip
            // 3 seen before, reading 3 again gives 0 and reading 5 gives 1.
            chipChanged = chip != lastChipId ? 1 : 0;
            lastChipId = chip;
        } else if (lastChipId >= 0) {
            // A failed read keeps the chip last seen, so its stages are not
            // clamped to another chip's (empty) gear table.
            model.chipId = lastChipId;
            chipChanged = 0;
        } else {
            model.chipId = 0;
            chipChanged = 1;
            lastChipId = 0;
        }
        model.ReadDeviceFeature(devicePath);
    } else {
        DeviceRequest status;
        status.type = REQ_STATUS;
        TransferMouseRequest(status, false);   // the answer arrives as a read-back event
        model.ReadDeviceFeature(devicePath);
    }
    // The repeat count must be copied after ReadDeviceFeature. SendAll uses the page's copy, and
    // the device settings get the same number.
    writeTimes = model.writeTimes;
    deviceSettings.writeTimes = model.writeTimes;

    // The order matters: the bindings are checked last because a button whose macro is gone takes
    // its text from the model's key names, and the check needs the loaded maps.
    LoadMouseConfigFile(model, devicePath);
    FillFunctionNames();
    model.FillKeyNames();
    ValidateMacroBindings();

    // These values live in one file outside the device folder, so they are shared by whichever
    // mouse is opened. They are read after the device's config and replace what the model held for
    // them.
    const std::wstring set = L"./res/Set.ini";
    model.savePowerSelect = SwitchValue(IniReadInt(set, L"Set", L"SavePowerSelect", 0));
    model.sleepTime = ClampSleepMinutes(IniReadInt(set, L"Set", L"SleepTime", 0));
    model.lodHeight = IniReadInt(set, L"Set", L"LODHeight", 0);
    model.straightLineCorrect = SwitchValue(IniReadInt(set, L"Set", L"StraightLineCorrectEn", 0));
    model.rippleControl = SwitchValue(IniReadInt(set, L"Set", L"RippleCtrlEn", 0));

    profile = model.CurrentProfileIndex();
    if (auto* combo = ListOwnerOf(L"btn_Mouse_SelProfile")) {
        // SelectItem can raise an item-select notification; while this flag is up OnNotify drops
        // it, so showing the stored profile is not taken for a switch by the user.
        profileSuppress = 1;
        combo->SelectItem(profile);
        profileSuppress = 0;
    }
    ApplyLedModeEnable();
    RefreshKeyButtonTexts();
    RefreshAdvancedPage();
    RefreshLightPage();

    // Stages past the ones the device offers are off; one always stays on.
    int offered = model.uiDpiStageCount;
    // A count outside the valid range is read as "all stages". With 5 offered, indexes 5 and up
    // are switched off in the current profile; the other profiles are left as they are.
    if (offered < 1 || offered > MOUSE_DPI_STAGES) offered = MOUSE_DPI_STAGES;
    MouseAdvanced& a = CurrentAdvanced();
    for (int k = offered; k < MOUSE_DPI_STAGES; ++k) a.dpiLevels[static_cast<size_t>(k)].enabled = 0;
    if (std::none_of(a.dpiLevels.begin(), a.dpiLevels.end(), [](const DpiLevel& d) { return d.enabled != 0; })) {
        a.dpiLevels[0].enabled = 1;
    }
    // The index is zero-based, so with 5 stages offered 4 is the last valid value and 5 falls back
    // to 0.
    if (a.currentDpiLevel >= offered) a.currentDpiLevel = 0;

    // Fresh tags are drawn only when every one is 0. A single 0 among others is kept, since
    // ReleaseMacro uses it to mark one profile as not being on the device.
    if (std::all_of(model.profileTags.begin(), model.profileTags.end(), [](std::uint16_t t) { return t == 0; })) NewTags();
}

// Each tag goes to the model and to DeviceFeature.ini in the same step, so the two agree without a
// later save.
void MousePage::NewTags() {
    for (int i = 0; i < MOUSE_TAG_COUNT; ++i) {
        const std::uint16_t tag = NewMouseRandomTag();
        model.profileTags[static_cast<size_t>(i)] = tag;
        IniWriteInt(FeatureIni().str(), L"RANDOM", L"Profile" + std::to_wstring(i), tag);
    }
}

// The function names are taken from the pop-up's own list items, the control name as key and the
// shown text as label. The layout therefore has to exist before this runs; a list that is not
// found is skipped.
void MousePage::FillFunctionNames() {
    if (!paintManager) return;
    for (const wchar_t* list : {L"list_MouseKey_Mouse", L"list_MouseKey_ShortCut", L"list_MouseKey_Media", L"list_MouseKey_DPI",
                                L"list_MouseKey_Mode", L"list_MouseKey_Led"}) {
        CControlUI* c = paintManager->FindControl(list);
        auto* items = c ? static_cast<IContainerUI*>(c->GetInterface(L"IContainer")) : nullptr;
        if (!items) continue;
        for (int i = 0; i < items->GetCount(); ++i) {
            CControlUI* item = items->GetItemAt(i);
            model.AddFunctionItem(item->GetName(), item->GetText());
        }
    }
}

IListOwnerUI* MousePage::ListOwnerOf(const wchar_t* name) const {
    CControlUI* c = paintManager ? paintManager->FindControl(name) : nullptr;
    return c ? static_cast<IListOwnerUI*>(c->GetInterface(L"IListOwner")) : nullptr;
}

CControlUI* MousePage::Find(const CDuiString& name) const { return paintManager ? paintManager->FindControl(name) : nullptr; }

// Loads the five page layouts and then the pop-up's. A file that fails is reported and the rest
// still load. The list of names decides later which notifications OnNotify passes to the pop-up,
// so the pop-up's file must stay last in the array.
std::vector<CDuiString> MousePage::LoadLayout(const CDuiString& layoutFolder) {
    controlNames.clear();
    popupControlNames.clear();
    const CDuiString files[] = {layoutFolder + L"/Position/mousekey.json", layoutFolder + L"/Position/mousekey2.json",
                                layoutFolder + L"/Position/mouseadv.json", layoutFolder + L"/Position/mouselight.json",
                                layoutFolder + L"/Position/mousemain.json", skinFolder + L"/MouseVantle/MouseKeySel.json"};
    for (size_t i = 0; i < std::size(files); ++i) {
        std::vector<CDuiString> names;
        const bool opened = services.applyLayout && services.applyLayout(files[i], names);
        if (!opened && services.messageBox) services.messageBox(mainWindow, layoutErrorTitle, layoutErrorText + L"\n" + files[i], CDuiString(), CDuiString());
        controlNames.insert(controlNames.end(), names.begin(), names.end());
        if (i + 1 == std::size(files)) popupControlNames = names;
    }
    // The highlighted images are kept here because RefreshKeyPage overwrites them on the controls
    // with the template's. Without this copy a button could not get its selected look back.
    for (int i = 0; i < MOUSE_BUTTON_COUNT; ++i) {
        if (COptionUI* mark = OptionOf(Find(L"btn_MouseKey_Mark" + CDuiString(std::to_wstring(i))))) {
            markImages[static_cast<size_t>(i)] = mark->GetSelectedImage();
        }
    }
    if (COptionUI* first = OptionOf(Find(L"btn_MouseKey_Click0"))) selectedTextColour = first->GetSelectedTextColor();
    currentKeyIndex = 0;
    return controlNames;
}

void MousePage::OnNotify(TNotifyUI& msg) {
    CControlUI* sender = msg.pSender;
    const CDuiString name = sender ? sender->GetName() : CDuiString();
    const CDuiString& type = msg.sType;
    // The pop-up's controls, and the items its lists hold, belong to the pop-up.
    if (sender && (std::find(popupControlNames.begin(), popupControlNames.end(), name) != popupControlNames.end() ||
                   IsInside(sender, L"ver_mousekeysel"))) {
        // This comes before the other branches and returns, so pop-up events never reach the
        // page's handlers and leave skipNextSelect untouched.
        keyPopup.OnNotify(msg);
        return;
    }
    if (type == DUI_MSGTYPE_SETFOCUS) {
        if (name.Find(L"btn_MouseAdv_Color") >= 0 || name.Find(L"btn_MouseLed_ColVal") >= 0) OpenColourPopup(sender);
    } else if (type == L"mouseleave") {
        // Leaving a control redraws all button pairs, which puts the selected one back to its
        // highlighted look and the rest to the template look.
        RefreshKeyPage(name);
    } else if ((type == DUI_MSGTYPE_KILLFOCUS || type == DUI_MSGTYPE_RETURN) && name == L"CurrentDpiEditor") {
        if (skipNextSelect) {
            skipNextSelect = 0;
        } else {
            CommitDpiEditor();
            // The focus move commits again ("killfocus"): that one is skipped.
            if (type == DUI_MSGTYPE_RETURN && paintManager) {
                skipNextSelect = 1;
                paintManager->SetFocus(Find(L"btn_Macro_Temp"));
            }
        }
        // Cleared again in case the focus move raised no second commit. The same flag also guards
        // select-changed events, and a leftover 1 would swallow the user's next choice.
        skipNextSelect = 0;
    } else if (type == DUI_MSGTYPE_CLICK) {
        OnClick(msg);
    } else if (type == DUI_MSGTYPE_SELECTCHANGED) {
        // A raised flag swallows one selection event. Code that selects an option itself, such as
        // the reset in the "more" menu, raises it for that purpose.
        if (skipNextSelect) skipNextSelect = 0;
        else if (!skinReloading) OnSelectChanged(msg);
        skipNextSelect = 0;
    } else if (type == DUI_MSGTYPE_VALUECHANGED || type == DUI_MSGTYPE_MOVEVALUECHANGED) {
        OnValueChanged(msg);
    } else if (type == L"MyMenuClick") {
        // The menu passes the item's name as a pointer to wide text in wParam. Zero becomes an
        // empty name, which matches no menu item.
        OnMoreMenu(msg.wParam ? CDuiString(reinterpret_cast<const wchar_t*>(msg.wParam)) : CDuiString());
    } else if (type == DUI_MSGTYPE_ITEMSELECT) {
        if (!profileSuppress && !skinReloading) OnItemSelect(msg);
    } else if (type == L"PopSetValue" || type == L"popcolor_ok") {
        OnPopupValue(msg);
    }
}

void MousePage::OnClick(TNotifyUI& msg) {
    CControlUI* sender = msg.pSender;
    const CDuiString name = sender ? sender->GetName() : CDuiString();
    if (name == L"btn_Mouse_Apply") {
        // The settings are saved and copied into deviceSettings before the worker starts, because
        // the worker takes its data from there and not from the controls.
        SaveSettings();
        deviceSettings.FillFromModel(model, macroStore);
        if (CControlUI* p = Find(L"apply_progress")) p->SetVisible(true);
        StartApply(0);
    } else if (name.Find(L"btn_MouseKey_Click") >= 0 || name.Find(L"btn_MouseKey_Mark") >= 0) {
        OnKeyButton(sender);
    } else if (name.Find(L"chk_MouseAdv_PDIEn") >= 0) {
        OnDpiStageToggle(sender);
    } else if (name.Find(L"chk_MouseLed_ColEn") >= 0) {
        if (!ledSuppress) OnLedColourToggle(sender);
    } else if (name == L"btn_MouseAdv_Sysproperties") {
        if (services.openMouseSettings) services.openMouseSettings();
    } else if (name == L"btn_Mouse_More") {
        OpenMoreMenu(sender);
    }
}

void MousePage::OpenMoreMenu(CControlUI* button) {
    // The previous menu's object goes here, never inside its own item click;
    // deleting it takes its window along when that still lives.
    delete moreMenu;
    moreMenu = nullptr;
    moreMenuWindow = nullptr;
    RECT window{};
    GetWindowRect(mainWindow, &window);
    const RECT at = button->GetPos();
    // The button's position is relative to the window, so the window's corner is added to get
    // screen coordinates: a window at 100,50 with a button at 20,600 gives 120,650.
    POINT anchor{window.left + at.left, window.top + at.top};
    auto* menu = new CMenuWnd;
    // Opened above the button (the bar is at the window's bottom); the menu
    // keeps that anchoring whenever it sizes itself again.
    if (!menu->Init(nullptr, L"mouse_exmenu.xml", anchor, paintManager, nullptr,
                    eMenuAlignment_Left | eMenuAlignment_Bottom)) {
        return;
    }
    moreMenu = menu;
    moreMenuWindow = menu->GetHWND();
}

// Handles a click on either half of a button pair, the label or its mark. Both lead to the same
// button index, and both halves are then highlighted together.
void MousePage::OnKeyButton(CControlUI* sender) {
    if (!sender) return;
    const CDuiString name = sender->GetName();
    const bool isMark = name.Find(L"btn_MouseKey_Mark") >= 0;
    // The two names differ in length, 17 characters up to "Mark" and 18 up to "Click". Cutting
    // them off "btn_MouseKey_Mark12" leaves "12", which is put behind the common prefix for the
    // lookup.
    const int n = MouseButtonIndex((CDuiString(MOUSE_BUTTON_PREFIX) + name.Mid(isMark ? 17 : 18)).str());
    if (n < 0) return;   // not one of the thirteen buttons
    // The visibility of ver_mousekeysel also tells RefreshKeyPage whether a button is selected at
    // all, so it must be shown before the next redraw.
    if (CControlUI* c = Find(L"ver_mousekeysel")) c->SetVisible(true);
    if (CControlUI* c = Find(L"ver_mousehid")) c->SetVisible(false);
    currentKeyIndex = n;
    const CDuiString index(std::to_wstring(n));
    // Even when the mark was clicked, the label control is stored, because OnPopupValue uses its
    // name as the key into the button map.
    keyControl = Find(L"btn_MouseKey_Click" + index);
    if (COptionUI* mark = OptionOf(Find(L"btn_MouseKey_Mark" + index)); mark && mark->IsVisible()) {
        const CDuiString& image = markImages[static_cast<size_t>(n)];
        mark->SetSelectedImage(image);
        mark->SetHotImage(image);
        mark->SetPushedImage(image);
        mark->Selected(true, false);
    }
    if (COptionUI* click = OptionOf(keyControl); click && click->IsVisible()) {
        click->SetSelectedTextColor(selectedTextColour);
        click->SetHotTextColor(selectedTextColour);
        click->SetPushedTextColor(selectedTextColour);
        click->Selected(true, false);
    }
    InitPopupForSelectedButton();
}

// Does nothing until a button has been picked. After a profile switch or reload it is called
// again, so the pop-up shows the same button as the new data has it.
void MousePage::InitPopupForSelectedButton() {
    if (!keyControl) return;
    keyPopup.messageBox = services.messageBox;
    keyPopup.Init(keyControl, &model, macroStore, paintManager, mainWindow, leftClickTitle, leftClickText, leftClickConfirm,
                  leftClickCancel, 0);
}

void MousePage::RefreshKeyPage(const CDuiString& hovered) {
    CControlUI* sel = Find(L"ver_mousekeysel");
    const bool selShown = sel && sel->IsVisible();
    for (int n = 0; n < MOUSE_BUTTON_COUNT; ++n) {
        const CDuiString index(std::to_wstring(n));
        COptionUI* markTemplate = OptionOf(Find(L"btn_MouseKey2_Mark" + index));
        COptionUI* clickTemplate = OptionOf(Find(L"btn_MouseKey2_Click" + index));
        const bool selected = selShown && n == currentKeyIndex;
        // With the selection panel hidden, hidden marks are reset too; with it shown, hidden marks
        // are left alone.
        if (COptionUI* mark = OptionOf(Find(L"btn_MouseKey_Mark" + index)); mark && (!selShown || mark->IsVisible())) {
            if (selected && mark->IsVisible()) {
                const CDuiString& image = markImages[static_cast<size_t>(n)];
                mark->SetSelectedImage(image);
                mark->SetHotImage(image);
                mark->SetPushedImage(image);
                mark->Selected(true, false);
            } else {
                if (markTemplate) {
                    mark->SetSelectedImage(markTemplate->GetSelectedImage());
                    mark->SetHotImage(markTemplate->GetSelectedImage());
                    mark->SetPushedImage(markTemplate->GetSelectedImage());
                }
                mark->Selected(false, false);
            }
        }
        if (COptionUI* click = OptionOf(Find(L"btn_MouseKey_Click" + index)); click && click->IsVisible()) {
            // An unselected label takes its colour from the template control, or keeps its own
            // text colour when there is no template.
            const DWORD colour = selected ? selectedTextColour : (clickTemplate ? clickTemplate->GetSelectedTextColor() : click->GetTextColor());
            click->SetSelectedTextColor(colour);
            click->SetHotTextColor(colour);
            click->SetPushedTextColor(colour);
            click->Selected(selected, false);
        }
    }
    // The hovered control's partner keeps the hover look.
    CDuiString partner;
    // The number is carried over to the other name: "btn_MouseKey_Click3" leads to
    // "btn_MouseKey_Mark3", and the other way round.
    if (hovered.Find(L"btn_MouseKey_Click") >= 0) partner = L"btn_MouseKey_Mark" + hovered.Mid(18);
    else if (hovered.Find(L"btn_MouseKey_Mark") >= 0) partner = L"btn_MouseKey_Click" + hovered.Mid(17);
    if (COptionUI* p = OptionOf(partner.IsEmpty() ? nullptr : Find(partner)); p && p->IsVisible()) p->Selected(true, false);
}

// The map's keys are control names, so each entry finds its own button; an entry without a control
// is skipped.
void MousePage::RefreshKeyButtonTexts() {
    for (const auto& [name, entry] : CurrentMap()) {
        if (CControlUI* c = Find(name)) c->SetText(entry.displayName);
    }
}

// Switches the page without asking for a device write, unlike OnItemSelect, which handles the
// user's choice and posts one. An index out of range changes nothing.
void MousePage::SelectProfile(int p) {
    if (p < 0 || p >= MOUSE_PROFILE_COUNT) return;
    SettingControls setting(*this);
    if (auto* combo = ListOwnerOf(L"btn_Mouse_SelProfile")) {
        profileSuppress = 1;
        combo->SelectItem(p);
        profileSuppress = 0;
    }
    // Both copies are set before the refreshes, since the button texts read the model's and the
    // DPI and light pages read the page's.
    profile = p;
    model.curProfile = p;
    RefreshKeyButtonTexts();
    InitPopupForSelectedButton();
    ApplyLedModeEnable();
    RefreshAdvancedPage();
    RefreshLightPage();
}

void MousePage::OnItemSelect(TNotifyUI& msg) {
    const CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
    if (name == L"btn_Mouse_SelProfile") {
        auto* combo = ListOwnerOf(L"btn_Mouse_SelProfile");
        if (!combo) return;
        if (applying || Busy()) {
            // While a write runs or the page sets its controls, the switch is refused and the list
            // is put back to the active profile, with the flag up so that this does not come back
            // here.
            profileSuppress = 1;
            combo->SelectItem(profile);
            profileSuppress = 0;
            return;
        }
        const int p = combo->GetCurSel();
        if (p < 0 || p >= MOUSE_PROFILE_COUNT) return;
        model.curProfile = profile = p;
        profileChangePending = 1;
        {
            SettingControls setting(*this);
            RefreshKeyButtonTexts();
            InitPopupForSelectedButton();
            ApplyLedModeEnable();
            RefreshAdvancedPage();
            RefreshLightPage();
        }
        // Posted directly and not through PostWrite, so the guard above could not block it. The
        // message carries the new profile in lParam.
        PostMessage(mainWindow, WM_MouseWrite, 0x82, static_cast<LPARAM>(profile));
    } else if (name == L"btn_MouseLed_LedMode") {
        OnLedModeSelect();
    }
}

void MousePage::OnPopupValue(TNotifyUI& msg) {
    if (msg.sType == L"PopSetValue") {
        if (msg.lParam != 1) return;   // cancelled
        if (keyControl) {
            // The pop-up was given the model itself, so the new function is read back from the map
            // and only the button's text has to follow.
            auto it = CurrentMap().find(keyControl->GetName());
            if (it != CurrentMap().end()) keyControl->SetText(it->second.displayName);
        }
        PostWrite(REQ_KEY_CODE);
        return;
    }
    OnColourChosen(static_cast<std::uint32_t>(msg.lParam));
}

// A running worker does not stop the post, only the page's own updates do. The profile is stored
// in the message, so a later switch does not change which one is meant.
void MousePage::PostWrite(int type) {
    if (settingControls_) return;   // the page is showing the model, not changing it
    if (mainWindow) PostMessage(mainWindow, WM_MouseWrite, static_cast<WPARAM>(type), static_cast<LPARAM>(profile));
}

int MousePage::ButtonFunctionCode(const CDuiString& controlName) {
    MouseKeyMap& map = CurrentMap();
    return map[controlName].code;   // a missing entry is created empty
}

// Stages count from 1 here and from 0 in the array: stage 3 reads index 2, and stage 0 is reported
// as off.
bool MousePage::DpiStageEnabled(int stage) {
    if (stage < 1 || stage > MOUSE_DPI_STAGES) return false;
    return CurrentAdvanced().dpiLevels[static_cast<size_t>(stage - 1)].enabled != 0;
}

// The worker holds a pointer to this page, so it has to end before any member goes away.
MousePage::~MousePage() {
    WaitForApplyEnd();
    delete moreMenu;
}

void MousePage::StartApply(int full) {
    // The status query shares the request block; it waits until the worker re-arms it.
    if (!g_bleConnected.load() && mainWindow) {
        KillTimer(mainWindow, MOUSE_BATTERY_TIMER);
        timerArmed = 0;
    }
    // Set before the test below, so a worker that is already running can see the new value
    // although no second one is started.
    fullWrite = full;
    if (applying) return;
    // Raised before the thread exists, so Busy() is true at once and a second call cannot start
    // another worker.
    applying = 1;
    // A worker that cleared applying is finishing its last send (perhaps the
    // very message that led here), so it is let go rather than waited for.
    if (applyThread_.joinable()) applyThread_.detach();
    // Each worker gets its own shared flag. A detached one still sets the flag it was given, which
    // keeps it from marking its successor as done and from touching a page member for this.
    auto done = std::make_shared<std::atomic<bool>>(false);
    workerDone_ = done;
    applyThread_ = std::thread([this, done] {
        ApplyMouseThread(this);
        done->store(true);
    });
}

// Must run on the window's thread. The worker may be waiting for that thread to answer a message,
// so joining at once could lock both; messages are handled until the flag is up, and the join is
// then short.
void MousePage::WaitForApplyEnd() {
    if (!applyThread_.joinable()) return;
    while (workerDone_ && !workerDone_->load()) {
        if (PumpMessages() == 0) std::this_thread::yield();
    }
    applyThread_.join();
}

void MousePage::SendAll(int full) {
    if (full) {
        deviceSettings.keysOnly = 0;
        deviceSettings.InitApply();
        return;
    }
    // A partial write repeats the same pending request; with writeTimes at 4, BuildRequest is
    // called four times for that type and profile.
    for (int n = 0; n < writeTimes; ++n) deviceSettings.BuildRequest(pendingType, profile, 0);
}

// A partial write shows the page's progress control, a full one an overlay with ring and text.
// Hiding clears both sets, so the caller need not know which kind was shown.
void MousePage::ShowApplyProgress(int full, int show) {
    if (!paintManager) return;
    auto visible = [this](const wchar_t* name, bool on) {
        if (CControlUI* c = paintManager->FindControl(name)) c->SetVisible(on);
    };
    if (!show) {
        for (const wchar_t* name : {L"gif_vertical", L"apply_progress", L"ring", L"text_apply", L"tranWnd"}) visible(name, false);
        return;
    }
    visible(L"gif_vertical", true);
    visible(L"apply_progress", !full);
    if (full) {
        if (CControlUI* c = paintManager->FindControl(L"tranWnd_setting"); c && c->IsVisible()) c->SetVisible(false);
        for (const wchar_t* name : {L"tranWnd", L"ring", L"text_apply"}) visible(name, true);
    } else {
        visible(L"ring", false);
        visible(L"text_apply", false);
    }
}

std::uint16_t NewMouseRandomTag() {
    std::mt19937 generator(platform::RandomU32());
    // The range leaves out 0, which ReleaseMacro stores to mark a profile as not on the device,
    // and its upper end still fits 16 bits.
    std::uniform_int_distribution<int> tags(1, 65535);
    const int tag = tags(generator);
    OutputDebugString(L"random:" + std::to_wstring(tag) + L"\n");
    return static_cast<std::uint16_t>(tag);
}
