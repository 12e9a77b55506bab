// The macro page, driven through its own controls in the main window: groups and
// macros, recording through the keyboard hook, the step editor, loop mode and
// repeat count, renames, deletes with bound keys, export and import. The macro
// file on disk is checked after each step.
#include "keyboard/model/KeyboardDataModel.h"
#include "macro/MacroRecorder.h"
#include "macro/MacroStore.h"
#include "macro/PopMacroSetWnd.h"
#include "platform/FileDialog.h"
#include "shell/MainWindowFixture.h"
#include "shell/PopupTestSupport.h"
#include "support/FakeKeySource.h"
#include "support/UiDriver.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>

namespace {

using nlohmann::json;
using popuptest::CountPopups;
using shelltest::MainWindowFixture;
using popuptest::FindPopup;
using shelltest::LoopProbe;
using testsupport::UiDriver;

constexpr const char* kStore = "res/MacroVantle/MacroData/macroConfig.json";

// The file holds a name as an array of numbers, one for each wchar_t, so it is put together unit
// by unit and needs no text decoding.
std::wstring NameOf(const json& units) {
    std::wstring s;
    for (const auto& u : units) s += static_cast<wchar_t>(u.get<int>());
    return s;
}

// Keeps a driver for the main window and scripted file dialogs, and offers two views to compare:
// the stored JSON and the controls on the page. Popups run while the call that opened them has not
// returned, so AnswerBox and InEditor work them from a LoopProbe.
class MacroPageTest : public MainWindowFixture {
protected:
    // The driver refers to the window's paint manager and has to go before the base class takes
    // the window down. The hooks are counted last, so one left behind by the page fails the test
    // that left it.
    void TearDown() override {
        ui.reset();
        MainWindowFixture::TearDown();
        EXPECT_EQ(platform::InstalledKeyboardHookCount(), 0);
    }

    // Opens the window and brings the macro tab, index 1, to the front. The driver is made after
    // the window because it needs that window's paint manager.
    CZelMainWnd& OpenMacroPage() {
        env.PlugDevelopmentDevices();   // without one an overlay covers the page
        CZelMainWnd& w = Open();
        WaitForKeyboardApply();
        ui = std::make_unique<UiDriver>(w.GetPaintManager());
        EXPECT_TRUE(ui->Click(L"btn_Mac"));
        EXPECT_EQ(static_cast<CTabLayoutUI*>(Control(L"tab_main"))->GetCurSel(), 1);
        return w;
    }

    // Parses the file anew on each call, so a check sees what has reached the disk and not what
    // the page holds in memory.
    json Store() const { return json::parse(env.folder.Read(kStore)); }
    // Returns a reference into the caller's document, which must outlive it. Macro below returns a
    // copy, since its document is local.
    json& Group(json& doc, std::size_t g) { return doc["MacroGrpInfo"][g]; }
    json Macro(std::size_t g, std::size_t m) {
        json doc = Store();
        return Group(doc, g)["MacroInfo"][m];
    }
    std::vector<std::wstring> GroupNames() {
        std::vector<std::wstring> names;
        // The document needs a name: a range-for directly over a part of Store()'s temporary would
        // walk through a destroyed object.
        const json doc = Store();
        for (const auto& g : doc["MacroGrpInfo"]) names.push_back(NameOf(g["GrpName"]));
        return names;
    }
    std::vector<std::wstring> MacroNames(std::size_t g) {
        std::vector<std::wstring> names;
        json doc = Store();
        for (const auto& m : Group(doc, g)["MacroInfo"]) names.push_back(NameOf(m["MacroName"]));
        return names;
    }

