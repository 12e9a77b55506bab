/*
 * Unbinds one macro from a keyboard model. Each slot's key map is walked once with the two layers
 * tested separately, and the function a key falls back to comes from the reset key map of the same
 * slot. Afterwards the macro's entries are erased from the device memory lists, whatever their use
 * count, since no key refers to them any more.
 */
#include "keyboard/model/MacroRelease.h"

#include <algorithm>

int ReleaseMacroFromKeyboard(KeyboardDataModel& model, const CDuiString& grpGuid, const CDuiString& macGuid) {
    int releasedSlots = 0;
    for (std::size_t s = 0; s < model.keyMaps.size(); ++s) {
        // There may be fewer reset maps than key maps; such a slot uses the fallbacks below.
        const KeyMap* reset = s < model.resetKeyMaps.size() ? &model.resetKeyMaps[s] : nullptr;
        for (auto& [key, record] : model.keyMaps[s]) {
            const KeyRecord* factory = nullptr;
            if (reset) {
                auto it = reset->find(key);
                if (it != reset->end()) factory = &it->second;
            }
            if (record.kbKey >= KEYCODE_MACRO && record.grpGuid == grpGuid && record.macGuid == macGuid) {
                // A reset function that is itself a macro is not restored; the key then takes its
                // own keyCode.
                record.kbKey = factory && factory->kbKey < KEYCODE_MACRO ? factory->kbKey : record.keyCode;
                record.text = factory ? factory->text : CDuiString();
                record.grpGuid.Empty();
                record.macGuid.Empty();
                record.memMacId = 0;
                // Slots 0 and 2 together give 1 | 4 = 5; a slot with several released keys still
                // sets one bit.
                releasedSlots |= 1 << s;
            }
            if (record.fnKey >= KEYCODE_MACRO && record.fnGrpGuid == grpGuid && record.fnMacGuid == macGuid) {
                // The Fn layer falls back to 0, not to the key's own code as the base layer does.
                record.fnKey = factory && factory->fnKey < KEYCODE_MACRO ? factory->fnKey : 0;
                record.fnText = factory ? factory->fnText : CDuiString();
                record.fnGrpGuid.Empty();
                record.fnMacGuid.Empty();
                record.fnMemMacId = 0;
                releasedSlots |= 1 << s;
            }
        }
    }
    for (auto& list : model.macroMemLists) {
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](const MacroMemoryEntry& e) { return e.grpGuid == grpGuid && e.macGuid == macGuid; }),
                   list.end());
    }
    return releasedSlots;
}
