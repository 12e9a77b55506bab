/*
 * Creates, wires and tears down the main window. InitWindow applies the language and start
 * settings from Set.ini; RunStartupSequence then links the pages to each other and to the shared
 * macro store, opens the device link, shows the first device page and starts the reader threads.
 * The pages reach the window through callbacks and raw pointers to its members, so these must be
 * set before device work begins and the window must outlive their use. The remaining methods cover
 * hiding, restoring, exit and caption hit testing.
 */
#include "shell/ZelMainWnd.h"

#include "device/DeviceGlobals.h"
#include "keyboard/model/KeyNames.h"
#include "keyboard/model/MacroRelease.h"
#include "platform/Files.h"
#include "messages/CustomMessages.h"
#include "platform/DesktopSettings.h"
#include "platform/Diagnostics.h"
#include "platform/FileDialog.h"
#include "platform/Ini.h"
#include "preferences/AutoStartEntry.h"
#include "preferences/Setting.h"
#include "shell/BleConnection.h"
#include "shell/CloseWnd.h"
#include "shell/DpiPopup.h"
#include "shell/LanguageFile.h"
#include "shell/PopColorWnd.h"
#include "shell/LayoutFile.h"
#include "shell/MsgWnd.h"
#include "shell/PopTipWnd.h"
#include "shell/VerticalLayoutExUI.h"
#include "ui/UiLib.h"

#include <thread>

wchar_t g_instanceName[INSTANCE_NAME_CHARS] = {};
CDuiString g_skinFolder;

namespace {

// For a language file without its own texts.
constexpr wchar_t kNoFileDialogText[] =
    L"No file dialog can be shown on this desktop. Install zenity or kdialog, or run a desktop portal.";
constexpr wchar_t kNoMouseSettingsText[] = L"No mouse settings of this desktop were found.";

} // namespace

CZelMainWnd::CZelMainWnd() = default;

CZelMainWnd::~CZelMainWnd() {
    // The resource manager must not ask a window that is gone for texts.
    CResourceManager::GetInstance()->ResetTextQueryInterface(this);
    // The notice installed by ConnectMacroPage captures this window, so it is replaced by an empty
    // one before the members go.
    platform::SetNoFileDialogNotice({});
    trayIcon.DeleteTrayIcon();
    delete trayMenu;
    delete tipWindow;
    // The box is owned by this window and goes with it.
    if (msgWndHandle && IsWindow(msgWndHandle)) DestroyWindow(msgWndHandle);
}

LPCTSTR CZelMainWnd::GetWindowClassName() const { return g_instanceName; }

// The window deletes itself once its handle is finished with, so it must be created with new, and
// nothing may touch the object after this call.
void CZelMainWnd::OnFinalMessage(HWND hWnd) {
    WindowImplBase::OnFinalMessage(hWnd);
    delete this;
}

CDuiString CZelMainWnd::GetSkinFile() { return L"MainWnd.xml"; }

void CZelMainWnd::OnClick(TNotifyUI&) {}

CDuiString CZelMainWnd::InstanceFile(const wchar_t* relative) const {
    return CPaintManagerUI::GetInstancePath() + relative;
}

void CZelMainWnd::InitWindow() {
    SetStyle(GetStyle() | WS_MINIMIZEBOX);
    SetIcon(MAIN_WINDOW_ICON);
    // The path is built locally because setIniPath is filled only near the end of
    // RunStartupSequence.
    const CDuiString setIni = InstanceFile(L"res\\Set.ini");
    languageIndex = IniReadInt(setIni.str(), L"Set", L"Language");
    appliedLanguageIndex = languageIndex;
    LoadExtraFonts(InstanceFile(L"res\\Language\\ExFont.json"));
    ApplyLanguage(languageIndex);
    updateAvailable = 0;
    if (CControlUI* redPoint = m_pm.FindControl(L"mainwnd_red_point")) redPoint->SetVisible(false);
    // A start entry left behind while starting with the session is off.
    if (IniReadInt(setIni.str(), L"Set", L"AutomaticallyOpenEn") == 0) {
        const std::wstring softName = IniReadString(setIni.str(), L"Set", L"SoftName");
        autostart::RemoveEntry(softName);
    }
}

