// The mouse configuration document and its files.
#include "mouse/MouseConfigFiles.h"

#include "macro/MacroStore.h"
#include "platform/Diagnostics.h"
#include "platform/Files.h"
#include "platform/JsonDepth.h"
#include "platform/JsonNumbers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

using nlohmann::json;

namespace {

// A document of the wrong shape. FromJson catches it as std::exception together with the JSON
// library's own errors; a handler for json::exception alone would let it through.
struct DocError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

void ReportReadError(const std::exception& e) { OutputDebugStringA(std::string(e.what()) + "\n"); }

// The result refers into obj, so the document must outlive it. A missing key throws, which makes
// everything read through here mandatory, in contrast to Group.
const json& Member(const json& obj, const std::string& key) {
    if (!obj.is_object()) throw DocError("cannot read '" + key + "' from a " + obj.type_name());
    auto it = obj.find(key);
    if (it == obj.end()) throw DocError("key '" + key + "' not found");
    return *it;
}

// Absent (or null) is an empty group; present, it must have the expected type.
const json* Group(const json& obj, const char* key, json::value_t type) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return nullptr;
    if (it->type() != type) throw DocError(std::string("'") + key + "' has the wrong type: " + it->type_name());
    return &*it;
}

// The library does not check the index when a const array is subscripted, so both tests have to
// come before the access.
const json& Element(const json& arr, size_t i) {
    if (!arr.is_array()) throw DocError(std::string("type must be array, but is ") + arr.type_name());
    if (i >= arr.size()) throw DocError("array index " + std::to_string(i) + " is out of range");
    return arr[i];
}

// A number (or boolean) as 32 bits, wrapping like the files' writers did.
// Signed or unsigned 32-bit values are both in use; anything wider is a
// reading error.
std::uint32_t Bits(const json& v) {
    if (!v.is_number() && !v.is_boolean()) throw DocError(std::string("type must be number, but is ") + v.type_name());
    const auto n = platform::JsonInteger(v, INT32_MIN, UINT32_MAX, true);
    if (!n) throw DocError("number out of range");
    // -1 and 4294967295 both become 0xFFFFFFFF here, so a colour reads the same whether it was
    // written signed or unsigned.
    return static_cast<std::uint32_t>(*n);
}

// Values above the signed range turn negative: 4294967295 comes back as -1. Range checks therefore
// belong after this conversion.
int Int(const json& v) { return static_cast<int>(Bits(v)); }

// A value that feeds arithmetic or a device byte, held to what it can stand for.
int Held(const json& v, int lo, int hi) { return std::clamp(Int(v), lo, hi); }
// A 2 or a -1 in the file is stored as 1, and so is written back as 1.
int Flag(const json& v) { return Int(v) != 0 ? 1 : 0; }

// The lighting effect values go out as one byte each (brightness as 6 minus it);
// -1 is the direction of a page with no direction option selected.
constexpr int kEffectMax = 255;
// Added to every event delay of the fire macro, in milliseconds.
constexpr int kFireMax = 255;
// A gear index; the page holds it to the chip's gear count once that is known.
constexpr int kGearMax = 255;

// An index from the file: outside its range it counts as absent.
int Index(const json& v, int count) {
    // With a count of 8, a 7 stays 7, while 8 and -1 both become 0. Held would move the 8 to the
    // nearest limit instead, which for an index would pick an unrelated entry.
    const int i = Int(v);
    return i >= 0 && i < count ? i : 0;
}

// The readers and ToJson build their numbered keys through these two functions, so both directions
// agree on the spelling; the numbers start at 0.
std::string AdvStageKey(int j) { return "ctrl_MouseAdv_Dpi" + std::to_string(j); }
std::string LedColourKey(int k) { return "ctrl_MouseLed_Col" + std::to_string(k); }

// Button names and macro ids pass between document and model through this pair, so a name that was
// read is converted back the same way when saved.
CDuiString FromAnsi(const std::string& s) { return CDuiString(text::AnsiToWide(s)); }
std::string ToAnsi(const CDuiString& s) { return text::WideToAnsi(s.str()); }

// The result refers into the document. An absent key and a value that is no string both throw.
const std::string& StringOf(const json& v, const char* key) {
    const json& s = Member(v, key);
    if (!s.is_string()) throw DocError(std::string("'") + key + "' must be a string, but is " + s.type_name());
    return s.get_ref<const std::string&>();
}

