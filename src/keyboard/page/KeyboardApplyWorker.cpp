#include "keyboard/page/KeyboardApplyWorker.h"

#include "device/DeviceGlobals.h"
#include "device/DeviceRequest.h"
#include "keyboard/page/KeyboardPage.h"
#include "macro/MacroStore.h"
#include "messages/CustomMessages.h"
#include "platform/Diagnostics.h"
#include "platform/Ini.h"
#include "platform/Random.h"
#include "platform/Window.h"
#include "ui/ListUI.h"
#include "ui/PaintManagerUI.h"

#include <cwctype>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int RADIO_MODE_CODES[2] = {0x81, 0x84};

// Page and control work runs on the page's UI thread; the worker waits for it.
// Nothing runs once the page is going away.
void OnUi(KeyboardPage& page, const std::function<void()>& fn) {
    auto guarded = [&] {
        if (!page.applyClosing) fn();
    };
    if (page.mainWindow && IsWindow(page.mainWindow)) RunOnWindowThread(page.mainWindow, guarded);
    else if (!page.mainWindow) guarded();
}

// The encoder keeps a pointer to the store's groups, so a page without a store
// gets one that outlives every apply.
const MacroStore& StoreOf(const KeyboardPage& page) {
    static const MacroStore none;
    return page.macroStore ? *page.macroStore : none;
}

// The mode index whose device code is code, lowest first; -1 when none has it.
int ModeOfDeviceCode(const std::map<int, int>& ledMap, int code) {
    for (const auto& [mode, deviceCode] : ledMap) {
        if (deviceCode == code) return mode;
    }
    return -1;
}

class Worker {
public:
    Worker(KeyboardPage& page, const KeyboardApplyRun& run) : page_(page), run_(run), d_(page.deviceSettings) {}

    void Run() {
        if (!MayWrite()) {
            End();
            return;
        }
        if (!run_.quietApply) OnUi(page_, [this] { page_.ShowApplyProgress(run_.full, 1); });
        n_ = run_.writeTimes;
        OnUi(page_, [this] { page_.writeTimes = n_; });
        d_.writeTimes = n_;
        d_.writesSent = 0;
        d_.writeFailures = 0;

        const bool written = run_.full ? FullApply() : PartialApply();
        if (page_.applyClosing) return;
        if (written) RenewTags();
        if (written || d_.writeFailures > 0) result_ = d_.writeFailures > 0 ? APPLY_WRITE_FAILED : APPLY_WRITTEN;
        End();
    }

private:
    int Slot() const { return s_; }

    // Only a keyboard gets a keyboard's image, and only from the configuration
    // loaded for it: an empty model's tag of 0 would otherwise force a write of
    // blank keys.
    bool MayWrite() {
        s_ = run_.slot;
        const bool ble = g_bleConnected.load() != 0;
        if (!ble && g_currentWriteHandle.DeviceKind() != DEVTYPE_KEYBOARD) {
            OutputDebugString(L"keyboard apply: the current device is no keyboard, nothing written\n");
            return false;
        }
        bool loaded = false;
        OnUi(page_, [&] {
            const KeyboardDataModel& m = page_.model;
            loaded = !page_.deviceFolder.IsEmpty() && m.configFolder == page_.deviceFolder &&
                     m.keyMaps.size() >= static_cast<size_t>(KEY_SLOT_COUNT);
        });
        if (!loaded) OutputDebugString(L"keyboard apply: no configuration loaded for this keyboard, nothing written\n");
        return loaded;
    }

