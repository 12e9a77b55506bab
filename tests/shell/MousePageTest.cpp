// The mouse page driven through its own controls with the emulated mouse: what
// the user sets reaches the device, what the device reports shows on the page.
#include "device/DeviceGlobals.h"
#include "emulator/Emulator.h"
#include "messages/CustomMessages.h"
#include "platform/FileDialog.h"
#include "platform/Files.h"
#include "shell/DpiPopup.h"
#include "shell/MainWindowFixture.h"
#include "support/UiDriver.h"
#include "ui/Painter.h"
#include "ui/UiLib.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <string>

namespace shelltest {
namespace {

using testsupport::UiDriver;

class MousePageTest : public MainWindowFixture {
protected:
    // The mouse line with both devices plugged, its page open and its first
    // full write done; the emulator keeps its memory in a state file.
    CZelMainWnd& OpenMouse() {
        statePath = env.folder.Path() / "emulator-state.json";
        env.emu.UseStateFile(statePath);
        env.UseLine(emulator::ProductLine::Mouse);
        env.PlugDevelopmentDevices();
        CZelMainWnd& w = Open();
        WaitForMouseApply();
        WaitForKeyboardApply();
        ui = std::make_unique<UiDriver>(w.GetPaintManager());
        return w;
    }
    nlohmann::json MouseState() const {
        std::string text;
        EXPECT_TRUE(platform::ReadWholeFile(statePath, text));
        const auto all = nlohmann::json::parse(text);
        for (const auto& [key, device] : all.items()) {
            if (key.rfind("mouse", 0) == 0) return device;
        }
        return {};
    }
    fs::path statePath;
    std::unique_ptr<UiDriver> ui;
};


// Device key slot of a development mouse button: its [KEYMAP] K<n>_MAP less one.
constexpr int kRightButtonSlot = 1;

TEST_F(MousePageTest, AButtonTakesAFunctionOfEachGroupOnTheDevice) {
    CZelMainWnd& w = OpenMouse();
    struct Case {
        const wchar_t* category;
        const wchar_t* item;
        int code;
        const char* entry;   // the device's key entry of the right button
    };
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
        ASSERT_TRUE(ui->Click(L"btn_MouseKey_Click1"));
        ASSERT_TRUE(ui->Click(c.category));
        ASSERT_TRUE(ui->Click(c.item));
        PumpMessages();
        WaitForMouseApply();
        const auto& entry = w.mousePage.model.keyMaps[0][L"btn_MouseKey_Click1"];
        EXPECT_EQ(entry.code, c.code);
        EXPECT_EQ(Control(L"btn_MouseKey_Click1")->GetText(), entry.displayName);
        EXPECT_EQ(MouseState()["profiles"][0]["keyMap"][0][kRightButtonSlot], c.entry);
    }
}

TEST_F(MousePageTest, TheLastLeftClickStaysUnlessTheUserConfirms) {
    CZelMainWnd& w = OpenMouse();
    ASSERT_TRUE(ui->Click(L"btn_MouseKey_Click0"));
    // Another item of the list is put back on the left click, and nothing is stored.
    ASSERT_TRUE(ui->Click(L"ItemValue3_RightClick"));
    PumpMessages();
    WaitForMouseApply();
    EXPECT_EQ(w.mousePage.model.keyMaps[0][L"btn_MouseKey_Click0"].code, 1);
    auto* list = static_cast<IListOwnerUI*>(Control(L"list_MouseKey_Mouse")->GetInterface(L"IListOwner"));
    EXPECT_EQ(list->GetCurSel(), 1);   // the left-click item again
    // With a second left click the first may change.
    ASSERT_TRUE(ui->Click(L"btn_MouseKey_Click1"));
    ASSERT_TRUE(ui->Click(L"ItemValue1_LeftClick"));
    PumpMessages();
    WaitForMouseApply();
    ASSERT_EQ(w.mousePage.model.keyMaps[0][L"btn_MouseKey_Click1"].code, 1);
    ASSERT_TRUE(ui->Click(L"btn_MouseKey_Click0"));
    ASSERT_TRUE(ui->Click(L"ItemValue3_RightClick"));
    PumpMessages();
    WaitForMouseApply();
    EXPECT_EQ(w.mousePage.model.keyMaps[0][L"btn_MouseKey_Click0"].code, 3);
    EXPECT_EQ(MouseState()["profiles"][0]["keyMap"][0][0], "01020000");
}

TEST_F(MousePageTest, AMacroBoundToAButtonIsUploadedUnderTheButtonsSlot) {
    CZelMainWnd& w = OpenMouse();
    MacroGroup group;
    group.grpGuid = L"{G1}";
    group.grpName = L"Games";
    MacroEntry macro;
    macro.macroGuid = L"{M1}";
    macro.macroName = L"Combo";
    macro.data.num = 2;
    macro.data.macSta[0] = 0x80;   // A down, A up
    macro.data.macVal[0] = 4;
    macro.data.macSta[1] = 0x00;
    macro.data.macVal[1] = 4;
    macro.data.macDly = {};
    macro.data.macDly[0] = 20;
    macro.data.macDly[1] = 20;
    group.macros.push_back(macro);
    auto& groups = w.macroPage.store.groups;
    groups.insert(groups.begin(), group);   // the first group the list shows

    ASSERT_TRUE(ui->Click(L"btn_MouseKey_Click1"));
    ASSERT_TRUE(ui->Click(L"opt_KBSet_Macro"));
    ASSERT_TRUE(ui->Click(L"btn_MouseKey_MacroGroupVal"));
    ASSERT_TRUE(ui->Click(L"mac_grp_list_items"));
    EXPECT_EQ(Control(L"btn_MouseKey_MacroGroupVal")->GetText(), L"Games");
    ASSERT_TRUE(ui->Click(L"btn_MouseKey_MacroVal"));
    ASSERT_TRUE(ui->Click(L"mac_list_items"));
    PumpMessages();
    WaitForMouseApply();

    const auto& entry = w.mousePage.model.keyMaps[0][L"btn_MouseKey_Click1"];
    EXPECT_EQ(entry.code, 120);
    EXPECT_EQ(entry.macGuid, L"{M1}");
    EXPECT_EQ(Control(L"btn_MouseKey_Click1")->GetText(), L"M:Combo");
    EXPECT_EQ(groups.front().macros[0].bindKeys, 1);
    const auto state = MouseState();
    EXPECT_EQ(state["profiles"][0]["keyMap"][0][kRightButtonSlot].get<std::string>().substr(0, 2), "0a");
    const std::string image = state["profiles"][0]["macros"][std::to_string(kRightButtonSlot)];
    EXPECT_FALSE(image.empty());
    EXPECT_EQ(image.find("--"), std::string::npos);   // complete
}

} // namespace
} // namespace shelltest
