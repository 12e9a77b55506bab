// The macro page's tree of groups and macros: building it, selection, the
// context menus, renaming, deleting, import, export and reset.
#include "macro/MacroPage.h"

#include "platform/Diagnostics.h"
#include "platform/FileDialog.h"
#include "ui/UiLib.h"

#include <algorithm>
#include <cwctype>

namespace {

// Keeps the tree control and store.groups in the same order, so that a node's position is its
// index in the store. GroupNode and MacroNode go from index to node, NodePosition goes back.
// Adding, deleting, importing and resetting change store and tree and then finish with SelectNode,
// which runs OnItemSelect; that sets currentGroup and currentMacro and refreshes the right-hand
// side. Menu commands work on menuNode and renames on renamingNode. Both are plain pointers into
// the tree and are cleared when nodes are destroyed.
constexpr int kRenameIndentGroup = 36;
constexpr int kRenameIndentMacro = 56;
constexpr const wchar_t* kExportExtension = L".Macro.Config";

// Every character is white space (characters above 254 never are).
bool IsBlank(const std::wstring& s) {
    // True for an empty string as well, since there is no character to fail the test.
    return std::all_of(s.begin(), s.end(), [](wchar_t c) { return c <= 254 && std::iswspace(static_cast<wint_t>(c)); });
}

// Only the space character goes, from both ends.
CDuiString TrimSpaces(const CDuiString& text) {
    const std::wstring& s = text.str();
    // "  ab " has its first other character at 2 and its last at 3, which leaves "ab". A string of
    // spaces becomes empty; a tab at either end stays.
    const std::size_t first = s.find_first_not_of(L' ');
    if (first == std::wstring::npos) return CDuiString();
    return CDuiString(s.substr(first, s.find_last_not_of(L' ') - first + 1));
}

bool EndsWithNoCase(const std::wstring& s, const std::wstring& tail) {
    // Must come first: with a shorter s the unsigned subtraction in the loop would wrap and index
    // far outside the string.
    if (s.size() < tail.size()) return false;
    for (std::size_t i = 0; i < tail.size(); ++i) {
        if (std::towlower(static_cast<wint_t>(s[s.size() - tail.size() + i])) != std::towlower(static_cast<wint_t>(tail[i])))
            return false;
    }
    return true;
}

platform::FileDialogRequest MacroFileRequest(HWND owner, bool save, const std::wstring& defaultName) {
    platform::FileDialogRequest r;
    r.owner = owner;
    r.save = save;
    r.filters = {{L"Config Flie(*.Macro.Config)", L"*.Macro.Config"}};
    // The whole of the filter's extension, so a typed name stays visible to the import.
    r.defaultExtension = L"Macro.Config";
    r.defaultName = defaultName;
    return r;
}

} // namespace

// Looked up by name on each call, so no pointer is kept that a rebuilt window could leave stale.
// Null covers a missing manager, a missing control and one of another type, and callers have to
// test for it.
CTreeViewUI* MacroPage::Tree() const {
    if (!paintManager) return nullptr;
    auto* tree = static_cast<CTreeViewUI*>(paintManager->FindControl(L"tre_Macro_GroupDisplay"));
    return tree && tree->GetInterface(L"TreeView") ? tree : nullptr;
}

CListUI* MacroPage::StepList() const {
    if (!paintManager) return nullptr;
    auto* list = static_cast<CListUI*>(paintManager->FindControl(L"list_Macro_KeyDisplay"));
    return list && list->GetInterface(L"List") ? list : nullptr;
}

// Nodes carry fixed control names: the user's names are only shown, so that no
// name a user types can stand for one of the page's own controls.
void MacroPage::SetNodeName(CTreeNodeUI* node, const CDuiString& name) {
    // The name is held in three places: item text, user data and visible label. OpenRenameEdit
    // starts from the item text, so changing only the label would bring the old name back.
    node->SetItemText(name);
    node->SetUserData(name);
    if (CControlUI* label = node->GetManager() ? node->GetManager()->FindSubControlByName(node, L"node_text") : nullptr)
        label->SetText(name);
}

