// The macro page's set-up, texts, notification dispatch and recording. The tree
// lives in MacroPageTree.cpp, the step list in MacroPageSteps.cpp.
#include "macro/MacroPage.h"

#include "macro/MacroRecorder.h"
#include "platform/Diagnostics.h"
#include "ui/OptionGroupHelpers.h"
#include "ui/UiLib.h"
#include "ui/UiTrace.h"

#include <cwctype>
#include <string>

void MacroPageMenuSink::Notify(TNotifyUI& msg) {
    // Other messages and other controls leave insertPosition at the last choice: 0 inserts before,
    // 1 after.
    if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) return;
    const CDuiString name = msg.pSender->GetName();
    if (name == L"opt_InsertBefor") page_.insertPosition = 0;
    else if (name == L"opt_InsertAfter") page_.insertPosition = 1;
}

namespace {

// Compares unit by unit with towlower, so texts of different length are unequal at once and case
// folding follows the C locale in force.
bool EqualsNoCase(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i]))) return false;
    }
    return true;
}

} // namespace

MacroPage::MacroPage() : menuSink_(std::make_unique<MacroPageMenuSink>(*this)) {}

MacroPage::~MacroPage() {
    // The page can go away in the middle of a recording; the hook must not stay installed once the
    // store holding its handle is gone.
    if (store.recordHook) platform::RemoveKeyboardHook(store.recordHook);
    store.recordHook = nullptr;
}

std::vector<CDuiString> MacroPage::Init(CPaintManagerUI* manager, HWND hwnd) {
    paintManager = manager;
    window = hwnd;
    g_macroHookWnd = hwnd;
    // The callbacks are set before LoadMacroConfig so that they are in place while the store
    // loads. They capture this, so they must not be called after the page is destroyed.
    store.showImportError = [this](const std::wstring& title, const std::wstring& text, const std::wstring& button) {
        if (services.messagePopup) services.messagePopup(window, title, text, button);
    };
    store.showSystemMessage = [this](const std::wstring& text, const std::wstring& caption) {
        SystemMessageBox(window, text.c_str(), caption.c_str());
    };
    LoadAttributes();
    store.LoadMacroConfig();
    // The tree is rebuilt after loading, and the first group is selected after that, because its
    // node has to exist by then.
    RebuildTree();
    if (CListUI* list = StepList()) list->RemoveAll();
    rows.clear();
    LoadTexts();
    if (CTreeNodeUI* first = GroupNode(0)) SelectNode(first);
    HideMacroControls();
    return controlNames;
}

void MacroPage::LoadAttributes() {
    if (!services.applyLayout) return;
    // Names are collected apart from controlNames, so a failed load leaves the earlier list as it
    // was.
    std::vector<CDuiString> names;
    if (!services.applyLayout(paintManager, pageResFolder + L"/MacroVantle/Macro.json", names)) {
        ShowTip(L"Json Warn");
        return;   // the skin's own placement stays
    }
    controlNames = std::move(names);
}

CDuiString MacroPage::Text(const wchar_t* key, const wchar_t* fallback) const {
    // The first entry whose key matches without regard to case wins; the fallback is returned when
    // none does.
    for (const auto& [k, text] : pageTexts) {
        if (EqualsNoCase(k.str(), key)) return text;
    }
    return fallback;
}

// The store gets its own copies, so a later change to pageTexts reaches it only when this runs
// again.
void MacroPage::LoadTexts() {
    store.errorText = Text(L"Error").str();
    store.importErrText = Text(L"ImportErr").str();
    store.okText = Text(L"MessageOK").str();
    store.cancelText = Text(L"MessageCancel").str();
}