    CTreeViewUI* Tree() { return static_cast<CTreeViewUI*>(Control(L"tre_Macro_GroupDisplay")); }
    CListUI* Steps() { return static_cast<CListUI*>(Control(L"list_Macro_KeyDisplay")); }
    // The index runs over groups and macros alike, in the order in which the tree lists them.
    CTreeNodeUI* Node(int index) { return static_cast<CTreeNodeUI*>(Tree()->GetItemAt(index)->GetInterface(L"TreeNode")); }
    // The tree's nodes as they read, macros indented.
    std::vector<std::wstring> TreeText() {
        std::vector<std::wstring> out;
        for (int i = 0; i < Tree()->GetCount(); ++i) {
            CTreeNodeUI* n = Node(i);
            out.push_back((n->GetParentNode() ? L"  " : L"") + n->GetItemText().str());
        }
        return out;
    }
    // Finds the first node with this text, or -1. A macro must be given with its two leading
    // blanks, which also keeps it apart from a group of the same name.
    int NodeIndex(const std::wstring& shown) {
        const auto t = TreeText();
        for (std::size_t i = 0; i < t.size(); ++i) {
            if (t[i] == shown) return static_cast<int>(i);
        }
        return -1;
    }
    void ClickNode(const std::wstring& shown) {
        const int i = NodeIndex(shown);
        // A failed ASSERT leaves only this helper, not the test that called it. The narrowing to
        // std::string serves the message alone.
        ASSERT_GE(i, 0) << "no node shown as " << std::string(shown.begin(), shown.end());
        ui->Click(Node(i));
    }
    std::wstring StepKey(int row) {
        // Each row has its own "key" control, so the search starts at the row and not at the
        // window.
        return wnd->GetPaintManager().FindSubControlByName(Steps()->GetItemAt(row), L"key")->GetText().str();
    }
    std::wstring StepDelay(int row) {
        return wnd->GetPaintManager().FindSubControlByName(Steps()->GetItemAt(row), L"delay")->GetText().str();
    }
    bool Selected(const wchar_t* name) { return static_cast<COptionUI*>(Control(name))->IsSelected(); }

    // Right-clicks a node and picks the menu item.
    void NodeMenu(const std::wstring& shown, const wchar_t* item) {
        const int i = NodeIndex(shown);
        ASSERT_GE(i, 0);
        const POINT pt = ui->CenterOf(Node(i));
        // The menu comes up from the press and release at the node's centre. It is a popup with
        // its own paint manager, hence the separate driver for the item.
        ui->Send(WM_RBUTTONDOWN, 2, MakeLParam(pt.x, pt.y));
        ui->Send(WM_RBUTTONUP, 0, MakeLParam(pt.x, pt.y));
        CPaintManagerUI* menu = FindPopup(L"MenuWnd");
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(UiDriver(*menu).Click(item));
        PumpMessages();
    }

    // While act runs, the first message box is answered with the button and its text kept.
    std::wstring AnswerBox(const wchar_t* button, const std::function<void()>& act) {
        std::wstring text = L"<no box>";
        LoopProbe probe([&](int pass) {
            CPaintManagerUI* pm = FindPopup(L"MsgWnd");
            if (!pm) return pass > 200;   // none came
            // Read before the click, since the click closes the box and its controls go with it.
            text = pm->FindControl(L"MessageText")->GetText().str();
            UiDriver(*pm).Click(button);
            return true;
        });
        act();
        PumpMessages();
        return text;
    }

    // Runs act (which opens the step editor) while step works in the open
    // editor, pass by pass, until it answers true.
    void InEditor(const std::function<void()>& act, const std::function<bool(UiDriver&, int)>& step) {
        bool seen = false;
        // Counts only the passes with the editor open, so step can act in pass 0 and look at the
        // outcome in a later one.
        int editorPass = 0;
        LoopProbe probe([&](int pass) {
            CPaintManagerUI* pm = FindPopup(L"CPopMacroSetWnd");
            // Gives up after 1000 passes without an editor; the check of seen then reports it and
            // the test does not hang.
            if (!pm) return pass > 1000;
            seen = true;
            UiDriver d(*pm);
            // Answering true ends the probing, so by then step must have closed the editor with
            // Apply, Cancel or Enter. The count of open editors below checks this.
            return step(d, editorPass++);
        });
        act();
        PumpMessages();
        EXPECT_TRUE(seen);
        EXPECT_EQ(CountPopups(L"CPopMacroSetWnd"), 0);
    }
    // Opens the insert menu and picks the item; the editor then opens.
    std::function<void()> Insert(const wchar_t* item, const wchar_t* place = nullptr) {
        // Only builds the action. InEditor runs it once its probe is set, as the click on the item
        // opens the editor. The lambda returns nothing, which the ASSERT macros require.
        return [this, item, place] {
            ASSERT_TRUE(ui->Click(L"btn_Macro_InsertKey"));
            CPaintManagerUI* menu = FindPopup(L"MenuWnd");
            ASSERT_NE(menu, nullptr);
            UiDriver m(*menu);
            // The choice of before or after leaves the menu open, so the same driver goes on to
            // click the item. Without a place the menu's present choice counts.
            if (place) {
                ASSERT_TRUE(m.Click(place));
            }
            ASSERT_TRUE(m.Click(item));
        };
    }

