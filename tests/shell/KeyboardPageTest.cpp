// The keyboard page driven through its own controls with the emulated keyboard:
// what the user sets reaches the device (read back from the emulator's memory
// file), the profile library keeps its files and INI keys in step, and imports
// and exports round-trip.
#include "MainWindowFixture.h"
#include "PopupTestSupport.h"
#include "emulator/Emulator.h"
#include "keyboard/page/KeyboardRequestEncoding.h"
#include "macro/MacroStore.h"
#include "messages/CustomMessages.h"
#include "platform/FileDialog.h"
#include "platform/Files.h"
#include "platform/Ini.h"
#include "support/UiDriver.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>

namespace shelltest {
namespace {

const char* const kConfig = "res/KeyboardVantle/KeyboardA/Config/";

std::string Hex(const DeviceKeyEntry& e) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02x%02x%02x%02x", e.bytes[0], e.bytes[1], e.bytes[2], e.bytes[3]);
    return buf;
}

class KeyboardPageTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        stateFile = env.folder / "emulated-devices.json";
        env.emu.UseStateFile(stateFile);
        env.PlugDevelopmentDevices();
        Open();
        WaitForKeyboardApply();
        ui = std::make_unique<testsupport::UiDriver>(wnd->GetPaintManager());
    }
    void TearDown() override {
        WaitForKeyboardApply();
        MainWindowFixture::TearDown();
    }

    KeyboardPage& Page() { return wnd->keyboardPage; }
    // The page's controls: some names are the mouse page's too.
    CControlUI* K(const wchar_t* name) { return FindKeyboardControl(&wnd->GetPaintManager(), name); }
    bool Selected(const wchar_t* name) {
        auto* o = static_cast<COptionUI*>(Control(name));
        return o && o->GetInterface(L"Option") && o->IsSelected();
    }
    // The page's writes go out from the main window's loop; this serves them.
    void Settle() {
        for (int i = 0; i < 4; ++i) {
            PumpMessages();
            WaitForKeyboardApply();
        }
    }
    // The keyboard's memory as the emulator keeps it in its file.
    nlohmann::json Device() const {
        std::string text;
        EXPECT_TRUE(platform::ReadWholeFile(stateFile, text));
        const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
        for (const auto& [key, value] : doc.items()) {
            if (value.is_object() && value.value("kind", "") == "keyboard") return value;
        }
        ADD_FAILURE() << "no keyboard in the state file";
        return {};
    }
    std::string DeviceKey(int profile, int layer, const wchar_t* keyName) {
        const int x = DeviceKeyIndex(Page().model.keyMaps[static_cast<size_t>(profile)][keyName].matrixPos);
        EXPECT_GE(x, 0) << "no matrix place";
        return Device()["profiles"][profile]["keyMap"][layer][x].get<std::string>();
    }
    std::string Ini(const char* file, const wchar_t* section, const std::wstring& key) {
        return platform::FromFsPath(env.folder / kConfig / file).empty()
                   ? std::string()
                   : text::WideToUtf8(IniReadString((env.folder / kConfig / file).wstring(), section, key, L"<none>"));
    }
    // Opens the assignment panel for a key and clicks a value control.
    void Assign(const wchar_t* key, const wchar_t* tab, const wchar_t* value) {
        ASSERT_TRUE(ui->Click(K(key))) << "key";
        if (tab) {
            ASSERT_TRUE(ui->Click(K(tab))) << "tab";
        }
        ASSERT_TRUE(ui->Click(K(value))) << "value";
    }

    std::filesystem::path stateFile;
    std::unique_ptr<testsupport::UiDriver> ui;
};