// Fields are stored as they are read, so a fault leaves the earlier ones in the model.
// LoadMouseConfigFile builds on that when it lays a damaged file over the factory values.
void ReadAdvanced(const json& obj, MouseAdvanced& a) {
    a.currentDpiLevel = Index(Member(obj, "cruseldpi"), MOUSE_DPI_STAGES);
    a.fireValue = Held(Member(obj, "firevalue"), 0, kFireMax);
    a.reportRateOption = Index(Member(obj, "rateusbvalue"), MOUSE_REPORT_RATE_OPTIONS);
    // Sized before the loop, so that a fault at a later stage still leaves eight entries, with the
    // unread ones keeping what they held.
    a.dpiLevels.resize(MOUSE_DPI_STAGES);
    for (int j = 0; j < MOUSE_DPI_STAGES; ++j) {
        const json& stage = Member(obj, AdvStageKey(j));
        DpiLevel d;
        d.enabled = Flag(Element(stage, 0));
        d.value = Held(Element(stage, 1), 0, kGearMax);
        d.colour = Bits(Element(stage, 2));
        // Stored only after all three elements were read: a fault in the colour leaves the old
        // stage whole instead of mixing two.
        a.dpiLevels[static_cast<size_t>(j)] = d;
    }
}

void ReadLedMode(const json& obj, MouseLedMode& mode, bool selectsMode) {
    mode.colours.resize(MOUSE_LED_COLOURS);
    for (int k = 0; k < MOUSE_LED_COLOURS; ++k) {
        const json& slot = Member(obj, LedColourKey(k));
        MouseLedColour c;
        c.enabled = Flag(Element(slot, 0));
        c.colour = Bits(Element(slot, 1));
        mode.colours[static_cast<size_t>(k)] = c;
    }
    mode.brightnessValue = Held(Member(obj, "brightnessvalue"), 0, kEffectMax);
    // Only record 0's value selects a mode; the others are carried as they are.
    const json& sel = Member(obj, "curselmode");
    // Modes run from 0 to 13, so a 14 in record 0 becomes 0; in another record it stays 14 and is
    // saved again unchanged.
    mode.curSelMode = selectsMode ? Index(sel, MOUSE_LED_MODES) : Int(sel);
    // The lower limit is -1 because that value has a meaning of its own; clamping at 0 would turn
    // "none selected" into the first direction.
    mode.directionSel = Held(Member(obj, "directionsel"), -1, kEffectMax);
    mode.frequencyValue = Held(Member(obj, "frequencyvalue"), 0, kEffectMax);
}

// Fills the model in place, group by group, and throws at the first fault, leaving everything read
// before it. The order of the groups thus decides how much of a damaged file survives. The four
// groups read through Group may be absent; "mousemain" may not. keyMapTemplate and the vectors
// must be set up beforehand, since entries are only filled, never added.
void ReadDocument(const json& document, MouseDataModel& m) {
    const json& cfg = Member(document, "mouseconfig");
    if (!cfg.is_object()) throw DocError(std::string("'mouseconfig' must be an object, but is ") + cfg.type_name());

    if (const json* keys = Group(cfg, "mousekey", json::value_t::object)) {
        for (const auto& [name, codes] : keys->items()) {
            const CDuiString button = FromAnsi(name);
            // A name outside the template is skipped before its value is looked at, so an unknown
            // button neither adds an entry nor fails the reading.
            if (!m.keyMapTemplate.count(button)) continue;
            if (!codes.is_array()) throw DocError("'" + name + "' must be an array");
            // A short array leaves the later maps as they were, and surplus elements are ignored.
            for (size_t i = 0; i < codes.size() && i < m.keyMaps.size(); ++i) {
                auto it = m.keyMaps[i].find(button);
                if (it != m.keyMaps[i].end()) it->second.code = Int(codes[i]);
            }
        }
    }
    if (const json* macros = Group(cfg, "mousekeyMacro", json::value_t::object)) {
        for (const auto& [name, bindings] : macros->items()) {
            const CDuiString button = FromAnsi(name);
            if (!m.keyMapTemplate.count(button)) continue;
            if (!bindings.is_array()) throw DocError("'" + name + "' must be an array");
            for (size_t i = 0; i < bindings.size() && i < m.keyMaps.size(); ++i) {
                auto it = m.keyMaps[i].find(button);
                if (it == m.keyMaps[i].end()) continue;
                // Both ids are read before either is stored; a fault in the second must not pair a
                // new group with the old macro.
                CDuiString grp = FromAnsi(StringOf(bindings[i], "grpGuid"));
                CDuiString mac = FromAnsi(StringOf(bindings[i], "macGuid"));
                it->second.grpGuid = std::move(grp);
                it->second.macGuid = std::move(mac);
            }
        }
    }
    if (const json* adv = Group(cfg, "mouseadv", json::value_t::array)) {
        for (size_t p = 0; p < adv->size() && p < m.advanced.size(); ++p) {
            ReadAdvanced((*adv)[p], m.advanced[p]);
        }
    }
    if (const json* led = Group(cfg, "mouseled", json::value_t::array)) {
        for (size_t p = 0; p < led->size() && p < m.ledModes.size(); ++p) {
            const json& modes = (*led)[p];
            // A profile that is present needs all 14 records: Element throws at the first one
            // missing, after the earlier ones were stored.
            for (int mode = 0; mode < MOUSE_LED_MODES; ++mode)
                ReadLedMode(Element(modes, static_cast<size_t>(mode)), m.ledModes[p][static_cast<size_t>(mode)], mode == 0);
        }
    }
    // Mandatory, but read last, so a file that lacks it still yields all the groups above.
    const json& main = Member(cfg, "mousemain");
    m.ver = Int(Member(main, "ver"));
    // The key spellings are part of the file format. ToJson writes the same ones, and a change on
    // one side alone would make saved files unreadable.
    m.curProfile = Index(Member(main, "curporfile"), MOUSE_PROFILE_COUNT);
}

