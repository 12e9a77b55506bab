#include "device/MacroImage.h"
#include "macro/MacroBudget.h"
#include "macro/MacroPage.h"
#include "macro/MacroRecorder.h"
#include "macro/MacroTestData.h"
#include "messages/CustomMessages.h"
#include "platform/Window.h"
#include "support/FakeKeySource.h"
#include "support/TestHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using macrotest::Event;

namespace {

constexpr int A = 0x1E, B = 0x30, C = 0x2E, D = 0x20, E = 0x12, F = 0x21, G = 0x22, H = 0x23, I = 0x17;
constexpr int RCTRL = 0xE01D, MUTE = 0xE020;
constexpr UINT DN = WM_KEYDOWN, UP = WM_KEYUP, SDN = WM_SYSKEYDOWN, SUP = WM_SYSKEYUP;

struct Key {
    std::uint32_t afterMs;   // pause before the key
    int scan;
    UINT message;
    std::wstring result;
};

std::vector<Event> Recorded(const MacroStore& s) {
    std::vector<Event> events;
    for (int i = 0; i < s.recordedCount; ++i) {
        const MacroData& d = s.editMacro.data;
        events.push_back({d.macVal[i], d.macSta[i], d.macDly[i], d.extVal[i][0], d.extVal[i][1]});
    }
    return events;
}

// The values that outlive a recording start from a known state in each test.
class Recorder : public ::testing::Test {
protected:
    void SetUp() override {
        lastKeyScan = 0;
        lastKeyMessage = 0;
        lastKeyTime = UtcMillisOfDay();
        lastKeySourceTime.reset();
    }
    platform::ScopedVirtualClock clock;
};

} // namespace

