// The keyboard page's own controls: layout, texts, the key buttons with their
// texts and change marks, the knob menu, the layer switch, opening the
// key-assignment panel, and the dispatch of every notification.
#include "keyboard/page/KeyboardPage.h"

#include "device/DeviceRequest.h"
#include "keyboard/model/KeyNames.h"
#include "macro/MacroStore.h"
#include "platform/Diagnostics.h"
#include "platform/FileDialog.h"
#include "platform/Files.h"
#include "platform/Ini.h"
#include "platform/Window.h"
#include "messages/CustomMessages.h"
#include "ui/UiLib.h"

#include <cwctype>
#include <filesystem>
#include <string>

namespace {

// Pairs a menu item's control name with the function code a knob record stores for it.
struct KnobItem {
    const wchar_t* item;
    int code;
};
// Read in both directions: ScrollMenuItemCode goes from name to code when an item is clicked, and
// OpenKnobMenu goes from code to name to preselect the current function. Keep names and codes
// unique, and the names equal to the item names in scroll_menu.xml.
constexpr KnobItem kKnobItems[] = {
    {L"VolUp", 233},          {L"VolDn", 234},          {L"WheelUp", 304},     {L"WheelDn", 305},
    {L"WheelLeft", 323},      {L"WheelRight", 324},     {L"ScreenBrightUp", 317}, {L"ScreenBrightDn", 318},
    {L"LedBrightUp", 319},    {L"LedBrightDn", 320},    {L"LedSpeedUp", 321},  {L"LedSpeedDn", 322},
};

bool Contains(const CDuiString& s, const wchar_t* part) { return s.str().find(part) != std::wstring::npos; }

// A substring test, so it accepts both the control's name ("btn_KB_Scr_Up") and the key map's name
// with the slot appended ("btn_KB_Scr_Up0").
bool IsKnobName(const CDuiString& name) { return Contains(name, L"btn_KB_Scr"); }

// The record's code on one layer: the Fn code when fn is set, else the base code.
int ShownCode(const KeyRecord& r, bool fn) { return fn ? r.fnKey : r.kbKey; }

} // namespace

// Matches the whole name, case included: "VolUp" gives 233, "Import" gives -1. OnMenuClick relies
// on the -1 to tell the entries of the "more" menu from knob functions.
int ScrollMenuItemCode(const CDuiString& item) {
    for (const KnobItem& k : kKnobItems) {
        if (item == k.item) return k.code;
    }
    return -1;
}

KeyboardPage::KeyboardPage() {
    deviceSettings.writeTimes = WRITE_TIMES_DEFAULT;
    // One entry per device slot from the start, so code may index the list by slot before a
    // profile has been applied.
    appliedProfileNames.resize(DEVICE_SLOT_COUNT);
}

// --- small control helpers --------------------------------------------------

CControlUI* FindKeyboardControl(CPaintManagerUI* pm, const wchar_t* name) {
    if (!pm || !name) return nullptr;
    // The page's own subtree is searched first; the whole window is only the fallback, both when
    // the root is absent and when the name is not below it.
    if (CControlUI* root = pm->FindControl(L"ver_on_kb")) {
        if (CControlUI* c = pm->FindSubControlByName(root, name)) return c;
    }
    return pm->FindControl(name);
}

CControlUI* KeyboardPage::Find(const wchar_t* name) const { return FindKeyboardControl(paintManager, name); }

void KeyboardPage::SetVisible(const wchar_t* name, bool visible) const {
    if (CControlUI* c = Find(name)) c->SetVisible(visible);
}

void KeyboardPage::SetEnabled(const wchar_t* name, bool enabled) const {
    if (CControlUI* c = Find(name)) c->SetEnabled(enabled);
}

void KeyboardPage::SetOptionSelected(const CDuiString& name, bool selected) const {
    auto* o = static_cast<COptionUI*>(Find(name.GetData()));
    // GetInterface confirms that the control is an option before its state is read or set.
    // Selected is called only when the state really differs, so repeated marking passes leave
    // settled controls alone.
    if (o && o->GetInterface(L"Option") && o->IsSelected() != selected) o->Selected(selected, false);
}

bool KeyboardPage::IsOptionSelected(const wchar_t* name) const {
    auto* o = static_cast<COptionUI*>(Find(name));
    return o && o->GetInterface(L"Option") && o->IsSelected();
}

