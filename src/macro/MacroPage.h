#pragma once
// The macro tab's controller: a plain object the main window embeds for the life
// of the process. It owns the live macro store, shows its groups and macros as a
// two-level tree and the steps of the selected macro as a list, and edits them.
//
// Tree nodes are resolved by their position (group node among the top-level
// nodes, macro node under its group), never by their text: names may repeat.
#include "macro/MacroStore.h"
#include "platform/Text.h"
#include "platform/Types.h"
#include "ui/UiDefs.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class CControlUI;
class CListUI;
class CMenuWnd;
class CPaintManagerUI;
class CTreeNodeUI;
class CTreeViewUI;
class KeyboardDataModel;
class MacroPage;

// Receives the notifications of the page's pop-up menus (the insert menu's
// before/after options live in the menu's window, not in the main window).
class MacroPageMenuSink : public INotifyUI {
public:
    explicit MacroPageMenuSink(MacroPage& page) : page_(page) {}
    void Notify(TNotifyUI& msg) override;
private:
    MacroPage& page_;
};

// Longest name a group or macro may be given by a rename.
inline constexpr int MACRO_NAME_MAX_CHARS = 32;
// Step-editor answer for "edit the selected step".
inline constexpr int MACRO_STEP_EDIT = 255;
inline constexpr int MACRO_NODE_GROUP = 1;
inline constexpr int MACRO_NODE_MACRO = 2;

// What the page asks of the shell around it; the main window fills it in.
// Unset, no box is shown and the skin's placement stays.
struct MacroPageServices {
    // Modal box: 1 when confirmed. An empty cancel caption leaves one button.
    std::function<int(HWND parent, const CDuiString& title, const CDuiString& text, int skinKind,
                      const CDuiString& ok, const CDuiString& cancel)>
        messageBox;
    // A box that stays open.
    std::function<void(HWND parent, const CDuiString& title, const CDuiString& text, const CDuiString& button)> messagePopup;
    // Applies a layout file to the controls; false when it cannot be read.
    // names receives the controls it places.
    std::function<bool(CPaintManagerUI* pm, const CDuiString& path, std::vector<CDuiString>& names)> applyLayout;
    // The program's own control types, for the step editor's skin.
    std::function<CControlUI*(const wchar_t* tag)> createControl;
};

class MacroPage {
public:
    using TextList = std::vector<std::pair<CDuiString, CDuiString>>;

    MacroPage();
    ~MacroPage();
    MacroPage(const MacroPage&) = delete;
    MacroPage& operator=(const MacroPage&) = delete;

    std::vector<CDuiString> controlNames;
    CDuiString pageResFolder = L"./res_black";
    // The keyboard page's model; its bindings are released through the store's
    // removal listeners, which the main window connects.
    KeyboardDataModel* keyboardModel = nullptr;
    MacroStore store;
    int bindingsChanged = 0;
    // [Macro] and [MacroPopUI] of the language file, filled by the main window.
    TextList pageTexts;
    TextList popupTexts;
    CPaintManagerUI* paintManager = nullptr;
    HWND window = nullptr;
    CTreeNodeUI* renamingNode = nullptr;
    CTreeNodeUI* menuNode = nullptr;
    bool recording = false;
    int currentGroup = 0;
    int currentMacro = -1;
    std::vector<MacroStepRow> rows;
    int insertPosition = 255;
    MacroPageServices services;
    // True while a device write may read the store (set by the main window);
    // the store is not changed meanwhile.
    std::function<bool()> uploadRunning;

    // Sets the page up in the main window; returns the names of its controls.
    std::vector<CDuiString> Init(CPaintManagerUI* manager, HWND hwnd);
    void LoadAttributes();
    void RebuildTree();
    // Hands the texts to the store; the controls take theirs from the resource manager.
    void LoadTexts();
    // Empties the step list, rebuilds the tree and selects the first group.
    void RefreshTree();
    // After the tree was built again: the macro (or else the group) that was
    // current is selected and shown again.
    void Reselect(int group, int macro);

