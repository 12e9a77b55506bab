#include "mouse/MouseApplyWorker.h"

#include "device/DeviceGlobals.h"
#include "device/DeviceRequest.h"
#include "messages/CustomMessages.h"
#include "mouse/MouseConfigFiles.h"
#include "mouse/MousePage.h"
#include "platform/Diagnostics.h"
#include "platform/Ini.h"
#include "platform/Window.h"
#include "ui/ListUI.h"
#include "ui/PaintManagerUI.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// The page, its model and its controls belong to the UI thread: the worker
// reaches them through a sent call, so the order of effects stays as if it ran there.
void OnUi(MousePage& page, const std::function<void()>& fn) {
    if (page.mainWindow) RunOnWindowThread(page.mainWindow, fn);
    else fn();   // a page without a window (no UI thread to go to)
}

// What the worker needs of the page, taken once on the UI thread.
struct Job {
    int full = 0;
    int quiet = 0;
    int type = 0;
    int profile = 0;
    int keyIndex = 0;
    int profileChange = 0;
    int reset = 0;
    int dirty[4] = {};          // sleep, power-down, line, lift-off: sub-codes 3..6
    int fire = 0;
    std::uint16_t modelTag = 0;
    std::vector<int> fireButtons;
    bool ble = false;
    bool ownKind = false;
    bool mayWrite = false;
};

class Worker {
public:
    explicit Worker(MousePage& page) : page_(page), image_(page.deviceSettings) {}

    void Run() {
        Begin();
        if (!job_.mayWrite) {
            OutputDebugString(job_.ownKind ? L"mouse apply: no configuration loaded for this mouse, nothing written\n"
                                           : L"mouse apply: the current device is no mouse, nothing written\n");
        } else if (job_.ble) RunBle();
        else if (job_.full) RunHidFull();
        else RunPartial();
        End();
    }

private:
    void Begin() {
        OnUi(page_, [&] {
            job_.full = page_.fullWrite;
            job_.quiet = page_.quiet;
            job_.type = page_.pendingType;
            job_.profile = page_.model.CurrentProfileIndex();
            job_.keyIndex = page_.currentKeyIndex;
            job_.profileChange = page_.profileChangePending;
            job_.reset = page_.resetPending;
            job_.dirty[0] = page_.sleepDirty;
            job_.dirty[1] = page_.powerDownDirty;
            job_.dirty[2] = page_.lineDirty;
            job_.dirty[3] = page_.lodDirty;
            job_.fire = image_.fireResendPending;
            job_.modelTag = page_.model.profileTags[static_cast<size_t>(job_.profile)];
            const MouseKeyMap& map = page_.model.keyMaps[static_cast<size_t>(job_.profile)];
            for (const auto& [name, entry] : map) {
                const int button = MouseButtonIndex(name.str());
                if (entry.code == MOUSE_CODE_FIRE && button >= 0) job_.fireButtons.push_back(button);
            }
            job_.ble = g_bleConnected.load() != 0;
            // Only a mouse gets a mouse's image, and only from the configuration
            // loaded for it (an empty model would write zeros everywhere).
            job_.ownKind = job_.ble || g_currentWriteHandle.DeviceKind() == DEVTYPE_MOUSE;
            job_.mayWrite = job_.ownKind && !page_.devicePath.IsEmpty() && page_.model.configFolder == page_.devicePath;
            if (!job_.quiet) page_.ShowApplyProgress(job_.full, 1);
            const int n = job_.ble ? 1 : std::clamp(page_.model.writeTimes, 1, MOUSE_MAX_WRITE_TIMES);
            page_.writeTimes = n;
            image_.writeTimes = n;
        });
        times_ = image_.writeTimes;
    }

    void Fill(int keyIndex) {
        image_.currentKeyIndex = keyIndex;
        OnUi(page_, [&] { image_.FillFromModel(page_.model, page_.macroStore); });
    }

    void StartCounting() {
        image_.writeAttempts = 0;
        image_.writeFailures = 0;
    }
    void Times(int type, int kind) {
        for (int n = 0; n < times_; ++n) image_.BuildRequest(type, job_.profile, kind);
    }
    bool ContentArrived() const { return image_.writeAttempts > 0 && image_.writeFailures == 0; }

