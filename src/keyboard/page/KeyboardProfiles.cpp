// The keyboard's profile library and its two device slots: each slot shows one
// stored profile (a single-profile file in the device folder's Config folder),
// and what the user edits in a slot is saved back into that profile.
#include "keyboard/page/KeyboardApplyWorker.h"
#include "keyboard/page/KeyboardPage.h"

#include "device/DeviceGlobals.h"
#include "device/DeviceRequest.h"
#include "macro/MacroStore.h"
#include "platform/Files.h"
#include "platform/Ini.h"
#include "platform/Window.h"
#include "messages/CustomMessages.h"
#include "messages/PreferenceValues.h"
#include "ui/DialogBuilder.h"
#include "ui/UiLib.h"

#include <cwctype>
#include <filesystem>
#include <string>

namespace {

// The number is the profile's index in storedProfiles, so storedProfiles[3] is named "Profile3".
// DeleteProfile renumbers to keep this true.
CDuiString ProfileName(int i) { return CDuiString(L"Profile") + std::to_wstring(i).c_str(); }

// The number in "Profile<n>"; -1 for anything else.
int ProfileNumber(const CDuiString& name) {
    const std::wstring& s = name.str();
    // Seven letters plus one to four digits are accepted, so the number stays at or below 9999 and
    // cannot overflow. "Profile12" builds 1, then 12; "Profile" alone and "Profile12345" give -1.
    if (s.size() <= 7 || s.size() > 11 || s.compare(0, 7, L"Profile") != 0) return -1;
    int n = 0;
    for (size_t i = 7; i < s.size(); ++i) {
        if (!std::iswdigit(s[i])) return -1;
        n = n * 10 + (s[i] - L'0');
    }
    return n;
}

std::wstring Trim(const std::wstring& s) {
    const size_t a = s.find_first_not_of(L" \t\r\n");
    // Text of blanks only ends here; going on would pass npos to substr, which throws.
    if (a == std::wstring::npos) return {};
    const size_t b = s.find_last_not_of(L" \t\r\n");
    return s.substr(a, b - a + 1);
}

// Null without a paint manager, without the control, or when the control is not a list. The
// interface test is what makes the downcast valid, and callers test the result.
CListUI* ProfileList(CPaintManagerUI* pm) {
    CControlUI* c = pm ? FindKeyboardControl(pm, L"list_KBSet_ProfileVal") : nullptr;
    return c && c->GetInterface(L"List") ? static_cast<CListUI*>(c) : nullptr;
}

} // namespace

// Returns the trimmed name, or an empty string for blank and refused text alike. A caller that
// must tell the two apart has to look at the raw text, as CommitProfileRename does.
CDuiString CleanProfileDisplayName(const CDuiString& text) {
    const std::wstring t = Trim(text.str());
    // The name goes into DeviceFeature.ini and is shown; it never forms a path,
    // but a separator, a dot-dot or a control character in it is refused, so no
    // later use of it can, and an INI line cannot be broken by it.
    if (t.empty() || t.size() > 64 || t == L"." || t.find(L"..") != std::wstring::npos) return {};
    for (wchar_t c : t) {
        if (c < 0x20 || c == 0x7F || c == L'/' || c == L'\\' || c == L'[' || c == L']' || c == L'=') return {};
    }
    return t.c_str();
}

CDuiString KeyboardPage::ProfilePathOf(const CDuiString& name) const { return StoredProfilePath(deviceFolder, name); }

// --- initialisation -------------------------------------------------------------------

void KeyboardPage::LoadStoredProfile(int index) {
    StoredProfile& p = storedProfiles[static_cast<size_t>(index)];
    const CDuiString path = ProfilePathOf(p.name);
    if (!path.IsEmpty()) model.ReadProfileFile(path);
    else model.ReadProfileJson(nlohmann::json());
    p.curProfile = model.bufCurProfile;
    p.led = model.bufLedSet;
    p.keys = model.bufKeyMap;
    // The position is worked out again from the key code, replacing whatever the read left there.
    // InitProfiles therefore loads the key matrix before it calls this.
    for (auto& [name, r] : p.keys) r.matrixPos = model.MatrixPositionOfCode(r.keyCode);
}

