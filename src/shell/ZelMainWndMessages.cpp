// The main window's message hub: the program's own messages from pages, pop-ups,
// workers, the device dispatcher and the Bluetooth LE link, and the system
// messages the main window acts on before the UI layer sees them.
#include "shell/ZelMainWnd.h"

#include "device/BleLink.h"
#include "device/DeviceGlobals.h"
#include "device/DeviceRequest.h"
#include "messages/CustomMessages.h"
#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "platform/Ini.h"
#include "platform/Tray.h"
#include "preferences/AutoUpdate.h"
#include "shell/CloseWnd.h"
#include "shell/DpiPopup.h"
#include "shell/LanguageFile.h"
#include "shell/MsgWnd.h"
#include "shell/PopTipWnd.h"
#include "ui/OptionGroupHelpers.h"
#include "ui/UiLib.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// For a language file without its own text.
constexpr wchar_t kWriteFailedText[] =
    L"The settings could not be written to the device. They will be written at the next connection.";

// Counts failed attempts through bleRetryCount: as event 3 handles it, a count starting at 0 gives
// five new attempts, and the sixth failure shows the box and sets the count back to 0.
constexpr int BLE_RETRY_LIMIT = 5;
constexpr std::uint32_t BLE_RETRY_MS = 10000;
constexpr std::uint32_t HOT_PLUG_SETTLE_MS = 1000;
constexpr int KEYBOARD_LED_LAST_CYCLED_MODE = 8;
// OnDeviceReportRate compares this with the function assigned to the button named in the device's
// event, and ignores the event when they differ.
constexpr int MOUSE_REPORT_RATE_FUNCTION = 10;
// Request types kept as bits; an unknown larger one is remembered as a full write.
constexpr int MAX_REMEMBERED_TYPE = 31;

// The sender defaults to null, so a receiver of these notifications must test pSender before using
// it. wParam and lParam are passed on as plain numbers: a pointer carried in them stays owned by
// whoever sent it.
TNotifyUI MakeNotify(const wchar_t* type, WPARAM wParam = 0, LPARAM lParam = 0, CControlUI* sender = nullptr) {
    TNotifyUI msg;
    msg.sType = type;
    msg.pSender = sender;
    msg.wParam = wParam;
    msg.lParam = lParam;
    return msg;
}

// Each half goes through a signed 16-bit type because a point left of or above the window has
// negative coordinates: a low word of 0xFFFF becomes -1, where a plain widening would give 65535
// and miss every hit test.
POINT PointFromLParam(LPARAM lParam) {
    return POINT{static_cast<long>(static_cast<std::int16_t>(LoWord(lParam))),
                 static_cast<long>(static_cast<std::int16_t>(HiWord(lParam)))};
}

// The right and bottom edges lie outside: a rectangle from 0 to 10 contains 9 but not 10. Two
// controls side by side therefore never both claim a point, and an empty rectangle contains
// nothing.
bool Contains(const RECT& rc, POINT pt) { return pt.x >= rc.left && pt.x < rc.right && pt.y >= rc.top && pt.y < rc.bottom; }

// A control that does not exist counts as not hit. Visibility is not looked at, so a hidden
// control still matches at its last position; callers that care must ask separately, as
// OnMouseMove does for mouse_click.
bool WithinControl(CPaintManagerUI& pm, const wchar_t* name, POINT pt) {
    CControlUI* control = pm.FindControl(name);
    return control && Contains(control->GetPos(), pt);
}

// Hexadecimal byte text of a Bluetooth LE event, case-insensitive; any character
// that is neither a digit nor a blank rejects the whole text.
void CenterOn(HWND window, HWND on) {
    // If either rectangle cannot be read, the window stays where it is. Half the difference in
    // size is added to the outer corner: a window 300 wide over one 1000 wide at left 200 lands at
    // 550. A window larger than the other gets a negative offset and overhangs equally on both
    // sides.
    RECT outer{}, inner{};
    if (!GetWindowRect(on, &outer) || !GetWindowRect(window, &inner)) return;
    const long w = inner.Width(), h = inner.Height();
    MoveWindow(window, outer.left + (outer.Width() - w) / 2, outer.top + (outer.Height() - h) / 2, w, h);
}

} // namespace

