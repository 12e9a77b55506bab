/*
 * Reads and writes the keyboard's JSON configuration: key codes, macro bindings and lighting sets.
 * The small readers in kbdoc throw DocError on a wrong type or an absent required member; the load
 * methods of KeyboardDataModel catch it, report it and return false. LoadSlotConfig and
 * LoadLedConfig parse a file and pass the document to the matching reader. These readers fill the
 * model in place, section by section, so after a failure the parts read before the fault remain.
 * Writers and readers share member names, so a renamed member has to change on both sides.
 */
#include "keyboard/model/KBConfigDocument.h"

#include "platform/Diagnostics.h"
#include "platform/Files.h"
#include "platform/JsonDepth.h"
#include "platform/JsonNumbers.h"
#include "platform/JsonText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

using nlohmann::json;

namespace kbdoc {

namespace {

std::string TypeError(const json& v) { return std::string("type must be number, but is ") + v.type_name(); }

std::string ColourKey(int c) { return "ctrl_KBLed_Col" + std::to_string(c); }

} // namespace

void ReportReadError(const std::exception& e) { ConsoleOutput(std::string(e.what()) + "\n"); }

bool ParseDocument(const std::string& text, json& out) {
    try {
        // Both calls sit inside the try; if either throws, the assignment is not reached and out
        // keeps its former value.
        out = json::parse(platform::JsonTextWithinDepth(text));
    } catch (const std::exception& e) {
        ReportReadError(e);
        return false;
    }
    return true;
}

bool ReadJsonFile(const std::wstring& path, json& out) {
    std::string data;
    if (!platform::ReadWholeFile(platform::ToFsPath(path, true), data)) return false;
    return ParseDocument(data, out);
}

std::string DocumentText(const json& doc) {
    // Replace rather than throw on text that is not UTF-8 (a forced code page).
    return platform::DumpJsonCrLf(doc, 4, json::error_handler_t::replace);
}

bool WriteDocumentFile(const CDuiString& path, const json& doc) {
    if (path.IsEmpty()) return false;
    return platform::WriteFileAtomic(platform::ToFsPath(path.str(), true), DocumentText(doc));
}

const json& Member(const json& obj, const char* key) {
    if (!obj.is_object()) throw DocError(std::string("cannot read '") + key + "' from a " + obj.type_name());
    auto it = obj.find(key);
    if (it == obj.end()) throw DocError(std::string("key '") + key + "' not found");
    return *it;
}

// Absent and null both give nullptr, but asking a value that is not an object is still an error
// and throws.
const json* OptionalMember(const json& obj, const char* key) {
    if (!obj.is_object()) throw DocError(std::string("cannot read '") + key + "' from a " + obj.type_name());
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return nullptr;
    return &*it;
}

const json* OptionalObject(const json& obj, const char* key) {
    const json* v = OptionalMember(obj, key);
    if (v && !v->is_object()) throw DocError(std::string("'") + key + "' must be an object, but is " + v->type_name());
    return v;
}

const std::string& StringMember(const json& obj, const char* key) {
    const json& v = Member(obj, key);
    if (!v.is_string()) throw DocError(std::string("'") + key + "' must be a string, but is " + v.type_name());
    return v.get_ref<const std::string&>();
}

// Takes -2147483648..4294967295 and keeps the low 32 bits, so 4294967295 and -1 both give -1. This
// lets colours written unsigned by LedModeJson come back as the same int.
int ReadCode(const json& v) {
    if (!v.is_number() && !v.is_boolean()) throw DocError(TypeError(v));
    // Codes and colours are written signed or unsigned; wider is a reading error.
    const auto n = platform::JsonInteger(v, INT32_MIN, UINT32_MAX, true);
    if (!n) throw DocError("number out of range");
    return static_cast<int>(static_cast<std::uint32_t>(*n));
}

// An array also does where a number is expected, and its last element counts: [3, 5] gives 5.
int ReadModeValue(const json& v) {
    if (v.is_array()) {
        if (v.empty()) throw DocError("empty array where a number was expected");
        return ReadCode(v.back());
    }
    return ReadCode(v);
}

// An index that is no device slot becomes 0, so a document cannot set curProfile to a slot that
// does not exist.
int SanitizeSlot(int slot) { return IsDeviceSlot(slot) ? slot : 0; }

// Key names go through the ANSI code page here and in KeyNameToJson. The two must stay inverse, or
// the names in a saved document would no longer match the keys of the map.
CDuiString KeyNameFromJson(const std::string& name) { return CDuiString(text::AnsiToWide(name)); }

std::string KeyNameToJson(const CDuiString& name) { return text::WideToAnsi(name.str()); }

// The detour through the ANSI code page applies on reading the same conversion that GuidToJson
// applies on writing, so a character outside that page is lost at once and not only after the next
// save.
CDuiString GuidFromJson(const std::string& utf8) {
    return CDuiString(text::AnsiToWide(text::WideToAnsi(text::Utf8ToWide(utf8))));
}

std::string GuidToJson(const CDuiString& guid) { return text::WideToAnsi(guid.str()); }

// The lighting effect values go out as one byte each (brightness as 6 minus it),
// so they are held to a byte; -1 is the direction of no selected option.
namespace {
// Values outside the range are pulled in, not rejected: with lo = 0, 300 becomes 255 and -5
// becomes 0; with lo = -1, -5 becomes -1.
int ReadEffectValue(const json& v, int lo) { return std::clamp(ReadModeValue(v), lo, 255); }
} // namespace

// Fields are assigned as they are read, so a throw leaves mode partly filled. The members read
// here are all required. curselmode skips the byte clamp and takes the full range of ReadCode.
void ReadLedMode(const json& obj, KBLedMode& mode) {
    for (int c = 0; c < LED_COLOR_SLOTS; ++c) {
        const json& pair = Member(obj, ColourKey(c).c_str());
        if (!pair.is_array() || pair.size() < 2) throw DocError(ColourKey(c) + " must hold two numbers");
        KBLedColor& col = mode.colors[static_cast<size_t>(c)];
        col.enabled = ReadCode(pair[0]) != 0 ? 1 : 0;
        col.color = ReadCode(pair[1]);
    }
    mode.brightnessValue = ReadEffectValue(Member(obj, "brightnessvalue"), 0);
    mode.curSelMode = ReadModeValue(Member(obj, "curselmode"));
    mode.directionSel = ReadEffectValue(Member(obj, "directionsel"), -1);
    mode.frequencyValue = ReadEffectValue(Member(obj, "frequencyvalue"), 0);
}

void ReadLedSet(const json& modes, KBLedSet& set) {
    // Cleared before anything is checked, so a bad document leaves an empty or partly read set
    // rather than a mix of old and new. Modes past LED_MODE_COUNT are ignored.
    ClearLedSet(set);
    if (!modes.is_array()) throw DocError(std::string("a lighting set must be an array, but is ") + modes.type_name());
    for (int m = 0; m < LED_MODE_COUNT; ++m) {
        if (static_cast<size_t>(m) >= modes.size()) throw DocError("a lighting set holds fewer than 14 modes");
        ReadLedMode(modes[static_cast<size_t>(m)], set[static_cast<size_t>(m)]);
    }
}

json LedModeJson(const KBLedMode& mode) {
    json o = json::object();
    o["curselmode"] = mode.curSelMode;
    o["brightnessvalue"] = mode.brightnessValue;
    o["frequencyvalue"] = mode.frequencyValue;
    o["directionsel"] = mode.directionSel;
    for (int c = 0; c < LED_COLOR_SLOTS; ++c) {
        const KBLedColor& col = mode.colors[static_cast<size_t>(c)];
        // Colours go out unsigned, so a set top bit is a large positive number.
        o[ColourKey(c)] = json::array({col.enabled, static_cast<std::uint32_t>(col.color)});
    }
    return o;
}

json LedSetJson(const KBLedSet& set) {
    json a = json::array();
    for (const auto& m : set) a.push_back(LedModeJson(m));
    return a;
}

// Both GUIDs are read before either is stored, so a fault in the second leaves the old pair whole.
// A missing or null id keeps the old id; an id of the wrong type throws after the pair has been
// replaced.
void ReadBinding(const json& obj, const char* idKey, CDuiString& grp, CDuiString& mac, int& id) {
    CDuiString g = GuidFromJson(StringMember(obj, "grpGuid"));
    CDuiString m = GuidFromJson(StringMember(obj, "macGuid"));
    grp = std::move(g);
    mac = std::move(m);
    if (const json* v = OptionalMember(obj, idKey)) id = ReadCode(*v);
}

json BindingJson(const char* idKey, const CDuiString& grp, const CDuiString& mac, int id) {
    return json{{"grpGuid", GuidToJson(grp)}, {"macGuid", GuidToJson(mac)}, {idKey, id}};
}

// Without a "KBconfig" the shared empty object is returned, static so that the reference stays
// valid. Optional sections then read as absent, while a required member such as "KBmain" throws.
const json& ConfigSection(const json& doc) {
    static const json empty = json::object();
    if (!doc.is_object()) throw DocError(std::string("a keyboard document must be an object, but is ") + doc.type_name());
    const json* c = OptionalObject(doc, "KBconfig");
    return c ? *c : empty;
}

// Each key holds a plain value here, where the all-slots export holds an array of two. "KBmain"
// gets no "ver", so this section suits the ReadSingleProfile functions and not ReadMain.
json SingleProfileConfig(const KeyMap& keys, const KBLedSet& leds, int curporfile) {
    json kb = json::object(), fn = json::object(), kbMac = json::object(), fnMac = json::object();
    for (const auto& [name, r] : keys) {
        const std::string n = KeyNameToJson(name);
        kb[n] = r.kbKey;
        fn[n] = r.fnKey;
        kbMac[n] = BindingJson("MemMacId", r.grpGuid, r.macGuid, r.memMacId);
        fnMac[n] = BindingJson("FnMemMacId", r.fnGrpGuid, r.fnMacGuid, r.fnMemMacId);
    }
    json config = json::object();
    config["KBKey"] = std::move(kb);
    config["FnKey"] = std::move(fn);
    config["KBKeyMacro"] = std::move(kbMac);
    config["FnKeyMacro"] = std::move(fnMac);
    config["KBled"] = LedSetJson(leds);
    config["KBmain"] = json{{"curporfile", curporfile}};
    return config;
}

void ReadSingleProfileLeds(const json& config, KBLedSet& leds) {
    ClearLedSet(leds);
    const json* modes = OptionalMember(config, "KBled");
    if (!modes) throw DocError("key 'KBled' not found");
    if (!modes->is_array()) throw DocError(std::string("'KBled' must be an array, but is ") + modes->type_name());
    for (int m = 0; m < LED_MODE_COUNT; ++m) {
        if (static_cast<size_t>(m) >= modes->size()) throw DocError("'KBled' holds fewer than 14 modes");
        ReadLedMode((*modes)[static_cast<size_t>(m)], leds[static_cast<size_t>(m)]);
    }
}

// Changes keys in place and adds none: a name not in the map is skipped with its value unchecked.
// A bad base code or binding throws, and the entries read before it stay changed.
void ReadSingleProfileKeys(const json& config, KeyMap& keys) {
    if (const json* kb = OptionalObject(config, "KBKey")) {
        for (const auto& [name, v] : kb->items()) {
            auto it = keys.find(KeyNameFromJson(name));
            if (it != keys.end()) it->second.kbKey = ReadCode(v);
        }
    }
    if (const json* fn = OptionalObject(config, "FnKey")) {
        for (const auto& [name, v] : fn->items()) {
            auto it = keys.find(KeyNameFromJson(name));
            if (it == keys.end()) continue;
            try {
                it->second.fnKey = ReadCode(v);
            } catch (const std::exception& e) {
                ReportReadError(e);   // that key keeps its default Fn code
            }
        }
    }
    if (const json* kbMac = OptionalObject(config, "KBKeyMacro")) {
        for (const auto& [name, v] : kbMac->items()) {
            auto it = keys.find(KeyNameFromJson(name));
            if (it == keys.end()) continue;
            KeyRecord& r = it->second;
            ReadBinding(v, "MemMacId", r.grpGuid, r.macGuid, r.memMacId);
        }
    }
    if (const json* fnMac = OptionalObject(config, "FnKeyMacro")) {
        for (const auto& [name, v] : fnMac->items()) {
            auto it = keys.find(KeyNameFromJson(name));
            if (it == keys.end()) continue;
            KeyRecord& r = it->second;
            ReadBinding(v, "FnMemMacId", r.fnGrpGuid, r.fnMacGuid, r.fnMemMacId);
        }
    }
}

} // namespace kbdoc