// Loads the device folder's files into the model, then the stored profiles, then ties each slot to
// a profile, and only then fills the controls. The later steps read what the earlier ones set, so
// the order matters.
void KeyboardPage::InitProfiles(MacroStore* store) {
    // Selections made here are the page's own, not the user's: nothing is written.
    reloadingConfig = 1;
    macroStore = store;
    model.macroStore = store;
    // The worker owns the request block while it runs; the status is its business then.
    if (!applyBusy && g_bleConnected.load() == 0) {
        g_keyboardRequest.type = REQ_STATUS;
        const bool read = ReadDeviceRequest(REQUEST_SLOT_KEYBOARD) != 0;
        g_deviceOnline = g_keyboardRequest.statusBytes[0];
        // A failed read leaves status 0 instead of whatever byte was in the request block.
        deviceStatus = read ? g_keyboardRequest.statusBytes[2] : 0;
    }
    // Local files: read over every link.
    model.LoadDeviceFeature(deviceFolder);
    writeTimes = model.writeTimes;
    deviceSettings.writeTimes = model.writeTimes;

    model.LoadKeyMatrix(deviceFolder);
    model.BuildDefaultKeyMap();
    model.LoadSlotConfig(deviceFolder, true);
    model.LoadSlotConfig(deviceFolder, false);
    model.RefreshMatrixPositions(false);
    model.RefreshMatrixPositions(true);
    featureIniPath = deviceFolder + L"/Config/DeviceFeature.ini";
    const std::wstring ini = featureIniPath.str();

    // The count comes from an editable file and sizes the vector below, so it is held to 0..1000:
    // -5 loads no profiles, 5000 loads the first 1000.
    storedProfileCount = std::max(0, std::min(IniReadInt(ini, L"AddProfile", L"ProfileNum"), 1000));
    storedProfiles.assign(static_cast<size_t>(storedProfileCount), StoredProfile{});
    for (int i = 0; i < storedProfileCount; ++i) {
        StoredProfile& p = storedProfiles[static_cast<size_t>(i)];
        p.name = ProfileName(i);
        p.displayName = IniReadString(ini, L"AddProfile", p.name.str()).c_str();
        // A profile without a display name in the INI is shown under its file name, so its list
        // row is not blank.
        if (p.displayName.IsEmpty()) p.displayName = p.name;
        LoadStoredProfile(i);
    }
    // The panel gets pointers to the page's own members. They stay valid when the vectors grow,
    // because they point at the vector objects and not at their elements.
    keySetPanel.storedProfiles = &storedProfiles;
    keySetPanel.appliedProfileNames = &appliedProfileNames;
    keySetPanel.currentSlot = &currentSlot;

    // Each slot shows a stored profile of its own. A folder without one for a
    // slot (or naming a missing one, or the other slot's) gets a new profile
    // made from what the slot holds now.
    appliedProfileNames.assign(DEVICE_SLOT_COUNT, CDuiString());
    for (int s = 0; s < DEVICE_SLOT_COUNT; ++s) {
        const CDuiString applied = IniReadString(ini, L"AddProfile", L"ApplyProfile" + std::to_wstring(s)).c_str();
        int k = ProfileNumber(applied);
        // With three stored profiles and both slots naming "Profile2", slot 0 keeps it and slot 1
        // takes k = 3, which raises the count to 4 and creates "Profile3". The comparison with
        // slot 0 works because slot 0 is settled first.
        if (k < 0 || k >= storedProfileCount || (s == 1 && appliedProfileNames[0] == applied)) {
            k = storedProfileCount++;
            StoredProfile p;
            p.name = ProfileName(k);
            p.displayName = p.name;
            p.curProfile = s;
            p.keys = model.keyMaps[static_cast<size_t>(s)];
            p.led = model.ledSets[s];
            storedProfiles.push_back(std::move(p));
            IniWriteString(ini, L"AddProfile", L"ProfileNum", std::to_wstring(storedProfileCount));
            IniWriteString(ini, L"AddProfile", ProfileName(k).str(), ProfileName(k).str());
            IniWriteString(ini, L"AddProfile", L"ApplyProfile" + std::to_wstring(s), ProfileName(k).str());
            // The file is written from the model while it still holds this slot's loaded
            // configuration, so the slot to export is named explicitly; currentSlot has not been
            // read yet.
            model.exportSlotOverride = true;
            model.exportSlot = s;
            model.bufCurProfile = s;
            model.SaveProfileFile(ProfilePathOf(ProfileName(k)));
        }
        appliedProfileNames[static_cast<size_t>(s)] = ProfileName(k);
        // Taken only after the push_back above, which may move the elements and would leave an
        // earlier reference dangling.
        StoredProfile& p = storedProfiles[static_cast<size_t>(k)];
        p.applied = true;
        // From here the slot shows the stored profile, not what LoadSlotConfig put there. For a
        // profile just made from the slot the two are equal.
        model.keyMaps[static_cast<size_t>(s)] = p.keys;
        model.ledSets[s] = p.led;
    }

    const int cur = IniReadInt(ini, L"AddProfile", L"CurProfile", 0);
    currentSlot = IsDeviceSlot(cur) ? cur : 0;
    model.curProfile = currentSlot;
    // Reads the LED set the loop above has just put into the slot, so it must follow the loop. The
    // clamp keeps a mode number from a file within the range of known modes.
    currentLedMode = std::clamp(model.ledSets[currentSlot][0].curSelMode, 0, LED_MODE_COUNT - 1);

    FillKeyTexts();
    BuildKeyAssignmentLists(store);
    RebuildMacroMemoryLists();

    const std::wstring setIni = platform::FromFsPath(platform::GetProgramFolder() / "res" / "Set.ini");
    // Without a stored value the model's present sleep time is the default, and either one passes
    // through the clamp.
    model.sleepTime = ClampSleepMinutes(IniReadInt(setIni, L"Set", L"SleepTime", model.sleepTime));

    RefreshSlotLabels();
    MarkChangedKnobs();
    MarkChangedKeys();
    ApplyLedModeEnable();
    RefreshLedPanel();

    // New tags are drawn only when all of them are zero; a single non-zero tag keeps the whole
    // set. They go to the INI as well as into the model.
    if (std::all_of(std::begin(model.randomTags), std::end(model.randomTags), [](std::uint16_t t) { return t == 0; })) {
        for (int p = 0; p < PROFILE_TAG_COUNT; ++p) {
            model.randomTags[p] = RandomTag();
            IniWriteString(ini, L"RANDOM", L"Profile" + std::to_wstring(p), std::to_wstring(model.randomTags[p]));
        }
    }
    ShowFnLayerState();
    StopKeyAnimation();
    FillLists();
    // Cleared outright, whereas the other methods put back the value they found: this one starts
    // the state and does not expect to run inside another reload.
    reloadingConfig = 0;
}

