#pragma once
// The mouse page's controller: a plain object the main window embeds for the
// life of the process. It reaches its controls through the main window's paint
// manager.
#include "mouse/MouseDataModel.h"
#include "mouse/MouseDeviceSettings.h"
#include "platform/Text.h"
#include "platform/Types.h"
#include "ui/UiDefs.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

class CPaintManagerUI;
class MacroStore;

class MousePage {
public:
    MousePage() = default;
    // Waits for a running apply worker (handling what it sends meanwhile).
    ~MousePage();
    MousePage(const MousePage&) = delete;
    MousePage& operator=(const MousePage&) = delete;

    CDuiString skinFolder = L"./res_black";
    MouseDataModel model;
    MacroStore* macroStore = nullptr;
    int profile = 0;
    CDuiString devicePath;
    CDuiString deviceName;
    HWND mainWindow = nullptr;
    CPaintManagerUI* paintManager = nullptr;
    // Set from StartApply until the apply worker ends; only the worker clears it.
    std::atomic<int> applying{0};
    int timerArmed = 0;
    int profileChangePending = 0;
    int writeTimes = 4;
    int lastChipId = -1;
    int chipChanged = 0;
    int pendingType = 0;
    int fullWrite = 0;
    int quiet = 0;
    int sleepDirty = 0;
    int powerDownDirty = 0;
    int lineDirty = 0;
    int lodDirty = 0;
    // Write requests that arrived while the apply worker ran: request types as
    // bits, full when any of them was; written when the worker ends.
    int rememberedWriteTypes = 0;
    int rememberedFullWrite = 0;
    // Set by the main window when the mouse switched its profile while the
    // worker ran (the switch itself waits for the worker's end): part of the
    // write may have gone to the other profile, so no tag is renewed.
    std::atomic<bool> deviceSwitchedDuringApply{false};

    // Apply state.
    int resetPending = 0;
    int fireChanged = 0;
    int ledMode = 0;
    int ledSuppress = 0;
    int currentKeyIndex = 0;
    std::uint16_t readTags[MOUSE_TAG_COUNT] = {};
    MouseDeviceSettings deviceSettings;

    // Opens the page for the device at devicePath.
    void InitForDevice(MacroStore* store);

    void OnNotify(TNotifyUI& msg);
    // Starts the apply worker unless one runs (then only fullWrite changes).
    void StartApply(int full);
    void SendAll(int full);
    void ShowApplyProgress(int full, int show);
    // Handles this thread's messages until the apply worker has ended (tests,
    // shutdown).
    void WaitForApplyEnd();
    void LoadLayout(const CDuiString& layoutFolder);
    void SaveSettings();
    void ValidateMacroBindings();
    void RefreshKeyButtonTexts();
    void RefreshKeyPage(const CDuiString& controlName);
    void RefreshAdvancedPage();
    void SelectDpiLevel(int stage);
    void SelectProfile(int profile);
    void SelectLedMode(int mode);
    void SelectReportRate(int option);
    CDuiString DpiGearLabel(int gear);
    // The function code of a button of the current profile; 0 for a button without one.
    int ButtonFunctionCode(const CDuiString& controlName);
    bool DpiStageEnabled(int stage);   // stage 1..8 of the current profile
    void SaveChipReset();

private:
    std::thread applyThread_;
    std::shared_ptr<std::atomic<bool>> workerDone_;
};

// A new profile tag, 1..65535.
std::uint16_t NewMouseRandomTag();
