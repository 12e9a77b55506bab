#include "mouse/MousePage.h"

#include "device/DeviceGlobals.h"
#include "messages/CustomMessages.h"
#include "mouse/MouseApplyWorker.h"
#include "platform/Diagnostics.h"
#include "platform/Random.h"
#include "platform/Window.h"
#include "ui/ControlUI.h"
#include "ui/PaintManagerUI.h"

#include <random>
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
MousePage::~MousePage() { WaitForApplyEnd(); }

void MousePage::StartApply(int full) {
    // The status query shares the request block; it waits until the worker re-arms it.
    if (!g_bleConnected.load() && mainWindow) {
        KillTimer(mainWindow, MOUSE_BATTERY_TIMER);
        timerArmed = 0;
    }
    fullWrite = full;
    if (applying) return;
    applying = 1;
    // A worker that cleared applying is finishing its last send (perhaps the
    // very message that led here), so it is let go rather than waited for.
    if (applyThread_.joinable()) applyThread_.detach();
    auto done = std::make_shared<std::atomic<bool>>(false);
    workerDone_ = done;
    applyThread_ = std::thread([this, done] {
        ApplyMouseThread(this);
        done->store(true);
    });
}

void MousePage::WaitForApplyEnd() {
    if (!applyThread_.joinable()) return;
    while (workerDone_ && !workerDone_->load()) {
        if (PumpMessages() == 0) std::this_thread::yield();
    }
    applyThread_.join();
}

void MousePage::SendAll(int full) {
    if (full) {
        deviceSettings.keysOnly = 0;
        deviceSettings.InitApply();
        return;
    }
    for (int n = 0; n < writeTimes; ++n) deviceSettings.BuildRequest(pendingType, profile, 0);
}

void MousePage::ShowApplyProgress(int full, int show) {
    if (!paintManager) return;
    auto visible = [this](const wchar_t* name, bool on) {
        if (CControlUI* c = paintManager->FindControl(name)) c->SetVisible(on);
    };
    if (!show) {
        for (const wchar_t* name : {L"gif_vertical", L"apply_progress", L"ring", L"text_apply", L"tranWnd"}) visible(name, false);
        return;
    }
    visible(L"gif_vertical", true);
    visible(L"apply_progress", !full);
    if (full) {
        if (CControlUI* c = paintManager->FindControl(L"tranWnd_setting"); c && c->IsVisible()) c->SetVisible(false);
        for (const wchar_t* name : {L"tranWnd", L"ring", L"text_apply"}) visible(name, true);
    } else {
        visible(L"ring", false);
        visible(L"text_apply", false);
    }
}

std::uint16_t NewMouseRandomTag() {
    std::mt19937 generator(platform::RandomU32());
    std::uniform_int_distribution<int> tags(1, 65535);
    const int tag = tags(generator);
    OutputDebugString(L"random:" + std::to_wstring(tag) + L"\n");
    return static_cast<std::uint16_t>(tag);
}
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
void MousePage::SaveChipReset() { Pending(L"SaveChipReset"); }
CDuiString MousePage::DpiGearLabel(int gear) {
    Pending(L"DpiGearLabel");
    return CDuiString(std::to_wstring(gear));
}
int MousePage::ButtonFunctionCode(const CDuiString& controlName) { Pending(L"ButtonFunctionCode " + controlName.str()); return 0; }
bool MousePage::DpiStageEnabled(int stage) { Pending(L"DpiStageEnabled " + std::to_wstring(stage)); return false; }
