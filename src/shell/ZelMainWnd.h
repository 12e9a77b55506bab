#pragma once
// The main window: the program's one top-level window and the hub of the
// process. It owns the page controllers, the device link, the tray icon, the
// device event queue and the connection state as plain members, runs the
// start-up sequence on its first "windowinit" and turns window messages into
// page operations.
#include "device/DeviceLink.h"
#include "keyboard/page/KeyboardPage.h"
#include "macro/MacroPage.h"
#include "mouse/MouseDataModel.h"
#include "mouse/MousePage.h"
#include "shell/DeviceEvents.h"
#include "shell/LanguageText.h"
#include "ui/MenuWnd.h"
#include "ui/TrayIcon.h"
#include "ui/WindowImplBase.h"

#include <cstdint>
#include <map>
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

struct DpiPopupInfo {
    int level = 0;   // DPI stage + 1
    CDuiString dpiText;
    CDuiString deviceName;
    int dpiValue = 0;
};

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
    void LoadLanguageFile(const CDuiString& file);
    void LoadExtraFonts(const CDuiString& path);
    void InitDeviceLink();
    void SelectCurrentDevice(int noMsg);
    void StartReaderThreads();
    void ConnectBle();
    void LoadAllMouseConfigs();

    CMsgWnd* msgWnd = nullptr;
    CCloseWnd* closeWnd = nullptr;
    DpiPopupInfo dpiPopupInfo;
    RECT savedWindowRect{};
    int knobStep = 1;
    int closeOption = 0;
    int remindOnClose = 1;
    int updateAvailable = 0;
    int windowCentred = 0;
    CKBSpecialFuncSet* specialFuncWnd = nullptr;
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

private:
    void RunStartupSequence();
    void ShowFromSecondStart();
    CDuiString InstanceFile(const wchar_t* relative) const;

    bool startupDone_ = false;
};
