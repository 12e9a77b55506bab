#pragma once
// The keyboard page's controller: a plain object the main window embeds for the
// life of the process. It owns the keyboard configuration model and the
// key-name table, and reaches its controls through the main window's paint
// manager.
#include "keyboard/model/KeyNames.h"
#include "keyboard/model/KeyboardDataModel.h"
#include "keyboard/page/KBSetPanel.h"
#include "keyboard/page/KeyboardDeviceSettings.h"
#include "keyboard/page/KeyboardLedPanel.h"
#include "platform/Text.h"
#include "platform/Types.h"
#include "shell/LanguageText.h"
#include "ui/UiDefs.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <thread>
#include <vector>

class CControlUI;
class CMenuWnd;
class CPaintManagerUI;
class WindowImplBase;
class MacroPage;
class MacroStore;

// One entry of the keyboard's profile library.
struct StoredProfile {
    bool applied = false;
    int curProfile = 0;
    CDuiString name;          // "Profile<position>": file name and DeviceFeature.ini key
    CDuiString displayName;
    KeyMap keys;
    KBLedSet led{};
};

// A control of the keyboard page by name: the page's own first ("ver_on_kb"),
// since other pages of the window use some of the same names, then the frame's.
CControlUI* FindKeyboardControl(CPaintManagerUI* pm, const wchar_t* name);

// The function code of a knob-menu item; -1 for any other name.
int ScrollMenuItemCode(const CDuiString& item);
// A profile display name the user typed or a file gave: trimmed, and refused
// (empty result) when it holds control characters or could name a path.
CDuiString CleanProfileDisplayName(const CDuiString& text);

// An int flag that a worker thread and the UI thread share: atomic, and read and
// assigned like the plain int the page's callers expect.
class SharedIntFlag {
public:
    SharedIntFlag() = default;
    SharedIntFlag(const SharedIntFlag&) = delete;
    SharedIntFlag& operator=(const SharedIntFlag&) = delete;
    operator int() const { return value_.load(); }
    SharedIntFlag& operator=(int v) {
        value_.store(v);
        return *this;
    }
    std::atomic<int>& Atomic() { return value_; }
    const std::atomic<int>& Atomic() const { return value_; }
private:
    std::atomic<int> value_{0};
};

class KeyboardPage {
public:
    KeyboardPage();
    // Waits for a running apply worker, which stops touching the page first.
    ~KeyboardPage();
    KeyboardPage(const KeyboardPage&) = delete;
    KeyboardPage& operator=(const KeyboardPage&) = delete;

    MacroPage* macroPage = nullptr;
    KBSetPanel keySetPanel;
    KeyNameTable keyNameTable;
    MacroStore* macroStore = nullptr;
    KeyboardDataModel model;
    KeyboardLedPanel ledPanel;
    int currentSlot = 0;
    int allSlotsChanged = 0;
    CDuiString resFolder = L"./res_black";
    std::uint8_t* currentDeviceSlot = nullptr;
    // Set while the apply worker runs; only the worker's start and end change it.
    SharedIntFlag applyBusy;
    int slotSwitchPending = 0;
    int followDeviceSlot = 0;
    int fullApply = 0;
    int batteryTimerRunning = 0;
    int writeTimes = 4;
    int deviceStatus = -1;
    CDuiString deviceName;
    CDuiString deviceFolder;
    HWND mainWindow = nullptr;
    WindowImplBase* tipWindow = nullptr;   // its "displaytext" label shows the tip
    // The frame's windows, which live above the page: the main window fills
    // them in. Each may be empty (nothing is shown then).
    struct FrameServices {
        // A box left open: title, text, button caption.
        std::function<void(const CDuiString&, const CDuiString&, const CDuiString&)> showPopup;
        // A modal box: title, text, confirm and cancel captions.
        std::function<void(const CDuiString&, const CDuiString&, const CDuiString&, const CDuiString&)> showBox;
        // Reads and applies a layout file; false when it cannot be opened.
        // The names of its records are appended.
        std::function<bool(const CDuiString& path, std::vector<CDuiString>& names)> applyLayout;
        // The keyboard colour picker, modal, starting from a colour; its
        // result comes back as "popcolor_ok".
        std::function<void(DWORD colour)> pickColour;
    } frame;
    CPaintManagerUI* paintManager = nullptr;
    int changedItem = 0;
    int currentLedMode = 0;
    int quietApply = 0;
    int sleepTimeChanged = 0;
    // Write requests that arrived while the apply worker ran: request types as
    // bits, full when any of them was; written when the worker ends.
    int rememberedWriteTypes = 0;
    int rememberedFullWrite = 0;
    // Set by the main window when the keyboard switched its slot while the
    // worker ran (the switch itself waits for the worker's end): part of the
    // write may have gone to the other slot, so no tag is renewed.
    std::atomic<bool> deviceSwitchedDuringApply{false};

    // Apply state (the worker's own fields; see KeyboardApplyWorker.h).
    KeyboardDeviceSettings deviceSettings;
    CDuiString featureIniPath;            // the keyboard's DeviceFeature.ini
    CDuiString changedControlName;        // key or knob of the last change
    std::vector<CDuiString> appliedProfileNames;   // stored profile applied to slot 0 and 1
    std::uint16_t deviceTags[PROFILE_TAG_COUNT] = {};
    int afterImport = 0;
    bool forceFullWrite = false;
    int ledModeSelecting = 0;
    std::thread applyThread;
    std::atomic<bool> applyThreadRunning{false};
    std::atomic<bool> applyClosing{false};   // the page is going: the worker does no more page work