// bHandled tells the caller whether the UI layer may still see the message. A case that does not
// write it leaves the caller's value in place, so a new case must decide this on purpose. The
// result is 0 for every message.
LRESULT CZelMainWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
    switch (uMsg) {
    case WM_TrayIcon:
        OnTrayIcon(lParam);
        break;
    case WM_MenuClick:
        // wParam is a pointer to the item's name, so the sender must keep that text alive until
        // this message has been handled.
        OnMenuClick(reinterpret_cast<const wchar_t*>(wParam), lParam);
        bHandled = true;
        break;
    case WM_PopColorOk: {
        // Here wParam only chooses the page and the notification itself carries 0, whereas
        // PopSetValue and the profile messages below hand the page number on as well. A number
        // other than 1 or 2 reaches no page.
        TNotifyUI msg = MakeNotify(L"popcolor_ok", 0, lParam);
        NotifyPage(static_cast<int>(wParam), msg);
        bHandled = true;
        break;
    }
    case WM_MacSetClose:
    case WM_MacSetCancel: {
        // The step editor's row travels with it; the row lives only while this runs.
        TNotifyUI msg = MakeNotify(uMsg == WM_MacSetClose ? L"macsetclose" : L"macsetcancel", wParam, lParam);
        RouteNotify(msg);
        ReloadTexts();
        break;
    }
    case WM_PopSetValue: {
        TNotifyUI msg = MakeNotify(L"PopSetValue", wParam, lParam);
        NotifyPage(static_cast<int>(wParam), msg);
        ReloadTexts();
        bHandled = true;
        break;
    }
    case WM_RecordTabKey: {
        // The message's own wParam is ignored: the recorder is given Tab as an ordinary key press,
        // through the same method as the keys handled under WM_KEYDOWN.
        TNotifyUI msg = MakeNotify(L"Recording_KeyUp", VK_TAB, lParam);
        macroPage.OnRecordedKey(msg, WM_KEYDOWN);
        bHandled = true;
        break;
    }
    case WM_DeviceDpiLevel:
        OnDeviceDpiLevel(wParam, static_cast<int>(lParam));
        break;
    case WM_DeviceProfile:
        OnDeviceProfile(wParam, static_cast<int>(lParam));
        break;
    case WM_DeviceConfig:
        OnDeviceConfig(static_cast<int>(wParam), static_cast<int>(lParam));
        break;
    case WM_CheckUpdate:
        // 1 starts the updater at once; any other value only asks whether there is an update. The
        // answer then comes back as a message, so LaunchAutoUpdate runs from this handler on both
        // paths.
        if (wParam == 1) {
            LaunchAutoUpdate();
        } else {
            // The check asks a server: its answer comes back as WM_UpdateCheckDone.
            updateCheck.Start(m_hWnd, WM_UpdateCheckDone,
                              [](const std::atomic<bool>& cancel) { return WPARAM(CheckServerForUpdate(&cancel) ? 1 : 0); });
        }
        break;
    case WM_UpdateCheckDone:
        if (wParam == 1) LaunchAutoUpdate();
        bHandled = true;
        break;
    case WM_SetLanguage:
        OnSetLanguage(reinterpret_cast<const wchar_t*>(wParam));
        break;
    case WM_DeviceLed:
        OnDeviceLed(wParam, static_cast<int>(lParam));
        break;
    case WM_DeviceReportRate:
        OnDeviceReportRate(wParam, static_cast<int>(lParam));
        break;
    case WM_StartHidden: {
        const CDuiString setIni = CPaintManagerUI::GetInstancePath() + L"res\\Set.ini";
        // All three conditions must hold: both settings switched on and a command line of exactly
        // "-silent". Starting the program by hand therefore shows the window whatever the settings
        // say.
        if (IniReadInt(setIni.str(), L"Set", L"AutomaticallyOpenEn") != 0 &&
            IniReadInt(setIni.str(), L"Set", L"AutomaticallyHideEn") != 0 && commandLine == L"-silent") {
            // Hidden counts as in the tray, so that no box pops up from a window
            // the user never opened.
            hiddenToTray = 1;
            ShowWindow(false);
        }
        break;
    }
    case WM_MacroBindingsChanged:
        macroPage.store.SaveMacroConfig();
        // -1 means that no group or no macro is selected; the configuration is still saved then,
        // but there is no macro to select and show again.
        if (macroPage.currentGroup != -1 && macroPage.currentMacro != -1) {
            macroPage.store.SelectMacro(macroPage.currentGroup, macroPage.currentMacro);
            macroPage.ShowMacro();
        }
        break;
    case WM_MouseWrite:
        OnMouseWrite(wParam, lParam);
        break;
    case WM_MouseBattery:
        OnMouseBattery(wParam, lParam);
        break;
    case WM_KeyboardApplyAll:
        // Set before the write is requested, so that the ring style is already chosen when the
        // write starts. The 0x80 below is the full-write bit with type 0. Clearing bindingsChanged
        // afterwards keeps the next click outside the macro lists from asking for the same write
        // again.
        progressWithRing = 1;
        OnKeyboardWrite(0x80, keyboardPage.currentSlot);
        macroPage.bindingsChanged = 0;
        break;
    case WM_SettingClosed:
        if (HWND setting = FindWindowByTitle(L"setting")) DestroyWindow(setting);
        BringWindowToTop(m_hWnd);
        if (IsControlVisible(L"tranWnd_setting")) SetVisibleIfExists(L"tranWnd_setting", false);
        // Posted rather than sent: the connection state is refreshed only after this handler has
        // finished closing the window and reloading the texts.
        PostMessage(WM_RefreshConnectionState);
        ReloadTexts();
        break;
    case WM_ShowOverlay:
        if (m_pm.FindControl(L"tranWnd")) {
            // The settings overlay is taken away before the general one appears, so the two never
            // lie on top of each other. Any wParam other than 1 hides the general overlay.
            if (wParam == 1) {
                if (IsControlVisible(L"tranWnd_setting")) SetVisibleIfExists(L"tranWnd_setting", false);
                SetVisibleIfExists(L"tranWnd", true);
            } else {
                SetVisibleIfExists(L"tranWnd", false);
            }
        }
        break;
    case WM_NoDeviceBoxClosed:
        CloseMsgWnd(0);
        HideToTray();
        break;
    case WM_ApplyProgress:
        // lParam picks the style: 0 shows the progress control, 1 the ring with its text, and any
        // other value leaves only gif_vertical visible. The end of a write hides all four
        // controls, so it need not know which style was used.
        if (wParam != 0) {
            progressWithRing = static_cast<int>(lParam);
            SetVisibleIfExists(L"gif_vertical", true);
            SetVisibleIfExists(L"apply_progress", progressWithRing == 0);
            SetVisibleIfExists(L"ring", progressWithRing == 1);
            SetVisibleIfExists(L"text_apply", progressWithRing == 1);
        } else {
            for (const wchar_t* name : {L"gif_vertical", L"apply_progress", L"ring", L"text_apply"}) SetVisibleIfExists(name, false);
        }
        break;
    case WM_SetSavePower:
    case WM_SetSleepTime:
    case WM_SetLineCorrection:
    case WM_SetLodHeight:
    case WM_SetPowerDownTime:
        OnMouseSetting(uMsg, wParam, lParam);
        break;
    case WM_RefreshConnectionState:
        UpdateKeyboardConnectionUi(0);
        break;
    case WM_BleEvent:
        OnBleEvent(reinterpret_cast<const char*>(wParam), lParam);
        break;
    case WM_KeyboardBattery:
        OnKeyboardBattery(wParam, lParam);
        break;
    case WM_KeyboardWrite:
        OnKeyboardWrite(wParam, lParam);
        break;
    case WM_KeyboardSleepTime:
        // Flags are set only for a write that will happen.
        if (!keyboardPage.applyBusy && !keyboardPage.slotSwitchPending && devicePresent) {
            keyboardPage.quietApply = 1;
            keyboardPage.sleepTimeChanged = 1;
            keyboardPage.model.sleepTime = static_cast<int>(wParam);
            // SendMessage returns only after the write handler has run, so the flags above are in
            // place for this very write. 2 has the 0x80 bit clear and therefore asks for a single
            // type, not a full write.
            SendMessage(WM_KeyboardWrite, 2, keyboardPage.currentSlot);
        }
        break;
    case WM_PopSelProfile:
    case WM_UpdateProfileList: {
        TNotifyUI msg = MakeNotify(uMsg == WM_PopSelProfile ? L"PopSelProfile" : L"UpdateProfileList", wParam, lParam);
        NotifyPage(static_cast<int>(wParam), msg);
        bHandled = true;
        break;
    }
    case WM_CloseWndClosed:
        if (IsControlVisible(L"tranWnd_setting")) SetVisibleIfExists(L"tranWnd_setting", false);
        // Only a dialog whose window is gone; a newer one may be open.
        if (closeWnd && !IsWindow(closeWnd->GetHWND())) {
            delete closeWnd;
            closeWnd = nullptr;
        }
        break;
    case WM_SaveCloseConfig:
        // One message saves either of two settings, and -1 marks the parameter that is not meant:
        // wParam 0 with lParam -1 stores CloseOption=0, wParam -1 with lParam 1 stores Remind=1.
        if (lParam == -1) {
            closeOption = static_cast<int>(wParam);
            IniWriteString(setIniPath.str(), L"CloseConfig", L"CloseOption", std::to_wstring(closeOption));
        } else if (wParam == -1) {
            remindOnClose = static_cast<int>(lParam);
            IniWriteString(setIniPath.str(), L"CloseConfig", L"Remind", std::to_wstring(remindOnClose));
        }
        break;
    case WM_CloseChoice:
        // Only 0 means hiding to the tray; every other stored value ends the program.
        if (closeOption == 0) HideToTray();
        else ExitApp();
        break;
    case WM_ApplyWorkerEnded:
        OnApplyWorkerEnded(static_cast<int>(wParam), static_cast<int>(lParam));
        break;
    case WM_ToggleSkin:
        ToggleSkin();
        bHandled = true;
        break;
    case WM_ShowFromSecondStart:
        ShowFromSecondStart();
        bHandled = true;
        break;

    case WM_MOVE:
        OnWindowMoved();
        break;
    case WM_ACTIVATE:
        OnActivate(wParam);
        break;
    case WM_CLOSE:
        ExitApp();
        break;
    case WM_MOUSEACTIVATE:
        if (GetSelectedOptionIndex(&m_pm, L"navigation_bar") == 0 && g_currentDeviceKind == 2) {
            if (keyboardPage.tipWindow) keyboardPage.tipWindow->ShowWindow(false);
            ReloadTexts();
        }
        bHandled = false;
        break;
    case WM_INPUTLANGCHANGE: {
        // The cast does not check the control's type, so GetInterface has to confirm it before
        // GetCurSel is called. The other casts of found controls in these handlers follow the same
        // rule, which keeps a changed layout file from causing calls on the wrong class.
        auto* tab = static_cast<CTabLayoutUI*>(m_pm.FindControl(L"tab_main"));
        if (tab && tab->GetInterface(L"TabLayout") && tab->GetCurSel() == 1 && macroPage.currentMacro != -1) {
            if (macroPage.IsRecording()) {
                // The page shows the macro being recorded with all its events so far.
                MacroData& d = macroPage.store.editMacro.data;
                // The count is limited before it is narrowed to 16 bits: a negative one would
                // otherwise turn into a large unsigned number, and one above MACRO_MAX_EVENTS
                // would claim more events than the limit allows.
                d.num = static_cast<std::uint16_t>(std::clamp(macroPage.store.recordedCount, 0, MACRO_MAX_EVENTS));
                d.macRpt = 1;
                d.numXY = d.numWhl = d.numCpi = d.numMedia = 0;
            }
            macroPage.ShowMacro();
        }
        OnActivate(wParam);
        break;
    }
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP: {
        // Presses and releases share this notification name, so the message number is passed along
        // to tell them apart.
        TNotifyUI msg = MakeNotify(L"Recording_KeyUp", wParam, lParam);
        macroPage.OnRecordedKey(msg, uMsg);
        // Enter and the space bar never press a focused button; an edit takes
        // Enter as the end of its input.
        if (uMsg == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_SPACE)) {
            CControlUI* focus = m_pm.GetFocus();
            // The space bar is marked as handled whatever has the focus. Enter is left to the UI
            // layer only when an edit has the focus; with no focused control it is handled too.
            bHandled = !(wParam == VK_RETURN && focus && focus->GetInterface(L"Edit"));
        }
        break;
    }
    case WM_SYSCOMMAND:
        // Minimizing flashes the caption once; there is no caption to flash here.
        break;
    case WM_TIMER:
        // Both parameters are 0, which marks a routine poll: RememberStatusQuery drops it when a
        // write is running, since the timer will ask again.
        if (static_cast<UINT_PTR>(wParam) == MOUSE_BATTERY_TIMER) SendMessage(WM_MouseBattery, 0, 0);
        else if (static_cast<UINT_PTR>(wParam) == KEYBOARD_BATTERY_TIMER) SendMessage(WM_KeyboardBattery, 0, 0);
        break;
    case WM_MOUSEMOVE:
        OnMouseMove(PointFromLParam(lParam));
        bHandled = false;
        break;
    case WM_LBUTTONDOWN:
        // Reset first because OnLButtonDown only ever sets it to true, and does so only while a
        // macro is being recorded. All other clicks must still reach the controls.
        bHandled = false;
        OnLButtonDown(PointFromLParam(lParam), bHandled);
        break;
    case WM_LBUTTONUP:
        OnLButtonUp(PointFromLParam(lParam), bHandled);
        break;
    case WM_RBUTTONUP:
        OnRButtonUp(PointFromLParam(lParam));
        break;
    case WM_DEVICECHANGE:
        OnDeviceChange(wParam, lParam);
        break;
    default:
        break;
    }
    return 0;
}