// The node belongs to the caller until it is added to the tree; AddMacroNode deletes one it does
// not add.
CTreeNodeUI* MacroPage::CreateTreeNode(int tag, const CDuiString& name) {
    CDialogBuilder builder;
    CControlUI* built = builder.Create(tag == MACRO_NODE_GROUP ? L"node.xml" : L"node2.xml", nullptr, nullptr, paintManager);
    auto* node = built ? static_cast<CTreeNodeUI*>(built->GetInterface(L"TreeNode")) : nullptr;
    // Without a usable layout a bare node is made. Leaving the node out would shift the position
    // of those after it against the store.
    if (!node) {
        delete built;
        node = new CTreeNodeUI;
    }
    node->SetName(tag == MACRO_NODE_GROUP ? L"macro_group_node" : L"macro_node");
    node->SetTag(static_cast<UINT_PTR>(tag));
    // Keeps an ampersand in a user's name as a character instead of turning it into an underline.
    node->SetAttribute(L"noprefix", L"true");
    node->SetItemText(name);
    node->SetUserData(name);
    // The label is reached before the node joins the page's manager.
    for (CControlUI* c : {static_cast<CControlUI*>(node)}) {
        // Only direct children are searched, so a layout must have node_text right below the node
        // for the name to appear here.
        auto* box = static_cast<IContainerUI*>(c->GetInterface(L"IContainer"));
        for (int i = 0; box && i < box->GetCount(); ++i) {
            if (box->GetItemAt(i)->GetName() == L"node_text") box->GetItemAt(i)->SetText(name);
        }
    }
    return node;
}

void MacroPage::RebuildTree() {
    // Cleared before RemoveAll destroys the nodes they point to. A rename or menu command that
    // arrives later then finds null and stops.
    renamingNode = nullptr;
    menuNode = nullptr;
    CTreeViewUI* tree = Tree();
    if (!tree) return;
    tree->RemoveAll();
    for (const MacroGroup& g : store.groups) {
        CTreeNodeUI* groupNode = CreateTreeNode(MACRO_NODE_GROUP, g.grpName);
        // The group joins the tree before its macros are attached, and both loops follow the
        // store's order, on which lookup by position depends. Nothing is selected here; that is
        // left to the caller.
        tree->Add(groupNode);
        for (const MacroEntry& m : g.macros) groupNode->AddChildNode(CreateTreeNode(MACRO_NODE_MACRO, m.macroName));
    }
}

void MacroPage::RefreshTree() {
    if (CListUI* list = StepList()) list->RemoveAll();
    rows.clear();
    RebuildTree();
    if (CTreeNodeUI* first = GroupNode(0)) SelectNode(first);
}

void MacroPage::Reselect(int group, int macro) {
    // Falls back step by step: the macro, its group, the first group, and with no group at all the
    // empty display.
    if (CTreeNodeUI* node = MacroNode(group, macro)) SelectNode(node);
    else if (CTreeNodeUI* g = GroupNode(group)) SelectNode(g);
    else if (CTreeNodeUI* first = GroupNode(0)) SelectNode(first);
    else ShowGroupSelected();
}

CTreeNodeUI* MacroPage::GroupNode(int group) const {
    CTreeViewUI* tree = Tree();
    if (!tree || group < 0) return nullptr;
    int seen = -1;
    for (int i = 0; i < tree->GetCount(); ++i) {
        auto* node = static_cast<CTreeNodeUI*>(tree->GetItemAt(i)->GetInterface(L"TreeNode"));
        // The tree's item list is flat and holds macros too, so only nodes without a parent are
        // counted. With a group at item 0, its two macros at 1 and 2 and another group at 3, group
        // 1 is item 3.
        if (node && !node->GetParentNode() && ++seen == group) return node;
    }
    return nullptr;
}

CTreeNodeUI* MacroPage::MacroNode(int group, int macro) const {
    CTreeNodeUI* g = GroupNode(group);
    return g ? g->GetChildNode(macro) : nullptr;
}