    void Key(UINT message, int scan, bool extended = false) {
        // Each event comes 30 ms after the one before on the test's clock, which makes the
        // recorded delays exact. Injecting answers true when a hook took the event, and that holds
        // for a refused repeat as well.
        clock->Advance(30);
        EXPECT_TRUE(platform::InjectKeyEvent(message, {0, scan, extended, 0}));
        PumpMessages();
    }

    // A pointer, because the driver can be made only once a window is open and is replaced when a
    // test opens a second one.
    std::unique_ptr<UiDriver> ui;
    platform::ScriptedFileDialog dialogs;
};

} // namespace

TEST_F(MacroPageTest, NewGroupAndMacroAreMadeSelectedAndStored) {
    CZelMainWnd& w = OpenMacroPage();
    ASSERT_EQ(GroupNames(), (std::vector<std::wstring>{L"Office", L"Gaming 游戏"}));
    ClickNode(L"Office");
    EXPECT_EQ(w.macroPage.currentGroup, 0);
    // A selected group node means that there is no current macro, shown as -1.
    EXPECT_EQ(w.macroPage.currentMacro, -1);

    // A new group goes after the selected one, with a first macro in it.
    ASSERT_TRUE(ui->Click(L"opt_Macro_AddMacGroup"));
    EXPECT_EQ(GroupNames(), (std::vector<std::wstring>{L"Office", L"New group", L"Gaming 游戏"}));
    EXPECT_EQ(MacroNames(1), (std::vector<std::wstring>{L"New macro"}));
    // Node 0 is Office and its macros take nodes 1 to office, so the new group stands at office +
    // 1 and its macro at office + 2.
    const int office = static_cast<int>(w.macroPage.store.groups[0].macros.size());
    EXPECT_EQ(TreeText()[static_cast<std::size_t>(office) + 1], L"New group");
    EXPECT_EQ(TreeText()[static_cast<std::size_t>(office) + 2], L"  New macro");
    EXPECT_EQ(w.macroPage.currentGroup, 1);
    EXPECT_EQ(w.macroPage.currentMacro, 0);
    EXPECT_EQ(Tree()->GetCurSel(), office + 2);
    // A fresh macro is set to play a fixed number of times, once, and page and file agree on it.
    EXPECT_TRUE(Selected(L"opt_Macro_CycleTimes"));
    EXPECT_EQ(Control(L"Edit_Macro_Time")->GetText(), L"1");
    EXPECT_EQ(Macro(1, 0)["macData"]["macRpt"], 1);

    // With the group node selected a new macro goes after its last macro.
    ClickNode(L"New group");
    ASSERT_TRUE(ui->Click(L"opt_Macro_AddNewMac"));
    // "New macro" is taken in this group, so the second one gets a 0 after the name.
    EXPECT_EQ(MacroNames(1), (std::vector<std::wstring>{L"New macro", L"New macro0"}));
    EXPECT_EQ(TreeText()[static_cast<std::size_t>(office) + 3], L"  New macro0");
    EXPECT_EQ(w.macroPage.currentMacro, 1);
}

// Plays five key events, of which four become steps, and compares the list on the page with the
// stored arrays.
TEST_F(MacroPageTest, RecordingTakesKeysFromTheHookIntoTheListAndTheFile) {
    CZelMainWnd& w = OpenMacroPage();
    ASSERT_TRUE(ui->Click(L"opt_Macro_AddMacGroup"));
    const int g = w.macroPage.currentGroup;
    lastKeyScan = 0;
    ASSERT_TRUE(ui->Click(L"btn_Macro_Record"));
    ASSERT_TRUE(w.macroPage.IsRecording());
    EXPECT_TRUE(Selected(L"btn_Macro_Record"));
    Key(WM_KEYDOWN, 0x1E);   // A
    Key(WM_KEYDOWN, 0x1E);   // held: a repeat, refused
    Key(WM_KEYUP, 0x1E);
    Key(WM_KEYDOWN, 0x1D, true);   // right Ctrl
    Key(WM_KEYUP, 0x1D, true);
    // Other controls only say that a recording runs.
    EXPECT_EQ(AnswerBox(L"confirm_btn", [&] { ui->Click(L"btn_Macro_Delete"); }), L"A macro is being recorded.");
    // The refused repeat leaves four of the five events, and the refused Delete has removed none
    // of them.
    ASSERT_EQ(Steps()->GetCount(), 4);
    ASSERT_TRUE(ui->Click(L"btn_Macro_Record"));
    EXPECT_FALSE(w.macroPage.IsRecording());
    EXPECT_FALSE(Selected(L"btn_Macro_Record"));
    EXPECT_EQ(platform::InstalledKeyboardHookCount(), 0);

    EXPECT_EQ(StepKey(0), L"A");
    EXPECT_EQ(StepKey(2), L"R-Ctrl");
    // A step's delay is the time to the next step. A goes down at 30 ms and up at 90 ms, with the
    // repeat at 60 ms not counted, which gives 60. The last step has no successor and gets 20.
    EXPECT_EQ(StepDelay(0), L"60 ms");
    EXPECT_EQ(StepDelay(3), L"20 ms");
    const json d = Macro(static_cast<std::size_t>(g), 0)["macData"];
    EXPECT_EQ(d["num"], 4);
    EXPECT_EQ(d["macVal"][0], 4);
    // The file holds key codes, not scan codes: scan 0x1E is stored as 4, and 0x1D with the
    // extended flag as 228. A release has the state 2.
    EXPECT_EQ(d["macVal"][2], 228);
    EXPECT_EQ(d["macSta"][1], 2);
    EXPECT_EQ(d["macRpt"], 1);
    EXPECT_FALSE(platform::InjectKeyEvent(WM_KEYDOWN, {0, 0x1E, false, 0}));   // the keyboard is the desktop's again
}