// Returns null for a slot without a map, so callers test the pointer instead of the range: with
// two maps, -1 and 2 both give null. The sign is checked before the cast, which would turn -1 into
// a huge index. The pointer goes into the model's vector and must not be kept across a resize.
KeyMap* KeyboardPage::SlotMap(int slot) {
    return slot >= 0 && static_cast<size_t>(slot) < model.keyMaps.size() ? &model.keyMaps[static_cast<size_t>(slot)] : nullptr;
}
const KeyMap* KeyboardPage::SlotMap(int slot) const {
    return slot >= 0 && static_cast<size_t>(slot) < model.keyMaps.size() ? &model.keyMaps[static_cast<size_t>(slot)] : nullptr;
}
// The factory maps are a separate vector with its own size, so this can be null for a slot where
// SlotMap is not.
const KeyMap* KeyboardPage::ResetMap(int slot) const {
    return slot >= 0 && static_cast<size_t>(slot) < model.resetKeyMaps.size() ? &model.resetKeyMaps[static_cast<size_t>(slot)] : nullptr;
}

// An explicitly set path wins over the one derived from the device folder. The result is empty
// when neither is known, and callers must test for that before writing.
CDuiString KeyboardPage::FeatureIni() const {
    if (!featureIniPath.IsEmpty()) return featureIniPath;
    return deviceFolder.IsEmpty() ? CDuiString() : deviceFolder + L"/Config/DeviceFeature.ini";
}

void KeyboardPage::WriteReleasedSlots(int slotMask) {
    for (int s = 0; s < PROFILE_TAG_COUNT; ++s) {
        // A mask of 3 marks slots 0 and 1. The marking is done before the write below is posted,
        // so the tags are already cleared when the window handles the message.
        if (slotMask & (1 << s)) MarkSlotNotOnDevice(s);
    }
    // Only the current slot is written now; another released slot keeps its cleared tag until its
    // own full apply.
    if ((slotMask & (1 << currentSlot)) && mainWindow) {
        PostMessage(mainWindow, WM_KeyboardWrite, 0x80 | REQ_KEY_CODE, currentSlot);
    }
}

void KeyboardPage::MarkSlotNotOnDevice(int slot) {
    // The slot indexes the tag array unchecked, so it must lie between 0 and PROFILE_TAG_COUNT -
    // 1. The cleared tag is also written to the ini file, so the mark can outlast the process.
    model.randomTags[slot] = 0;
    if (!featureIniPath.IsEmpty()) IniWriteString(featureIniPath.str(), L"RANDOM", L"Profile" + std::to_wstring(slot), L"0");
}

void KeyboardPage::RequestWrite(int type) {
    // A request made while an apply, a slot switch or a config reload holds the page is dropped
    // here, not queued. The changed data stays in the model.
    if (applyBusy || slotSwitchPending || reloadingConfig || !mainWindow) return;
    PostMessage(mainWindow, WM_KeyboardWrite, static_cast<WPARAM>(type), currentSlot);
}

// --- texts and layout ---------------------------------------------------------

void KeyboardPage::LoadTexts() {
    // Finds a text by key without regard to case; the first match wins and a missing key gives an
    // empty string. The lengths are compared first, so the character loop stays inside both
    // strings.
    auto text = [this](const wchar_t* key) {
        for (const LanguageText& t : languageTexts) {
            if (t.key.str().size() != std::wcslen(key)) continue;
            bool same = true;
            for (size_t i = 0; same && key[i]; ++i) same = std::towlower(t.key.str()[i]) == std::towlower(key[i]);
            if (same) return t.text;
        }
        return CDuiString();
    };
    // These are copies, so after languageTexts changes LoadTexts has to run again before the boxes
    // show the new language.
    textJsonWarn = text(L"Json Warn");
    textTip = text(L"Tip");
    textFullKeyWarn = text(L"FullKeyWarn");
    textMaxMacroWarn = text(L"maxMacroWarn");
    textOk = text(L"MessageOK");
    textCancel = text(L"MessageCancel");
    textNoDevice = text(L"NoDevice");
    textWireless[0] = text(L"WireLessUnconnectTip");
    textWireless[1] = text(L"WireLessUnconnectTip1");
    textWireless[2] = text(L"WireLessUnconnectTip2");
    textWireless[3] = text(L"WireLessUnconnectTip3");
    // ShowImportError takes its title, text and button from these ledPanel fields too, so they
    // serve the whole page and not just the lighting panel.
    ledPanel.msgTitle = text(L"Error");
    ledPanel.msgText = text(L"ImportErr");
    ledPanel.msgButton = textOk;
    ledPanel.msgCancel = textCancel;
}