// An empty path counts as an unreadable file, so callers need no test of their own.
bool ReadFileText(const CDuiString& path, std::string& out) {
    if (path.IsEmpty()) return false;
    return platform::ReadWholeFile(platform::ToFsPath(path.str(), true), out);
}

bool WriteFileText(const CDuiString& path, const std::string& data) {
    if (path.IsEmpty()) return false;
    return platform::WriteFileAtomic(platform::ToFsPath(path.str(), true), data);
}

// Text of a document, or false when it cannot be serialised (names in a code
// page that is not UTF-8).
bool DocumentText(const json& doc, std::string& out) {
    try {
        out = DumpJsonFile(doc);
    } catch (const json::exception& e) {
        ReportReadError(e);
        return false;
    }
    return true;
}

// A document this program can use as a configuration: it reads completely.
bool IsCompleteConfiguration(const json& doc) {
    // The scratch model keeps the caller's settings out of the test. A value merely outside its
    // range passes, because Held and Index correct it; a missing mandatory key, a wrong type or a
    // number beyond 32 bits fails.
    MouseDataModel scratch;
    return scratch.FromJson(doc);
}

} // namespace

// Turns the maps around: the model holds one map per profile, the file one array per button with
// an entry for each map. Short lists are padded with defaults, so the result has every element the
// readers insist on.
void MouseDataModel::ToJson(json& document) const {
    json keys = json::object(), macros = json::object();
    if (!keyMaps.empty()) {
        // The first map decides which buttons are written; a name found only in a later map does
        // not reach the file.
        for (const auto& [name, first] : keyMaps[0]) {
            json codes = json::array(), binds = json::array();
            for (size_t i = 0; i < MOUSE_KEY_MAP_COUNT; ++i) {
                MouseKeyEntry e;
                if (i < keyMaps.size()) {
                    auto it = keyMaps[i].find(name);
                    if (it != keyMaps[i].end()) e = it->second;
                }
                codes.push_back(e.code);
                binds.push_back(json{{"grpGuid", ToAnsi(e.grpGuid)}, {"macGuid", ToAnsi(e.macGuid)}});
            }
            const std::string n = ToAnsi(name);
            keys[n] = std::move(codes);
            macros[n] = std::move(binds);
        }
    }

    json adv = json::array();
    for (const MouseAdvanced& a : advanced) {
        json o = json::object();
        o["cruseldpi"] = a.currentDpiLevel;
        o["firevalue"] = a.fireValue;
        o["rateusbvalue"] = a.reportRateOption;
        for (int j = 0; j < MOUSE_DPI_STAGES; ++j) {
            // ReadAdvanced demands all eight stages, so a shorter list is completed with default
            // ones.
            const DpiLevel d = static_cast<size_t>(j) < a.dpiLevels.size() ? a.dpiLevels[static_cast<size_t>(j)] : DpiLevel{};
            // A gear index of 0 goes out as 1, so a 0 in the model comes back as 1 after saving
            // and loading.
            o[AdvStageKey(j)] = json::array({d.enabled, d.value == 0 ? 1 : d.value, d.colour});
        }
        adv.push_back(std::move(o));
    }

    json led = json::array();
    for (const MouseLedProfile& profile : ledModes) {
        json modes = json::array();
        for (const MouseLedMode& mode : profile) {
            json o = json::object();
            o["curselmode"] = mode.curSelMode;
            o["brightnessvalue"] = mode.brightnessValue;
            o["frequencyvalue"] = mode.frequencyValue;
            o["directionsel"] = mode.directionSel;
            for (int k = 0; k < MOUSE_LED_COLOURS; ++k) {
                const MouseLedColour c =
                    static_cast<size_t>(k) < mode.colours.size() ? mode.colours[static_cast<size_t>(k)] : MouseLedColour{};
                o[LedColourKey(k)] = json::array({c.enabled, c.colour});
            }
            modes.push_back(std::move(o));
        }
        led.push_back(std::move(modes));
    }

    json cfg = json::object();
    cfg["mousekey"] = std::move(keys);
    cfg["mousekeyMacro"] = std::move(macros);
    cfg["mouseadv"] = std::move(adv);
    cfg["mouseled"] = std::move(led);
    cfg["mousemain"] = json{{"ver", ver}, {"curporfile", curProfile}};
    // Only "mouseconfig" is replaced: other keys of an existing object stay, while a document of
    // another type is discarded for a new object.
    if (!document.is_object()) document = json::object();
    document["mouseconfig"] = std::move(cfg);
}