    void RunHidFull() {
        DeviceRequest r;   // no answer of an earlier read may pass for this one
        r.type = REQ_CONFIG;
        r.sub = 2;
        const bool a = TransferMouseRequest(r, false) != 0;
        bool b = false;
        if (a) {
            r.sub = 1;
            b = TransferMouseRequest(r, false) != 0;
        }
        OnUi(page_, [&] { std::copy(std::begin(r.profileTags), std::end(r.profileTags), page_.readTags); });
        // Tag 0 is no tag: a profile whose last write failed is always written again.
        const bool same = a && b && job_.modelTag != 0 && r.profileTags[job_.profile] == job_.modelTag;

        if (same && !job_.reset) {
            if (!job_.profileChange) {
                SaveFiles();
                return;
            }
            for (int n = 0; n < times_; ++n) image_.BuildRequest(REQ_CONFIG, job_.profile, 2);
            Fill(job_.keyIndex);
            image_.ReadBack();
            OnUi(page_, [&] {
                const size_t p = static_cast<size_t>(job_.profile);
                if (image_.readLedMode != -1) {
                    page_.ledMode = image_.readLedMode;
                    page_.model.ledModes[p][0].curSelMode = image_.readLedMode;
                    page_.SelectLedMode(image_.readLedMode);
                }
                if (image_.readDpiLevel != -1) {
                    page_.model.advanced[p].currentDpiLevel = image_.readDpiLevel;
                    page_.SelectDpiLevel(image_.readDpiLevel);
                }
                if (image_.readReportRate != -1) {
                    page_.model.advanced[p].reportRateOption = image_.readReportRate;
                    page_.SelectReportRate(image_.readReportRate);
                }
            });
            SaveFiles();
            return;
        }
        Fill(job_.keyIndex);
        StartCounting();
        MarkNotOnDevice({job_.profile});
        page_.SendAll(1);
        ClearDirty();
        SaveFiles();
        FinishTag();
    }

    void RunPartial() {
        StartCounting();
        if (job_.fire && job_.type == REQ_KEY_CODE) {
            // The fire value lives in every fire button's macro; the button the
            // user changed goes along, so a key change merged with it is not lost.
            std::vector<int> buttons = job_.fireButtons;
            if (std::find(buttons.begin(), buttons.end(), job_.keyIndex) == buttons.end()) buttons.push_back(job_.keyIndex);
            for (const int button : buttons) {
                Fill(button);
                Times(REQ_KEY_CODE, 0);
            }
            image_.fireResendPending = 0;
            OnUi(page_, [&] { page_.fireChanged = 0; });
        } else {
            Fill(job_.keyIndex);
            // Configuration items go out for a configuration request; any other
            // request writes its own group, and power options still waiting go too.
            if (job_.type != REQ_CONFIG) Times(job_.type, 0);
            for (int i = 0; i < 4; ++i) {
                if (job_.dirty[i]) Times(REQ_CONFIG, 3 + i);
            }
            ClearDirty();
        }
        OnUi(page_, [&] { page_.SaveSettings(); });
        FinishTag();
    }

    // Over Bluetooth LE a read only sends; its answer comes as a read-back event.
    static void SendRead(std::uint8_t type, std::uint8_t sub = 0) {
        DeviceRequest r;
        r.type = type;
        r.sub = sub;
        std::lock_guard lock(MouseRequestMutex());
        r.ledMode = g_mouseRequest.ledMode;   // the lighting read asks for the record of the mode last read
        TransferMouseRequest(r, false);
    }

    void RunBle() {
        if (job_.full) {
            if (job_.profileChange) {
                image_.BuildRequest(REQ_CONFIG, job_.profile, 2);
                SendRead(REQ_DPI);
                SendRead(REQ_LED);
                OnUi(page_, [&] {
                    page_.SelectLedMode(page_.ledMode);
                    page_.SelectDpiLevel(page_.model.advanced[static_cast<size_t>(job_.profile)].currentDpiLevel);
                });
                StartCounting();
            } else {
                SendRead(REQ_CONFIG, 2);
                SendRead(REQ_CONFIG, 1);
                std::uint16_t delivered = 0;
                OnUi(page_, [&] { delivered = page_.readTags[static_cast<size_t>(job_.profile)]; });
                StartCounting();
                if (job_.modelTag == 0 || delivered != job_.modelTag || job_.reset) {
                    MarkNotOnDevice({job_.profile});
                    image_.bleMacroFallback = 1;
                    Fill(job_.keyIndex);
                    page_.SendAll(1);
                    image_.bleMacroFallback = 0;
                    ClearDirty();
                } else {
                    Fill(job_.keyIndex);
                    SendRead(REQ_DPI);
                    SendRead(REQ_LED);
                }
            }
            OnUi(page_, [&] {
                page_.RefreshKeyButtonTexts();
                page_.SelectProfile(job_.profile);
            });
            SaveFiles();
            FinishTag();
            return;
        }
        RunPartial();
    }