TEST_F(MacroPageTest, WithTheKeyboardHeldElsewhereNeitherRecordingNorCaptureStarts) {
    CZelMainWnd& w = OpenMacroPage();
    ASSERT_TRUE(ui->Click(L"opt_Macro_AddMacGroup"));
    testsupport::FakeKeySource keyboard;
    // From here on the keyboard counts as held by another program, both for the recorder and for
    // the capture in the step editor.
    keyboard.free = false;
    const std::wstring busy = L"Another program holds the keyboard, so no keys can be taken now.";
    EXPECT_EQ(AnswerBox(L"confirm_btn", [&] { ui->Click(L"btn_Macro_Record"); }), busy);
    EXPECT_FALSE(w.macroPage.IsRecording());
    // The click alone would leave the button selected, so the page has to take that back when
    // recording cannot start.
    EXPECT_FALSE(Selected(L"btn_Macro_Record"));

    InEditor(Insert(L"menu_Macro_InsertKB"), [&](UiDriver& d, int) {
        // A box inside the editor: this AnswerBox sets a second probe while the editor's own step
        // is still running, and the step goes on once the box is answered.
        EXPECT_EQ(AnswerBox(L"confirm_btn", [&] { d.Click(L"chk_Modify_KeyboardValue"); }), busy);
        EXPECT_EQ(w.macroPage.store.modifyHook, nullptr);
        auto* box = static_cast<COptionUI*>(d.Find(L"chk_Modify_KeyboardValue")->GetInterface(L"Option"));
        // The capture box must not stay ticked when no capture has begun.
        EXPECT_FALSE(box->IsSelected());
        EXPECT_FALSE(platform::InjectKeyEvent(WM_KEYDOWN, {0, 0x3F, false, 0}));   // nothing waits for keys
        EXPECT_TRUE(d.Click(L"btn_Motify_Cancel"));
        return true;
    });
    EXPECT_EQ(platform::InstalledKeyboardHookCount(), 0);
}

