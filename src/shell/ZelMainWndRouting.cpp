// The main window's notifications: routing to the pages, the frame's own
// controls, and opening the page of a catalogue device.
#include "shell/ZelMainWnd.h"

#include "device/DeviceGlobals.h"
#include "keyboard/page/KBSpecialFuncSet.h"
#include "messages/CustomMessages.h"
#include "platform/Diagnostics.h"
#include "shell/MsgWnd.h"
#include "ui/UiLib.h"

#include <cwctype>
#include <string_view>

namespace {

// Passes each notification to the page it belongs to, then handles the frame's own buttons and
// finally calls the base class. Notify derives g_currentDeviceKind from the visible area, 1 for
// the mouse and 2 otherwise, and RouteNotify uses it unless the macro option is selected.
// ShowDevicePage turns a catalogue index into an open page. The open functions load a layout when
// the folder or skin has changed and otherwise just refresh the texts and marks. The helpers at
// the end accept controls that the current skin lacks.
bool EqualsNoCase(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::towlower(a[i]) != std::towlower(b[i])) return false;
    }
    return true;
}

} // namespace

void CZelMainWnd::Notify(TNotifyUI& msg) {
    // Without a sender the name is empty and matches none of the names below.
    const CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
    // The shown device page gets its own controls' notifications.
    g_currentDeviceKind = IsControlVisible(L"ver_mouse_area") ? 1 : 2;
    // Has to follow the assignment above, which decides between the mouse and the keyboard page.
    RouteNotify(msg);

    const CDuiString& type = msg.sType;
    if (type == DUI_MSGTYPE_WINDOWINIT) {
        // The flag is set before the sequence runs, so a second init notification, even one raised
        // during startup, cannot start it again.
        if (!startupDone_) {
            startupDone_ = true;
            RunStartupSequence();
        }
    } else if (type == DUI_MSGTYPE_SELECTCHANGED && name == L"btn_Mac") {
        // The two buttons take turns: btn_Mac leads to the macro page and btn_kb_main leads back.
        SetVisibleIfExists(L"btn_Mac", false);
        SetVisibleIfExists(L"btn_kb_main", true);
    } else if (type == DUI_MSGTYPE_TABSELECT && name == L"tab_main") {
        ReloadTexts();
    } else if (type == DUI_MSGTYPE_CLICK) {
        // While every slot waits for its write, the frame stays as it is.
        const bool frameLocked = keyboardPage.allSlotsChanged != 0;
        if (EqualsNoCase(name.str(), L"btn_set")) {
            // Leaving here, as the close and minimise branches also do, skips the base class too,
            // so it cannot act on the click of a locked frame.
            if (frameLocked) return;
            OpenSettingWindow();
        } else if (name == L"ChangeSkin") {
            // The controls are built anew: not from inside a click of one of them.
            PostMessage(WM_ToggleSkin);
        } else if (name == L"btn_close") {
            if (frameLocked) return;
            OnCloseButton();
        } else if (name == L"btn_min") {
            if (frameLocked) return;
            // The box may have gone already (closed with its own button).
            CloseMsgWnd(0);
            // Saved before minimising, because a minimised window no longer reports its normal
            // position.
            GetWindowRect(m_hWnd, &savedWindowRect);
            SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
        } else if (name.str().find(L"btn_display") != std::wstring::npos || name == L"btn_kb") {
            // nothing more
        } else if (name == L"btn_Mac" || name == L"btn_Mac_gif") {
            // This button also brings up the second macro tab and selects btn_Mac itself, with its
            // notification. A click on btn_Mac needs neither.
            if (name == L"btn_Mac_gif") {
                if (auto* tab = static_cast<CTabLayoutUI*>(m_pm.FindControl(L"tab_macro")); tab && tab->GetInterface(L"TabLayout")) {
                    tab->SelectItem(1);
                }
                if (auto* mac = static_cast<COptionUI*>(m_pm.FindControl(L"btn_Mac")); mac && mac->GetInterface(L"Option")) {
                    mac->Selected(true, true);
                }
            }
            SetVisibleIfExists(L"btn_Mac_gif", false);
            SetVisibleIfExists(L"btn_Mac", false);
            SetVisibleIfExists(L"btn_kb_main", true);
            // Reads the page button used before this click, so it must come before lastPageButton
            // is overwritten below.
            if (lastPageButton == L"btn_kb" && g_currentDeviceKind == 2) {
                keyboardPage.AfterApply();
                macroPage.bindingsChanged = 0;
            }
            // Lasts until the next notification, when Notify works the kind out again from the
            // visible area.
            g_currentDeviceKind = 0;
            lastPageButton = name;
        } else if (name == L"btn_kb_main") {
            lastPageButton = name;
            g_currentDeviceKind = 2;
            // Only a connected record's handle may become the current one.
            if (const DeviceRecord* record = CatalogRecord(currentDeviceIndex); record && record->connected) {
                // With no record, or one that is not connected, the previous handle stays in
                // place.
                g_currentWriteHandle.Set(record->writeHandle, record->DevType);
            }
            // Back to the device page: the navigation option shows its page again.
            if (auto* kb = static_cast<COptionUI*>(m_pm.FindControl(L"btn_kb")); kb && kb->GetInterface(L"Option")) {
                // Selected without a notification, since the page is opened by the direct call
                // that follows.
                kb->Selected(true, false);
            }
            // With this reason a mouse page just refreshes its macro bindings and button texts,
            // while a keyboard page may still load its layout.
            ShowDevicePage(currentDeviceIndex, L"ClickOption");
            SetVisibleIfExists(L"btn_Mac", true);
            SetVisibleIfExists(L"btn_kb_main", false);
            // Returns the keyboard animation tab from page 1 to page 0 and shows the blank area
            // again. On any other page nothing is touched.
            if (auto* anima = static_cast<CTabLayoutUI*>(m_pm.FindControl(L"anima_kb")); anima && anima->GetInterface(L"TabLayout") &&
                                                                                         anima->GetCurSel() == 1) {
                anima->SelectItem(0);
                SetVisibleIfExists(L"ver_on_blanks", true);
            }
        } else if (name == L"KbSet") {
            // At most one pop-up at a time: a click while specialFuncWnd is set does nothing.
            if (!specialFuncWnd && msg.pSender) OpenSpecialFuncWnd(msg.pSender);
        } else if (name == L"modal_popwnd_btn") {
            OpenSoftVersion();
        }
    }
    // Reached by every notification that did not return early, including those a page has already
    // handled.
    WindowImplBase::Notify(msg);
}