void CZelMainWnd::NotifyPage(int page, TNotifyUI& msg) {
    // 1 is the mouse page and 2 the keyboard page. The same numbering is used by the end message
    // of the apply workers and by WM_DeviceConfig.
    if (page == 1) mousePage.OnNotify(msg);
    else if (page == 2) keyboardPage.Notify(msg);
}

void CZelMainWnd::ReloadTexts() {
    // The resource manager is a single shared object with one text source, so this window
    // registers itself before every reload. Otherwise the texts would be asked from whichever
    // window registered last.
    CResourceManager::GetInstance()->SetTextQueryInterface(this);
    CResourceManager::GetInstance()->ReloadText();
}

// --- Tray and menus ---------------------------------------------------------

void CZelMainWnd::OnTrayIcon(LPARAM mouseMessage) {
    if (mouseMessage == WM_RBUTTONUP) {
        // The menu object stays alive after it closes and is freed only when the next right click
        // replaces it, so trayMenu must not be deleted elsewhere without being set to null.
        delete trayMenu;
        trayMenu = new CMenuWnd;
        // At the point the tray host gave (the pointer, as a rule), raised by 50;
        // a tray that gives none gets the menu over the tray corner of the work area.
        POINT at;
        if (const std::optional<POINT> event = platform::TrayEventPoint()) {
            at = POINT{event->x, event->y - 50};
        } else {
            const RECT work = GetWorkArea();
            at = POINT{work.right - 200, work.bottom - 50};
        }
        trayMenu->Init(nullptr, L"tray_menu.xml", at, &m_pm, nullptr, eMenuAlignment_Left | eMenuAlignment_Top);
        trayMenu->ResizeMenu();
    } else if (mouseMessage == WM_LBUTTONDBLCLK) {
        RestoreFromTray(1, true);
    }
}

void CZelMainWnd::RestoreFromTray(int noMsg, bool raise) {
    // Cleared before the device is selected, so that whatever the selection shows no longer finds
    // the window marked as hidden.
    hiddenToTray = 0;
    SelectCurrentDevice(noMsg);
    UpdateKeyboardConnectionUi(0);
    SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
    if (raise) {
        BringWindowToTop(m_hWnd);
        // Raised after the main window, because the last window raised ends on top; the other way
        // round the box would lie behind the window it belongs to.
        if (CMsgWnd* box = LiveMsgWnd()) BringWindowToTop(box->GetHWND());
    }
    // A visible overlay together with an open progress window means a write was under way when the
    // window was hidden, so the ring and its text are brought back as well.
    if (IsControlVisible(L"tranWnd")) {
        if (HWND progress = FindWindowByTitle(L"popApplyProgress")) {
            ::ShowWindow(progress, SW_RESTORE);
            SetVisibleIfExists(L"ring", true);
            SetVisibleIfExists(L"text_apply", true);
        }
    }
}

void CZelMainWnd::OnMenuClick(const wchar_t* item, LPARAM lParam) {
    if (!item) return;
    const std::wstring_view name(item);
    if (name == L"exit") {
        ExitApp();
    } else if (name == L"show") {
        RestoreFromTray(0, false);
    } else {
        // The sender is a temporary that exists only to carry a name for the kind of device. It is
        // gone when this block ends, so no receiver may keep the pointer. Without a catalog
        // record, or with another device type, its name stays as constructed.
        CControlUI sender;
        if (const DeviceRecord* record = CatalogRecord(currentDeviceIndex)) {
            if (record->DevType == DEVTYPE_MOUSE) sender.SetName(L"MouseDevice");
            else if (record->DevType == DEVTYPE_KEYBOARD) sender.SetName(L"KBDevice");
            else if (record->DevType == DEVTYPE_PAD) sender.SetName(L"PadDevice");
        }
        TNotifyUI msg = MakeNotify(L"MyMenuClick", reinterpret_cast<WPARAM>(item), lParam, &sender);
        RouteNotify(msg);
    }
}

// --- Status queries and writes ------------------------------------------------