namespace {

// Calls fn(record, value) for each key of the section that exists in slot n's map,
// with the n-th value of its per-slot array.
template <typename Fn>
void ForEachSlotValue(const json& section, std::vector<KeyMap>& maps, Fn fn) {
    for (const auto& [name, arr] : section.items()) {
        if (!arr.is_null() && !arr.is_array()) {
            throw kbdoc::DocError("'" + name + "' must be an array, but is " + arr.type_name());
        }
        const CDuiString key = kbdoc::KeyNameFromJson(name);
        // The shorter of array and map list decides: with two slots, [5] sets slot 0 and leaves
        // slot 1 as it was, and null sets none.
        const size_t count = std::min(arr.is_array() ? arr.size() : size_t{0}, maps.size());
        for (size_t n = 0; n < count; ++n) {
            auto it = maps[n].find(key);
            if (it != maps[n].end()) fn(it->second, arr[n]);
        }
    }
}

// Reads the per-slot code arrays of "KBKey" or "FnKey" into maps[0..]. A bad
// Fn-layer code is reported and skipped; anything else throws.
void ReadSlotCodes(const json& section, std::vector<KeyMap>& maps, bool fnLayer) {
    ForEachSlotValue(section, maps, [fnLayer](KeyRecord& r, const json& value) {
        if (!fnLayer) {
            r.kbKey = kbdoc::ReadCode(value);
            return;
        }
        // Catching inside the callback confines the fault to one key in one slot; the loop goes on
        // with the next value.
        try {
            r.fnKey = kbdoc::ReadCode(value);
        } catch (const std::exception& e) {
            kbdoc::ReportReadError(e);
        }
    });
}

void ReadSlotBindings(const json& section, std::vector<KeyMap>& maps, bool fnLayer) {
    // Bindings are stricter than Fn codes: a bad one in either layer throws and ends the load.
    ForEachSlotValue(section, maps, [fnLayer](KeyRecord& r, const json& value) {
        if (fnLayer) {
            kbdoc::ReadBinding(value, "FnMemMacId", r.fnGrpGuid, r.fnMacGuid, r.fnMemMacId);
        } else {
            kbdoc::ReadBinding(value, "MemMacId", r.grpGuid, r.macGuid, r.memMacId);
        }
    });
}

// Sets from "KBled" into up to LED_SET_COUNT targets; surplus sets are ignored.
void ReadSlotLedSets(const json& config, KBLedSet* sets) {
    const json* kbled = kbdoc::OptionalMember(config, "KBled");
    // Sets the document does not supply are neither cleared nor changed, here or after the loop
    // below.
    if (!kbled) return;
    if (!kbled->is_array()) throw kbdoc::DocError(std::string("'KBled' must be an array, but is ") + kbled->type_name());
    const size_t count = std::min(kbled->size(), static_cast<size_t>(LED_SET_COUNT));
    for (size_t s = 0; s < count; ++s) kbdoc::ReadLedSet((*kbled)[s], sets[s]);
}

// "ver", then "curporfile" of "KBmain"; both required.
void ReadMain(const json& config, int& ver, int& curProfile) {
    const json& main = kbdoc::Member(config, "KBmain");
    // ver is stored before "curporfile" is looked up, so a fault in the second leaves the new ver
    // with the old curProfile.
    ver = kbdoc::ReadModeValue(kbdoc::Member(main, "ver"));
    curProfile = kbdoc::SanitizeSlot(kbdoc::ReadModeValue(kbdoc::Member(main, "curporfile")));
}

} // namespace

