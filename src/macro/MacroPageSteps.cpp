// The macro page's right-hand side: the step list of the shown macro, its loop
// mode and repeat count, the keys bound to it, and the step editor's results.
#include "macro/MacroPage.h"

#include "macro/MacroBudget.h"
#include "macro/MacroRecorder.h"
#include "macro/PopMacroSetWnd.h"
#include "ui/UiLib.h"

#include <algorithm>
#include <cwctype>
#include <string>

namespace {

// Turns the macro held in store.editMacro into what the right-hand side shows, and carries the
// user's edits back into the store. One index runs through it all: a row's place in the list
// control, in rows and among the macro's events is the same number, so the list selection names
// the event to change. New steps go from the insert menu through OpenStepEditor and come back,
// like edited ones, through OnMacSetClose. Paths that change the store ask StoreMayChange first,
// and raise bindingsChanged when the macro has keys bound to it. A refused loop or repeat change
// is undone on screen from store.editMacro.
const wchar_t* const kLoopOptions[] = {L"opt_Macro_CycleUntilRelease", L"opt_Macro_CycleUntilClick", L"opt_Macro_CycleTimes"};

// The move code is tested before the button test, and whatever neither test claims gets the
// keyboard picture, so an unknown code still has an image.
const wchar_t* KindImage(int code) {
    if (code == MACRO_CODE_MOUSE_MOVE) return L"MacroVantle/png/move.png";
    if (IsMacroMouseButtonCode(code)) return L"MacroVantle/png/mouse.png";
    return L"MacroVantle/png/KB2.png";
}

// 0 stands for a key, 1 for a mouse button and 2 for a mouse move. The cases must match those of
// KindImage, or a row's tag and its picture would disagree.
int KindTag(int code) {
    if (code == MACRO_CODE_MOUSE_MOVE) return 2;
    return IsMacroMouseButtonCode(code) ? 1 : 0;
}

// Image of the state column; null keeps what the row shows.
const wchar_t* StateImage(int state) {
    // The two key images carry a dest rectangle that draws them at 25 by 25; the move images are
    // bare file names without one.
    switch (state) {
    case MACRO_STATE_DOWN: return L"file='MacroVantle/png/KeyDown.png' dest='0,0,25,25'";
    case MACRO_STATE_UP: return L"file='MacroVantle/png/KeyUp.png' dest='0,0,25,25'";
    case MACRO_STATE_MOVE_LEFT_UP: return L"MacroVantle/png/2.png";
    case MACRO_STATE_MOVE_LEFT_DOWN: return L"MacroVantle/png/1.png";
    case MACRO_STATE_MOVE_RIGHT_UP: return L"MacroVantle/png/4.png";
    case MACRO_STATE_MOVE_RIGHT_DOWN: return L"MacroVantle/png/3.png";
    default: return nullptr;
    }
}

// Searches only below parent, because names such as "delay" occur again in every list row. It
// needs parent's manager, so a control that has not joined a window yet gives null even when the
// child exists.
CControlUI* Sub(CControlUI* parent, const wchar_t* name) {
    return parent && parent->GetManager() ? parent->GetManager()->FindSubControlByName(parent, name) : nullptr;
}

} // namespace

// Either sign of a binding is enough, the count or the list. It reads the macro in store.groups,
// not the edit copy.
bool MacroPage::CurrentMacroIsBound() const {
    if (!store.IsValidMacro(currentGroup, currentMacro)) return false;
    const MacroEntry& m = store.groups[currentGroup].macros[currentMacro];
    return m.bindKeys != 0 || !m.bindings.empty();
}

void MacroPage::HideMacroControls() {
    if (!paintManager) return;
    for (const wchar_t* name : {L"label_bindkeys", L"label_bindkeys_num", L"VLayout_BindKeys_Info"}) {
        if (CControlUI* c = paintManager->FindControl(name)) c->SetVisible(false);
    }
    for (const wchar_t* name : kLoopOptions) {
        if (CControlUI* c = paintManager->FindControl(name)) c->SetVisible(false);
    }
    // The repeat edit stays visible but disabled. SetRepeatFromEdit ignores a disabled edit, so
    // the "1" put here is never taken for input.
    if (CControlUI* times = paintManager->FindControl(L"Edit_Macro_Time")) {
        times->SetVisible(true);
        times->SetText(L"1");
        times->SetEnabled(false);
    }
}