// The order matters: page services and pointers first, then the pop-ups, the event dispatcher and
// the device link, and the reader threads only when all of these exist.
void CZelMainWnd::RunStartupSequence() {
    resFolder = g_skinFolder;
    LoadHomeLayout(homeControlNames, &m_pm, resFolder);

    macroPage.pageResFolder = g_skinFolder;
    macroPage.keyboardModel = &keyboardPage.model;
    // The services must be in place before Init, which builds the macro page with them available.
    ConnectMacroPage();
    // The apply workers read the macro store from their threads.
    macroPage.uploadRunning = [this] { return keyboardPage.applyBusy != 0 || mousePage.applying.load() != 0; };
    macroControlNames = macroPage.Init(&m_pm, m_hWnd);

    keyboardPage.resFolder = g_skinFolder;
    keyboardPage.macroStore = &macroPage.store;
    keyboardPage.model.macroStore = &macroPage.store;
    keyboardPage.macroPage = &macroPage;
    // currentDeviceSlot is a reference into deviceLink, so this address leads to the link's own
    // value and the keyboard page sees a newly chosen slot without being told.
    keyboardPage.currentDeviceSlot = &currentDeviceSlot;
    keyboardPage.mainWindow = m_hWnd;
    keyboardPage.paintManager = &m_pm;
    mousePage.mainWindow = m_hWnd;
    mousePage.paintManager = &m_pm;
    // The store from the start, so a first mouse opened by a Bluetooth LE
    // connect has its macros too.
    mousePage.macroStore = &macroPage.store;
    mousePage.skinFolder = g_skinFolder;
    WireMousePage();
    CreateDpiPopup();

    tipWindow = new CPopTipWnd;
    // The tip window is created visible and hidden again a few lines below, once the keyboard page
    // has its pointer and the frame services are connected.
    tipWindow->Create(m_hWnd, L"", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, 0, 0, 800, 572);
    keyboardPage.tipWindow = tipWindow;
    ConnectKeyboardPageFrame();
    tipWindow->ShowWindow(false);

    BuildKeyNameTable(keyboardPage.keyNameTable);
    keyboardPage.keySetPanel.macroStore = &macroPage.store;
    keyboardPage.keySetPanel.model = &keyboardPage.model;
    keyboardPage.ledPanel.macroStore = &macroPage.store;
    keyboardPage.ledPanel.model = &keyboardPage.model;
    keyboardPage.languageTexts = keyboardTexts;
    keyboardPage.LoadTexts();

    StartEventDispatcher();

    // Only a command line that is exactly "-silent" sets the flag, and it holds just for the
    // device steps below; it is cleared again after WM_StartHidden is posted.
    hiddenToTray = commandLine == L"-silent" ? 1 : 0;
    InitDeviceLink();
    keyboardPage.followDeviceSlot = 1;
    // The same choice as SelectCurrentDevice, without the status query.
    deviceLink.SelectCurrentDevice(true);
    ShowDevicePage(0, L"ClickDevice");
    bleRegistered = EnsureBleLibRegistered() ? 1 : 0;
    // Bluetooth LE is tried only if the steps above found no device online and no connect is
    // already under way.
    if (g_deviceOnline == 0 && bleConnecting == 0) ConnectBle();
    // Sent, not posted: the battery handler finishes before the tabs are selected.
    SendMessage(WM_KeyboardBattery, 0, 1);

    // The cast alone proves nothing about the control's type; the interface query confirms it
    // before a tab method is called. A skin without this control simply skips the step.
    if (auto* tab = static_cast<CTabLayoutUI*>(m_pm.FindControl(L"tab_main")); tab && tab->GetInterface(L"TabLayout")) {
        tab->SelectItem(0);
    }
    if (auto* kb = static_cast<COptionUI*>(m_pm.FindControl(L"btn_kb")); kb && kb->GetInterface(L"Option")) {
        kb->Selected(true, true);
    }

    // Posting only queues the message, so its handler runs after this sequence has returned and
    // finds hiddenToTray already 0.
    PostMessage(WM_StartHidden, 0, 0);
    hiddenToTray = 0;
    if (CControlUI* back = m_pm.FindControl(L"btn_kb_main")) back->SetVisible(false);

    StartReaderThreads();

    setIniPath = InstanceFile(L"res\\Set.ini");
    Setting prefs;
    const int autoOpen = IniReadInt(setIniPath.str(), L"Set", L"AutomaticallyOpenEn");
    const int autoHide = IniReadInt(setIniPath.str(), L"Set", L"AutomaticallyHideEn");
    const CDuiString softName = IniReadString(setIniPath.str(), L"Set", L"SoftName");
    prefs.autoHide = autoHide;
    // InitWindow has only removed an entry for a setting of 0; here the setting is applied both
    // ways, under the same SoftName, and any value other than 0 counts as on.
    prefs.SetAutoStart(autoOpen != 0, softName);

    preResPath1 = IniReadString(setIniPath.str(), L"Init", L"PreResPath1");
    preResPath2 = IniReadString(setIniPath.str(), L"Init", L"PreResPath2");
    closeOption = IniReadInt(setIniPath.str(), L"CloseConfig", L"CloseOption");
    remindOnClose = IniReadInt(setIniPath.str(), L"CloseConfig", L"Remind");
}