bool MacroPage::NodePosition(CTreeNodeUI* node, int& group, int& macro) const {
    CTreeViewUI* tree = Tree();
    if (!node || !tree || tree->GetItemIndex(node) < 0) return false;
    // A macro's parent is its group, and a group stands for itself. This holds because the tree
    // has just two levels.
    CTreeNodeUI* groupNode = node->GetParentNode() ? node->GetParentNode() : node;
    macro = -1;
    if (groupNode != node) {
        for (int i = 0; i < groupNode->GetCountChild(); ++i) {
            if (groupNode->GetChildNode(i) == node) macro = i;
        }
        if (macro < 0) return false;
    }
    // Counts up until GroupNode runs out of groups, leaving the index in group when it matches.
    // After a false return both outputs may have been overwritten and must not be used.
    for (group = 0; CTreeNodeUI* g = GroupNode(group); ++group) {
        if (g == groupNode) return true;
    }
    return false;
}

void MacroPage::SelectNode(CTreeNodeUI* node) {
    CTreeViewUI* tree = Tree();
    if (!tree || !node) return;
    const int index = tree->GetItemIndex(node);
    if (index < 0) return;
    // Selects without a notification; the handler is called directly below instead. The page's
    // state is therefore up to date when SelectNode returns, even if the node was selected before.
    tree->SelectItem(index, false, false);
    TNotifyUI msg;
    msg.sType = DUI_MSGTYPE_ITEMSELECT;
    msg.pSender = tree;
    msg.wParam = static_cast<WPARAM>(index);
    OnItemSelect(msg);
}

void MacroPage::OnItemSelect(TNotifyUI& msg) {
    CTreeViewUI* tree = Tree();
    if (!tree) return;
    auto* item = tree->GetItemAt(static_cast<int>(msg.wParam));
    auto* node = item ? static_cast<CTreeNodeUI*>(item->GetInterface(L"TreeNode")) : nullptr;
    int group = 0, macro = -1;
    // An index without a tree node gives a null node, which NodePosition rejects, so the current
    // selection stays as it was.
    if (!NodePosition(node, group, macro)) return;
    currentGroup = group;
    if (macro < 0) {
        // -1 marks "a group is selected". IsValidMacro then stops the step and loop edits, and
        // AddNewMacro appends to the group.
        currentMacro = -1;
        ShowGroupSelected();
        return;
    }
    currentMacro = macro;
    // Has to precede ShowMacro, which displays the store's edit copy.
    store.SelectMacro(group, macro);
    if (paintManager) {
        // Undoes HideMacroControls, which hid the loop options when a group was selected.
        for (const wchar_t* name : {L"opt_Macro_CycleUntilRelease", L"opt_Macro_CycleUntilClick", L"opt_Macro_CycleTimes",
                                    L"Edit_Macro_Time"}) {
            if (CControlUI* c = paintManager->FindControl(name)) c->SetVisible(true);
        }
    }
    ShowMacro();
}

void MacroPage::ShowGroupSelected() {
    if (CListUI* list = StepList()) list->RemoveAll();
    // rows is emptied along with the list, or a later step edit could pick up a row of the macro
    // shown before.
    rows.clear();
    HideMacroControls();
}

// --- Adding -------------------------------------------------------------------

void MacroPage::AddNewGroup() {
    // The language file's text is only the starting point; the store makes it unique, as a rename
    // too refuses a group name already in use.
    const CDuiString name = store.UniqueGroupName(Text(L"New Group", L"New Group").str());
    // When the store refuses, no node is made, so tree and store still agree.
    if (!store.AddGroup(currentGroup, name.str())) return;
    AddGroupNode(name);
}

void MacroPage::AddGroupNode(const CDuiString& name) {
    CTreeViewUI* tree = Tree();
    if (!tree) return;
    CTreeNodeUI* node = CreateTreeNode(MACRO_NODE_GROUP, name);
    // After the subtree of the current group (the store put the group there too).
    int place = tree->GetCount();
    // The store already holds the new group, so a size of 1 means there was none before and the
    // node goes to the end.
    if (CTreeNodeUI* current = GroupNode(currentGroup); current && store.groups.size() > 1) {
        std::vector<CTreeNodeUI*> subtree;
        current->CollectSubtree(subtree);
        // Items are counted flat: for a current group at item 0 with macros at 1 and 2, back() is
        // item 2 and the new group goes to 3. One less would put it among the macros.
        place = tree->GetItemIndex(subtree.back()) + 1;
    }
    if (place > tree->GetCount()) {
        OutputDebugString(L"添加节点错误 -1");
        place = tree->GetCount();
    }
    tree->AddAt(node, place);
    // Makes the new group current, which AddNewMacro relies on when it follows.
    SelectNode(node);
}