// Opens the pop-up just below the clicked control. The control's position is relative to the
// window, so the window's corner is added: a window at (100, 50) and a control with left 20 and
// bottom 40 give (120, 90).
void CZelMainWnd::OpenSpecialFuncWnd(CControlUI* sender) {
    RECT window{};
    GetWindowRect(m_hWnd, &window);
    const RECT at = sender->GetPos();
    auto* pop = new CKBSpecialFuncSet(m_hWnd, &keyboardPage.applyBusy, &keyboardPage.slotSwitchPending);
    // The pop-up may outlive this window: its handle, never reused, says whether
    // the pointer is still ours to clear.
    const HWND self = m_hWnd;
    pop->onDestroyed = [this, self] {
        if (IsWindow(self)) specialFuncWnd = nullptr;
    };
    specialFuncWnd = pop;   // a failed Create clears it again through onDestroyed
    pop->Create(m_hWnd, L"KBSpecialFuncSet", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, window.left + at.left,
                window.top + at.bottom, 300, 350);
}

void CZelMainWnd::CloseSpecialFuncWnd() {
    // The pointer is not cleared here. That is left to onDestroyed, when the pop-up really goes.
    if (specialFuncWnd) specialFuncWnd->Close(IDCANCEL);
}

void CZelMainWnd::RouteNotify(TNotifyUI& msg) {
    const CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
    // While the macro option is selected the macro page gets the notifications, apart from those
    // of these two mouse profile controls, which go on to the device page.
    if (IsOptionSelected(L"btn_Mac") && name != L"btn_Mouse_SelProfile" && name != L"btn_Mouse_More") {
        if (msg.sType == L"MyMenuClick" && msg.wParam) {
            // For this notification wParam carries a pointer to zero-terminated text, so it is
            // tested for null before the view is built.
            const std::wstring_view item(reinterpret_cast<const wchar_t*>(msg.wParam));
            // These three menu items go to the mouse page even while the macro page is shown.
            // Other items fall through to the macro page.
            if (item == L"Import" || item == L"Export" || item == L"Reset") {
                mousePage.OnNotify(msg);
                return;
            }
        }
        macroPage.Notify(msg);
        return;
    }
    // The device pages are not called without a sender, but the macro page above can be.
    if (!msg.pSender) return;
    if (g_currentDeviceKind == 1) mousePage.OnNotify(msg);
    else keyboardPage.Notify(msg);
}

