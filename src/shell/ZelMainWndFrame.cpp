// The main window's frame behaviour: the close button with its close dialog
// and remembered choice, and the skin toggle that rebuilds every page in the
// other skin folder.
#include "shell/ZelMainWnd.h"

#include "device/DeviceGlobals.h"
#include "platform/Diagnostics.h"
#include "platform/Files.h"
#include "platform/Ini.h"
#include "shell/CloseWnd.h"
#include "shell/LanguageFile.h"
#include "shell/LayoutFile.h"
#include "shell/MsgWnd.h"
#include "ui/UiLib.h"

namespace {

constexpr const wchar_t* kSkinBusyText = L"Wait until the device has been written and no macro is being recorded.";

} // namespace

void CZelMainWnd::OnCloseButton() {
    CloseMsgWnd(0);
    if (remindOnClose == 0) {
        if (closeOption == 1) ExitApp();
        else HideToTray();
        return;
    }
    if (closeWnd) {
        // Its closing notice may still be on its way: the handle says it is gone.
        if (HWND old = closeWnd->GetHWND(); old && IsWindow(old)) DestroyWindow(old);
        delete closeWnd;
        closeWnd = nullptr;
    }
    auto* dialog = new CCloseWnd;
    dialog->languageIndex = languageIndex;
    dialog->closeOption = closeOption;
    dialog->remind = remindOnClose;
    SetVisibleIfExists(L"tranWnd_setting", true);
    if (!dialog->Create(m_hWnd, L"CloseWnd", WS_POPUP | WS_VISIBLE, 0)) {
        delete dialog;
        SetVisibleIfExists(L"tranWnd_setting", false);
        return;
    }
    closeWnd = dialog;
    dialog->CenterWindow();
    dialog->ShowModal();
}

// --- Skin toggle ------------------------------------------------------------------

void CZelMainWnd::ReloadMainSkin() {
    CDialogBuilder builder;
    CControlUI* root = builder.Create(GetSkinFile(), nullptr, this, &m_pm);
    if (!root) {
        OutputDebugString(L"skin: MainWnd.xml could not be built again\n");
        return;
    }
    m_pm.AttachDialog(root);
    CPaintManagerUI::ReloadSkin();
}

void CZelMainWnd::ReloadKeyboardSkin() {
    keyboardPage.skinReloading = true;
    ReloadMainSkin();
    resFolder = g_skinFolder;
    LoadHomeLayout(homeControlNames, &m_pm, resFolder);
    keyboardPage.resFolder = g_skinFolder;
    ShowDevicePage(0, L"ClickDevice");
    keyboardPage.skinReloading = false;
}

void CZelMainWnd::ReloadMouseSkin() {
    mousePage.skinReloading = 1;
    ReloadMainSkin();
    resFolder = g_skinFolder;
    LoadHomeLayout(homeControlNames, &m_pm, resFolder);
    ShowDevicePage(0, L"ClickDevice");
    mousePage.skinReloading = 0;
}

void CZelMainWnd::ToggleSkin() {
    // The pages are built again from their models: not while a write or a
    // recording is changing them.
    if (macroPage.IsRecording() || keyboardPage.applyBusy || mousePage.applying.load()) {
        const LanguageText* tip = FindLanguageText(macroTexts, L"Tip");
        const LanguageText* ok = FindLanguageText(macroTexts, L"MessageOK");
        const LanguageText* busy = FindLanguageText(macroTexts, L"SkinBusy");
        ShowMessageBox(m_hWnd, tip ? tip->text : CDuiString(), busy ? busy->text : CDuiString(kSkinBusyText), 0,
                       ok ? ok->text : CDuiString(), CDuiString());
        return;
    }
    const std::wstring& folder = g_skinFolder.str();
    const std::size_t slash = folder.find(L'/');
    const std::wstring current = slash == std::wstring::npos ? std::wstring() : folder.substr(slash + 1);
    const CDuiString next = current != preResPath1.str() ? preResPath1 : preResPath2;
    // A name without a skin there would leave the window without controls, at
    // every later start too.
    if (next.IsEmpty() || !platform::FileExists(platform::ToFsPath((CPaintManagerUI::GetInstancePath() + next + L"/MainWnd.xml").str()))) {
        OutputDebugString(L"skin: no skin folder to switch to\n");
        return;
    }
    // What the pages show lives in their models and files; make sure the files hold it.
    if (lastKeyboardFolder != L"NULL") keyboardPage.SaveCurrentProfile();
    const bool macroShown = IsOptionSelected(L"btn_Mac");

    g_skinFolder = CDuiString(L"./") + next;
    CPaintManagerUI::SetResourcePath((CPaintManagerUI::GetInstancePath() + next).GetData());
    IniWriteString(setIniPath.str(), L"Init", L"ResPath", next.str());
    skinChanged = 1;
    const DeviceRecord* record = CatalogRecord(currentDeviceIndex);
    if (record && record->DevType == DEVTYPE_MOUSE) ReloadMouseSkin();
    else ReloadKeyboardSkin();
    skinChanged = 0;

    macroPage.pageResFolder = g_skinFolder;
    macroPage.LoadAttributes();
    const int group = macroPage.currentGroup, macro = macroPage.currentMacro;
    macroPage.RebuildTree();
    macroPage.Reselect(group, macro);
    if (auto* list = static_cast<CListUI*>(m_pm.FindControl(L"list_Macro_KeyDisplay")); list && list->GetInterface(L"List"))
        list->SelectItem(0, false, false);

    if (macroShown) {
        if (auto* mac = static_cast<COptionUI*>(m_pm.FindControl(L"btn_Mac")); mac && mac->GetInterface(L"Option")) mac->Selected(true, false);
        SetVisibleIfExists(L"btn_Mac", false);
        SetVisibleIfExists(L"btn_kb_main", true);
    }
    ApplyLanguage(appliedLanguageIndex);
    UpdateKeyboardConnectionUi(0);
}