// Rebuilds the list from storedProfiles in index order, because the selection below and the rename
// code use a row's position as the profile index.
void KeyboardPage::FillLists() {
    CListUI* list = ProfileList(paintManager);
    if (!list) return;
    // Raised while rows are removed, added and selected, so the panel can tell these selections
    // from a user's click, which would apply a profile.
    keySetPanel.profileListSelecting = true;
    list->RemoveAll();
    for (const StoredProfile& p : storedProfiles) {
        CDialogBuilder builder;
        CControlUI* element = builder.Create(L"KBSelProfileListElement.xml", nullptr, nullptr, paintManager);
        if (!element) continue;
        if (CControlUI* n = paintManager->FindSubControlByName(element, L"ProfileName")) n->SetText(p.displayName.GetData());
        // A profile shown in a slot gets no delete button; DeleteProfile tests the same flag
        // again.
        if (CControlUI* d = paintManager->FindSubControlByName(element, L"DeleteProfile")) d->SetVisible(!p.applied);
        list->Add(element);
    }
    const int applied = IsDeviceSlot(currentSlot) ? ProfileNumber(appliedProfileNames[static_cast<size_t>(currentSlot)]) : -1;
    // Tested against the row count, not the profile count, since a row whose element could not be
    // built is not in the list.
    if (applied >= 0 && applied < list->GetCount()) list->SelectItem(applied, false, false);
    keySetPanel.profileListSelecting = false;
}