TEST_F(KeyboardPageTest, KeysMediaAndAMacroSetOnBothLayersReachTheDevice) {
    // A macro to bind: two key events.
    MacroStore& store = wnd->macroPage.store;
    ASSERT_TRUE(store.AddGroup(static_cast<int>(store.groups.size()) - 1, L"Games"));
    const int g = static_cast<int>(store.groups.size()) - 1;
    ASSERT_TRUE(store.AddMacro(g, -1, L"Combo"));
    MacroData& d = store.groups[static_cast<size_t>(g)].macros[0].data;
    d.num = 2;
    d.macSta[0] = 1;
    d.macVal[0] = 4;
    d.macDly[0] = 20;
    d.macSta[1] = 0;
    d.macVal[1] = 4;

    // Base layer: A becomes B, and the mark shows the changed key.
    Assign(L"btn_KBKey_A", nullptr, L"ItemValue0x05_B");
    EXPECT_TRUE(Selected(L"btn_KBKey_A"));
    Settle();
    EXPECT_FALSE(Control(L"gif_vertical")->IsOwnVisible());
    EXPECT_EQ(DeviceKey(0, 0, L"btn_KBKey_A"), Hex(KeyboardFunctionEntry(5)));
    EXPECT_EQ(Control(L"btn_KBKey_A")->GetText(), L"B");

    // A media key from the functions tab.
    Assign(L"btn_KBKey_D", L"opt_KBSet_Special", L"ItemValue0xE9_VolAdd");
    Settle();
    EXPECT_EQ(DeviceKey(0, 0, L"btn_KBKey_D"), Hex(KeyboardFunctionEntry(233)));

    // A macro from the macro tab: a device macro id, the image uploaded under it,
    // and the binding in the macro store.
    ASSERT_TRUE(ui->Click(L"btn_KBKey_F"));
    ASSERT_TRUE(ui->Click(K(L"opt_KBSet_Macro")));
    ASSERT_TRUE(ui->Select(L"list_KBSet_MacroGroupVal", g));
    ASSERT_TRUE(ui->Select(L"list_KBSet_MacroVal", 0));
    Settle();
    const KeyRecord& f = Page().model.keyMaps[0][L"btn_KBKey_F"];
    EXPECT_EQ(f.kbKey, KEYCODE_MACRO);
    EXPECT_EQ(f.memMacId, 0);
    EXPECT_EQ(Control(L"btn_KBKey_F")->GetText(), L"M:Combo");
    EXPECT_EQ(DeviceKey(0, 0, L"btn_KBKey_F").substr(0, 2), "0a");
    const nlohmann::json macros = Device()["profiles"][0]["macros"];
    ASSERT_TRUE(macros.contains("0"));
    EXPECT_EQ(macros["0"].get<std::string>().find("--"), std::string::npos) << "a complete image";
    const auto& bound = store.groups[static_cast<size_t>(g)].macros[0];
    ASSERT_EQ(bound.bindings.count(Page().deviceName.str()), 1u);
    EXPECT_EQ(bound.bindings.at(Page().deviceName.str()).front().config, L"KBProfile1");
    EXPECT_EQ(bound.bindKeys, 1);

    // Fn layer: S becomes C there, the base layer keeps S.
    ASSERT_TRUE(ui->Click(L"btn_FnEn1"));
    EXPECT_EQ(Ini("DeviceFeature.ini", L"Init", L"FnEn"), "1");
    EXPECT_FALSE(Control(L"btn_KBKey_Fn")->IsEnabled());
    Assign(L"btn_KBKey_S", L"opt_KBSet_SoftKb", L"ItemValue0x06_C");
    Settle();
    EXPECT_EQ(DeviceKey(0, 1, L"btn_KBKey_S"), Hex(KeyboardFunctionEntry(6)));
    EXPECT_EQ(DeviceKey(0, 0, L"btn_KBKey_S"), Hex(KeyboardFunctionEntry(22)));
    ASSERT_TRUE(ui->Click(L"btn_FnEn0"));
    EXPECT_EQ(Ini("DeviceFeature.ini", L"Init", L"FnEn"), "0");

    // Back to its own function, a key shows no mark once another key is chosen.
    Assign(L"btn_KBKey_A", L"opt_KBSet_SoftKb", L"ItemValue0x04_A");
    Settle();
    ASSERT_TRUE(ui->Click(K(L"btn_KBKey_G")));
    EXPECT_FALSE(Selected(L"btn_KBKey_A"));
    EXPECT_TRUE(Selected(L"btn_KBKey_D"));
    EXPECT_EQ(DeviceKey(0, 0, L"btn_KBKey_A"), Hex(KeyboardFunctionEntry(4)));
}