    // Page state (see the .cpp files for who uses what).
    int knobChoice = 0;
    CDuiString openKnobName;
    std::vector<CDuiString> layoutControlNames;
    std::vector<CDuiString> keyControlNames;
    CMenuWnd* openMenu = nullptr;
    int storedProfileCount = 0;
    std::vector<StoredProfile> storedProfiles;
    int renamingIndex = -1;
    int renaming = 0;
    int reloadingConfig = 0;
    bool skinReloading = false;
    std::vector<CDuiString> selectedKeys;
    std::vector<LanguageText> languageTexts;   // [Keyboard] of the language file, set by the main window
    std::map<int, std::vector<CDuiString>> ledModeRows;
    CDuiString textJsonWarn, textTip, textOk, textCancel, textMaxMacroWarn, textFullKeyWarn, textNoDevice;
    CDuiString textWireless[4];

    // Shows or hides the apply marks ("gif_vertical", "apply_progress", the ring...).
    void ShowApplyProgress(int full, int show);

    // Copies the page's texts from languageTexts.
    void LoadTexts();
    // Saves the current slot into its stored profile's file.
    void SaveCurrentProfile();

    void Notify(TNotifyUI& msg);
    // Told of every notification that reaches the page, before the page acts on
    // it: how tests see where the main window routes.
    std::function<void(const TNotifyUI&)> notifyObserver;
    void StartKeyboardApply(int full);
    // Keys of these slots (bit s for slot s) lost their macro: the device still
    // plays it, so each slot is marked as not on the device and the current one
    // is written whole.
    void WriteReleasedSlots(int slotMask);
    // The slot's saved tag matches no device tag, so its next full apply writes it whole.
    void MarkSlotNotOnDevice(int slot);
    std::vector<CDuiString> LoadLayout(const CDuiString& layoutFolder);
    void InitProfiles(MacroStore* store);
    void AfterApply();
    void FillKeyTexts();
    void BuildKeyAssignmentLists(MacroStore* store);
    CDuiString MacroBindingName(const CDuiString& macGuid, const CDuiString& grpGuid) const;
    CDuiString KeyDefaultName(const CDuiString& name) const;
    void MarkChangedKeys();
    void MarkChangedKnobs();
    void StopKeyAnimation();
    void ShowFnLayerState();
    void SelectSlot(int slot);
    void SelectLedMode(int mode);
    void RefreshLedPanel();
    void FactoryReset();

    // Macro bindings and device macro ids.
    void RebuildMacroMemoryLists();
    void AssignMacroMemory();
    void RebuildMacroBindings();

    // Profile library and slots.
    void StoreSlotInProfile();
    void RefreshSlotLabels();
    void MarkAppliedProfiles();
    void RefreshAfterSlotSwitch(const CDuiString& option);
    void ApplyStoredProfile(int index);
    void AddProfile();
    void DeleteProfile(int index);
    void BeginProfileRename(int index);
    void CommitProfileRename(CControlUI* edit);
    void CloseRenameEdit(CControlUI* edit);
    void ReloadConfig();
    // Rebuilds the profile list of the key-assignment panel.
    void FillLists();

    // Lighting.
    void LoadLedModeEnable();
    void ApplyLedModeEnable();
    void ShowColourPicker(CControlUI* button);
    void OnColourEnable(CControlUI* box);
    void OnSliderChanged(CControlUI* slider, const CDuiString& type);
    void OnLedModeChosen();
    void OnLightingSelectChanged(CControlUI* option);
    void OnColourChosen(DWORD colour);

    // Import and export.
    void OpenMoreMenu(CControlUI* button);
    void OnMenuClick(const CDuiString& item);
    bool ExportKeyboardConfig();
    bool ExportCurrentProfileConfig();
    void ImportKeyboardConfig();
    void ResetCurrentSlot();
    void ImportKeyMatrix();

private:
    void OnClick(CControlUI* sender);
    void OnSelectChanged(CControlUI* sender);
    void OnPopupResult(TNotifyUI& msg);
    void OpenKnobMenu(CControlUI* knob);
    // A new menu below the control, right edges aligned.
    void OpenMenuAt(const wchar_t* xml, CControlUI* control);
    void SetKnobFunction();
    void SwitchLayer(int fn);
    void OpenKeyPanel(CControlUI* key);
    void OnKeyFunctionChosen();
    void SelectKey(CControlUI* key);
    void ShowTipFor(CControlUI* control);
    // Posts a write of one group unless the worker or a slot switch holds the page.
    void RequestWrite(int type);
    void AfterBindingsChanged(bool send);
    void RenewAllTags();
    CDuiString FeatureIni() const;
    CDuiString ProfilePathOf(const CDuiString& name) const;
    void LoadStoredProfile(int index);
    void ShowImportError();
    void ShowMessagePopupText(const CDuiString& text);

    CControlUI* Find(const wchar_t* name) const;
    void SetVisible(const wchar_t* name, bool visible) const;
    void SetEnabled(const wchar_t* name, bool enabled) const;
    void SetOptionSelected(const CDuiString& name, bool selected) const;
    bool IsOptionSelected(const wchar_t* name) const;
    KeyMap* SlotMap(int slot);
    const KeyMap* SlotMap(int slot) const;
    const KeyMap* ResetMap(int slot) const;
    KBLedMode* EditedLedMode();
};