    void Notify(TNotifyUI& msg);
    // A key of the recording: message is the key message's number (256, 257, 260, 261).
    void OnRecordedKey(TNotifyUI& msg, UINT message);
    bool IsRecording() const { return recording; }
    // The record button: starts a recording into the current macro, or stops the one running.
    void StartRecording();
    // keepButton 0 also unchecks the record button.
    void StopRecording(int keepButton);
    void CancelRecording();
    // Shows the event recorded last as a new row of the step list.
    void AppendStepRow();
    // Shows editMacro: its steps, loop mode, repeat count and bound keys.
    void ShowMacro();

    // The language text of key ([Macro]), or fallback when the file has none.
    CDuiString Text(const wchar_t* key, const wchar_t* fallback = L"") const;

private:
    friend class MacroPageMenuSink;

    // Tree.
    CTreeViewUI* Tree() const;
    CListUI* StepList() const;
    CTreeNodeUI* CreateTreeNode(int tag, const CDuiString& name);
    static void SetNodeName(CTreeNodeUI* node, const CDuiString& name);
    CTreeNodeUI* GroupNode(int group) const;
    CTreeNodeUI* MacroNode(int group, int macro) const;
    // Group and macro index of a node (macro -1 for a group node); false for a
    // node that is not in the tree.
    bool NodePosition(CTreeNodeUI* node, int& group, int& macro) const;
    void SelectNode(CTreeNodeUI* node);
    void OnItemSelect(TNotifyUI& msg);
    void ShowGroupSelected();
    void AddNewGroup();
    void AddGroupNode(const CDuiString& name);
    void AddNewMacro();
    void AddMacroNode(const CDuiString& name);
    void OpenNodeMenu(CTreeNodeUI* node, POINT clientPoint);
    void OnMenuClick(TNotifyUI& msg);
    void OnMenuCommand(const std::wstring& command);
    void DeleteGroup(int group);
    void DeleteMacro(int group, int macro);
    void ImportGroup();
    void ExportGroup();
    void ResetGroups();
    // Tells the store's listeners that the macro goes, so that no key of any
    // device stays bound to it.
    void ReleaseMacroMemoryEntry(int group, int macro);
    void ReleaseRemovedMacros(const std::vector<std::pair<std::wstring, std::wstring>>& before);
    void OpenRenameEdit();
    void CloseRenameEdit();
    void CommitRename(const CDuiString& senderName);
    void CommitGroupRename(const CDuiString& newName);

    // Steps.
    void OnClick(TNotifyUI& msg);
    void OnLoopOption(const CDuiString& name);
    void SetRepeatFromEdit();
    void NormaliseRepeatEdit();
    void ShowLoopMode(const MacroData& d);
    void HideMacroControls();
    void FillStepRow(CControlUI* item, const MacroStepRow& row);
    CControlUI* AddStepListRow(const MacroStepRow& row);
    void ShowBindings(const MacroEntry& macro);
    void OpenInsertMenu(CControlUI* button);
    void OpenStepEditor(const MacroStepRow& row, int index);
    void OnMacSetClose(int index, const MacroStepRow* returned);
    void DeleteSelectedStep();
    void CheckBudgetAfterEdit();
    bool CurrentMacroIsBound() const;

    // Store changes wait while a recording or a device write runs: false (and a
    // message) when now is not the time.
    bool StoreMayChange();
    void SetRecordButton(bool checked);
    void ShowTip(const wchar_t* textKey, bool withCancel = true, int skinKind = 0);
    int AskTip(const wchar_t* textKey, int skinKind);
    void ShowTipText(const CDuiString& text);
    // Recording and the step editor's capture cannot take the keyboard.
    void ShowKeyboardBusy(HWND parent);
    void RebuildRows();

    bool inRecordClick_ = false;   // the record button's click is being handled
    std::unique_ptr<CMenuWnd> menu_;
    std::unique_ptr<MacroPageMenuSink> menuSink_;
};
