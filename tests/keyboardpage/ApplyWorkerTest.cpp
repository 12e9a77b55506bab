// The keyboard apply worker, started as the main window starts it (a
// WM_KeyboardWrite) on a program folder with the emulated keyboard plugged in.
#include "device/DeviceGlobals.h"
#include "device/Transport.h"
#include "emulator/Emulator.h"
#include "keyboard/page/KeyboardRequestEncoding.h"
#include "messages/CustomMessages.h"
#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "platform/Files.h"
#include "platform/Ini.h"
#include "platform/Random.h"
#include "platform/Window.h"
#include "shell/ZelMainWnd.h"
#include "support/TestHarness.h"
#include "ui/UiLib.h"

#include <gtest/gtest.h>

#include <mutex>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <cwchar>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

const wchar_t* const kKeyboardFolder = L"./res/KeyboardVantle/KeyboardA";

// Consecutive writes of one command and sub-code, with how often each came.
struct Group {
    std::uint8_t command;
    std::uint8_t sub;
    int count;
    bool operator==(const Group&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Group& g) {
    return out << "{" << int(g.command) << "/" << int(g.sub) << " x" << g.count << "}";
}

class ScopedEnvVar {
public:
    ScopedEnvVar(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value.empty()) unsetenv(name);
        else setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvVar() {
        if (old_.empty()) unsetenv(name_.c_str());
        else setenv(name_.c_str(), old_.c_str(), 1);
    }
private:
    std::string name_;
    std::string old_;
};

class ApplyWorkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_deviceOnline = 0;
        g_bleConnected = 0;
        g_linkStatus = 0;
        fs::permissions(runtime.Path(), fs::perms::owner_all, fs::perm_options::replace);
        emulator::DeviceSetup setup;
        setup.kind = emulator::DeviceKind::Keyboard;
        setup.productId = emulator::kDevKeyboardProductId;
        setup.product = emulator::kDevKeyboardProduct;
        keyboard = emu.AddDevice(setup);
        emu.Install();
        emu.Plug(keyboard);

        std::wcsncpy(g_instanceName, L"PeriConfMainWindow", INSTANCE_NAME_CHARS - 1);
        g_skinFolder = L"./res_black";
        const std::wstring root = platform::FromFsPath(folder.Path()) + L"/";
        CPaintManagerUI::SetInstance(root);
        CPaintManagerUI::SetResourcePath((root + L"res_black").c_str());
        wnd = new CZelMainWnd;
        ASSERT_TRUE(wnd->Create(nullptr, g_instanceName, WS_POPUP | WS_VISIBLE, 0, 0, 0, 990, 690));
        hwnd = wnd->GetHWND();
        PumpMessages();
        WaitForApply();   // whatever the start-up itself wrote
        // The connection's full write synced the tags; the tests start from a
        // device that holds another configuration.
        for (int p = 0; p < 4; ++p) {
            IniWriteString(FeatureIni(), L"RANDOM", L"Profile" + std::to_wstring(p), std::to_wstring(1111 * (p + 1)));
        }
        emu.Modify(keyboard, [](emulator::DeviceState& st) { st.tags = {}; });