std::vector<CDuiString> KeyboardPage::LoadLayout(const CDuiString& layoutFolder) {
    layoutControlNames.clear();
    keyControlNames.clear();
    struct File {
        CDuiString path;
        bool keys;
        bool modal;
    };
    // Names are collected in this order. Only KBKey.json also feeds keyControlNames, the list
    // FillKeyTexts walks to label the buttons. The first three files belong to the keyboard's
    // layout, the last two to the skin folder.
    const File files[] = {
        {layoutFolder + L"/Position/KBMain.json", false, false},
        {layoutFolder + L"/Position/KBKey.json", true, false},
        {layoutFolder + L"/Position/KBlight.json", false, false},
        {resFolder + L"/KeyboardVantle/KBKeySel.json", false, true},
        {resFolder + L"/KeyboardVantle/KBSmallKey.json", false, true},
    };
    for (const File& f : files) {
        // A missing file is reported and skipped, and the remaining ones still load. The skin's
        // files use the modal box, the layout's files the popup left open.
        if (!platform::FileExists(platform::ToFsPath(f.path.str(), true))) {
            if (f.modal && frame.showBox) frame.showBox(textTip, textJsonWarn, textOk, textCancel);
            else if (!f.modal && frame.showPopup) frame.showPopup(textTip, textJsonWarn, textOk);
            continue;
        }
        // A fresh list per file, because applyLayout appends to it; reuse would add earlier names
        // again and count them as keys.
        std::vector<CDuiString> names;
        if (frame.applyLayout) frame.applyLayout(f.path, names);
        for (const CDuiString& name : names) {
            layoutControlNames.push_back(name);
            if (f.keys) keyControlNames.push_back(name);
        }
    }
    return layoutControlNames;
}

// --- key texts and marks ----------------------------------------------------------

void KeyboardPage::FillKeyTexts() {
    const bool fn = model.fnEn != 0;
    // Slots are filled only where both a current and a factory map exist.
    for (size_t s = 0; s < model.keyMaps.size() && s < model.resetKeyMaps.size(); ++s) {
        const KeyMap& reset = model.resetKeyMaps[s];
        for (auto& [name, r] : model.keyMaps[s]) {
            // A reference into the record, so the repair below changes the model and not just the
            // text.
            int& code = fn ? r.fnKey : r.kbKey;
            // Code 0 counts as unassigned and takes the factory code of the same layer. It stays 0
            // when the factory map has no such key.
            if (code == 0) {
                const auto it = reset.find(name);
                if (it != reset.end()) code = ShownCode(it->second, fn);
            }
            // Macro codes start at KEYCODE_MACRO and have no entry to look up as a key; their text
            // is the macro's name, set by BuildKeyAssignmentLists, and must not be overwritten
            // here.
            if (code < KEYCODE_MACRO) (fn ? r.fnText : r.text) = KeyDisplayName(keyNameTable, code, model.extKeys);
        }
    }
    // The key buttons show what their key does on the layer shown.
    const KeyMap* map = SlotMap(currentSlot);
    // The texts of all slots are already updated at this point; only the labelling of the buttons
    // needs a slot map and a paint manager.
    if (!map || !paintManager) return;
    for (const CDuiString& name : keyControlNames) {
        if (IsKnobName(name)) continue;
        const auto it = map->find(name);
        CControlUI* c = Find(name.GetData());
        if (it == map->end() || !c) continue;
        c->SetText((fn ? it->second.fnText : it->second.text).GetData());
    }
}

// Looks the macro up by group GUID, then macro GUID. A hit gives "M:" plus the name; everything
// else gives "Macro_Null", which BuildKeyAssignmentLists takes as a sign that the binding is dead.
// The prefix keeps a macro that is itself named "Macro_Null" from being mistaken for it.
CDuiString KeyboardPage::MacroBindingName(const CDuiString& macGuid, const CDuiString& grpGuid) const {
    if (!macroStore) return L"Macro_Null";
    for (const MacroGroup& g : macroStore->groups) {
        if (g.grpGuid != grpGuid.str()) continue;
        for (const MacroEntry& m : g.macros) {
            if (m.macroGuid == macGuid.str()) return CDuiString(L"M:") + m.macroName.c_str();
        }
        break;   // the first group of that GUID decides
    }
    return L"Macro_Null";
}

