// The preferences window opened from the main window: each change reaches
// res/Set.ini, the main window and, for the mouse's options, the emulated mouse;
// the window opened again shows what was saved.
#include "messages/CustomMessages.h"
#include "platform/Ini.h"
#include "platform/Process.h"
#include "shell/DpiPopup.h"
#include "shell/MainWindowFixture.h"
#include "shell/PopupTestSupport.h"
#include "support/UiDriver.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using popuptest::CountPopups;
using popuptest::FindPopup;
using shelltest::LoopProbe;
using shelltest::MainWindowFixture;
using testsupport::UiDriver;

class SettingTest : public MainWindowFixture {
protected:
    void TearDown() override {
        MainWindowFixture::TearDown();
        EXPECT_EQ(CountPopups(L"setting"), 0);
    }
    CZelMainWnd& OpenWithMouse() {
        env.UseLine(emulator::ProductLine::Mouse);
        mouse = env.AddDevelopmentDevices().first;   // by cable: the current device
        env.emu.Modify(mouse, [](emulator::DeviceState& s) { s.chargeCount = 17; });
        env.emu.Plug(mouse);
        CZelMainWnd& w = Open();
        WaitForMouseApply();
        WaitForKeyboardApply();
        return w;
    }
    std::wstring Ini(const wchar_t* section, const wchar_t* key) {
        return IniReadString((env.folder / "res" / "Set.ini").wstring(), section, key, L"<none>");
    }
    // Clicks "btn_set" and runs the steps one by one inside the window's modal
    // loop, each once the mouse has no write running; the last one closes it.
    void WithSettings(std::vector<std::function<void(CPaintManagerUI&)>> steps) {
        size_t next = 0;
        bool seen = false;
        LoopProbe probe([&](int pass) {
            CPaintManagerUI* pm = FindPopup(L"setting");
            if (!pm) return pass > 100000;
            // Its "windowinit" is queued ahead of the next pass.
            if (!seen) return !(seen = true);
            if (wnd->mousePage.applying) return false;
            if (next < steps.size()) steps[next++](*pm);
            return next == steps.size();
        });
        ASSERT_TRUE(UiDriver(wnd->GetPaintManager()).Click(L"btn_set"));   // returns once it has closed
        PumpMessages();
        EXPECT_EQ(next, steps.size());
        EXPECT_EQ(CountPopups(L"setting"), 0);
        EXPECT_FALSE(Control(L"tranWnd_setting")->IsVisible());
        WaitForMouseApply();
    }
    static void Click(CPaintManagerUI& pm, const wchar_t* name) { EXPECT_TRUE(UiDriver(pm).Click(name)) << name; }
    static void Type(CPaintManagerUI& pm, const wchar_t* edit, const std::wstring& text) {
        UiDriver d(pm);
        ASSERT_TRUE(d.Click(edit));
        d.Type(std::wstring(pm.FindControl(edit)->GetText().GetLength(), L'\b') + text + L"\r");
    }
    static bool Selected(CPaintManagerUI& pm, const wchar_t* name) {
        return static_cast<COptionUI*>(pm.FindControl(name))->IsSelected();
    }

    int mouse = -1;
};

TEST_F(SettingTest, TheMouseOptionsReachTheFileTheMainWindowAndTheMouse) {
    CZelMainWnd& w = OpenWithMouse();
    ASSERT_EQ(w.devicePresent, 1);
    std::wstring charge;
    WithSettings({
        [&](CPaintManagerUI& pm) {
            charge = pm.FindControl(L"ChargeCntLabel")->GetText().str();
            Click(pm, L"opt_more");
            Type(pm, L"Edit_Sleep_Time", L"25");
        },
        [&](CPaintManagerUI& pm) { Click(pm, L"intell_save_power"); },
        [&](CPaintManagerUI& pm) { Click(pm, L"StraightLineCorrection"); },
        [&](CPaintManagerUI& pm) { Click(pm, L"opt_LODHeight_High"); },
        [&](CPaintManagerUI& pm) { Type(pm, L"Edit_PD_Time", L"45"); },
        [&](CPaintManagerUI& pm) { Click(pm, L"btn_close"); },
    });
    EXPECT_EQ(charge, L"17");   // read from the mouse as the window opened

    EXPECT_EQ(Ini(L"Set", L"SleepTime"), L"25");
    EXPECT_EQ(Ini(L"Set", L"SavePowerSelect"), L"1");
    EXPECT_EQ(Ini(L"Set", L"StraightLineCorrectEn"), L"1");
    EXPECT_EQ(Ini(L"Set", L"RippleCtrlEn"), L"0");
    EXPECT_EQ(Ini(L"Set", L"LODHeight"), L"1");
    EXPECT_EQ(Ini(L"Set", L"PDTime"), L"45");

    const MouseDataModel& m = w.mousePage.model;
    EXPECT_EQ(m.sleepTime, 25);
    EXPECT_EQ(m.savePowerSelect, 1);
    EXPECT_EQ(m.straightLineCorrect, 1);
    EXPECT_EQ(m.lodHeight, 1);
    EXPECT_EQ(m.powerDownTime, 45);

    const emulator::DeviceState s = env.emu.Snapshot(mouse);
    EXPECT_EQ(s.sleepSeconds, 25 * 60);
    EXPECT_EQ(s.configByte5, 1);   // straight-line correction on, ripple control off
    EXPECT_EQ(s.configByte6, s.chipId == 6 ? 2 : 3);   // the high lift-off of this sensor
    EXPECT_NE(s.Current().led[0] & 0x40, 0);   // power saving rides on the lighting mode

    // Opened again, the window shows what was saved.
    WithSettings({[&](CPaintManagerUI& pm) {
                      EXPECT_EQ(pm.FindControl(L"Edit_Sleep_Time")->GetText().str(), L"25");
                      EXPECT_EQ(pm.FindControl(L"Value_PD_Time")->GetText().str(), L"45");
                      EXPECT_TRUE(Selected(pm, L"intell_save_power"));
                      EXPECT_TRUE(Selected(pm, L"StraightLineCorrection"));
                      EXPECT_FALSE(Selected(pm, L"RippleControlEn"));
                      EXPECT_TRUE(Selected(pm, L"opt_LODHeight_High"));
                  },
                  [&](CPaintManagerUI& pm) { Click(pm, L"btn_close"); }});
}