void MacroPage::AddNewMacro() {
    if (!StoreMayChange()) return;
    // A macro needs a group, so an empty store gets one first. If that fails too, the next line
    // gives up.
    if (store.groups.empty()) AddNewGroup();
    if (store.groups.empty()) return;
    if (currentGroup < 0 || static_cast<std::size_t>(currentGroup) >= store.groups.size()) currentGroup = 0;
    const int count = static_cast<int>(store.groups[currentGroup].macros.size());
    // With a group node selected the macro goes after the group's last macro.
    const int after = currentMacro < 0 ? count - 1 : std::min(currentMacro, count - 1);
    const CDuiString name = store.UniqueMacroName(currentGroup, Text(L"New Macro", L"New Macro").str());
    if (!store.AddMacro(currentGroup, after, name.str())) return;
    // Set to the predecessor for now: AddMacroNode places the node one further and selects it,
    // which moves currentMacro on to the new macro.
    currentMacro = after;
    AddMacroNode(name);
    if (paintManager) {
        if (CControlUI* times = paintManager->FindControl(L"Edit_Macro_Time")) times->SetText(L"1");
    }
    // Still -1 when the group was empty and no node could be selected. The new macro is then the
    // only one, at 0.
    if (currentMacro < 0) currentMacro = 0;
    store.SetCycleMode(currentGroup, currentMacro, L"opt_Macro_CycleTimes", 1);
    // Selecting the node has shown the macro already, but before its loop mode was set, so it is
    // shown once more.
    ShowMacro();
}

void MacroPage::AddMacroNode(const CDuiString& name) {
    CTreeNodeUI* groupNode = GroupNode(currentGroup);
    if (!groupNode) return;
    CTreeNodeUI* node = CreateTreeNode(MACRO_NODE_MACRO, name);
    const int at = currentMacro + 1;
    // With three children, a predecessor of 2 gives 3 and the node is appended. A predecessor of 0
    // gives 1, which lies between existing nodes and needs the rebuild.
    if (at >= groupNode->GetCountChild()) {
        groupNode->AddChildNode(node);
    } else {
        // The tree only appends children: built again, it has the new one in its place.
        delete node;
        // The store has the macro already, so the rebuilt tree contains it. The old node pointers
        // are gone after this, and node is looked up afresh.
        RebuildTree();
        node = MacroNode(currentGroup, at);
    }
    SelectNode(node);
}

// --- Menus --------------------------------------------------------------------

void MacroPage::OpenNodeMenu(CTreeNodeUI* node, POINT clientPoint) {
    // Remembered because the command arrives later, through OnMenuClick, which carries only the
    // item's name.
    menuNode = node;
    RECT frame{};
    if (window) GetWindowRect(window, &frame);
    const bool group = node->GetTag() == MACRO_NODE_GROUP;
    menu_ = std::make_unique<CMenuWnd>();
    menu_->Init(nullptr, group ? L"marco_group_menu.xml" : L"marco_menu.xml",
                POINT{frame.left + clientPoint.x, frame.top + clientPoint.y}, paintManager, nullptr,
                eMenuAlignment_Left | eMenuAlignment_Top);
    menu_->ResizeMenu();
}

void MacroPage::OnMenuClick(TNotifyUI& msg) {
    if (!msg.wParam) return;
    // wParam carries a pointer to the item's name. It is copied at once, so the handling does not
    // depend on how long that text lives.
    const std::wstring item(reinterpret_cast<const wchar_t*>(msg.wParam));
    if (item == L"group_rename" || item == L"GroupDelete" || item == L"group_import" || item == L"group_export" ||
        item == L"group_reset" || item == L"marco_rename" || item == L"marco_delete") {
        OnMenuCommand(item);
        return;
    }
    MacroStepRow row;
    if (item == L"menu_Macro_InsertMouse") {
        // The row is only what the editor starts with: code, text, state and a delay of 10.
        // Nothing reaches the store until the editor's result comes back.
        row = {MACRO_CODE_MOUSE_LEFT, L"", MACRO_STATE_DOWN, 10};
    } else if (item == L"menu_Macro_InsertKB") {
        // Usage 4 is the letter A in the USB HID keyboard table; its name is derived through the
        // scan code.
        row = {4, ScanCodeToKeyName(HidUsageToScanCode(4)), MACRO_STATE_DOWN, 10};
    } else if (item == L"menu_Macro_InsertXY") {
        row = {MACRO_CODE_MOUSE_MOVE, L"[←]:0,[↓]:1", MACRO_STATE_MOVE_LEFT_DOWN, 10};
    } else {
        return;
    }
    // Anything but 0 counts as "after", including the initial 255, the same reading as in
    // OpenInsertMenu.
    OpenStepEditor(row, insertPosition == 0 ? 0 : 1);
}

