#pragma once
// Display names of keyboard function codes.
#include "keyboard/model/KeyboardDataModel.h"
#include "platform/Text.h"

#include <functional>
#include <map>

struct KeyNameEntry {
    CDuiString uiName;    // internal name of the function
    CDuiString langKey;   // "ItemValue0x%02X_<name>", the name of the function lists' item
    CDuiString text;      // display text
};

using KeyNameTable = std::map<int, KeyNameEntry>;

inline constexpr const wchar_t* UNKNOWN_KEY_TEXT = L"Unknown Key";

// Names a HID keyboard usage in the keyboard layout in force: "Unknown Key" when
// the usage has no key.
using UsageKeyNamer = std::function<CDuiString(int usage)>;

// Empties the table and fills it: the usages 0..239 that the namer names, then the
// fixed rows of the device, consumer and lock functions. Rows are never replaced.
void BuildKeyNameTable(KeyNameTable& table, const UsageKeyNamer& nameOfUsage);
// The same with the key names of the current keyboard layout.
void BuildKeyNameTable(KeyNameTable& table);

// A usage's key name in the current layout; "Unknown Key" when no key has it.
CDuiString LayoutKeyNameOfUsage(int usage);

// The one lookup from a function code to its display text: an extra key's code
// (256 and more) takes the name of its mapped code, then the table, else
// "Unknown Key".
CDuiString KeyDisplayName(const KeyNameTable& table, int code,
                          const std::map<CDuiString, ExtKeyDef, Utf16Less>& extKeys);

// "ItemValue0x%02X_%s".
CDuiString MakeKeyLangKey(int code, const CDuiString& name);