// Shows the battery level and charging mark of a status answer; returns whether
// the device is online (a wired device always is).
int CZelMainWnd::ShowStatusAnswer(const std::int32_t* answer) {
    int online = 1, charging = 1;
    if (currentDeviceSlot != 1) {
        online = answer[0];
        charging = (answer[1] >> 7) & 1;
    }
    const int level = std::min(answer[1] & 0x7F, 100);
    auto* bar = static_cast<CProgressUI*>(m_pm.FindControl(L"battery_progress"));
    auto* colours = static_cast<CProgressUI*>(m_pm.FindControl(L"battery_progress2"));
    if (bar && bar->GetInterface(L"Progress")) {
        // battery_progress2 serves here as a store for two colours from the layout: its foreground
        // colour is used up to a level of 25, its background colour above that.
        if (colours && colours->GetInterface(L"Progress")) bar->SetForeColor(level <= 25 ? colours->GetForeColor() : colours->GetBkColor());
        bar->SetValue(level);
    }
    if (CControlUI* text = m_pm.FindControl(L"battery_Text")) text->SetText(std::to_wstring(level).c_str());
    SetVisibleIfExists(L"in_charge", online && charging);
    return online;
}

void CZelMainWnd::RememberStatusQuery(int side, WPARAM refresh, LPARAM first) {
    // The battery timer's own polls come again; a query for a change does not.
    if (refresh == 0 && first == 0) return;
    // There is one entry per side, 0 for the mouse and 1 for the keyboard, and several queries
    // merge into it. The "or" also turns any nonzero value into 1, which the later test for first
    // == 1 relies on.
    WaitingStatusQuery& q = waitingStatusQuery[side];
    q.waiting = true;
    q.refresh = q.refresh || refresh;
    q.first = q.first || first;
}

void CZelMainWnd::OnKeyboardBattery(WPARAM refresh, LPARAM first) {
    // The worker owns the request block while it runs.
    if (keyboardPage.applyBusy) RememberStatusQuery(1, refresh, first);
    // keyboardQueryBusy keeps a second query from starting before this one has finished with the
    // shared request block. It is set just below and must be cleared on every way out after that.
    if (keyboardPage.applyBusy || keyboardQueryBusy) return;
    keyboardQueryBusy = 1;
    g_keyboardRequest.type = REQ_STATUS;
    if (ReadDeviceRequest(REQUEST_SLOT_KEYBOARD)) {
        const auto* answer = g_keyboardRequest.statusBytes;
        const int online = ShowStatusAnswer(answer);
        g_deviceOnline = online;
        // Only a first query takes over the third value as the device's own status; routine polls
        // leave deviceStatus alone.
        if (online && first == 1) keyboardPage.deviceStatus = answer[2];
    } else if (currentDeviceSlot == 2 && first == 1) {
        // A failed read counts as offline only for the first query in slot 2. In all other cases
        // the last known state stays, so one lost poll does not make the display jump to offline.
        g_deviceOnline = 0;
    }
    // The display is rebuilt only when the state changed, when the caller asked for it, or while
    // the page still follows the device's slot. Routine polls with an unchanged answer thus leave
    // it alone.
    if (g_deviceOnline != lastOnlineState || refresh != 0 || keyboardPage.followDeviceSlot) UpdateKeyboardConnectionUi(1);
    lastOnlineState = g_deviceOnline;
    keyboardQueryBusy = 0;
}

void CZelMainWnd::OnMouseBattery(WPARAM refresh, LPARAM first) {
    if (mousePage.applying) RememberStatusQuery(0, refresh, first);
    if (mousePage.applying || mouseQueryBusy) return;
    // Another thread filling the request block means a transfer is under way:
    // the next poll asks again.
    std::unique_lock block(MouseRequestMutex(), std::try_to_lock);
    // The lock is only tried, never waited for, so the window does not stand still during another
    // thread's transfer. Returning here, before mouseQueryBusy is set, leaves nothing to undo.
    if (!block.owns_lock()) return;
    mouseQueryBusy = 1;
    DeviceRequest status;
    status.type = REQ_STATUS;
    if (TransferMouseRequest(status, false)) {
        const auto* answer = status.statusBytes;
        const int online = ShowStatusAnswer(answer);
        g_linkStatus = online;
        if (online && first == 1) {
            // The comparison has to come before lastChipId is overwritten, or chipChanged would
            // always be 0. The model gets the new id before ReadDeviceFeature is called on it.
            mousePage.chipChanged = mousePage.lastChipId != answer[2] ? 1 : 0;
            mousePage.lastChipId = answer[2];
            mousePage.model.chipId = answer[2];
            mousePage.model.ReadDeviceFeature(mousePage.devicePath);
        }
    } else if (currentDeviceSlot == 2 && first == 1) {
        g_linkStatus = 0;
    }
    if (g_linkStatus != lastOnlineState || refresh != 0) UpdateMouseConnectionUi(1);
    // This member is shared with OnKeyboardBattery: it holds the state of whichever device
    // answered last, not one state per device.
    lastOnlineState = g_linkStatus;
    // The block is released before the page is refreshed, so another thread can begin its transfer
    // meanwhile. mouseQueryBusy stays set until the end and still turns away a poll that arrives
    // during the refresh.
    block.unlock();
    mousePage.RefreshAdvancedPage();
    SetDpiPopupSliderMax(mousePage.model.dpiGearCount);
    mouseQueryBusy = 0;
}

// The low seven bits of the request are the type and bit 7 asks for a full write: 2 writes type 2
// alone, 0x80 writes everything. While the worker runs, requests are only noted: types 2 and 9
// leave bits 4 and 512, together 516, which OnApplyWorkerEnded turns into one later write. The
// slot is not noted; the later write uses currentSlot as it is then.
void CZelMainWnd::OnKeyboardWrite(WPARAM request, LPARAM slot) {
    if (!devicePresent) return;   // nothing to write to
    const int type = static_cast<int>(request & 0x7F);
    const bool full = (request & 0x80) != 0;
    if (keyboardPage.applyBusy) {
        // Only types 0 to 30 get a bit, so the shift stays clear of the sign bit of an int.
        // Anything larger falls back to a full write, which covers it.
        if (type < MAX_REMEMBERED_TYPE) keyboardPage.rememberedWriteTypes |= 1 << type;
        if (full || type >= MAX_REMEMBERED_TYPE) keyboardPage.rememberedFullWrite = 1;
        return;
    }
    keyboardPage.currentSlot = static_cast<int>(slot);
    keyboardPage.changedItem = type;
    keyboardPage.StartKeyboardApply(full ? 1 : 0);
}

void CZelMainWnd::OnMouseWrite(WPARAM request, LPARAM profile) {
    if (!devicePresent) return;
    const int type = static_cast<int>(request & 0x7F);
    const bool full = (request & 0x80) != 0;
    if (mousePage.applying) {
        if (type < MAX_REMEMBERED_TYPE) mousePage.rememberedWriteTypes |= 1 << type;
        if (full || type >= MAX_REMEMBERED_TYPE) mousePage.rememberedFullWrite = 1;
        return;
    }
    // Profile and type are stored before StartApply is called, since it receives only the
    // full-write flag. They are not touched while a write is running, because the busy branch
    // above has already returned.
    mousePage.profile = static_cast<int>(profile);
    mousePage.pendingType = type;
    mousePage.StartApply(full ? 1 : 0);
}

