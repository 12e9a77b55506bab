/*
 * Runs the key-assignment panel: it shows what a key does on the active layer and writes the
 * user's choice into the key's record in the current slot. InitForKey sets up the key, selects the
 * tab and fills the lists; after that Notify turns clicks and list selections into ApplyChoice,
 * which writes a plain function itself or leaves a macro to AssignMacro. Both routes release the
 * key's former macro through ReleaseMacroUse before the record changes, then tell the owner
 * window. groupIndex and macroIndex follow the key's current binding, while the list selections
 * hold what the user is picking.
 */
#include "keyboard/page/KBSetPanel.h"

#include "keyboard/page/KeyboardPage.h"
#include "macro/MacroStore.h"
#include "platform/Window.h"
#include "messages/CustomMessages.h"
#include "ui/DialogBuilder.h"
#include "ui/SystemMessageBox.h"
#include "ui/UiLib.h"

#include <string>

namespace {

// The position in this array is the tab number, and also the page index given to KB_tab_switch, so
// the order must match the pages.
constexpr const wchar_t* kTabs[] = {L"opt_KBSet_Profile", L"opt_KBSet_SoftKb", L"opt_KBSet_Macro", L"opt_KBSet_Special"};

struct Arrow {
    const wchar_t* word;
    const wchar_t* glyph;
};
// Control names spell the arrows as words while key texts use the glyphs. SelectValueButton maps
// glyph to word, Notify maps word to glyph.
constexpr Arrow kArrows[] = {{L"Up", L"↑"}, {L"Down", L"↓"}, {L"Left", L"←"}, {L"Right", L"→"}};

// GetInterface confirms the control type, so a control of another class under that name yields
// null instead of a bad cast.
CListUI* ListNamed(CPaintManagerUI* pm, const wchar_t* name) {
    CControlUI* c = pm ? FindKeyboardControl(pm, name) : nullptr;
    return c && c->GetInterface(L"List") ? static_cast<CListUI*>(c) : nullptr;
}

void Show(CPaintManagerUI* pm, const wchar_t* name, bool visible) {
    if (CControlUI* c = pm ? FindKeyboardControl(pm, name) : nullptr) c->SetVisible(visible);
}

bool IsLayerButton(const CDuiString& name) { return name == L"btn_FnEn0" || name == L"btn_FnEn1"; }

} // namespace

int KBSetPanel::SelectedTab() const {
    for (int i = 0; i < 4; ++i) {
        auto* o = paintManager ? static_cast<COptionUI*>(FindKeyboardControl(paintManager, kTabs[i])) : nullptr;
        if (o && o->GetInterface(L"Option") && o->IsSelected()) return i;
    }
    // With no tab option selected, the keyboard tab is assumed.
    return 1;
}

// A layer button is no key of its own, so it stands for the key handled last.
CDuiString KBSetPanel::TargetKey() const { return IsLayerButton(keyName) ? lastKeyName : keyName; }

// Null when the model, the slot or the key is absent. A negative slot becomes a huge size_t and
// fails the range test. The pointer refers into the slot's map, so fetch it again after anything
// that may replace that map.
KeyRecord* KBSetPanel::Record() {
    if (!model || !currentSlot || static_cast<size_t>(*currentSlot) >= model->keyMaps.size()) return nullptr;
    KeyMap& map = model->keyMaps[static_cast<size_t>(*currentSlot)];
    const auto it = map.find(TargetKey());
    return it == map.end() ? nullptr : &it->second;
}

const std::vector<MacroGroup>* KBSetPanel::Groups() const { return macroStore ? &macroStore->groups : nullptr; }