TEST_F(KeyboardPageTest, ALightingModeWithColourBrightnessSpeedAndDirectionReachesTheDevice) {
    // Mode 4 offers colours, brightness, speed and three directions.
    ASSERT_TRUE(ui->Select(L"btn_KBLed_LedMode", 4));
    Settle();
    EXPECT_EQ(Device()["profiles"][0]["led"][0].get<std::string>().substr(0, 2), "85");
    EXPECT_TRUE(Control(L"opt_KBLed_PositiveVal")->IsVisible());
    EXPECT_FALSE(Control(L"opt_KBLed_TwowayVal")->IsVisible());

    // The colour through the colour pop-up.
    LoopProbe picker([&](int) {
        CPaintManagerUI* pm = popuptest::FindPopup(L"PopColorWnd");
        if (!pm) return false;
        testsupport::UiDriver d(*pm);
        d.Click(L"colorHex");
        d.Type(std::wstring(6, L'\b') + L"12AB34\r");
        d.Click(L"popok");
        return true;
    });
    ASSERT_TRUE(ui->Click(L"btn_KBLed_ColVal0"));
    Settle();
    EXPECT_EQ(Page().model.ledSets[0][4].colors[0].color, 0x12AB34);

    // Brightness to the top, speed to the bottom (stored as 1), both by dragging.
    auto drag = [&](const wchar_t* slider, bool right) {
        CControlUI* s = Control(slider);
        const RECT r = s->GetPos();
        const POINT from = ui->CenterOf(s);
        ui->Drag(from, POINT{right ? r.right + 20 : r.left - 20, from.y});
    };
    drag(L"slider_KBLed_BrightVal", true);
    Settle();
    drag(L"slider_KBLed_SpeedVal", false);
    Settle();
    EXPECT_EQ(Page().model.ledSets[0][4].brightnessValue, 4);
    EXPECT_EQ(Page().model.ledSets[0][4].frequencyValue, 1);
    EXPECT_EQ(Control(L"label_KBLed_SpeedValText")->GetText(), L"1");

    ASSERT_TRUE(ui->Click(L"opt_KBLed_PositiveVal"));
    Settle();
    EXPECT_EQ(Page().model.ledSets[0][4].directionSel, 1);

    // The effect record of the mode's code (0x85: record 5): speed, direction,
    // brightness as the device counts it, the colour mask, then G R B.
    const std::string effect = Device()["profiles"][0]["led"][5].get<std::string>();
    EXPECT_EQ(effect.substr(0, 2), "01");
    EXPECT_EQ(effect.substr(2, 2), "01");
    EXPECT_EQ(effect.substr(4, 2), "02");
    EXPECT_EQ(effect.substr(8, 6), "ab1234");
}