// An index outside the catalogue, or a type that is neither mouse nor keyboard, leaves the shown
// page as it is.
void CZelMainWnd::ShowDevicePage(int index, const CDuiString& reason) {
    const DeviceRecord* record = CatalogRecord(index);
    if (!record) return;
    if (record->DevType == DEVTYPE_MOUSE) {
        g_currentDeviceKind = 1;
        OpenMousePage(reason, record->DevFolder, record->UITextName);
    } else if (record->DevType == DEVTYPE_KEYBOARD) {
        g_currentDeviceKind = 2;
        OpenKeyboardPage(reason, record->DevFolder, record->UITextName);
    }
}

// ClickDevice loads the layout if the folder or skin has changed and refreshes otherwise.
// ClickOption just refreshes, and any other reason does nothing.
void CZelMainWnd::OpenMousePage(const CDuiString& reason, const CDuiString& folder, const CDuiString& name) {
    const CDuiString devicePath = CDuiString(L"./res/MouseVantle/") + folder;
    const CDuiString layoutFolder = g_skinFolder + L"/MouseVantle/" + folder;
    if (reason == L"ClickDevice") {
        // The text "NULL" stands for no folder loaded yet and forces a load.
        if (skinChanged || lastMouseFolder == L"NULL" || lastMouseFolder != folder) {
            lastMouseFolder = folder;
            // The page's paths and name are set before LoadLayout, so they already describe the
            // new device while its layout is built.
            mousePage.devicePath = devicePath;
            mousePage.deviceName = name;
            mousePage.skinFolder = g_skinFolder;
            mousePage.LoadLayout(layoutFolder);
            SetVisibleIfExists(L"ver_mousepage", true);
            SetVisibleIfExists(L"ver_on_kb", false);
            SetVisibleIfExists(L"ver_mouse_area", true);
            // Sent after the layout is loaded, so the handler finds the new controls. The first
            // argument is 1 for the mouse and 2 for the keyboard.
            SendMessage(WM_DeviceConfig, 1, 1);
            skinChanged = 0;
        } else {
            mousePage.ValidateMacroBindings();
            mousePage.RefreshKeyButtonTexts();
        }
    } else if (reason == L"ClickOption") {
        mousePage.ValidateMacroBindings();
        mousePage.RefreshKeyButtonTexts();
    }
}

// The reason is ignored: a changed folder or skin loads the layout however the page was reached.
void CZelMainWnd::OpenKeyboardPage(const CDuiString&, const CDuiString& folder, const CDuiString& name) {
    const CDuiString devicePath = CDuiString(L"./res/KeyboardVantle/") + folder;
    const CDuiString layoutFolder = g_skinFolder + L"/KeyboardVantle/" + folder;
    if (skinChanged || lastKeyboardFolder == L"NULL" || lastKeyboardFolder != folder) {
        lastKeyboardFolder = folder;
        keyboardPage.deviceFolder = devicePath;
        keyboardPage.deviceName = name;
        keyboardPage.LoadLayout(layoutFolder);
        SendMessage(WM_DeviceConfig, 2, 1);
    } else {
        // The same device again: the layout stays, but the assignment lists are rebuilt from the
        // macro store, which may have been edited in the meantime.
        keyboardPage.BuildKeyAssignmentLists(&macroPage.store);
        keyboardPage.MarkChangedKeys();
    }
}

// Returns null for a negative index or one past the end. The pointer leads into the catalogue
// itself, so it must not be kept across a change of the list.
const DeviceRecord* CZelMainWnd::CatalogRecord(int index) const {
    const auto& catalog = findDev.catalog;
    if (index < 0 || static_cast<size_t>(index) >= catalog.size()) return nullptr;
    return &catalog[static_cast<size_t>(index)];
}

void CZelMainWnd::SetVisibleIfExists(const wchar_t* name, bool visible) {
    if (CControlUI* control = m_pm.FindControl(name)) control->SetVisible(visible);
}

bool CZelMainWnd::IsControlVisible(const wchar_t* name) const {
    // A control that does not exist counts as not visible, so Notify then takes the keyboard as
    // the shown device.
    const CControlUI* control = m_pm.FindControl(name);
    return control && control->IsVisible();
}

bool CZelMainWnd::IsOptionSelected(const wchar_t* name) const {
    auto* option = static_cast<COptionUI*>(m_pm.FindControl(name));
    // GetInterface confirms that the control really is an option before the cast pointer is used
    // as one.
    return option && option->GetInterface(L"Option") && option->IsSelected();
}