void KBSetPanel::InitForKey(const CDuiString& key, const CDuiString& headingText, KeyboardDataModel* m, MacroStore* store,
                            const KeyNameTable* table) {
    heading = headingText;
    keyName = key;
    model = m;
    macroStore = store;
    keyNameTable = table;
    // Pressing a layer button re-opens the previous key, so the same key can be viewed on the
    // other layer.
    if (IsLayerButton(keyName)) keyName = lastKeyName;
    // Opened from a slot option there is no real key, so a fixed one stands in to give the record
    // lookups an entry to find.
    profileMode = keyName.str().find(L"DefaultProfile") != std::wstring::npos;
    if (profileMode) keyName = L"btn_KBKey_KeyPad1";
    lastKeyName = keyName;

    KeyRecord* r = Record();
    const int slot = currentSlot ? *currentSlot : 0;
    const KeyMap* reset = model && static_cast<size_t>(slot) < model->resetKeyMaps.size() ? &model->resetKeyMaps[static_cast<size_t>(slot)] : nullptr;
    const auto rr = reset ? reset->find(keyName) : KeyMap::const_iterator{};
    // The order of the tests matters: without a reset map, rr belongs to no container and must not
    // be compared.
    if (!r || !reset || rr == reset->end()) {
        SystemMessageBox(FindWindowByTitle(L"PopSetWnd"), L"对不起没有找到对应功能!", L"");
        return;
    }
    const bool fn = model->fnEn != 0;
    grpGuid = fn ? r->fnGrpGuid : r->grpGuid;
    macGuid = fn ? r->fnMacGuid : r->macGuid;
    const int code = fn ? r->fnKey : r->kbKey;
    const CDuiString text = fn ? r->fnText : r->text;
    const int defaultCode = fn ? rr->second.fnKey : rr->second.kbKey;

    // The macro test precedes the special codes, so a code above both limits still opens the macro
    // tab. Code 182 or 205 gives tab 3, code 184 gives tab 1.
    int tab = 1;
    if (profileMode) tab = 0;
    else if (code >= KEYCODE_MACRO) tab = 2;
    else if (code >= 300 || (code >= 181 && code <= 183) || code == 205 || code == 233 || code == 234 || code == 255) tab = 3;
    // The option has to be selected before FillLists, which asks SelectedTab which kind of choice
    // to prepare.
    if (auto* o = static_cast<COptionUI*>(FindKeyboardControl(paintManager, kTabs[tab])); o && o->GetInterface(L"Option")) {
        o->Selected(true, tab != 0);
    }
    if (auto* t = static_cast<CTabLayoutUI*>(FindKeyboardControl(paintManager, L"KB_tab_switch")); t && t->GetInterface(L"TabLayout")) {
        t->SelectItem(tab, false);
    }
    // FillLists has to come first: SelectValueButton selects a row in the group list that it
    // fills.
    FillLists(code, defaultCode, text);
    SelectValueButton(code);
}

void KBSetPanel::FillLists(int code, int defaultCode, const CDuiString& text) {
    // On the macro tab the pending choice starts as the key's present binding; on the others it
    // starts as the key's reset function under the panel's heading.
    if (SelectedTab() == 2) {
        chosenText = text;
        chosenCode = code;
    } else {
        chosenText = heading;
        chosenCode = defaultCode;
    }
    if (CListUI* groupsList = ListNamed(paintManager, L"list_KBSet_MacroGroupVal")) {
        macroListSelecting = true;
        groupsList->RemoveAll();
        if (const auto* groups = Groups()) {
            // Rows follow the store's order because RebuildMacroList and AssignMacro use a row's
            // position as the index into the groups.
            for (const MacroGroup& g : *groups) {
                auto* item = new CListLabelElementUI;
                item->SetText(g.grpName.c_str());
                item->SetFixedHeight(30);
                item->SetFixedWidth(257);
                groupsList->Add(item);
            }
        }
        macroListSelecting = false;
    }
}

