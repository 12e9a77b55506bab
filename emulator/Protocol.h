#pragma once
// The emulator's own copy of the vendor protocol constants. Deliberately not
// shared with src/device: a wrong constant in the program must show up as a
// rejected packet here, not be agreed on by both sides.
#include <cstddef>
#include <cstdint>

namespace emulator::proto {

// Feature report 6 on the command collection carries every command and answer.
inline constexpr std::uint8_t kFeatureReportId = 6;
inline constexpr std::size_t kFeatureReportSize = 41;     // report id included
// Input report 5 on the event collection carries buttons, matrix, knob, profile.
inline constexpr std::uint8_t kInputReportId = 5;
inline constexpr std::size_t kInputReportSize = 32;       // report id included

inline constexpr std::uint16_t kEventUsagePage = 0xFF00;
inline constexpr std::uint16_t kCommandUsagePage = 0xFF01;
inline constexpr std::uint16_t kVendorUsage = 1;

// Report byte positions of a command packet (report id at 0).
inline constexpr std::size_t kPosHeader0 = 1;     // 0x00
inline constexpr std::size_t kPosHeader1 = 2;     // 0x01
inline constexpr std::size_t kPosCommand = 3;
inline constexpr std::size_t kPosSequence = 4;
inline constexpr std::size_t kPosSub = 5;
inline constexpr std::size_t kPosOffsetLo = 6;
inline constexpr std::size_t kPosOffsetHi = 7;
inline constexpr std::size_t kPosLength = 8;      // answer: non-zero = valid
inline constexpr std::size_t kPosData = 9;
inline constexpr std::uint8_t kHeader0 = 0x00;
inline constexpr std::uint8_t kHeader1 = 0x01;
inline constexpr std::uint8_t kReadFlag = 0x80;
inline constexpr std::size_t kMaxData = 32;

inline constexpr std::uint8_t kCmdStatus = 0x01;
inline constexpr std::uint8_t kCmdConfig = 0x02;
inline constexpr std::uint8_t kCmdReportRate = 0x03;
inline constexpr std::uint8_t kCmdKeyMap = 0x04;
inline constexpr std::uint8_t kCmdKnobMap = 0x05;
inline constexpr std::uint8_t kCmdDpi = 0x06;
inline constexpr std::uint8_t kCmdColours = 0x07;
inline constexpr std::uint8_t kCmdMacro = 0x08;
inline constexpr std::uint8_t kCmdLed = 0x09;

inline constexpr std::uint8_t kConfigTags = 1;
inline constexpr std::uint8_t kConfigProfile = 2;
inline constexpr std::uint8_t kConfigSleep = 3;
inline constexpr std::uint8_t kConfigPowerDown = 4;
inline constexpr std::uint8_t kConfigByte5 = 5;
inline constexpr std::uint8_t kConfigByte6 = 6;
inline constexpr std::uint8_t kConfigChargeCount = 7;   // read only

inline constexpr std::size_t kStatusSize = 3;
inline constexpr std::size_t kTagCount = 4;
inline constexpr std::size_t kKeyEntrySize = 4;
inline constexpr std::size_t kKeyboardKeySlots = 160;   // per layer (sub-code)
inline constexpr std::size_t kKeyboardLayers = 2;
inline constexpr std::size_t kMouseKeySlots = 16;
inline constexpr std::size_t kKnobPositions = 2;        // up, down; per layer
inline constexpr std::size_t kDpiSize = 20;
inline constexpr std::size_t kColoursSize = 24;
inline constexpr std::size_t kLedRecordSize = 25;
inline constexpr std::size_t kLedRecords = 9;           // record 0 + effect records 1..8
inline constexpr std::size_t kMacroImageMax = 512;
inline constexpr std::size_t kMacroHeaderSize = 4;
inline constexpr std::size_t kKeyboardMacroSlots = 24;  // per profile
inline constexpr std::size_t kMouseMacroSlots = 16;     // one per button

inline constexpr std::size_t kKeyboardProfiles = 2;
inline constexpr std::size_t kMouseProfiles = 3;

} // namespace emulator::proto
