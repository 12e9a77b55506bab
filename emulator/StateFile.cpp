/*
 * Turns an emulated device's state into a JSON object and back. Writing walks the state and puts
 * byte blocks down as hexadecimal text. Reading fills a state that already has its values and
 * sizes: StateFromJson hands each profile to ProfileFromJson, and the small readers check type,
 * size and range before they assign, so a bad block or number leaves the old value. The macro list
 * is the exception, since it is replaced as a whole. None of the readers reports a failure to the
 * caller of StateFromJson.
 */
#include "emulator/StateFile.h"

#include "platform/JsonNumbers.h"

#include <cstdio>

namespace emulator {

using nlohmann::json;
using namespace proto;

namespace {

// Anything but a keyboard is named "mouse". StateKey builds its keys from these words, so changing
// one changes the keys of saved devices.
const char* KindName(DeviceKind kind) { return kind == DeviceKind::Keyboard ? "keyboard" : "mouse"; }

// High digit first, in lower case: the byte 0x3A becomes "3a".
std::string Hex(const std::uint8_t* p, std::size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    s.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 0xF];
    }
    return s;
}

// Gives -1 for a character that is no hexadecimal digit; callers must test for it before they
// shift the value.
int Nibble(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Exactly n bytes of hexadecimal text, or false.
bool Unhex(const json& v, std::uint8_t* out, std::size_t n) {
    if (!v.is_string()) return false;
    const std::string& s = v.get_ref<const std::string&>();
    // The exact length also keeps the index i * 2 + 1 below inside the text.
    if (s.size() != n * 2) return false;
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) {
        const int hi = Nibble(s[i * 2]), lo = Nibble(s[i * 2 + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    // Copied only once the whole text has decoded, so on false out is untouched. ProfileFromJson
    // relies on this where it ignores the result.
    std::copy(bytes.begin(), bytes.end(), out);
    return true;
}

// A key or knob layer as one 8-digit entry per position: easy to find by slot.
json Entries(const std::vector<std::uint8_t>& layer) {
    json a = json::array();
    // The bound keeps Hex from reading past the layer; a tail shorter than one entry would be left
    // out.
    for (std::size_t at = 0; at + kKeyEntrySize <= layer.size(); at += kKeyEntrySize) a.push_back(Hex(&layer[at], kKeyEntrySize));
    return a;
}

void ReadEntries(const json& v, std::vector<std::uint8_t>& layer) {
    // The layer's present size decides, so a document cannot resize it: with 4-byte entries, a
    // layer of 512 bytes takes exactly 128 of them.
    if (!v.is_array() || v.size() * kKeyEntrySize != layer.size()) return;
    std::vector<std::uint8_t> bytes(layer.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        // One bad entry drops the whole layer, so old and new entries are not mixed.
        if (!Unhex(v[i], &bytes[i * kKeyEntrySize], kKeyEntrySize)) return;
    }
    layer = std::move(bytes);
}

// The number of layers must match, but then each layer is judged alone: a bad one keeps its old
// bytes while its neighbours are replaced.
void ReadLayers(const json& v, std::vector<std::vector<std::uint8_t>>& layers) {
    if (!v.is_array() || v.size() != layers.size()) return;
    for (std::size_t i = 0; i < layers.size(); ++i) ReadEntries(v[i], layers[i]);
}

// A macro slot's bytes as written so far; "--" marks a byte not written.
json MacroText(const MacroSlot& m) {
    std::string s;
    // A position past the end of written counts as not written. Bytes 01 02 with only the first
    // written give "01--".
    for (std::size_t i = 0; i < m.bytes.size(); ++i) s += i < m.written.size() && m.written[i] ? Hex(&m.bytes[i], 1) : "--";
    return s;
}

bool ReadMacro(const json& v, MacroSlot& m) {
    if (!v.is_string()) return false;
    const std::string& s = v.get_ref<const std::string&>();
    // Two characters stand for one byte, so an odd length cannot be valid, and half the length is
    // what the image limit applies to.
    if (s.size() % 2 != 0 || s.size() / 2 > kMacroImageMax) return false;
    MacroSlot out;
    for (std::size_t i = 0; i < s.size(); i += 2) {
        // The gap still takes a place in both vectors, which keeps them equally long and later
        // bytes at their offsets. A single dash, as in "-1", fails as a digit below.
        if (s[i] == '-' && s[i + 1] == '-') {
            out.bytes.push_back(0);
            out.written.push_back(false);
            continue;
        }
        const int hi = Nibble(s[i]), lo = Nibble(s[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out.bytes.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
        out.written.push_back(true);
    }
    m = std::move(out);
    return true;
}

// Leaves out alone when the member is missing, is not an integer or lies outside lo to hi. The
// caller must pass a range that fits T, because the cast would narrow silently.
template <typename T>
void ReadNumber(const json& o, const char* key, T& out, long long lo, long long hi) {
    const auto it = o.find(key);
    if (it == o.end() || !it->is_number_integer()) return;
    if (const auto v = platform::JsonInteger(*it, lo, hi)) out = static_cast<T>(*v);
}

void ReadBool(const json& o, const char* key, bool& out) {
    const auto it = o.find(key);
    if (it != o.end() && it->is_boolean()) out = it->get<bool>();
}

json ProfileToJson(const ProfileState& p) {
    json o;
    json keys = json::array();
    for (const auto& layer : p.keyMap) keys.push_back(Entries(layer));
    o["keyMap"] = std::move(keys);
    json knobs = json::array();
    for (const auto& layer : p.knobMap) knobs.push_back(Entries(layer));
    o["knobMap"] = std::move(knobs);
    o["reportRate"] = p.reportRate;
    o["dpi"] = Hex(p.dpi.data(), p.dpi.size());
    o["colours"] = Hex(p.colours.data(), p.colours.size());
    json led = json::array();
    // The records lie end to end in one flat array, so record r starts at r * kLedRecordSize.
    for (std::size_t r = 0; r < kLedRecords; ++r) led.push_back(Hex(&p.led[r * kLedRecordSize], kLedRecordSize));
    o["led"] = std::move(led);
    json macros = json::object();
    // JSON member names are text, so the slot number is written in decimal; ProfileFromJson turns
    // it back.
    for (const auto& [number, slot] : p.macros) macros[std::to_string(number)] = MacroText(slot);
    o["macros"] = std::move(macros);
    return o;
}

void ProfileFromJson(const json& o, ProfileState& p) {
    if (!o.is_object()) return;
    if (auto it = o.find("keyMap"); it != o.end()) ReadLayers(*it, p.keyMap);
    if (auto it = o.find("knobMap"); it != o.end()) ReadLayers(*it, p.knobMap);
    ReadNumber(o, "reportRate", p.reportRate, 0, 255);
    if (auto it = o.find("dpi"); it != o.end()) Unhex(*it, p.dpi.data(), p.dpi.size());
    if (auto it = o.find("colours"); it != o.end()) Unhex(*it, p.colours.data(), p.colours.size());
    if (auto it = o.find("led"); it != o.end() && it->is_array() && it->size() == kLedRecords) {
        // Records decode one at a time into a copy, so a bad one late in the list cannot leave the
        // profile half changed.
        auto led = p.led;
        bool ok = true;
        for (std::size_t r = 0; r < kLedRecords && ok; ++r) ok = Unhex((*it)[r], &led[r * kLedRecordSize], kLedRecordSize);
        if (ok) p.led = led;
    }
    if (auto it = o.find("macros"); it != o.end() && it->is_object()) {
        // Starts empty: slots the document does not name disappear, and one with bad text is
        // dropped. A missing "macros" member keeps the old slots.
        std::map<int, MacroSlot> macros;
        for (const auto& [key, value] : it->items()) {
            int number = -1;
            if (std::sscanf(key.c_str(), "%d", &number) != 1 || number < 0 || number >= 256) continue;
            MacroSlot m;
            if (ReadMacro(value, m)) macros[number] = std::move(m);
        }
        p.macros = std::move(macros);
    }
}

} // namespace

// The second mouse with ids 0x12AB and 0x0034 has sameBefore 1 and gets "mouse 12AB:0034#2"; the
// first one gets no suffix.
std::string StateKey(const DeviceSetup& setup, int sameBefore) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s %04X:%04X", KindName(setup.kind), setup.vendorId, setup.productId);
    std::string key = buf;
    if (sameBefore > 0) key += "#" + std::to_string(sameBefore + 1);
    return key;
}

json StateToJson(const DeviceSetup& setup, const DeviceState& s) {
    json o;
    // For the reader of the file only: StateFromJson does not look at it.
    o["kind"] = KindName(setup.kind);
    o["online"] = s.online;
    o["battery"] = s.battery;
    o["charging"] = s.charging;
    o["chipId"] = s.chipId;
    o["currentProfile"] = s.currentProfile;
    o["tags"] = json(std::vector<int>(s.tags.begin(), s.tags.end()));
    o["sleepSeconds"] = s.sleepSeconds;
    o["powerDownSeconds"] = s.powerDownSeconds;
    o["configByte5"] = s.configByte5;
    o["configByte6"] = s.configByte6;
    o["chargeCount"] = s.chargeCount;
    json profiles = json::array();
    for (const auto& p : s.profiles) profiles.push_back(ProfileToJson(p));
    o["profiles"] = std::move(profiles);
    return o;
}

void StateFromJson(const json& o, DeviceState& s) {
    if (!o.is_object()) return;
    ReadBool(o, "online", s.online);
    ReadNumber(o, "battery", s.battery, 0, 100);
    ReadBool(o, "charging", s.charging);
    ReadNumber(o, "chipId", s.chipId, 0, 255);
    if (auto it = o.find("tags"); it != o.end() && it->is_array() && it->size() == s.tags.size()) {
        auto tags = s.tags;
        bool ok = true;
        for (std::size_t i = 0; i < tags.size() && ok; ++i) {
            // The type is tested before the range, and one unusable tag keeps the whole old set.
            const auto tag = (*it)[i].is_number_integer() ? platform::JsonInteger((*it)[i], 0, 0xFFFF) : std::nullopt;
            ok = tag.has_value();
            if (ok) tags[i] = static_cast<std::uint16_t>(*tag);
        }
        if (ok) s.tags = tags;
    }
    ReadNumber(o, "sleepSeconds", s.sleepSeconds, 0, 0xFFFF);
    ReadNumber(o, "powerDownSeconds", s.powerDownSeconds, 0, 0xFFFF);
    ReadNumber(o, "configByte5", s.configByte5, 0, 255);
    ReadNumber(o, "configByte6", s.configByte6, 0, 255);
    ReadNumber(o, "chargeCount", s.chargeCount, 0, 255);
    if (auto it = o.find("profiles"); it != o.end() && it->is_array()) {
        // The shorter list decides: surplus profiles in the document are ignored, and device
        // profiles it does not reach keep their state.
        for (std::size_t i = 0; i < s.profiles.size() && i < it->size(); ++i) ProfileFromJson((*it)[i], s.profiles[i]);
    }
    // The profile count is the device's own; a file from another setup cannot
    // name a profile it lacks.
    ReadNumber(o, "currentProfile", s.currentProfile, 0, static_cast<long long>(s.profiles.size()) - 1);
}

} // namespace emulator