void MacroPage::Notify(TNotifyUI& msg) {
    const CDuiString& type = msg.sType;
    // Clicks are handled before the recording check below, so the record button can still end a
    // recording.
    if (type == DUI_MSGTYPE_CLICK) {
        OnClick(msg);
        return;
    }
    // From here on everything is ignored while recording, which keeps selection, rename and menu
    // messages from changing the macro being recorded.
    if (recording) return;
    const CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
    if (type == L"treeitemdbclick" || type == DUI_MSGTYPE_SETFOCUS) return;
    if (type == DUI_MSGTYPE_ITEMRCLICK) {
        auto* node = msg.pSender ? static_cast<CTreeNodeUI*>(msg.pSender->GetInterface(L"TreeNode")) : nullptr;
        // Nodes of any other tree are ignored. The menu position arrives packed in lParam, x in
        // the low word and y in the high word.
        if (node && node->GetTreeView() == Tree()) {
            OpenNodeMenu(node, POINT{LoWord(msg.lParam), HiWord(msg.lParam)});
        }
    } else if (type == L"MyMenuClick") {
        OnMenuClick(msg);
    } else if (type == DUI_MSGTYPE_ITEMSELECT) {
        if (msg.pSender && msg.pSender == Tree()) {
            CloseRenameEdit();
            OnItemSelect(msg);
        }
    } else if (type == DUI_MSGTYPE_SELECTCHANGED && name.IsEmpty()) {
        // The folder button of a node: its node becomes the selection.
        for (CControlUI* c = msg.pSender ? msg.pSender->GetParent() : nullptr; c; c = c->GetParent()) {
            // GetInterface gives null for a control that is not a tree node, so the climb goes on
            // to the nearest enclosing node.
            if (auto* node = static_cast<CTreeNodeUI*>(c->GetInterface(L"TreeNode"))) {
                SelectNode(node);
                break;
            }
        }
    } else if (type == DUI_MSGTYPE_KILLFOCUS) {
        CommitRename(name);
    } else if (type == L"macsetclose") {
        // The row travels as a pointer inside lParam, so the sender has to keep it alive until
        // this call returns.
        OnMacSetClose(static_cast<int>(msg.wParam), reinterpret_cast<const MacroStepRow*>(msg.lParam));
    } else if (type == DUI_MSGTYPE_TEXTCHANGED) {
        NormaliseRepeatEdit();
    } else if (type == DUI_MSGTYPE_RETURN) {
        if (name == L"Edit_Macro_Time") {
            CControlUI* edit = msg.pSender;
            if (edit && edit->IsFocused()) {
                // The value is taken before the focus moves to btn_Macro_Temp, which ends the
                // editing.
                SetRepeatFromEdit();
                if (paintManager) {
                    if (CControlUI* temp = paintManager->FindControl(L"btn_Macro_Temp")) temp->SetFocus();
                }
            }
        } else if (name == L"EditGrpNodeAll") {
            CommitRename(name);
        }
    } else if (type == L"EditFoucs") {
        OpenRenameEdit();
    }
}

// Guard to call before changing the store. It shows the reason itself, so a caller can simply
// return on false; an unset uploadRunning counts as no upload.
bool MacroPage::StoreMayChange() {
    if (recording) {
        ShowTip(L"RecordWarn", false);
        return false;
    }
    if (uploadRunning && uploadRunning()) {
        ShowTipText(Text(L"UploadWarn", L"The device is being written. Try again when it is done."));
        return false;
    }
    return true;
}

// --- Message boxes ------------------------------------------------------------

void MacroPage::ShowTip(const wchar_t* textKey, bool withCancel, int skinKind) {
    // Without a messageBox service the tip is dropped silently. An empty cancel text is passed
    // when no cancel choice is wanted.
    if (services.messageBox)
        services.messageBox(window, Text(L"Tip"), Text(textKey), skinKind, Text(L"MessageOK"),
                            withCancel ? Text(L"MessageCancel") : CDuiString());
}

int MacroPage::AskTip(const wchar_t* textKey, int skinKind) {
    // With no service to ask through, 1 is returned unasked, so a caller must be ready to act on
    // that answer.
    if (!services.messageBox) return 1;
    return services.messageBox(window, Text(L"Tip"), Text(textKey), skinKind, Text(L"MessageOK"), Text(L"MessageCancel"));
}

// Takes the parent as a parameter so that a window other than the page's own can own the box.
void MacroPage::ShowKeyboardBusy(HWND parent) {
    if (services.messageBox)
        services.messageBox(parent, Text(L"Tip"),
                            Text(L"KeyboardBusy", L"Another program holds the keyboard, so no keys can be taken now."), 0,
                            Text(L"MessageOK"), CDuiString());
}

void MacroPage::ShowTipText(const CDuiString& text) {
    if (services.messageBox) services.messageBox(window, Text(L"Tip"), text, 0, Text(L"MessageOK"), CDuiString());
}

// --- Recording ----------------------------------------------------------------

void MacroPage::OnRecordedKey(TNotifyUI& msg, UINT message) {
    // Key messages can still arrive after a recording has ended; they are dropped here.
    if (!recording) return;
    const std::wstring result = store.RecordKeyEvent(static_cast<int>(msg.lParam), message);
    if (result == L"Error") return;
    if (result == L"Over") {
        // Recording stops before the tip appears, so keys pressed while the box is open are not
        // added.
        StopRecording(0);
        ShowTip(L"RecordWarn");
        return;
    }
    AppendStepRow();
}