// Selects the current slot's option and gives each slot's option the display name of its profile.
// Call it after a change to the current slot, the slot assignments or a shown name.
void KeyboardPage::RefreshSlotLabels() {
    SetOptionSelected(CDuiString(L"DefaultProfile") + std::to_wstring(currentSlot).c_str(), true);
    for (int s = 0; s < DEVICE_SLOT_COUNT; ++s) {
        const int k = ProfileNumber(appliedProfileNames[static_cast<size_t>(s)]);
        CControlUI* c = Find((L"DefaultProfile" + std::to_wstring(s)).c_str());
        if (c && k >= 0 && k < static_cast<int>(storedProfiles.size())) c->SetText(storedProfiles[static_cast<size_t>(k)].displayName.GetData());
    }
}

// Works the flags out afresh from appliedProfileNames, so a profile that has left its slot loses
// the flag as surely as a new one gains it.
void KeyboardPage::MarkAppliedProfiles() {
    for (size_t i = 0; i < storedProfiles.size(); ++i) {
        storedProfiles[i].applied = false;
        for (const CDuiString& a : appliedProfileNames) {
            if (ProfileNumber(a) == static_cast<int>(i)) storedProfiles[i].applied = true;
        }
    }
}

// Copies the current slot's keys and lighting into the profile assigned to it, then saves. It
// finds both through currentSlot and appliedProfileNames, so callers must run it before changing
// either; afterwards the edits would land in the wrong profile.
void KeyboardPage::StoreSlotInProfile() {
    if (!IsDeviceSlot(currentSlot) || !SlotMap(currentSlot)) return;
    const int k = ProfileNumber(appliedProfileNames[static_cast<size_t>(currentSlot)]);
    if (k < 0 || k >= static_cast<int>(storedProfiles.size())) return;
    StoredProfile& p = storedProfiles[static_cast<size_t>(k)];
    p.curProfile = currentSlot;
    p.keys = model.keyMaps[static_cast<size_t>(currentSlot)];
    p.led = model.ledSets[currentSlot];
    SaveCurrentProfile();
}

// --- slots ----------------------------------------------------------------------------

void KeyboardPage::SelectSlot(int slot) {
    if (!IsDeviceSlot(slot)) return;
    // The old value is kept and put back at the end, so a caller that already holds the flag still
    // holds it afterwards.
    const int held = std::exchange(reloadingConfig, 1);
    model.curProfile = currentSlot = slot;
    SetOptionSelected(CDuiString(L"DefaultProfile") + std::to_wstring(slot).c_str(), true);
    currentLedMode = std::clamp(model.ledSets[slot][0].curSelMode, 0, LED_MODE_COUNT - 1);
    FillKeyTexts();
    ApplyLedModeEnable();
    RefreshLedPanel();
    MarkChangedKeys();
    MarkChangedKnobs();
    reloadingConfig = held;
}

