#pragma once
// The key-assignment panel of the keyboard page: the user picks what the key
// being assigned does on the layer shown (a key, a special function, a macro of
// the store) or, opened from a slot option, which stored profile the slot shows.
// The choice goes into the key's record; the page hears of it through the main
// window (WM_PopSetValue, WM_PopSelProfile).
#include "keyboard/model/KeyNames.h"
#include "keyboard/model/KeyboardDataModel.h"
#include "platform/Text.h"
#include "platform/Types.h"
#include "ui/UiDefs.h"

#include <vector>

class CPaintManagerUI;
class MacroStore;
struct MacroGroup;
struct StoredProfile;

class KBSetPanel {
public:
    std::vector<StoredProfile>* storedProfiles = nullptr;
    std::vector<CDuiString>* appliedProfileNames = nullptr;
    int* currentSlot = nullptr;
    bool profileListSelecting = false;
    CDuiString heading;
    CDuiString keyName;
    KeyboardDataModel* model = nullptr;
    MacroStore* macroStore = nullptr;
    const KeyNameTable* keyNameTable = nullptr;
    CDuiString grpGuid;
    CDuiString macGuid;
    int groupIndex = -1;
    int macroIndex = -1;
    bool macroListSelecting = false;
    int chosenCode = 0;
    CDuiString chosenText;
    CPaintManagerUI* paintManager = nullptr;
    HWND owner = nullptr;
    CDuiString lastKeyName;
    std::vector<CDuiString> markedItems;
    bool profileMode = false;

    void InitForKey(const CDuiString& key, const CDuiString& headingText, KeyboardDataModel* m, MacroStore* store,
                    const KeyNameTable* table);
    void FillLists(int code, int defaultCode, const CDuiString& text);
    void SelectValueButton(int code);
    void UpdateSelectionMarks(const CDuiString& name);
    void ApplyChoice();
    bool AssignMacro();
    bool MacroUseCount(int group, int macro, int& count) const;
    void Notify(TNotifyUI& msg);
    // Clicks the page hands over.
    void ConfirmMacroOverflow();
    void OnMacroTabClicked();

private:
    // The selected "KBSet" tab: 0 profiles, 1 keyboard, 2 macro, 3 special.
    int SelectedTab() const;
    KeyRecord* Record();
    const std::vector<MacroGroup>* Groups() const;
    void RebuildMacroList();
    void ReleaseMacroUse(KeyRecord& r, bool fn, bool hideMark);
    CDuiString TargetKey() const;
};
