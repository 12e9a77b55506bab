#pragma once
// The mouse page's controller: a plain object the main window embeds for the
// life of the process. It reaches its controls through the main window's paint
// manager.
#include "mouse/MouseDataModel.h"
#include "mouse/MouseDeviceSettings.h"
#include "mouse/MouseKeyPopup.h"
#include "platform/Text.h"
#include "platform/Types.h"
#include "ui/UiDefs.h"

#include <atomic>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <thread>
#include <vector>

class CPaintManagerUI;
class CControlUI;
class CMenuWnd;
class IListOwnerUI;
class MacroStore;

// What the page asks of the program's shell: its message boxes, layout files,
// colour picker and the desktop's mouse settings. The main window fills these in.
struct MousePageServices {
    std::function<int(HWND owner, const CDuiString& title, const CDuiString& text, const CDuiString& confirm,
                      const CDuiString& cancel)> messageBox;
    std::function<void(HWND owner, const CDuiString& title, const CDuiString& text, const CDuiString& button)> messagePopup;
    // Reads a layout file and applies it; false when the file does not open.
    std::function<bool(const CDuiString& file, std::vector<CDuiString>& names)> applyLayout;
    // Shows the colour picker (modal) for a control's background colour.
    std::function<void(CControlUI* control)> colourPopup;
    // Opens the desktop's own mouse settings.
    std::function<void()> openMouseSettings;
};

// The page's message texts while the language file gives none.
inline constexpr const wchar_t* kMouseLayoutErrorTitle = L"Layout";
inline constexpr const wchar_t* kMouseLayoutErrorText = L"A layout file of this mouse is missing.";
inline constexpr const wchar_t* kMouseLeftClickTitle = L"Left click";
inline constexpr const wchar_t* kMouseLeftClickText = L"At least one button has to keep the left click.";
inline constexpr const wchar_t* kMouseImportTitle = L"Import";
inline constexpr const wchar_t* kMouseImportText =
    L"This file does not belong to this mouse, or it is damaged. Nothing was changed.";
inline constexpr const wchar_t* kMouseOk = L"OK";
inline constexpr const wchar_t* kMouseCancel = L"Cancel";

// The lighting panel's copy of the [LEDEN] rows and the import message's texts.
struct MouseLedPanel {
    std::map<int, std::vector<CDuiString>> rows;
    CDuiString importTitle = kMouseImportTitle;
    CDuiString importText = kMouseImportText;
    CDuiString importButton = kMouseOk;
    // Shows or hides the lighting controls the mode's row describes.
    void ApplyMouseLedModeControls(CPaintManagerUI* pm, int mode) const;
};

class MousePage {
public:
    MousePage() = default;
    // Waits for a running apply worker (handling what it sends meanwhile).
    ~MousePage();
    MousePage(const MousePage&) = delete;
    MousePage& operator=(const MousePage&) = delete;

    std::map<int, std::vector<CDuiString>> ledModeRows;
    std::vector<CDuiString> controlNames;
    std::vector<CDuiString> popupControlNames;
    CMenuWnd* moreMenu = nullptr;
    CDuiString skinFolder = L"./res_black";
    int skipNextSelect = 0;
    int skinReloading = 0;
    MouseDataModel model;
    MouseLedPanel ledPanel;
    MouseKeyPopup keyPopup;
    int profileSuppress = 0;
    int chipResetPending = 0;
    std::uint32_t selectedTextColour = 0;
    std::vector<CDuiString> markImages = std::vector<CDuiString>(MOUSE_BUTTON_COUNT);
    CControlUI* keyControl = nullptr;
    CDuiString colourTarget;
    // The page's own texts: the layout error and the left-click warning.
    CDuiString layoutErrorTitle = kMouseLayoutErrorTitle;
    CDuiString layoutErrorText = kMouseLayoutErrorText;
    CDuiString leftClickTitle = kMouseLeftClickTitle;
    CDuiString leftClickText = kMouseLeftClickText;
    CDuiString leftClickConfirm = kMouseOk;
    CDuiString leftClickCancel = kMouseCancel;
    MacroStore* macroStore = nullptr;
    int profile = 0;
    CDuiString devicePath;
    CDuiString deviceName;
    HWND mainWindow = nullptr;
    MousePageServices services;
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
    void OnClick(TNotifyUI& msg);
    void OnItemSelect(TNotifyUI& msg);
    void OnKeyButton(CControlUI* sender);
    void OnPopupValue(TNotifyUI& msg);
    void OnMoreMenu(const CDuiString& item);
    void OnSelectChanged(TNotifyUI& msg);
    void OnValueChanged(TNotifyUI& msg);
    void OnDpiStageToggle(CControlUI* box);
    void OnLedColourToggle(CControlUI* box);
    void CommitDpiEditor();
    void OpenColourPopup(CControlUI* control);
    CDuiString MacroBindingText(const CDuiString& grpGuid, const CDuiString& macGuid) const;
    void RebuildMacroBindings();
    void RefreshLightPage();
    void LoadLedModeEnable();
    void ApplyLedModeEnable();
    void LoadChipReset(const CDuiString& keyPrefix);
    void ShowCurrentDpi();
    int DpiValueForText(const CDuiString& text) const;
    void SetDpiRowEnabled(int stage, bool enabled);
    // Posts WM_MouseWrite (type, profile) unless the page is busy; a busy page
    // remembers the type, so the change is written once the worker has ended.
    void PostWrite(int type);
    // True while the page sets its own controls or the worker runs.
    bool Busy() const { return applying != 0 || settingControls_ != 0; }
    // Starts the apply worker unless one runs (then only fullWrite changes).
    void StartApply(int full);
    void SendAll(int full);
    void ShowApplyProgress(int full, int show);
    // Handles this thread's messages until the apply worker has ended (tests,
    // shutdown).
    void WaitForApplyEnd();
    std::vector<CDuiString> LoadLayout(const CDuiString& layoutFolder);
    void SaveSettings();
    void ValidateMacroBindings();
    // Buttons bound to a macro that left the store get their own function
    // back; their profiles are marked as not on the device and the current one
    // is written whole, since the device still plays the old macro.
    void ReleaseMacro(const CDuiString& grpGuid, const CDuiString& macGuid);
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
    CDuiString FeatureIni() const { return devicePath + L"/Config/DeviceFeature.ini"; }

    CControlUI* Find(const CDuiString& name) const;

private:
    IListOwnerUI* ListOwnerOf(const wchar_t* name) const;
    void OpenMoreMenu(CControlUI* button);
    void OnLedModeSelect();
    void OnColourChosen(std::uint32_t colour);
    HWND moreMenuWindow = nullptr;
    // The current profile's button map (always present: the model has full shape).
    MouseKeyMap& CurrentMap();
    MouseAdvanced& CurrentAdvanced();
    MouseLedMode& CurrentLedRecord();
    DpiLevel& CurrentStage();
    void NewTags();
    void RestartAfterFileChange();
    void InitPopupForSelectedButton();
    void FillFunctionNames();
    int settingControls_ = 0;
    friend class SettingControls;
    std::thread applyThread_;
    std::shared_ptr<std::atomic<bool>> workerDone_;
};

// Marks the page as setting its own controls; nests.
class SettingControls {
public:
    explicit SettingControls(MousePage& page) : page_(page) { ++page_.settingControls_; }
    ~SettingControls() { --page_.settingControls_; }
    SettingControls(const SettingControls&) = delete;
    SettingControls& operator=(const SettingControls&) = delete;
private:
    MousePage& page_;
};

// A new profile tag, 1..65535.
std::uint16_t NewMouseRandomTag();