// For a plain code, marks the value button that belongs to it. For a macro, finds the bound group
// and macro by GUID and selects them in the two lists.
void KBSetPanel::SelectValueButton(int code) {
    CDuiString name = UNKNOWN_KEY_TEXT;
    if (keyNameTable) {
        const auto it = keyNameTable->find(code);
        if (it != keyNameTable->end()) name = it->second.langKey;
    }
    if (code < KEYCODE_MACRO) {
        const std::wstring& n = name.str();
        const size_t us = n.find(L'_');
        std::wstring left, right;
        // Splits at the first underscore, so the part after it can be compared with the arrow
        // glyphs: "X_↑" becomes "X_Up".
        if (us != std::wstring::npos) {
            left = n.substr(0, us);
            right = n.substr(us + 1);
        }
        for (const Arrow& a : kArrows) {
            if (right == a.glyph) right = a.word;
        }
        UpdateSelectionMarks((left + L"_" + right).c_str());
        return;
    }
    CListUI* groupsList = ListNamed(paintManager, L"list_KBSet_MacroGroupVal");
    CListUI* macros = ListNamed(paintManager, L"list_KBSet_MacroVal");
    Show(paintManager, L"Btn_gotoCreateMacro", !groupsList || groupsList->GetCount() == 0);
    // Cleared first, so a binding whose group or macro is not in the store leaves -1 and selects
    // nothing.
    groupIndex = macroIndex = -1;
    if (const auto* groups = Groups()) {
        for (size_t g = 0; g < groups->size(); ++g) {
            if ((*groups)[g].grpGuid != grpGuid.str()) continue;
            groupIndex = static_cast<int>(g);
            for (size_t m = 0; m < (*groups)[g].macros.size(); ++m) {
                if ((*groups)[g].macros[m].macroGuid == macGuid.str()) macroIndex = static_cast<int>(m);
            }
        }
    }
    if (groupsList && groupIndex >= 0) {
        macroListSelecting = true;
        groupsList->SelectItem(groupIndex, false, false);
        macroListSelecting = false;
    }
    // Reads the selected row of the group list, so the group must be selected before this and the
    // macro after it, once its row exists.
    RebuildMacroList();
    if (macros && macroIndex >= 0) {
        macroListSelecting = true;
        macros->SelectItem(macroIndex, false, false);
        macroListSelecting = false;   // the selection above sent nothing to wait for
    }
    Show(paintManager, L"lab_ChooseMacroGroupText", !macros || macros->GetCount() == 0);
}

// The name decides the action: a value button becomes the one marked item, an empty name clears
// the marks, and the macro tab refreshes its two hints. Other names change nothing.
void KBSetPanel::UpdateSelectionMarks(const CDuiString& name) {
    auto mark = [this](const CDuiString& n, bool on) {
        auto* o = paintManager ? static_cast<COptionUI*>(FindKeyboardControl(paintManager, n.GetData())) : nullptr;
        // An option already in the wanted state is left untouched.
        if (o && o->GetInterface(L"Option") && o->IsSelected() != on) o->Selected(on, false);
    };
    if (name.str().find(L"ItemValue0x") != std::wstring::npos) {
        for (const CDuiString& m : markedItems) {
            if (m != name) mark(m, false);
        }
        mark(name, true);
        markedItems = {name};
    } else if (name.IsEmpty()) {
        for (const CDuiString& m : markedItems) mark(m, false);
        markedItems.clear();
    } else if (name == L"opt_KBSet_Macro") {
        CListUI* groupsList = ListNamed(paintManager, L"list_KBSet_MacroGroupVal");
        CListUI* macros = ListNamed(paintManager, L"list_KBSet_MacroVal");
        Show(paintManager, L"Btn_gotoCreateMacro", !groupsList || groupsList->GetCount() == 0);
        Show(paintManager, L"lab_ChooseMacroGroupText", !macros || macros->GetCount() == 0);
    }
}

void KBSetPanel::RebuildMacroList() {
    CListUI* groupsList = ListNamed(paintManager, L"list_KBSet_MacroGroupVal");
    CListUI* macros = ListNamed(paintManager, L"list_KBSet_MacroVal");
    if (!macros) return;
    macros->RemoveAll();
    const auto* groups = Groups();
    const int g = groupsList ? groupsList->GetCurSel() : -1;
    // With no group selected the list stays empty, the old rows being gone already.
    if (!groups || g < 0 || static_cast<size_t>(g) >= groups->size()) return;
    const MacroGroup& group = (*groups)[static_cast<size_t>(g)];
    // AssignMacro uses the row position as an index into group.macros, so rows must be added in
    // store order and without filtering.
    for (size_t m = 0; m < group.macros.size(); ++m) {
        CDialogBuilder builder;
        CControlUI* element = builder.Create(L"KBListElement.xml", nullptr, nullptr, paintManager);
        if (!element) continue;
        if (CControlUI* n = paintManager->FindSubControlByName(element, L"MacroName")) n->SetText(group.macros[m].macroName.c_str());
        int count = 0;
        if (CControlUI* used = paintManager->FindSubControlByName(element, L"MacroUsed")) {
            // The mark means that the current slot has a device memory entry for the macro,
            // whichever key uses it; the count is not needed here.
            used->SetVisible(MacroUseCount(g, static_cast<int>(m), count));
        }
        macros->Add(element);
    }
    if (macros->GetCount() > 0) Show(paintManager, L"lab_ChooseMacroGroupText", false);
}

