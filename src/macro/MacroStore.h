#pragma once
// The user's macro groups, kept in memory and mirrored in the macro file
// (res/MacroVantle/MacroData/macroConfig.json), written after every change.
#include "macro/KeyConversions.h"
#include "macro/MacroData.h"
#include "platform/KeyboardHook.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

inline constexpr const wchar_t* MACRO_STORE_PATH = L"./res/MacroVantle/MacroData/macroConfig.json";
inline constexpr const wchar_t* MACRO_BACKUP_PATH = L"./res/MacroVantle/MacroData/macroConfig.json.bak";
// A store file that could not be read completely is kept here before the first
// save replaces it, so that neither it nor the reset backup is lost.
inline constexpr const wchar_t* MACRO_UNREAD_PATH = L"./res/MacroVantle/MacroData/macroConfig.json.bad";
inline constexpr const wchar_t* MACRO_FACTORY_PATH = L"./res/MacroVantle/MacroDataReset/macroConfigReset.json";

// A new GUID as "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" (upper-case hex).
std::string GenerateGuidString();

// Reads the seven stored fields of a "macData" object into data (the rest is
// left as it is). Throws nlohmann::json::exception on a missing key, a short
// array or a non-number element. num is limited to MACRO_MAX_EVENTS.
void ReadMacData(const nlohmann::json& macData, MacroData& data);
// All fourteen "macData" keys.
nlohmann::json MacDataToJson(const MacroData& data);

// One group object of "MacroGrpInfo" (also an exported group file, and the
// macro-group section of the keyboard documents). Throws like ReadMacData.
void ReadMacroGroupJson(const nlohmann::json& groupObject, MacroGroup& group);
nlohmann::json MacroEntryToJson(const MacroEntry& macro);   // with BindKeysInfo when bound
nlohmann::json MacroGroupToJson(const MacroGroup& group);

// Name arrays of UTF-16 code units.
std::wstring ReadNameUnits(const nlohmann::json& units);   // throws on a non-number element
nlohmann::json NameToUnits(const std::wstring& name);

// The distances of a move text "[←]:X,[↑]:Y"; missing parts read as 0, large ones 65535.
std::array<std::uint16_t, 2> ParseMoveText(const std::wstring& text);

// Serialised as the program's JSON files are: indent 4, keys in byte order, CR LF.
std::string DumpJsonFile(const nlohmann::json& document);

class MacroStore {
public:
    // Language texts for the import failure pop-up.
    std::wstring errorText, importErrText, okText, cancelText;
    std::wstring configPath;
    std::vector<MacroGroup> groups;
    MacroEntry editMacro;
    nlohmann::json document = nlohmann::json::object();
    std::vector<MacroEntry> loadScratch;

    // Recording state.
    int recordedCount = 0;
    int lastRecordedIndex = 0;
    int heldCount = 0;
    std::array<int, 8> heldKeys{};
    platform::HHOOK recordHook = nullptr;
    platform::HHOOK modifyHook = nullptr;

    MacVkAndText keyTexts;

    // The import failure pop-up (title, message, button) and the plain system
    // message box (text, caption); the page connects them to its windows.
    std::function<void(const std::wstring&, const std::wstring&, const std::wstring&)> showImportError;
    std::function<void(const std::wstring&, const std::wstring&)> showSystemMessage;

    // False when the store file could not be read completely (the groups read
    // before the fault, or those of the backup, are kept).
    bool LoadMacroConfig();
    // The same on the store file's bytes, read already (or held in memory).
    bool LoadMacroConfigFrom(const std::string& bytes);
    bool SaveMacroConfig();
    void SelectMacro(int group, int macro);

    std::wstring UniqueGroupName(const std::wstring& base) const;
    std::wstring UniqueMacroName(int group, const std::wstring& base) const;

    bool AddGroup(int afterGroup, const std::wstring& name);
    void RenameGroup(const std::wstring& name, int group);
    bool DeleteGroup(int group);
    bool AddMacro(int group, int afterMacro, const std::wstring& name);
    void RenameMacro(int group, int macro, const std::wstring& name);
    void DeleteMacro(int group, int macro);
    void SetCycleMode(int group, int macro, const std::wstring& optionName, std::uint16_t repeat);
    void InsertEvent(int group, int macro, int position, const MacroStepRow& row);
    // The event at position takes the row's code, state and delay (and, for a
    // move, the distances of its text); nothing for a position outside the events.
    void ReplaceEvent(int group, int macro, int position, const MacroStepRow& row);
    void DeleteEvent(int group, int macro, int position);
    void WriteMacroToJson(int group, int macro);
    void RebuildMacroJson();
    // Replaces every macro's bindings kept under device with what collect gives
    // for it; a macro that gets none keeps no entry for the device.
    void ReplaceDeviceBindings(const std::wstring& device,
                               const std::function<std::vector<MacroKeyBinding>(const MacroGroup&, const MacroEntry&)>& collect);
    bool ResetMacroConfig();
    // The file dialogs belong to the page: these take the chosen path.
    bool ImportMacroGroup(int position, const std::wstring& path);
    // The group object an import of these bytes inserts (named apart from the
    // store's groups, with a new GUID), or nothing when they are refused.
    std::optional<nlohmann::json> ReadImportedGroup(const std::string& bytes) const;
    bool ExportMacroGroup(int group, const std::wstring& path);

    MacroStepRow MakeStepRow(int index) const;

    // Told about every macro that leaves the store (deleted alone or with its
    // group, or gone after a reset), so that no key stays bound to it.
    std::vector<std::function<void(const std::wstring& grpGuid, const std::wstring& macGuid)>> macroRemovedListeners;
    void NotifyMacroRemoved(const std::wstring& grpGuid, const std::wstring& macGuid) const;

    // One key of a recording into editMacro: "Error" (refused, nothing recorded),
    // "Over" (recorded, but the macro reached the device's memory) or the key name.
    std::wstring RecordKeyEvent(int scanCode, UINT message);
    // Ends a recording: the recorded events become the stored macro, repeated once.
    void StopRecording(int group, int macro);

    bool IsValidMacro(int group, int macro) const;

private:
    nlohmann::json& GroupArray();
    nlohmann::json* MacroObject(int group, int macro);
    void StoreEditMacro(int group, int macro);

    // Set when the store file on disk holds more than memory does (a failed or
    // partial load); the next save keeps that file aside first.
    bool keepFileOnSave_ = false;
};