// Renews the names of macro bindings and puts keys whose macro no longer exists back to their
// factory function. The store must be loaded first: with a null or empty store no macro is found,
// and every macro binding in every slot is reset.
void KeyboardPage::BuildKeyAssignmentLists(MacroStore* store) {
    macroStore = store;
    const bool fn = model.fnEn != 0;
    for (size_t s = 0; s < model.keyMaps.size(); ++s) {
        const KeyMap* reset = s < model.resetKeyMaps.size() ? &model.resetKeyMaps[s] : nullptr;
        for (auto& [name, r] : model.keyMaps[s]) {
            // Both layers: a binding whose macro is gone must not stay on the
            // layer that is not shown, where the device would still play it.
            for (const bool layer : {fn, !fn}) {
                // A reference again, so the reset further down writes straight into the key
                // record.
                int& code = layer ? r.fnKey : r.kbKey;
                if (code < KEYCODE_MACRO) continue;
                const CDuiString text = MacroBindingName(layer ? r.fnMacGuid : r.macGuid, layer ? r.fnGrpGuid : r.grpGuid);
                if (text != L"Macro_Null") {
                    (layer ? r.fnText : r.text) = text;
                    continue;
                }
                // Stays 0 when the slot has no factory map or the map lacks this key.
                int resetCode = 0;
                if (reset) {
                    const auto it = reset->find(name);
                    if (it != reset->end()) resetCode = ShownCode(it->second, layer);
                }
                // Code, text, both GUIDs and the device macro id are reset together, so nothing in
                // the record still points to the missing macro. The other layer's fields are left
                // to their own pass.
                code = resetCode;
                (layer ? r.fnText : r.text) = KeyDisplayName(keyNameTable, resetCode, model.extKeys);
                (layer ? r.fnGrpGuid : r.grpGuid) = CDuiString();
                (layer ? r.fnMacGuid : r.macGuid) = CDuiString();
                (layer ? r.fnMemMacId : r.memMacId) = 0;
            }
        }
    }
    // Runs last, so the buttons show the macro names and factory names set above.
    FillKeyTexts();
}

CDuiString KeyboardPage::KeyDefaultName(const CDuiString& name) const {
    const KeyMap* map = SlotMap(currentSlot);
    const KeyMap* reset = ResetMap(currentSlot);
    // The key must be known to both the current and the factory map of the slot; otherwise the
    // unknown-key text is returned.
    if (!map || !map->count(name) || !reset) return UNKNOWN_KEY_TEXT;
    const auto it = reset->find(name);
    if (it == reset->end()) return UNKNOWN_KEY_TEXT;
    return KeyDisplayName(keyNameTable, it->second.kbKey, model.extKeys);
}

// A selected option is how the page shows a changed key. Each button is set either way, so this
// also clears a selection that only marked the key being assigned; callers that want to keep that
// one select it again afterwards.
void KeyboardPage::MarkChangedKeys() {
    const KeyMap* map = SlotMap(currentSlot);
    const KeyMap* reset = ResetMap(currentSlot);
    if (!map || !reset || !paintManager) return;
    const bool fn = model.fnEn != 0;
    for (const auto& [name, r] : *map) {
        // Knobs are left to MarkChangedKnobs, since their records carry a slot number that their
        // controls do not.
        if (IsKnobName(name) || !Find(name.GetData())) continue;
        const auto it = reset->find(name);
        // A key without a factory record is compared with 0, so it shows as changed as soon as it
        // has a code.
        const int resetCode = it == reset->end() ? 0 : ShownCode(it->second, fn);
        SetOptionSelected(name, ShownCode(r, fn) != resetCode);
    }
}

void KeyboardPage::MarkChangedKnobs() {
    const KeyMap* map = SlotMap(currentSlot);
    if (!map || !paintManager) return;
    const bool fn = model.fnEn != 0;
    for (const wchar_t* knob : {L"btn_KB_Scr_Up", L"btn_KB_Scr_Dn"}) {
        // Knob records are named per slot: in slot 1 the control "btn_KB_Scr_Up" has the record
        // "btn_KB_Scr_Up1".
        const auto it = map->find(CDuiString(knob) + std::to_wstring(currentSlot).c_str());
        if (it == map->end()) continue;
        // Knobs are compared with the record's own keyCode, on both layers, and not with the
        // factory map. SetKnobFunction uses the same test.
        SetOptionSelected(knob, ShownCode(it->second, fn) != it->second.keyCode);
    }
}

// Undoes OpenKeyPanel: back to tab 0, with the blanks visible again.
void KeyboardPage::StopKeyAnimation() {
    if (auto* anima = static_cast<CTabLayoutUI*>(Find(L"anima_kb")); anima && anima->GetInterface(L"TabLayout")) anima->SelectItem(0, false);
    SetVisible(L"ver_on_blanks", true);
    if (openMenu) {
        delete openMenu;
        // The pointer must become null with the delete: Notify shows no tips while it is set, and
        // OpenMenuAt deletes whatever it holds.
        openMenu = nullptr;
    }
    MarkChangedKeys();
    MarkChangedKnobs();
}

