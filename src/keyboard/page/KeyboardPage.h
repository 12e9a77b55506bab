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
#include "ui/UiDefs.h"

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

class CPaintManagerUI;
class CPopTipWnd;
class MacroPage;
class MacroStore;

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
private:
    std::atomic<int> value_{0};
};

class KeyboardPage {
public:
    KeyboardPage() = default;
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
    CPopTipWnd* tipWindow = nullptr;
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

    // Shows or hides the apply marks ("gif_vertical", "apply_progress", the ring...).
    void ShowApplyProgress(int full, int show);

    // Copies the page's texts from the language file's sections.
    void LoadTexts();
    // Saves the current slot into its stored profile's file.
    void SaveCurrentProfile();

    void Notify(TNotifyUI& msg);
    void StartKeyboardApply(int full);
    void LoadLayout(const CDuiString& layoutFolder);
    void InitProfiles(MacroStore* store);
    void AfterApply();
    void BuildKeyAssignmentLists(MacroStore* store);
    void MarkChangedKeys();
    void MarkChangedKnobs();
    void StopKeyAnimation();
    void SelectSlot(int slot);
    void SelectLedMode(int mode);
    void RefreshLedPanel();
    void FactoryReset();
};
