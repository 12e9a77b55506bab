/*
 * Drives the panel that rebinds one mouse button: it shows the button's present function as a
 * selected category and list row, then turns the user's choice into a code, a display name and a
 * macro binding in the model. Init must run first, since it sets the pointers, initialCode and the
 * ready flag the handlers depend on. Notifications then enter through OnNotify, and BuildResult
 * stores the choice, on Apply or as soon as a function or macro row is clicked. While ready is 0,
 * selection notifications are ignored, so the code can move selections itself. A profile's last
 * left click is guarded by LeftClickCheck, Refuse and BuildResult together.
 */
#include "mouse/MouseKeyPopup.h"

#include "device/DeviceGlobals.h"
#include "macro/MacroStore.h"
#include "platform/Diagnostics.h"
#include "platform/Window.h"
#include "messages/CustomMessages.h"
#include "ui/UiLib.h"

#include <algorithm>

namespace {

// One selectable category. Its position in kCategories serves three purposes: the cast result of
// CategoryOfMouseCode, the page number of the tab control and the return value of
// GetSelectedCategory. Reordering the table therefore means changing the others with it.
struct Category {
    const wchar_t* option;
    const wchar_t* list;   // null for the macro category
};
// In the order of the options of "PopMouseKey" and the pages of "MouseKey_switch".
constexpr Category kCategories[] = {
    {L"opt_MouseKey_Mouse", L"list_MouseKey_Mouse"}, {L"opt_MouseKey_ShortCut", L"list_MouseKey_ShortCut"},
    {L"opt_KBSet_Macro", nullptr},                   {L"opt_MouseKey_Media", L"list_MouseKey_Media"},
    {L"opt_MouseKey_DPI", L"list_MouseKey_DPI"},     {L"opt_MouseKey_Mode", L"list_MouseKey_Mode"},
    {L"opt_MouseKey_Led", L"list_MouseKey_Led"},
};
// Must stay the position of the one row whose list is null: BuildResult looks up the list name for
// every other index.
constexpr int kMacroCategory = 2;

// The selection side of a list. GetInterface hands back an untyped pointer, so the cast is right
// only while the requested interface name and the target type agree. Null when the manager, the
// control or the interface is absent, which callers have to check.
IListOwnerUI* ListOf(CPaintManagerUI* pm, const wchar_t* name) {
    CControlUI* c = pm ? pm->FindControl(name) : nullptr;
    return c ? static_cast<IListOwnerUI*>(c->GetInterface(L"IListOwner")) : nullptr;
}
// The row side of the same controls: count, access, adding and removing. Row numbers here and
// selection numbers from ListOf refer to the same items, and the callers combine the two.
IContainerUI* ContainerOf(CPaintManagerUI* pm, const wchar_t* name) {
    CControlUI* c = pm ? pm->FindControl(name) : nullptr;
    return c ? static_cast<IContainerUI*>(c->GetInterface(L"IContainer")) : nullptr;
}
void SetText(CPaintManagerUI* pm, const wchar_t* name, const CDuiString& text) {
    if (CControlUI* c = pm ? pm->FindControl(name) : nullptr) c->SetText(text);
}

} // namespace

// The skin kind is accepted but not passed on. Without a messageBox callback the result is 0,
// which BuildResult reads as "not confirmed", so the last left click then stays.
int MouseKeyPopup::ShowBox(HWND ownerWnd, const CDuiString& title, const CDuiString& text, int, const CDuiString& confirm,
                           const CDuiString& cancel) {
    return messageBox ? messageBox(ownerWnd, title, text, confirm, cancel) : 0;
}