TEST_F(KeyboardPageTest, TheProfileLibraryAddsRenamesDeletesAndAppliesToEitherSlot) {
    const std::wstring ini = (env.folder / kConfig / "DeviceFeature.ini").wstring();
    auto profileFile = [&](int i) { return env.folder / kConfig / ("Profile" + std::to_string(i) + ".json"); };
    const int before = Page().storedProfileCount;
    ASSERT_GE(before, 2);

    // Slot 1 on the page: the panel opens on the profile list.
    ASSERT_TRUE(ui->Click(L"DefaultProfile0"));
    ASSERT_TRUE(ui->Click(L"Btn_AddProfile"));
    ASSERT_TRUE(ui->Click(L"Btn_AddProfile"));
    EXPECT_EQ(Page().storedProfileCount, before + 2);
    EXPECT_TRUE(std::filesystem::exists(profileFile(before)));
    EXPECT_TRUE(std::filesystem::exists(profileFile(before + 1)));
    EXPECT_EQ(IniReadInt(ini, L"AddProfile", L"ProfileNum"), before + 2);

    // Rename the first new one through its edit; a name that could form a path is refused.
    auto* list = static_cast<CListUI*>(Control(L"list_KBSet_ProfileVal"));
    ASSERT_EQ(list->GetCount(), before + 2);
    ASSERT_TRUE(ui->Click(wnd->GetPaintManager().FindSubControlByName(list->GetItemAt(before), L"RenameProfile")));
    // Leaving the edit commits it.
    ui->Type(std::wstring(20, L'\b') + L"../evil");
    ASSERT_TRUE(ui->Click(K(L"opt_KBSet_Profile")));
    EXPECT_EQ(IniReadString(ini, L"AddProfile", L"Profile" + std::to_wstring(before)), L"Profile" + std::to_wstring(before));
    ASSERT_TRUE(ui->Click(wnd->GetPaintManager().FindSubControlByName(list->GetItemAt(before), L"RenameProfile")));
    ui->Type(std::wstring(20, L'\b') + L"  Racing  ");
    ASSERT_TRUE(ui->Click(K(L"opt_KBSet_Profile")));
    EXPECT_EQ(IniReadString(ini, L"AddProfile", L"Profile" + std::to_wstring(before)), L"Racing");

    // Apply it to slot 1, then the other new one to slot 2.
    ASSERT_TRUE(ui->Click(list->GetItemAt(before)));
    Settle();
    EXPECT_EQ(IniReadString(ini, L"AddProfile", L"ApplyProfile0"), L"Profile" + std::to_wstring(before));
    EXPECT_EQ(Control(L"DefaultProfile0")->GetText(), L"Racing");
    ASSERT_TRUE(ui->Click(L"DefaultProfile1"));
    Settle();
    EXPECT_EQ(Page().currentSlot, 1);
    EXPECT_EQ(Device()["currentProfile"], 1) << "the device switched with the page";
    ASSERT_TRUE(ui->Click(K(L"opt_KBSet_Profile")));
    ASSERT_TRUE(ui->Click(list->GetItemAt(before + 1)));
    Settle();
    EXPECT_EQ(IniReadString(ini, L"AddProfile", L"ApplyProfile1"), L"Profile" + std::to_wstring(before + 1));

    // Delete profile 0 (now applied to neither slot): the later ones move up,
    // their files and INI keys with them, and the slots follow.
    ASSERT_FALSE(Page().storedProfiles[0].applied);
    ASSERT_TRUE(ui->Click(wnd->GetPaintManager().FindSubControlByName(list->GetItemAt(0), L"DeleteProfile")));
    EXPECT_EQ(IniReadInt(ini, L"AddProfile", L"ProfileNum"), before + 1);
    EXPECT_EQ(IniReadString(ini, L"AddProfile", L"ApplyProfile0"), L"Profile" + std::to_wstring(before - 1));
    EXPECT_EQ(IniReadString(ini, L"AddProfile", L"ApplyProfile1"), L"Profile" + std::to_wstring(before));
    EXPECT_EQ(IniReadString(ini, L"AddProfile", L"Profile" + std::to_wstring(before - 1)), L"Racing");
    EXPECT_EQ(IniReadString(ini, L"AddProfile", L"Profile" + std::to_wstring(before + 1), L"<gone>"), L"<gone>");
    EXPECT_FALSE(std::filesystem::exists(profileFile(before + 1)));
    EXPECT_TRUE(std::filesystem::exists(profileFile(before)));
    // An applied profile has no delete button, and a stale one deletes nothing.
    EXPECT_FALSE(wnd->GetPaintManager().FindSubControlByName(list->GetItemAt(before - 1), L"DeleteProfile")->IsVisible());
}