// Brings the layer options in line with model.fnEn. The Fn key and its list entry are disabled and
// dimmed on the Fn layer, and OnClick ignores a disabled key, so its panel cannot be opened there.
void KeyboardPage::ShowFnLayerState() {
    const bool fn = model.fnEn != 0;
    SetOptionSelected(fn ? L"btn_FnEn1" : L"btn_FnEn0", true);
    for (const wchar_t* name : {L"ItemValue0xF1_Fn", L"btn_KBKey_Fn"}) {
        if (CControlUI* c = Find(name)) {
            c->SetEnabled(!fn);
            c->SetTextColor(fn ? 0x7F000000 : 0);
        }
    }
}

// --- notifications -----------------------------------------------------------------

void KeyboardPage::Notify(TNotifyUI& msg) {
    if (notifyObserver) notifyObserver(msg);
    // The panel sees every notification before the page does, so the branches below run with the
    // panel's changes already made.
    keySetPanel.Notify(msg);
    CControlUI* sender = msg.pSender;
    const CDuiString& type = msg.sType;
    const CDuiString name = sender ? sender->GetName() : CDuiString();
    if (type == L"mouseenter") {
        // An open menu suppresses tips, which would otherwise appear over it.
        if (!openMenu && sender && sender->IsVisible() && (Contains(name, L"btn_KB_Scr") || Contains(name, L"btn_KBKey"))) ShowTipFor(sender);
    } else if (type == L"mouseleave") {
        // The macro button's animated twin is the frame's business: shown over
        // the button, it would take the very click that leaves this page.
        if (tipWindow) tipWindow->ShowWindow(false);
    } else if (type == DUI_MSGTYPE_SETFOCUS) {
        ShowColourPicker(sender);
    } else if (type == DUI_MSGTYPE_KILLFOCUS || type == DUI_MSGTYPE_RETURN) {
        // Leaving the edit and pressing Return both end a rename, so the handler may be called for
        // any control that loses focus.
        CommitProfileRename(sender);
    } else if (type == DUI_MSGTYPE_CLICK) {
        OnClick(sender);
    } else if (type == DUI_MSGTYPE_SELECTCHANGED) {
        // While the skin reloads, controls change state without the user; acting on that could
        // switch slots or start an apply.
        if (!skinReloading) OnSelectChanged(sender);
    } else if (type == DUI_MSGTYPE_VALUECHANGED || type == L"movevaluechanged") {
        OnSliderChanged(sender, type);
    } else if (type == DUI_MSGTYPE_ITEMSELECT) {
        if (!reloadingConfig && !skinReloading && name == L"btn_KBLed_LedMode") OnLedModeChosen();
    } else if (type == L"PopSetValue" || type == L"PopSelProfile" || type == L"popcolor_ok" || type == L"popcolor_cancel") {
        OnPopupResult(msg);
    } else if (type == L"MyMenuClick") {
        // The message carries the item's name as a pointer to a wide string in wParam.
        if (msg.wParam) OnMenuClick(reinterpret_cast<const wchar_t*>(msg.wParam));
    }
}

void KeyboardPage::OnClick(CControlUI* sender) {
    if (!sender) return;
    const CDuiString name = sender->GetName();
    if (IsKnobName(name)) {
        if (sender->IsEnabled()) OpenKnobMenu(sender);
    } else if (name == L"btn_FnEn0" || name == L"btn_FnEn1") {
        SwitchLayer(name == L"btn_FnEn1" ? 1 : 0);
    } else if (Contains(name, L"btn_KBKey")) {
        if (sender->IsEnabled()) OpenKeyPanel(sender);
    } else if (Contains(name, L"DefaultProfile")) {
        // "DefaultProfile" has 14 characters, so the rest is the slot: "DefaultProfile1" gives
        // "1". A click on the slot already in use only refreshes the page; a change to another
        // slot is handled in OnSelectChanged, which also starts the apply.
        if (name.str().size() > 14 && name.str().substr(14) == std::to_wstring(currentSlot)) RefreshAfterSlotSwitch(name);
    } else if (name == L"Btn_AddProfile") {
        AddProfile();
    } else if (name == L"DeleteProfile" || name == L"RenameProfile") {
        // The buttons sit in a list element; its position names the profile.
        int index = -1;
        // Climbs from the button to the nearest list element. If none is found the index stays -1
        // and is passed on as such.
        for (CControlUI* c = sender->GetParent(); c; c = c->GetParent()) {
            if (auto* item = static_cast<IListItemUI*>(c->GetInterface(L"ListItem"))) {
                index = item->GetIndex();
                break;
            }
        }
        if (name == L"DeleteProfile") DeleteProfile(index);
        else BeginProfileRename(index);
    } else if (name == L"ConfirmMacroOverflow") {
        keySetPanel.ConfirmMacroOverflow();
    } else if (name == L"opt_KBSet_Macro") {
        keySetPanel.OnMacroTabClicked();
    } else if (name == L"btn_KB_More") {
        OpenMoreMenu(sender);
    } else if (name == L"ImportMatrix") {
        ImportKeyMatrix();
    } else if (name == L"btn_Cfg1") {
        model.curProfile = 0;
        currentSlot = 0;   // the page and the model name one slot, always
        MarkChangedKeys();
    } else if (name == L"btn_MarkRed") {
        MarkChangedKeys();
    } else if (name.str().rfind(L"chk_KBLed_ColEn", 0) == 0) {
        OnColourEnable(sender);
    }
}