TEST_F(SettingTest, TheLanguageTheCloseChoiceAndTheDpiPopupReachTheMainWindow) {
    CZelMainWnd& w = OpenWithMouse();
    ASSERT_EQ(Control(L"btn_kb")->GetText().str(), L"Keyboard");
    WithSettings({
        [&](CPaintManagerUI& pm) {
            EXPECT_TRUE(UiDriver(pm).Select(L"btn_language", 4));   // Deutsch
            // The window itself follows the language at once.
            EXPECT_EQ(pm.FindControl(L"opt_routine")->GetText().str(), L"Allgemein");
            Click(pm, L"Exit");
            Click(pm, L"RemindAgain");
            Click(pm, L"opt_dpipopck");   // on in the shipped file: off
        },
        [&](CPaintManagerUI& pm) { Click(pm, L"btn_close"); },
    });
    EXPECT_EQ(Ini(L"Set", L"Language"), L"4");
    EXPECT_EQ(Control(L"btn_kb")->GetText().str(), L"Tastatur");
    EXPECT_EQ(Ini(L"CloseConfig", L"CloseOption"), L"1");
    EXPECT_EQ(Ini(L"CloseConfig", L"Remind"), L"0");
    EXPECT_EQ(w.closeOption, 1);
    EXPECT_EQ(w.remindOnClose, 0);
    EXPECT_EQ(Ini(L"Set", L"DpiPopEn"), L"0");
    ASSERT_NE(w.dpiPopup, nullptr);
    Send(WM_DeviceDpiLevel, 2, mouse);
    EXPECT_FALSE(IsWindowVisible(w.dpiPopup->GetHWND()));

    WithSettings({[&](CPaintManagerUI& pm) {
                      EXPECT_EQ(pm.FindControl(L"btn_language")->GetText().str(), L"Deutsch");
                      EXPECT_TRUE(Selected(pm, L"Exit"));
                      EXPECT_FALSE(Selected(pm, L"RemindAgain"));
                      Click(pm, L"opt_dpipopck");
                  },
                  [&](CPaintManagerUI& pm) { Click(pm, L"btn_close"); }});
    EXPECT_EQ(Ini(L"Set", L"DpiPopEn"), L"1");
    Send(WM_DeviceDpiLevel, 2, mouse);
    EXPECT_TRUE(IsWindowVisible(w.dpiPopup->GetHWND()));
}

TEST_F(SettingTest, TheUpdateButtonStartsTheUpdaterAndClosedAnyWayTheOverlayGoes) {
    OpenWithMouse();
    platform::RecordingProcesses processes;
    WithSettings({[&](CPaintManagerUI& pm) {
        Click(pm, L"opt_about");
        Click(pm, L"btn_update");
    }});
    const auto calls = processes.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(std::filesystem::path(calls[0].program).filename(), "AutoUpdate");
    WithSettings({[&](CPaintManagerUI& pm) { SendMessage(pm.GetPaintWindow(), WM_CLOSE, 0, 0); }});
    // The main window is its own text provider again.
    EXPECT_EQ(CResourceManager::GetInstance()->GetTextQueryInterface(), static_cast<IQueryControlText*>(wnd));
}

} // namespace

namespace {

// The keys the preferences window shares with the pages read alike everywhere:
// a sleep time outside 1..60 as its nearest end, a switch as on or off.
TEST_F(SettingTest, ThePagesReadTheSharedKeysAsTheWindowShowsThem) {
    env.SetIni(L"Set", L"SleepTime", L"75");
    env.SetIni(L"Set", L"SavePowerSelect", L"2");
    env.SetIni(L"Set", L"StraightLineCorrectEn", L"3");
    CZelMainWnd& w = OpenWithMouse();
    const MouseDataModel& m = w.mousePage.model;
    EXPECT_EQ(m.sleepTime, 60);
    EXPECT_EQ(m.savePowerSelect, 1);
    EXPECT_EQ(m.straightLineCorrect, 1);
    WithSettings({[&](CPaintManagerUI& pm) {
                      EXPECT_EQ(pm.FindControl(L"Edit_Sleep_Time")->GetText().str(), L"60");
                      EXPECT_TRUE(Selected(pm, L"intell_save_power"));
                  },
                  [&](CPaintManagerUI& pm) { Click(pm, L"btn_close"); }});
}

TEST_F(SettingTest, TheKeyboardReadsAMissingSleepTimeAsTheShortestOne) {
    env.SetIni(L"Set", L"SleepTime", L"0");
    env.PlugDevelopmentDevices();
    CZelMainWnd& w = Open();
    WaitForKeyboardApply();
    EXPECT_EQ(w.keyboardPage.model.sleepTime, 1);
}

} // namespace