// Returns true when the current slot has a memory entry for the macro and puts its use count in
// count. On false, count keeps the caller's value.
bool KBSetPanel::MacroUseCount(int group, int macro, int& count) const {
    const auto* groups = Groups();
    if (!groups || !model || !currentSlot || group < 0 || static_cast<size_t>(group) >= groups->size()) return false;
    const MacroGroup& g = (*groups)[static_cast<size_t>(group)];
    if (macro < 0 || static_cast<size_t>(macro) >= g.macros.size()) return false;
    if (static_cast<size_t>(*currentSlot) >= model->macroMemLists.size()) return false;
    for (const MacroMemoryEntry& e : model->macroMemLists[static_cast<size_t>(*currentSlot)]) {
        if (e.grpGuid.str() == g.grpGuid && e.macGuid.str() == g.macros[static_cast<size_t>(macro)].macroGuid) {
            count = e.useCount;
            return true;
        }
    }
    return false;
}

// Gives back one use of the macro bound to the given layer. It must run before the record's code
// is overwritten, because a layer that holds no macro is skipped by that code. currentSlot must be
// set, which a record obtained from Record() ensures.
void KBSetPanel::ReleaseMacroUse(KeyRecord& r, bool fn, bool hideMark) {
    if ((fn ? r.fnKey : r.kbKey) < KEYCODE_MACRO || !model || static_cast<size_t>(*currentSlot) >= model->macroMemLists.size()) return;
    int& id = fn ? r.fnMemMacId : r.memMacId;
    auto& list = model->macroMemLists[static_cast<size_t>(*currentSlot)];
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->memMacId != id) continue;
        // With two keys on the macro the count goes from 2 to 1 and the entry stays. The last key
        // takes it from 1 to 0, which erases the entry and clears the record's id.
        if (--it->useCount <= 0) {
            list.erase(it);
            id = 0;
            if (hideMark) {
                if (CListUI* macros = ListNamed(paintManager, L"list_KBSet_MacroVal")) {
                    // macroIndex is a row of the old binding's group, so hideMark may be true only
                    // while the list shows that group.
                    if (CControlUI* element = macros->GetItemAt(macroIndex)) {
                        if (CControlUI* used = paintManager->FindSubControlByName(element, L"MacroUsed")) used->SetVisible(false);
                    }
                }
            }
        }
        // Leaves the loop at once, since erase has invalidated the iterator.
        return;
    }
}

void KBSetPanel::ApplyChoice() {
    if (!currentSlot || !model) return;
    if (SelectedTab() == 2) {
        // A refused macro leaves the record as it was, so the owner is not told.
        if (!AssignMacro()) return;
    } else if (KeyRecord* r = Record()) {
        const bool fn = model->fnEn != 0;
        // Must precede the assignments below: it decides by the old code whether a macro use has
        // to be given back.
        ReleaseMacroUse(*r, fn, true);
        (fn ? r->fnKey : r->kbKey) = chosenCode;
        (fn ? r->fnText : r->text) = chosenText;
        (fn ? r->fnGrpGuid : r->grpGuid) = CDuiString();
        (fn ? r->fnMacGuid : r->macGuid) = CDuiString();
    }
    if (owner) SendMessage(owner, WM_PopSetValue, 2, 1);
}

