#pragma once
// The 4-byte device code of a key, knob position or mouse button, shared by the
// keyboard and the mouse request paths.
#include <array>
#include <cstdint>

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
