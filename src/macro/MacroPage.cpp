#include "macro/MacroPage.h"

#include "platform/Diagnostics.h"
#include "ui/ControlUI.h"

#include <string>

std::vector<CDuiString> MacroPage::Init(CPaintManagerUI* manager, HWND hwnd) {
    paintManager = manager;
    window = hwnd;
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
    OutputDebugString(L"pending: MacroPage::OnRecordedKey " + std::to_wstring(message) + L" " +
                      std::to_wstring(msg.wParam) + L" " + std::to_wstring(msg.lParam) + L"\n");
}

void MacroPage::CancelRecording() { OutputDebugString(L"pending: MacroPage::CancelRecording\n"); }

void MacroPage::ShowMacro() { OutputDebugString(L"pending: MacroPage::ShowMacro\n"); }
