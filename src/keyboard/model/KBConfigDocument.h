#pragma once
// The JSON document of every keyboard configuration file, and the element
// readers and writers that all of them share.
#include "keyboard/model/KeyboardDataModel.h"

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

using KBConfigDocument = nlohmann::json;

namespace kbdoc {

// A reading error of our own (the JSON library's errors are handled alike).
struct DocError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The error text and a line end on the standard output stream.
void ReportReadError(const std::exception& e);

// Parses document text; false (the error reported) when it is not JSON.
bool ParseDocument(const std::string& text, nlohmann::json& out);
// Reads and parses a whole file. false when it cannot be opened (nothing said)
// or is not JSON (the error is reported).
bool ReadJsonFile(const std::wstring& path, nlohmann::json& out);
// The file text: indent 4, keys sorted, CR LF, no line end after the last brace.
std::string DocumentText(const nlohmann::json& doc);
// Writes the text atomically; false for an empty path or a failed write.
bool WriteDocumentFile(const CDuiString& path, const nlohmann::json& doc);

// Member access that fails with an error rather than inventing a value.
const nlohmann::json& Member(const nlohmann::json& obj, const char* key);
// nullptr when absent or null; an error when obj is not an object.
const nlohmann::json* OptionalMember(const nlohmann::json& obj, const char* key);
// An optional section that must be an object when present.
const nlohmann::json* OptionalObject(const nlohmann::json& obj, const char* key);
const std::string& StringMember(const nlohmann::json& obj, const char* key);

// A number or boolean converted to a 32-bit int (wrapping); anything else, or a
// float outside the 64-bit range, is an error.
int ReadCode(const nlohmann::json& v);
// A number as it stands, or the last element of a non-empty array.
int ReadModeValue(const nlohmann::json& v);
// Range-checked slot from a file: anything but a device slot reads as 0.
int SanitizeSlot(int slot);

// Narrow text of the documents <-> wide text.
CDuiString KeyNameFromJson(const std::string& name);
std::string KeyNameToJson(const CDuiString& name);
// Binding GUIDs: UTF-8 in the file, through the ANSI code page.
CDuiString GuidFromJson(const std::string& utf8);
std::string GuidToJson(const CDuiString& guid);

// One lighting mode and one set of 14.
void ReadLedMode(const nlohmann::json& obj, KBLedMode& mode);
void ReadLedSet(const nlohmann::json& modes, KBLedSet& set);   // clears set first
nlohmann::json LedModeJson(const KBLedMode& mode);
nlohmann::json LedSetJson(const KBLedSet& set);

// Binding objects; idKey is "MemMacId" or "FnMemMacId".
void ReadBinding(const nlohmann::json& obj, const char* idKey, CDuiString& grp, CDuiString& mac, int& id);
nlohmann::json BindingJson(const char* idKey, const CDuiString& grp, const CDuiString& mac, int id);

// The single-profile configuration of one key map and one lighting set.
nlohmann::json SingleProfileConfig(const KeyMap& keys, const KBLedSet& leds, int curporfile);
// Reads the "KBconfig" of a single-profile document: lighting into leds (cleared
// first), then the key sections into keys (which the caller starts from the
// default key map). Throws on the first error other than an unreadable Fn code.
void ReadSingleProfileLeds(const nlohmann::json& config, KBLedSet& leds);
void ReadSingleProfileKeys(const nlohmann::json& config, KeyMap& keys);
// "KBconfig" of a document: an empty object when absent, an error when not an object.
const nlohmann::json& ConfigSection(const nlohmann::json& doc);

} // namespace kbdoc