// The profile is saved while the pages still exist. PostQuitMessage only asks the message loop to
// end, so this method returns to its caller as usual.
void CZelMainWnd::ExitApp() {
    keyboardPage.SaveCurrentProfile();
    trayIcon.DeleteTrayIcon();
    RemoveExtraFonts();
    PostQuitMessage(0);
}

void CZelMainWnd::HideToTray() {
    keyboardPage.SaveCurrentProfile();
    // Without a tray to come back from, the window is only minimised.
    if (!trayIcon.IsShownInTray()) {
        SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
        return;
    }
    // Set only on the way into the tray; a window that was merely minimised above keeps the flag
    // as it was.
    hiddenToTray = 1;
    ShowWindow(false);
}

void CZelMainWnd::ShowFromSecondStart() {
    // As the tray menu's "show": the window counts as visible again.
    hiddenToTray = 0;
    // The device choice and the connection display are refreshed before the window is restored, so
    // it does not come up with the state from before it was hidden.
    SelectCurrentDevice(0);
    UpdateKeyboardConnectionUi(0);
    SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
    SetForegroundWindow(m_hWnd);
}

LRESULT CZelMainWnd::OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
    RECT window{};
    GetWindowRect(m_hWnd, &window);
    // The message carries screen coordinates, while the controls use window ones: a pointer at x
    // 500 over a window whose left edge is 300 gives 200.
    const POINT pt{LoWord(lParam) - window.left, HiWord(lParam) - window.top};
    const RECT client{0, 0, window.Width(), window.Height()};
    RECT caption = m_pm.GetCaptionRect();
    // A caption bottom of -1 stands for the whole window height.
    if (caption.bottom == -1) caption.bottom = client.bottom;
    if (pt.x >= client.left && pt.x < client.right && pt.y >= caption.top && pt.y < caption.bottom) {
        CControlUI* control = m_pm.FindControl(pt);
        // Only static controls inside the caption band drag the window. Buttons and other controls
        // there fall through to the base class and stay clickable.
        if (control && IsInStaticControl(control)) {
            bHandled = true;
            return HTCAPTION;
        }
    }
    return WindowImplBase::OnNcHitTest(uMsg, wParam, lParam, bHandled);
}

// Supplies the one control type the skins use beyond the library's own; null means the tag is not
// handled here.
CControlUI* CZelMainWnd::CreateControl(LPCTSTR pstrClass) {
    if (pstrClass && std::wstring_view(pstrClass) == L"VerticalLayoutEx") return new CVerticalLayoutExUI;
    return nullptr;
}

void CZelMainWnd::ConnectMacroPage() {
    MacroPageServices& services = macroPage.services;
    services.messageBox = [](HWND parent, const CDuiString& title, const CDuiString& text, int skinKind,
                             const CDuiString& ok, const CDuiString& cancel) {
        return ShowMessageBox(parent, title, text, skinKind, ok, cancel);
    };
    services.messagePopup = [](HWND parent, const CDuiString& title, const CDuiString& text, const CDuiString& button) {
        ShowMessagePopup(parent, title, text, button);
    };
    // A file that cannot be read returns false before any control or the caller's name list is
    // changed. On success the list is replaced by the names found in the layout.
    services.applyLayout = [](CPaintManagerUI* pm, const CDuiString& path, std::vector<CDuiString>& names) {
        std::string bytes;
        if (!platform::ReadWholeFile(platform::ToFsPath(path.str()), bytes)) return false;
        LayoutContainer container;
        ReadLayoutText(container, bytes);
        ApplyLayoutContainer(container, pm);
        names = CollectControlNames(container);
        return true;
    };
    services.createControl = [this](const wchar_t* tag) { return CreateControl(tag); };
    // Every page's import and export: the user learns why no dialog opened.
    platform::SetNoFileDialogNotice([this](HWND owner) {
        const LanguageText* tip = FindLanguageText(macroTexts, L"Tip");
        const LanguageText* ok = FindLanguageText(macroTexts, L"MessageOK");
        const LanguageText* text = FindLanguageText(macroTexts, L"NoFileDialog");
        // Each missing text falls back by itself: the message to the built-in English one, the
        // title and button to empty strings. A null or dead owner is replaced by the main window.
        ShowMessagePopup(owner && IsWindow(owner) ? owner : m_hWnd, tip ? tip->text : CDuiString(),
                         text ? text->text : CDuiString(kNoFileDialogText), ok ? ok->text : CDuiString());
    });
    // A macro that goes takes its key bindings with it.
    macroPage.store.macroRemovedListeners.push_back([this](const std::wstring& grpGuid, const std::wstring& macGuid) {
        // A result of 0 means no keyboard slot was bound to the macro, so nothing is written to
        // the device. The mouse side is released in either case.
        if (const int slots = ReleaseMacroFromKeyboard(keyboardPage.model, grpGuid, macGuid)) {
            keyboardPage.WriteReleasedSlots(slots);
        }
        mousePage.ReleaseMacro(grpGuid, macGuid);
    });
}