bool KBSetPanel::AssignMacro() {
    KeyRecord* r = Record();
    CListUI* groupsList = ListNamed(paintManager, L"list_KBSet_MacroGroupVal");
    CListUI* macros = ListNamed(paintManager, L"list_KBSet_MacroVal");
    const auto* groups = Groups();
    const int g = groupsList ? groupsList->GetCurSel() : -1;
    const int m = macros ? macros->GetCurSel() : -1;
    // Either list may have no selection (-1), so the sign tests come before the casts to size_t.
    if (!r || !groups || g < 0 || m < 0 || static_cast<size_t>(g) >= groups->size() ||
        static_cast<size_t>(m) >= (*groups)[static_cast<size_t>(g)].macros.size()) {
        return false;
    }
    const MacroGroup& group = (*groups)[static_cast<size_t>(g)];
    const MacroEntry& macro = group.macros[static_cast<size_t>(m)];
    const auto& list = model->macroMemLists[static_cast<size_t>(*currentSlot)];
    bool already = false;
    // A macro already in the slot's memory needs no further entry, so it can be assigned to more
    // keys even when the list is full.
    for (const MacroMemoryEntry& e : list) already = already || (e.grpGuid.str() == group.grpGuid && e.macGuid.str() == macro.macroGuid);
    const bool fn = model->fnEn != 0;
    if (list.size() >= static_cast<size_t>(MACRO_BINDINGS_PER_SLOT) && !already) {
        int count = 0;
        // groupIndex and macroIndex still point at the key's old macro. If this key is its last
        // user, releasing it frees an entry for the new one. With a full list, a count of 1 lets
        // the change through and a count of 2 refuses it.
        const bool ownsItsMacro = (fn ? r->fnKey : r->kbKey) >= KEYCODE_MACRO && MacroUseCount(groupIndex, macroIndex, count) && count <= 1;
        if (!ownsItsMacro) {
            // Puts the overflow notice in place of both lists; ConfirmMacroOverflow swaps them
            // back.
            Show(paintManager, L"MacroNumOverflow_Ver", true);
            Show(paintManager, L"MacroGrpList_Ver", false);
            Show(paintManager, L"MacroList_Ver", false);
            return false;
        }
    }
    // The old macro's mark can be hidden only if its group is the one on show; otherwise
    // macroIndex would hit a row of another group.
    ReleaseMacroUse(*r, fn, groupIndex == g);
    (fn ? r->fnKey : r->kbKey) = KEYCODE_MACRO;
    (fn ? r->fnGrpGuid : r->grpGuid) = group.grpGuid.c_str();
    (fn ? r->fnMacGuid : r->macGuid) = macro.macroGuid.c_str();
    (fn ? r->fnText : r->text) = CDuiString(L"M:") + macro.macroName.c_str();
    if (macros) {
        if (CControlUI* element = macros->GetItemAt(m)) {
            if (CControlUI* used = paintManager->FindSubControlByName(element, L"MacroUsed")) used->SetVisible(true);
        }
    }
    // Updated last, because the overflow test and the release above need the old binding.
    groupIndex = g;
    macroIndex = m;
    return true;
}

void KBSetPanel::ConfirmMacroOverflow() {
    Show(paintManager, L"MacroNumOverflow_Ver", false);
    Show(paintManager, L"MacroGrpList_Ver", true);
    Show(paintManager, L"MacroList_Ver", true);
    // Returns from the refused pick to the group of the key's present macro. Without such a group
    // the lists reappear as they were.
    if (CListUI* groupsList = ListNamed(paintManager, L"list_KBSet_MacroGroupVal"); groupsList && groupIndex >= 0) {
        groupsList->SelectItem(groupIndex, false, false);
        RebuildMacroList();
    }
}

void KBSetPanel::OnMacroTabClicked() {
    const KeyRecord* r = Record();
    CListUI* groupsList = ListNamed(paintManager, L"list_KBSet_MacroGroupVal");
    const bool bound = r && model && ((model->fnEn ? r->fnKey : r->kbKey) >= KEYCODE_MACRO);
    // A key without a macro and no group selected would otherwise still show the rows of an
    // earlier group.
    if (!bound && (!groupsList || groupsList->GetCurSel() < 0)) {
        if (CListUI* macros = ListNamed(paintManager, L"list_KBSet_MacroVal")) macros->RemoveAll();
    }
}