// Works off what piled up during a write, in a fixed order: first the failure notice, then a
// profile switch made on the device, then a status query, and last the remembered writes. Each
// step checks again that no worker is running, because the step before may have started one; that
// worker's own end then brings control back here for the rest.
void CZelMainWnd::OnApplyWorkerEnded(int page, int result) {
    // One box stands for a whole run of failures. Only a successful write lifts the mark, so a
    // device that keeps failing does not open a box after every attempt.
    if (result == APPLY_WRITTEN) writeFailureShown = false;
    if (result == APPLY_WRITE_FAILED && !writeFailureShown) {
        // A write that did not reach the device must not pass for one that did.
        writeFailureShown = true;
        const LanguageTextList& texts = page == 1 ? mouseTexts : keyboardTexts;
        const LanguageText* title = FindLanguageText(texts, L"Tip");
        const LanguageText* text = FindLanguageText(texts, L"WriteFailed");
        ShowMessagePopup(m_hWnd, title ? title->text : CDuiString(L"Tip"),
                         text ? text->text : CDuiString(kWriteFailedText), CDuiString());
    }
    if (page == 1 || page == 2) {
        DeferredProfileEvent& deferred = deferredProfile[page - 1];
        if (deferred.waiting && !(page == 1 ? static_cast<int>(mousePage.applying) : static_cast<int>(keyboardPage.applyBusy))) {
            // Cleared before the event is replayed: OnDeviceProfile may put it off again, and
            // clearing afterwards would wipe out that new entry.
            deferred.waiting = false;
            (page == 1 ? mousePage.deviceSwitchedDuringApply : keyboardPage.deviceSwitchedDuringApply) = false;
            // Its own full write takes the remembered requests along.
            if (page == 1) mousePage.rememberedWriteTypes = mousePage.rememberedFullWrite = 0;
            else keyboardPage.rememberedWriteTypes = keyboardPage.rememberedFullWrite = 0;
            OnDeviceProfile(deferred.code, deferred.device);
            return;
        }
    }
    if (page == 1 || page == 2) {
        WaitingStatusQuery& q = waitingStatusQuery[page - 1];
        const bool busy = page == 1 ? static_cast<int>(mousePage.applying) != 0 : static_cast<int>(keyboardPage.applyBusy) != 0;
        if (q.waiting && !busy) {
            // It may start the full write; remembered writes then follow that one.
            const WaitingStatusQuery query = std::exchange(q, WaitingStatusQuery{});
            if (page == 1) OnMouseBattery(query.refresh, query.first);
            else OnKeyboardBattery(query.refresh, query.first);
        }
    }
    int* types = page == 1 ? &mousePage.rememberedWriteTypes : page == 2 ? &keyboardPage.rememberedWriteTypes : nullptr;
    int* full = page == 1 ? &mousePage.rememberedFullWrite : &keyboardPage.rememberedFullWrite;
    // types must be tested first. For a page other than 1 or 2 it is null while full points at the
    // keyboard's flag, which must not be read as that page's request.
    if (!types || (*types == 0 && *full == 0)) return;
    const int busy = page == 1 ? static_cast<int>(mousePage.applying) : static_cast<int>(keyboardPage.applyBusy);
    if (busy) return;   // still running: the next end writes them
    // One remembered type is written alone; several, or a full one, take a full write.
    int single = -1;
    for (int t = 0; t < MAX_REMEMBERED_TYPE; ++t) {
        // Matches only when exactly one bit is set. A value of 4 gives type 2; 516, from types 2
        // and 9, equals no single power of two, so single stays -1 and a full write follows.
        if (*types == (1 << t)) single = t;
    }
    const WPARAM request = (*full || single < 0) ? WPARAM{0x80} : static_cast<WPARAM>(single);
    *types = 0;
    *full = 0;
    if (page == 1) OnMouseWrite(request, mousePage.profile);
    else OnKeyboardWrite(request, keyboardPage.currentSlot);
}

// Works in two passes: the first switch stores the value in the model, the second marks what the
// write has to carry. A new setting needs an entry in the first switch, or the default returns
// before anything is written.
void CZelMainWnd::OnMouseSetting(UINT msg, WPARAM wParam, LPARAM lParam) {
    // The value is kept even while a write runs, so the next save does not put
    // the old one back into the preferences; the write follows that one.
    MouseDataModel& model = mousePage.model;
    const int value = static_cast<int>(wParam);
    switch (msg) {
    case WM_SetSavePower: model.savePowerSelect = value; break;
    case WM_SetSleepTime: model.sleepTime = value; break;
    case WM_SetLineCorrection:
        model.straightLineCorrect = value;
        // Line correction is the one message here that brings two settings, the second of them in
        // lParam.
        model.rippleControl = static_cast<int>(lParam);
        break;
    case WM_SetLodHeight: model.lodHeight = value; break;
    case WM_SetPowerDownTime: model.powerDownTime = value; break;
    default: return;
    }
    // Dirty flags are set only for a write that will happen.
    if (!devicePresent) return;
    switch (msg) {
    case WM_SetSleepTime: mousePage.sleepDirty = 1; break;
    case WM_SetLineCorrection: mousePage.lineDirty = 1; break;
    case WM_SetLodHeight: mousePage.lodDirty = 1; break;
    case WM_SetPowerDownTime: mousePage.powerDownDirty = 1; break;
    default: break;
    }
    mousePage.quiet = 1;
    // Saving power has no dirty flag; it is told apart by its own request type 9, while the other
    // four share type 2 and are distinguished by their flags. If a worker is running, the request
    // is remembered and the flags stay set for the write that follows.
    SendMessage(WM_MouseWrite, msg == WM_SetSavePower ? 9 : 2, mousePage.profile);
}

// --- Device events --------------------------------------------------------------

void CZelMainWnd::OnDeviceDpiLevel(WPARAM code, int device) {
    // The device counts stages from 1 in the low byte and the model counts from 0: code 3 is stage
    // 2, and code 0 becomes -1 and is refused below. The popup gets the device's number back
    // through stage + 1.
    const int stage = static_cast<int>(code & 0xFF) - 1;
    // Only the eight stages a mouse has.
    if (stage < 0 || stage > 7) return;
    // The record may be null when the mouse is linked over Bluetooth LE, so every use of it is
    // guarded. In that case g_bleConnected alone lets the event through, and the popup shows an
    // empty device name.
    const DeviceRecord* record = CatalogRecord(device);
    if ((device == currentDeviceIndex && record && record->DevType == DEVTYPE_MOUSE) || g_bleConnected) mousePage.SelectDpiLevel(stage);
    if ((record && record->connected) || g_bleConnected) {
        mousePage.model.advanced[static_cast<size_t>(mousePage.model.CurrentProfileIndex())].currentDpiLevel = stage;
    }
    const CDuiString setIni = CPaintManagerUI::GetInstancePath() + L"res\\Set.ini";
    if (IniReadInt(setIni.str(), L"Set", L"DpiPopEn") != 0) {
        dpiPopupInfo.deviceName = record ? record->UITextName : CDuiString();
        dpiPopupInfo.level = stage + 1;
        dpiPopupInfo.dpiValue = GetCurrentDpiValue(stage);
        dpiPopupInfo.dpiText = mousePage.DpiGearLabel(dpiPopupInfo.dpiValue);
        if (dpiPopup) {
            auto text = [this](const wchar_t* key) {
                // A text missing from the language file is replaced by its key, so the popup
                // always has something to show.
                const LanguageText* t = FindLanguageText(mouseUiTexts, key);
                return t ? t->text : CDuiString(key);
            };
            dpiPopup->positionText = text(L"Current DPI Position");
            // Limits the profile to the four names Profile1 to Profile4: index 0 shows Profile1,
            // and anything above 3 shows Profile4.
            const int p = std::clamp(mousePage.profile, 0, 3);
            dpiPopup->profileText = text((L"Profile" + std::to_wstring(p + 1)).c_str());
            dpiPopup->ShowDpi(dpiPopupInfo);
        }
    }
}

