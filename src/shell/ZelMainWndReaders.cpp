// The main window's side of the device readers and the event dispatcher: what
// the decoder looks up and changes, and how events become messages. Both run
// here on the window's thread, so pages and maps never see another thread.
#include "device/DeviceEvents.h"
#include "device/DeviceReader.h"
#include "messages/CustomMessages.h"
#include "platform/Ini.h"
#include "platform/Window.h"
#include "shell/ZelMainWnd.h"
#include "ui/UiLib.h"

#include <string>

// Connects the device readers and the event queue to the main window. The reader host answers the
// decoder's questions from the window's pages and maps and puts decoded events in
// deviceEventQueue. The dispatcher hands each event to the event target, which turns it into a
// window message on the window's thread. Both sides use keyIndexMap, which LoadKeyAndLedMaps fills
// from the device's ini file. The message numbers must be equal because the routed number goes to
// the window unchanged.
static_assert(DEVICE_MSG_DPI_LEVEL == WM_DeviceDpiLevel && DEVICE_MSG_PROFILE == WM_DeviceProfile &&
              DEVICE_MSG_LED == WM_DeviceLed && DEVICE_MSG_REPORT_RATE == WM_DeviceReportRate);

namespace {

class MainWindowReaderHost final : public ReaderHost {
public:
    explicit MainWindowReaderHost(CZelMainWnd& w) : w_(w) {}

    bool IsCurrentDevice(int devid) override { return w_.devicePresent != 0 && w_.currentDeviceIndex == devid; }
    // Sent, not posted, so the handler has finished when this returns. Any type other than a mouse
    // counts as a keyboard.
    void SendBattery(int devType, int changed) override {
        SendMessage(w_.GetHWND(), devType == DEVTYPE_MOUSE ? WM_MouseBattery : WM_KeyboardBattery, 1, changed);
    }
    void DeviceWentOffline() override {
        // A nonzero bleConnecting keeps repeated offline reports from starting another connection
        // attempt.
        if (w_.bleConnecting == 0) w_.ConnectBle();
    }
    void PushEvent(const DeviceEvent& ev) override { w_.deviceEventQueue.Push(ev); }

    void LoadKeyAndLedMaps(const CDuiString& deviceFolder) override { w_.LoadKeyAndLedMaps(deviceFolder); }
    // Bits count from 0 and the map's keys from 1. A bit without an entry gives no value here,
    // whereas OnBleMouseButtons falls back to the bit's own number.
    std::optional<int> MouseButtonIndex(int bit) override {
        const auto it = w_.keyIndexMap.find(bit + 1);
        if (it == w_.keyIndexMap.end()) return std::nullopt;
        return it->second;
    }
    std::optional<int> MouseButtonFunction(const CDuiString& controlName) override {
        return w_.mousePage.ButtonFunctionCode(controlName);
    }
    bool DpiStageEnabled(int stage) override { return w_.mousePage.DpiStageEnabled(stage); }

    int KeyboardSlot() override { return w_.keyboardPage.currentSlot; }
    int KeyboardSlotCount() override { return DEVICE_SLOT_COUNT; }
    // No value means either that the current slot has no key map or that the map has no such
    // control.
    std::optional<KeyCodes> KeyboardKey(const CDuiString& controlName) override {
        const KeyMap* map = CurrentMap();
        if (!map) return std::nullopt;
        const auto it = map->find(controlName);
        if (it == map->end()) return std::nullopt;
        return KeyCodes{it->second.kbKey, it->second.fnKey};
    }
    std::optional<KeyCodes> KeyboardKeyAt(int row, int column) override {
        const KeyMap* map = CurrentMap();
        if (!map) return std::nullopt;
        // Positions are stored as text, so row 2, column 11 is searched for as "2_11". The map is
        // keyed by control name, hence the walk through its entries.
        const std::wstring pos = std::to_wstring(row) + L"_" + std::to_wstring(column);
        for (const auto& [name, key] : *map) {
            if (key.matrixPos.str() == pos) return KeyCodes{key.kbKey, key.fnKey};
        }
        return std::nullopt;
    }
    // Searches ledMap backwards, from device code to mode. The first match wins and an unknown
    // code gives 0.
    int KeyboardLedModeOf(int deviceCode) override {
        for (const auto& [mode, code] : w_.keyboardPage.model.ledMap) {
            if (code == deviceCode) return mode;
        }
        return 0;
    }
    int KeyboardLedMode() override { return w_.keyboardPage.currentLedMode; }
    void SelectKeyboardLedMode(int mode) override {
        w_.keyboardPage.currentLedMode = mode;
        w_.keyboardPage.SelectLedMode(mode);
    }
    // Follows a slot change made on the keyboard itself. Slot and LED mode are stored before the
    // panel and key marks are redrawn, because CurrentMap and the page read them.
    void SwitchKeyboardSlot(int slot, int ledMode) override {
        KeyboardPage& page = w_.keyboardPage;
        page.model.curProfile = slot;
        page.currentSlot = slot;
        const std::wstring option = L"DefaultProfile" + std::to_wstring(slot);
        if (auto* o = static_cast<COptionUI*>(w_.GetPaintManager().FindControl(option.c_str())); o && o->GetInterface(L"Option")) {
            // The second argument suppresses the option's own notification, so the change is not
            // taken for a user's click.
            o->Selected(true, false);
        }
        page.currentLedMode = ledMode;
        page.RefreshLedPanel();
        page.StopKeyAnimation();
        page.MarkChangedKeys();
    }
    void KeyboardResetItself() override {
        w_.deviceResetPending = 1;
        // The timer is stopped and its flag cleared together, so the two agree by the time
        // FactoryReset runs.
        KillTimer(w_.GetHWND(), KEYBOARD_BATTERY_TIMER);
        w_.keyboardPage.batteryTimerRunning = 0;
        w_.keyboardPage.FactoryReset();
    }
    bool SkipNextKeyReport() override { return w_.skipNextKeyReport != 0; }
    void SetSkipNextKeyReport(bool skip) override { w_.skipNextKeyReport = skip ? 1 : 0; }

private:
    // Returns null for a slot outside the loaded maps. The pointer leads into the live model, so
    // callers copy the codes out at once and do not keep it.
    const KeyMap* CurrentMap() const {
        const auto& maps = w_.keyboardPage.model.keyMaps;
        const int slot = w_.keyboardPage.currentSlot;
        if (slot < 0 || static_cast<size_t>(slot) >= maps.size()) return nullptr;
        return &maps[static_cast<size_t>(slot)];
    }