// Completes a switch to the slot named by the option: saves the old slot, records the new one,
// then rebuilds everything shown for it.
void KeyboardPage::RefreshAfterSlotSwitch(const CDuiString& option) {
    // Must come first, while currentSlot still names the slot being left.
    StoreSlotInProfile();
    const std::wstring& n = option.str();
    // "DefaultProfile" is 14 characters long, so "DefaultProfile1" is parsed from its last
    // character and gives 1. A name with nothing after the prefix gives 0, and the next line turns
    // a number that is no device slot into 0 too.
    const int slot = n.size() > 14 ? static_cast<int>(std::wcstol(n.c_str() + 14, nullptr, 10)) : 0;
    model.curProfile = currentSlot = IsDeviceSlot(slot) ? slot : 0;
    if (!FeatureIni().IsEmpty()) IniWriteString(FeatureIni().str(), L"AddProfile", L"CurProfile", std::to_wstring(currentSlot));
    currentLedMode = std::clamp(model.ledSets[currentSlot][0].curSelMode, 0, LED_MODE_COUNT - 1);

    SetVisible(L"ver_on_blanks", false);
    if (auto* anima = static_cast<CTabLayoutUI*>(Find(L"anima_kb")); anima && anima->GetInterface(L"TabLayout")) anima->SelectItem(1, false);
    // The key selection starts over on one fixed key, so the panel, the selection set and the
    // highlighted button all agree after the switch.
    changedControlName = L"btn_KBKey_KeyPad1";
    selectedKeys = {changedControlName};
    keySetPanel.paintManager = paintManager;
    keySetPanel.owner = mainWindow;
    keySetPanel.InitForKey(option, KeyDefaultName(changedControlName), &model, macroStore, &keyNameTable);
    if (const KeyMap* map = SlotMap(currentSlot); map && map->count(changedControlName)) {
        SetVisible(L"MacroNumOverflow_Ver", false);
        SetVisible(L"MacroGrpList_Ver", true);
        SetVisible(L"MacroList_Ver", true);
    }
    FillKeyTexts();
    BuildKeyAssignmentLists(macroStore);
    RebuildMacroMemoryLists();
    const int held = std::exchange(reloadingConfig, 1);
    RefreshLedPanel();
    reloadingConfig = held;
    MarkChangedKeys();
    MarkChangedKnobs();
    SetOptionSelected(changedControlName, true);
}

// Puts stored profile d into the current slot, records the assignment in the INI, refreshes the
// page and starts a write to the device.
void KeyboardPage::ApplyStoredProfile(int d) {
    CloseRenameEdit(Find(L"RenameAddProfileEdit"));
    // Cleared without committing: text still in the rename field is dropped, and a later
    // CommitProfileRename returns at once.
    renaming = 0;
    if (d < 0 || d >= static_cast<int>(storedProfiles.size()) || !IsDeviceSlot(currentSlot)) return;
    // A profile shown in the other slot stays there: two slots saving into one
    // file would lose one slot's edits.
    const int other = currentSlot == 0 ? 1 : 0;
    if (ProfileNumber(appliedProfileNames[static_cast<size_t>(other)]) == d) {
        // The click has already moved the list's selection; rebuilding the list puts it back on
        // this slot's own profile.
        FillLists();
        return;
    }
    // Saves the edits under the old assignment before it is replaced. If d is the profile already
    // in this slot, its copy is brought up to date here, so the lines below do not bring back
    // older keys.
    StoreSlotInProfile();
    const StoredProfile& p = storedProfiles[static_cast<size_t>(d)];
    appliedProfileNames[static_cast<size_t>(currentSlot)] = p.name;
    IniWriteString(FeatureIni().str(), L"AddProfile", L"ApplyProfile" + std::to_wstring(currentSlot), p.name.str());
    model.keyMaps[static_cast<size_t>(currentSlot)] = p.keys;
    model.ledSets[currentSlot] = p.led;
    MarkAppliedProfiles();
    if (CControlUI* c = Find((L"DefaultProfile" + std::to_wstring(currentSlot)).c_str())) c->SetText(p.displayName.GetData());
    if (mainWindow) SendMessage(mainWindow, WM_UpdateProfileList, 2, 0);
    FillKeyTexts();
    BuildKeyAssignmentLists(macroStore);
    RebuildMacroMemoryLists();
    AfterBindingsChanged(false);
    MarkChangedKeys();
    MarkChangedKnobs();
    selectedKeys = {changedControlName};
    SetOptionSelected(changedControlName, true);
    const int held = std::exchange(reloadingConfig, 1);
    // The LED mode belongs to the new profile, so it is read again before the panel is redrawn.
    currentLedMode = std::clamp(model.ledSets[currentSlot][0].curSelMode, 0, LED_MODE_COUNT - 1);
    RefreshLedPanel();
    reloadingConfig = held;
    // Set before the start, so it is already in place when the apply begins.
    forceFullWrite = true;
    StartKeyboardApply(1);
}

// --- add, delete, rename -----------------------------------------------------------------