void KBSetPanel::Notify(TNotifyUI& msg) {
    CControlUI* sender = msg.pSender;
    const CDuiString& type = msg.sType;
    // Handled before the sender check, so this message also works without a sender.
    if (type == L"UpdateProfileList") {
        CListUI* list = ListNamed(paintManager, L"list_KBSet_ProfileVal");
        if (!list || !storedProfiles) return;
        // Stops at the shorter of the two, as the rows and the stored profiles may differ in
        // number. An applied profile gets no delete button.
        for (int i = 0; i < list->GetCount() && static_cast<size_t>(i) < storedProfiles->size(); ++i) {
            if (CControlUI* d = paintManager->FindSubControlByName(list->GetItemAt(i), L"DeleteProfile")) d->SetVisible(!(*storedProfiles)[static_cast<size_t>(i)].applied);
        }
        return;
    }
    if (!sender || !paintManager) return;
    const CDuiString name = sender->GetName();
    if (type == DUI_MSGTYPE_CLICK) {
        const std::wstring& n = name.str();
        const size_t at = n.find(L"ItemValue0x");
        if (at != std::wstring::npos) {
            const size_t us = n.find(L'_', at);
            // "ItemValue" has nine characters, so parsing starts at "0x", which base 16 accepts,
            // and ends at the underscore. "ItemValue0x52_Up" gives code 82 and the text "↑".
            chosenCode = static_cast<int>(std::wcstol(n.c_str() + at + 9, nullptr, 16));
            std::wstring text = us == std::wstring::npos ? std::wstring() : n.substr(us + 1);
            for (const Arrow& a : kArrows) {
                if (text == a.word) text = a.glyph;
            }
            chosenText = text.c_str();
            ApplyChoice();
        } else if (name == L"Btn_gotoCreateMacro") {
            if (auto* t = static_cast<CTabLayoutUI*>(FindKeyboardControl(paintManager, L"tab_macro")); t && t->GetInterface(L"TabLayout")) t->SelectItem(1);
            if (auto* o = static_cast<COptionUI*>(FindKeyboardControl(paintManager, L"btn_Mac")); o && o->GetInterface(L"Option")) o->Selected(true, true);
        }
    } else if (type == DUI_MSGTYPE_ITEMCLICK) {
        // A macro element is taken on the list's "itemselect", which the same
        // click sends: taking it twice would count its use twice.
        if (sender->GetUserData() == L"ProfileListItem" && !profileListSelecting) {
            auto* item = static_cast<IListItemUI*>(sender->GetInterface(L"ListItem"));
            if (owner && item) SendMessage(owner, WM_PopSelProfile, 2, item->GetIndex());
            // SendMessage returns after the owner has handled the profile change, so the record is
            // looked up now to show what the slot holds afterwards.
            KeyRecord* r = Record();
            if (!r) return;
            const bool fn = model->fnEn != 0;
            grpGuid = fn ? r->fnGrpGuid : r->grpGuid;
            macGuid = fn ? r->fnMacGuid : r->macGuid;
            SelectValueButton(fn ? r->fnKey : r->kbKey);
        }
    } else if (type == DUI_MSGTYPE_ITEMSELECT) {
        // Swallows one selection that the panel made itself; without this, filling the lists could
        // assign a macro the user never picked.
        if (macroListSelecting) {
            macroListSelecting = false;
            return;
        }
        if (name == L"list_KBSet_MacroGroupVal") {
            RebuildMacroList();
        } else if (name == L"list_KBSet_MacroVal") {
            // The key is about to get a macro, so marks left on value buttons are cleared.
            UpdateSelectionMarks(CDuiString());
            ApplyChoice();
        }
    } else if (type == DUI_MSGTYPE_SELECTCHANGED) {
        // A tab chosen by the user shows its page.
        for (int i = 0; i < 4; ++i) {
            if (name != kTabs[i]) continue;
            if (auto* t = static_cast<CTabLayoutUI*>(FindKeyboardControl(paintManager, L"KB_tab_switch")); t && t->GetInterface(L"TabLayout")) t->SelectItem(i, false);
        }
        // Value buttons arrive here too, and this call moves the mark to the one just selected.
        UpdateSelectionMarks(name);
    }
}