void MacroPage::OnMenuCommand(const std::wstring& command) {
    // The commands act on the node the menu was opened on, wherever the
    // selection has gone since.
    int group = currentGroup, macro = currentMacro;
    // When the node has left the tree, group and macro may hold leftovers; clearing menuNode makes
    // the node commands below stop before using them.
    if (menuNode && !NodePosition(menuNode, group, macro)) menuNode = nullptr;
    // Import and reset come before the menuNode test because they need no node: one works from the
    // current group, the other on the whole store.
    if (command == L"group_import") {
        ImportGroup();
        return;
    }
    if (command == L"group_reset") {
        ResetGroups();
        return;
    }
    if (!menuNode) return;
    if (command == L"group_rename" || command == L"marco_rename") {
        if (StoreMayChange()) OpenRenameEdit();
    } else if (command == L"GroupDelete") {
        DeleteGroup(group);
    } else if (command == L"marco_delete") {
        if (macro >= 0) DeleteMacro(group, macro);
    } else if (command == L"group_export") {
        // ExportGroup takes its group from currentGroup, so the group under the menu is made
        // current first.
        currentGroup = group;
        ExportGroup();
    }
}

void MacroPage::DeleteGroup(int group) {
    if (!StoreMayChange() || group < 0 || static_cast<std::size_t>(group) >= store.groups.size()) return;
    const MacroGroup& g = store.groups[group];
    // One bound macro is enough for a question, and it is asked once for the whole group. Only the
    // answer 1 goes on, and nothing has been changed before it.
    const bool bound = std::any_of(g.macros.begin(), g.macros.end(),
                                   [](const MacroEntry& m) { return m.bindKeys != 0 || !m.bindings.empty(); });
    if (bound) {
        if (AskTip(L"DelMacro", 1) != 1) return;
        bindingsChanged = 1;
    }
    // The listeners are told by the ids stored in the group, so this must run before
    // store.DeleteGroup removes them.
    for (int m = 0; m < static_cast<int>(store.groups[group].macros.size()); ++m) ReleaseMacroMemoryEntry(group, m);
    // Ends a rename that may be open on a node about to be destroyed, so renamingNode is not left
    // pointing to it.
    CloseRenameEdit();
    if (CTreeNodeUI* node = GroupNode(group)) Tree()->Remove(node);
    menuNode = nullptr;
    store.DeleteGroup(group);
    if (store.groups.empty()) {
        if (CTreeViewUI* tree = Tree()) tree->RemoveAll();
        currentGroup = 0;
        currentMacro = -1;
        ShowGroupSelected();
        return;
    }
    // The group that moved up takes the selection, or the new last one: of three groups, deleting
    // 0 selects 0 and deleting 2 selects 1.
    SelectNode(GroupNode(std::min(group, static_cast<int>(store.groups.size()) - 1)));
}

void MacroPage::DeleteMacro(int group, int macro) {
    if (!StoreMayChange() || !store.IsValidMacro(group, macro)) return;
    const MacroEntry& m = store.groups[group].macros[macro];
    if (m.bindKeys != 0 || !m.bindings.empty()) {
        if (AskTip(L"DelMacro", 1) != 1) return;
        bindingsChanged = 1;
    }
    // Before the store deletes the macro, since the ids are read from its entry.
    ReleaseMacroMemoryEntry(group, macro);
    CloseRenameEdit();
    if (CTreeNodeUI* node = MacroNode(group, macro)) GroupNode(group)->RemoveChildNode(node);
    menuNode = nullptr;
    store.DeleteMacro(group, macro);
    // Counted after the deletion. The selection goes to the macro that moved into the gap, or to
    // the last one; an emptied group is selected itself.
    const int left = static_cast<int>(store.groups[group].macros.size());
    if (left == 0) SelectNode(GroupNode(group));
    else SelectNode(MacroNode(group, std::min(macro, left - 1)));
}