void KeyboardPage::AddProfile() {
    if (!IsDeviceSlot(currentSlot) || !SlotMap(currentSlot)) return;
    const int n = storedProfileCount;
    const CDuiString name = ProfileName(n);
    auto taken = [this](const CDuiString& display) {
        return std::any_of(storedProfiles.begin(), storedProfiles.end(), [&](const StoredProfile& p) { return p.displayName == display; });
    };
    CDuiString display = name;
    // A user may have given this name to another profile. If "Profile3" is shown already,
    // "Profile3(1)" is tried, then "Profile3(2)", until one is free; only the display name
    // changes, not the file name.
    for (int i = 1; taken(display); ++i) display = name + (L"(" + std::to_wstring(i) + L")").c_str();

    // A new profile is the slot's factory configuration, in memory and on disk alike.
    StoredProfile p;
    p.name = name;
    p.displayName = display;
    p.curProfile = currentSlot;
    // Without a reset map the new profile keeps an empty key map.
    if (const KeyMap* reset = ResetMap(currentSlot)) p.keys = *reset;
    p.led = model.resetLedSets[currentSlot];
    KeyboardDataModel file = model;   // a scratch copy: the slot itself stays as it is
    file.keyMaps[static_cast<size_t>(currentSlot)] = p.keys;
    file.ledSets[currentSlot] = p.led;
    file.curProfile = currentSlot;
    file.bufCurProfile = currentSlot;
    file.exportSlotOverride = false;
    // The file is written before the vector, the count and the INI change, so a failed save leaves
    // all three as they were.
    if (!file.SaveProfileFile(ProfilePathOf(name))) return;   // nothing half-added

    storedProfiles.push_back(std::move(p));
    storedProfileCount = n + 1;
    IniWriteString(FeatureIni().str(), L"AddProfile", L"ProfileNum", std::to_wstring(storedProfileCount));
    IniWriteString(FeatureIni().str(), L"AddProfile", name.str(), display.str());
    FillLists();
}

// Removes the profile and moves each later one down a number, since names must match positions.
// Deleting 1 of four removes Profile1's file, renames Profile2 to Profile1 and Profile3 to
// Profile2, and leaves a count of 3.
void KeyboardPage::DeleteProfile(int i) {
    if (i < 0 || i >= static_cast<int>(storedProfiles.size())) return;
    // The button is hidden on applied profiles; a stale list must not delete one either.
    if (storedProfiles[static_cast<size_t>(i)].applied) return;
    const std::wstring ini = FeatureIni().str();
    // The error_code overloads report a failed remove or rename here instead of throwing.
    std::error_code ec;
    const auto pathOf = [this](const CDuiString& n) { return platform::ToFsPath(ProfilePathOf(n).str(), true); };
    std::filesystem::remove(pathOf(storedProfiles[static_cast<size_t>(i)].name), ec);
    storedProfiles.erase(storedProfiles.begin() + i);
    storedProfileCount = static_cast<int>(storedProfiles.size());
    // Goes upwards, so each new name is the one the step before has just vacated; going downwards
    // would rename onto files still in use.
    for (size_t j = static_cast<size_t>(i); j < storedProfiles.size(); ++j) {
        StoredProfile& p = storedProfiles[j];
        const CDuiString oldName = p.name;
        const CDuiString newName = ProfileName(static_cast<int>(j));
        // A rename, so the profile is in one file or the other, never in neither.
        std::filesystem::rename(pathOf(oldName), platform::ToFsPath(ProfilePathOf(newName).str()), ec);
        // The slot assignment is kept by name, so it has to follow the rename in memory and in the
        // INI, or the slot would point at its neighbour.
        if (p.applied) {
            for (int s = 0; s < DEVICE_SLOT_COUNT; ++s) {
                if (appliedProfileNames[static_cast<size_t>(s)] != oldName) continue;
                appliedProfileNames[static_cast<size_t>(s)] = newName;
                IniWriteString(ini, L"AddProfile", L"ApplyProfile" + std::to_wstring(s), newName.str());
            }
        }
        p.name = newName;
        IniWriteString(ini, L"AddProfile", newName.str(), p.displayName.str());
    }
    // The count is already reduced, so it equals the old last index: after going from four to
    // three this deletes the left-over "Profile3" key.
    IniDeleteKey(ini, L"AddProfile", ProfileName(storedProfileCount).str());
    IniWriteString(ini, L"AddProfile", L"ProfileNum", std::to_wstring(storedProfileCount));
    FillLists();
}