void CZelMainWnd::OnDeviceProfile(WPARAM code, int device) {
    const DeviceRecord* record = CatalogRecord(device);
    if (!record) return;
    // The device writes what it gets into its current profile: a switch during
    // a write moved the rest of it. The worker keeps the profile it started
    // with and renews no tag; the switch is applied once it has ended.
    const bool mouse = record->DevType == DEVTYPE_MOUSE;
    // Only these three codes switch a keyboard slot. Other codes must not be put off, since they
    // would mark the running write as disturbed although nothing was switched.
    const bool keyboardSlot = record->DevType == DEVTYPE_KEYBOARD && (code == 312 || code == 313 || code == 314);
    if ((mouse || keyboardSlot) && record->connected &&
        (mouse ? static_cast<int>(mousePage.applying) : static_cast<int>(keyboardPage.applyBusy))) {
        // Each side has one entry, so a later event during the same write replaces the earlier
        // one. The flag set below tells the page that its running write was overtaken by a switch.
        deferredProfile[mouse ? 0 : 1] = {true, code, device};
        (mouse ? mousePage.deviceSwitchedDuringApply : keyboardPage.deviceSwitchedDuringApply) = true;
        return;
    }
    if (record->DevType == DEVTYPE_MOUSE) {
        // The low byte is the profile counted from 0; a number the mouse does not have falls back
        // to profile 0 instead of indexing past the last one.
        int profile = static_cast<int>(code & 0xFF);
        if (profile >= MOUSE_PROFILE_COUNT) profile = 0;
        if (device == currentDeviceIndex) mousePage.SelectProfile(profile);
        mousePage.StartApply(1);
        if (record->connected) mousePage.model.curProfile = profile;
    } else if (record->DevType == DEVTYPE_KEYBOARD) {
        int slot;
        // 313 and 314 name a slot directly, while 312 toggles: from slot 0 it goes to 1, from any
        // other slot back to 0.
        if (code == 313) slot = 0;
        else if (code == 314) slot = 1;
        else if (code == 312) slot = keyboardPage.currentSlot == 0 ? 1 : 0;
        else return;   // not a profile key
        if (record->connected) {
            keyboardPage.deviceStatus = slot;
            keyboardPage.currentSlot = slot;
        }
        keyboardPage.StopKeyAnimation();
        keyboardPage.MarkChangedKeys();
        if (device == currentDeviceIndex) keyboardPage.SelectSlot(slot);
        // Goes through OnKeyboardWrite rather than starting the worker directly, so the write is
        // skipped without a device and remembered if a worker is already running.
        OnKeyboardWrite(0x80, keyboardPage.currentSlot);
    }
}

void CZelMainWnd::OnDeviceConfig(int page, int phase) {
    TNotifyUI msg = MakeNotify(L"WM_DeviceConfig", static_cast<WPARAM>(page), phase);   // for nobody
    (void)msg;
    // Phase 1 prepares the page and hands it the macro page's store, so key assignments and macros
    // work on the same data. Phase 2 is the closing step: saving for the mouse, AfterApply for the
    // keyboard. Other combinations do nothing.
    if (page == 1 && phase == 1) {
        mousePage.InitForDevice(&macroPage.store);
        SetDpiPopupSliderMax(mousePage.model.dpiGearCount);
    } else if (page == 1 && phase == 2) {
        mousePage.SaveSettings();
    } else if (page == 2 && phase == 1) {
        keyboardPage.InitProfiles(&macroPage.store);
    } else if (page == 2 && phase == 2) {
        keyboardPage.AfterApply();
    }
}

void CZelMainWnd::OnSetLanguage(const wchar_t* name) {
    // The name only decides whether the handler goes on. The language applied is languageIndex,
    // which therefore has to be set before this message arrives.
    if (!name || !LanguageIndexFromName(CDuiString(name))) return;
    // Loading the language and writing the setting happen only on a real change; the texts further
    // down are reloaded in either case.
    if (languageIndex != appliedLanguageIndex) {
        ApplyLanguage(languageIndex);
        IniWriteString((CPaintManagerUI::GetInstancePath() + L"res\\Set.ini").str(), L"Set", L"Language", std::to_wstring(languageIndex));
        appliedLanguageIndex = languageIndex;
    }
    // Making the window topmost and taking it back at once lifts it above the others without
    // leaving it pinned there.
    SetWindowTopmost(m_hWnd, true);
    SetWindowTopmost(m_hWnd, false);
    ReloadTexts();
    m_pm.Invalidate();
    RefreshMsgWndTexts();
    m_pm.NeedUpdate();
}

void CZelMainWnd::OnDeviceLed(WPARAM code, int device) {
    const DeviceRecord* record = CatalogRecord(device);
    if (!record) return;
    if (record->DevType == DEVTYPE_MOUSE) {
        if (!record->connected) return;
        const int deviceCode = static_cast<int>(code & 0xFF);
        // An unknown code changes nothing.
        for (const auto& [mode, ledCode] : ledModeMap) {
            if (ledCode != deviceCode) continue;
            mousePage.SelectLedMode(mode);
            break;
        }
        return;
    }
    if (record->DevType != DEVTYPE_KEYBOARD) return;
    if (record->connected) {
        // m is a copy that follows any mode change made below, because the closing SelectLedMode
        // must get the new mode. The reference called mode stays bound to the entry that was
        // current when the event came in.
        int m = keyboardPage.currentLedMode;
        const int s = keyboardPage.currentSlot;
        // Both indexes are checked before the model is touched. If one is out of range, no setting
        // changes and only the final SelectLedMode call remains.
        if (s >= 0 && s < LED_SET_COUNT && m >= 0 && m < LED_MODE_COUNT) {
            KBLedSet& set = keyboardPage.model.ledSets[s];
            KBLedMode& mode = set[static_cast<size_t>(m)];
            switch (code) {
            case 306:
                // The knob cycles the first nine modes; from any later one it starts again.
                m = m >= KEYBOARD_LED_LAST_CYCLED_MODE ? 0 : m + 1;
                // The chosen mode of a whole set is kept in its entry 0, whichever mode that is,
                // so it has to be written there and not into the entry of the new mode.
                set[0].curSelMode = m;
                keyboardPage.currentLedMode = m;
                break;
            // Speed runs from 1 to 7 and brightness from 1 to 6. Codes 307 and 308 wrap round, so
            // speed 7 becomes 1; 321, 322, 319 and 320 move one step and stop at the ends.
            case 307: mode.frequencyValue = mode.frequencyValue == 7 ? 1 : mode.frequencyValue + 1; break;
            case 321: mode.frequencyValue = std::min(mode.frequencyValue + 1, 7); break;
            case 322: mode.frequencyValue = std::max(mode.frequencyValue - 1, 1); break;
            case 308: mode.brightnessValue = mode.brightnessValue == 6 ? 1 : mode.brightnessValue + 1; break;
            case 319: mode.brightnessValue = std::min(mode.brightnessValue + 1, 6); break;
            case 320: mode.brightnessValue = std::max(mode.brightnessValue - 1, 1); break;
            case 309:
                if (m == 8) {
                    set[0].curSelMode = 0;
                    m = 0;
                    keyboardPage.currentLedMode = 0;
                }
                break;
            case 325:
                // Looks for the pair that belongs to the current mode, switches its colour slot
                // off and the next one on; the remainder takes the last slot back to 0. The breaks
                // inside leave only this loop, so a slot number out of range changes nothing.
                for (int i = 0; i < 2; ++i) {
                    if (keyboardPage.model.radioColorMode[i] != m) continue;
                    const int c = keyboardPage.model.radioColorSlot[i];
                    if (c < 0 || c >= LED_COLOR_SLOTS) break;
                    mode.colors[static_cast<size_t>(c)].enabled = 0;
                    mode.colors[static_cast<size_t>((c + 1) % LED_COLOR_SLOTS)].enabled = 1;
                    break;
                }
                break;
            default:
                break;
            }
        }
        keyboardPage.SelectLedMode(m);
    }
    knobStep = 1;
}

