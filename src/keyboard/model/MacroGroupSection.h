#pragma once
// The "MacroGrpInfo" section that exports carry and imports merge into the
// macro store.
#include "keyboard/model/KeyboardDataModel.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <vector>

// Groups read from an import, not yet in the store.
struct StagedMacroGroups {
    struct Impl;
    std::shared_ptr<Impl> impl;
    bool Empty() const;
};

namespace kbdoc {

// Writes every group of the store into doc["MacroGrpInfo"]; nothing when the
// store is missing or has no group. A failure is noted on the debugger output
// and the section keeps what was written.
void WriteMacroGroupSection(const MacroStore* store, nlohmann::json& doc);

// Reads doc's "MacroGrpInfo" into new groups (unique names among the store's and
// the earlier staged groups, new GUIDs) and re-points the staged key maps from
// each group's old GUID to its new one. Throws on a reading error; the store is
// not touched.
StagedMacroGroups StageMacroGroups(const nlohmann::json& doc, const MacroStore* store,
                                   const std::vector<KeyMap*>& staging);

// Appends the staged groups to the store.
void CommitMacroGroups(MacroStore* store, StagedMacroGroups&& staged);

} // namespace kbdoc
