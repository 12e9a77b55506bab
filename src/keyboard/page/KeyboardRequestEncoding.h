#pragma once
// Device codes of key and knob functions, device key indexes and the macro event
// codes the device expects. Shared by the keyboard and the mouse request paths.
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

// Kind byte of a DeviceKeyEntry.
inline constexpr std::uint8_t KEY_ENTRY_NONE = 0x00;
inline constexpr std::uint8_t KEY_ENTRY_MOUSE = 0x01;
inline constexpr std::uint8_t KEY_ENTRY_KEYBOARD = 0x02;
inline constexpr std::uint8_t KEY_ENTRY_SYSTEM = 0x03;
inline constexpr std::uint8_t KEY_ENTRY_CONSUMER = 0x04;
inline constexpr std::uint8_t KEY_ENTRY_WHEEL = 0x05;
inline constexpr std::uint8_t KEY_ENTRY_REPORT_RATE = 0x06;
inline constexpr std::uint8_t KEY_ENTRY_LED = 0x07;
inline constexpr std::uint8_t KEY_ENTRY_DPI = 0x08;
inline constexpr std::uint8_t KEY_ENTRY_PROFILE = 0x09;
inline constexpr std::uint8_t KEY_ENTRY_MACRO = 0x0A;
inline constexpr std::uint8_t KEY_ENTRY_HWHEEL = 0x0B;
inline constexpr std::uint8_t KEY_ENTRY_FN = 0x0C;
inline constexpr std::uint8_t KEY_ENTRY_LOCK = 0x0D;
inline constexpr std::uint8_t KEY_ENTRY_OS_MODE = 0x0E;

// The 4-byte device code of one key, knob position or mouse button: kind first,
// then up to three parameter bytes; all zero means no function.
struct DeviceKeyEntry {
    std::array<std::uint8_t, 4> bytes{};

    static constexpr DeviceKeyEntry Make(std::uint8_t kind, std::uint8_t p1 = 0, std::uint8_t p2 = 0, std::uint8_t p3 = 0) {
        return DeviceKeyEntry{{kind, p1, p2, p3}};
    }
    std::uint8_t Kind() const { return bytes[0]; }
    bool IsNone() const { return bytes == std::array<std::uint8_t, 4>{}; }
    bool operator==(const DeviceKeyEntry&) const = default;
};

// The entry of a keyboard function code that needs no macro: keyboard usages,
// consumer usages, system, wheel, lighting, profile, lock, OS-mode and Fn
// functions. Macro codes, preset shortcuts and codes without a device function
// give the zero entry.
DeviceKeyEntry KeyboardFunctionEntry(int code);

// Preset shortcut codes (603..606, 608, 609, 623) and the entry of the preset
// macro list each one uses; -1 for any other code.
int PresetMacroIndex(int code);

// The repeat byte of a macro entry: the macro's loop mode, where the unused
// value 3 repeats a number of times as the macro page shows it.
std::uint8_t MacroRepeatMode(std::uint8_t rptType);

// Device key index (base layer) of a matrix position "row_column"; -1 for
// "Null1" or anything outside the 20 x 8 matrix.
int DeviceKeyIndex(const CDuiString& matrixPos);

// A copy of the record whose first num event codes are the device's codes
// (mouse buttons, moves, DPI); every other field is copied as it is.
MacroData ConvertMacroForDevice(const MacroData& data);