        // The keyboard's configuration as the page loads it.
        KeyboardDataModel& m = Page().model;
        m.LoadDeviceFeature(kKeyboardFolder);
        m.LoadKeyMatrix(kKeyboardFolder);
        m.LoadExtKeys(kKeyboardFolder);
        m.BuildDefaultKeyMap();
        m.LoadSlotConfig(kKeyboardFolder, true);
        m.LoadSlotConfig(kKeyboardFolder, false);
        m.RefreshMatrixPositions(false);
        Page().deviceFolder = kKeyboardFolder;
        Page().featureIniPath = FeatureIni();
        Page().currentSlot = 0;
        Page().followDeviceSlot = 0;
        wnd->devicePresent = 1;
        times = *Page().currentDeviceSlot == 1 ? 1 : 4;
        emu.ClearTrace(keyboard);
        diagnostics.Clear();
    }
    void TearDown() override {
        WaitForApply();
        if (wnd && IsWindow(hwnd)) DestroyWindow(hwnd);
        PumpMessages();
        ResetQuit();
        emu.Uninstall();
    }

    KeyboardPage& Page() { return wnd->keyboardPage; }
    // Live message boxes that show text.
    static int FailureBoxes(const std::wstring& text) {
        int n = 0;
        for (CPaintManagerUI* pm : CPaintManagerUI::GetPaintManagers()) {
            HWND h = pm->GetPaintWindow();
            CControlUI* message = pm->FindControl(L"MessageText");
            if (h && IsWindow(h) && GetWindowClass(h) == L"MsgWnd" && message && message->GetText().str() == text) ++n;
        }
        return n;
    }
    std::wstring FeatureIni() const { return std::wstring(kKeyboardFolder) + L"/Config/DeviceFeature.ini"; }
    int IniTag(int profile) const { return IniReadInt(FeatureIni(), L"RANDOM", L"Profile" + std::to_wstring(profile), -1); }
    std::uint16_t DeviceTag(int profile) const { return emu.Snapshot(keyboard).tags[static_cast<size_t>(profile)]; }

    // Serves the worker's calls on this (the UI) thread until it has ended,
    // then handles its end notice, which may start the next apply.
    void WaitForApply() {
        for (int round = 0; round < 4; ++round) {
            for (long i = 0; i < 200000000L && wnd && wnd->keyboardPage.applyBusy; ++i) {
                PumpMessages();
                std::this_thread::yield();
            }
            ASSERT_FALSE(wnd && wnd->keyboardPage.applyBusy) << "the apply worker did not end";
            PumpMessages();
            if (!wnd || !wnd->keyboardPage.applyBusy) return;
        }
    }

    // The accepted writes (no read requests) since the trace was cleared.
    std::vector<Group> Writes() const {
        std::vector<Group> out;
        for (const emulator::Packet& p : emu.Commands(keyboard)) {
            if (p.IsRead()) continue;
            if (!out.empty() && out.back().command == p.Command() && out.back().sub == p.Sub()) ++out.back().count;
            else out.push_back({p.Command(), p.Sub(), 1});
        }
        return out;
    }
    int Reads() const {
        int n = 0;
        for (const emulator::Packet& p : emu.Trace(keyboard)) n += p.transfer == emulator::Transfer::SetFeature && p.IsRead();
        return n;
    }
    std::vector<std::string> PendingCalls() const {
        std::vector<std::string> out;
        for (std::string t : diagnostics.Texts()) {
            if (t.rfind("pending: ", 0) != 0) continue;
            while (!t.empty() && t.back() == '\n') t.pop_back();
            out.push_back(t.substr(9));
        }
        return out;
    }
    bool Called(const std::string& call) const {
        const auto calls = PendingCalls();
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }

    platform::ScopedVirtualClock clock;
    platform::ScopedRandomSeed seed{7};   // the same new tags every run
    testsupport::TempDir runtime;
    testsupport::TempDir configHome;
    ScopedEnvVar runtimeEnv{"XDG_RUNTIME_DIR", runtime.Path().string()};
    ScopedEnvVar configEnv{"XDG_CONFIG_HOME", configHome.Path().string()};
    ScopedEnvVar devicesEnv{"PERICONF_DEVICES", ""};
    testsupport::TempProgramFolder folder;
    emulator::Emulator emu;
    platform::DiagnosticsCapture diagnostics;
    CZelMainWnd* wnd = nullptr;
    HWND hwnd = nullptr;
    int keyboard = -1;
    int times = 4;
};