TEST_F(MacroPageTest, StepEditorInsertsEditsAndTheListDeletes) {
    CZelMainWnd& w = OpenMacroPage();
    ASSERT_TRUE(ui->Click(L"opt_Macro_AddMacGroup"));
    const auto g = static_cast<std::size_t>(w.macroPage.currentGroup);

    // A key step offers A, down, 10 ms; the capture takes F5 from the hook.
    InEditor(Insert(L"menu_Macro_InsertKB"), [&](UiDriver& d, int pass) {
        if (pass == 0) {
            EXPECT_EQ(d.Find(L"chk_Modify_KeyboardValue")->GetText(), L"A");
            EXPECT_EQ(d.Find(L"lab_Motify_Title")->GetText(), L"Insert item");
            EXPECT_EQ(d.Find(L"edit_Motify_Delay")->GetText(), L"10");
            EXPECT_TRUE(d.Click(L"chk_Modify_KeyboardValue"));
            EXPECT_NE(w.macroPage.store.modifyHook, nullptr);
            EXPECT_TRUE(platform::InjectKeyEvent(WM_KEYDOWN, {0, 0x3F, false, 0}));
            // The injected key is not looked at in this pass. Answering false lets the editor's
            // loop run, and the next pass finds F5 in the box.
            return false;
        }
        EXPECT_EQ(d.Find(L"chk_Modify_KeyboardValue")->GetText(), L"F5");
        EXPECT_TRUE(d.Click(L"btn_Motify_Apply"));
        return true;
    });
    EXPECT_EQ(w.macroPage.store.modifyHook, nullptr);
    ASSERT_EQ(Steps()->GetCount(), 1);
    EXPECT_EQ(StepKey(0), L"F5");
    // Scan 0x3F is stored as 62, and the delay is the 10 ms the editor offered.
    EXPECT_EQ(Macro(g, 0)["macData"]["macVal"][0], 62);
    EXPECT_EQ(Macro(g, 0)["macData"]["macDly"][0], 10);

    // A move after it, to the right and up, 10 and 20.
    InEditor(Insert(L"menu_Macro_InsertXY", L"opt_InsertAfter"), [&](UiDriver& d, int) {
        EXPECT_TRUE(d.Select(L"btn_Motify_XYType", 2));
        EXPECT_TRUE(d.TypeInto(L"edit_Motify_Xvalue", L"\b10"));
        EXPECT_TRUE(d.TypeInto(L"edit_Motify_Yvalue", L"\b20"));
        // The two backspaces remove the offered 10. Of the typed 060000 the leading zero is
        // dropped and 60000 is cut to the upper limit of 50000.
        EXPECT_TRUE(d.TypeInto(L"edit_Motify_Delay", L"\b\b060000"));
        EXPECT_EQ(d.Find(L"edit_Motify_Delay")->GetText(), L"50000");
        EXPECT_TRUE(d.Click(L"btn_Motify_Apply"));
        return true;
    });
    ASSERT_EQ(Steps()->GetCount(), 2);
    EXPECT_EQ(Steps()->GetCurSel(), 1);
    EXPECT_EQ(StepKey(1), L"[→]:10,[↑]:20");
    json d = Macro(g, 0)["macData"];
    EXPECT_EQ(d["macVal"][1], 0xF6);
    // The direction is part of the state, here 5 for right and up, while extVal keeps the plain
    // distances 10 and 20 without a sign.
    EXPECT_EQ(d["macSta"][1], 5);
    EXPECT_EQ(d["extVal"][1], (json{10, 20}));
    EXPECT_EQ(d["macDly"][1], 50000);

    // A mouse button before the selected move; Enter applies with the capture off.
    InEditor(Insert(L"menu_Macro_InsertMouse", L"opt_InsertBefor"), [&](UiDriver& d, int) {
        EXPECT_TRUE(d.Select(L"btn_Modify_MouseType", 2));
        d.PressKey(VK_RETURN);
        return true;
    });
    ASSERT_EQ(Steps()->GetCount(), 3);
    // The order is now F5, right click, move. The new row took index 1 from the move and is the
    // selected one.
    EXPECT_EQ(StepKey(1), L"Right Click");
    EXPECT_EQ(Steps()->GetCurSel(), 1);

    // Editing the first row through its button: released, 35 ms.
    CControlUI* modify = wnd->GetPaintManager().FindSubControlByName(Steps()->GetItemAt(0), L"modify");
    // The row's own button opens the editor, so no insert menu is involved and the title differs.
    InEditor([&] { ui->Click(modify); }, [&](UiDriver& d, int) {
        EXPECT_EQ(d.Find(L"lab_Motify_Title")->GetText(), L"Edit item");
        EXPECT_TRUE(d.Click(L"btn_Motify_Status"));
        EXPECT_TRUE(d.TypeInto(L"edit_Motify_Delay", L"\b\b35"));
        EXPECT_TRUE(d.Click(L"btn_Motify_Apply"));
        return true;
    });
    d = Macro(g, 0)["macData"];
    EXPECT_EQ(d["num"], 3);
    // The key 62 is untouched; one click on the status turned down into released, stored as 2.
    EXPECT_EQ((std::vector<int>{d["macVal"][0], d["macSta"][0], d["macDly"][0]}), (std::vector<int>{62, 2, 35}));
    EXPECT_EQ(StepDelay(0), L"35 ms");

    // Cancel changes nothing.
    InEditor(Insert(L"menu_Macro_InsertKB"), [&](UiDriver& d, int) {
        EXPECT_TRUE(d.Click(L"btn_Motify_Cancel"));
        return true;
    });
    EXPECT_EQ(Macro(g, 0)["macData"]["num"], 3);

    // Deleting the last row selects the one before it.
    ui->Click(Steps()->GetItemAt(2));
    ASSERT_TRUE(ui->Click(L"btn_Macro_Delete"));
    ASSERT_EQ(Steps()->GetCount(), 2);
    EXPECT_EQ(Steps()->GetCurSel(), 1);
    EXPECT_EQ(Macro(g, 0)["macData"]["num"], 2);
    // The move was at index 2, so the right click is the last step left and keeps its value.
    EXPECT_EQ(Macro(g, 0)["macData"]["macVal"][1], 0xF3);
}

