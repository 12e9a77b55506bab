// The mouse page's files: saving, the macro bindings kept in the macro store,
// and the "more" menu's import, export and reset.
#include "mouse/MousePage.h"

#include "device/DeviceGlobals.h"
#include "macro/MacroStore.h"
#include "messages/CustomMessages.h"
#include "messages/PreferenceValues.h"
#include "mouse/MouseConfigFiles.h"
#include "platform/Diagnostics.h"
#include "platform/FileDialog.h"
#include "platform/Ini.h"
#include "platform/Window.h"
#include "ui/OptionGroupHelpers.h"
#include "ui/UiLib.h"

namespace {

// Its "Set" section holds the values in use, its "Reset" section the ones the menu's reset goes
// back to.
constexpr const wchar_t* kSetIni = L"./res/Set.ini";

std::vector<platform::FileDialogFilter> ConfigFilter() { return {{L"Config Flie(*.Mouse.Config)", L"*.Mouse.Config"}}; }

} // namespace

// Finds the macro by group and macro id together. Without a store nothing can be found, so each
// binding yields Macro_Null, the marker ValidateMacroBindings tests for.
CDuiString MousePage::MacroBindingText(const CDuiString& grpGuid, const CDuiString& macGuid) const {
    if (macroStore) {
        for (const MacroGroup& g : macroStore->groups) {
            if (g.grpGuid != grpGuid.str()) continue;
            for (const MacroEntry& m : g.macros) {
                if (m.macroGuid == macGuid.str()) return CDuiString(L"M:" + m.macroName);
            }
        }
    }
    return L"Macro_Null";
}

namespace {

// The button's macro is gone: it does its factory function again.
void GiveOwnFunctionBack(const MouseDataModel& model, MouseKeyEntry& entry) {
    entry.code = entry.defaultCode;
    entry.displayName = model.KeyNameForCode(entry.defaultCode);
    // Both ids are emptied as well, because RebuildMacroBindings goes by the ids alone and would
    // otherwise still list this button under the macro.
    entry.grpGuid.Empty();
    entry.macGuid.Empty();
}

} // namespace

// Covers every profile, not just the current one. The name is looked up again even for macros that
// exist, so a renamed macro shows its new name. It should run with the store set, or all macro
// buttons lose their binding.
void MousePage::ValidateMacroBindings() {
    for (MouseKeyMap& map : model.keyMaps) {
        for (auto& [name, entry] : map) {
            if (!IsMouseMacroCode(entry.code)) continue;
            entry.displayName = MacroBindingText(entry.grpGuid, entry.macGuid);
            if (entry.displayName == L"Macro_Null") GiveOwnFunctionBack(model, entry);
        }
    }
}

void MousePage::ReleaseMacro(const CDuiString& grpGuid, const CDuiString& macGuid) {
    if (model.configFolder.IsEmpty()) return;   // no mouse loaded: its file is checked when it is
    int released = 0;
    for (size_t p = 0; p < model.keyMaps.size(); ++p) {
        for (auto& [name, entry] : model.keyMaps[p]) {
            if (!IsMouseMacroCode(entry.code) || entry.grpGuid != grpGuid || entry.macGuid != macGuid) continue;
            GiveOwnFunctionBack(model, entry);
            // One bit for each profile: a release in profiles 0 and 2 gives 1 + 4 = 5. The loop
            // below uses it to clear just those tags.
            released |= 1 << p;
        }
    }
    if (!released) return;
    for (size_t p = 0; p < model.profileTags.size(); ++p) {
        if (!(released & (1 << p))) continue;
        model.profileTags[p] = 0;
        IniWriteInt(FeatureIni().str(), L"RANDOM", L"Profile" + std::to_wstring(p), 0);
    }
    RefreshKeyButtonTexts();
    // Only the profile in use is sent now. Another affected one is left with tag 0 and is not
    // written here.
    if ((released & (1 << profile)) && mainWindow) PostMessage(mainWindow, WM_MouseWrite, 0x82, profile);
}

// The store calls back for a group and macro and gets the buttons that play it. The whole set for
// this device is replaced, so bindings removed from the maps vanish from the store too.
void MousePage::RebuildMacroBindings() {
    if (!macroStore) return;
    macroStore->ReplaceDeviceBindings(deviceName.str(), [this](const MacroGroup& g, const MacroEntry& m) {
        std::vector<MacroKeyBinding> found;
        for (size_t i = 0; i < model.keyMaps.size(); ++i) {
            for (const auto& [name, entry] : model.keyMaps[i]) {
                if (entry.grpGuid.IsEmpty() || entry.macGuid.IsEmpty()) continue;
                if (entry.grpGuid.str() != g.grpGuid || entry.macGuid.str() != m.macroGuid) continue;
                // Profiles are numbered from 1 here, so index 0 becomes "MouseProfile1". The name
                // comes from the default code, which tells the physical button, as its current
                // code is the macro.
                found.push_back({L"MouseProfile" + std::to_wstring(i + 1), model.KeyNameForCode(entry.defaultCode).str()});
            }
        }
        return found;
    });
}