void MacroPage::FillStepRow(CControlUI* item, const MacroStepRow& row) {
    if (!item) return;
    item->SetTag(static_cast<UINT_PTR>(KindTag(row.code)));
    if (CControlUI* kind = Sub(item, L"type")) {
        kind->SetBkImage(KindImage(row.code));
        kind->SetTag(static_cast<UINT_PTR>(KindTag(row.code)));
    }
    if (CControlUI* key = Sub(item, L"key")) key->SetText(row.text.c_str());
    if (CControlUI* state = Sub(item, L"option")) {
        // A state without an image leaves the old picture in place, which matters when an existing
        // row is filled again after an edit.
        if (const wchar_t* image = StateImage(row.action)) state->SetBkImage(image);
    }
    if (CControlUI* delay = Sub(item, L"delay")) delay->SetText((std::to_wstring(row.delay) + L" ms").c_str());
}

CControlUI* MacroPage::AddStepListRow(const MacroStepRow& row) {
    CListUI* list = StepList();
    if (!list) return nullptr;
    CDialogBuilder builder;
    CControlUI* item = builder.Create(L"listitem.xml", nullptr, nullptr, paintManager);
    // A missing layout, or one whose root is no list item, is replaced by a bare container. The
    // list then still has one item for this step, and the indexes of list and events stay equal.
    if (!item || !item->GetInterface(L"ListItem")) {
        delete item;
        item = new CListContainerElementUI;
    }
    // Added before it is filled: Sub finds the row's children through the manager, which the row
    // is given by joining the list.
    list->Add(item);
    FillStepRow(item, row);
    return item;
}

void MacroPage::ShowBindings(const MacroEntry& macro) {
    if (!paintManager) return;
    int total = 0;
    // The number shown is summed over the devices: two bindings on one and one on another give 3.
    // bindKeys plays no part here, unlike in CurrentMacroIsBound.
    for (const auto& [device, list] : macro.bindings) total += static_cast<int>(list.size());
    const bool bound = total > 0;
    for (const wchar_t* name : {L"label_bindkeys", L"label_bindkeys_num", L"VLayout_BindKeys_Info"}) {
        if (CControlUI* c = paintManager->FindControl(name)) c->SetVisible(bound);
    }
    if (CControlUI* num = paintManager->FindControl(L"label_bindkeys_num")) num->SetText(std::to_wstring(total).c_str());
    auto* box = static_cast<CContainerUI*>(paintManager->FindControl(L"VLayout_BindKeys"));
    // The cast above is unchecked; this interface test is what makes box usable as a container.
    if (!box || !box->GetInterface(L"IContainer")) return;
    // The old rows go first, or a second call for the same macro would list its keys twice.
    box->RemoveAll();
    for (const auto& [device, list] : macro.bindings) {
        for (const MacroKeyBinding& b : list) {
            CDialogBuilder builder;
            CControlUI* row = builder.Create(L"listBindkeys.xml", nullptr, nullptr, paintManager);
            if (!row) continue;
            // A row the box did not take still belongs to this loop and has to be deleted here.
            if (!box->Add(row)) {
                delete row;
                continue;
            }
            if (CControlUI* c = Sub(row, L"DeviceName")) c->SetText(device.c_str());
            if (CControlUI* c = Sub(row, L"DeviceConfig")) c->SetText(b.config.c_str());
            if (CControlUI* c = Sub(row, L"DeviceKey")) c->SetText(b.keyName.c_str());
        }
    }
}