// Keeps the raw pointers without taking ownership, so the control, model, store and manager must
// outlive the use of the pop-up. With no manager or no model it stops before touching ready or the
// lists.
void MouseKeyPopup::Init(CControlUI* key, MouseDataModel* m, MacroStore* store, CPaintManagerUI* pm, HWND ownerWnd,
                         const CDuiString& title, const CDuiString& text, const CDuiString& confirmCaption,
                         const CDuiString& cancelCaption, int armed) {
    keyControl = key;
    model = m;
    macroStore = store;
    paintManager = pm;
    owner = ownerWnd;
    warnTitle = title;
    warnText = text;
    warnConfirm = confirmCaption;
    warnCancel = cancelCaption;
    warnArmed = armed;
    tabSwitch = pm ? pm->FindControl(L"MouseKey_switch") : nullptr;
    if (!pm || !model) return;

    // No macro can be bound over Bluetooth LE, and there is no report rate to switch.
    const bool ble = g_bleConnected.load() != 0;
    if (CControlUI* item = pm->FindControl(L"ItemValue10_ReportRate")) item->SetVisible(!ble);
    for (const wchar_t* name : {L"btn_MouseKey_MacroGroupVal", L"btn_MouseKey_MacroVal"}) {
        if (CControlUI* c = pm->FindControl(name)) c->SetEnabled(!ble);
    }
    // Held at 0 until the selections below are in place; otherwise the ITEMSELECT and
    // SELECTCHANGED they raise would be handled as user choices and could be refused.
    ready = 0;
    CDuiString grp, mac;
    initialCode = CurrentCode(&grp, &mac);
    // Has to come before BuildLists, which writes the captions of a bound macro; the other way
    // round they would be wiped again.
    ClearMacroSelection();
    SelectTabForCode(initialCode);
    BuildLists(initialCode, grp, mac);
    ready = 1;
}

// Maps the clicked control to the key used in the button map. A marker control stands for its
// button: the prefix "btn_MouseKey_Mark" is 17 characters long, so "btn_MouseKey_Mark5" becomes
// MOUSE_BUTTON_PREFIX followed by "5". Other names pass through unchanged.
CDuiString MouseKeyPopup::ButtonName() const {
    if (!keyControl) return CDuiString();
    const CDuiString name = keyControl->GetName();
    if (name.Find(L"btn_MouseKey_Mark") >= 0) return CDuiString(MOUSE_BUTTON_PREFIX) + name.Mid(17);
    return name;
}

// The entry being edited, looked up anew on each call so that it follows the model's current
// profile. The index check comes before the [] lookup, which adds an entry when the button has
// none; an unknown control name must not end up in the map.
MouseKeyEntry* MouseKeyPopup::Entry() const {
    if (!model || !keyControl) return nullptr;
    const int button = MouseButtonIndex(ButtonName().str());
    if (button < 0) return nullptr;   // not one of the thirteen buttons
    MouseKeyMap& map = model->keyMaps[static_cast<size_t>(model->CurrentProfileIndex())];
    return &map[ButtonName()];
}

// Without an entry the result is 0 and the two output strings are left as the caller had them.
int MouseKeyPopup::CurrentCode(CDuiString* grpGuid, CDuiString* macGuid) const {
    const MouseKeyEntry* e = Entry();
    if (!e) return 0;
    if (grpGuid) *grpGuid = e->grpGuid;
    if (macGuid) *macGuid = e->macGuid;
    return e->code;
}

// Sets both the option button and the tab page, as neither is relied on to move the other. Callers
// clear ready first when the change is not the user's.
void MouseKeyPopup::SelectTabForCode(int code) {
    const int i = static_cast<int>(CategoryOfMouseCode(code));
    if (CControlUI* c = paintManager ? paintManager->FindControl(kCategories[i].option) : nullptr) {
        if (auto* option = static_cast<COptionUI*>(c->GetInterface(L"Option"))) option->Selected(true, true);
    }
    if (tabSwitch) {
        if (auto* tab = static_cast<CTabLayoutUI*>(tabSwitch->GetInterface(L"TabLayout"))) tab->SelectItem(i);
    }
}

// Finds the row by the item name the model gives for the code and takes the first match. Macro
// codes have no list here and return early; when no row matches, the earlier selection stays.
void MouseKeyPopup::SelectCurrentInLists(int code) {
    const Category& category = kCategories[static_cast<int>(CategoryOfMouseCode(code))];
    if (!category.list || !model) return;
    IContainerUI* items = ContainerOf(paintManager, category.list);
    IListOwnerUI* list = ListOf(paintManager, category.list);
    if (!items || !list) return;
    const CDuiString wanted = model->ItemNameForCode(code);
    for (int i = 0; i < items->GetCount(); ++i) {
        if (items->GetItemAt(i)->GetName() == wanted) {
            list->SelectItem(i);
            return;
        }
    }
}