    bool FullApply() {
        s_ = run_.slot;
        DeviceRequest& r = g_keyboardRequest;
        r = DeviceRequest{};
        r.type = REQ_CONFIG;
        r.sub = 2;
        const bool ble = g_bleConnected.load() != 0;
        const bool profileRead = ReadDeviceRequest(REQUEST_SLOT_KEYBOARD) != 0;
        bool sameSlot = true;
        // Over Bluetooth LE, or without an answer, the block says nothing about
        // the device's profile: the page keeps its own slot then.
        if (run_.followDeviceSlot && profileRead && !ble) {
            const int p = r.profileIndex;
            sameSlot = p == run_.slot;
            s_ = p < DEVICE_SLOT_COUNT ? p : 0;
        }
        bool ok = false;
        if (profileRead) {
            r.type = REQ_CONFIG;
            r.sub = 1;
            ok = ReadDeviceRequest(REQUEST_SLOT_KEYBOARD) != 0;
        }
        std::uint16_t tags[PROFILE_TAG_COUNT];
        std::copy(std::begin(r.profileTags), std::end(r.profileTags), tags);
        std::uint16_t saved = 0;
        OnUi(page_, [&] {
            std::copy(std::begin(tags), std::end(tags), page_.deviceTags);
            if (!sameSlot) {
                // The page and the model name the same slot, always.
                page_.currentSlot = s_;
                page_.model.curProfile = s_;
                page_.SelectSlot(s_);
            }
            saved = page_.model.randomTags[s_];
        });

        // A saved tag of 0 matches nothing: it marks a slot whose last write
        // did not reach the device, and no written slot carries it.
        const bool write = !ok || tags[s_] != saved || saved == 0 || run_.allSlotsChanged || run_.afterImport || run_.forceFullWrite;
        if (write) {
            // Until the whole slot is on the device its saved tag matches
            // nothing: a write cut short (power, crash) is written again.
            MarkNotOnDevice(run_.allSlotsChanged ? std::vector<int>{0, 1, 2} : std::vector<int>{s_});
            PrepareAll();
            d_.keysOnly = run_.allSlotsChanged != 0;
            d_.InitApply();
        } else {
            if (run_.slotSwitchPending) {
                for (int t = 0; t < n_; ++t) d_.BuildRequest(REQ_CONFIG, s_, 2);
            }
            if (run_.slotSwitchPending || run_.followDeviceSlot) {
                PrepareAll();
                ReadBackLighting();
            }
        }
        OnUi(page_, [this] { page_.SaveCurrentProfile(); });
        return write;
    }

    bool PartialApply() {
        s_ = run_.slot;
        OnUi(page_, [this] {
            d_.changedKey = run_.changedControlName;
            d_.PrepareSlot(page_.model, StoreOf(page_), 0);
        });
        if (run_.sleepTimeChanged) {
            for (int t = 0; t < n_; ++t) d_.BuildRequest(REQ_CONFIG, s_, 3);
        } else {
            for (int t = 0; t < n_; ++t) d_.BuildRequest(run_.changedItem, s_, 0);
        }
        OnUi(page_, [this] { page_.SaveCurrentProfile(); });
        // A change with no place on the device sent nothing: the device still
        // holds what its tag says.
        return d_.writesSent > 0;
    }

    void PrepareAll() {
        OnUi(page_, [this] {
            d_.PrepareAll(page_.model, StoreOf(page_), page_.keyNameTable);
        });
    }

    void ReadBackLighting() {
        DeviceRequest& r = g_keyboardRequest;
        r.type = REQ_LED;
        r.ledMode = 0;
        const bool ble = g_bleConnected.load() != 0;
        const bool read = ReadDeviceRequest(REQUEST_SLOT_KEYBOARD) != 0;
        // Over Bluetooth LE the answer comes later as an event, not in the block.
        d_.readLedMode = -1;
        if (read && !ble) {
            const int mode = ModeOfDeviceCode(d_.ledMap, r.ledMode);
            if (mode >= 0 && mode < LED_MODE_COUNT) {
                d_.readLedMode = mode;
                d_.readColourMask = r.ledEffect[3];
            }
        }
        if (d_.readLedMode < 0) return;
        const int mode = d_.readLedMode;
        const std::uint8_t mask = d_.readColourMask & 0x7F;
        OnUi(page_, [&] {
            KeyboardDataModel& m = page_.model;
            page_.currentLedMode = mode;
            m.ledSets[s_][0].curSelMode = mode;
            for (int k = 0; k < 2; ++k) {
                const auto code = d_.ledMap.find(mode);
                if (mode != m.radioColorMode[k] || code == d_.ledMap.end() || code->second != RADIO_MODE_CODES[k]) continue;
                // The device keeps one colour in these modes: its highest bit.
                for (int i = 0; i < LED_COLOR_SLOTS; ++i) {
                    m.ledSets[s_][static_cast<size_t>(mode)].colors[static_cast<size_t>(i)].enabled = (mask >> i) == 1 ? 1 : 0;
                }
            }
            page_.SelectLedMode(page_.currentLedMode);
        });
    }

