// The mouse page driven through its own controls with the emulated mouse: what
// the user sets reaches the device, what the device reports shows on the page.
#include "device/BleLink.h"
#include "device/DeviceGlobals.h"
#include "device/DeviceRequest.h"
#include "emulator/Emulator.h"
#include "messages/CustomMessages.h"
#include "platform/FileDialog.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "shell/DpiPopup.h"
#include "shell/MainWindowFixture.h"
#include "shell/PopupTestSupport.h"
#include "support/FakeFileChooser.h"
#include "support/PrivateSessionBus.h"
#include "support/UiDriver.h"
#include "ui/Painter.h"
#include "ui/UiLib.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace shelltest {
namespace {

using testsupport::UiDriver;

// A test calls OpenMouse first, because ui and cableId are unset until then. After that it acts
// through ui, pumps messages and waits for the mouse worker before it looks at the model or at
// MouseState. Looking earlier could show the state from before the write.
class MousePageTest : public MainWindowFixture {
protected:
    // The mouse line with both devices plugged, its page open and its first
    // full write done; the emulator keeps its memory in a state file.
    CZelMainWnd& OpenMouse() {
        // MouseState reads this same path later, so the path is kept in the fixture. The emulator
        // is given it before the devices are added and the start-up write runs.
        statePath = env.folder.Path() / "emulator-state.json";
        env.emu.UseStateFile(statePath);
        env.UseLine(emulator::ProductLine::Mouse);
        const auto [cable, receiver] = env.AddDevelopmentDevices();
        cableId = cable;
        // Both devices are plugged before the window opens, so the start-up finds them and begins
        // its full write without a hot-plug event.
        env.emu.Plug(cable);
        env.emu.Plug(receiver);
        CZelMainWnd& w = Open();
        // Both workers must have ended before a test acts: a write asked for while the mouse
        // worker runs is only remembered and goes out later, which would blur what a test's own
        // click wrote.
        WaitForMouseApply();
        WaitForKeyboardApply();
        // The driver is built on the window's paint manager, so it can't exist before Open has
        // returned.
        ui = std::make_unique<UiDriver>(w.GetPaintManager());
        return w;
    }
    // Reads and parses the file anew on each call and returns a copy, so a result held across a
    // write is out of date and the call must be repeated. EXPECT is used because gtest's ASSERT
    // macros can't return from a function with a result.
    nlohmann::json MouseState() const {
        std::string text;
        EXPECT_TRUE(platform::ReadWholeFile(statePath, text));
        const auto all = nlohmann::json::parse(text);
        for (const auto& [key, device] : all.items()) {
            // rfind with position 0 can match at the very start alone, so this is a prefix test:
            // the first entry whose key begins with "mouse" is returned.
            if (key.rfind("mouse", 0) == 0) return device;
        }
        // Without a mouse entry the result is a JSON null.
        return {};
    }
    // Pumps messages until done returns true. It is for results that no worker flag announces,
    // such as an injected input report taking effect.
    void WaitFor(const std::function<bool()>& done) {
        // The limit runs on real time, as the fixture's virtual clock moves by itself only when
        // code sleeps on it or a test advances it, and other threads need real time to progress.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            // A failed ASSERT returns from WaitFor but not from the test, whose own checks still
            // run afterwards.
            ASSERT_LT(std::chrono::steady_clock::now(), limit) << "gave up waiting";
            if (PumpMessages() == 0) std::this_thread::yield();
        }
    }
    // A command of the "more" menu, and the write it may start.
    void ChooseFromMoreMenu(const wchar_t* item) {
        // The click opens the menu as a window of its own, so its items are reached through that
        // window's paint manager and a second driver, not through ui.
        ASSERT_TRUE(ui->Click(L"btn_Mouse_More"));
        CPaintManagerUI* menu = popuptest::FindPopup(L"MenuWnd");
        ASSERT_NE(menu, nullptr);
        UiDriver(*menu).Click(item);
        PumpMessages();
        // Returns at once if the chosen command started no write and none is running.
        WaitForMouseApply();
    }
    fs::path statePath;
    // The emulator's number for the cable mouse, needed to inject input reports as if the mouse
    // had sent them.
    int cableId = -1;
    std::unique_ptr<UiDriver> ui;
};


// Device key slot of a development mouse button: its [KEYMAP] K<n>_MAP less one.
constexpr int kRightButtonSlot = 1;