bool KeyboardDataModel::LoadSlotConfig(const CDuiString& resPath, bool reset) {
    std::vector<KeyMap>& maps = reset ? resetKeyMaps : keyMaps;
    KBLedSet* sets = reset ? resetLedSets : ledSets;
    const CDuiString path = resPath + (reset ? L"/Config/ResetKBconfig.json" : L"/Config/KBConfig.json");

    // Set before the file is tried, so it names this folder even when the load fails.
    if (!reset) configFolder = resPath;
    json doc;
    // A file that parses is left wholly to ReadSlotConfigJson, failures included; the defaults
    // below are for a file that cannot be read or parsed.
    if (kbdoc::ReadJsonFile(path.str(), doc)) return ReadSlotConfigJson(doc, reset);
    // Nothing usable: start from the default key table rather than keep the maps
    // of another keyboard (or none at all).
    maps.assign(KEY_SLOT_COUNT, defaultKeyMap);
    for (int s = 0; s < LED_SET_COUNT; ++s) ClearLedSet(sets[s]);
    if (!reset) {
        ver = 0;
        curProfile = 0;
    }
    return false;
}

bool KeyboardDataModel::ReadSlotConfigJson(const json& doc, bool reset) {
    std::vector<KeyMap>& maps = reset ? resetKeyMaps : keyMaps;
    KBLedSet* sets = reset ? resetLedSets : ledSets;
    // Keys the document does not name get their defaults. A fault further down leaves the later
    // sections unread: a bad "KBled" means that ver and curProfile keep their former values.
    maps.assign(KEY_SLOT_COUNT, defaultKeyMap);
    try {
        const json& config = kbdoc::ConfigSection(doc);
        if (const json* kb = kbdoc::OptionalObject(config, "KBKey")) ReadSlotCodes(*kb, maps, false);
        if (const json* fn = kbdoc::OptionalObject(config, "FnKey")) ReadSlotCodes(*fn, maps, true);
        if (!reset) {
            // The reset file's bindings are never read.
            if (const json* b = kbdoc::OptionalObject(config, "KBKeyMacro")) ReadSlotBindings(*b, maps, false);
            if (const json* b = kbdoc::OptionalObject(config, "FnKeyMacro")) ReadSlotBindings(*b, maps, true);
        }
        ReadSlotLedSets(config, sets);
        if (!reset) ReadMain(config, ver, curProfile);
    } catch (const std::exception& e) {
        kbdoc::ReportReadError(e);
        return false;
    }
    return true;
}

bool KeyboardDataModel::LoadLedConfig(const CDuiString& path) {
    json doc;
    return kbdoc::ReadJsonFile(path.str(), doc) && ReadLedConfigJson(doc);
}

bool KeyboardDataModel::ReadLedConfigJson(const json& doc) {
    try {
        const json& config = kbdoc::ConfigSection(doc);
        // Read before the lighting, the reverse of ReadSlotConfigJson, so a bad "KBled" here
        // leaves ver and curProfile already replaced. The key maps are not touched.
        ReadMain(config, ver, curProfile);
        ReadSlotLedSets(config, ledSets);
    } catch (const std::exception& e) {
        kbdoc::ReportReadError(e);
        return false;
    }
    return true;
}