    void ClearDirty() {
        OnUi(page_, [&] {
            page_.sleepDirty = 0;
            page_.powerDownDirty = 0;
            page_.lineDirty = 0;
            page_.lodDirty = 0;
        });
    }

    void SaveFiles() {
        OnUi(page_, [&] {
            // Without a device folder the paths would name the root's Config folder.
            if (page_.devicePath.IsEmpty()) return;
            SaveMouseConfigFile(page_.model, MouseConfigPath(page_.devicePath));
            page_.SaveChipReset();
        });
    }

    // Until the whole profile is on the device its saved tag matches nothing:
    // a write cut short (power, crash) is written again.
    void MarkNotOnDevice(const std::vector<int>& profiles) {
        OnUi(page_, [&] {
            const std::wstring ini = page_.devicePath.str() + L"/Config/DeviceFeature.ini";
            for (const int p : profiles) {
                IniWriteInt(ini, L"RANDOM", L"Profile" + std::to_wstring(p), 0);
                page_.model.profileTags[static_cast<size_t>(p)] = 0;
            }
        });
    }

    // A new tag for content that reached the device. After a refused write the
    // profile's tag becomes 0, so nothing claims the device holds it.
    void FinishTag() {
        const bool arrived = ContentArrived();
        if (!arrived && image_.writeFailures == 0) return;   // nothing was written: the tag stays
        result_ = arrived ? APPLY_WRITTEN : APPLY_WRITE_FAILED;
        bool switched = false;
        OnUi(page_, [&] { switched = page_.deviceSwitchedDuringApply; });
        if (switched) {
            // The mouse changed profiles meanwhile: what it holds in them is
            // not what the program saved.
            std::vector<int> all;
            for (int p = 0; p < MOUSE_TAG_COUNT; ++p) all.push_back(p);
            MarkNotOnDevice(all);
            return;
        }
        const std::uint16_t tag = arrived ? NewMouseRandomTag() : 0;
        OnUi(page_, [&] {
            const std::wstring ini = page_.devicePath.str() + L"/Config/DeviceFeature.ini";
            IniWriteInt(ini, L"RANDOM", L"Profile" + std::to_wstring(job_.profile), tag);
            page_.model.profileTags[static_cast<size_t>(job_.profile)] = tag;
            image_.FillFromModel(page_.model, page_.macroStore);
        });
        if (!arrived) return;
        for (int n = 0; n < times_; ++n) image_.BuildRequest(REQ_CONFIG, job_.profile, 1);
    }

    void End() {
        OnUi(page_, [&] {
            const int mode = page_.model.ledModes[static_cast<size_t>(job_.profile)][0].curSelMode;
            if (page_.paintManager) {
                if (auto* list = dynamic_cast<CListUI*>(page_.paintManager->FindControl(L"btn_MouseLed_LedMode"))) {
                    page_.ledSuppress = 1;
                    if (mode >= 0 && mode < list->GetCount()) list->SelectItem(mode);
                    page_.ledSuppress = 0;
                }
            }
            if (!job_.quiet) page_.ShowApplyProgress(0, 0);
            page_.resetPending = 0;
            page_.profileChangePending = 0;
            page_.quiet = 0;
            if (!g_bleConnected.load() && !page_.timerArmed && page_.mainWindow) {
                SetTimer(page_.mainWindow, MOUSE_BATTERY_TIMER, BATTERY_POLL_MS);
                page_.timerArmed = 1;
            }
        });
    }

    MousePage& page_;
    MouseDeviceSettings& image_;
    Job job_;
    int times_ = MOUSE_WRITE_TIMES_DEFAULT;

public:
    LPARAM result_ = APPLY_NOTHING_WRITTEN;
};

} // namespace

void ApplyMouseThread(MousePage* page) {
    Worker worker(*page);
    worker.Run();
    const HWND mainWindow = page->mainWindow;
    // Nothing of the page is touched after this: the main window may start the
    // next worker as soon as it sees the flag clear.
    page->applying = 0;
    if (mainWindow) SendMessage(mainWindow, WM_ApplyWorkerEnded, 1, worker.result_);
}