TEST_F(MacroPageTest, LoopModeAndRepeatCount) {
    CZelMainWnd& w = OpenMacroPage();
    ASSERT_TRUE(ui->Click(L"opt_Macro_AddMacGroup"));
    const auto g = static_cast<std::size_t>(w.macroPage.currentGroup);
    ASSERT_TRUE(ui->Click(L"opt_Macro_CycleUntilClick"));
    EXPECT_EQ(Macro(g, 0)["macData"]["rptType"], 2);
    // A macro that runs until a click has no use for a count, so the edit is disabled; going back
    // to a fixed number enables it again.
    EXPECT_FALSE(Control(L"Edit_Macro_Time")->IsEnabled());
    ASSERT_TRUE(ui->Click(L"opt_Macro_CycleUntilRelease"));
    EXPECT_EQ(Macro(g, 0)["macData"]["rptType"], 1);
    ASSERT_TRUE(ui->Click(L"opt_Macro_CycleTimes"));
    EXPECT_EQ(Macro(g, 0)["macData"]["rptType"], 0);

    // The repeat row is on the page and takes typing once laid out.
    CControlUI* times = Control(L"Edit_Macro_Time");
    ASSERT_TRUE(times->IsVisible() && times->IsEnabled());
    const RECT row = Control(L"HLayout_Edit_Time")->GetPos();
    const RECT loop = Control(L"opt_Macro_CycleTimes")->GetPos();
    // The row must lie below the loop options and have a height, or a user could not reach the
    // edit even though it counts as visible.
    EXPECT_GE(row.top, loop.bottom);
    EXPECT_GT(row.Height(), 0);
    // Each typed character is checked at once: the count is never 0 nor above 65535.
    struct Case {
        const wchar_t* typed;
        const wchar_t* shown;
    };
    // One value below the range, one above and one inside: 0 is raised to 1, 70000 cut to 65535
    // and 12 left as typed.
    for (const Case c : {Case{L"0", L"1"}, Case{L"70000", L"65535"}, Case{L"12", L"12"}}) {
        times->SetText(L"");   // as after selecting the whole text
        ASSERT_TRUE(ui->TypeInto(L"Edit_Macro_Time", c.typed));
        EXPECT_EQ(times->GetText(), c.shown) << c.typed;
    }
    // Enter stores the count. The 7 below is stored without Enter, by the loss of focus alone.
    ui->PressKey(VK_RETURN);
    EXPECT_EQ(Macro(g, 0)["macData"]["macRpt"], 12);
    times->SetText(L"");
    ASSERT_TRUE(ui->TypeInto(L"Edit_Macro_Time", L"7"));
    ClickNode(TreeText()[0]);   // the edit loses the focus
    // The click moves the selection, yet the count must land in the macro that was being edited.
    EXPECT_EQ(Macro(g, 0)["macData"]["macRpt"], 7);
}