void KeyboardPage::OnSelectChanged(CControlUI* sender) {
    if (!sender) return;
    const CDuiString name = sender->GetName();
    auto* option = static_cast<COptionUI*>(sender->GetInterface(L"Option"));
    if (Contains(name, L"btn_KBKey")) {
        SelectKey(sender);
    } else if (IsKnobName(name)) {
        // A knob that loses its selection gets its mark worked out anew, so a changed knob is
        // selected again at once.
        if (option && !option->IsSelected()) MarkChangedKnobs();
    } else if (option && option->GetGroup() == L"DefaultProfileGroup" && option->IsSelected()) {
        // Selecting the slot already in use must not start another full apply.
        if (name.str().size() > 14 && name.str().substr(14) == std::to_wstring(currentSlot)) return;
        RefreshAfterSlotSwitch(name);
        // Set before the apply starts, so RequestWrite holds back single-group writes while the
        // switch is under way.
        slotSwitchPending = 1;
        StartKeyboardApply(1);
    } else {
        OnLightingSelectChanged(sender);
    }
}

void KeyboardPage::SelectKey(CControlUI* key) {
    // A click toggles the option; what it shows is the page's business: the key
    // being assigned and every changed key are selected.
    const CDuiString name = key->GetName();
    // The order matters: first the previous key is cleared, then every changed key is marked, and
    // the clicked key comes last because MarkChangedKeys would deselect it if it is unchanged.
    for (const CDuiString& other : selectedKeys) {
        if (other != name) SetOptionSelected(other, false);
    }
    MarkChangedKeys();
    SetOptionSelected(name, true);
    selectedKeys = {name};
}

void KeyboardPage::ShowTipFor(CControlUI* control) {
    if (!tipWindow) return;
    const KeyMap* map = SlotMap(currentSlot);
    CDuiString name = control->GetName();
    // Knob records carry the slot number, so it is appended for the lookup.
    if (IsKnobName(name)) name = name + std::to_wstring(currentSlot).c_str();
    CDuiString text = UNKNOWN_KEY_TEXT;
    if (map) {
        const auto it = map->find(name);
        if (it != map->end()) text = model.fnEn ? it->second.fnText : it->second.text;
    }
    if (CControlUI* label = tipWindow->GetPaintManager().FindControl(L"displaytext")) label->SetText(text.GetData());
    RECT window{}, tip{};
    GetWindowRect(mainWindow, &window);
    GetWindowRect(tipWindow->GetHWND(), &tip);
    const RECT at = control->GetPos();
    const long w = tip.right - tip.left, h = tip.bottom - tip.top;
    // Centres the tip over the control with a gap of 4 pixels. With the window at 100,50, a
    // control from 200 to 260 with top 300 and a tip of 80 by 30, the tip goes to x = 100 + 230 -
    // 40 = 290 and y = 50 + 300 - 30 - 4 = 316.
    MoveWindow(tipWindow->GetHWND(), window.left + (at.left + at.right) / 2 - w / 2, window.top + at.top - h - 4, w, h);
    // Shown without taking the focus; losing it would end a rename in progress.
    tipWindow->ShowWindow(true, false);
}

// --- knob menu and layer switch -----------------------------------------------------

void KeyboardPage::OpenKnobMenu(CControlUI* knob) {
    if (tipWindow) tipWindow->ShowWindow(false);
    // Clears the mark an earlier open knob may have left. The knob being opened is selected after
    // this, as the marking would deselect it when unchanged.
    MarkChangedKnobs();
    // The record's name, slot included, is kept for SetKnobFunction, which runs later when an item
    // is clicked.
    openKnobName = knob->GetName() + std::to_wstring(currentSlot).c_str();
    changedControlName = openKnobName;
    OpenMenuAt(L"scroll_menu.xml", knob);
    SetOptionSelected(knob->GetName(), true);
    const KeyMap* map = SlotMap(currentSlot);
    if (!map) return;
    const auto it = map->find(openKnobName);
    if (it == map->end()) return;
    const int code = ShownCode(it->second, model.fnEn != 0);
    for (const KnobItem& k : kKnobItems) {
        // A code outside the table leaves the menu without a preselected item.
        if (k.code != code) continue;
        CMenuUI* menu = openMenu->GetMenuUI();
        CControlUI* item = menu ? openMenu->GetMenuUI()->GetManager()->FindControl(k.item) : nullptr;
        if (auto* li = item ? static_cast<IListItemUI*>(item->GetInterface(L"ListItem")) : nullptr) li->Select(true, true);
    }
}

