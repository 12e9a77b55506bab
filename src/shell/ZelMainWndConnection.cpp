// The main window's connection display: the connection icon, the charging mark,
// which navigation stays usable, the battery timers, and the box the main
// window shows while no device can be reached.
#include "shell/ZelMainWnd.h"

#include "device/DeviceGlobals.h"
#include "messages/CustomMessages.h"
#include "platform/Diagnostics.h"
#include "shell/LanguageFile.h"
#include "shell/MsgWnd.h"
#include "ui/OptionGroupHelpers.h"
#include "ui/UiLib.h"

#include <string>

namespace {

constexpr wchar_t kUsbIcon[] = L"res/Home/UsbConnect.png";
constexpr wchar_t kReceiverOnlineIcon[] = L"res/Home/2.4GConnect.png";
constexpr wchar_t kReceiverOfflineIcon[] = L"res/Home/2.4GNoConnect.png";
constexpr wchar_t kBluetoothIcon[] = L"res/Home/bluetooth.png";
constexpr wchar_t kBleFailureText[] = L"蓝牙连接失败，重启软件";

enum Side { kMouseSide = 1, kKeyboardSide = 2 };

CDuiString TextOf(const LanguageTextList& list, const wchar_t* key) {
    const LanguageText* entry = FindLanguageText(list, key);
    return entry ? entry->text : CDuiString();
}

bool IsEmptyRect(const RECT& rc) { return rc.left == 0 && rc.right == 0; }

void CentreOnRect(HWND window, const RECT& on) {
    RECT rc{};
    if (!GetWindowRect(window, &rc)) return;
    MoveWindow(window, on.left + (on.Width() - rc.Width()) / 2, on.top + (on.Height() - rc.Height()) / 2, rc.Width(),
               rc.Height());
}

void SetEnabled(CPaintManagerUI& pm, const wchar_t* name, bool enabled) {
    if (CControlUI* control = pm.FindControl(name)) control->SetEnabled(enabled);
}

void SetBkImage(CPaintManagerUI& pm, const wchar_t* name, const wchar_t* image) {
    if (CControlUI* control = pm.FindControl(name)) control->SetBkImage(image);
}

void PlayGifs(CPaintManagerUI& pm, bool play) {
    for (const wchar_t* name : {L"gif_key", L"gif_light"}) {
        auto* gif = static_cast<CGifAnimUI*>(pm.FindControl(name));
        if (!gif || !gif->GetInterface(L"GifAnim")) continue;
        if (play) gif->PlayGif();
        else gif->StopGif();
    }
}

// Asks the group's selected option (the first when none) to tell its page again.
void ReselectGroup(CPaintManagerUI& pm, const wchar_t* group, bool firstWhenNone) {
    int index = GetSelectedOptionIndex(&pm, group);
    if (index < 0) {
        if (!firstWhenNone) return;
        index = 0;
    }
    SelectOptionInGroup(&pm, group, index);
}

} // namespace

void CZelMainWnd::UpdateKeyboardConnectionUi(int startApply) { UpdateConnectionUi(kKeyboardSide, startApply); }

void CZelMainWnd::UpdateMouseConnectionUi(int startApply) { UpdateConnectionUi(kMouseSide, startApply); }

void CZelMainWnd::UpdateConnectionUi(int side, int startApply) {
    const bool mouse = side == kMouseSide;
    const bool online = g_deviceOnline != 0;

    if (!(mouse && g_bleConnected)) {
        if (online) {
            // Only a connected record becomes current, so no handle of a gone device is used.
            if (currentDeviceSlot == 2) {
                const DeviceRecord* record = CatalogRecord(1);
                if (record && record->connected) {
                    if (devicePresent == 0) devicePresent = 1;
                    currentDeviceIndex = 1;
                }
            } else if (currentDeviceSlot == 1) {
                const DeviceRecord* record = CatalogRecord(0);
                if (record && record->connected) currentDeviceIndex = 0;
            }
        } else if (currentDeviceSlot == 2) {
            devicePresent = 0;
        }
    }

    if (IsEmptyRect(savedWindowRect)) GetWindowRect(m_hWnd, &savedWindowRect);

    // The battery timers are only the wired and receiver links' business.
    const bool ownsTimer = !mouse || !g_bleConnected;
    int& timerArmed = mouse ? mousePage.timerArmed : keyboardPage.batteryTimerRunning;
    const UINT_PTR timerId = mouse ? MOUSE_BATTERY_TIMER : KEYBOARD_BATTERY_TIMER;

    if (devicePresent != 0) {
        if (LiveMsgWnd()) {
            // The overlay came with the box.
            CloseMsgWnd(1);
            SendMessage(WM_ShowOverlay, 0, 0);
        }
        if (ownsTimer && !timerArmed) {
            timerArmed = 1;
            SetTimer(m_hWnd, timerId, BATTERY_POLL_MS);
        }
        SetVisibleIfExists(L"btn_Mac", true);
        SetEnabled(m_pm, L"btn_Mac", true);
        // Disabled with the others when the device went; nothing else gives it back.
        SetEnabled(m_pm, L"btn_kb", true);
        SetEnabled(m_pm, L"ver_mousepage", true);
        if (mouse) SetEnabled(m_pm, L"btn_Null", true);
        ReselectGroup(m_pm, L"navigation_bar", true);
        if (mouse) {
            if (IsControlVisible(L"ver_mousekeysel")) mousePage.RefreshKeyPage(CDuiString());
            ReselectGroup(m_pm, L"MouseDPIOption", false);
            PlayGifs(m_pm, true);
        }
        if (windowCentred == 0) {
            CenterWindow();
            windowCentred = 1;
        }
        if (startApply == 1) {
            // A running worker owns its flag; the full write follows when it ends
            // (the keyboard page remembers it itself).
            if (!mouse) keyboardPage.StartKeyboardApply(1);
            else if (mousePage.applying) mousePage.rememberedFullWrite = 1;
            else mousePage.StartApply(1);
        }
    } else {
        if (!mouse) keyboardPage.deviceStatus = -1;
        if (ownsTimer) {
            KillTimer(m_hWnd, timerId);
            timerArmed = 0;
        }
        // The hook goes, the record button is unchecked and what was recorded is kept.
        if (macroPage.IsRecording()) macroPage.StopRecording(0);
        SetEnabled(m_pm, L"btn_Mac", false);
        SetEnabled(m_pm, L"btn_kb", false);
        SetEnabled(m_pm, L"ver_mousepage", false);
        if (mouse) {
            SetEnabled(m_pm, L"btn_Null", false);
            PlayGifs(m_pm, false);
        }
        if (!hiddenToTray) {
            if (HWND editor = FindWindowByTitle(L"MacroMotifyWnd")) DestroyWindow(editor);
            if (HWND setting = FindWindowByTitle(L"setting")) {
                DestroyWindow(setting);
                ReloadTexts();
            }
            SendMessage(WM_ShowOverlay, 1, 0);
            OpenNoDeviceBox();
        }
        savedWindowRect = RECT{};
    }

    if (mouse && g_bleConnected) {
        SetBkImage(m_pm, L"connect_state", kBluetoothIcon);
    } else if (currentDeviceSlot == 1) {
        SetBkImage(m_pm, L"connect_state", kUsbIcon);
        SetVisibleIfExists(L"in_charge", online);
    } else if (currentDeviceSlot == 2) {
        SetBkImage(m_pm, L"connect_state", online ? kReceiverOnlineIcon : kReceiverOfflineIcon);
        if (mouse && online) ShowMouseReportRate(1);
    }
}