// Lays the shared edit field over row i and fills it with the display name; CommitProfileRename
// finishes the job.
void KeyboardPage::BeginProfileRename(int i) {
    CListUI* list = ProfileList(paintManager);
    CControlUI* edit = Find(L"RenameAddProfileEdit");
    if (!list || !edit || i < 0 || i >= static_cast<int>(storedProfiles.size())) return;
    // Remembered because the commit is handed only the edit control, not the row.
    renamingIndex = i;
    CControlUI* element = list->GetItemAt(i);
    edit->SetEnabled(true);
    edit->SetVisible(true);
    if (element && edit->GetParent()) {
        // Over the element's name, in the edit's own float coordinates.
        const RECT e = element->GetPos(), p = edit->GetParent()->GetPos();
        // The width stops 140 short of the row's right edge. With the row at 10,40,300,70 and the
        // parent's corner at 10,0, the string is "0,40,150,70".
        const std::wstring pos = std::to_wstring(e.left - p.left) + L"," + std::to_wstring(e.top - p.top) + L"," +
                                 std::to_wstring(e.right - p.left - 140) + L"," + std::to_wstring(e.bottom - p.top);
        edit->SetAttribute(L"pos", pos.c_str());
    }
    edit->SetText(storedProfiles[static_cast<size_t>(i)].displayName.GetData());
    paintManager->SetFocus(edit);
    // Set last: a commit that arrives while the field is still being prepared is ignored.
    renaming = 1;
}

void KeyboardPage::CommitProfileRename(CControlUI* edit) {
    if (!edit || edit->GetName() != L"RenameAddProfileEdit" || !renaming) return;
    // Cleared before the popup and before the field closes, so a second commit set off by either
    // one returns at the test above.
    renaming = 0;
    const CDuiString typed = edit->GetText();
    const CDuiString text = CleanProfileDisplayName(typed);
    // Blank input is treated as a cancelled rename: the field closes without a message and the old
    // name stays.
    const bool blank = Trim(typed.str()).empty();
    if (text.IsEmpty() && !blank) {
        // Said once, plainly; the old name stays.
        ShowMessagePopupText(L"A profile name cannot contain separators, \"..\", brackets, \"=\" or control characters.");
    } else if (!text.IsEmpty() && renamingIndex >= 0 && renamingIndex < static_cast<int>(storedProfiles.size()) &&
               text != storedProfiles[static_cast<size_t>(renamingIndex)].displayName) {
        StoredProfile& p = storedProfiles[static_cast<size_t>(renamingIndex)];
        p.displayName = text;
        // The INI key is the fixed profile name and the value is the shown one, so a rename
        // touches neither the profile's file nor the slot assignments.
        IniWriteString(FeatureIni().str(), L"AddProfile", p.name.str(), text.str());
        if (CListUI* list = ProfileList(paintManager)) {
            if (CControlUI* element = list->GetItemAt(renamingIndex)) {
                if (CControlUI* n = paintManager->FindSubControlByName(element, L"ProfileName")) n->SetText(text.GetData());
            }
        }
        if (p.applied) RefreshSlotLabels();
    }
    CloseRenameEdit(edit);
}

// Accepts null, so callers can pass the result of Find straight in.
void KeyboardPage::CloseRenameEdit(CControlUI* edit) {
    if (!edit) return;
    edit->SetEnabled(false);
    // Hidden as well: a disabled control still lies over the list it covered.
    edit->SetVisible(false);
    edit->SetAttribute(L"pos", L"0,0,0,0");
}

// --- device-side reset ---------------------------------------------------------------------

