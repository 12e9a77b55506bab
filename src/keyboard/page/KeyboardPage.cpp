#include "keyboard/page/KeyboardPage.h"

#include "keyboard/page/KeyboardApplyWorker.h"
#include "messages/CustomMessages.h"
#include "platform/Diagnostics.h"
#include "platform/Ini.h"
#include "platform/Window.h"
#include "ui/ControlUI.h"
#include "ui/MenuWnd.h"
#include "ui/PaintManagerUI.h"

#include <algorithm>
#include <string>
#include <thread>
#include <utility>

void KeyboardPage::SaveCurrentProfile() {
    if (!IsDeviceSlot(currentSlot)) return;
    // Nothing loaded (or a load that failed) must not overwrite the user's file.
    if (model.keyMaps.size() < static_cast<size_t>(KEY_SLOT_COUNT)) return;
    CDuiString name;
    if (static_cast<size_t>(currentSlot) < appliedProfileNames.size()) name = appliedProfileNames[static_cast<size_t>(currentSlot)];
    if (name.IsEmpty() && !featureIniPath.IsEmpty()) {
        name = IniReadString(featureIniPath.str(), L"AddProfile", L"ApplyProfile" + std::to_wstring(currentSlot));
    }
    const CDuiString path = StoredProfilePath(deviceFolder, name);
    if (path.IsEmpty()) return;
    model.exportSlotOverride = false;
    model.curProfile = currentSlot;
    model.bufCurProfile = currentSlot;
    model.SaveProfileFile(path);
    if (!featureIniPath.IsEmpty()) IniWriteString(featureIniPath.str(), L"AddProfile", L"CurProfile", std::to_wstring(currentSlot));
}

void KeyboardPage::StartKeyboardApply(int full) {
    if (mainWindow) KillTimer(mainWindow, KEYBOARD_BATTERY_TIMER);
    batteryTimerRunning = 0;
    if (applyBusy) {
        // Written when the running worker ends, not dropped: its tag would
        // otherwise make the device look up to date.
        if (full || changedItem < 0 || changedItem >= 31) rememberedFullWrite = 1;
        else rememberedWriteTypes |= 1 << changedItem;
        return;
    }
    if (!IsDeviceSlot(currentSlot)) currentSlot = 0;
    model.curProfile = currentSlot;
    if (featureIniPath.IsEmpty() && !deviceFolder.IsEmpty()) featureIniPath = deviceFolder + L"/Config/DeviceFeature.ini";
    fullApply = full;
    applyBusy = 1;

    auto* run = new KeyboardApplyRun;
    run->full = full;
    run->slot = currentSlot;
    run->changedItem = changedItem;
    run->changedControlName = changedControlName;
    run->writeTimes = currentDeviceSlot && *currentDeviceSlot == 1 ? 1 : std::max(1, model.writeTimes);
    // The one-shot flags belong to this apply; owners may set them again for the next.
    run->allSlotsChanged = std::exchange(allSlotsChanged, 0);
    run->afterImport = std::exchange(afterImport, 0);
    run->forceFullWrite = std::exchange(forceFullWrite, false);
    run->quietApply = std::exchange(quietApply, 0);
    run->sleepTimeChanged = std::exchange(sleepTimeChanged, 0);
    run->slotSwitchPending = std::exchange(slotSwitchPending, 0);
    run->followDeviceSlot = std::exchange(followDeviceSlot, 0);
    // The previous worker has done its last page work once applyBusy is clear.
    if (applyThread.joinable()) applyThread.join();
    applyThreadRunning = true;
    applyThread = std::thread(ApplyKeyboardThread, this, run);
}

KeyboardPage::~KeyboardPage() {
    applyClosing = true;
    // The worker may be waiting for this thread to run a call for it; those
    // calls now return at once, and its device transfers end on their own.
    while (applyThreadRunning) {
        PumpMessages();
        std::this_thread::yield();
    }
    if (applyThread.joinable()) applyThread.join();
    delete openMenu;   // a menu still open goes with the page
}

void KeyboardPage::ShowApplyProgress(int full, int show) {
    if (!paintManager) return;
    auto set = [this](const wchar_t* name, bool visible) {
        if (CControlUI* c = paintManager->FindControl(name)) c->SetVisible(visible);
    };
    if (show) {
        set(L"gif_vertical", true);
        set(L"apply_progress", full == 0);
        if (full) {
            CControlUI* setting = paintManager->FindControl(L"tranWnd_setting");
            if (setting && setting->IsVisible()) setting->SetVisible(false);
            set(L"tranWnd", true);
        }
        set(L"ring", full != 0);
        set(L"text_apply", full != 0);
    } else {
        for (const wchar_t* name : {L"gif_vertical", L"apply_progress", L"ring", L"text_apply", L"tranWnd"}) set(name, false);
    }
}
