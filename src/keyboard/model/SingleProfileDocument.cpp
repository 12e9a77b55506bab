// Stored profile files and the current-profile export and import: one slot per
// document.
#include "keyboard/model/KBConfigDocument.h"
#include "keyboard/model/KeyboardDataModel.h"
#include "keyboard/model/MacroGroupSection.h"

using nlohmann::json;

namespace {

// Returns a reference in both cases, so the cleared set is static: it has to outlive the call. A
// slot outside 0 to LED_SET_COUNT - 1 reads as cleared lighting.
const KBLedSet& LedSetOrCleared(const KBLedSet* sets, int slot) {
    static const KBLedSet cleared{};
    return slot >= 0 && slot < LED_SET_COUNT ? sets[slot] : cleared;
}

// The buffer starts from the defaults every time, so a missing or broken file
// never hands on the profile read before it.
void ResetProfileBuffer(KeyboardDataModel& m) {
    m.bufKeyMap = m.defaultKeyMap;
    ClearLedSet(m.bufLedSet);
    m.bufCurProfile = 0;
}

} // namespace

bool KeyboardDataModel::ReadProfileFile(const CDuiString& path) {
    json doc;
    // ReadProfileJson resets the buffer itself, so the explicit reset below serves the case where
    // no document could be read.
    if (kbdoc::ReadJsonFile(path.str(), doc)) return ReadProfileJson(doc);
    ResetProfileBuffer(*this);
    return false;
}

// Reads straight into the buffer. When a later part throws, the parts read before it stay in
// place, so a false result means the buffer is not a complete profile.
bool KeyboardDataModel::ReadProfileJson(const json& doc) {
    ResetProfileBuffer(*this);
    try {
        const json& config = kbdoc::ConfigSection(doc);
        const json& main = kbdoc::Member(config, "KBmain");
        bufCurProfile = kbdoc::SanitizeSlot(kbdoc::ReadModeValue(kbdoc::Member(main, "curporfile")));
        kbdoc::ReadSingleProfileLeds(config, bufLedSet);
        kbdoc::ReadSingleProfileKeys(config, bufKeyMap);
    } catch (const std::exception& e) {
        kbdoc::ReportReadError(e);
        return false;
    }
    return true;
}

// An override is good for one call: with curProfile 1 and exportSlot 3, the first call writes slot
// 3 and the next one slot 1 again. Clearing the flag is why this method, and SaveProfileFile with
// it, is not const.
void KeyboardDataModel::BuildProfileJson(json& out) {
    int slot = curProfile;
    if (exportSlotOverride) {
        slot = exportSlot;
        exportSlotOverride = false;
    }
    json doc = json::object();
    // The keys and lighting come from the chosen slot, but the profile number written is
    // bufCurProfile, which the override does not affect.
    doc["KBconfig"] = kbdoc::SingleProfileConfig(SlotKeyMapOrDefault(slot), LedSetOrCleared(ledSets, slot), bufCurProfile);
    doc["SingleProfile"] = 1;
    out = std::move(doc);
}

// Takes the current slot and leaves a pending override alone. The macro groups go along because
// the exported keys name their macros by GUID.
void KeyboardDataModel::BuildProfileExportJson(json& out) const {
    json doc = json::object();
    doc["KBconfig"] =
        kbdoc::SingleProfileConfig(SlotKeyMapOrDefault(curProfile), LedSetOrCleared(ledSets, curProfile), bufCurProfile);
    doc["SingleProfile"] = 1;
    kbdoc::WriteMacroGroupSection(macroStore, doc);
    out = std::move(doc);
}

bool KeyboardDataModel::ImportSingleProfileJson(const json& doc, int slot) {
    // The sign is tested before the cast, which would turn -1 into a huge index. Both containers
    // are checked because the slot indexes ledSets as well as keyMaps.
    if (slot < 0 || slot >= LED_SET_COUNT || static_cast<size_t>(slot) >= keyMaps.size()) return false;
    // Everything is staged; the buffer, the slot and the store change only when
    // the whole document was read.
    KeyMap keys = defaultKeyMap;
    KBLedSet leds{};
    StagedMacroGroups groups;
    try {
        const json& config = kbdoc::ConfigSection(doc);
        kbdoc::ReadSingleProfileLeds(config, leds);
        kbdoc::ReadSingleProfileKeys(config, keys);
        // Comes after the keys are read, since it re-points the group GUIDs in that map to the
        // newly generated ones.
        groups = kbdoc::StageMacroGroups(doc, macroStore, {&keys});
    } catch (const std::exception& e) {
        kbdoc::ReportReadError(e);
        return false;
    }
    // Everything that reads the document is done by now. From here the groups enter the store and
    // the keys pointing at them enter the slot.
    kbdoc::CommitMacroGroups(macroStore, std::move(groups));
    bufKeyMap = std::move(keys);
    bufLedSet = leds;
    keyMaps[static_cast<size_t>(slot)] = bufKeyMap;
    ledSets[slot] = bufLedSet;
    return true;
}

bool KeyboardDataModel::SaveProfileFile(const CDuiString& path) {
    json doc;
    BuildProfileJson(doc);   // built first: a pending override is used up either way
    return kbdoc::WriteDocumentFile(path, doc);
}

bool KeyboardDataModel::SaveProfileExportFile(const CDuiString& path) const {
    json doc;
    BuildProfileExportJson(doc);
    return kbdoc::WriteDocumentFile(path, doc);
}

bool KeyboardDataModel::SaveAllSlotsExportFile(const CDuiString& path) const {
    json doc;
    BuildAllSlotsExportJson(doc);
    return kbdoc::WriteDocumentFile(path, doc);
}