// Walks one function of each category through the page and checks it in three places: the code in
// the model, the text on the button and the entry held by the device.
TEST_F(MousePageTest, AButtonTakesAFunctionOfEachGroupOnTheDevice) {
    CZelMainWnd& w = OpenMouse();
    struct Case {
        const wchar_t* category;
        const wchar_t* item;
        int code;
        const char* entry;   // the device's key entry of the right button
    };
    // The first byte of the entry differs by group here, for example 01 for a mouse function and
    // 04 for a media key, so a function sent under the wrong group would show.
    const Case cases[] = {
        {L"opt_MouseKey_Mouse", L"ItemValue2_MiddleClick", 2, "01040000"},
        {L"opt_MouseKey_ShortCut", L"ItemValue103_Copy", 103, "0a000100"},
        {L"opt_MouseKey_Media", L"ItemValue32_VolumeUp", 32, "04e90000"},
        {L"opt_MouseKey_DPI", L"ItemValue11_DpiUp", 11, "08010000"},
        {L"opt_MouseKey_Mode", L"ItemValue23_Profile1", 23, "09040000"},
        {L"opt_MouseKey_Led", L"ItemValue21_LightMode", 21, "07010000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entry));
        // The button is selected again in each round, because a category and an item apply to
        // whichever button is selected.
        ASSERT_TRUE(ui->Click(L"btn_MouseKey_Click1"));
        ASSERT_TRUE(ui->Click(c.category));
        ASSERT_TRUE(ui->Click(c.item));
        PumpMessages();
        WaitForMouseApply();
        const auto& entry = w.mousePage.model.keyMaps[0][L"btn_MouseKey_Click1"];
        EXPECT_EQ(entry.code, c.code);
        EXPECT_EQ(Control(L"btn_MouseKey_Click1")->GetText(), entry.displayName);
        // The first index is the profile and the last one the key slot. Slot 1 is the right
        // button, so the change must land there and not on a neighbour.
        EXPECT_EQ(MouseState()["profiles"][0]["keyMap"][0][kRightButtonSlot], c.entry);
    }
}

// Covers both sides of the rule: with a single left click left the change is undone, and with a
// second one on another button it is accepted.
TEST_F(MousePageTest, TheLastLeftClickStaysUnlessTheUserConfirms) {
    CZelMainWnd& w = OpenMouse();
    ASSERT_TRUE(ui->Click(L"btn_MouseKey_Click0"));
    // Another item of the list is put back on the left click, and nothing is stored.
    ASSERT_TRUE(ui->Click(L"ItemValue3_RightClick"));
    PumpMessages();
    WaitForMouseApply();
    // Code 1 is the left click and code 3 the right click, so a 1 here means the choice was taken
    // back.
    EXPECT_EQ(w.mousePage.model.keyMaps[0][L"btn_MouseKey_Click0"].code, 1);
    auto* list = static_cast<IListOwnerUI*>(Control(L"list_MouseKey_Mouse")->GetInterface(L"IListOwner"));
    EXPECT_EQ(list->GetCurSel(), 1);   // the left-click item again
    // With a second left click the first may change.
    ASSERT_TRUE(ui->Click(L"btn_MouseKey_Click1"));
    // Gives the right button code 1 too. From here two buttons hold the left click, which is what
    // lets the first one change below.
    ASSERT_TRUE(ui->Click(L"ItemValue1_LeftClick"));
    PumpMessages();
    WaitForMouseApply();
    // The second half means nothing unless this holds, hence ASSERT.
    ASSERT_EQ(w.mousePage.model.keyMaps[0][L"btn_MouseKey_Click1"].code, 1);
    ASSERT_TRUE(ui->Click(L"btn_MouseKey_Click0"));
    ASSERT_TRUE(ui->Click(L"ItemValue3_RightClick"));
    PumpMessages();
    WaitForMouseApply();
    EXPECT_EQ(w.mousePage.model.keyMaps[0][L"btn_MouseKey_Click0"].code, 3);
    // Slot 0 is the left button. It now holds the same entry that the right button has for its own
    // right click.
    EXPECT_EQ(MouseState()["profiles"][0]["keyMap"][0][0], "01020000");
}

TEST_F(MousePageTest, AMacroBoundToAButtonIsUploadedUnderTheButtonsSlot) {
    CZelMainWnd& w = OpenMouse();
    // The macro is put straight into the store instead of being recorded, so its steps and delays
    // are known exactly.
    MacroGroup group;
    group.grpGuid = L"{G1}";
    group.grpName = L"Games";
    MacroEntry macro;
    macro.macroGuid = L"{M1}";
    macro.macroName = L"Combo";
    macro.data.num = 2;
    // The state byte tells press from release: 0x80 is down and 0x00 is up. Value 4 is the A key
    // in both steps.
    macro.data.macSta[0] = 0x80;   // A down, A up
    macro.data.macVal[0] = 4;
    macro.data.macSta[1] = 0x00;
    macro.data.macVal[1] = 4;
    // All delays are cleared first, so the steps beyond the two in use hold zero.
    macro.data.macDly = {};
    macro.data.macDly[0] = 20;
    macro.data.macDly[1] = 20;
    group.macros.push_back(macro);
    auto& groups = w.macroPage.store.groups;
    // Position 0 matters further down as well: groups.front() and DeleteMacro(0, 0) both mean this
    // group.
    groups.insert(groups.begin(), group);   // the first group the list shows

    ASSERT_TRUE(ui->Click(L"btn_MouseKey_Click1"));
    ASSERT_TRUE(ui->Click(L"opt_KBSet_Macro"));
    // The group is chosen before the macro, since the macro list offers the macros of the chosen
    // group.
    ASSERT_TRUE(ui->Click(L"btn_MouseKey_MacroGroupVal"));
    ASSERT_TRUE(ui->Click(L"mac_grp_list_items"));
    EXPECT_EQ(Control(L"btn_MouseKey_MacroGroupVal")->GetText(), L"Games");
    ASSERT_TRUE(ui->Click(L"btn_MouseKey_MacroVal"));
    ASSERT_TRUE(ui->Click(L"mac_list_items"));
    PumpMessages();
    WaitForMouseApply();

    const auto& entry = w.mousePage.model.keyMaps[0][L"btn_MouseKey_Click1"];
    // Code 120 marks a button bound to a macro; which macro it is comes from macGuid, not from the
    // code.
    EXPECT_EQ(entry.code, 120);
    EXPECT_EQ(entry.macGuid, L"{M1}");
    EXPECT_EQ(Control(L"btn_MouseKey_Click1")->GetText(), L"M:Combo");
    EXPECT_EQ(groups.front().macros[0].bindKeys, 1);
    const auto state = MouseState();
    // Only the first byte is compared. It can't prove a macro on its own, because the Copy
    // shortcut's entry begins with 0a too, so the uploaded image is checked as well.
    EXPECT_EQ(state["profiles"][0]["keyMap"][0][kRightButtonSlot].get<std::string>().substr(0, 2), "0a");
    // The images are keyed by slot number written as text, so the right button's macro is found
    // under "1".
    const std::string image = state["profiles"][0]["macros"][std::to_string(kRightButtonSlot)];
    EXPECT_FALSE(image.empty());
    EXPECT_EQ(image.find("--"), std::string::npos);   // complete

    // The macro goes: the button gets its own function back on the device at
    // once, not at the next connection.
    w.macroPage.store.DeleteMacro(0, 0);
    // The notice names the macro by its guids, because after the deletion the indexes 0, 0 no
    // longer lead to it. It is what makes the page look for buttons still bound to the macro.
    w.macroPage.store.NotifyMacroRemoved(L"{G1}", L"{M1}");   // as the macro page does
    PumpMessages();
    WaitForMouseApply();
    EXPECT_EQ(w.mousePage.model.keyMaps[0][L"btn_MouseKey_Click1"].code, 3);
    EXPECT_TRUE(w.mousePage.model.keyMaps[0][L"btn_MouseKey_Click1"].macGuid.IsEmpty());
    EXPECT_NE(Control(L"btn_MouseKey_Click1")->GetText(), L"M:Combo");
    // This is the entry of code 3, the right click, which shows that the fallback was written to
    // the device and not just to the model.
    EXPECT_EQ(MouseState()["profiles"][0]["keyMap"][0][kRightButtonSlot], "01020000");
}

// Runs act once the colour picker is open (inside its modal loop), then confirms it.
void ChooseColour(UiDriver& ui, const wchar_t* control, const std::wstring& hex) {
    // The probe has to exist before the click below, because that click does not return until the
    // picker's modal loop ends. It returns false until the picker is found, and true once it has
    // done its work.
    LoopProbe probe([&](int) {
        CPaintManagerUI* pm = popuptest::FindPopup(L"PopColorWnd");
        if (!pm) return false;
        UiDriver pop(*pm);
        pop.TypeInto(L"colorHex", L"");
        auto* edit = pm->FindControl(L"colorHex");
        edit->SetText(hex.c_str());
        // SetText puts the hex into the field, and the return notice, sent here by hand, submits
        // it. Both come before popok so that the new colour is the one confirmed.
        pm->SendNotify(edit, DUI_MSGTYPE_RETURN);
        pop.Click(L"popok");
        return true;
    });
    ASSERT_TRUE(ui.Click(control));
}

// Gives an empty string for a missing or non-string value, so a test fails on a comparison instead
// of on a JSON exception.
std::string Hex(const nlohmann::json& v) { return v.is_string() ? v.get<std::string>() : std::string(); }
// Byte i is the two digits from position 2 * i. Byte 6 therefore needs at least 14 digits, and a
// shorter text gives an empty string.
std::string Byte(const std::string& hex, int i) { return hex.size() >= size_t(2 * i + 2) ? hex.substr(2 * i, 2) : ""; }

// Sets one value of each kind on the advanced page, then compares the model with the device's
// bytes, where stages, colours and rates are counted differently.
TEST_F(MousePageTest, DpiStagesReportRateAndFireReachTheDevice) {
    CZelMainWnd& w = OpenMouse();
    ASSERT_TRUE(ui->Click(L"btn_MouseNav_Adv"));
    PumpMessages();
    // Stage 5 on, stage 3 chosen, its value typed, its colour picked.
    ASSERT_TRUE(ui->Click(L"chk_MouseAdv_PDIEn4"));
    ASSERT_TRUE(ui->Click(L"chk_MouseAdv_SelDPI2"));
    ASSERT_TRUE(ui->TypeInto(L"CurrentDpiEditor", L""));
    Control(L"CurrentDpiEditor")->SetText(L"1050");   // between 1000 and 1200: the nearer gear
    // The typed value takes effect on return; setting the text alone does not commit it.
    ui->PressKey(VK_RETURN);
    PumpMessages();
    WaitForMouseApply();
    ChooseColour(*ui, L"btn_MouseAdv_Color2", L"112233");
    PumpMessages();
    WaitForMouseApply();
    ASSERT_TRUE(ui->Click(L"btn_MouseAdv_UsbRate2"));   // 250 Hz
    PumpMessages();
    WaitForMouseApply();

    // A reference, not a copy, so the fire value set near the end of the test is seen through it
    // as well.
    const MouseAdvanced& a = w.mousePage.model.advanced[0];
    EXPECT_EQ(a.currentDpiLevel, 2);
    EXPECT_EQ(a.dpiLevels[4].enabled, 1);
    EXPECT_EQ(a.dpiLevels[2].value, 10);   // gear 10 is 1000
    EXPECT_EQ(Control(L"chk_MouseAdv_SelDPI2")->GetText(), L"1000");
    EXPECT_EQ(a.dpiLevels[2].colour & 0xFFFFFF, 0x112233u);
    // The option counts from 0, so the button named UsbRate2 is stored as 1.
    EXPECT_EQ(a.reportRateOption, 1);

    const auto state = MouseState();
    const std::string dpi = Hex(state["profiles"][0]["dpi"]);
    // One bit per stage with stage 1 lowest: 0x1f is bits 0 to 4. The click added bit 4 to stages
    // 1 to 4, which were already on.
    EXPECT_EQ(Byte(dpi, 0), "1f");   // stages 1..5
    EXPECT_EQ(Byte(dpi, 1), "03");   // stage 3, counted from 1
    // Stage values take two bytes each from byte 2, so stage 3 starts at 2 + 2 * 2 = 6. 1000 is
    // 0x03e8 and goes out as e8 03.
    EXPECT_EQ(Byte(dpi, 6) + Byte(dpi, 7), "e803");   // 1000, little-endian
    const std::string colours = Hex(state["profiles"][0]["colours"]);
    // Three bytes, or six digits, per stage put stage 3 at digit 12. Red 11, green 22 and blue 33
    // go out as 22 11 33.
    EXPECT_EQ(colours.substr(12, 6), "221133");   // stage 3: G R B
    EXPECT_EQ(state["profiles"][0]["reportRate"], 4);   // 250 Hz is 4 ms

    // The fire key's speed goes into the fire button's entry when it changes.
    ASSERT_TRUE(ui->Click(L"btn_MouseNav_Key"));
    ASSERT_TRUE(ui->Click(L"btn_MouseKey_Click3"));
    ASSERT_TRUE(ui->Click(L"ItemValue102_Fire"));
    PumpMessages();
    WaitForMouseApply();
    ASSERT_TRUE(ui->Click(L"btn_MouseNav_Adv"));
    PumpMessages();
    CControlUI* fire = Control(L"btn_MouseAdv_FireCtrl");
    const RECT r = fire->GetPos();
    // The drag stays two pixels inside both ends so that it begins and ends on the slider. Pulled
    // to the right end, the slider gives 20.
    ui->Drag(POINT{r.left + 2, (r.top + r.bottom) / 2}, POINT{r.right - 2, (r.top + r.bottom) / 2});
    PumpMessages();
    WaitForMouseApply();
    EXPECT_EQ(a.fireValue, 20);
    EXPECT_EQ(Control(L"lab_MouseAdv_FireValue")->GetText(), L"20");
    // The fire button is slot 3. Its entry is checked after the drag alone, without the key being
    // chosen again.
    EXPECT_EQ(MouseState()["profiles"][0]["keyMap"][0][3], "0a010300");
}

// Each control is followed by its own wait, so every change goes out as a separate write and the
// last write must still carry all the earlier ones.
TEST_F(MousePageTest, ALightingModeWithItsColoursBrightnessSpeedAndDirectionReachesTheDevice) {
    CZelMainWnd& w = OpenMouse();
    ASSERT_TRUE(ui->Click(L"btn_MouseNav_Light"));
    PumpMessages();
    ASSERT_TRUE(ui->Click(L"MouseLedMode3"));   // a mode with a direction
    PumpMessages();
    WaitForMouseApply();
    EXPECT_TRUE(Control(L"opt_MouseLed_PositiveVal")->IsVisible());
    EXPECT_FALSE(Control(L"opt_MouseLed_TwowayVal")->IsVisible());
    ChooseColour(*ui, L"btn_MouseLed_ColVal1", L"445566");
    PumpMessages();
    WaitForMouseApply();
    ASSERT_TRUE(ui->Click(L"chk_MouseLed_ColEn6"));   // slot 7 off
    PumpMessages();
    WaitForMouseApply();
    // Both sliders are pulled to their left end, where the page stores 1, the lowest value.
    for (const wchar_t* name : {L"slider_MouseLed_BrightVal", L"slider_MouseLed_SpeedVal"}) {
        const RECT r = Control(name)->GetPos();
        ui->Drag(POINT{r.right - 4, (r.top + r.bottom) / 2}, POINT{r.left + 2, (r.top + r.bottom) / 2});
        PumpMessages();
        WaitForMouseApply();
    }
    ASSERT_TRUE(ui->Click(L"opt_MouseLed_PositiveVal"));
    PumpMessages();
    WaitForMouseApply();

    const MouseLedMode& record = w.mousePage.model.ledModes[0][3];
    // The chosen mode's number is kept in record 0 of the profile, while the settings of mode 3
    // are in record 3.
    EXPECT_EQ(w.mousePage.model.ledModes[0][0].curSelMode, 3);
    EXPECT_EQ(record.brightnessValue, 1);
    EXPECT_EQ(record.frequencyValue, 1);
    EXPECT_EQ(record.directionSel, 1);
    EXPECT_EQ(record.colours[6].enabled, 0);
    EXPECT_EQ(record.colours[1].colour & 0xFFFFFF, 0x445566u);

    const auto led = MouseState()["profiles"][0]["led"];
    EXPECT_EQ(Byte(Hex(led[0]), 0), "84");   // the mode's device code
    const std::string effect = Hex(led[4]);
    EXPECT_EQ(Byte(effect, 0), "01");   // speed
    EXPECT_EQ(Byte(effect, 1), "01");   // direction
    // The device counts brightness the other way round. Page value 1 goes out as 5 here, and the
    // read-back test takes a device value of 2 as 4; each pair adds up to 6.
    EXPECT_EQ(Byte(effect, 2), "05");   // brightness 1, as the device counts it
    // One bit per colour slot: 0x3f is bits 0 to 5, so bit 6, the slot switched off above, is
    // clear.
    EXPECT_EQ(Byte(effect, 3), "3f");   // slots 1..6
    // The colours follow the four leading bytes, which are 8 digits, and slot 2 comes 6 digits
    // later, at 14. 445566 goes out as 55 44 66.
    EXPECT_EQ(effect.substr(14, 6), "554466");   // slot 2: G R B
}

TEST_F(MousePageTest, AProfileAndAStageChosenOnTheMouseShowOnThePageAndInTheDpiPopup) {
    // The setting is written before the window opens, so it is in place from the start-up on.
    env.SetIni(L"Set", L"DpiPopEn", L"1");
    CZelMainWnd& w = OpenMouse();
    // The back button (device slot 4) switches to profile 2.
    ASSERT_TRUE(ui->Click(L"btn_MouseKey_Click4"));
    ASSERT_TRUE(ui->Click(L"opt_MouseKey_Mode"));
    ASSERT_TRUE(ui->Click(L"ItemValue24_Profile2"));
    PumpMessages();
    WaitForMouseApply();
    // Profile 2's copy of that button, so the device's switch back is one too.
    w.mousePage.model.keyMaps[1][L"btn_MouseKey_Click4"].code = 24;

    emulator::MouseReportFields press;
    // One bit per device slot, so slot 4 is 1 << 4. The profile beside it counts from 0: 1 is
    // profile 2.
    press.buttons = 1 << 4;
    press.profile = 1;
    env.emu.InjectInputReport(cableId, emulator::MouseReport(press));
    // A press is followed by a report with the button up, as from a real click. The profile field
    // stays at 1, since the mouse has already switched.
    press.buttons = 0;
    env.emu.InjectInputReport(cableId, emulator::MouseReport(press));
    WaitFor([&] { return w.mousePage.profile == 1; });
    WaitForMouseApply();
    auto* combo = static_cast<IListOwnerUI*>(Control(L"btn_Mouse_SelProfile")->GetInterface(L"IListOwner"));
    EXPECT_EQ(combo->GetCurSel(), 1);
    EXPECT_EQ(w.mousePage.model.curProfile, 1);

    // The DPI button (slot 5) reports stage 3.
    emulator::MouseReportFields dpi;
    dpi.buttons = 1 << 5;
    dpi.profile = 1;
    dpi.dpiStage = 3;
    env.emu.InjectInputReport(cableId, emulator::MouseReport(dpi));
    dpi.buttons = 0;
    env.emu.InjectInputReport(cableId, emulator::MouseReport(dpi));
    // The report counts stages from 1 and the model from 0, so stage 3 becomes level 2. It goes
    // into advanced[1] because profile 2 is current by now.
    WaitFor([&] { return w.mousePage.model.advanced[1].currentDpiLevel == 2; });
    PumpMessages();
    EXPECT_TRUE(static_cast<COptionUI*>(Control(L"chk_MouseAdv_SelDPI2"))->IsSelected());
    ASSERT_NE(w.dpiPopup, nullptr);
    EXPECT_TRUE(w.dpiPopup->shown);
    CPaintManagerUI& pop = w.dpiPopup->GetPaintManager();
    EXPECT_EQ(pop.FindControl(L"dpilevel")->GetText(), L"3");
    EXPECT_EQ(pop.FindControl(L"dpivalue")->GetText(), w.mousePage.DpiGearLabel(w.mousePage.model.advanced[1].dpiLevels[2].value));
    EXPECT_EQ(pop.FindControl(L"curmode")->GetText(), L"Profile2");
    // Two seconds later it has gone.
    clock->Advance(2000);
    PumpMessages();
    EXPECT_FALSE(w.dpiPopup->shown);
}

TEST_F(MousePageTest, TheReportRateIsOfferedOnlyByCableOrReceiver) {
    CZelMainWnd& w = OpenMouse();
    EXPECT_TRUE(Control(L"MouseAdv_UsbRate")->IsOwnVisible());
    const int stored = w.mousePage.model.advanced[0].reportRateOption;
    // The mouse comes up over Bluetooth LE.
    w.devicePresent = 0;
    PostTextMessage(hwnd, WM_BleEvent, "", 1);
    PumpMessages();
    WaitForMouseApply();
    EXPECT_EQ(g_bleConnected.load(), 1);
    EXPECT_FALSE(Control(L"MouseAdv_UsbRate")->IsOwnVisible());
    for (const wchar_t* name : {L"btn_MouseAdv_UsbRate1", L"btn_MouseAdv_UsbRate4"}) EXPECT_FALSE(Control(name)->IsOwnVisible());
    EXPECT_EQ(w.mousePage.model.advanced[0].reportRateOption, stored);   // the wired choice is kept
    // The flag is global and outlives the window, so it is put back before the fixture closes the
    // window.
    g_bleConnected = 0;
}

// The steps build on each other: the export keeps code 2, a change to 5 makes the import's effect
// visible, and the broken import has to leave the imported state alone.
TEST_F(MousePageTest, ExportAndImportRoundTripABrokenImportChangesNothingAndResetGivesTheFactoryFile) {
    CZelMainWnd& w = OpenMouse();
    platform::ScriptedFileDialog dialogs;
    auto choose = [&](const wchar_t* item) { ChooseFromMoreMenu(item); };
    auto setButton1 = [&](const wchar_t* item) {
        ASSERT_TRUE(ui->Click(L"btn_MouseKey_Click1"));
        ASSERT_TRUE(ui->Click(L"opt_MouseKey_Mouse"));
        ASSERT_TRUE(ui->Click(item));
        PumpMessages();
        WaitForMouseApply();
    };
    const fs::path config = env.folder.Path() / "res/MouseVantle/MouseA/Config/MouseConfig.json";
    const fs::path exported = env.folder.Path() / "mine.Mouse.Config";

    setButton1(L"ItemValue2_MiddleClick");
    // The answer is queued before the menu command, because the dialog is asked for while the
    // command runs.
    dialogs.Answer(exported.wstring());
    choose(L"Export");
    ASSERT_TRUE(fs::exists(exported));
    setButton1(L"ItemValue5_Back");
    EXPECT_EQ(w.mousePage.model.keyMaps[0][L"btn_MouseKey_Click1"].code, 5);

    dialogs.Answer(exported.wstring());
    choose(L"Import");
    EXPECT_EQ(w.mousePage.model.keyMaps[0][L"btn_MouseKey_Click1"].code, 2);
    EXPECT_EQ(Control(L"btn_MouseKey_Click1")->GetText(), L"Middle click");
    EXPECT_EQ(MouseState()["profiles"][0]["keyMap"][0][kRightButtonSlot], "01040000");

    std::string before;
    ASSERT_TRUE(platform::ReadWholeFile(config, before));
    const fs::path broken = env.folder.Path() / "broken.Mouse.Config";
    // The JSON stops in the middle of an object, so it can't be parsed as a whole.
    ASSERT_TRUE(platform::WriteFileAtomic(broken, "{\"MouseName\": [86, 97], \"mouseconfig\": {"));
    dialogs.Answer(broken.wstring());
    choose(L"Import");
    std::string after;
    ASSERT_TRUE(platform::ReadWholeFile(config, after));
    // The stored file is compared as text, so even a rewrite with different formatting would count
    // as a change.
    EXPECT_EQ(after, before);
    EXPECT_EQ(w.mousePage.model.keyMaps[0][L"btn_MouseKey_Click1"].code, 2);
    // A message box from the failed import is closed here, so that it is not still open when the
    // reset is chosen.
    if (CPaintManagerUI* box = popuptest::FindPopup(L"MsgWnd")) DestroyWindow(box->GetPaintWindow());
    PumpMessages();

    choose(L"Reset");
    std::string factory;
    ASSERT_TRUE(platform::ReadWholeFile(env.folder.Path() / "res/MouseVantle/MouseA/Config/ResetMouseConfig.json", factory));
    w.mousePage.WaitForApplyEnd();
    EXPECT_EQ(w.mousePage.model.keyMaps[0][L"btn_MouseKey_Click1"].code, 3);   // its factory function
    EXPECT_EQ(MouseState()["profiles"][0]["keyMap"][0][kRightButtonSlot], "01020000");
}


// An answer report as the library posts it: header, then the data.
std::string Answer(int command, int sub, int offset, const std::vector<std::uint8_t>& data) {
    // The header is 9 bytes and the vector starts zeroed, so bytes 1 and 4, which are not set
    // below, stay 0.
    std::vector<std::uint8_t> b(9 + data.size());
    b[0] = 6;
    b[2] = 1;
    // The top bit marks an answer: command 6 comes back as 0x86.
    b[3] = static_cast<std::uint8_t>(command | 0x80);
    b[5] = static_cast<std::uint8_t>(sub);
    // The offset goes low byte first: 50 becomes 32 00. The length has a single byte, so data must
    // not exceed 255 bytes.
    b[6] = static_cast<std::uint8_t>(offset & 0xFF);
    b[7] = static_cast<std::uint8_t>(offset >> 8);
    b[8] = static_cast<std::uint8_t>(data.size());
    std::copy(data.begin(), data.end(), b.begin() + 9);
    return BytesToBleEventText(b.data(), b.size());
}

// The answers are posted straight to the window, without a read by the page. Their order matters:
// the first sets profile 2, and the later records are stored under that profile.
TEST_F(MousePageTest, ReadBackAnswersAreDecodedByTheirOwnHeader) {
    CZelMainWnd& w = OpenMouse();
    // Two configuration answers arrive after both reads went out: the block's
    // last sub-code (1) says nothing about the first of them.
    g_mouseRequest.sub = 1;
    // The number beside the text joins the header's first byte, 6, with the command: 0x602 for
    // command 2, 0x606 for 6 and 0x609 for 9.
    PostTextMessage(hwnd, WM_BleEvent, Answer(2, 2, 0, {2}), 0x602);
    PostTextMessage(hwnd, WM_BleEvent, Answer(2, 1, 0, {0x12, 0x34, 0, 0, 0, 0, 0, 0}), 0x602);
    PumpMessages();
    EXPECT_EQ(w.mousePage.profile, 2);
    // Tags come high byte first, 12 34 giving 0x1234, unlike the DPI values below, where 20 03 is
    // 0x0320, or 800.
    EXPECT_EQ(w.mousePage.readTags[0], 0x1234);

    // Stages 1 and 3 on, stage 3 current, stage 1 at 800 DPI (gear 8).
    std::vector<std::uint8_t> dpi(20, 0);
    // Bits 0 and 2 are set, which are stages 1 and 3. The stage after it counts from 1, so 3 is
    // stored as level 2.
    dpi[0] = 0x05;
    dpi[1] = 3;
    dpi[2] = 0x20;
    dpi[3] = 0x03;
    PostTextMessage(hwnd, WM_BleEvent, Answer(6, 0, 0, dpi), 0x606);
    PumpMessages();
    const MouseAdvanced& a = w.mousePage.model.advanced[2];
    EXPECT_EQ(a.currentDpiLevel, 2);
    EXPECT_EQ(a.dpiLevels[0].enabled, 1);
    EXPECT_EQ(a.dpiLevels[1].enabled, 0);
    EXPECT_EQ(a.dpiLevels[2].enabled, 1);
    EXPECT_EQ(a.dpiLevels[0].value, 8);
    // A current stage outside 1..8 is no answer.
    dpi[0] = 0xFF;
    dpi[1] = 9;
    PostTextMessage(hwnd, WM_BleEvent, Answer(6, 0, 0, dpi), 0x606);
    PumpMessages();
    EXPECT_EQ(a.currentDpiLevel, 2);
    EXPECT_EQ(a.dpiLevels[1].enabled, 0);

    // The mode record (offset 0) with the power-saving bit: mode 2 (code 0x83).
    PostTextMessage(hwnd, WM_BleEvent, Answer(9, 1, 0, {0xC3, 0, 0}), 0x609);
    PumpMessages();
    EXPECT_EQ(w.mousePage.ledMode, 2);
    // The effect record of that mode (offset 50): speed, direction, brightness, slots.
    std::vector<std::uint8_t> effect(25, 0);
    effect[0] = 3;
    effect[1] = 1;
    effect[2] = 2;
    effect[3] = 0x01;
    effect[4] = 0x22;   // G R B of slot 1
    effect[5] = 0x11;
    effect[6] = 0x33;
    PostTextMessage(hwnd, WM_BleEvent, Answer(9, 2, 50, effect), 0x609);
    PumpMessages();
    const MouseLedMode& record = w.mousePage.model.ledModes[2][2];
    EXPECT_EQ(record.frequencyValue, 3);
    EXPECT_EQ(record.directionSel, 1);
    EXPECT_EQ(record.brightnessValue, 4);
    EXPECT_EQ(record.colours[0].enabled, 1);
    EXPECT_EQ(record.colours[1].enabled, 0);
    // The bytes 22 11 33 are put back into red, green, blue order, and the stored colour gets a
    // full alpha byte, FF.
    EXPECT_EQ(record.colours[0].colour, 0xFF112233u);
}

// The text of the live message box, or nothing.
std::wstring MessageBoxText() {
    // Gives an empty text both when no box is open and when the box has no text control, so a test
    // can use it to check that no message was shown.
    CPaintManagerUI* box = popuptest::FindPopup(L"MsgWnd");
    if (!box || !box->FindControl(L"MessageText")) return {};
    return box->FindControl(L"MessageText")->GetText().str();
}

void CloseMessageBox() {
    // Does nothing but pump when no box is open. After a close, the pump lets the window finish
    // going away before the next FindPopup.
    if (CPaintManagerUI* box = popuptest::FindPopup(L"MsgWnd")) DestroyWindow(box->GetPaintWindow());
    PumpMessages();
}

TEST_F(MousePageTest, TheSystemSettingsButtonStartsTheDesktopsMouseSettingsOrSaysThereAreNone) {
    OpenMouse();
    ASSERT_TRUE(ui->Click(L"btn_MouseNav_Adv"));
    PumpMessages();
    // Both settings programs are made available below, so it is this desktop name that has to
    // decide between them.
    testsupport::ScopedEnv desktop("XDG_CURRENT_DESKTOP", "XFCE");
    {
        platform::RecordingProcesses processes;
        processes.AddProgram("gnome-control-center", "/usr/bin/gnome-control-center");
        processes.AddProgram("xfce4-mouse-settings", "/usr/bin/xfce4-mouse-settings");
        ASSERT_TRUE(ui->Click(L"btn_MouseAdv_Sysproperties"));
        PumpMessages();
        const auto calls = processes.Calls();
        ASSERT_EQ(calls.size(), 1u);
        // The program is started without waiting for it, so the window isn't held up while the
        // settings are open.
        EXPECT_FALSE(calls[0].waited);
        EXPECT_EQ(calls[0].program, "/usr/bin/xfce4-mouse-settings");
        EXPECT_TRUE(calls[0].args.empty());
        EXPECT_EQ(popuptest::FindPopup(L"MsgWnd"), nullptr);
    }
    {
        // A new recorder with no programs added: nothing can be found, so nothing may be started
        // and the user gets a message instead.
        platform::RecordingProcesses processes;
        ASSERT_TRUE(ui->Click(L"btn_MouseAdv_Sysproperties"));
        PumpMessages();
        EXPECT_TRUE(processes.Calls().empty());
        EXPECT_EQ(MessageBoxText(), L"No mouse settings of this desktop were found.");
        CloseMessageBox();
    }
}

TEST_F(MousePageTest, ExportAndImportAskTheDesktopPortalAndWithoutAnyDialogTheUserIsTold) {
    // The private bus and its address are in place before the window opens, so the portal calls go
    // to the fake chooser and not to the desktop running the tests.
    testsupport::PrivateSessionBus bus;
    ASSERT_TRUE(bus.Ok()) << bus.Error();
    testsupport::ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", bus.Address());
    platform::RecordingProcesses processes;   // no zenity or kdialog
    CZelMainWnd& w = OpenMouse();
    auto choose = [&](const wchar_t* item) { ChooseFromMoreMenu(item); };
    const fs::path typed = env.folder.Path() / "typed";
    const fs::path exported = env.folder.Path() / "typed.Mouse.Config";
    {
        // The chooser lives only in this block. Its end takes the portal off the bus, which sets
        // up the second half of the test.
        testsupport::FakeFileChooser portal(bus);
        ASSERT_TRUE(portal.Ok());
        // Answers are used in order, the export's first. The leading 0 is the portal's response
        // code for a confirmed choice.
        portal.Queue({0, {"file://" + typed.string()}});
        portal.Queue({0, {"file://" + exported.string()}});
        choose(L"Export");
        // A typed name without an extension still shows in the import's filter.
        ASSERT_TRUE(fs::exists(exported));
        EXPECT_FALSE(fs::exists(typed));
        choose(L"Import");
        EXPECT_TRUE(MessageBoxText().empty());   // its own file imports
        const auto requests = portal.Requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].method, "SaveFile");
        EXPECT_EQ(requests[0].currentName, text::WideToUtf8(w.mousePage.deviceName.str()) + ".Mouse.Config");
        EXPECT_EQ(requests[1].method, "OpenFile");
        for (const auto& r : requests) {
            ASSERT_EQ(r.filters.size(), 1u);
            EXPECT_EQ(r.filters[0].name, "Config Flie(*.Mouse.Config)");
            EXPECT_EQ(r.filters[0].patterns.at(0).second, "*.Mouse.Config");
        }
        // The main window must accept input again once the dialogs are done.
        EXPECT_TRUE(IsWindowEnabled(hwnd));
    }
    // The portal is gone and nothing else can ask: the user hears why.
    fs::remove(exported);
    choose(L"Export");
    EXPECT_FALSE(fs::exists(exported));
    EXPECT_EQ(MessageBoxText(), L"No file dialog can be shown on this desktop. Install zenity or kdialog, or run a desktop portal.");
    CloseMessageBox();
    // Covers the whole test: neither the portal route nor the failed export started a program.
    EXPECT_TRUE(processes.Calls().empty());
}

