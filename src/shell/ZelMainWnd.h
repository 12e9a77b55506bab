#pragma once
// The main window: the program's one top-level window and the hub of the
// process. It owns the page controllers, the device link, the tray icon, the
// device event queue and the connection state as plain members, runs the
// start-up sequence on its first "windowinit" and turns window messages into
// page operations.
#include "device/DeviceEvents.h"
#include "device/DeviceLink.h"
#include "keyboard/page/KeyboardPage.h"
#include "macro/MacroPage.h"
#include "mouse/MouseDataModel.h"
#include "mouse/MousePage.h"
#include "preferences/BackgroundTask.h"
#include "shell/LanguageText.h"
#include "ui/MenuWnd.h"
#include "ui/TrayIcon.h"
#include "ui/WindowImplBase.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class CCloseWnd;
class CKBSpecialFuncSet;
class CMsgWnd;
class CPopTipWnd;
class DpiPopup;

// [Init] MutexName: the single-instance name, the main window's class name and
// its title. At most 259 characters.
inline constexpr int INSTANCE_NAME_CHARS = 260;
extern wchar_t g_instanceName[INSTANCE_NAME_CHARS];
// "./" + [Init] ResPath: the current skin folder.
extern CDuiString g_skinFolder;

inline constexpr UINT MAIN_WINDOW_ICON = 107;
// Posted by the skin toggle button; the main window rebuilds its controls on it.
inline constexpr UINT WM_ToggleSkin = WM_USER + 1110;

struct DpiPopupInfo {
    int level = 0;   // DPI stage + 1
    CDuiString dpiText;
    CDuiString deviceName;
    int dpiValue = 0;
};

class SoftVersion;

class CZelMainWnd : public WindowImplBase {
public:
    CZelMainWnd();
    ~CZelMainWnd() override;

    LPCTSTR GetWindowClassName() const override;
    void OnFinalMessage(HWND hWnd) override;
    void InitWindow() override;
    void OnClick(TNotifyUI& msg) override;
    CDuiString GetSkinFile() override;
    LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    void Notify(TNotifyUI& msg) override;
    CControlUI* CreateControl(LPCTSTR pstrClass) override;
    LPCTSTR QueryControlText(LPCTSTR name) override;

    // Saves the current profile, removes the tray icon and the extra fonts, and
    // ends the message loop.
    void ExitApp();
    // Saves the current profile and hides the window in the tray.
    void HideToTray();

    void RouteNotify(TNotifyUI& msg);
    void ShowDevicePage(int index, const CDuiString& reason);
    void UpdateKeyboardConnectionUi(int startApply);
    void ApplyLanguage(int index);
    // The mouse page's message texts from [Mouse]; a key the file lacks keeps the built-in text.
    void LoadMousePageTexts();
    void LoadLanguageFile(const CDuiString& file);
    void LoadExtraFonts(const CDuiString& path);
    bool LanguageIndexFromName(const CDuiString& name, int& index);
    // Removes the fonts LoadExtraFonts installed (at exit).
    void RemoveExtraFonts();
    void InitDeviceLink();
    void SelectCurrentDevice(int noMsg);
    void StartReaderThreads();
    void StartEventDispatcher();
    // Reloads keyIndexMap and ledModeMap from the device folder's DeviceFeature.ini.
    void LoadKeyAndLedMaps(const CDuiString& deviceFolder);
    void ConnectBle();
    void LoadAllMouseConfigs();

    // Notification routing and the device pages.
    void OpenMousePage(const CDuiString& reason, const CDuiString& folder, const CDuiString& name);
    void OpenKeyboardPage(const CDuiString& reason, const CDuiString& folder, const CDuiString& name);
    // Connection and Bluetooth LE operations the message handlers call.
    void UpdateMouseConnectionUi(int startApply);
    void OnBleConnected();
    void OnBleMouseButtons(const char* text);
    void OnBleMouseReadBack(const char* text, int index);
    void ShowMouseReportRate(int show);
    void WireMousePage();
    void CreateDpiPopup();
    void SetDpiPopupSliderMax(int max);
    int GetCurrentDpiValue(int stage);
    // The title of the mouse page's message boxes ([Mouse] "Tip").
    CDuiString MouseMessageTitle() const;
    // Sets languageIndex from a language name; false for an unknown name.
    bool LanguageIndexFromName(const CDuiString& name);