// Rebuilds the rows in store order, so that a row number is also the index into
// macroStore->groups; BuildResult relies on this. With sized set, rows take the size of the
// drop-down button, otherwise a height of 28. Removing the rows loses the selection, which callers
// set again.
void MouseKeyPopup::FillGroupList(bool sized) {
    IContainerUI* items = ContainerOf(paintManager, L"macrogrp_list_layout");
    if (!items || !macroStore) return;
    CControlUI* drop = paintManager->FindControl(L"btn_MouseKey_MacroGroupVal");
    items->RemoveAll();
    for (const MacroGroup& g : macroStore->groups) {
        auto* item = new CListLabelElementUI;
        item->SetName(L"mac_grp_list_items");
        item->SetText(CDuiString(g.grpName));
        item->SetFixedHeight(sized && drop ? drop->GetHeight() : 28);
        if (sized && drop) item->SetFixedWidth(drop->GetWidth());
        items->Add(item);
    }
}

// Same scheme for the macros of one group: row number equals index in macros. The old rows go
// before the range check, so group -1 leaves an empty list rather than the macros of the previous
// group.
void MouseKeyPopup::FillMacroList(int group, bool sized) {
    IContainerUI* items = ContainerOf(paintManager, L"macro_list_layout");
    if (!items || !macroStore) return;
    CControlUI* drop = paintManager->FindControl(L"btn_MouseKey_MacroVal");
    items->RemoveAll();
    if (group < 0 || group >= static_cast<int>(macroStore->groups.size())) return;
    for (const MacroEntry& m : macroStore->groups[static_cast<size_t>(group)].macros) {
        auto* item = new CListLabelElementUI;
        item->SetName(L"mac_list_items");
        item->SetText(CDuiString(m.macroName));
        item->SetFixedHeight(sized && drop ? drop->GetHeight() : 28);
        if (sized && drop) item->SetFixedWidth(drop->GetWidth());
        items->Add(item);
    }
}

// groupIndex and macroIndex record which macro the button holds, for the use counts in
// BuildResult. They have meaning only while macroBound is set; the branch for plain functions
// leaves them untouched.
void MouseKeyPopup::BuildLists(int code, const CDuiString& grpGuid, const CDuiString& macGuid) {
    macroBound = IsMouseMacroCode(code);
    if (!macroBound) {
        SelectCurrentInLists(code);
        return;
    }
    groupIndex = -1;
    macroIndex = -1;
    if (macroStore) {
        for (size_t g = 0; g < macroStore->groups.size(); ++g) {
            if (macroStore->groups[g].grpGuid != grpGuid.str()) continue;
            groupIndex = static_cast<int>(g);
            const auto& macros = macroStore->groups[g].macros;
            for (size_t m = 0; m < macros.size(); ++m) {
                if (macros[m].macroGuid == macGuid.str()) macroIndex = static_cast<int>(m);
            }
        }
    }
    // A binding that matches nothing in the store shows no macro (the page
    // validates bindings whenever it opens, so this is rare).
    if (groupIndex >= 0) {
        SetText(paintManager, L"btn_MouseKey_MacroGroupVal", CDuiString(macroStore->groups[static_cast<size_t>(groupIndex)].grpName));
        if (macroIndex >= 0) {
            SetText(paintManager, L"btn_MouseKey_MacroVal",
                    CDuiString(macroStore->groups[static_cast<size_t>(groupIndex)].macros[static_cast<size_t>(macroIndex)].macroName));
        }
    }
    // The order matters: each list is filled before its row is selected, and the macro list
    // depends on groupIndex. An unresolved binding passes -1, which selects nothing.
    FillGroupList(false);
    if (IListOwnerUI* list = ListOf(paintManager, L"macrogrp_list_layout")) list->SelectItem(groupIndex);
    FillMacroList(groupIndex, false);
    if (IListOwnerUI* list = ListOf(paintManager, L"macro_list_layout")) list->SelectItem(macroIndex);
}

// Clears both captions but only the group list's selection. A macro row that stays selected cannot
// be stored on its own, because BuildResult also requires a group row.
void MouseKeyPopup::ClearMacroSelection() {
    SetText(paintManager, L"btn_MouseKey_MacroGroupVal", CDuiString());
    SetText(paintManager, L"btn_MouseKey_MacroVal", CDuiString());
    if (IListOwnerUI* list = ListOf(paintManager, L"macrogrp_list_layout")) list->SelectItem(-1);
}