TEST_F(KeyboardPageTest, ASlotSwitchMadeOnTheDeviceMovesThePage) {
    ASSERT_EQ(Page().currentSlot, 0);
    env.emu.InjectInputReport(0, emulator::KeyboardProfileReport(true, 1, 0x81));
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(Page().currentSlot == 1 && Selected(L"DefaultProfile1"))) {
        ASSERT_LT(std::chrono::steady_clock::now(), limit) << "the page stayed on slot 1";
        PumpMessages();
    }
    Settle();
    EXPECT_EQ(Page().model.curProfile, 1);
}

TEST_F(KeyboardPageTest, ExportsRoundTripAndABrokenImportChangesNothing) {
    platform::ScriptedFileDialog dialogs;
    const auto all = env.folder / "both.KB.Config";
    const auto cur = env.folder / "current.KB.Config";
    const auto broken = env.folder / "broken.KB.Config";
    auto menu = [&](const wchar_t* item) { Send(WM_MenuClick, reinterpret_cast<WPARAM>(item)); Settle(); };

    // Distinct keys in each slot, exported both ways.
    Page().model.keyMaps[0][L"btn_KBKey_Q"].kbKey = 20 + 1;   // R
    Page().model.keyMaps[1][L"btn_KBKey_Q"].kbKey = 20 + 2;   // S
    dialogs.Answer(platform::FromFsPath(all));
    menu(L"Export");
    dialogs.Answer(platform::FromFsPath(cur));
    menu(L"ExportCur");
    ASSERT_TRUE(std::filesystem::exists(all));
    ASSERT_TRUE(std::filesystem::exists(cur));
    EXPECT_EQ(dialogs.Requests()[0].filters[0].pattern, L"*.KB.Config");

    // Both slots back from the all-slots file; the tags are new and the device gets it.
    Page().model.keyMaps[0][L"btn_KBKey_Q"].kbKey = 20;
    Page().model.keyMaps[1][L"btn_KBKey_Q"].kbKey = 20;
    const int tagBefore = IniReadInt((env.folder / kConfig / "DeviceFeature.ini").wstring(), L"RANDOM", L"Profile0");
    dialogs.Answer(platform::FromFsPath(all));
    menu(L"Import");
    EXPECT_EQ(Page().model.keyMaps[0][L"btn_KBKey_Q"].kbKey, 21);
    EXPECT_EQ(Page().model.keyMaps[1][L"btn_KBKey_Q"].kbKey, 22);
    EXPECT_NE(IniReadInt((env.folder / kConfig / "DeviceFeature.ini").wstring(), L"RANDOM", L"Profile0"), tagBefore);
    EXPECT_EQ(DeviceKey(0, 0, L"btn_KBKey_Q"), Hex(KeyboardFunctionEntry(21)));

    // The current-profile file replaces the current slot only.
    Page().model.keyMaps[0][L"btn_KBKey_Q"].kbKey = 30;
    Page().model.keyMaps[1][L"btn_KBKey_Q"].kbKey = 31;
    Page().SaveCurrentProfile();
    dialogs.Answer(platform::FromFsPath(cur));
    menu(L"Import");
    EXPECT_EQ(Page().model.keyMaps[0][L"btn_KBKey_Q"].kbKey, 21);

    // Broken files: not JSON, and JSON whose slots do not read. Nothing changes,
    // on disk or in memory.
    const std::string profileBefore = env.folder.Read(std::string(kConfig) + "Profile0.json");
    const KeyMap slotBefore = Page().model.keyMaps[0];
    for (const char* text : {"this is not json", R"({"SingleProfile": 0, "KBconfig": {"KBKey": 5}})",
                             R"({"SingleProfile": 1, "KBconfig": []})"}) {
        SCOPED_TRACE(text);
        { std::ofstream(broken) << text; }
        dialogs.Answer(platform::FromFsPath(broken));
        menu(L"Import");
        EXPECT_EQ(env.folder.Read(std::string(kConfig) + "Profile0.json"), profileBefore);
        EXPECT_EQ(Page().model.keyMaps[0].size(), slotBefore.size());
        for (const auto& [name, r] : slotBefore) {
            const KeyRecord& now = Page().model.keyMaps[0][name];
            EXPECT_TRUE(now.kbKey == r.kbKey && now.fnKey == r.fnKey && now.matrixPos == r.matrixPos) << text::WideToUtf8(name.str());
        }
        if (HWND box = FindWindowByClass(L"MsgWnd")) DestroyWindow(box);
        PumpMessages();
    }
}