void MousePage::SaveSettings() {
    if (devicePath.IsEmpty()) return;
    SaveMouseConfigFile(model, MouseConfigPath(devicePath));
    SaveChipReset();
    // The store's bindings must be renewed before its JSON is rebuilt, or the JSON would carry the
    // old ones. The window is told afterwards.
    RebuildMacroBindings();
    if (macroStore) macroStore->RebuildMacroJson();
    if (mainWindow) PostMessage(mainWindow, WM_MacroBindingsChanged, 1, 0);
    IniWriteInt(kSetIni, L"Set", L"LODHeight", model.lodHeight);
    IniWriteInt(kSetIni, L"Set", L"SleepTime", model.sleepTime);
    IniWriteInt(kSetIni, L"Set", L"StraightLineCorrectEn", model.straightLineCorrect);
    IniWriteInt(kSetIni, L"Set", L"RippleCtrlEn", model.rippleControl);
}

void MousePage::RestartAfterFileChange() {
    NewTags();
    resetPending = 1;
    if (!g_bleConnected.load() && mainWindow) {
        // StartApply stops this timer as well, but it is not reached when a worker is already
        // running, so it is done here for both cases.
        KillTimer(mainWindow, MOUSE_BATTERY_TIMER);
        timerArmed = 0;
    }
    fullWrite = 1;
    // A worker already writing takes the full write as its next job.
    if (applying) {
        rememberedFullWrite = 1;
        return;
    }
    StartApply(1);
}

void MousePage::OnMoreMenu(const CDuiString& item) {
    // The menu has closed itself; its object goes at the next opening.
    moreMenuWindow = nullptr;
    const CDuiString config = MouseConfigPath(devicePath);
    if (item == L"Import") {
        platform::FileDialogRequest request;
        request.owner = mainWindow;
        request.filters = ConfigFilter();
        const auto chosen = platform::ShowFileDialog(request);
        if (!chosen.chosen) return;
        const MouseImportResult result = ImportMouseConfig(config, deviceName, CDuiString(chosen.path));
        if (result == MouseImportResult::Refused) {
            if (services.messagePopup) services.messagePopup(mainWindow, ledPanel.importTitle, ledPanel.importText, ledPanel.importButton);
            return;
        }
        if (result != MouseImportResult::Copied) return;
        // The file on disk has changed, so the model is reloaded, then the pop-up is set up on the
        // new map, and last the whole content goes to the device.
        InitForDevice(nullptr);
        InitPopupForSelectedButton();
        RestartAfterFileChange();
    } else if (item == L"Export") {
        platform::FileDialogRequest request;
        request.owner = mainWindow;
        request.save = true;
        request.filters = ConfigFilter();
        request.defaultName = deviceName.str() + L".Mouse.Config";
        // The whole of the filter's extension, so a typed name stays visible to the import.
        request.defaultExtension = L"Mouse.Config";
        const auto chosen = platform::ShowFileDialog(request);
        if (!chosen.chosen) return;
        ExportMouseConfig(config, deviceName, CDuiString(chosen.path));
    } else if (item == L"Reset") {
        // Without a factory copy there is nothing to go back to: nothing changes.
        if (!ResetMouseConfigFile(devicePath)) return;
        chipResetPending = 1;
        InitForDevice(nullptr);
        InitPopupForSelectedButton();
        RebuildMacroBindings();
        if (macroStore) macroStore->RebuildMacroJson();
        if (mainWindow) PostMessage(mainWindow, WM_MacroBindingsChanged, 1, 0);
        // These have to follow InitForDevice, which reads the "Set" section and would overwrite
        // them. Writing them back to "Set" below makes the next opening read the same values.
        model.lodHeight = IniReadInt(kSetIni, L"Reset", L"LODHeight", 0);
        model.sleepTime = ClampSleepMinutes(IniReadInt(kSetIni, L"Reset", L"SleepTime", 0));
        model.powerDownTime = IniReadInt(kSetIni, L"Reset", L"PDTime", 0);
        model.straightLineCorrect = SwitchValue(IniReadInt(kSetIni, L"Reset", L"StraightLineCorrectEn", 0));
        model.rippleControl = SwitchValue(IniReadInt(kSetIni, L"Reset", L"RippleCtrlEn", 0));
        IniWriteInt(kSetIni, L"Set", L"LODHeight", model.lodHeight);
        IniWriteInt(kSetIni, L"Set", L"SleepTime", model.sleepTime);
        IniWriteInt(kSetIni, L"Set", L"StraightLineCorrectEn", model.straightLineCorrect);
        IniWriteInt(kSetIni, L"Set", L"RippleCtrlEn", model.rippleControl);
        RestartAfterFileChange();
        // Selecting the DPI option from code would look like a user's choice; the flag makes
        // OnNotify ignore it. It is lowered afterwards in case no event came.
        skipNextSelect = 1;
        SelectOptionInGroup(paintManager, L"MouseDPIOption", CurrentAdvanced().currentDpiLevel);
        skipNextSelect = 0;
    }
}