void KeyboardPage::OpenMenuAt(const wchar_t* xml, CControlUI* control) {
    // The page owns the menu and keeps one at a time; deleting a null pointer does nothing.
    delete openMenu;
    openMenu = new CMenuWnd;
    RECT window{};
    GetWindowRect(mainWindow, &window);
    const RECT at = control->GetPos();
    // Both controls sit at the page's right edge, below them is room: the
    // menu hangs from the control's right edge and stays over the window.
    openMenu->Init(nullptr, xml, POINT{window.left + at.right, window.top + at.bottom}, paintManager, nullptr,
                   eMenuAlignment_Right | eMenuAlignment_Top);
}

// Stores knobChoice in the record named by openKnobName, so both must be set first: the name by
// OpenKnobMenu, the choice by OnMenuClick. Only the layer shown is changed.
void KeyboardPage::SetKnobFunction() {
    KeyMap* map = SlotMap(currentSlot);
    if (!map) return;
    const auto it = map->find(openKnobName);
    if (it == map->end()) return;
    KeyRecord& r = it->second;
    const CDuiString text = KeyDisplayName(keyNameTable, knobChoice, model.extKeys);
    if (model.fnEn) {
        r.fnKey = knobChoice;
        r.fnText = text;
    } else {
        r.kbKey = knobChoice;
        r.text = text;
    }
    if (tipWindow) {
        if (CControlUI* label = tipWindow->GetPaintManager().FindControl(L"displaytext")) label->SetText(text.GetData());
    }
    const std::wstring& n = openKnobName.str();
    // Cuts the slot number off to get the control's name: "btn_KB_Scr_Up0" becomes
    // "btn_KB_Scr_Up". This holds as long as slot numbers have one digit.
    SetOptionSelected(n.substr(0, n.size() - 1).c_str(), knobChoice != r.keyCode);
}

void KeyboardPage::SwitchLayer(int fn) {
    // Set first, because all the refresh steps below read the layer from the model.
    model.fnEn = fn;
    if (!FeatureIni().IsEmpty()) IniWriteString(FeatureIni().str(), L"Init", L"FnEn", fn ? L"1" : L"0");
    ShowFnLayerState();
    FillKeyTexts();
    BuildKeyAssignmentLists(macroStore);
    MarkChangedKnobs();
    MarkChangedKeys();
    auto* anima = static_cast<CTabLayoutUI*>(Find(L"anima_kb"));
    // Tab 1 means the key-assignment panel is open. It is set up again for the new layer, and its
    // key is reselected because MarkChangedKeys has just cleared it if unchanged.
    if (anima && anima->GetInterface(L"TabLayout") && anima->GetCurSel() == 1 && !changedControlName.IsEmpty()) {
        SetOptionSelected(changedControlName, true);
        keySetPanel.paintManager = paintManager;
        keySetPanel.owner = mainWindow;
        keySetPanel.InitForKey(fn ? L"btn_FnEn1" : L"btn_FnEn0", KeyDefaultName(keySetPanel.lastKeyName), &model, macroStore,
                               &keyNameTable);
    }
}

// --- key-assignment panel ------------------------------------------------------------

void KeyboardPage::OpenKeyPanel(CControlUI* key) {
    // Remembered because OnKeyFunctionChosen and SwitchLayer later reselect this key by name.
    changedControlName = key->GetName();
    SetVisible(L"ver_on_blanks", false);
    if (auto* anima = static_cast<CTabLayoutUI*>(Find(L"anima_kb")); anima && anima->GetInterface(L"TabLayout")) anima->SelectItem(1, false);
    keySetPanel.paintManager = paintManager;
    keySetPanel.owner = mainWindow;
    keySetPanel.InitForKey(changedControlName, KeyDefaultName(changedControlName), &model, macroStore, &keyNameTable);
    if (const KeyMap* map = SlotMap(currentSlot); map && map->count(changedControlName)) {
        SetVisible(L"MacroNumOverflow_Ver", false);
        SetVisible(L"MacroGrpList_Ver", true);
        SetVisible(L"MacroList_Ver", true);
    }
    MarkChangedKnobs();
}

