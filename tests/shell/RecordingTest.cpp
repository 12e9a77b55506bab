// A macro recording through the main window: the hook hands each key to it, and
// its page records into the selected macro.
#include "macro/MacroRecorder.h"
#include "shell/MainWindowFixture.h"

using shelltest::MainWindowFixture;

namespace {

// Records a macro from injected keys on the virtual clock: OpenWithMacro prepares one selected
// macro, Key feeds the hook, and the tests read the page's store once recording has stopped or
// been cancelled.
class RecordingTest : public MainWindowFixture {
protected:
    // Fills the store directly instead of through the page's controls. The macro starts with num 3
    // and macRpt 4, while a recording of one keystroke gives 2 and 1, so leftover values cannot
    // satisfy the checks.
    CZelMainWnd& OpenWithMacro() {
        CZelMainWnd& w = Open();
        MacroPage& page = w.macroPage;
        MacroEntry m;
        m.macroName = L"M";
        m.data.num = 3;
        m.data.macRpt = 4;
        page.store.groups = {MacroGroup{L"G0", L"Group", {m}}};
        page.store.RebuildMacroJson();
        page.store.SelectMacro(0, 0);
        page.currentGroup = 0;
        page.currentMacro = 0;
        lastKeyScan = 0;
        return w;
    }
    // Time moves on before the key is injected, so successive calls lie 40 ms apart. The pump
    // afterwards lets the window handle what the hook handed it before the test goes on.
    void Key(UINT message, int scan) {
        clock->Advance(40);
        EXPECT_TRUE(platform::InjectKeyEvent(message, {0, scan, false, 0}));
        PumpMessages();
    }
    bool RecordChecked() { return static_cast<COptionUI*>(Control(L"btn_Macro_Record"))->IsSelected(); }
};

} // namespace

TEST_F(RecordingTest, KeysReachTheMainWindowAndTheLoopOptionIsKept) {
    CZelMainWnd& w = OpenWithMacro();
    EXPECT_EQ(g_macroHookWnd, hwnd);
    // The false keeps the option from raising its notification, so StartRecording has to find the
    // loop choice in the control itself.
    static_cast<COptionUI*>(Control(L"opt_Macro_CycleUntilClick"))->Selected(true, false);
    w.macroPage.StartRecording();
    ASSERT_TRUE(w.macroPage.IsRecording());
    EXPECT_TRUE(RecordChecked());
    Key(WM_KEYDOWN, 0x1E);
    Key(WM_KEYDOWN, 0x1E);   // repeat
    Key(WM_KEYUP, 0x1E);

    // A layout change while recording shows every event so far.
    static_cast<CTabLayoutUI*>(Control(L"tab_main"))->SelectItem(1, false);
    Send(WM_INPUTLANGCHANGE, 0, 0);
    // Three key messages give two events: the repeated key-down is dropped.
    EXPECT_EQ(w.macroPage.store.editMacro.data.num, 2);
    EXPECT_EQ(w.macroPage.store.editMacro.data.macRpt, 1);

    w.macroPage.StopRecording(0);
    EXPECT_FALSE(RecordChecked());
    const MacroData& d = w.macroPage.store.groups[0].macros[0].data;
    EXPECT_EQ(d.num, 2);
    // The key goes down at 40 ms, repeats at 80 and comes up at 120, so the first delay is 120 -
    // 40 = 80. Scan 0x1E is stored as 4, and the states 1 and 2 are down and up.
    EXPECT_EQ((std::vector<int>{d.macVal[0], d.macSta[0], int(d.macDly[0]), d.macSta[1], int(d.macDly[1])}),
              (std::vector<int>{4, 1, 80, 2, 20}));
    EXPECT_EQ(MacroCycleModeOf(d.rptType), CycleUntilClick);
    EXPECT_EQ(d.macRpt, 1);
    EXPECT_EQ(platform::InstalledKeyboardHookCount(), 0);
}

TEST_F(RecordingTest, CycleTimesShowsOneRepeatWhileRecording) {
    CZelMainWnd& w = OpenWithMacro();
    auto* times = Control(L"Edit_Macro_Time");
    // Starts from a count other than 1 in a hidden field, so both the reset to 1 and the showing
    // must come from StartRecording.
    times->SetText(L"7");
    times->SetVisible(false);
    w.macroPage.StartRecording();   // no option selected: times
    EXPECT_TRUE(static_cast<COptionUI*>(Control(L"opt_Macro_CycleTimes"))->IsSelected());
    EXPECT_EQ(times->GetText(), L"1");
    EXPECT_TRUE(times->IsOwnVisible());
    w.macroPage.CancelRecording();
    EXPECT_FALSE(w.macroPage.IsRecording());
    // Cancelling has to remove the hook just as stopping does.
    EXPECT_EQ(platform::InstalledKeyboardHookCount(), 0);
}