void MacroPage::ReleaseMacroMemoryEntry(int group, int macro) {
    if (store.IsValidMacro(group, macro))
        store.NotifyMacroRemoved(store.groups[group].grpGuid, store.groups[group].macros[macro].macroGuid);
}

void MacroPage::ReleaseRemovedMacros(const std::vector<std::pair<std::wstring, std::wstring>>& before) {
    // Compares ids, not positions or names: a macro that exists again under the same group and
    // macro id keeps its bindings, and the listeners hear of the others. It must run after the
    // store has its new content.
    for (const auto& [grp, mac] : before) {
        bool kept = false;
        for (const MacroGroup& g : store.groups) {
            if (g.grpGuid != grp) continue;
            for (const MacroEntry& m : g.macros) kept = kept || m.macroGuid == mac;
        }
        if (!kept) store.NotifyMacroRemoved(grp, mac);
    }
}

void MacroPage::ImportGroup() {
    if (!StoreMayChange()) return;
    const platform::FileDialogResult chosen = platform::ShowFileDialog(MacroFileRequest(window, false, L""));
    if (!chosen.chosen) return;
    // The imported group goes right after the current one, so with group 1 current it becomes 2.
    // An empty store takes it at 0.
    const int position = store.groups.empty() ? 0 : currentGroup + 1;
    // When the import fails the page returns with tree, steps and selection untouched.
    if (!store.ImportMacroGroup(position, chosen.path)) return;
    if (CListUI* list = StepList()) list->RemoveAll();
    rows.clear();
    RebuildTree();
    // Selects the imported group; the limit keeps the index valid.
    SelectNode(GroupNode(std::min(position, static_cast<int>(store.groups.size()) - 1)));
}

void MacroPage::ExportGroup() {
    if (currentGroup < 0 || static_cast<std::size_t>(currentGroup) >= store.groups.size()) return;
    const std::wstring name = store.groups[currentGroup].grpName + kExportExtension;
    const platform::FileDialogResult chosen = platform::ShowFileDialog(MacroFileRequest(window, true, name));
    if (!chosen.chosen || chosen.path.empty()) return;
    // The import only offers files with the full extension.
    std::wstring path = chosen.path;
    // "Demo" becomes "Demo.Macro.Config", while "demo.macro.config" is kept, since case is
    // ignored.
    if (!EndsWithNoCase(path, kExportExtension)) path += kExportExtension;
    if (!store.ExportMacroGroup(currentGroup, path)) ShowTipText(Text(L"ExportErr", L"The file could not be written."));
}

void MacroPage::ResetGroups() {
    if (!StoreMayChange()) return;
    // The ids are collected now because the reset replaces the groups; ReleaseRemovedMacros needs
    // them afterwards to find what has gone.
    std::vector<std::pair<std::wstring, std::wstring>> before;
    for (const MacroGroup& g : store.groups) {
        for (const MacroEntry& m : g.macros) before.emplace_back(g.grpGuid, m.macroGuid);
    }
    CloseRenameEdit();
    store.ResetMacroConfig();
    if (CListUI* list = StepList()) list->RemoveAll();
    rows.clear();
    RebuildTree();
    // Set without checking for bound macros, unlike in the delete commands.
    bindingsChanged = 1;
    ReleaseRemovedMacros(before);
    currentMacro = -1;
    // The last group is selected, not the first as in RefreshTree.
    if (!store.groups.empty()) SelectNode(GroupNode(static_cast<int>(store.groups.size()) - 1));
    else ShowGroupSelected();
}

// --- Renaming -----------------------------------------------------------------