    void MarkNotOnDevice(const std::vector<int>& profiles) {
        OnUi(page_, [&] {
            for (const int p : profiles) page_.MarkSlotNotOnDevice(p);
        });
    }

    void RenewTags() {
        bool switched = false;
        OnUi(page_, [&] { switched = page_.deviceSwitchedDuringApply; });
        if (switched) {
            // The keyboard changed slots meanwhile: what it holds in either slot
            // is not what the program saved.
            MarkNotOnDevice({0, 1});
            return;
        }
        std::vector<int> profiles;
        if (run_.allSlotsChanged) profiles = {0, 1, 2};
        else profiles = {s_};
        // A failed write leaves the slot marked as not on the device, so the
        // next full apply writes it again rather than trust an old tag.
        const bool delivered = d_.writeFailures == 0;
        std::vector<std::uint16_t> tags;
        for (std::size_t i = 0; i < profiles.size(); ++i) tags.push_back(delivered ? RandomTag() : 0);
        OnUi(page_, [&] {
            for (std::size_t i = 0; i < profiles.size(); ++i) {
                const int p = profiles[i];
                page_.model.randomTags[p] = tags[i];
                if (!page_.featureIniPath.IsEmpty()) {
                    IniWriteString(page_.featureIniPath.str(), L"RANDOM", L"Profile" + std::to_wstring(p), std::to_wstring(tags[i]));
                }
            }
            if (delivered) {
                d_.PrepareSlot(page_.model, StoreOf(page_), s_);
            }
        });
        if (!delivered) return;
        for (int t = 0; t < n_; ++t) d_.BuildRequest(REQ_CONFIG, s_, 1);
    }

    void End() {
        OnUi(page_, [this] {
            page_.ledModeSelecting = 1;
            if (page_.paintManager && IsDeviceSlot(s_)) {
                CControlUI* c = page_.paintManager->FindControl(L"btn_KBLed_LedMode");
                if (auto* list = c ? static_cast<IListOwnerUI*>(c->GetInterface(L"IListOwner")) : nullptr) {
                    list->SelectItem(page_.model.ledSets[s_][0].curSelMode, false);
                }
            }
            page_.ledModeSelecting = 0;
            if (!run_.quietApply) page_.ShowApplyProgress(0, 0);
            page_.applyBusy = 0;
            if (g_bleConnected.load() == 0 && page_.batteryTimerRunning == 0) {
                page_.batteryTimerRunning = 1;
                if (page_.mainWindow) SetTimer(page_.mainWindow, KEYBOARD_BATTERY_TIMER, BATTERY_POLL_MS);
            }
            // Requests that arrived meanwhile are written from the main window's
            // loop, after this worker has let go of the page.
            if (page_.mainWindow) PostMessage(page_.mainWindow, WM_ApplyWorkerEnded, 2, result_);
        });
    }

    KeyboardPage& page_;
    const KeyboardApplyRun& run_;
    KeyboardDeviceSettings& d_;
    int n_ = 1;
    int s_ = 0;
    int result_ = APPLY_NOTHING_WRITTEN;
};

} // namespace

void ApplyKeyboardThread(KeyboardPage* page, KeyboardApplyRun* run) {
    const std::unique_ptr<KeyboardApplyRun> owned(run);
    if (!page) return;
    if (run) Worker(*page, *run).Run();
    page->applyThreadRunning = false;   // the last touch of the page
}

std::uint16_t RandomTag() {
    std::mt19937 generator(platform::RandomU32());
    std::uniform_int_distribution<int> tags(1, 65535);
    return static_cast<std::uint16_t>(tags(generator));
}

CDuiString StoredProfilePath(const CDuiString& deviceFolder, const CDuiString& name) {
    const std::wstring& n = name.str();
    const std::wstring prefix = L"Profile";
    if (deviceFolder.IsEmpty() || n.size() <= prefix.size() || n.size() > prefix.size() + 4 || n.compare(0, prefix.size(), prefix) != 0) return {};
    for (std::size_t i = prefix.size(); i < n.size(); ++i) {
        if (!std::iswdigit(n[i])) return {};
    }
    return deviceFolder + L"/Config/" + name + L".json";
}