void KeyboardPage::ReloadConfig() {
    model.LoadKeyMatrix(deviceFolder);
    model.BuildDefaultKeyMap();
    model.LoadSlotConfig(deviceFolder, true);
    model.LoadSlotConfig(deviceFolder, false);
    FillKeyTexts();
    model.RefreshMatrixPositions(false);
    BuildKeyAssignmentLists(macroStore);
    RebuildMacroMemoryLists();
    model.LoadLedConfig(deviceFolder + L"/Config/KBconfig.json");
    // The document names a current profile of its own; the page's slot is the one.
    model.curProfile = currentSlot;
    const int held = std::exchange(reloadingConfig, 1);
    RefreshSlotLabels();
    reloadingConfig = held;
    MarkChangedKeys();
    RefreshLedPanel();
    ShowFnLayerState();
    StopKeyAnimation();
}

void KeyboardPage::FactoryReset() {
    if (deviceFolder.IsEmpty()) return;
    std::string bytes;
    const auto reset = platform::ToFsPath((deviceFolder + L"/Config/ResetKBConfig.json").str(), true);
    const auto current = platform::ToFsPath((deviceFolder + L"/Config/KBConfig.json").str(), true);
    // The current configuration is replaced only after the reset file has been read, so a failed
    // read does not overwrite it with nothing.
    if (platform::ReadWholeFile(reset, bytes)) platform::WriteFileAtomic(current, bytes);
    ReloadConfig();
    // The slots now hold the factory configuration. Their stored profiles keep
    // the user's: each slot is detached into a new factory profile, so no later
    // save writes the factory keys over a stored profile.
    const std::wstring ini = FeatureIni().str();
    // With three stored profiles, slot 0 gets "Profile3", slot 1 gets "Profile4", and so on for
    // each slot.
    for (int s = 0; s < DEVICE_SLOT_COUNT; ++s) {
        const int k = storedProfileCount++;
        StoredProfile p;
        p.name = ProfileName(k);
        p.displayName = p.name;
        for (int i = 1; std::any_of(storedProfiles.begin(), storedProfiles.end(), [&](const StoredProfile& o) { return o.displayName == p.displayName; }); ++i) {
            p.displayName = p.name + (L"(" + std::to_wstring(i) + L")").c_str();
        }
        p.curProfile = s;
        p.keys = model.keyMaps[static_cast<size_t>(s)];
        p.led = model.ledSets[s];
        p.applied = true;
        storedProfiles.push_back(std::move(p));
        appliedProfileNames[static_cast<size_t>(s)] = ProfileName(k);
        // Read from the vector because p has been moved from.
        IniWriteString(ini, L"AddProfile", ProfileName(k).str(), storedProfiles.back().displayName.str());
        IniWriteString(ini, L"AddProfile", L"ApplyProfile" + std::to_wstring(s), ProfileName(k).str());
        model.exportSlotOverride = true;
        model.exportSlot = s;
        model.bufCurProfile = s;
        model.SaveProfileFile(ProfilePathOf(ProfileName(k)));
    }
    IniWriteString(ini, L"AddProfile", L"ProfileNum", std::to_wstring(storedProfileCount));
    // Clears the flag on the profiles the slots have just left, so FillLists shows their delete
    // buttons again.
    MarkAppliedProfiles();
    RefreshSlotLabels();
    FillLists();

    RebuildMacroBindings();
    if (macroStore) macroStore->RebuildMacroJson();
    if (mainWindow) SendMessage(mainWindow, WM_MacroBindingsChanged, 2, 0);
    for (int p = 0; p < PROFILE_TAG_COUNT; ++p) {
        // The value is non-zero, so the all-zero test in InitProfiles does not hold for these
        // tags.
        model.randomTags[p] = 255;
        IniWriteString(ini, L"RANDOM", L"Profile" + std::to_wstring(p), L"255");
    }
    const std::wstring setIni = platform::FromFsPath(platform::GetProgramFolder() / "res" / "Set.ini");
    const std::wstring sleep = IniReadString(setIni, L"Reset", L"SleepTime");
    model.sleepTime = ClampSleepMinutes(IniReadInt(setIni, L"Reset", L"SleepTime", model.sleepTime));
    // The reset value is copied over the user's setting only if there is one; otherwise Set.ini
    // keeps its present entry.
    if (!sleep.empty()) IniWriteString(setIni, L"Set", L"SleepTime", sleep);
}
