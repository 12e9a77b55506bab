// The all-slots export of both device slots with the macro groups, and its import.
#include "keyboard/model/KBConfigDocument.h"
#include "keyboard/model/KeyboardDataModel.h"
#include "keyboard/model/MacroGroupSection.h"

using nlohmann::json;

// Each key becomes a two-element array, slot 0 first. Slot 0's map sets the list of keys: one
// missing in slot 1 is written with slot 0's values twice, and one found only in slot 1 is not
// written. out is replaced at the end, once the whole document has been built.
void KeyboardDataModel::BuildAllSlotsExportJson(json& out) const {
    const KeyMap& slot0 = SlotKeyMapOrDefault(0);
    const KeyMap& slot1 = SlotKeyMapOrDefault(1);
    json kb = json::object(), fn = json::object(), kbMac = json::object(), fnMac = json::object();
    for (const auto& [name, r0] : slot0) {
        auto it = slot1.find(name);
        const KeyRecord& r1 = it != slot1.end() ? it->second : r0;
        const std::string n = kbdoc::KeyNameToJson(name);
        kb[n] = json::array({r0.kbKey, r1.kbKey});
        fn[n] = json::array({r0.fnKey, r1.fnKey});
        kbMac[n] = json::array({kbdoc::BindingJson("MemMacId", r0.grpGuid, r0.macGuid, r0.memMacId),
                                kbdoc::BindingJson("MemMacId", r1.grpGuid, r1.macGuid, r1.memMacId)});
        fnMac[n] = json::array({kbdoc::BindingJson("FnMemMacId", r0.fnGrpGuid, r0.fnMacGuid, r0.fnMemMacId),
                                kbdoc::BindingJson("FnMemMacId", r1.fnGrpGuid, r1.fnMacGuid, r1.fnMemMacId)});
    }
    json leds = json::array();
    for (int s = 0; s < LED_SET_COUNT; ++s) leds.push_back(kbdoc::LedSetJson(ledSets[s]));

    json config = json::object();
    config["KBKey"] = std::move(kb);
    config["FnKey"] = std::move(fn);
    config["KBKeyMacro"] = std::move(kbMac);
    config["FnKeyMacro"] = std::move(fnMac);
    config["KBled"] = std::move(leds);
    // "curporfile" is the spelling ReadMain looks up, so it must stay as it is.
    config["KBmain"] = json{{"ver", ver}, {"curporfile", curProfile}};
    json doc = json::object();
    doc["KBconfig"] = std::move(config);
    doc["SingleProfile"] = 0;
    kbdoc::WriteMacroGroupSection(macroStore, doc);
    out = std::move(doc);
}

namespace {

// Element s of every key's array in a key section, for s = 0 and 1.
template <class Fn>
void ForEachSlotElement(const json& section, std::vector<KeyMap>& maps, Fn&& fn) {
    // Names the staged map does not hold are skipped with their elements unread. A null entry
    // passes the type check but has size 0, so for a known key Element then throws, as it does for
    // slot 1 of a one-element array.
    for (const auto& [name, arr] : section.items()) {
        if (!arr.is_null() && !arr.is_array()) {
            throw kbdoc::DocError("'" + name + "' must be an array, but is " + arr.type_name());
        }
        const CDuiString key = kbdoc::KeyNameFromJson(name);
        for (size_t s = 0; s < maps.size(); ++s) {
            auto it = maps[s].find(key);
            if (it != maps[s].end()) fn(it->second, arr, s);
        }
    }
}

const json& Element(const json& arr, size_t s) {
    // The const operator[] of the JSON library does not report a bad index, so a short array has
    // to be caught here.
    if (s >= arr.size()) throw kbdoc::DocError("array index " + std::to_string(s) + " is out of range");
    return arr[s];
}

} // namespace

// Everything is read into local copies first, so a failure returns false with keyMaps, ledSets and
// importLedSets unchanged. The copies start from defaultKeyMap: a key absent from the document
// goes back to its default rather than keeping its present setting. "KBmain" is not read, so ver
// and curProfile stay.
bool KeyboardDataModel::ImportAllSlotsJson(const json& doc) {
    std::vector<KeyMap> staged(DEVICE_SLOT_COUNT, defaultKeyMap);
    KBLedSet leds[DEVICE_SLOT_COUNT]{};
    StagedMacroGroups groups;
    try {
        const json& config = kbdoc::ConfigSection(doc);
        if (const json* kb = kbdoc::OptionalObject(config, "KBKey")) {
            ForEachSlotElement(*kb, staged, [](KeyRecord& r, const json& arr, size_t s) {
                r.kbKey = kbdoc::ReadCode(Element(arr, s));
            });
        }
        if (const json* fn = kbdoc::OptionalObject(config, "FnKey")) {
            ForEachSlotElement(*fn, staged, [](KeyRecord& r, const json& arr, size_t s) {
                // Caught per element: a bad or missing Fn code is reported and leaves that slot's
                // default, while the same error in "KBKey" ends the import.
                try {
                    r.fnKey = kbdoc::ReadCode(Element(arr, s));
                } catch (const std::exception& e) {
                    kbdoc::ReportReadError(e);
                }
            });
        }
        if (const json* b = kbdoc::OptionalObject(config, "KBKeyMacro")) {
            ForEachSlotElement(*b, staged, [](KeyRecord& r, const json& arr, size_t s) {
                kbdoc::ReadBinding(Element(arr, s), "MemMacId", r.grpGuid, r.macGuid, r.memMacId);
            });
        }
        if (const json* b = kbdoc::OptionalObject(config, "FnKeyMacro")) {
            ForEachSlotElement(*b, staged, [](KeyRecord& r, const json& arr, size_t s) {
                kbdoc::ReadBinding(Element(arr, s), "FnMemMacId", r.fnGrpGuid, r.fnMacGuid, r.fnMemMacId);
            });
        }
        // Unlike the key sections, "KBled" is required; sets past DEVICE_SLOT_COUNT are ignored.
        const json& kbled = kbdoc::Member(config, "KBled");
        if (!kbled.is_array()) throw kbdoc::DocError(std::string("'KBled' must be an array, but is ") + kbled.type_name());
        for (size_t s = 0; s < DEVICE_SLOT_COUNT; ++s) kbdoc::ReadLedSet(Element(kbled, s), leds[s]);
        // Comes after the binding sections, because it is given the staged maps that hold them.
        groups = kbdoc::StageMacroGroups(doc, macroStore, {&staged[0], &staged[1]});
    } catch (const std::exception& e) {
        kbdoc::ReportReadError(e);
        return false;
    }
    kbdoc::CommitMacroGroups(macroStore, std::move(groups));
    // The loop below indexes keyMaps unchecked, so the size is settled first and KEY_SLOT_COUNT
    // must be at least DEVICE_SLOT_COUNT. Existing maps past the device slots are not overwritten.
    if (keyMaps.size() != KEY_SLOT_COUNT) keyMaps.resize(KEY_SLOT_COUNT, defaultKeyMap);
    for (int s = 0; s < DEVICE_SLOT_COUNT; ++s) {
        importLedSets[s] = leds[s];
        keyMaps[static_cast<size_t>(s)] = staged[static_cast<size_t>(s)];
        ledSets[s] = importLedSets[s];
    }
    return true;
}