// Both key maps start again from the template, so buttons the document omits lose their earlier
// codes; the other groups keep what they held if absent. False means the reading stopped early,
// with the part before the fault already in the model.
bool MouseDataModel::FromJson(const json& document) {
    keyMapTemplate = BuildKeyMapTemplate();
    keyMaps.assign(MOUSE_KEY_MAP_COUNT, keyMapTemplate);
    try {
        ReadDocument(document, *this);
    } catch (const std::exception& e) {
        ReportReadError(e);
        return false;
    }
    return true;
}

CDuiString MouseDeviceFolder(const CDuiString& devFolder) { return CDuiString(MOUSE_RESOURCE_FOLDER) + devFolder; }
// SaveMouseConfigFile recognises the model's own file by comparing path text with this result, so
// another spelling of the same path would not match.
CDuiString MouseConfigPath(const CDuiString& folder) { return folder + L"/Config/MouseConfig.json"; }
CDuiString MouseResetConfigPath(const CDuiString& folder) { return folder + L"/Config/ResetMouseConfig.json"; }

// True says only that the text is JSON; whether it holds a configuration is found out by FromJson.
bool ParseMouseDocument(std::string_view text, json& out) {
    try {
        out = json::parse(platform::JsonTextWithinDepth(text));
    } catch (const json::exception& e) {
        ReportReadError(e);
        return false;
    }
    return true;
}

bool SaveMouseConfigFile(const MouseDataModel& model, const CDuiString& path) {
    json doc = json::object();
    model.ToJson(doc);
    std::string out;
    // Serialising comes before any file is touched, so names that cannot be written leave the
    // existing file as it is.
    if (!DocumentText(doc, out)) return false;
    // Only the model's own file needs keeping; a save to another path leaves the flag set for
    // later.
    if (model.keepConfigFileOnSave && !model.configFolder.IsEmpty() && path == MouseConfigPath(model.configFolder)) {
        std::string old;
        // If the old file cannot be read there is nothing to keep and the save goes on. If it can
        // be read but not copied, the save stops, since going on would destroy the only copy.
        if (ReadFileText(path, old) && !WriteFileText(path + L".bad", old)) {
            OutputDebugStringA("mouse configuration: cannot keep the unread file aside; not saved\n");
            return false;
        }
        // Cleared once the copy exists; otherwise the next save would replace the ".bad" file with
        // the newly written one.
        model.keepConfigFileOnSave = false;
    }
    return WriteFileText(path, out);
}