TEST_F(ApplyWorkerTest, AChangeWritesOnlyItsGroupAndRenewsTheSlotsTag) {
    // The first key of slot 0 that has a place in the matrix.
    CDuiString keyName;
    for (auto& [name, r] : Page().model.keyMaps[0]) {
        if (r.matrixPos != MATRIX_POS_NONE && name.str().rfind(L"btn_KB_Scr", 0) != 0) {
            keyName = name;
            r.kbKey = 0x1E;   // "1"
            break;
        }
    }
    ASSERT_FALSE(keyName.IsEmpty());

    struct Case {
        const char* what;
        UINT msg;
        WPARAM wParam;
        Group group;
        bool marks;
    };
    const Case cases[] = {
        {"key", WM_KeyboardWrite, 4, {CMD_KEY_MAP, 0, 0}, true},
        {"lighting", WM_KeyboardWrite, 9, {CMD_LED, 0, 0}, true},
        {"sleep time", WM_KeyboardSleepTime, 7, {CMD_CONFIG, 3, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        emu.ClearTrace(keyboard);
        const int oldTag = IniTag(0);
        Page().changedControlName = keyName;
        SetTimer(hwnd, KEYBOARD_BATTERY_TIMER, BATTERY_POLL_MS);
        {
            // Holding the device link keeps the worker at its first transfer.
            std::lock_guard hold(TransportMutex());
            SendMessage(hwnd, c.msg, c.wParam, 0);
            ASSERT_EQ(Page().applyBusy, 1);
            EXPECT_FALSE(HasTimer(hwnd, KEYBOARD_BATTERY_TIMER));   // stopped while the worker owns the device
            if (c.marks) {
                CControlUI* gif = wnd->GetPaintManager().FindControl(L"gif_vertical");
                for (long i = 0; i < 10000000L && !gif->IsOwnVisible(); ++i) {
                    PumpMessages();
                    std::this_thread::yield();
                }
                EXPECT_TRUE(gif->IsOwnVisible());
                EXPECT_TRUE(wnd->GetPaintManager().FindControl(L"apply_progress")->IsOwnVisible());   // the partial mark
                EXPECT_FALSE(wnd->GetPaintManager().FindControl(L"ring")->IsOwnVisible());
            }
        }
        WaitForApply();

        // The lighting write is two packets each time (mode, then its effect).
        const int perWrite = c.group.command == CMD_LED ? 2 : 1;
        const std::vector<Group> expected = {{c.group.command, c.group.sub, times * perWrite}, {CMD_CONFIG, 1, times}};
        EXPECT_EQ(Writes(), expected);
        EXPECT_EQ(Reads(), 0);
        EXPECT_NE(IniTag(0), oldTag);
        EXPECT_EQ(IniTag(0), DeviceTag(0));
        EXPECT_EQ(Page().model.randomTags[0], DeviceTag(0));
        EXPECT_FALSE(wnd->GetPaintManager().FindControl(L"gif_vertical")->IsOwnVisible());
        EXPECT_TRUE(HasTimer(hwnd, KEYBOARD_BATTERY_TIMER));   // armed again
        EXPECT_EQ(Page().sleepTimeChanged, 0);
        EXPECT_EQ(Page().quietApply, 0);
    }
    const int x = DeviceKeyIndex(Page().model.keyMaps[0][keyName].matrixPos);
    ASSERT_GE(x, 0);
    const DeviceKeyEntry e = KeyboardFunctionEntry(0x1E);
    EXPECT_EQ(emu.Snapshot(keyboard).Current().KeyEntry(0, x), (std::array<std::uint8_t, 4>{e.bytes[0], e.bytes[1], e.bytes[2], e.bytes[3]}));
    EXPECT_EQ(emu.Snapshot(keyboard).sleepSeconds, 7 * 60);
}

TEST_F(ApplyWorkerTest, AFullWriteRunsOnlyWhenTheDeviceTagDiffersFromTheSavedOne) {
    // The device holds another configuration: everything is written in order.
    ASSERT_EQ(IniTag(0), 1111);
    SendMessage(hwnd, WM_KeyboardWrite, 0x80, 0);
    WaitForApply();
    const int n = times;
    const std::vector<Group> expected = {
        {CMD_CONFIG, 2, n},       {CMD_CONFIG, 1, n},   // current profile, old tag
        {CMD_KNOB_MAP, 1, 2 * n}, {CMD_KNOB_MAP, 0, 2 * n},
        {CMD_KEY_MAP, 0, 20 * n}, {CMD_KEY_MAP, 1, 20 * n},
        {CMD_LED, 0, 2 * n},      {CMD_CONFIG, 3, n},   {CMD_CONFIG, 1, n},   // the new tag last
    };
    EXPECT_EQ(Writes(), expected);
    const int tag = IniTag(0);
    EXPECT_NE(tag, 1111);
    EXPECT_GE(tag, 1);
    EXPECT_LE(tag, 65535);
    EXPECT_EQ(DeviceTag(0), tag);
    EXPECT_EQ(IniTag(1), 2222);   // other profiles keep theirs
    EXPECT_EQ(DeviceTag(1), 0);

    // Now the tags agree: only the two reads go out, the profile is still saved.
    emu.ClearTrace(keyboard);
    fs::remove(folder / "res/KeyboardVantle/KeyboardA/Config/Profile0.json");
    SendMessage(hwnd, WM_KeyboardWrite, 0x80, 0);
    WaitForApply();
    EXPECT_TRUE(Writes().empty());
    EXPECT_EQ(Reads(), 2);
    EXPECT_EQ(IniTag(0), tag);
    EXPECT_TRUE(fs::exists(folder / "res/KeyboardVantle/KeyboardA/Config/Profile0.json"));
}

TEST_F(ApplyWorkerTest, AnAllSlotsWriteSendsKeysAndKnobsAndRenewsThreeTags) {
    emu.Modify(keyboard, [](emulator::DeviceState& s) { s.tags[0] = 1111; });   // equal: the flag forces it
    Page().allSlotsChanged = 1;
    SendMessage(hwnd, WM_KeyboardApplyAll);
    WaitForApply();
    const int n = times;
    const std::vector<Group> expected = {
        {CMD_KNOB_MAP, 1, 2 * n}, {CMD_KNOB_MAP, 0, 2 * n}, {CMD_KEY_MAP, 0, 20 * n}, {CMD_KEY_MAP, 1, 20 * n},
        {CMD_CONFIG, 1, n},
    };
    EXPECT_EQ(Writes(), expected);
    EXPECT_NE(IniTag(0), 1111);
    EXPECT_NE(IniTag(1), 2222);
    EXPECT_NE(IniTag(2), 3333);
    EXPECT_EQ(IniTag(3), 4444);
    EXPECT_EQ(DeviceTag(0), IniTag(0));   // only the written slot's tag is sent
    EXPECT_EQ(DeviceTag(1), 0);
    EXPECT_EQ(Page().allSlotsChanged, 0);
}

TEST_F(ApplyWorkerTest, WritesTheDeviceDidNotTakeRenewNoTagAndTheNextFullApplyWritesAgain) {
    // Equal tags: without the failure the device would look up to date.
    emu.Modify(keyboard, [](emulator::DeviceState& s) { s.tags[0] = 1111; });
    emu.SetFaults(keyboard, [] {
        emulator::Faults f;
        f.failSetFeature = true;
        return f;
    }());
    SendMessage(hwnd, WM_KeyboardWrite, 9, 0);   // a lighting change that is lost
    WaitForApply();
    EXPECT_EQ(DeviceTag(0), 1111);
    EXPECT_EQ(IniTag(0), 0);   // out of step with the device on purpose
    // The user is told, once, in the program's own box.
    const std::wstring told =
        L"The settings could not be written to the keyboard. They will be written at the next connection.";
    EXPECT_EQ(FailureBoxes(told), 1);
    SendMessage(hwnd, WM_KeyboardWrite, 9, 0);   // lost again
    WaitForApply();
    EXPECT_EQ(FailureBoxes(told), 1);

    emu.SetFaults(keyboard, emulator::Faults{});
    emu.ClearTrace(keyboard);
    SendMessage(hwnd, WM_KeyboardWrite, 0x80, 0);
    WaitForApply();
    EXPECT_EQ(Writes().size(), 9u);   // the whole slot
    EXPECT_NE(IniTag(0), 0);
    EXPECT_EQ(IniTag(0), DeviceTag(0));
}

// Runs the worker as WaitForApply does, calling during once per pass while
// it runs (on this thread, between the worker's calls to it).
void ServeWhileApplying(CZelMainWnd* wnd, const std::function<void()>& during) {
    for (long i = 0; i < 200000000L && wnd->keyboardPage.applyBusy; ++i) {
        during();
        PumpMessages();
        std::this_thread::yield();
    }
}

TEST_F(ApplyWorkerTest, TheSlotMatchesNoSavedTagFromItsFirstContentReportUntilTheWholeWriteSucceeded) {
    ASSERT_EQ(IniTag(0), 1111);
    bool oldTagOverNewContent = false;
    SendMessage(hwnd, WM_KeyboardWrite, 0x80, 0);
    ServeWhileApplying(wnd, [&] {
        const auto writes = Writes();
        const bool content = std::any_of(writes.begin(), writes.end(), [](const Group& g) { return g.command == CMD_KEY_MAP; });
        // A crash now would leave the old tag claiming a half-written slot.
        if (content && IniTag(0) == 1111) oldTagOverNewContent = true;
    });
    WaitForApply();
    EXPECT_FALSE(oldTagOverNewContent);
    EXPECT_NE(IniTag(0), 0);
    EXPECT_EQ(IniTag(0), DeviceTag(0));
}

TEST_F(ApplyWorkerTest, ASlotSwitchOnTheKeyboardDuringAWriteRenewsNoTagAndIsAppliedAfterIt) {
    SendMessage(hwnd, WM_KeyboardWrite, 0x80, 0);
    bool switched = false;
    ServeWhileApplying(wnd, [&] {
        if (switched) return;
        const auto writes = Writes();
        if (std::none_of(writes.begin(), writes.end(), [](const Group& g) { return g.command == CMD_KEY_MAP; })) return;
        // The user presses the keyboard's second-profile key in the middle of the write.
        emu.Modify(keyboard, [](emulator::DeviceState& st) { st.currentProfile = 1; });
        SendMessage(hwnd, WM_DeviceProfile, 314, 0);
        switched = true;
    });
    WaitForApply();
    ASSERT_TRUE(switched);
    // The first slot may hold part of either write: its saved tag 0 matches nothing.
    EXPECT_EQ(IniTag(0), 0);
    // The switch came after the worker: the second slot is the page's and was written whole.
    EXPECT_EQ(Page().currentSlot, 1);
    EXPECT_NE(IniTag(1), 0);
    EXPECT_EQ(IniTag(1), DeviceTag(1));
    EXPECT_FALSE(Page().deviceSwitchedDuringApply);
}

TEST_F(ApplyWorkerTest, AKeyboardPluggedInAgainDuringItsWriteGetsTheWholeConfigurationAfterIt) {
    // What a write that is not cut short leaves on the device.
    SendMessage(hwnd, WM_KeyboardWrite, 0x80, 0);
    WaitForApply();
    const emulator::ProfileState whole = emu.Snapshot(keyboard).profiles[0];
    emu.FactoryReset(keyboard);

    // The cable comes out in the middle of the key map and goes back in while
    // the worker still runs.
    emu.SetFaults(keyboard, [] {
        emulator::Faults f;
        f.removeAfterPackets = 20;
        return f;
    }());
    SendMessage(hwnd, WM_KeyboardWrite, 0x80, 0);
    bool replugged = false;
    ServeWhileApplying(wnd, [&] {
        if (replugged || emu.IsPlugged(keyboard)) return;
        emu.Plug(keyboard);   // the removal's notification first, then the arrival's
        replugged = true;
        EXPECT_EQ(Page().applyBusy, 1);
    });
    WaitForApply();
    ASSERT_TRUE(replugged);

    const emulator::DeviceState device = emu.Snapshot(keyboard);
    EXPECT_EQ(device.profiles[0].keyMap, whole.keyMap);
    EXPECT_EQ(device.profiles[0].knobMap, whole.knobMap);
    EXPECT_EQ(device.profiles[0].led, whole.led);
    EXPECT_NE(IniTag(0), 0);
    EXPECT_EQ(IniTag(0), DeviceTag(0));
}

TEST_F(ApplyWorkerTest, ARequestDuringAnApplyIsWrittenAfterIt) {
    SendMessage(hwnd, WM_KeyboardWrite, 0x80, 0);
    ASSERT_EQ(Page().applyBusy, 1);
    SendMessage(hwnd, WM_KeyboardWrite, 9, 0);   // lighting, while the full write runs
    WaitForApply();
    const std::vector<Group> writes = Writes();
    ASSERT_GE(writes.size(), 2u);
    const std::vector<Group> tail(writes.end() - 2, writes.end());
    EXPECT_EQ(tail, (std::vector<Group>{{CMD_LED, 0, 2 * times}, {CMD_CONFIG, 1, times}}));
    EXPECT_EQ(writes.size(), 11u);   // the full write, then the lighting
    EXPECT_EQ(IniTag(0), DeviceTag(0));
    EXPECT_EQ(Page().rememberedWriteTypes, 0);
}

TEST_F(ApplyWorkerTest, TheFirstFullApplyFollowsTheDevicesProfileOnce) {
    struct Case {
        const char* what;
        bool answers;
        int pageSlot;
        int expectedSlot;
        bool writes;
    };
    const Case cases[] = {
        // The device is on profile 1, which it holds: the page moves there and
        // reads the lighting back instead of writing.
        {"device answers", true, 0, 1, false},
        // No answer says nothing about the device's profile: the page keeps its
        // slot, and a failed tag read forces the write.
        {"no answer", false, 1, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        emu.ClearTrace(keyboard);
        diagnostics.Clear();
        emu.Modify(keyboard, [](emulator::DeviceState& s) {
            s.currentProfile = 1;
            s.tags[1] = 2222;
            s.Current().led[0] = 0x84;                                  // mode code of mode 3
            s.Current().led[emulator::proto::kLedRecordSize * 4 + 3] = 0x05;   // its colour mask
        });
        IniWriteString(FeatureIni(), L"RANDOM", L"Profile1", L"2222");
        Page().model.randomTags[1] = 2222;
        Page().model.radioColorMode[1] = 3;
        emulator::Faults f;
        f.zeroLengthAnswers = c.answers ? 0 : -1;
        emu.SetFaults(keyboard, f);
        Page().currentSlot = c.pageSlot;
        Page().followDeviceSlot = 1;
        SendMessage(hwnd, WM_KeyboardWrite, 0x80, c.pageSlot);
        WaitForApply();

        EXPECT_EQ(Page().currentSlot, c.expectedSlot);
        EXPECT_EQ(Page().model.curProfile, c.expectedSlot);
        EXPECT_EQ(Page().followDeviceSlot, 0);
        // The slot options show the slot the page is on.
        EXPECT_TRUE(static_cast<COptionUI*>(wnd->GetPaintManager().FindControl(L"DefaultProfile1"))->IsSelected());
        EXPECT_EQ(Writes().empty(), !c.writes);
        if (!c.writes) {
            EXPECT_EQ(Page().currentLedMode, 3);
            auto* modes = static_cast<IListOwnerUI*>(wnd->GetPaintManager().FindControl(L"btn_KBLed_LedMode")->GetInterface(L"IListOwner"));
            EXPECT_EQ(modes->GetCurSel(), 3);
            const auto& colours = Page().model.ledSets[1][3].colors;
            for (int i = 0; i < LED_COLOR_SLOTS; ++i) EXPECT_EQ(colours[static_cast<size_t>(i)].enabled, i == 2 ? 1 : 0) << i;
            EXPECT_EQ(IniTag(1), 2222);
        }
        emu.SetFaults(keyboard, emulator::Faults{});
    }

    // Used up: the next full apply with equal tags reads nothing back.
    emu.ClearTrace(keyboard);
    diagnostics.Clear();
    SendMessage(hwnd, WM_KeyboardWrite, 0x80, 1);
    WaitForApply();
    EXPECT_EQ(Reads(), 2);
    EXPECT_FALSE(Called("KeyboardPage::SelectLedMode 3"));
}

} // namespace

// The device plays the macro a key is bound to until the key is written again.
TEST_F(ApplyWorkerTest, AMacroThatGoesWhileKeysAreBoundToItLeavesTheDeviceAtOnce) {
    MacroStore& store = wnd->macroPage.store;
    ASSERT_FALSE(store.groups.empty());
    ASSERT_FALSE(store.groups[0].macros.empty());
    const std::wstring grp = store.groups[0].grpGuid, mac = store.groups[0].macros[0].macroGuid;
    const auto keyMap = [&] { return emu.Snapshot(keyboard).profiles[0].keyMap; };

    SendMessage(hwnd, WM_KeyboardWrite, 0x80, 0);
    WaitForApply();
    const auto unbound = keyMap();
    for (int slot : {0, 1}) {
        KeyRecord& a = Page().model.keyMaps[static_cast<size_t>(slot)].at(L"btn_KBKey_A");
        a.kbKey = KEYCODE_MACRO;
        a.grpGuid = grp;
        a.macGuid = mac;
        a.memMacId = 1;
        Page().model.macroMemLists[static_cast<size_t>(slot)] = {MacroMemoryEntry{1, grp, mac, 1}};
    }
    Page().model.randomTags[0] = 1;   // the device holds another configuration
    IniWriteString(FeatureIni(), L"RANDOM", L"Profile0", L"1");
    SendMessage(hwnd, WM_KeyboardWrite, 0x80, 0);
    WaitForApply();
    ASSERT_NE(keyMap(), unbound);

    store.DeleteMacro(0, 0);
    store.NotifyMacroRemoved(grp, mac);   // as the macro page does
    PumpMessages();
    WaitForApply();
    EXPECT_EQ(keyMap(), unbound);              // the current slot is written at once
    EXPECT_EQ(IniTag(0), DeviceTag(0));
    EXPECT_EQ(IniTag(1), 0);                   // the other one when it is next current
}