// True means the button may be changed. With left click on two buttons, either may change; with it
// on one, only that button yields false. A button missing from the map yields true.
bool MouseKeyPopup::LeftClickCheck(const CDuiString& buttonName) const {
    if (!model) return true;
    const MouseKeyMap& map = model->keyMaps[static_cast<size_t>(model->CurrentProfileIndex())];
    auto it = map.find(buttonName);
    if (it == map.end() || it->second.code != MOUSE_CODE_LEFT) return true;
    for (const auto& [name, entry] : map) {
        if (name != buttonName && entry.code == MOUSE_CODE_LEFT) return true;
    }
    return false;
}

// Puts the panel back to initialCode after a choice that would remove the last left click. With
// warn false it only leaves a mark in refusedInList_, and the item click in OnNotify that caused
// the selection shows the box afterwards.
void MouseKeyPopup::Refuse(bool warn) {
    const int saved = ready;
    ready = 0;   // the lists are put back: those selections are no user choices
    ClearMacroSelection();
    SelectTabForCode(initialCode);
    SelectCurrentInLists(initialCode);
    ready = saved;
    if (!warn) {
        refusedInList_ = 1;
        return;
    }
    if (warnArmed) {
        // Disarmed before the box opens, so that a category change arriving while it is up does
        // not open a second one. The box's answer is not used here: the selection has already been
        // put back.
        warnArmed = 0;
        ShowBox(owner, warnTitle, warnText, 0, warnConfirm, warnCancel);
    } else {
        warnArmed = 1;
    }
}

// Adds delta to a macro's bindKeys, never going below zero: a count of 0 with delta -1 stays 0.
// Indices out of range are ignored, so a binding that was not found in the store (-1) needs no
// check by the caller.
void MouseKeyPopup::AdjustUseCount(int group, int macro, int delta) {
    if (!macroStore || group < 0 || group >= static_cast<int>(macroStore->groups.size())) return;
    auto& macros = macroStore->groups[static_cast<size_t>(group)].macros;
    if (macro < 0 || macro >= static_cast<int>(macros.size())) return;
    int& count = macros[static_cast<size_t>(macro)].bindKeys;
    count = std::max(0, count + delta);
}

// Reads the choice from the selected option and list rows, checks it, and writes the entry only at
// the end. Each early return leaves the entry and the use counts as they were and gives an empty
// string.
CDuiString MouseKeyPopup::BuildResult() {
    MouseKeyEntry* entry = Entry();
    if (!entry || !paintManager || !model) return CDuiString();
    const int option = GetSelectedCategory();
    if (option < 0) return CDuiString();
    int code = 0;
    int chosenGroup = -1, chosenMacro = -1;
    CDuiString name, grp, mac;
    if (option != kMacroCategory) {
        IContainerUI* items = ContainerOf(paintManager, kCategories[option].list);
        IListOwnerUI* list = ListOf(paintManager, kCategories[option].list);
        const int sel = list ? list->GetCurSel() : -1;
        if (!items || sel < 0 || sel >= items->GetCount()) return CDuiString();
        code = ParseMouseItemCode(items->GetItemAt(sel)->GetName().str());
        if (code < 0 || code >= MOUSE_MACRO_CODE_BASE) return CDuiString();   // a malformed item stores nothing
        name = model->KeyNameForCode(code);
        ClearMacroSelection();
    } else {
        IListOwnerUI* groups = ListOf(paintManager, L"macrogrp_list_layout");
        IListOwnerUI* macros = ListOf(paintManager, L"macro_list_layout");
        IContainerUI* macroItems = ContainerOf(paintManager, L"macro_list_layout");
        const int g = groups ? groups->GetCurSel() : -1;
        const int h = macros ? macros->GetCurSel() : -1;
        if (h >= 0 && macroItems && h < macroItems->GetCount()) {
            SetText(paintManager, L"btn_MouseKey_MacroVal", macroItems->GetItemAt(h)->GetText());
        }
        // Both rows are checked against the store and not just the list, since they index its
        // vectors directly below.
        if (g < 0 || h < 0 || !macroStore || g >= static_cast<int>(macroStore->groups.size())) return CDuiString();
        const MacroGroup& group = macroStore->groups[static_cast<size_t>(g)];
        if (h >= static_cast<int>(group.macros.size())) return CDuiString();
        code = MOUSE_MACRO_CODE_BASE;
        name = CDuiString(L"M:" + group.macros[static_cast<size_t>(h)].macroName);
        grp = CDuiString(group.grpGuid);
        mac = CDuiString(group.macros[static_cast<size_t>(h)].macroGuid);
        chosenGroup = g;
        chosenMacro = h;
    }
    // The last left click goes only when the user confirms the warning.
    if (code != MOUSE_CODE_LEFT && !LeftClickCheck(ButtonName())) {
        const int yes = ShowBox(owner, warnTitle, warnText, 0, warnConfirm, warnCancel);
        if (!yes) {
            const int saved = ready;
            ready = 0;
            ClearMacroSelection();
            SelectTabForCode(initialCode);
            SelectCurrentInLists(initialCode);
            ready = saved;
            return CDuiString();
        }
    }
    // Keeps bindKeys in step with the change. Going from macro A (count 1) to B (count 0) gives A
    // 0 and B 1; choosing A again changes nothing; going from A to a plain function only lowers A.
    if (IsMouseMacroCode(code)) {
        if (!macroBound) {
            AdjustUseCount(chosenGroup, chosenMacro, 1);
        } else if (chosenGroup != groupIndex || chosenMacro != macroIndex) {
            AdjustUseCount(groupIndex, macroIndex, -1);
            AdjustUseCount(chosenGroup, chosenMacro, 1);
        }
        groupIndex = chosenGroup;
        macroIndex = chosenMacro;
    } else if (macroBound) {
        AdjustUseCount(groupIndex, macroIndex, -1);
    }
    // For a plain function grp and mac are still empty here, so writing them also erases the old
    // macro binding.
    entry->code = code;
    entry->displayName = name;
    entry->grpGuid = grp;
    entry->macGuid = mac;
    // The next choice counts from what the button holds now, not from what it
    // held when the lists were built.
    macroBound = IsMouseMacroCode(code);
    return name;
}