TEST_F(KeyboardPageTest, AStartAgainstADeviceWhoseTagsMatchWritesNoConfiguration) {
    // The first start wrote the device and saved its tags; a second start of
    // the program finds them equal and only reads.
    DestroyWindow(hwnd);
    PumpMessages();
    env.emu.ClearTrace(0);
    Open();
    WaitForKeyboardApply();
    for (const emulator::Packet& p : env.emu.Commands(0)) EXPECT_TRUE(p.IsRead()) << "command " << int(p.Command());
}

TEST_F(KeyboardPageTest, AResetReportedByTheDeviceKeepsTheStoredProfiles) {
    const auto profile0 = env.folder / kConfig / "Profile0.json";
    Page().model.keyMaps[0][L"btn_KBKey_Q"].kbKey = 21;
    Page().SaveCurrentProfile();
    const std::string stored = env.folder.Read(std::string(kConfig) + "Profile0.json");
    const int before = Page().storedProfileCount;

    env.emu.InjectInputReport(0, emulator::KeyboardResetReport(true));
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (wnd->deviceResetPending != 1) {
        ASSERT_LT(std::chrono::steady_clock::now(), limit);
        PumpMessages();
    }
    Settle();
    // The slots show factory configurations of their own; the user's profile
    // is still on disk, untouched by any later save.
    EXPECT_EQ(Page().storedProfileCount, before + 2);
    EXPECT_EQ(Page().model.keyMaps[0][L"btn_KBKey_Q"].kbKey, 20);
    Page().SaveCurrentProfile();
    EXPECT_EQ(env.folder.Read(std::string(kConfig) + "Profile0.json"), stored);
    EXPECT_FALSE(Page().storedProfiles[0].applied);
}

TEST_F(KeyboardPageTest, TheMoreAndKnobMenusHangBelowTheirControlsInsideTheWindow) {
    RECT window{};
    GetWindowRect(hwnd, &window);
    for (const wchar_t* name : {L"btn_KB_More", L"btn_KB_Scr_Up"}) {
        SCOPED_TRACE(testing::Message() << text::WideToUtf8(name));
        ASSERT_TRUE(ui->Click(name));
        CPaintManagerUI* menuPm = popuptest::FindPopup(L"MenuWnd");
        ASSERT_NE(menuPm, nullptr);
        const RECT at = K(name)->GetPos();
        auto check = [&] {
            RECT menu{};
            GetWindowRect(menuPm->GetPaintWindow(), &menu);
            EXPECT_GT(menu.bottom - menu.top, 0);
            EXPECT_EQ(menu.top, window.top + at.bottom);
            EXPECT_EQ(menu.right, window.left + at.right);
            EXPECT_LE(menu.right, window.right);
        };
        check();
        ASSERT_NE(Page().openMenu, nullptr);
        Page().openMenu->ResizeMenu();   // sized again, it keeps its place
        check();
        SendMessage(menuPm->GetPaintWindow(), WM_KEYDOWN, VK_ESCAPE, 0);
        PumpMessages();
    }
}

} // namespace
} // namespace shelltest