TEST_F(MacroPageTest, RenameRefusesEmptyOverLongAndTakenNames) {
    CZelMainWnd& w = OpenMacroPage();
    // Starts a rename from the node's menu, checks that the edit holds the old name without the
    // indent, replaces it and presses Enter. The result is the text of the refusal, or "<no box>"
    // for an accepted name.
    auto rename = [&](const std::wstring& shown, const wchar_t* item, const std::wstring& typed) {
        NodeMenu(shown, item);
        CControlUI* edit = Control(L"EditGrpNodeAll");
        EXPECT_TRUE(edit->IsEnabled());
        EXPECT_EQ(edit->GetText().str(), shown.substr(shown.find_first_not_of(L' ')));
        // One backspace for each character of the old name empties the edit before the new name is
        // typed.
        ui->Type(std::wstring(edit->GetText().GetLength(), L'\b') + typed);
        return AnswerBox(L"confirm_btn", [&] { ui->PressKey(VK_RETURN); });
    };
    EXPECT_EQ(rename(L"Office", L"group_rename", L"   "), L"A name cannot be empty.");
    // After a refusal the node still reads Office, which is why each of these calls can start from
    // it again.
    EXPECT_EQ(rename(L"Office", L"group_rename", std::wstring(33, L'x')), L"The name is too long.");
    EXPECT_EQ(rename(L"Office", L"group_rename", L"Gaming 游戏"), L"That name is already in use.");
    EXPECT_EQ(GroupNames(), (std::vector<std::wstring>{L"Office", L"Gaming 游戏"}));
    // Blanks at both ends are cut off before the name is stored; a name of blanks alone was
    // therefore refused as empty above.
    EXPECT_EQ(rename(L"Office", L"group_rename", L"  Work  "), L"<no box>");
    EXPECT_EQ(GroupNames(), (std::vector<std::wstring>{L"Work", L"Gaming 游戏"}));
    EXPECT_EQ(TreeText()[0], L"Work");
    EXPECT_FALSE(Control(L"EditGrpNodeAll")->IsEnabled());

    // Node 0 is the group and node 1 its first macro, so node 2 is the macro at index 1 checked
    // below.
    const std::wstring second = TreeText()[2];
    EXPECT_EQ(rename(second, L"marco_rename", L"Paste it"), L"<no box>");
    EXPECT_EQ(MacroNames(0)[1], L"Paste it");
    EXPECT_EQ(w.macroPage.store.groups[0].macros[1].macroName, L"Paste it");
    // A macro's own name again is no change, and another macro's is taken.
    const std::wstring first = MacroNames(0)[0];
    EXPECT_EQ(rename(L"  Paste it", L"marco_rename", first), L"That name is already in use.");
    EXPECT_EQ(MacroNames(0)[1], L"Paste it");
}

TEST_F(MacroPageTest, DeletingABoundMacroAsksAndLeavesNoKeyBoundToIt) {
    CZelMainWnd& w = OpenMacroPage();
    MacroStore& store = w.macroPage.store;
    ASSERT_FALSE(store.groups[0].macros[0].bindings.empty());   // the shipped file binds it
    // Copies, since the macro they come from is gone by the time the listener's report is
    // compared.
    const std::wstring grp = store.groups[0].grpGuid, mac = store.groups[0].macros[0].macroGuid;
    // Bind a key of slot 0 to it on both layers, as the keyboard page does.
    KeyboardDataModel& model = w.keyboardPage.model;
    // Without loaded key maps there would be no key to bind. The reset maps are filled as well,
    // because the deletion takes the key's own code from them.
    if (model.keyMaps.empty()) {
        // The key maps as a loaded keyboard has them: the A key doing A.
        KeyRecord own;
        own.keyCode = own.kbKey = 4;
        own.text = L"A";
        model.keyMaps.assign(KEY_SLOT_COUNT, KeyMap{{L"btn_KBKey_A", own}});
        model.resetKeyMaps = model.keyMaps;
    }
    // The checks after the deletion read through this reference, so they hold only while the key
    // maps are changed in place and not replaced.
    KeyRecord& a = model.keyMaps[0].at(L"btn_KBKey_A");
    const int ownCode = model.resetKeyMaps[0].at(L"btn_KBKey_A").kbKey;
    a.kbKey = KEYCODE_MACRO;
    a.grpGuid = grp;
    a.macGuid = mac;
    a.fnKey = KEYCODE_MACRO;
    a.fnGrpGuid = grp;
    a.fnMacGuid = mac;
    // Slot 0 also lists the macro in its memory; that entry has to go together with the two
    // bindings.
    model.macroMemLists[0] = {MacroMemoryEntry{0, grp, mac, 2}};
    std::vector<std::pair<std::wstring, std::wstring>> told;
    store.macroRemovedListeners.push_back([&](const std::wstring& g, const std::wstring& m) { told.emplace_back(g, m); });

    const std::wstring shown = TreeText()[1];
    const std::vector<std::wstring> before = MacroNames(0);
    // Cancelled: nothing goes.
    EXPECT_EQ(AnswerBox(L"cancel_btn", [&] { NodeMenu(shown, L"marco_delete"); }), L"Delete the selected macro?");
    EXPECT_EQ(MacroNames(0), before);
    EXPECT_EQ(a.kbKey, KEYCODE_MACRO);

    // Counts from zero, so that only the confirmed deletion is measured.
    w.macroPage.bindingsChanged = 0;
    EXPECT_EQ(AnswerBox(L"confirm_btn", [&] { NodeMenu(shown, L"marco_delete"); }), L"Delete the selected macro?");
    EXPECT_EQ(MacroNames(0), std::vector<std::wstring>(before.begin() + 1, before.end()));
    // The key does what the reset map says again, here its own code from before the binding.
    EXPECT_EQ(a.kbKey, ownCode);
    EXPECT_TRUE(a.grpGuid.IsEmpty() && a.macGuid.IsEmpty() && a.fnMacGuid.IsEmpty());
    // The Fn layer is checked only for no longer pointing to a macro; no particular code is
    // expected.
    EXPECT_LT(a.fnKey, KEYCODE_MACRO);
    EXPECT_TRUE(model.macroMemLists[0].empty());
    EXPECT_EQ(told, (std::vector<std::pair<std::wstring, std::wstring>>{{grp, mac}}));
    // One deletion announces one change, although it freed both layers of the key.
    EXPECT_EQ(w.macroPage.bindingsChanged, 1);
    // The next macro of the group is shown.
    EXPECT_EQ(w.macroPage.currentMacro, 0);
    // Node 1 is the place of the deleted macro, now taken by the one that followed it.
    EXPECT_EQ(Tree()->GetCurSel(), 1);
}

