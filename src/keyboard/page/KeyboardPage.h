#pragma once
// The keyboard page's controller: a plain object the main window embeds for the
// life of the process. It owns the keyboard configuration model and the
// key-name table, and reaches its controls through the main window's paint
// manager.
#include "keyboard/model/KeyNames.h"
#include "keyboard/model/KeyboardDataModel.h"
#include "keyboard/page/KBSetPanel.h"
#include "keyboard/page/KeyboardLedPanel.h"
#include "platform/Text.h"
#include "platform/Types.h"
#include "ui/UiDefs.h"

#include <cstdint>
#include <vector>

class CPaintManagerUI;
class CPopTipWnd;
class MacroPage;
class MacroStore;

class KeyboardPage {
public:
    KeyboardPage() = default;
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
    int applyBusy = 0;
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