// The option buttons decide the category, not the visible tab page. Gives -1 when none is selected
// or found, and callers then do nothing.
int MouseKeyPopup::GetSelectedCategory() const {
    for (int i = 0; i < static_cast<int>(std::size(kCategories)); ++i) {
        CControlUI* c = paintManager ? paintManager->FindControl(kCategories[i].option) : nullptr;
        auto* option = c ? static_cast<COptionUI*>(c->GetInterface(L"Option")) : nullptr;
        if (option && option->IsSelected()) return i;
    }
    return -1;
}

void MouseKeyPopup::OnPopupClick(const CDuiString& controlName) {
    if (controlName == L"btn_MouseKey_Apply") {
        BuildResult();
        SendMessage(owner, WM_PopSetValue, 1, 1);
    } else if (controlName == L"btn_MouseKey_Cancel") {
        SendMessage(owner, WM_PopSetValue, 1, 2);
    } else if (controlName == L"btn_MouseKey_MacroGroupVal") {
        IListOwnerUI* list = ListOf(paintManager, L"macrogrp_list_layout");
        // Read before the fill, which removes the rows, and restored after it. The last argument
        // false keeps the restored selection from being announced as a new choice.
        const int keep = list ? list->GetCurSel() : -1;
        FillGroupList(true);
        if (list) list->SelectItem(keep, false, false);
        if (CControlUI* c = paintManager->FindControl(L"macrogrp_list_layout")) c->SetVisible(true);
    } else if (controlName == L"btn_MouseKey_MacroVal") {
        IListOwnerUI* groups = ListOf(paintManager, L"macrogrp_list_layout");
        const int g = groups ? groups->GetCurSel() : -1;
        // Macros are listed per group, so without a group row there is nothing to open.
        if (g < 0) return;
        IListOwnerUI* list = ListOf(paintManager, L"macro_list_layout");
        const int keep = list ? list->GetCurSel() : -1;
        FillMacroList(g, true);
        if (list) list->SelectItem(keep, false, false);
        if (CControlUI* c = paintManager->FindControl(L"macro_list_layout")) c->SetVisible(true);
    }
}

