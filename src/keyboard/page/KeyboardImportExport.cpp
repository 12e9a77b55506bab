// The "More" menu of the keyboard page: import a configuration file, export
// both slots or the current one, and put the current slot back to its factory
// configuration.
#include "keyboard/page/KeyboardApplyWorker.h"
#include "keyboard/page/KeyboardPage.h"

#include "macro/MacroPage.h"
#include "macro/MacroStore.h"
#include "messages/PreferenceValues.h"
#include "platform/FileDialog.h"
#include "platform/Files.h"
#include "platform/Ini.h"
#include "platform/JsonDepth.h"
#include "platform/JsonNumbers.h"
#include "platform/Window.h"
#include "ui/UiLib.h"

#include <nlohmann/json.hpp>

namespace {

// Moves keyboard configurations between the model and files the user picks, and puts one slot back
// to its factory values. The exports hand the chosen path to the model and treat a cancelled
// dialog as handled. Import and reset both replace model data, save it to profile files, run
// InitProfiles and AfterBindingsChanged, renew the tags and end in a full apply. The one-shot
// afterImport flag has to be set before StartKeyboardApply, which moves it into the run and clears
// it.
platform::FileDialogRequest ConfigDialog(HWND owner, bool save) {
    platform::FileDialogRequest r;
    r.owner = owner;
    r.save = save;
    r.filters = {{L"Config Flie(*.KB.Config)", L"*.KB.Config"}};
    // A save names a new file; the extension is the whole of the filter's.
    if (save) r.defaultExtension = L"KB.Config";
    return r;
}

std::wstring SetIniPath() { return platform::FromFsPath(platform::GetProgramFolder() / "res" / "Set.ini"); }

} // namespace

void KeyboardPage::OpenMoreMenu(CControlUI* button) {
    OpenMenuAt(L"KB_exmenu.xml", button);
}

bool KeyboardPage::ExportKeyboardConfig() {
    const platform::FileDialogResult chosen = platform::ShowFileDialog(ConfigDialog(mainWindow, true));
    if (!chosen.chosen || chosen.path.empty()) return true;
    if (!model.SaveAllSlotsExportFile(chosen.path.c_str())) ShowImportError();
    return true;
}

bool KeyboardPage::ExportCurrentProfileConfig() {
    const platform::FileDialogResult chosen = platform::ShowFileDialog(ConfigDialog(mainWindow, true));
    if (!chosen.chosen || chosen.path.empty()) return true;
    model.curProfile = currentSlot;
    if (!model.SaveProfileExportFile(chosen.path.c_str())) ShowImportError();
    return true;
}

// Gives each profile a new tag in memory and, when the feature ini path is known, stores it under
// [RANDOM] as Profile0, Profile1 and so on. Without that path only the model changes.
void KeyboardPage::RenewAllTags() {
    for (int p = 0; p < PROFILE_TAG_COUNT; ++p) {
        model.randomTags[p] = RandomTag();
        if (!FeatureIni().IsEmpty()) IniWriteString(FeatureIni().str(), L"RANDOM", L"Profile" + std::to_wstring(p), std::to_wstring(model.randomTags[p]));
    }
}

void KeyboardPage::ImportKeyboardConfig() {
    const platform::FileDialogResult chosen = platform::ShowFileDialog(ConfigDialog(mainWindow, false));
    if (!chosen.chosen) return;
    std::string bytes;
    if (!platform::ReadWholeFile(platform::ToFsPath(chosen.path), bytes)) return;
    // With exceptions turned off, malformed text yields a discarded value instead of a throw, so
    // the check below is the whole of the parse error handling.
    const nlohmann::json doc = nlohmann::json::parse(platform::JsonTextWithinDepth(bytes), nullptr, false);
    if (doc.is_discarded()) {
        ShowImportError();
        return;
    }
    if (!doc.is_object() || !doc.contains("SingleProfile")) return;
    if (!IsDeviceSlot(currentSlot) || model.keyMaps.size() < static_cast<size_t>(KEY_SLOT_COUNT)) return;

    // The import replaces slots only when the whole document was read; a
    // document that fails changes nothing, in memory or on disk.
    const KeyboardDataModel before = model;
    const std::vector<MacroGroup> groupsBefore = macroStore ? macroStore->groups : std::vector<MacroGroup>{};
    // Only an integer number can mark a single-profile file: a JSON true or the string "1" fails
    // the type test and goes to the all-slots import.
    const bool single = doc["SingleProfile"].is_number_integer() && platform::JsonInteger(doc["SingleProfile"], 1, 1);
    bool ok = single ? model.ImportSingleProfileJson(doc, currentSlot) : model.ImportAllSlotsJson(doc);
    if (ok) {
        for (int s = 0; s < DEVICE_SLOT_COUNT && ok; ++s) {
            // A single-profile import changed only the current slot, so the other slots' files are
            // left as they are.
            if (single && s != currentSlot) continue;
            model.exportSlotOverride = true;
            model.exportSlot = s;
            model.bufCurProfile = s;
            const CDuiString path = ProfilePathOf(appliedProfileNames[static_cast<size_t>(s)]);
            ok = !path.IsEmpty() && model.SaveProfileFile(path);
        }
    }
    // A refused document and a failed save both end here. The model and the macro groups go back
    // together to the copies taken before the import.
    if (!ok) {
        model = before;
        if (macroStore) macroStore->groups = groupsBefore;
        ShowImportError();
        return;
    }
    ShowApplyProgress(1, 1);
    if (macroPage) macroPage->RebuildTree();
    InitProfiles(macroStore);
    AfterBindingsChanged(false);
    RenewAllTags();
    afterImport = 1;
    StartKeyboardApply(1);
}

void KeyboardPage::ResetCurrentSlot() {
    // Both the factory map and the live map must exist, because the next line dereferences one and
    // indexes the other.
    if (!IsDeviceSlot(currentSlot) || !ResetMap(currentSlot) || !SlotMap(currentSlot)) return;
    model.keyMaps[static_cast<size_t>(currentSlot)] = *ResetMap(currentSlot);
    model.ledSets[currentSlot] = model.resetLedSets[currentSlot];
    SaveCurrentProfile();
    InitProfiles(macroStore);
    AfterBindingsChanged(true);
    RenewAllTags();
    // The entry is read as text too, since an empty text tells a missing entry from a number: then
    // [Set] is not rewritten.
    const std::wstring sleep = IniReadString(SetIniPath(), L"Reset", L"SleepTime");
    model.sleepTime = ClampSleepMinutes(IniReadInt(SetIniPath(), L"Reset", L"SleepTime", model.sleepTime));
    if (!sleep.empty()) IniWriteString(SetIniPath(), L"Set", L"SleepTime", sleep);
    afterImport = 1;
    StartKeyboardApply(1);
}
