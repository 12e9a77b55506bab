// The JSON shape of macro groups, macros and their event records.
#include "macro/MacroStore.h"

#include "platform/Diagnostics.h"
#include "platform/Files.h"
#include "platform/JsonNumbers.h"
#include "platform/JsonText.h"
#include "platform/Random.h"
#include "platform/Text.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

using nlohmann::json;

namespace {

// Any JSON number kind or a boolean, as the C++ integer type; anything else is
// the library's "type must be number" error. A number the type cannot hold
// reads as 0 (noted); floats are truncated.
template <typename T>
T ReadNumber(const json& j) {
    // get is called for its exception: strings, nulls, arrays and objects stop here, so the code
    // below sees just numbers and booleans.
    if (!j.is_number() && !j.is_boolean()) return j.get<T>();   // throws type_error 302
    const auto v = platform::JsonInteger(j, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), true);
    if (!v) {
        // For std::uint8_t a stored 300 thus becomes 0, not the 44 that a plain narrowing cast
        // would give.
        OutputDebugStringA("macro file: number out of range, 0 used\n");
        return 0;
    }
    return static_cast<T>(*v);
}

// The result refers into j and is not a copy, so j has to outlive any loop over it.
const json::array_t& ArrayOf(const json& j) {
    return j.get_ref<const json::array_t&>();   // throws type_error 303
}

// Narrow file strings are UTF-8 and pass through the ANSI code page on their way
// to and from wide text.
std::wstring FromFileString(const json& j) {
    // Characters missing from the code page do not survive this trip. Display names avoid it by
    // being stored as arrays of UTF-16 units.
    return text::AnsiToWide(text::WideToAnsi(text::Utf8ToWide(j.get<std::string>())));
}

std::string ToFileString(const std::wstring& s) {
    return text::WideToUtf8(text::AnsiToWide(text::WideToAnsi(s)));
}

template <typename Array>
json NumberArray(const Array& values) {
    json out = json::array();
    for (auto v : values)
        out.push_back(static_cast<std::uint64_t>(v));
    return out;
}

// An event whose code is not a macro code is taken out, so that it can reach
// neither the step list nor the device image; the later events move up.
void DropUnknownEvents(MacroData& d) {
    // Compacts in place: kept never passes i, so no event is overwritten before it has been looked
    // at. With codes 4, 2, 5 and num 3, the 2 is dropped, the 5 moves to index 1, slot 2 is
    // cleared and num becomes 2.
    const int n = d.EventCount();
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        if (!IsMacroEventCode(d.macVal[i])) {
            OutputDebugStringA("macData: event " + std::to_string(i) + " with code " + std::to_string(d.macVal[i]) +
                               " dropped\n");
            continue;
        }
        // These four arrays describe one event by a shared index and must move together.
        d.macSta[kept] = d.macSta[i];
        d.macVal[kept] = d.macVal[i];
        d.extVal[kept] = d.extVal[i];
        d.macDly[kept] = d.macDly[i];
        ++kept;
    }
    // The vacated slots are cleared because saving writes the whole arrays and operator== compares
    // them whole; leftovers would reach the file and make equal macros differ.
    for (int i = kept; i < n; ++i) {
        d.macSta[i] = 0;
        d.macVal[i] = 0;
        d.extVal[i] = {0, 0};
        d.macDly[i] = 0;
    }
    d.num = static_cast<std::uint16_t>(kept);
}

} // namespace

std::string GenerateGuidString() {
    // The stored form has no braces.
    const std::wstring text = platform::GuidToString(platform::CreateGuid());
    std::string out;
    for (wchar_t ch : text) {
        // GUID text is plain ASCII, so narrowing each character loses nothing.
        if (ch != L'{' && ch != L'}')
            out += static_cast<char>(ch);
    }
    // 32 hexadecimal digits and 4 hyphens make 36 characters; any other length is refused so that
    // no malformed id gets stored.
    if (out.size() != 36)
        throw std::runtime_error("generate guid failed!");
    return out;
}

std::wstring ReadNameUnits(const json& units) {
    std::vector<std::uint16_t> name;
    for (const json& unit : ArrayOf(units)) {
        const auto u = ReadNumber<std::uint16_t>(unit);
        // A zero ends the name even if more units follow. A unit that does not fit 16 bits also
        // reads as 0, so 65, 70000, 66 gives just "A".
        if (u == 0)
            break;
        name.push_back(u);
    }
    return text::Utf16UnitsToWideKeepingUnits(name);
}

// Counterpart of ReadNameUnits. No terminating zero is added here; the reader also stops at the
// end of the array.
json NameToUnits(const std::wstring& name) {
    return NumberArray(text::WideToUtf16UnitsKeepingUnits(name));
}

void ReadMacData(const json& macData, MacroData& data) {
    // Work happens on a copy, so an exception from a missing or mistyped field leaves data
    // untouched. Starting from data also means that fields not read below keep their earlier
    // values.
    MacroData read = data;
    read.rptType = ReadNumber<std::uint8_t>(macData.at("rptType"));
    read.macRpt = ReadNumber<std::uint16_t>(macData.at("macRpt"));
    const auto num = ReadNumber<std::uint16_t>(macData.at("num"));
    // The arrays hold 500 events; a larger count would make every reader run past them.
    if (num > MACRO_MAX_EVENTS)
        OutputDebugStringA("macData: num " + std::to_string(num) + " limited to 500");
    read.num = std::min<std::uint16_t>(num, MACRO_MAX_EVENTS);
    const json& sta = macData.at("macSta");
    const json& val = macData.at("macVal");
    const json& ext = macData.at("extVal");
    const json& dly = macData.at("macDly");
    for (std::size_t i = 0; i < MACRO_MAX_EVENTS; ++i) {
        // at(i) throws when an array is shorter than 500, so the file must hold full-length arrays
        // whatever num says; entries beyond 500 are ignored.
        read.macSta[i] = ReadNumber<std::uint8_t>(sta.at(i));
        read.macVal[i] = ReadNumber<std::uint8_t>(val.at(i));
        read.extVal[i][0] = ReadNumber<std::uint16_t>(ext.at(i).at(0));
        read.extVal[i][1] = ReadNumber<std::uint16_t>(ext.at(i).at(1));
        read.macDly[i] = ReadNumber<std::uint32_t>(dly.at(i));
    }
    // This must follow the limiting of num and the filling of the arrays, since it walks the
    // events that num covers and then lowers num.
    DropUnknownEvents(read);
    data = read;
}