// A file that reads completely is used alone. Otherwise the model is built in layers: factory copy
// or default key codes first, then whatever the user's file yields. A missing file takes the same
// way, but without anything to keep aside.
bool LoadMouseConfigFile(MouseDataModel& model, const CDuiString& folder) {
    model.ResetConfiguration();
    model.configFolder = folder;
    model.keepConfigFileOnSave = false;
    std::string data;
    json doc;
    const bool haveFile = ReadFileText(MouseConfigPath(folder), data);
    const bool parsed = haveFile && ParseMouseDocument(data, doc);
    if (parsed && model.FromJson(doc)) return true;
    // A damaged file keeps what could be read of it; the factory copy fills the
    // rest, and the file itself is kept aside before the first save over it.
    if (haveFile) {
        model.keepConfigFileOnSave = true;
        OutputDebugStringA("mouse configuration: MouseConfig.json not read completely, the factory copy fills in\n");
    }
    // The failed reading may have left fragments behind, so the base is built on a cleared model
    // and the user's values are read again afterwards.
    model.ResetConfiguration();
    std::string factoryData;
    json factory;
    const bool haveFactory = ReadFileText(MouseResetConfigPath(folder), factoryData) && ParseMouseDocument(factoryData, factory);
    if (haveFactory) {
        // The result is ignored on purpose: a factory copy with a fault still supplies what
        // precedes it.
        model.FromJson(factory);
    } else {
        // Without a factory copy each map gets the same default codes, by button number.
        for (MouseKeyMap& map : model.keyMaps) {
            for (auto& [name, entry] : map) {
                const int n = MouseButtonIndex(name.str());
                if (n >= 0) entry.code = model.keyDefaults[static_cast<size_t>(n)];
            }
        }
    }
    if (parsed) {
        try {
            // FromJson would rebuild the key maps from the template and wipe the codes just filled
            // in, so the document is read directly over them. If the fault lies in the second
            // "mouseadv" entry, the key codes and the first entry are the user's, and the lighting
            // stays as the base left it.
            ReadDocument(doc, model);
        } catch (const std::exception&) {
            // Reported by the first reading; everything before the fault is in.
        }
    }
    // Also true when the user's file was JSON but incomplete; false means neither file could be
    // parsed and the default key codes are in use.
    return haveFactory || parsed;
}

bool ResetMouseConfigFile(const CDuiString& folder) {
    std::string data;
    json doc;
    if (!ReadFileText(MouseResetConfigPath(folder), data) || !ParseMouseDocument(data, doc)) return false;
    // A broken factory copy would replace the user's settings with nothing usable.
    if (!IsCompleteConfiguration(doc)) return false;
    // The factory text is copied unchanged. Only the file is reset, so a loaded model shows the
    // old settings until LoadMouseConfigFile runs again.
    return WriteFileText(MouseConfigPath(folder), data);
}

bool ExportMouseConfig(const CDuiString& configPath, const CDuiString& deviceName, const CDuiString& exportPath) {
    if (exportPath.IsEmpty()) return false;
    std::string data;
    json doc;
    if (!ReadFileText(configPath, data) || !ParseMouseDocument(data, doc)) return false;
    // Subscripting by key throws on an array or a number and turns null into an object, so the
    // type is tested first.
    if (!doc.is_object()) return false;
    // This name is what ImportMouseConfig compares with its device before it accepts the file.
    doc["MouseName"] = NameToUnits(deviceName.str());
    std::string out;
    return DocumentText(doc, out) && WriteFileText(exportPath, out);
}

// NotOpened is kept for a chosen file that cannot be read; every later failure, including a failed
// write, gives Refused. All checks come before the write, so a rejected file leaves the current
// configuration alone.
MouseImportResult ImportMouseConfig(const CDuiString& configPath, const CDuiString& deviceName,
                                    const CDuiString& chosenPath) {
    std::string data;
    if (!ReadFileText(chosenPath, data)) return MouseImportResult::NotOpened;
    json doc;
    if (!ParseMouseDocument(data, doc)) return MouseImportResult::Refused;
    try {
        if (!doc.is_object() || !doc.contains("MouseName")) return MouseImportResult::Refused;
        const CDuiString name(ReadNameUnits(doc.at("MouseName")));
        // Letter case does not matter, but otherwise the names must be equal.
        if (name.CompareNoCase(deviceName) != 0) return MouseImportResult::Refused;
    } catch (const json::exception& e) {
        ReportReadError(e);
        return MouseImportResult::Refused;
    }
    if (!IsCompleteConfiguration(doc)) return MouseImportResult::Refused;
    // The text is stored as it was read, "MouseName" included; the next SaveMouseConfigFile drops
    // that key, because it starts from an empty document.
    return WriteFileText(configPath, data) ? MouseImportResult::Copied : MouseImportResult::Refused;
}
