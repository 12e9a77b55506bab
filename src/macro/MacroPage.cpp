#include "macro/MacroPage.h"

#include "macro/MacroRecorder.h"
#include "platform/Diagnostics.h"
#include "ui/OptionGroupHelpers.h"
#include "ui/UiLib.h"

#include <string>

std::vector<CDuiString> MacroPage::Init(CPaintManagerUI* manager, HWND hwnd) {
    paintManager = manager;
    window = hwnd;
    g_macroHookWnd = hwnd;
    LoadAttributes();
    store.LoadMacroConfig();
    RebuildTree();
    LoadTexts();
    return controlNames;
}

void MacroPage::LoadAttributes() { OutputDebugString(L"pending: MacroPage::LoadAttributes\n"); }

void MacroPage::RebuildTree() { OutputDebugString(L"pending: MacroPage::RebuildTree\n"); }

void MacroPage::LoadTexts() { OutputDebugString(L"pending: MacroPage::LoadTexts\n"); }

void MacroPage::Notify(TNotifyUI& msg) {
    OutputDebugString(L"pending: MacroPage::Notify " + msg.sType.str() + L" " +
                      (msg.pSender ? msg.pSender->GetName().str() : std::wstring()) + L"\n");
}

void MacroPage::OnRecordedKey(TNotifyUI& msg, UINT message) {
    if (!recording) return;
    const std::wstring result = store.RecordKeyEvent(static_cast<int>(msg.lParam), message);
    if (result == L"Error") return;
    if (result == L"Over") {
        StopRecording(0);
        ShowTip(L"RecordWarn");
        return;
    }
    AppendStepRow();
}

void MacroPage::StartRecording() {
    if (recording) {
        StopRecording(1);
        return;
    }
    if (!store.IsValidMacro(currentGroup, currentMacro)) {
        if (currentGroup >= 0 && static_cast<std::size_t>(currentGroup) < store.groups.size()) ShowTip(L"SelMacro");
        SetRecordButton(false);
        return;
    }
    store.editMacro.data = MacroData{};
    if (paintManager) {
        if (auto* list = static_cast<CListUI*>(paintManager->FindControl(L"list_Macro_KeyDisplay"));
            list && list->GetInterface(L"List"))
            list->RemoveAll();
    }
    int loopOption = paintManager ? GetSelectedOptionIndex(paintManager, L"MacroLoopMode") : -1;
    if (loopOption < 0) loopOption = 2;
    if (paintManager) {
        SelectOptionInGroup(paintManager, L"MacroLoopMode", loopOption);
        auto* option = paintManager->FindControl(L"opt_Macro_CycleTimes");
        auto* times = paintManager->FindControl(L"Edit_Macro_Time");
        auto* selected = option ? static_cast<COptionUI*>(option->GetInterface(L"Option")) : nullptr;
        if (selected && selected->IsSelected() && times) {
            times->SetText(L"1");
            times->SetVisible(true);
            times->SetEnabled(true);
        }
    }
    // Kept as the option's index until the recording stops.
    store.editMacro.data.rptType = static_cast<std::uint8_t>(loopOption);
    store.heldCount = 0;
    store.heldKeys.fill(0);
    store.recordedCount = 0;
    store.editMacro.data.num = 0;
    if (!store.recordHook) store.recordHook = platform::InstallKeyboardHook(MacroRecordHookProc);
    recording = true;
    if (paintManager) {
        if (CControlUI* temp = paintManager->FindControl(L"btn_Macro_Temp")) temp->SetFocus();
    }
    SetRecordButton(true);
}

void MacroPage::StopRecording(int keepButton) {
    recording = false;
    store.StopRecording(currentGroup, currentMacro);
    if (store.IsValidMacro(currentGroup, currentMacro)) {
        const MacroEntry& stored = store.groups[currentGroup].macros[currentMacro];
        if (stored.bindKeys != 0 || !stored.bindings.empty()) bindingsChanged = 1;
    }
    if (!keepButton) SetRecordButton(false);
    RebuildRows();
}

void MacroPage::CancelRecording() {
    recording = false;
    StopRecording(0);
}

void MacroPage::AppendStepRow() {
    OutputDebugString(L"pending: MacroPage::AppendStepRow " + std::to_wstring(store.lastRecordedIndex) + L"\n");
}

void MacroPage::SetRecordButton(bool checked) {
    if (!paintManager) return;
    CControlUI* control = paintManager->FindControl(L"btn_Macro_Record");
    if (auto* box = control ? static_cast<COptionUI*>(control->GetInterface(L"Option")) : nullptr) box->Selected(checked, false);
}

// The page's texts come with its language file.
void MacroPage::ShowTip(const wchar_t* textKey) {
    OutputDebugString(std::wstring(L"pending: MacroPage ShowMessageBox Tip ") + textKey + L"\n");
}

void MacroPage::RebuildRows() { OutputDebugString(L"pending: MacroPage rows from the recorded events\n"); }

void MacroPage::ShowMacro() { OutputDebugString(L"pending: MacroPage::ShowMacro\n"); }