void MacroPage::StartRecording() {
    if (recording) {
        // A second click ends the recording. The argument 1 leaves the button alone, because the
        // box toggles itself after the click.
        StopRecording(1);
        return;
    }
    if (!store.IsValidMacro(currentGroup, currentMacro)) {
        SetRecordButton(false);
        // The tip appears when a group is selected but no valid macro in it; with no group the
        // button is just reset.
        if (currentGroup >= 0 && static_cast<std::size_t>(currentGroup) < store.groups.size()) ShowTip(L"SelMacro");
        return;
    }
    if (uploadRunning && uploadRunning()) {
        SetRecordButton(false);
        // Called for its message: recording is false at this point, so the upload warning is what
        // it can show.
        StoreMayChange();
        return;
    }
    // Taken before anything changes: a recording that would get no keys never starts.
    if (!store.recordHook) store.recordHook = platform::InstallKeyboardHook(MacroRecordHookProc);
    if (!store.recordHook) {
        SetRecordButton(false);
        ShowKeyboardBusy(window);
        ui::TraceLine("recording refused");
        return;
    }
    store.SelectMacro(currentGroup, currentMacro);
    // Recording starts from an empty record, so the earlier events and loop settings of editMacro
    // are discarded.
    store.editMacro.data = MacroData{};
    if (CListUI* list = StepList()) list->RemoveAll();
    rows.clear();
    int loopOption = paintManager ? GetSelectedOptionIndex(paintManager, L"MacroLoopMode") : -1;
    // With no option selected, or no paint manager to ask, index 2 is used and is also selected in
    // the group below.
    if (loopOption < 0) loopOption = 2;
    if (paintManager) {
        SelectOptionInGroup(paintManager, L"MacroLoopMode", loopOption);
        auto* option = paintManager->FindControl(L"opt_Macro_CycleTimes");
        auto* times = paintManager->FindControl(L"Edit_Macro_Time");
        auto* selected = option ? static_cast<COptionUI*>(option->GetInterface(L"Option")) : nullptr;
        // The repeat field is reset to 1 and opened for editing just when the CycleTimes option is
        // the selected one.
        if (selected && selected->IsSelected() && times) {
            times->SetText(L"1");
            times->SetVisible(true);
            times->SetEnabled(true);
        }
    }
    // Kept as the option's index until the recording stops.
    store.editMacro.data.rptType = static_cast<std::uint8_t>(loopOption);
    // Held keys and counters are cleared so that nothing left from an earlier recording influences
    // the new one.
    store.heldCount = 0;
    store.heldKeys.fill(0);
    store.recordedCount = 0;
    store.editMacro.data.num = 0;
    // Set once the record and counters are ready, since OnRecordedKey accepts keys from this
    // moment.
    recording = true;
    ui::TraceLine("recording started");
    if (paintManager) {
        if (CControlUI* temp = paintManager->FindControl(L"btn_Macro_Temp")) temp->SetFocus();
    }
    SetRecordButton(true);
}

void MacroPage::StopRecording(int keepButton) {
    recording = false;
    // The store finishes its record first; the rows are then rebuilt from it and replace the ones
    // appended during recording.
    store.StopRecording(currentGroup, currentMacro);
    ui::TraceLine("recording stopped");
    // Keys bound to this macro are affected by its new events, so the change is flagged for
    // bindings too.
    if (CurrentMacroIsBound()) bindingsChanged = 1;
    if (!keepButton) SetRecordButton(false);
    RebuildRows();
    if (store.IsValidMacro(currentGroup, currentMacro)) ShowMacro();
}

// Takes the ordinary stop path, so the button is released and the rows are rebuilt as after any
// other stop.
void MacroPage::CancelRecording() {
    recording = false;
    StopRecording(0);
}

void MacroPage::AppendStepRow() {
    const int i = store.lastRecordedIndex;
    // Guards the array accesses below against an index that names no event.
    if (i < 0 || i >= MACRO_MAX_EVENTS) return;
    // While recording, num trails the recorded events by one.
    MacroData& d = store.editMacro.data;
    const std::uint16_t keep = d.num;
    // num is raised for a moment so that it covers event i, then put back. For the third event i
    // is 2 and num is 2: it becomes 3 while both rows are made and returns to 2.
    d.num = static_cast<std::uint16_t>(i + 1);
    const MacroStepRow row = store.MakeStepRow(i);
    const MacroStepRow previous = i > 0 ? store.MakeStepRow(i - 1) : MacroStepRow{};
    d.num = keep;
    // Cuts or pads rows to i entries, so the push_back below places the new row at index i and
    // rows matches the event indices.
    rows.resize(static_cast<std::size_t>(i));
    if (i > 0) rows[i - 1] = previous;
    rows.push_back(row);
    CListUI* list = StepList();
    // rows is already up to date here, so a missing list control costs just the display.
    if (!list) return;
    // The pause of the event before it is known now.
    if (i > 0) FillStepRow(list->GetItemAt(i - 1), previous);
    while (list->GetCount() > i) list->RemoveAt(list->GetCount() - 1);
    // Surplus list rows were removed above, leaving at most i, so the new row goes in after those
    // of the earlier events.
    AddStepListRow(row);
}

void MacroPage::SetRecordButton(bool checked) {
    if (!paintManager) return;
    CControlUI* control = paintManager->FindControl(L"btn_Macro_Record");
    // The box toggles itself once its click has been handled, so during the
    // click the state to end in is set the other way round.
    const bool now = inRecordClick_ ? !checked : checked;
    if (auto* box = control ? static_cast<COptionUI*>(control->GetInterface(L"Option")) : nullptr) box->Selected(now, false);
}

void MacroPage::RebuildRows() {
    rows.clear();
    // EventCount limits the loop to the array size even if num were larger, and row i stays the
    // row of event i.
    for (int i = 0; i < store.editMacro.data.EventCount(); ++i) rows.push_back(store.MakeStepRow(i));
}