void CZelMainWnd::OnDeviceReportRate(WPARAM code, int device) {
    const DeviceRecord* record = CatalogRecord(device);
    if (!record || record->DevType != DEVTYPE_MOUSE || !record->connected) return;
    int option;
    // The low byte is the interval and maps in reverse to the option: 1, 2, 4 and 8 become 3, 2, 1
    // and 0. The second byte is the number of the button pressed, so 0x0504 means option 1 from
    // btn_MouseKey_Click5.
    switch (code & 0xFF) {
    case 1: option = 3; break;
    case 2: option = 2; break;
    case 4: option = 1; break;
    case 8: option = 0; break;
    default: return;   // not an interval the mouse has
    }
    // Only a button that switches the report rate says so.
    const CDuiString name(L"btn_MouseKey_Click" + std::to_wstring((code >> 8) & 0xFF));
    if (mousePage.ButtonFunctionCode(name) != MOUSE_REPORT_RATE_FUNCTION) return;
    mousePage.model.advanced[static_cast<size_t>(mousePage.model.CurrentProfileIndex())].reportRateOption = option;
    mousePage.SelectReportRate(option);
}

// Handles one event by its code and then, whatever the code was, checks whether a link is up for
// which no device has been set up yet. A null text counts as empty, so the cases can use it
// without a test of their own.
void CZelMainWnd::OnBleEvent(const char* text, LPARAM code) {
    const std::string_view body = text ? std::string_view(text) : std::string_view();
    switch (code) {
    case 1:
        // Only notes the link; the check at the end of this method sees it together with
        // devicePresent == 0 and does the setting up.
        g_bleConnected = 1;
        bleLinkUp = 1;
        break;
    case 2:
        // The flags are cleared before the device is selected again, so that the selection and the
        // display update already see the link as gone.
        g_bleConnected = 0;
        bleConnecting = 0;
        devicePresent = 0;
        SelectCurrentDevice(0);
        UpdateMouseConnectionUi(1);
        break;
    case 3:
        bleConnecting = 0;
        if (bleRetryCount < BLE_RETRY_LIMIT) {
            ++bleRetryCount;
            Sleep(BLE_RETRY_MS);
            ConnectBle();
        } else {
            bleRetryCount = 0;
            ShowBleFailureBox();
            for (const wchar_t* name : {L"gif_key", L"gif_light"}) {
                if (auto* gif = static_cast<CGifAnimUI*>(m_pm.FindControl(name)); gif && gif->GetInterface(L"GifAnim")) gif->StopGif();
            }
        }
        break;
    case 4:
        // An attempt already under way is left alone; a second one is not started beside it.
        if (!bleConnecting) ConnectBle();
        break;
    case 16: {
        const auto bytes = HexTextToBytes(body);
        // Text that cannot be read as bytes, or holds none, leaves the last battery display
        // standing.
        if (!bytes || bytes->empty()) break;
        // The first byte is the level as a plain number, so 0x5A is shown as 90. Unlike in
        // ShowStatusAnswer there is no charging bit to strip, and the warning colour begins at 20
        // instead of 25.
        const int level = (*bytes)[0];
        if (CControlUI* t = m_pm.FindControl(L"battery_Text")) t->SetText(std::to_wstring(level).c_str());
        auto* bar = static_cast<CProgressUI*>(m_pm.FindControl(L"battery_progress"));
        auto* colours = static_cast<CProgressUI*>(m_pm.FindControl(L"battery_progress2"));
        if (bar && bar->GetInterface(L"Progress")) {
            if (colours && colours->GetInterface(L"Progress")) bar->SetForeColor(level <= 20 ? colours->GetForeColor() : colours->GetBkColor());
            bar->SetValue(level);
        }
        break;
    }
    case 17:
        // The old link is closed and the connecting mark cleared before a new attempt, which is
        // started here without asking whether one is already running.
        mousePage.deviceSettings.DisconnectBle();
        bleConnecting = 0;
        ConnectBle();
        break;
    default:
        // The two ranges carry data from the mouse. For the second, the lowest four bits of the
        // code are passed on as a number: 0x603 gives 3.
        if (code >= 0x500 && code <= 0x5FF) OnBleMouseButtons(text ? text : "");
        else if (code >= 0x600 && code <= 0x6FF) OnBleMouseReadBack(text ? text : "", static_cast<int>(code & 0xF));
        break;
    }
    OutputDebugStringA(std::string(body) + "\n");
    if (g_bleConnected && devicePresent == 0) {
        // Set before OnBleConnected is called, so an event arriving while that runs does not set
        // the device up a second time.
        devicePresent = 1;
        OnBleConnected();
    }
}

void CZelMainWnd::OnDeviceChange(WPARAM event, LPARAM header) {
    TNotifyUI msg = MakeNotify(L"USBChange", event, header);
    // Copied before deviceLink handles the event, because the catalog may change there; the copy
    // is the only way to compare the state before and after further down.
    deviceListSnapshot = findDev.catalog;
    if (!deviceLink.OnDeviceChange(msg.wParam, msg.lParam)) return;
    LoadAllMouseConfigs();
    Sleep(HOT_PLUG_SETTLE_MS);
    if (findDev.lastHotPlugResult != 0) {
        if (!deviceResetPending && macroPage.IsRecording()) macroPage.CancelRecording();
        SelectCurrentDevice(0);
        if (devicePresent == 0 && bleConnecting == 0) ConnectBle();
    } else {
        // True when the first catalog entry was connected before the event and still is, which
        // means the change concerned some other device. Both lists are tested for being empty
        // before entry 0 is read.
        const bool firstStayed = !deviceListSnapshot.empty() && deviceListSnapshot[0].connected && !findDev.catalog.empty() &&
                                 findDev.catalog[0].connected;
        if (firstStayed || !deviceResetPending) {
            SelectCurrentDevice(0);
        } else {
            // The pending reset is used up here, so the next event takes the ordinary path again.
            // The timer is started only when it is not yet running and no Bluetooth LE link
            // exists, and the flag is set along with it.
            deviceResetPending = 0;
            if (!g_bleConnected && !keyboardPage.batteryTimerRunning) {
                keyboardPage.batteryTimerRunning = 1;
                SetTimer(m_hWnd, KEYBOARD_BATTERY_TIMER, BATTERY_POLL_MS);
            }
            SelectCurrentDevice(1);
        }
    }
    // Reached on every path after the early return above, once the device has been selected again,
    // so the readers are started for the new choice.
    StartReaderThreads();
}

// --- Window and pointer -----------------------------------------------------------

void CZelMainWnd::OnWindowMoved() {
    // A box or progress window does not move along with the main window by itself, so both are
    // centred again after each move; whichever is not open is skipped.
    if (CMsgWnd* box = LiveMsgWnd()) CenterOn(box->GetHWND(), m_hWnd);
    if (HWND progress = FindWindowByTitle(L"popApplyProgress")) CenterOn(progress, m_hWnd);
}

void CZelMainWnd::OnActivate(WPARAM wParam) {
    // For WM_ACTIVATE the low word is nonzero when the window becomes active and the high word
    // when it is minimized. Both together mean it is being activated from the minimized state, so
    // merely switching between windows does not select the device again.
    if (LoWord(wParam) != 0 && HiWord(wParam) != 0) {
        SelectCurrentDevice(0);
        UpdateKeyboardConnectionUi(0);
    }
}

