#include "mouse/MousePage.h"

#include "platform/Diagnostics.h"
#include "ui/ControlUI.h"

#include <string>

namespace {
void Pending(const std::wstring& what) { OutputDebugString(L"pending: MousePage::" + what + L"\n"); }
} // namespace

void MousePage::InitForDevice(MacroStore* store) {
    macroStore = store;
    OutputDebugString(L"pending: MousePage::InitForDevice\n");
}

void MousePage::OnNotify(TNotifyUI& msg) {
    Pending(L"OnNotify " + msg.sType.str() + L" " + (msg.pSender ? msg.pSender->GetName().str() : std::wstring()));
}
void MousePage::StartApply(int full) { Pending(L"StartApply " + std::to_wstring(full)); }
void MousePage::LoadLayout(const CDuiString& layoutFolder) { Pending(L"LoadLayout " + layoutFolder.str()); }
void MousePage::SaveSettings() { Pending(L"SaveSettings"); }
void MousePage::ValidateMacroBindings() { Pending(L"ValidateMacroBindings"); }
void MousePage::RefreshKeyButtonTexts() { Pending(L"RefreshKeyButtonTexts"); }
void MousePage::RefreshKeyPage(const CDuiString& controlName) { Pending(L"RefreshKeyPage " + controlName.str()); }
void MousePage::RefreshAdvancedPage() { Pending(L"RefreshAdvancedPage"); }
void MousePage::SelectDpiLevel(int stage) { Pending(L"SelectDpiLevel " + std::to_wstring(stage)); }
void MousePage::SelectProfile(int profile) { Pending(L"SelectProfile " + std::to_wstring(profile)); }
void MousePage::SelectLedMode(int mode) { Pending(L"SelectLedMode " + std::to_wstring(mode)); }
void MousePage::SelectReportRate(int option) { Pending(L"SelectReportRate " + std::to_wstring(option)); }
CDuiString MousePage::DpiGearLabel(int gear) {
    Pending(L"DpiGearLabel");
    return CDuiString(std::to_wstring(gear));
}
int MousePage::ButtonFunctionCode(const CDuiString& controlName) { Pending(L"ButtonFunctionCode " + controlName.str()); return 0; }
bool MousePage::DpiStageEnabled(int stage) { Pending(L"DpiStageEnabled " + std::to_wstring(stage)); return false; }