void MacroPage::ShowLoopMode(const MacroData& d) {
    if (!paintManager) return;
    const MacroCycleMode mode = MacroCycleModeOf(d.rptType);
    // Relies on the order of kLoopOptions: release, click, times. A mode that is neither of the
    // first two is shown as the counted one.
    const wchar_t* selected = mode == CycleUntilRelease ? kLoopOptions[0] : mode == CycleUntilClick ? kLoopOptions[1] : kLoopOptions[2];
    // The second argument false selects the option without a notification, so showing a mode is
    // not handled as a click on it.
    if (auto* option = static_cast<COptionUI*>(paintManager->FindControl(selected)); option && option->GetInterface(L"Option"))
        option->Selected(true, false);
    if (CControlUI* times = paintManager->FindControl(L"Edit_Macro_Time")) {
        times->SetVisible(true);
        // The stored count appears only in the counted mode. The others show a disabled "1",
        // whatever macRpt holds.
        if (mode == CycleTimes) {
            times->SetEnabled(true);
            times->SetText(std::to_wstring(d.macRpt).c_str());
        } else {
            times->SetEnabled(false);
            times->SetText(L"1");
        }
    }
}

// Shows the edit copy, not the entry in store.groups, so the copy must belong to the current macro
// before the call; OnItemSelect has the store select it first.
void MacroPage::ShowMacro() {
    CListUI* list = StepList();
    if (list) list->RemoveAll();
    const MacroEntry& macro = store.editMacro;
    ShowBindings(macro);
    ShowLoopMode(macro.data);
    // Runs even when there is no list control, so that rows follows the macro either way.
    RebuildRows();
    if (!list) return;
    for (const MacroStepRow& row : rows) AddStepListRow(row);
}

// --- Clicks -------------------------------------------------------------------

void MacroPage::OnClick(TNotifyUI& msg) {
    if (!msg.pSender) return;
    const CDuiString name = msg.pSender->GetName();
    if (name == L"btn_Macro_Record") {
        // The flag covers just this call, so code reached from StartRecording can tell a click on
        // the button from other ways in.
        inRecordClick_ = true;
        StartRecording();
        inRecordClick_ = false;
        return;
    }
    // Nothing else changes while the keys go into the recording.
    if (recording) return;
    if (name == L"btn_Macro_Temp") {
        CListUI* list = StepList();
        if (list && list->GetCount() >= 2) {
            if (CControlUI* delay = Sub(list->GetItemAt(list->GetCount() - 1), L"delay")) delay->SetText(L"10 ms");
        }
    } else if (name == L"opt_Macro_AddMacGroup" || name == L"opt_Macro_AddNewMac") {
        // They act as buttons.
        if (auto* option = static_cast<COptionUI*>(msg.pSender->GetInterface(L"Option"))) option->Selected(false, false);
        if (!StoreMayChange()) return;
        // A new group also gets a first macro: AddNewGroup selects the group's node, which makes
        // it current, and AddNewMacro then adds to it.
        if (name == L"opt_Macro_AddMacGroup") AddNewGroup();
        AddNewMacro();
    } else if (name == kLoopOptions[0] || name == kLoopOptions[1] || name == kLoopOptions[2]) {
        OnLoopOption(name);
    } else if (name == L"modify") {
        CListUI* list = StepList();
        // The clicked button lies somewhere inside a row. Climbing until the parent is the list
        // gives the row itself; running out of parents gives null, and the click is dropped.
        CControlUI* item = msg.pSender;
        while (item && item->GetParent() != list) item = item->GetParent();
        if (!list || !item) return;
        const int index = list->GetItemIndex(item);
        // The row must be selected before the editor opens, because OnMacSetClose replaces the
        // selected step and is not told a row number.
        list->SelectItem(index, false, false);
        RebuildRows();
        if (index >= 0 && static_cast<std::size_t>(index) < rows.size()) OpenStepEditor(rows[index], MACRO_STEP_EDIT);
    } else if (name == L"btn_Macro_InsertKey") {
        // Inserting needs a current macro that is still within the device budget. Editing and
        // deleting steps stay possible beyond it, which is how a macro gets smaller again.
        if (!store.IsValidMacro(currentGroup, currentMacro)) {
            ShowTip(L"SelWarn");
        } else if (MacroExceedsDeviceBudget(store.editMacro.data)) {
            ShowTip(L"Exceed");
        } else {
            OpenInsertMenu(msg.pSender);
        }
    } else if (name == L"btn_Macro_Delete") {
        DeleteSelectedStep();
    }
}