void CZelMainWnd::InitDeviceLink() { deviceLink.InitDeviceLink(m_hWnd); }

void CZelMainWnd::SelectCurrentDevice(int noMsg) { deviceLink.SelectCurrentDevice(noMsg != 0); }


void CZelMainWnd::WireMousePage() {
    MousePageServices& s = mousePage.services;
    s.messageBox = [](HWND owner, const CDuiString& title, const CDuiString& text, const CDuiString& confirm,
                      const CDuiString& cancel) { return ShowMessageBox(owner, title, text, 0, confirm, cancel); };
    s.messagePopup = [](HWND owner, const CDuiString& title, const CDuiString& text, const CDuiString& button) {
        ShowMessagePopup(owner, title, text, button);
    };
    // Works as the macro page's layout service does, but always applies to this window's own paint
    // manager, so the mouse page passes only the file.
    s.applyLayout = [this](const CDuiString& file, std::vector<CDuiString>& names) {
        std::string bytes;
        if (!platform::ReadWholeFile(platform::ToFsPath(file.str()), bytes)) return false;
        LayoutContainer container;
        ReadLayoutText(container, bytes);
        ApplyLayoutContainer(container, &m_pm);
        names = CollectControlNames(container);
        return true;
    };
    s.colourPopup = [this](CControlUI* control) {
        auto* pop = new CPopColorWnd(1);
        if (!pop->Create(m_hWnd, L"", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, 100, 100, 800, 572)) return;
        // The mask drops the alpha byte: 0xFF3366CC is handed over as 0x3366CC.
        pop->SetColor(control->GetBkColor() & 0xFFFFFF);
        pop->CenterWindow();
        RECT window{};
        GetWindowRect(m_hWnd, &window);
        // This final position replaces the centring above: with the main window at 200, 100 the
        // picker lands at 610, 300, sized 374 by 480.
        MoveWindow(pop->GetHWND(), window.left + 410, window.top + 200, 374, 480);
        pop->ShowModal();
    };
    s.openMouseSettings = [this] {
        // The message box appears only when the desktop's own mouse settings could not be opened.
        if (platform::OpenMouseSettings()) return;
        const LanguageText* text = FindLanguageText(mouseTexts, L"NoMouseSettings");
        ShowMessagePopup(m_hWnd, MouseMessageTitle(), text ? text->text : CDuiString(kNoMouseSettingsText), CDuiString());
    };
}

void CZelMainWnd::CreateDpiPopup() {
    auto* pop = new DpiPopup;
    const HWND self = m_hWnd;
    // The pop-up may be destroyed after the main window, so the callback checks the copied handle
    // first and touches the member only while that window still exists.
    pop->onDestroyed = [this, self] {
        if (IsWindow(self)) dpiPopup = nullptr;
    };
    dpiPopup = pop;
    if (!pop->Create(m_hWnd, L"DpiPopup", WS_POPUP, WS_EX_TOOLWINDOW, 0, 0, 240, 132)) return;
    GetWindowRect(pop->GetHWND(), &pop->windowRect);
    ShowWindow(pop->GetHWND(), SW_HIDE);
    // The maximum may have been set while no pop-up existed, so the kept value is handed to the
    // new one here.
    pop->SetDpiSliderMax(dpiSliderMax);
}