// The event arrays are written at their full 500 entries, unused slots included, because
// ReadMacData requires that length.
json MacDataToJson(const MacroData& d) {
    json ext = json::array();
    for (const auto& xy : d.extVal)
        ext.push_back(json::array({static_cast<std::uint64_t>(xy[0]), static_cast<std::uint64_t>(xy[1])}));
    json out = json::object();
    out["rptType"] = static_cast<std::uint64_t>(d.rptType);
    out["macRpt"] = static_cast<std::uint64_t>(d.macRpt);
    out["num"] = static_cast<std::uint64_t>(d.num);
    out["numXY"] = static_cast<std::uint64_t>(d.numXY);
    out["numWhl"] = static_cast<std::uint64_t>(d.numWhl);
    out["numCpi"] = static_cast<std::uint64_t>(d.numCpi);
    out["numMedia"] = static_cast<std::uint64_t>(d.numMedia);
    out["numLed"] = static_cast<std::uint64_t>(d.numLed);
    out["YStepEn"] = static_cast<std::uint64_t>(d.YStepEn);
    out["YStep"] = static_cast<std::uint64_t>(d.YStep);
    out["macSta"] = NumberArray(d.macSta);
    out["macVal"] = NumberArray(d.macVal);
    out["extVal"] = std::move(ext);
    out["macDly"] = NumberArray(d.macDly);
    return out;
}

void ReadMacroGroupJson(const json& groupObject, MacroGroup& group) {
    // The group is built aside and moved into place at the end, so one bad macro makes the whole
    // read fail without leaving a half-filled group.
    MacroGroup read;
    if (groupObject.is_object() && groupObject.contains("GrpName"))
        read.grpName = ReadNameUnits(groupObject["GrpName"]);
    // The GUID is required and at() throws without it, whereas a missing GrpName or MacroInfo just
    // leaves the name or the list empty.
    read.grpGuid = FromFileString(groupObject.at("GrpGuid"));
    if (groupObject.contains("MacroInfo")) {
        for (const json& m : ArrayOf(groupObject["MacroInfo"])) {
            MacroEntry macro;
            macro.macroGuid = FromFileString(m.at("MacroGuid"));
            if (m.contains("MacroName"))
                macro.macroName = ReadNameUnits(m["MacroName"]);
            if (m.contains("BindKeys"))
                macro.bindKeys = ReadNumber<int>(m["BindKeys"]);
            if (m.contains("BindKeysInfo")) {
                for (const json& device : ArrayOf(m["BindKeysInfo"])) {
                    std::wstring deviceName;
                    if (device.is_object() && device.contains("BindDeviceName"))
                        deviceName = ReadNameUnits(device["BindDeviceName"]);
                    std::vector<MacroKeyBinding> keys;
                    if (device.is_object() && device.contains("BindKeysData")) {
                        for (const json& k : ArrayOf(device["BindKeysData"]))
                            keys.push_back({FromFileString(k.at("Config")), FromFileString(k.at("KeyName"))});
                    }
                    // A device name that occurs twice keeps the keys of its later entry, and a
                    // device without a name is filed under the empty string.
                    macro.bindings[deviceName] = std::move(keys);
                }
            }
            // macro.data is freshly made here, so whatever ReadMacData does not read stays at its
            // default of zero.
            ReadMacData(m.at("macData"), macro.data);
            read.macros.push_back(std::move(macro));
        }
    }
    group = std::move(read);
}

json MacroEntryToJson(const MacroEntry& macro) {
    json out = json::object();
    out["MacroName"] = NameToUnits(macro.macroName);
    out["MacroGuid"] = ToFileString(macro.macroGuid);
    out["BindKeys"] = macro.bindKeys;
    // The key is left out when there are no bindings, which the reader takes as none. The map
    // iterates in name order, so the same bindings produce the same device order on each save.
    if (!macro.bindings.empty()) {
        json devices = json::array();
        for (const auto& [device, keys] : macro.bindings) {
            json data = json::array();
            for (const auto& k : keys)
                data.push_back({{"Config", ToFileString(k.config)}, {"KeyName", ToFileString(k.keyName)}});
            // nlohmann turns a braced list into an object when each element is a pair starting
            // with a string; otherwise it would become an array.
            devices.push_back({{"BindDeviceName", NameToUnits(device)}, {"BindKeysData", std::move(data)}});
        }
        out["BindKeysInfo"] = std::move(devices);
    }
    out["macData"] = MacDataToJson(macro.data);
    return out;
}

json MacroGroupToJson(const MacroGroup& group) {
    json out = json::object();
    out["GrpName"] = NameToUnits(group.grpName);
    out["GrpGuid"] = ToFileString(group.grpGuid);
    if (!group.macros.empty()) {
        json macros = json::array();
        for (const auto& m : group.macros)
            macros.push_back(MacroEntryToJson(m));
        out["MacroInfo"] = std::move(macros);
    }
    return out;
}

std::string DumpJsonFile(const json& document) {
    return platform::DumpJsonCrLf(document, 4);
}
