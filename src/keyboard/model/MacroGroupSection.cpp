/*
 * Converts macro groups between the macro store and the "MacroGrpInfo" array of a keyboard
 * document. Writing goes straight from the store to JSON. Reading takes two steps:
 * StageMacroGroups builds new groups aside and rewrites the group GUIDs in key maps that are
 * themselves staged, then CommitMacroGroups moves the groups into the store. Keys and groups are
 * tied by GUID alone, so a caller has to adopt the re-pointed maps and the groups together, and
 * should commit after its last step that can throw.
 */
#include "keyboard/model/MacroGroupSection.h"

#include "keyboard/model/KBConfigDocument.h"
#include "macro/MacroStore.h"
#include "platform/Diagnostics.h"

using nlohmann::json;

// Held through a shared_ptr, so copies of a StagedMacroGroups share one list: committing one of
// them empties the groups seen by the others.
struct StagedMacroGroups::Impl {
    std::vector<MacroGroup> groups;
};

// A default-constructed or already committed object has no impl and counts as empty.
bool StagedMacroGroups::Empty() const { return !impl || impl->groups.empty(); }

namespace {

// The fields of "macData" that a keyboard document carries.
constexpr const char* kMacDataKeys[] = {"rptType", "macRpt", "num", "macSta", "macVal", "extVal", "macDly"};

// Through the ANSI code page, then UTF-8.
std::string SectionGuidToJson(const std::wstring& guid) {
    return text::WideToUtf8(text::AnsiToWide(text::WideToAnsi(guid)));
}

std::wstring NameOf(const json& obj, const char* key) {
    const json* units = kbdoc::OptionalMember(obj, key);
    return units ? ReadNameUnits(*units) : std::wstring();
}

MacroEntry ReadMacro(const json& obj) {
    MacroEntry m;
    m.macroGuid = kbdoc::GuidFromJson(kbdoc::StringMember(obj, "MacroGuid")).str();
    m.macroName = NameOf(obj, "MacroName");
    const json& macData = kbdoc::Member(obj, "macData");
    // The event count indexes 500-entry arrays everywhere downstream.
    const int num = kbdoc::ReadCode(kbdoc::Member(macData, "num"));
    // Checked before ReadMacData fills m.data, so an entry with a bad count never reaches the
    // staged groups; the throw abandons the whole import.
    if (num < 0 || num > MACRO_MAX_EVENTS) throw kbdoc::DocError("macro event count out of range");
    ReadMacData(macData, m.data);
    return m;
}

void Repoint(const std::vector<KeyMap*>& maps, const CDuiString& oldGuid, const CDuiString& newGuid) {
    // An empty GUID means "not bound": it must not pull unbound keys into the group.
    if (oldGuid.IsEmpty()) return;
    for (KeyMap* map : maps) {
        // The base and Fn layers are bound separately, so one key can need either GUID changed, or
        // both.
        for (auto& [name, r] : *map) {
            if (r.grpGuid == oldGuid) r.grpGuid = newGuid;
            if (r.fnGrpGuid == oldGuid) r.fnGrpGuid = newGuid;
        }
    }
}

} // namespace

namespace kbdoc {

void WriteMacroGroupSection(const MacroStore* store, json& doc) {
    if (!store || store->groups.empty()) return;
    json& section = doc["MacroGrpInfo"];
    section = json::array();
    try {
        for (const MacroGroup& g : store->groups) {
            // Each group is built completely before it is pushed, so an exception midway leaves
            // whole groups in the section and drops the unfinished one.
            json group = json::object();
            group["GrpName"] = NameToUnits(g.grpName);
            group["GrpGuid"] = SectionGuidToJson(g.grpGuid);
            // A group without macros gets no "MacroInfo" at all; StageMacroGroups accepts the
            // missing member and yields an empty group.
            if (!g.macros.empty()) {
                json macros = json::array();
                for (const MacroEntry& m : g.macros) {
                    const json full = MacDataToJson(m.data);
                    json macData = json::object();
                    for (const char* key : kMacDataKeys) macData[key] = full.at(key);
                    macros.push_back(json{{"MacroName", NameToUnits(m.macroName)},
                                          {"MacroGuid", SectionGuidToJson(m.macroGuid)},
                                          {"macData", std::move(macData)}});
                }
                group["MacroInfo"] = std::move(macros);
            }
            section.push_back(std::move(group));
        }
    } catch (const std::exception& e) {
        OutputDebugStringA(std::string(e.what()) + "\n");
    }
}

StagedMacroGroups StageMacroGroups(const json& doc, const MacroStore* store, const std::vector<KeyMap*>& staging) {
    StagedMacroGroups staged;
    staged.impl = std::make_shared<StagedMacroGroups::Impl>();
    const json* section = OptionalMember(doc, "MacroGrpInfo");
    if (!section) return staged;
    if (!section->is_array()) throw DocError(std::string("'MacroGrpInfo' must be an array, but is ") + section->type_name());

    // Names must be unique among the store's groups and those staged before.
    MacroStore names;
    if (store) {
        // Name and GUID are enough for the uniqueness check, so the macros are not copied.
        for (const MacroGroup& g : store->groups) names.groups.push_back(MacroGroup{g.grpGuid, g.grpName, {}});
    }
    for (const json& obj : *section) {
        MacroGroup group;
        group.grpName = names.UniqueGroupName(NameOf(obj, "GrpName"));
        const CDuiString oldGuid = GuidFromJson(StringMember(obj, "GrpGuid"));
        group.grpGuid = text::AnsiToWide(GenerateGuidString());
        if (const json* macros = OptionalMember(obj, "MacroInfo")) {
            if (!macros->is_array()) throw DocError(std::string("'MacroInfo' must be an array, but is ") + macros->type_name());
            for (const json& m : *macros) group.macros.push_back(ReadMacro(m));
        }
        // Runs before the group is moved away below. If two groups of the document share an old
        // GUID, the first one takes the keys: they already carry its new GUID when the second is
        // handled.
        Repoint(staging, oldGuid, CDuiString(group.grpGuid));
        names.groups.push_back(MacroGroup{group.grpGuid, group.grpName, {}});
        staged.impl->groups.push_back(std::move(group));
    }
    return staged;
}

void CommitMacroGroups(MacroStore* store, StagedMacroGroups&& staged) {
    if (!store || staged.Empty()) return;
    // Appending keeps the indexes of the groups already in the store. The moved-from list is then
    // dropped, so committing the same object again adds nothing.
    for (MacroGroup& g : staged.impl->groups) store->groups.push_back(std::move(g));
    staged.impl.reset();
}

} // namespace kbdoc