void MacroPage::OnLoopOption(const CDuiString& name) {
    CControlUI* times = paintManager ? paintManager->FindControl(L"Edit_Macro_Time") : nullptr;
    const bool current = store.IsValidMacro(currentGroup, currentMacro);
    // The click has already moved the option, so a refusal has to put back the stored mode and
    // count.
    if (current && !StoreMayChange()) {
        ShowLoopMode(store.editMacro.data);
        return;
    }
    if (name == kLoopOptions[2]) {
        if (!current) return;
        if (times) {
            times->SetVisible(true);
            times->SetEnabled(true);
        }
        const unsigned v = times ? LeadingNumber(times->GetText().str(), 65535) : 1;
        // The clamp keeps the count within 16 bits and above zero: 0 is stored as 1, and 70000
        // would be stored as 65535 instead of wrapping to 4464.
        store.SetCycleMode(currentGroup, currentMacro, name.str(), static_cast<std::uint16_t>(std::clamp(v, 1u, 65535u)));
    } else {
        if (times) {
            times->SetVisible(true);
            times->SetEnabled(false);
            times->SetText(L"1");
        }
        if (!current) return;
        // The two modes without a count store 1, the same number the disabled edit shows.
        store.SetCycleMode(currentGroup, currentMacro, name.str(), 1);
    }
    if (CurrentMacroIsBound()) bindingsChanged = 1;
}

void MacroPage::SetRepeatFromEdit() {
    CControlUI* times = paintManager ? paintManager->FindControl(L"Edit_Macro_Time") : nullptr;
    // The edit is enabled only in the counted mode. Without this test, leaving the disabled edit
    // would switch the macro to that mode.
    if (!times || !times->IsEnabled() || !store.IsValidMacro(currentGroup, currentMacro)) return;
    const unsigned v = std::clamp(LeadingNumber(times->GetText().str(), 65535), 1u, 65535u);
    // An unchanged count ends here, before StoreMayChange, so merely leaving the edit brings up no
    // message and marks no binding as changed.
    if (MacroCycleModeOf(store.editMacro.data.rptType) == CycleTimes && store.editMacro.data.macRpt == v) return;
    if (!StoreMayChange()) {
        ShowLoopMode(store.editMacro.data);
        return;
    }
    store.SetCycleMode(currentGroup, currentMacro, L"opt_Macro_CycleTimes", static_cast<std::uint16_t>(v));
    if (CurrentMacroIsBound()) bindingsChanged = 1;
}

void MacroPage::NormaliseRepeatEdit() {
    CControlUI* times = paintManager ? paintManager->FindControl(L"Edit_Macro_Time") : nullptr;
    if (!times) return;
    const std::wstring text = times->GetText().str();
    const unsigned v = LeadingNumber(text, 65535);
    std::wstring shown = text;
    // Comparing lengths finds extra characters: "007" read as 7 has one digit against three
    // characters and becomes "7", while "12" stays. Zero becomes "1", and anything above the limit
    // "65535".
    if (v > 65535) shown = L"65535";
    else if (v == 0) shown = L"1";
    else if (std::to_wstring(v).size() != text.size()) shown = std::to_wstring(v);
    if (shown != text) times->SetText(shown.c_str());
}

// --- Inserting, editing and deleting steps --------------------------------------

void MacroPage::OpenInsertMenu(CControlUI* button) {
    RECT frame{};
    if (window) GetWindowRect(window, &frame);
    const RECT rc = button->GetPos();
    // Only 0 means "before". The initial 255 becomes 1 here, so the first menu opens with "after"
    // chosen.
    if (insertPosition != 0) insertPosition = 1;
    menu_ = std::make_unique<CMenuWnd>();
    // The button's position is relative to the window, so the window's corner is added: a window
    // at 100 and a button at 40 put the menu at 140.
    if (!menu_->Init(nullptr, L"PopMacroInsert.xml", POINT{frame.left + rc.left, frame.top + rc.bottom}, paintManager, nullptr,
                     eMenuAlignment_Left | eMenuAlignment_Top))
        return;
    CPaintManagerUI& pm = menu_->GetPaintManager();
    // The options report to the menu's own manager, and each menu is a new window, so the sink is
    // added again every time.
    pm.AddNotifier(menuSink_.get());
    auto* option = static_cast<COptionUI*>(pm.FindControl(insertPosition == 0 ? L"opt_InsertBefor" : L"opt_InsertAfter"));
    if (option && option->GetInterface(L"Option")) option->Selected(true, false);
    menu_->ResizeMenu();
}