// The bindings are rebuilt before the macro JSON and before the window is told, so the window's
// handler finds both up to date. With send set the call returns only after the window has handled
// the message; otherwise the message is queued.
void KeyboardPage::AfterBindingsChanged(bool send) {
    RebuildMacroBindings();
    if (macroStore) macroStore->RebuildMacroJson();
    if (!mainWindow) return;
    if (send) SendMessage(mainWindow, WM_MacroBindingsChanged, 2, 0);
    else PostMessage(mainWindow, WM_MacroBindingsChanged, 2, 0);
}

// Runs after the panel has put the new function into the model. Device macro ids are assigned
// before the bindings are rebuilt, and the write is requested last, when the record is complete.
void KeyboardPage::OnKeyFunctionChosen() {
    FillKeyTexts();
    AssignMacroMemory();
    AfterBindingsChanged(false);
    SetOptionSelected(changedControlName, true);
    RequestWrite(4);
}

void KeyboardPage::OnPopupResult(TNotifyUI& msg) {
    const CDuiString& type = msg.sType;
    if (type == L"PopSetValue") {
        // Only lParam 1 stands for a chosen function; other values change nothing.
        if (msg.lParam == 1) OnKeyFunctionChosen();
    } else if (type == L"PopSelProfile") {
        ApplyStoredProfile(static_cast<int>(msg.lParam));
    } else if (type == L"popcolor_ok") {
        OnColourChosen(static_cast<DWORD>(msg.lParam));
    }
}

void KeyboardPage::OnMenuClick(const CDuiString& item) {
    const int code = ScrollMenuItemCode(item);
    // A knob function: store it, close the menu, then request the write. Knobs send type 5 where
    // keys send type 4. Other items fall through to the "more" menu's entries.
    if (code >= 0) {
        knobChoice = code;
        SetKnobFunction();
        delete openMenu;
        openMenu = nullptr;
        RequestWrite(5);
        return;
    }
    if (item == L"Import") ImportKeyboardConfig();
    else if (item == L"Export") ExportKeyboardConfig();
    else if (item == L"ExportCur") ExportCurrentProfileConfig();
    else if (item == L"Reset") ResetCurrentSlot();
}

void KeyboardPage::AfterApply() {
    SaveCurrentProfile();
    AfterBindingsChanged(false);
}

// --- key matrix import -------------------------------------------------------------------

void KeyboardPage::ImportKeyMatrix() {
    platform::FileDialogRequest request;
    request.owner = mainWindow;
    request.filters = {{L"All Files(*.ini)", L"*.ini"}};
    const platform::FileDialogResult chosen = platform::ShowFileDialog(request);
    // A cancelled dialog or an unknown device folder ends the import without a message.
    if (!chosen.chosen || deviceFolder.IsEmpty()) return;
    std::string bytes;
    // Only a file that places keys may replace the matrix: anything else would
    // map the whole keyboard to nothing on the next write.
    if (!platform::ReadWholeFile(platform::ToFsPath(chosen.path), bytes) ||
        IniReadSection(platform::FromFsPath(platform::ToFsPath(chosen.path)), L"KBconfig").empty()) {
        ShowImportError();
        return;
    }
    const auto matrix = platform::ToFsPath((deviceFolder + L"/Config/KBconfig.ini").str(), true);
    std::string old;
    // One backup is kept: each import replaces the previous one with the matrix in use until now.
    if (platform::ReadWholeFile(matrix, old)) {
        platform::WriteFileAtomic(platform::ToFsPath((deviceFolder + L"/Config/KBConfig_back.ini").str()), old);
    }
    // A failed write returns before the model is touched, so the positions in memory still belong
    // to the old matrix.
    if (!platform::WriteFileAtomic(matrix, bytes)) {
        ShowImportError();
        return;
    }
    model.LoadKeyMatrix(deviceFolder);
    model.RefreshMatrixPositions(false);
    model.RefreshMatrixPositions(true);
    // Stored profiles hold their own copy of each key's position, worked out from keyCode. Without
    // this step, applying one later would use the old matrix.
    for (StoredProfile& p : storedProfiles) {
        for (auto& [name, r] : p.keys) r.matrixPos = model.MatrixPositionOfCode(r.keyCode);
    }
    // The whole slot goes out again at its new places, whatever the tags say.
    forceFullWrite = true;
    StartKeyboardApply(1);
}

void KeyboardPage::ShowMessagePopupText(const CDuiString& text) {
    if (frame.showPopup) frame.showPopup(textTip, text, textOk);
}

// Uses the texts LoadTexts put into ledPanel. Without a popup service the error goes unshown.
void KeyboardPage::ShowImportError() {
    if (frame.showPopup) frame.showPopup(ledPanel.msgTitle, ledPanel.msgText, ledPanel.msgButton);
}
