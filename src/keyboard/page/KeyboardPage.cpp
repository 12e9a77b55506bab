#include "keyboard/page/KeyboardPage.h"

#include "platform/Diagnostics.h"
#include "ui/ControlUI.h"

#include <string>

void KeyboardPage::LoadTexts() { OutputDebugString(L"pending: KeyboardPage::LoadTexts\n"); }

void KeyboardPage::SaveCurrentProfile() { OutputDebugString(L"pending: KeyboardPage::SaveCurrentProfile\n"); }

namespace {
void Pending(const std::wstring& what) { OutputDebugString(L"pending: KeyboardPage::" + what + L"\n"); }
} // namespace

void KeyboardPage::Notify(TNotifyUI& msg) {
    Pending(L"Notify " + msg.sType.str() + L" " + (msg.pSender ? msg.pSender->GetName().str() : std::wstring()));
}
void KeyboardPage::StartKeyboardApply(int full) { Pending(L"StartKeyboardApply " + std::to_wstring(full)); }
void KeyboardPage::LoadLayout(const CDuiString& layoutFolder) { Pending(L"LoadLayout " + layoutFolder.str()); }
void KeyboardPage::InitProfiles(MacroStore*) { Pending(L"InitProfiles"); }
void KeyboardPage::AfterApply() { Pending(L"AfterApply"); }
void KeyboardPage::BuildKeyAssignmentLists(MacroStore*) { Pending(L"BuildKeyAssignmentLists"); }
void KeyboardPage::MarkChangedKeys() { Pending(L"MarkChangedKeys"); }
void KeyboardPage::MarkChangedKnobs() { Pending(L"MarkChangedKnobs"); }
void KeyboardPage::StopKeyAnimation() { Pending(L"StopKeyAnimation"); }
void KeyboardPage::SelectSlot(int slot) { Pending(L"SelectSlot " + std::to_wstring(slot)); }
void KeyboardPage::SelectLedMode(int mode) { Pending(L"SelectLedMode " + std::to_wstring(mode)); }
void KeyboardPage::RefreshLedPanel() { Pending(L"RefreshLedPanel"); }
void KeyboardPage::FactoryReset() { Pending(L"FactoryReset"); }
