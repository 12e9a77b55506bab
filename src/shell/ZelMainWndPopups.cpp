#include "shell/ZelMainWnd.h"

#include "messages/CustomMessages.h"
#include "platform/Ini.h"
#include "preferences/AutoUpdate.h"
#include "preferences/Setting.h"
#include "preferences/SoftVersion.h"
#include "shell/MsgWnd.h"

CMsgWnd* CZelMainWnd::LiveMsgWnd() {
    if (msgWnd && msgWndHandle && IsWindow(msgWndHandle)) return msgWnd;
    msgWnd = nullptr;
    msgWndHandle = nullptr;
    return nullptr;
}

void CZelMainWnd::CloseMsgWnd(UINT result) {
    if (CMsgWnd* box = LiveMsgWnd()) box->Close(result);
    msgWnd = nullptr;
    msgWndHandle = nullptr;
}

CMsgWnd* CZelMainWnd::OpenMsgWnd(int skinKind, int noDeviceMode, int quitOnConfirm) {
    CloseMsgWnd(0);
    auto* box = new CMsgWnd;
    box->skinKind = skinKind;
    box->noDeviceMode = noDeviceMode;
    box->quitOnConfirm = quitOnConfirm;
    HWND hwnd = box->Create(m_hWnd, L"msgwnd", WS_POPUP | WS_CLIPCHILDREN, WS_EX_TOOLWINDOW);
    if (!hwnd) return nullptr;   // the object went with its window
    msgWnd = box;
    msgWndHandle = hwnd;
    return box;
}

void CZelMainWnd::OpenSettingWindow() {
    SetVisibleIfExists(L"tranWnd_setting", true);
    auto* setting = new Setting;
    for (const LanguageTextList* list : {&othersUiTexts, &macroUiTexts, &mouseUiTexts, &keyboardUiTexts}) {
        for (const LanguageText& t : *list) setting->controlTexts.emplace_back(t.key, t.text);
    }
    setting->keyboardApplyBusy = &keyboardPage.applyBusy.Atomic();
    setting->keyboardSlotSwitchPending = &keyboardPage.slotSwitchPending;
    setting->closeOption = closeOption;
    setting->remind = remindOnClose;
    setting->redPoint = updateAvailable;
    const HWND self = m_hWnd;
    // A window that could not be built took its object with it.
    if (setting->Create(m_hWnd, L"setting", WS_POPUP, 0)) {
        setting->CenterWindow();
        setting->ShowModal();   // the object is gone when this returns
    }
    if (!IsWindow(self)) return;
    // Closed by its own button the main window has tidied up already; any
    // other way (the update button, the window manager) it is done here.
    if (IsControlVisible(L"tranWnd_setting")) {
        SetVisibleIfExists(L"tranWnd_setting", false);
        PostMessage(WM_RefreshConnectionState);
    }
    ReloadTexts();
}

void CZelMainWnd::OpenSoftVersion() {
    auto* version = new SoftVersion;
    for (const LanguageText& t : othersUiTexts) version->texts.emplace_back(t.key, t.text);
    version->showMessage = [](HWND owner, const CDuiString& title, const CDuiString& text) {
        ShowMessagePopup(owner, title, text, CDuiString());
    };
    // The upgrade ends the program: not in the middle of a device write.
    version->mayEndProgram = [this] { return !keyboardPage.applyBusy && !mousePage.applying; };
    version->endProgram = [this] { ExitApp(); };
    version->testDownloadUrl = text::WideToUtf8(IniReadString(setIniPath.str(), L"Update", L"TestDownloadUrl"));
    version->httpOptions = UpdateHttpOptions();
    const HWND hwnd = version->Create(m_hWnd, L"透明窗口演示", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, 0, 0, 800, 572);
    if (!hwnd) {
        delete version;
        return;
    }
    version->CenterWindow();
    softVersion = version;
    const HWND self = m_hWnd;
    version->ShowModal();
    // A quit can end the modal loop while the window still stands.
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
    delete version;
    if (IsWindow(self)) softVersion = nullptr;
}