TEST_F(MousePageTest, TheMoreMenuOpensAboveItsButtonAndStaysThereWhenSizedAgain) {
    CZelMainWnd& w = OpenMouse();
    ASSERT_TRUE(ui->Click(L"btn_Mouse_More"));
    CPaintManagerUI* menuPm = popuptest::FindPopup(L"MenuWnd");
    ASSERT_NE(menuPm, nullptr);
    RECT window{}, menu{};
    GetWindowRect(hwnd, &window);
    // The button's position is relative to the window and the menu's rectangle is in screen
    // coordinates, so the check adds the window's origin.
    const RECT button = Control(L"btn_Mouse_More")->GetPos();
    auto check = [&] {
        GetWindowRect(menuPm->GetPaintWindow(), &menu);
        // An empty menu could meet the two position checks as well, so its height is tested first.
        EXPECT_GT(menu.bottom - menu.top, 0);
        EXPECT_EQ(menu.left, window.left + button.left);
        EXPECT_EQ(menu.bottom, window.top + button.top);   // not over the button nor below the window
    };
    check();
    ASSERT_NE(w.mousePage.moreMenu, nullptr);
    // Sizing the menu again must keep its bottom edge on the button's top, so a change in height
    // has to move the top edge.
    w.mousePage.moreMenu->ResizeMenu();
    check();
}

} // namespace
} // namespace shelltest