    CZelMainWnd& w_;
};

class MainWindowEventTarget final : public DeviceEventTarget {
public:
    // The handle is copied so that Deliver can name the window without reading the window object
    // first.
    explicit MainWindowEventTarget(CZelMainWnd& w) : w_(w), hwnd_(w.GetHWND()) {}

    // The lookup and the message run on the window's thread; a window that is
    // gone runs nothing, so a late event never reaches a dead window.
    void Deliver(const DeviceEvent& ev) override {
        // The event is captured by reference, so this call has to finish before Deliver returns.
        RunOnWindowThread(hwnd_, [this, &ev] {
            const auto& catalog = w_.findDev.catalog;
            // An index outside the catalogue gives type 0 instead of reading past its end.
            const int devType = ev.devid >= 0 && static_cast<size_t>(ev.devid) < catalog.size()
                                    ? catalog[static_cast<size_t>(ev.devid)].DevType
                                    : 0;
            const auto d = RouteDeviceEvent(ev, devType, w_.keyIndexMap);
            if (!d) return;
            // Stored before the message goes out, so its handler finds the step that belongs to
            // this event.
            if (d->knobStep) w_.knobStep = *d->knobStep;
            // A posted message returns at once, while a sent one holds the dispatcher until the
            // handler is done.
            if (d->post) PostMessage(hwnd_, d->msg, d->wParam, d->lParam);
            else SendMessage(hwnd_, d->msg, d->wParam, d->lParam);
        });
    }

private:
    CZelMainWnd& w_;
    HWND hwnd_;
};

} // namespace

void CZelMainWnd::StartEventDispatcher() {
    deviceEventQueue.StartDispatcher(std::make_unique<MainWindowEventTarget>(*this));
}

void CZelMainWnd::StartReaderThreads() {
    // Made once and reused, so a later start does not replace a host that readers may hold.
    if (!deviceLink.readerHost) deviceLink.readerHost = std::make_unique<MainWindowReaderHost>(*this);
    deviceLink.StartReaderThreads();
}

void CZelMainWnd::LoadKeyAndLedMaps(const CDuiString& deviceFolder) {
    const std::wstring ini = deviceFolder.str() + L"/Config/DeviceFeature.ini";
    // Built aside and swapped in, so no lookup sees a half-loaded map.
    std::map<int, int> keys;
    // Reverses the ini entries: K3_MAP = 5 is stored as 5 to 2, so bit 4, looked up as 5, gives
    // button index 2.
    for (int i = 1; i <= 16; ++i) {
        const int value = IniReadInt(ini, L"KEYMAP", L"K" + std::to_wstring(i) + L"_MAP");
        keys.emplace(value, i - 1);   // the first key with a value keeps it
    }
    std::map<int, int> leds;
    for (int i = 0; i <= 13; ++i) leds[i] = IniReadInt(ini, L"LEDMAP", L"LED" + std::to_wstring(i) + L"_MAP");
    keyIndexMap.swap(keys);
    ledModeMap.swap(leds);
}