void CZelMainWnd::OnBleConnected() {
    if (LiveMsgWnd()) {
        SendMessage(WM_ShowOverlay, 0, 0);
        CloseMsgWnd(1);
    }
    SetBkImage(m_pm, L"connect_state", kBluetoothIcon);
    // A first mouse over Bluetooth LE is catalogue record 0's.
    if (mousePage.devicePath.IsEmpty() && !findDev.catalog.empty() && findDev.catalog[0].DevType == DEVTYPE_MOUSE) {
        mousePage.devicePath = CDuiString(L"./res/MouseVantle/") + findDev.catalog[0].DevFolder;
        mousePage.deviceName = findDev.catalog[0].UITextName;
    }
    mousePage.InitForDevice(nullptr);
    SetDpiPopupSliderMax(mousePage.model.dpiGearCount);
    ShowMouseReportRate(0);
    UpdateMouseConnectionUi(0);
}

void CZelMainWnd::OpenNoDeviceBox() {
    // The receiver answers but its keyboard does not.
    const int mode = currentDeviceSlot == 2 && g_deviceOnline == 0 ? 2 : 1;
    CMsgWnd* box = OpenMsgWnd(2, mode);
    if (!box) return;
    SetMsgWndTexts(box);
    PlaceMsgWnd(box);
}

void CZelMainWnd::ShowBleFailureBox() {
    if (IsEmptyRect(savedWindowRect)) GetWindowRect(m_hWnd, &savedWindowRect);
    CMsgWnd* box = OpenMsgWnd(0, 0, 1);
    if (!box) return;
    SetMsgWndTexts(box);
    PlaceMsgWnd(box);
}

void CZelMainWnd::SetMsgWndTexts(CMsgWnd* box) {
    CPaintManagerUI& pm = box->GetPaintManager();
    // Cleared first, so a text the language lacks does not keep the old language's.
    for (const wchar_t* name : {L"MessageTitle", L"MessageText", L"MessageTextNoDevice", L"MessageTextWirelessUnconnect"}) {
        if (CControlUI* control = pm.FindControl(name)) control->SetText(L"");
    }
    if (box->skinKind != 2) {
        // The Bluetooth LE failure box: its text is the program's own.
        box->SetTitle(MouseMessageTitle());
        box->SetMessage(kBleFailureText);
        return;
    }
    box->SetTitle(TextOf(keyboardTexts, L"Tip"));
    if (box->noDeviceMode == 2) {
        CDuiString text = TextOf(keyboardTexts, L"WireLessUnconnectTip");
        for (const wchar_t* key : {L"WireLessUnconnectTip1", L"WireLessUnconnectTip2", L"WireLessUnconnectTip3"}) {
            text += L"\n";
            text += TextOf(keyboardTexts, key);
        }
        box->SetMessage(text);
    } else {
        box->SetMessage(TextOf(keyboardTexts, L"NoDevice"));
    }
}

void CZelMainWnd::RefreshMsgWndTexts() {
    if (CMsgWnd* box = LiveMsgWnd()) SetMsgWndTexts(box);
}

void CZelMainWnd::PlaceMsgWnd(CMsgWnd* box) {
    HWND hwnd = box->GetHWND();
    box->ShowWindow(true);
    CentreOnRect(hwnd, savedWindowRect);
    BringWindowToTop(hwnd);
}
