// Keys bound to macros: the device memory id of each distinct macro of a slot,
// and the keyboard's entries in the macro store's binding lists.
#include "keyboard/page/KeyboardPage.h"

#include "macro/MacroStore.h"

namespace {

// Keeps two views of macro use in step with the key maps: a list per slot that gives each distinct
// macro a device memory id with a use count, and the key names that the macro store shows as
// bindings. RebuildMacroMemoryLists recounts from ids already in the key records, while
// AssignMacroMemory picks the id for one newly bound key. Both rely on the lists staying sorted by
// id, which the insertion here preserves.
void CountBinding(std::vector<MacroMemoryEntry>& list, int id, const CDuiString& grp, const CDuiString& mac) {
    auto it = list.begin();
    for (; it != list.end() && it->memMacId <= id; ++it) {
        if (it->memMacId == id) {
            ++it->useCount;
            return;
        }
    }
    list.insert(it, MacroMemoryEntry{id, grp, mac, 1});
}

} // namespace

void KeyboardPage::RebuildMacroMemoryLists() {
    model.macroMemLists.assign(KEY_SLOT_COUNT, {});
    for (size_t s = 0; s < model.keyMaps.size() && s < model.macroMemLists.size(); ++s) {
        auto& list = model.macroMemLists[s];
        for (const auto& [name, r] : model.keyMaps[s]) {
            // The two layers count separately, so a key with the same macro on both adds 2 to its
            // use count. The first record seen with an id supplies the entry's group and macro
            // ids.
            if (r.kbKey >= KEYCODE_MACRO) CountBinding(list, r.memMacId, r.grpGuid, r.macGuid);
            if (r.fnKey >= KEYCODE_MACRO) CountBinding(list, r.fnMemMacId, r.fnGrpGuid, r.fnMacGuid);
        }
    }
}

// The key named by changedControlName must already hold its macro code and ids, since they are
// only read here. model.fnEn decides which layer's fields are used.
void KeyboardPage::AssignMacroMemory() {
    KeyMap* map = SlotMap(currentSlot);
    if (!map || static_cast<size_t>(currentSlot) >= model.macroMemLists.size()) return;
    const auto it = map->find(changedControlName);
    if (it == map->end()) return;
    KeyRecord& r = it->second;
    const bool fn = model.fnEn != 0;
    if ((fn ? r.fnKey : r.kbKey) < KEYCODE_MACRO) return;
    const CDuiString& grp = fn ? r.fnGrpGuid : r.grpGuid;
    const CDuiString& mac = fn ? r.fnMacGuid : r.macGuid;
    int& id = fn ? r.fnMemMacId : r.memMacId;
    auto& list = model.macroMemLists[static_cast<size_t>(currentSlot)];
    // A macro already in this slot's list shares its memory id, so several keys need only one
    // entry.
    for (MacroMemoryEntry& e : list) {
        if (e.grpGuid == grp && e.macGuid == mac) {
            id = e.memMacId;
            ++e.useCount;
            return;
        }
    }
    // The first id not in use: the first position whose entry has another id.
    size_t at = 0;
    while (at < list.size() && list[at].memMacId == static_cast<int>(at)) ++at;
    id = static_cast<int>(at);
    // With ids 0, 1 and 3 the search stops at position 2, so the new entry gets id 2 and lands
    // before 3. Without a gap it goes to the end.
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), MacroMemoryEntry{id, grp, mac, 1});
}

void KeyboardPage::RebuildMacroBindings() {
    if (!macroStore) return;
    const std::wstring device = deviceName.str();
    for (MacroGroup& g : macroStore->groups) {
        for (MacroEntry& m : g.macros) {
            // This keyboard's old entry goes first, so a macro that is no longer bound does not
            // keep stale keys. Other devices' entries stay.
            m.bindings.erase(device);
            std::vector<MacroKeyBinding> found;
            for (size_t s = 0; s < model.keyMaps.size(); ++s) {
                const KeyMap* reset = s < model.resetKeyMaps.size() ? &model.resetKeyMaps[s] : nullptr;
                const std::wstring config = L"KBProfile" + std::to_wstring(s + 1);
                for (const auto& [name, r] : model.keyMaps[s]) {
                    // The key is named by its own function in both cases: the Fn
                    // layer's factory code is mostly empty and names nothing.
                    int own = r.keyCode;
                    // The factory code replaces the record's own keyCode when the reset map has
                    // this key, so a remapped key is still listed under its factory name.
                    if (reset) {
                        const auto it = reset->find(name);
                        if (it != reset->end()) own = it->second.kbKey;
                    }
                    const std::wstring keyText = KeyDisplayName(keyNameTable, own, model.extKeys).str();
                    if (!r.grpGuid.IsEmpty() && !r.macGuid.IsEmpty() && r.grpGuid.str() == g.grpGuid && r.macGuid.str() == m.macroGuid) {
                        found.push_back({config, keyText});
                    }
                    if (!r.fnGrpGuid.IsEmpty() && !r.fnMacGuid.IsEmpty() && r.fnGrpGuid.str() == g.grpGuid &&
                        r.fnMacGuid.str() == m.macroGuid) {
                        found.push_back({config, L"Fn + " + keyText});
                    }
                }
            }
            if (!found.empty()) m.bindings[device] = std::move(found);
            // Every device's keys count, not only this keyboard's.
            int total = 0;
            for (const auto& [dev, list] : m.bindings) total += static_cast<int>(list.size());
            // A macro with 2 bindings here and 3 on another device gets 5. A key bound on both
            // layers counts twice.
            m.bindKeys = total;
        }
    }
}
