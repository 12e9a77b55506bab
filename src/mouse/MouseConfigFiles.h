#pragma once
// A mouse's configuration files: MouseConfig.json and its factory copy
// ResetMouseConfig.json in the device folder's "Config" folder, and the exported
// "*.Mouse.Config" (the same document plus the device's name). The file dialogs
// belong to the page; these functions take the chosen paths.
#include "mouse/MouseDataModel.h"

#include <nlohmann/json.hpp>

#include <string_view>

inline constexpr const wchar_t* MOUSE_RESOURCE_FOLDER = L"./res/MouseVantle/";

// "./res/MouseVantle/" + the catalogue's DevFolder.
CDuiString MouseDeviceFolder(const CDuiString& devFolder);
CDuiString MouseConfigPath(const CDuiString& folder);
CDuiString MouseResetConfigPath(const CDuiString& folder);

// Parses document text; false (the error text on the debugger output) when it
// is not JSON.
bool ParseMouseDocument(std::string_view text, nlohmann::json& out);

// Writes the model's document (indent 4, keys sorted, CR LF, no final line end)
// atomically; false, with nothing written, when the path cannot be written. The
// first save over a configuration that was not read completely keeps that file
// as MouseConfig.json.bad first.
bool SaveMouseConfigFile(const MouseDataModel& model, const CDuiString& path);

// Replaces the model's configuration with the folder's MouseConfig.json, or with
// the factory copy when that file is missing or not JSON; with neither, every
// button gets its factory code from the device description. So no setting of a
// mouse shown before survives. A file that stops reading part way keeps what was
// read before the fault, the rest comes from the factory copy. False when
// neither file could be read.
bool LoadMouseConfigFile(MouseDataModel& model, const CDuiString& folder);

// Copies the factory copy over the configuration; false, with the configuration
// untouched, when the factory copy is missing or unreadable.
bool ResetMouseConfigFile(const CDuiString& folder);

// Writes the configuration at configPath plus "MouseName" (the device name as
// UTF-16 code units) to exportPath. Nothing is written, and false returned, for
// an empty exportPath (cancelled), a configuration that does not open or is not
// a JSON object.
bool ExportMouseConfig(const CDuiString& configPath, const CDuiString& deviceName, const CDuiString& exportPath);

enum class MouseImportResult {
    NotOpened,   // cancelled or unreadable: nothing to say
    Refused,     // another device's file or a broken one: the page shows its import message
    Copied,      // the chosen file now is the device's configuration
};

// Copies the chosen file verbatim over the configuration when its "MouseName"
// equals deviceName without regard to case and its configuration reads
// completely. Anything else leaves the configuration untouched.
MouseImportResult ImportMouseConfig(const CDuiString& configPath, const CDuiString& deviceName,
                                    const CDuiString& chosenPath);