// One user action can arrive as several notifications, and selecting a row from inside the item
// click brings ITEMSELECT back into this method before that call returns. refusedInList_ and
// warnArmed carry the outcome from one to the other.
void MouseKeyPopup::OnNotify(TNotifyUI& msg) {
    const CDuiString sender = msg.pSender ? msg.pSender->GetName() : CDuiString();
    const CDuiString& type = msg.sType;
    if (type == DUI_MSGTYPE_CLICK) {
        warnArmed = 1;
        OnPopupClick(sender);
    } else if (type == DUI_MSGTYPE_ITEMCLICK && sender != L"btn_MouseKey_MacroGroupVal") {
        // The clicked item is the choice, whichever order the list tells its
        // selection in: it is selected first (and may be refused there).
        refusedInList_ = 0;
        if (auto* item = msg.pSender ? static_cast<IListItemUI*>(msg.pSender->GetInterface(L"ListItem")) : nullptr) {
            // With notification on, this runs the ITEMSELECT branch below at once, where
            // Refuse(false) may set refusedInList_; the test after it depends on that.
            if (IListOwnerUI* list = item->GetOwner()) list->SelectItem(item->GetIndex(), false, true);
        }
        // A refused item: the warning once for the click, and nothing stored.
        if (refusedInList_) {
            refusedInList_ = 0;
            if (warnArmed) {
                warnArmed = 0;
                ShowBox(owner, warnTitle, warnText, 0, warnConfirm, warnCancel);
            } else {
                warnArmed = 1;
            }
            return;
        }
        // A group alone is no function yet, so this branch stores nothing and does not tell the
        // owner; that waits for a macro row.
        if (sender == L"mac_grp_list_items") {
            IListOwnerUI* groups = ListOf(paintManager, L"macrogrp_list_layout");
            IContainerUI* items = ContainerOf(paintManager, L"macrogrp_list_layout");
            const int g = groups ? groups->GetCurSel() : -1;
            if (items && g >= 0 && g < items->GetCount()) SetText(paintManager, L"btn_MouseKey_MacroGroupVal", items->GetItemAt(g)->GetText());
            if (CControlUI* c = paintManager->FindControl(L"macrogrp_list_layout")) c->SetVisible(false);
            // Without this, row 2 of the former group would be read as row 2 of the new one.
            if (IListOwnerUI* macros = ListOf(paintManager, L"macro_list_layout")) macros->SelectItem(-1, false, false);
            SetText(paintManager, L"btn_MouseKey_MacroVal", CDuiString());
            // The macros of the new group, ready to be chosen.
            FillMacroList(g, true);
        } else {
            if (sender == L"mac_list_items") {
                if (CControlUI* c = paintManager->FindControl(L"macro_list_layout")) c->SetVisible(false);
            }
            BuildResult();
            // Posted rather than sent, so the owner reacts after this notification has finished;
            // on Apply, SendMessage waits for the owner to handle it.
            PostMessage(owner, WM_PopSetValue, 1, 1);
        }
    } else if (type == L"predropdown") {
    } else if (type == DUI_MSGTYPE_DROPDOWN) {
        OutputDebugString(L"dropdown\n");
    } else if (type == DUI_MSGTYPE_ITEMSELECT) {
        if (!ready) return;
        if (!LeftClickCheck(ButtonName())) {
            // The click that follows says so (once): a list tells its selection
            // before and after the click.
            if (!ItemKeepsLeftClick(msg)) Refuse(false);
        } else {
            warnArmed = 1;
        }
    } else if (type == DUI_MSGTYPE_SELECTCHANGED) {
        if (!ready) return;
        if (warnArmed && !LeftClickCheck(ButtonName())) {
            // Choosing the Mouse category itself keeps the left click on its list.
            if (msg.pSender && msg.pSender->GetName() == kCategories[0].option) return;
            // Warns directly, unlike the list case, because no item click follows a category
            // change to do it.
            Refuse();
        } else {
            warnArmed = 1;
            // A category chosen shows its list.
            const int option = GetSelectedCategory();
            // Changing the category only turns the page; the entry stays as it is until a row is
            // clicked or Apply is pressed.
            if (option >= 0 && tabSwitch) {
                if (auto* tab = static_cast<CTabLayoutUI*>(tabSwitch->GetInterface(L"TabLayout"))) tab->SelectItem(option);
            }
        }
    }
}

// For ITEMSELECT, wParam holds the selected row and the sender is the list. A row that cannot be
// resolved counts as not keeping the left click, so the selection is refused.
bool MouseKeyPopup::ItemKeepsLeftClick(const TNotifyUI& msg) const {
    // Selecting the left-click item itself changes nothing.
    auto* items = msg.pSender ? static_cast<IContainerUI*>(msg.pSender->GetInterface(L"IContainer")) : nullptr;
    const int sel = static_cast<int>(msg.wParam);
    if (!items || sel < 0 || sel >= items->GetCount()) return false;
    return ParseMouseItemCode(items->GetItemAt(sel)->GetName().str()) == MOUSE_CODE_LEFT;
}