TEST_F(Recorder, KeySequencesGiveTheirEvents) {
    struct Case {
        const char* name;
        std::vector<Key> keys;
        std::vector<Event> events;
    };
    const std::vector<Case> cases = {
        {"a held key repeats once down",
         {{0, A, DN, L"A"}, {30, A, DN, L"Error"}, {30, A, DN, L"Error"}, {40, A, UP, L"A"}},
         {{4, 1, 100}, {4, 2, 20}}},
        {"overlapping keys",
         {{0, A, DN, L"A"}, {10, B, DN, L"B"}, {20, A, UP, L"A"}, {30, B, UP, L"B"}},
         {{4, 1, 10}, {5, 1, 20}, {4, 2, 30}, {5, 2, 20}}},
        {"release of a key pressed before the recording",
         {{0, B, UP, L"Error"}, {50, A, DN, L"A"}, {60, A, UP, L"A"}},
         {{4, 1, 60}, {4, 2, 20}}},
        {"system key messages count as downs and ups",
         {{0, A, SDN, L"A"}, {5, A, SDN, L"Error"}, {5, A, SUP, L"A"}},
         {{4, 1, 10}, {4, 2, 20}}},
        {"extended key through its E0 code",
         {{0, RCTRL, DN, L"R-Ctrl"}, {15, RCTRL, UP, L"R-Ctrl"}},
         {{228, 1, 15}, {228, 2, 20}}},
        {"a key without a usage is not recorded",
         {{0, MUTE, DN, L"Error"}, {5, A, DN, L"A"}, {5, MUTE, UP, L"Error"}, {5, A, UP, L"A"}},
         {{4, 1, 10}, {4, 2, 20}}},
        {"a second down of a held key is refused",
         {{0, A, DN, L"A"}, {5, B, DN, L"B"}, {5, A, DN, L"Error"}, {5, A, UP, L"A"}},
         {{4, 1, 5}, {5, 1, 10}, {4, 2, 20}}},
        {"eight keys held, the ninth refused",
         {{0, A, DN, L"A"}, {1, B, DN, L"B"}, {1, C, DN, L"C"}, {1, D, DN, L"D"}, {1, E, DN, L"E"},
          {1, F, DN, L"F"}, {1, G, DN, L"G"}, {1, H, DN, L"H"}, {1, I, DN, L"Error"}, {1, A, UP, L"A"},
          {1, I, DN, L"I"}},
         {{4, 1, 1}, {5, 1, 1}, {6, 1, 1}, {7, 1, 1}, {8, 1, 1}, {9, 1, 1}, {10, 1, 1}, {11, 1, 2},
          {4, 2, 1}, {12, 1, 20}}},
        {"a long pause is capped",
         {{0, A, DN, L"A"}, {120000, A, UP, L"A"}},
         {{4, 1, 50000}, {4, 2, 20}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MacroStore store;
        lastKeyScan = 0;
        lastKeyMessage = 0;
        for (const Key& k : c.keys) {
            clock->Advance(k.afterMs);
            EXPECT_EQ(store.RecordKeyEvent(k.scan, k.message), k.result) << std::hex << k.scan << " " << k.message;
        }
        EXPECT_EQ(Recorded(store), c.events);
        EXPECT_EQ(store.lastRecordedIndex, store.recordedCount - 1);
    }
}

TEST_F(Recorder, PauseAcrossMidnightIsMeasuredThroughTheDayChange) {
    MacroStore store;
    clock->Advance(MS_PER_DAY - UtcMillisOfDay() - 700);   // 23:59:59.300
    store.RecordKeyEvent(A, DN);
    clock->Advance(1500);
    store.RecordKeyEvent(A, UP);
    clock->Advance(MS_PER_DAY - 1000);   // almost a day later, the same time of day minus a second
    store.RecordKeyEvent(B, DN);
    EXPECT_EQ(Recorded(store), (std::vector<Event>{{4, 1, 1500}, {4, 2, 50000}, {5, 1, 20}}));
}

TEST_F(Recorder, LastAcceptedKeyOutlivesTheRecording) {
    MacroStore first;
    first.RecordKeyEvent(A, DN);
    MacroStore next;
    EXPECT_EQ(next.RecordKeyEvent(A, DN), L"Error");
    EXPECT_EQ(next.recordedCount, 0);
    EXPECT_EQ(next.RecordKeyEvent(B, DN), L"B");
}

TEST_F(Recorder, StopsAtTheBudgetAndTheMacroStillFitsTheDevice) {
    // Pauses of 200 ms cost the long form, so the budget ends the recording early.
    for (std::uint32_t pause : {20u, 200u}) {
        SCOPED_TRACE(pause);
        MacroStore store;
        lastKeyScan = 0;
        lastKeyMessage = 0;
        std::wstring result;
        for (int n = 0; n < 600 && result != L"Over"; ++n) {
            clock->Advance(pause);
            result = store.RecordKeyEvent(A, n % 2 ? UP : DN);
        }
        ASSERT_EQ(result, L"Over");
        store.StopRecording(0, 0);
        const MacroData& d = store.editMacro.data;
        EXPECT_EQ(d.num, store.recordedCount);   // the crossing event stays
        std::vector<std::uint8_t> image;
        EXPECT_TRUE(EncodeMacroImage(d, image));
        EXPECT_EQ(static_cast<int>(image.size()), MacroEstimatedImageSize(d));
        MacroData shorter = d;
        shorter.num = static_cast<std::uint16_t>(d.num - 2);
        EXPECT_FALSE(MacroExceedsDeviceBudget(shorter));
    }
}

// --- The hook and the page ----------------------------------------------------------

namespace {

// Hands key messages to the page as the main window does.
class KeyTarget : public IMessageHandler {
public:
    explicit KeyTarget(MacroPage& page) : page_(page) {}
    LRESULT HandleWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM lParam) override {
        TNotifyUI n;
        n.sType = L"Recording_KeyUp";
        n.wParam = wParam;
        n.lParam = lParam;
        if (msg == WM_RecordTabKey) {
            n.wParam = 9;
            page_.OnRecordedKey(n, WM_KEYDOWN);
        } else if (msg == WM_KEYDOWN || msg == WM_KEYUP || msg == WM_SYSKEYDOWN || msg == WM_SYSKEYUP) {
            page_.OnRecordedKey(n, msg);
        }
        return 0;
    }
private:
    MacroPage& page_;
};

platform::KeyEventRecord Rec(int scan, bool extended = false, UINT vk = 0) { return {vk, scan, extended, 0}; }

class RecordingPage : public Recorder {
protected:
    void SetUp() override {
        Recorder::SetUp();
        MacroEntry bound;
        bound.macroName = L"M";
        bound.data = macrotest::Record({{0x07, 1, 20}, {0x07, 2, 20}}, 5);
        bound.data.rptType = CycleUntilClick;
        bound.bindKeys = 1;
        page.store.groups = {MacroGroup{L"G0", L"Group", {bound}}};
        page.store.RebuildMacroJson();
        page.store.SelectMacro(0, 0);
        page.currentGroup = 0;
        page.currentMacro = 0;
        window = CreatePlatformWindow(&target, L"RecordTarget", L"record target");
        g_macroHookWnd = window;
    }
    void TearDown() override {
        if (page.store.recordHook) platform::RemoveKeyboardHook(page.store.recordHook);
        DestroyWindow(window);
        g_macroHookWnd = nullptr;
    }
    // Presses and releases each key, 50 ms apart, the loop running in between.
    void Type(std::initializer_list<platform::KeyEventRecord> keys) {
        for (const auto& k : keys) {
            for (UINT m : {WM_KEYDOWN, WM_KEYUP}) {
                clock->Advance(50);
                EXPECT_TRUE(platform::InjectKeyEvent(m, k));
                PumpMessages();
            }
        }
    }
    const MacroEntry& Stored() const { return page.store.groups[0].macros[0]; }

    testsupport::TempProgramFolder folder{false};
    platform::DiagnosticsCapture diagnostics;
    MacroPage page;
    KeyTarget target{page};
    HWND window = nullptr;
};

} // namespace

TEST_F(RecordingPage, RecordButtonRecordsThroughTheHookAndStoresOnSecondClick) {
    page.StartRecording();
    ASSERT_TRUE(page.IsRecording());
    ASSERT_NE(page.store.recordHook, nullptr);
    EXPECT_EQ(page.store.editMacro.data.num, 0);
    Type({Rec(0x0F, false, 9), Rec(0x1D, true)});
    // The AltGr fake Ctrl is eaten; a Tab released before the loop ran still comes after its press.
    EXPECT_TRUE(platform::InjectKeyEvent(WM_SYSKEYDOWN, Rec(RECORD_FAKE_CTRL_SCAN)));
    clock->Advance(50);
    EXPECT_TRUE(platform::InjectKeyEvent(WM_KEYDOWN, Rec(0x0F, false, 9)));
    clock->Advance(50);
    EXPECT_TRUE(platform::InjectKeyEvent(WM_KEYUP, Rec(0x0F, false, 9)));
    ASSERT_EQ(page.rows.size(), 6u);   // one row per accepted key
    EXPECT_EQ(page.rows[4].text, L"Tab");
    page.StartRecording();
    EXPECT_FALSE(page.IsRecording());
    EXPECT_EQ(page.store.recordHook, nullptr);
    EXPECT_EQ(platform::InstalledKeyboardHookCount(), 0);
    const MacroData& d = Stored().data;
    EXPECT_EQ(d, macrotest::Record({{43, 1, 50}, {43, 2, 50}, {228, 1, 50}, {228, 2, 100}, {43, 1, 0}, {43, 2, 20}}));
    EXPECT_EQ(page.bindingsChanged, 1);
    EXPECT_FALSE(platform::InjectKeyEvent(WM_KEYDOWN, Rec(A)));   // the keyboard is the system's again
}

TEST_F(RecordingPage, LoopOptionIndexBecomesTheModeWithOneRepeat) {
    page.StartRecording();
    EXPECT_EQ(page.store.editMacro.data.rptType, 2);   // no option selected
    Type({Rec(A)});
    page.CancelRecording();
    EXPECT_FALSE(page.IsRecording());
    EXPECT_EQ(MacroCycleModeOf(Stored().data.rptType), CycleTimes);
    EXPECT_EQ(Stored().data.macRpt, 1);
    EXPECT_EQ(Stored().data.num, 2);
}

TEST_F(RecordingPage, OverStopsInsideTheHookAndWarns) {
    page.StartRecording();
    for (int n = 0; n < 600 && page.IsRecording(); ++n) {
        clock->Advance(200);
        platform::InjectKeyEvent(n % 2 ? WM_KEYUP : WM_KEYDOWN, Rec(A));
    }
    EXPECT_FALSE(page.IsRecording());
    EXPECT_EQ(platform::InstalledKeyboardHookCount(), 0);
    std::vector<std::uint8_t> image;
    EXPECT_TRUE(EncodeMacroImage(Stored().data, image));
}

TEST_F(RecordingPage, WithoutASelectedMacroNothingStarts) {
    page.currentMacro = -1;
    page.StartRecording();
    EXPECT_FALSE(page.IsRecording());
    EXPECT_EQ(page.store.recordHook, nullptr);
}

TEST_F(RecordingPage, HookPassesOnWhatItDoesNotTake) {
    int older = 0;
    platform::HHOOK first = platform::InstallKeyboardHook([&](int, UINT, const platform::KeyEventRecord&) -> LRESULT {
        ++older;
        return 0;
    });
    page.StartRecording();
    EXPECT_FALSE(platform::InjectKeyEvent(WM_KEYDOWN, Rec(A), -1));   // negative code
    g_macroHookWnd = nullptr;
    EXPECT_FALSE(platform::InjectKeyEvent(WM_KEYDOWN, Rec(A)));        // no target window
    EXPECT_EQ(older, 2);
    // The capture hook posts, and only while the step editor's window exists.
    platform::HHOOK capture = platform::InstallKeyboardHook(MacroModifyHookProc);
    EXPECT_FALSE(platform::InjectKeyEvent(WM_KEYDOWN, Rec(B)));
    EXPECT_EQ(older, 3);
    SetWindowTitle(window, MACRO_MODIFY_WINDOW_TITLE);
    EXPECT_TRUE(platform::InjectKeyEvent(WM_KEYDOWN, Rec(B)));
    EXPECT_EQ(page.store.recordedCount, 0);   // not yet delivered
    PumpMessages();
    EXPECT_EQ(page.store.recordedCount, 1);
    EXPECT_EQ(older, 3);
    platform::RemoveKeyboardHook(capture);
    platform::RemoveKeyboardHook(first);
}

TEST_F(RecordingPage, KeysStampedByTheDesktopArePausedByTheirOwnTimes) {
    // The loop reads the keys late and all at once; their times say when they came.
    // The times run over the 32-bit wrap, and the posted Tab keeps its own.
    auto at = [](int scan, std::uint32_t time) {
        platform::KeyEventRecord r = Rec(scan);
        r.time = time;
        r.hasTime = true;
        return r;
    };
    page.StartRecording();
    const std::uint32_t t0 = 0xFFFFFF00u;
    const std::pair<UINT, platform::KeyEventRecord> keys[] = {
        {WM_KEYDOWN, at(A, t0)},           {WM_KEYUP, at(A, t0 + 130)},
        {WM_KEYDOWN, at(0x0F, t0 + 200)},  {WM_KEYUP, at(0x0F, t0 + 207)},
        {WM_SYSKEYDOWN, at(B, t0 + 500)},  {WM_SYSKEYUP, at(B, t0 + 540)},
    };
    for (const auto& [message, record] : keys) {
        clock->Advance(1);
        EXPECT_TRUE(platform::InjectKeyEvent(message, record));
    }
    // A key without a time of its own is measured by the clock again.
    clock->Advance(90);
    EXPECT_TRUE(platform::InjectKeyEvent(WM_KEYDOWN, Rec(A)));
    page.StartRecording();
    EXPECT_EQ(Stored().data, macrotest::Record({{4, 1, 130}, {4, 2, 70}, {43, 1, 7}, {43, 2, 293}, {5, 1, 40},
                                                {5, 2, 90}, {4, 1, 20}}));
}

TEST_F(RecordingPage, ARecordingStartsOnlyWithTheKeyboardAndGivesItBack) {
    testsupport::FakeKeySource source;
    std::vector<std::wstring> boxes;
    page.services.messageBox = [&](HWND, const CDuiString&, const CDuiString& text, int, const CDuiString&,
                                   const CDuiString&) {
        boxes.push_back(text.str());
        return 1;
    };
    const MacroData before = Stored().data;

    source.free = false;
    page.StartRecording();
    EXPECT_FALSE(page.IsRecording());
    EXPECT_EQ(page.store.recordHook, nullptr);
    EXPECT_EQ(boxes, (std::vector<std::wstring>{L"Another program holds the keyboard, so no keys can be taken now."}));
    EXPECT_EQ(Stored().data, before);

    source.free = true;
    page.StartRecording();
    EXPECT_TRUE(page.IsRecording());
    Type({Rec(A)});
    page.StartRecording();
    EXPECT_EQ((std::pair{source.starts, source.stops}), (std::pair{2, 1}));
    EXPECT_EQ(Stored().data.num, 2);
}