    CMsgWnd* msgWnd = nullptr;
    // The main window's own box: msgWnd is set only by OpenMsgWnd and read only
    // through LiveMsgWnd. The box deletes itself whoever closes it, so it is
    // checked through its window handle (never reused).
    HWND msgWndHandle = nullptr;
    // Closes a box that is still open (result 0), then creates the new one
    // ("msgwnd", popup, tool window, parent this window), not yet shown.
    CMsgWnd* OpenMsgWnd(int skinKind, int noDeviceMode = 0, int quitOnConfirm = 0);
    // The box while its window lives; otherwise null, and msgWnd is cleared.
    CMsgWnd* LiveMsgWnd();
    // Closes the box with the result when it is open, and clears msgWnd.
    void CloseMsgWnd(UINT result);
    // The box after five failed Bluetooth LE connects in a row; confirming it ends the program.
    void ShowBleFailureBox();
    // Sets the texts of the main window's box again from the current language.
    void RefreshMsgWndTexts();
    CCloseWnd* closeWnd = nullptr;
    DpiPopupInfo dpiPopupInfo;
    RECT savedWindowRect{};
    int knobStep = 1;
    int closeOption = 0;
    int remindOnClose = 1;
    int updateAvailable = 0;
    int windowCentred = 0;
    // The user was told that a write failed; told again only after a write went through.
    bool writeFailureShown = false;
    // Cleared by the pop-up itself when its window is destroyed.
    CKBSpecialFuncSet* specialFuncWnd = nullptr;
    // Opens the sleep-time pop-up under the control (300 x 350, owned by this window).
    void OpenSpecialFuncWnd(CControlUI* sender);
    // Asks an open sleep-time pop-up to close; the pointer clears when it is gone.
    void CloseSpecialFuncWnd();
    // The preferences window, run modally; the overlay, the connection state
    // and the texts come back however it was closed.
    void OpenSettingWindow();
    // Lends the keyboard page the frame's boxes, layout reader and colour picker.
    void ConnectKeyboardPageFrame();
    int progressWithRing = 0;
    CDuiString setIniPath;
    CDuiString preResPath1;
    CDuiString preResPath2;
    int skinChanged = 0;
    std::vector<CDuiString> homeControlNames;
    CDuiString resFolder = L"./res_black";
    MousePage mousePage;
    KeyboardPage keyboardPage;
    MacroPage macroPage;
    CDuiString windowTitle;
    CDuiString fontFace;
    std::map<CDuiString, CDuiString> fontFiles;   // FontName -> FontPath
    std::map<CDuiString, CDuiString> tempFonts;   // resource file -> FontPath, the fonts installed
    std::uint8_t deviceResetPending = 0;
    std::uint8_t skipNextKeyReport = 0;
    // Language texts: the sections of the language file, the width rules and
    // the macro page's control names.
    LanguageTextList publicLedUiTexts, othersUiTexts, macroUiTexts, macroPopUiTexts, mouseUiTexts,
        keyboardPopUiTexts, keyboardUiTexts, mouseTexts, keyboardTexts, macroTexts;
    std::vector<ControlWidthRule> controlWidths;
    std::vector<CDuiString> macroControlNames;
    CTrayIcon trayIcon;
    CMenuWnd* trayMenu = nullptr;
    int languageIndex = 0;
    int appliedLanguageIndex = 0;
    int bleLinkUp = 0;
    int bleRegistered = 0;
    std::map<int, int> keyIndexMap;
    // The button bits of the last Bluetooth LE button report.
    std::array<std::uint8_t, 16> bleButtonState{};
    std::map<int, int> ledModeMap;
    CDuiString lastMouseFolder = L"NULL";
    CDuiString lastKeyboardFolder = L"NULL";
    CDuiString lastPageButton = L"NULL";
    // The device link holds the catalogue and the current-device choice; the
    // names below are the main window's view of them.
    DeviceLink deviceLink;
    FindDev& findDev = deviceLink.findDev;
    std::vector<DeviceRecord>& deviceListSnapshot = deviceLink.deviceListSnapshot;
    int& devicePresent = deviceLink.devicePresent;
    int& currentDeviceIndex = deviceLink.currentDeviceIndex;
    std::uint8_t& currentDeviceSlot = deviceLink.currentDeviceSlot;
    CDuiString commandLine;
    int hiddenToTray = 0;
    int lastOnlineState = 0;
    int bleConnecting = 0;
    std::uint8_t bleRetryCount = 0;
    DeviceEventQueue deviceEventQueue;
    DpiPopup* dpiPopup = nullptr;
    std::vector<MouseDataModel> mouseConfigs;
    CPopTipWnd* tipWindow = nullptr;   // lent to the keyboard page
    // The status queries' own guards: the apply-running flags belong to the workers.
    int keyboardQueryBusy = 0;
    int mouseQueryBusy = 0;
    // The DPI slider maximum, kept while there is no DPI pop-up to hand it to.
    int dpiSliderMax = 0;
    // The online update check, off the UI thread; its answer is WM_UpdateCheckDone.
    BackgroundTask updateCheck;
    // Opens the version window, modal, a new object each time.
    void OpenSoftVersion();
    // The version window while it is open.
    SoftVersion* softVersion = nullptr;

private:
    // Custom and system message handlers.
    void NotifyPage(int page, TNotifyUI& msg);
    void ReloadTexts();
    void OnTrayIcon(LPARAM mouseMessage);
    void OnMenuClick(const wchar_t* item, LPARAM lParam);
    void RestoreFromTray(int noMsg, bool raise);
    void OnKeyboardBattery(WPARAM refresh, LPARAM first);
    void OnMouseBattery(WPARAM refresh, LPARAM first);
    int ShowStatusAnswer(const std::int32_t* answer);
    void OnKeyboardWrite(WPARAM request, LPARAM slot);
    void OnMouseWrite(WPARAM request, LPARAM profile);
    void OnApplyWorkerEnded(int page, int result);
    void OnDeviceDpiLevel(WPARAM code, int device);
    void OnDeviceProfile(WPARAM code, int device);
    // A profile report of the device that came while its side's worker ran,
    // handled when the worker ends (by side: 0 mouse, 1 keyboard).
    struct DeferredProfileEvent {
        bool waiting = false;
        WPARAM code = 0;
        int device = 0;
    };
    DeferredProfileEvent deferredProfile[2];
    // A status query that came while its side's worker held the request block,
    // run when the worker ends: after a re-plug during a write it is the one
    // that asks for the device's full write (by side: 0 mouse, 1 keyboard).
    struct WaitingStatusQuery {
        bool waiting = false;
        WPARAM refresh = 0;
        LPARAM first = 0;
    };
    WaitingStatusQuery waitingStatusQuery[2];
    void RememberStatusQuery(int side, WPARAM refresh, LPARAM first);
    void OnDeviceConfig(int page, int phase);
    void OnSetLanguage(const wchar_t* name);
    void OnDeviceLed(WPARAM code, int device);
    void OnDeviceReportRate(WPARAM code, int device);
    void OnMouseSetting(UINT msg, WPARAM wParam, LPARAM lParam);
    void OnBleEvent(const char* text, LPARAM code);
    void OnDeviceChange(WPARAM event, LPARAM header);
    void OnMouseMove(POINT pt);
    void OnLButtonDown(POINT pt, bool& bHandled);
    void OnLButtonUp(POINT pt, bool& bHandled);
    void OnRButtonUp(POINT pt);
    void OnWindowMoved();
    void OnActivate(WPARAM wParam);
    void SetVisibleIfExists(const wchar_t* name, bool visible);
    bool IsControlVisible(const wchar_t* name) const;
    bool IsOptionSelected(const wchar_t* name) const;
    const DeviceRecord* CatalogRecord(int index) const;
    // Connection display; side 1 is the mouse, 2 the keyboard.
    void UpdateConnectionUi(int side, int startApply);
    void OpenNoDeviceBox();
    void SetMsgWndTexts(CMsgWnd* box);
    // Shows the box centred on savedWindowRect, on top.
    void PlaceMsgWnd(CMsgWnd* box);

    void RunStartupSequence();
    // The close button: the close dialog, or the remembered choice.
    void OnCloseButton();
    // Switches between [Init] PreResPath1 and PreResPath2 and rebuilds the pages.
    void ToggleSkin();
    void ReloadKeyboardSkin();
    void ReloadMouseSkin();
    // Builds the main window's controls again from the current skin folder.
    void ReloadMainSkin();
    // The macro page's boxes, layout file and control types, and the release
    // of the keys bound to a macro that goes.
    void ConnectMacroPage();
    void ShowFromSecondStart();
    CDuiString InstanceFile(const wchar_t* relative) const;

    bool startupDone_ = false;
    std::unique_ptr<CMenuWnd> groupMenu_;   // the macro group menu, made anew on each right click
};
