#pragma once
// Device codes of the keyboard's key and knob functions and its device key
// indexes. The entry codes and the macro conversion shared with the mouse are the
// device layer's (device/DeviceKeyEntry.h, device/MacroImage.h).
#include "device/DeviceKeyEntry.h"
#include "device/MacroImage.h"
#include "macro/MacroData.h"
#include "platform/Text.h"

#include <array>
#include <cstdint>

// Device key table: base layer 0..159 (row x 8 + column), Fn layer 160..319.
inline constexpr int KEY_TABLE_SLOTS = 320;
inline constexpr int KEY_INDEX_FN_OFFSET = 160;
// Knob positions 0 (up) and 1 (down); the Fn layer's are 10 and 11 on the device.
inline constexpr int KNOB_POSITIONS = 2;
inline constexpr int KNOB_INDEX_FN_OFFSET = 10;
// One bulk key write carries eight consecutive entries.
inline constexpr int BULK_KEY_ENTRIES = 8;

// The entry of a keyboard function code that needs no macro: keyboard usages,
// consumer usages, system, wheel, lighting, profile, lock, OS-mode and Fn
// functions. Macro codes, preset shortcuts and codes without a device function
// give the zero entry.
DeviceKeyEntry KeyboardFunctionEntry(int code);

// Preset shortcut codes (603..606, 608, 609, 623) and the entry of the preset
// macro list each one uses; -1 for any other code.
int PresetMacroIndex(int code);

// Device key index (base layer) of a matrix position "row_column"; -1 for
// "Null1" or anything outside the 20 x 8 matrix.
int DeviceKeyIndex(const CDuiString& matrixPos);