// Builds enter and leave notifications from the control under the pointer, depending on the kind
// of device shown. With no control under the pointer, or with another kind, nothing is sent.
void CZelMainWnd::OnMouseMove(POINT pt) {
    CControlUI* control = m_pm.FindControl(pt);
    if (!control) return;
    TNotifyUI msg = MakeNotify(L"", 0, 0, control);
    if (g_currentDeviceKind == 1) {
        auto* tab = static_cast<CAnimationTabLayoutUI*>(m_pm.FindControl(L"tab_main"));
        const bool animating = tab && tab->GetInterface(L"AnimationTabLayout") && tab->IsAnimating();
        CControlUI* click = m_pm.FindControl(L"mouse_click");
        const bool overClick = click && click->IsVisible() && Contains(click->GetPos(), pt);
        // During the tab animation the leave notification and the page refresh are held back,
        // since the areas tested here belong to pages that are still moving. The notification then
        // goes out with an empty type.
        if ((overClick || WithinControl(m_pm, L"mouse_click_back", pt)) && !animating) {
            msg.sType = L"mouseleave";
            mousePage.RefreshKeyPage(control->GetName());
        }
        RouteNotify(msg);
    } else if (g_currentDeviceKind == 2) {
        const std::wstring name = control->GetName().str();
        if (name.find(L"btn_KBKey") != std::wstring::npos || name.find(L"btn_KB_Scr") != std::wstring::npos) {
            // A key that was found but is hidden counts as left, so that no tip appears for
            // something the user cannot see.
            msg.sType = IsControlVisible(name.c_str()) ? L"mouseenter" : L"mouseleave";
        } else {
            msg.sType = L"mouseleave";
            if (keyboardPage.tipWindow) keyboardPage.tipWindow->ShowWindow(false);
        }
        RouteNotify(msg);
    }
}

void CZelMainWnd::OnLButtonDown(POINT pt, bool& bHandled) {
    CControlUI* control = m_pm.FindControl(pt);
    const CDuiString name = control ? control->GetName() : CDuiString();
    if (macroPage.IsRecording()) {
        // While recording, every click is swallowed except the one on the record button, which has
        // to get through so that the recording can be ended.
        if (name != L"btn_Macro_Record") bHandled = true;
        return;
    }
    if (IsOptionSelected(L"btn_Mac")) {
        // Clicking into the repeat field counts as a change at once. The field is also in the list
        // below, so this click does not trigger the write; a later one outside the macro controls
        // does.
        if (name == L"Edit_Macro_Time") macroPage.bindingsChanged = 1;
        static const wchar_t* const kDelayControls[] = {
            L"opt_Macro_CycleUntilRelease", L"opt_Macro_CycleUntilClick", L"opt_Macro_CycleTimes",
            L"Edit_Macro_Time",             L"btn_Macro_Record",          L"btn_Macro_InsertKey",
            L"btn_Macro_Delete",            L"opt_Macro_AddMacGroup",     L"opt_Macro_AddNewMac"};
        const bool delayControl = std::any_of(std::begin(kDelayControls), std::end(kDelayControls), [&](const wchar_t* n) { return name == n; });
        // Changes are collected while the user works inside the macro controls and written with
        // the first click elsewhere. Both lists are tested by area, as a click there may hit one
        // of their rows rather than the list itself.
        if (macroPage.bindingsChanged && !WithinControl(m_pm, L"tre_Macro_GroupDisplay", pt) &&
            !WithinControl(m_pm, L"list_Macro_KeyDisplay", pt) && !delayControl) {
            // Set only when the write will run or is remembered for the worker's end.
            if (devicePresent) keyboardPage.allSlotsChanged = 1;
            // The lists must be rebuilt before the message is sent: the full write starts inside
            // that call and takes the assignments from them.
            keyboardPage.BuildKeyAssignmentLists(&macroPage.store);
            SendMessage(WM_KeyboardApplyAll);
        }
    }
    if (specialFuncWnd) CloseSpecialFuncWnd();
    if ((IsControlVisible(L"ver_on_kb") || IsControlVisible(L"ver_popset")) && control) {
        const CDuiString cls = control->GetClass();
        // Only clicks on a key label or on plain layout areas count here; a click on a button or
        // another active control is left to that control.
        if (name == L"KBKeyLabel" || cls == L"VerticalLayoutUI" || cls == L"HorizontalLayoutUI" || cls == L"AnimationTabLayoutUI") {
            CControlUI* first = m_pm.FindControl(L"btn_KBKey_Esc");
            CControlUI* last = m_pm.FindControl(L"btn_KBKey_KeyPadEnter");
            // The key area is the rectangle from the top left corner of Esc to the bottom right
            // corner of the keypad's Enter. If either key is missing from the layout, the click
            // counts as outside the keys.
            const bool inKeys = first && last && Contains(RECT{first->GetPos().left, first->GetPos().top, last->GetPos().right, last->GetPos().bottom}, pt);
            if (inKeys) keyboardPage.MarkChangedKnobs();
            else if (IsControlVisible(L"ver_on_blanks") || !WithinControl(m_pm, L"ver_popset", pt)) keyboardPage.StopKeyAnimation();
        }
    }
}

void CZelMainWnd::OnLButtonUp(POINT pt, bool& bHandled) {
    if (!macroPage.IsRecording()) return;
    CControlUI* control = m_pm.FindControl(pt);
    // The counterpart of the test in OnLButtonDown: releasing the button over the record button is
    // let through, and any other release is swallowed and answered with a notice that a recording
    // is running.
    if (control && control->GetName() == L"btn_Macro_Record") return;
    bHandled = true;
    const auto text = [this](const wchar_t* key) {
        const LanguageText* entry = FindLanguageText(macroTexts, key);
        return entry ? entry->text : CDuiString();
    };
    ShowMessageBox(m_hWnd, text(L"Tip"), text(L"MacroRecord"), 1, text(L"MessageOK"), text(L"MessageCancel"));
}

void CZelMainWnd::OnRButtonUp(POINT pt) {
    if (!IsOptionSelected(L"btn_Mac") || !WithinControl(m_pm, L"tre_Macro_GroupDisplay", pt)) return;
    auto* tree = static_cast<CTreeViewUI*>(m_pm.FindControl(L"tre_Macro_GroupDisplay"));
    // The menu is for an empty group list only; as soon as the tree has an entry, the click is
    // ignored here.
    if (!tree || !tree->GetInterface(L"TreeView") || tree->GetCount() != 0) return;
    RECT window{};
    GetWindowRect(m_hWnd, &window);
    // Assigning the new object destroys the menu of the previous right click, so at most one
    // exists and its memory has an owner for as long as it is shown.
    groupMenu_ = std::make_unique<CMenuWnd>();
    CMenuWnd* menu = groupMenu_.get();
    // The menu wants a place on the screen while pt counts from the window's corner, so the two
    // are added: a click at 40 in a window whose left edge is at 300 opens the menu at 340.
    menu->Init(nullptr, L"marco_group_menu.xml", POINT{window.left + pt.x, window.top + pt.y}, &m_pm, nullptr,
               eMenuAlignment_Left | eMenuAlignment_Top);
    for (int i : {0, 1, 3}) {
        if (CControlUI* item = menu->GetItemAt(i)) item->SetVisible(false);
    }
    // Called after the entries have been hidden, so that the menu is sized for those that remain.
    menu->ResizeMenu();
}