void MacroPage::OpenRenameEdit() {
    if (!paintManager || !menuNode) return;
    auto* edit = static_cast<CEditUI*>(paintManager->FindControl(L"EditGrpNodeAll"));
    if (!edit || !edit->GetInterface(L"Edit")) return;
    renamingNode = menuNode;
    const bool group = renamingNode->GetTag() == MACRO_NODE_GROUP;
    RECT rc = renamingNode->GetPos();
    // One edit serves all nodes and is laid over the node's own rectangle. Its left edge moves in
    // by 36 for a group and 56 for a macro, which sits one level deeper.
    rc.left += group ? kRenameIndentGroup : kRenameIndentMacro;
    // One more than the limit, so a 33rd character can be typed and CommitRename can refuse the
    // name with a message; at exactly 32 the input would just stop.
    edit->SetMaxChar(MACRO_NAME_MAX_CHARS + 1);
    edit->SetEnabled(true);
    edit->SetVisible(true);
    edit->SetPos(rc);
    // The user data keeps the old name while the text is edited; CommitRename compares the two.
    edit->SetUserData(renamingNode->GetItemText());
    edit->SetText(renamingNode->GetItemText());
    edit->SetFocus();
}

void MacroPage::CloseRenameEdit() {
    // Cleared before the focus is taken away: losing it can bring the edit's commit back into
    // CommitRename, which ends at once when renamingNode is null.
    renamingNode = nullptr;
    if (!paintManager) return;
    CControlUI* edit = paintManager->FindControl(L"EditGrpNodeAll");
    if (!edit) return;
    if (edit->IsFocused()) paintManager->SetFocus(nullptr);
    edit->SetEnabled(false);
    edit->SetPos(RECT{0, 0, 0, 0});
    edit->SetText(L"");
}

void MacroPage::CommitRename(const CDuiString& senderName) {
    // Both edits of the page commit through here; the repeat count has its own path and needs no
    // node.
    if (senderName == L"Edit_Macro_Time") {
        SetRepeatFromEdit();
        return;
    }
    if (senderName != L"EditGrpNodeAll" || !renamingNode || !paintManager) return;
    CControlUI* edit = paintManager->FindControl(L"EditGrpNodeAll");
    if (!edit) return;
    // Node and text are taken before CloseRenameEdit, which clears the pointer and empties the
    // edit.
    CTreeNodeUI* node = renamingNode;
    const CDuiString oldName = edit->GetUserData();
    const CDuiString newName = TrimSpaces(edit->GetText());
    // Closed first: the focus change below would commit a second time.
    CloseRenameEdit();
    int group = 0, macro = -1;
    // The node may have left the tree since the edit opened. An unchanged name also ends here,
    // without a message and without asking StoreMayChange.
    if (!NodePosition(node, group, macro) || newName == oldName) return;
    // TrimSpaces removes only the space character, so a name made of tabs gets this far and is
    // caught by IsBlank.
    if (newName.IsEmpty() || IsBlank(newName.str())) {
        ShowTipText(Text(L"NameEmpty", L"A name cannot be empty."));
        return;
    }
    if (newName.GetLength() > MACRO_NAME_MAX_CHARS) {
        ShowTipText(Text(L"NameTooLong", L"The name is too long."));
        return;
    }
    if (!StoreMayChange()) return;
    // Names shown in one list must tell their items apart.
    bool taken = false;
    // Group names are compared across all groups, macro names only within their own group, so two
    // groups may each have a macro of the same name. The item itself is skipped, and case counts:
    // "Fire" and "fire" are different names.
    if (macro < 0) {
        for (std::size_t g = 0; g < store.groups.size(); ++g) taken = taken || (static_cast<int>(g) != group && store.groups[g].grpName == newName.str());
    } else {
        const auto& macros = store.groups[group].macros;
        for (std::size_t m = 0; m < macros.size(); ++m) taken = taken || (static_cast<int>(m) != macro && macros[m].macroName == newName.str());
    }
    if (taken) {
        ShowTipText(Text(L"NameExists", L"That name is already in use."));
        return;
    }
    if (macro < 0) {
        store.RenameGroup(newName.str(), group);
    } else {
        // The store renames through its edit copy: it must be that macro's.
        store.SelectMacro(group, macro);
        store.RenameMacro(group, macro, newName.str());
        // The renamed macro need not be the selected one, so the edit copy goes back to the
        // current selection. Otherwise the right-hand side would go on with another macro's data.
        store.SelectMacro(currentGroup, currentMacro);
        if (!store.groups[group].macros[macro].bindings.empty() || store.groups[group].macros[macro].bindKeys) bindingsChanged = 1;
    }
    // The node is renamed last, once the checks have passed and the store has been given the name.
    SetNodeName(node, newName);
}