TEST_F(MacroPageTest, AnExportedGroupImportsIntoAFreshProgramFolder) {
    OpenMacroPage();
    testsupport::TempDir out;
    // The answer is queued before the menu item is picked, as the dialog takes it while the
    // command runs.
    dialogs.Answer(platform::FromFsPath(out.Path() / "gaming"));   // the extension is added
    NodeMenu(L"Gaming 游戏", L"group_export");
    ASSERT_EQ(dialogs.Requests().size(), 1u);
    EXPECT_TRUE(dialogs.Requests()[0].save);
    const std::string exported = testsupport::ReadFile(out.Path() / "gaming.Macro.Config");
    const json file = json::parse(exported);
    // The exported file is the group itself at the top level, without the "MacroGrpInfo" list that
    // the store wraps around its groups.
    EXPECT_EQ(NameOf(file["GrpName"]), L"Gaming 游戏");
    for (const auto& m : file["MacroInfo"]) {
        EXPECT_EQ(m["BindKeys"], 0);   // bindings belong to this installation
        EXPECT_FALSE(m.contains("BindKeysInfo"));
    }

    // The program starts again on a folder that has only the factory macros.
    ui.reset();
    // The old window must be gone before the store is overwritten, so that the new contents are
    // first seen by the second Open. The driver was released before its window for the same reason
    // as in TearDown.
    DestroyWindow(hwnd);
    PumpMessages();
    env.folder.Write(kStore, env.folder.Read("res/MacroVantle/MacroDataReset/macroConfigReset.json"));
    CZelMainWnd& w = Open();
    WaitForKeyboardApply();
    ui = std::make_unique<UiDriver>(w.GetPaintManager());
    ASSERT_TRUE(ui->Click(L"btn_Mac"));
    ASSERT_EQ(GroupNames(), (std::vector<std::wstring>{L"Default"}));
    dialogs.Answer(platform::FromFsPath(out.Path() / "gaming.Macro.Config"));
    NodeMenu(L"Default", L"group_import");
    EXPECT_EQ(GroupNames(), (std::vector<std::wstring>{L"Default", L"Gaming 游戏"}));
    // The imported group goes after the selected one and becomes current, with its own node
    // selected.
    EXPECT_EQ(w.macroPage.currentGroup, 1);
    EXPECT_EQ(Tree()->GetCurSel(), NodeIndex(L"Gaming 游戏"));
    const json imported = Store()["MacroGrpInfo"][1];
    ASSERT_EQ(imported["MacroInfo"].size(), file["MacroInfo"].size());
    for (std::size_t m = 0; m < file["MacroInfo"].size(); ++m) {
        // Steps and names must survive the round trip unchanged, compared macro by macro in order.
        EXPECT_EQ(imported["MacroInfo"][m]["macData"], file["MacroInfo"][m]["macData"]);
        EXPECT_EQ(imported["MacroInfo"][m]["MacroName"], file["MacroInfo"][m]["MacroName"]);
    }
    // The import gives the group a new GrpGuid. Keys refer to macros by guid, so a copy must not
    // share it with the group it was made from.
    EXPECT_NE(imported["GrpGuid"], file["GrpGuid"]);
}
