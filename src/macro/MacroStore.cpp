#include "macro/MacroStore.h"

// Interim: the store's file handling follows.

std::string GenerateGuidString() { return {}; }
void ReadMacData(const nlohmann::json&, MacroData&) {}
nlohmann::json MacDataToJson(const MacroData&) { return nlohmann::json::object(); }
void ReadMacroGroupJson(const nlohmann::json&, MacroGroup&) {}
nlohmann::json MacroEntryToJson(const MacroEntry&) { return nlohmann::json::object(); }
nlohmann::json MacroGroupToJson(const MacroGroup&) { return nlohmann::json::object(); }
std::wstring ReadNameUnits(const nlohmann::json&) { return {}; }
nlohmann::json NameToUnits(const std::wstring&) { return nlohmann::json::array(); }
std::string DumpJsonFile(const nlohmann::json& document) { return document.dump(4); }

bool MacroStore::LoadMacroConfig() { return false; }
bool MacroStore::SaveMacroConfig() { return false; }
void MacroStore::SelectMacro(int, int) {}
std::wstring MacroStore::UniqueGroupName(const std::wstring& base) const { return base; }
std::wstring MacroStore::UniqueMacroName(int, const std::wstring& base) const { return base; }
bool MacroStore::AddGroup(int, const std::wstring&) { return false; }
void MacroStore::RenameGroup(const std::wstring&, int) {}
bool MacroStore::DeleteGroup(int) { return false; }
bool MacroStore::AddMacro(int, int, const std::wstring&) { return false; }
void MacroStore::RenameMacro(int, int, const std::wstring&) {}
void MacroStore::DeleteMacro(int, int) {}
void MacroStore::SetCycleMode(int, int, const std::wstring&, std::uint16_t) {}
void MacroStore::InsertEvent(int, int, int, const MacroStepRow&) {}
void MacroStore::DeleteEvent(int, int, int) {}
void MacroStore::WriteMacroToJson(int, int) {}
void MacroStore::RebuildMacroJson() {}
void MacroStore::ResetMacroConfig() {}
bool MacroStore::ImportMacroGroup(int, const std::wstring&) { return false; }
bool MacroStore::ExportMacroGroup(int, const std::wstring&) { return false; }
MacroStepRow MacroStore::MakeStepRow(int) const { return {}; }
bool MacroStore::IsValidMacro(int, int) const { return false; }