// index travels with the editor and comes back in OnMacSetClose: MACRO_STEP_EDIT replaces the
// selected step, 0 inserts before it, 1 after it.
void MacroPage::OpenStepEditor(const MacroStepRow& row, int index) {
    if (!StoreMayChange()) return;
    auto* pop = new CPopMacroSetWnd;
    // Texts, control factory and callback are handed over before Create, so they are in place
    // while the window is built.
    pop->popupTexts = popupTexts;
    pop->controlFactory = services.createControl;
    pop->keyboardBusy = [this](HWND parent) { ShowKeyboardBusy(parent); };
    if (!pop->Create(window, MACRO_MODIFY_WINDOW_TITLE, WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW)) return;
    pop->CenterWindow();
    pop->ShowStep(row, &store, index);
    pop->ShowModal();
}

void MacroPage::OnMacSetClose(int index, const MacroStepRow* returned) {
    if (!returned || !store.IsValidMacro(currentGroup, currentMacro)) return;
    if (index != MACRO_STEP_EDIT && index != 0 && index != 1) return;
    // Asked again although OpenStepEditor asked already: a device write may have started while the
    // editor was open.
    if (!StoreMayChange()) return;
    CListUI* list = StepList();
    const int selected = list ? list->GetCurSel() : -1;
    if (index == MACRO_STEP_EDIT) {
        const int at = selected < 0 ? 0 : selected;
        if (at >= store.editMacro.data.EventCount()) return;
        store.ReplaceEvent(currentGroup, currentMacro, at, *returned);
        RebuildRows();
        // Replacing a step moves no other, so refilling its one row is enough and the selection
        // stays.
        if (list && static_cast<std::size_t>(at) < rows.size()) FillStepRow(list->GetItemAt(at), rows[at]);
    } else {
        // With row 2 selected, index 0 inserts at 2 and index 1 at 3. Without a selection the step
        // goes to the front.
        const int at = selected < 0 ? 0 : selected + index;
        store.InsertEvent(currentGroup, currentMacro, at, *returned);
        ShowMacro();
        // ShowMacro has emptied and refilled the list, so the selection is set anew, on the
        // inserted step: 2 or 3 in the example above.
        const int select = selected < 0 ? 0 : (index == 0 ? selected : selected + 1);
        if (list) list->SelectItem(select, false, false);
    }
    if (CurrentMacroIsBound()) bindingsChanged = 1;
    CheckBudgetAfterEdit();
}

// Only warns; the step that went over the budget stays in the macro. Callers run it after the
// store has changed.
void MacroPage::CheckBudgetAfterEdit() {
    if (store.IsValidMacro(currentGroup, currentMacro) && MacroExceedsDeviceBudget(store.groups[currentGroup].macros[currentMacro].data))
        ShowTip(L"Exceed", false);
}

void MacroPage::DeleteSelectedStep() {
    CListUI* list = StepList();
    const int selected = list ? list->GetCurSel() : -1;
    if (!list || selected < 0 || !store.IsValidMacro(currentGroup, currentMacro)) {
        ShowTip(L"SelOne");
        return;
    }
    if (!StoreMayChange()) return;
    // Taken before the removal. Of five rows, deleting row 2 selects 2 again, the former row 3;
    // deleting row 4 selects 3; deleting a sole row gives -1 and selects nothing.
    const int count = list->GetCount();
    // The step after it takes the selection, or the one before when it was the last.
    const int next = selected + 1 < count ? selected : selected - 1;
    if (CurrentMacroIsBound()) bindingsChanged = 1;
    list->RemoveAt(selected);
    if (next >= 0 && list->GetCount() > 0) list->SelectItem(next, false, false);
    // selected was read before the list changed and still names the same event, as the store has
    // not been touched until now.
    store.DeleteEvent(currentGroup, currentMacro, selected);
    RebuildRows();
}
