#pragma once
// The vendor command transport: feature report 6 on the command collection of the
// current device, or the same bytes as text over the Bluetooth LE link.
//
// One transfer at a time: a report, and a read with all its tries, run under the
// transport lock, so threads never interleave packets or split a read's Set/Get.
#include <array>
#include <cstdint>
#include <mutex>
#include <string>

inline constexpr std::uint8_t FEATURE_REPORT_ID = 6;
inline constexpr int FEATURE_REPORT_SIZE = 41;
inline constexpr int COMMAND_PACKET_MAX = 40;     // report bytes 1..40
inline constexpr int COMMAND_HEADER_SIZE = 8;
inline constexpr int COMMAND_DATA_MAX = 32;
inline constexpr std::uint32_t REPORT_PAUSE_MS = 50;
inline constexpr std::uint32_t READ_RETRY_PAUSE_MS = 20;
inline constexpr int READ_TRIES = 5;

inline constexpr std::uint8_t CMD_READ = 0x80;
inline constexpr std::uint8_t CMD_STATUS = 0x01;
inline constexpr std::uint8_t CMD_CONFIG = 0x02;
inline constexpr std::uint8_t CMD_REPORT_RATE = 0x03;
inline constexpr std::uint8_t CMD_KEY_MAP = 0x04;
inline constexpr std::uint8_t CMD_KNOB_MAP = 0x05;
inline constexpr std::uint8_t CMD_DPI = 0x06;
inline constexpr std::uint8_t CMD_COLOURS = 0x07;
inline constexpr std::uint8_t CMD_MACRO = 0x08;
inline constexpr std::uint8_t CMD_LED = 0x09;

inline constexpr int LED_RECORD_SIZE = 25;
inline constexpr int LED_COLOUR_COUNT = 7;

extern std::uint8_t g_commandPacket[64];
extern std::uint8_t g_commandSeq;

// Held by every transfer; recursive so that a read can send its tries under it.
std::recursive_mutex& TransportMutex();

// Kind of the device transfers go to (DEVTYPE_*), 0 when there is none.
int CurrentTransferDeviceKind();

int WriteFeatureReport(const std::uint8_t* packet, int length);
int ReadFeatureReport(std::uint8_t* answer);   // FEATURE_REPORT_SIZE bytes
int SendCommand(int command, int sub, int offset, int length, const std::uint8_t* data);

// The read procedure: over HID up to five tries of request and Get Feature; the
// answer's data (length bytes from report byte 9) go to data only when a try
// counted. Over Bluetooth LE with bleShortcut the request is sent once and 1 comes
// back at once (the answer arrives as a notification); without it the tries are
// sent and no Get Feature is made, as no HID answer can belong to them.
// Results: 0 no answer, READ_ANSWERED, READ_PENDING (sent over Bluetooth LE).
inline constexpr int READ_ANSWERED = 1;
inline constexpr int READ_PENDING = 2;
int ReadCommand(int command, int sub, int offset, int length, std::uint8_t* data, bool bleShortcut = true);

// Key slot ranges follow deviceKind (DEVTYPE_*); without it, the current device's.
int WriteKeyCode(int slot, const std::uint8_t* codes, int knob, int length, int deviceKind);
int WriteKeyCode(int slot, const std::uint8_t* codes, int knob, int length);
int WriteLedEffect(std::uint16_t value, std::uint8_t mode, const std::uint8_t effect[4],
                   const std::int32_t colours[LED_COLOUR_COUNT]);
int ReadLedEffect(std::uint8_t& mode, std::uint16_t& value, std::uint8_t effect[4],
                  std::int32_t colours[LED_COLOUR_COUNT], std::uint8_t& stageMarker);

// A colour on the wire: bytes 1, 0, 2 of the colour integer.
void PutWireColour(std::uint8_t* out, std::int32_t colour);
std::int32_t GetWireColour(const std::uint8_t* in);

// The Bluetooth LE text of one report: each byte as two lower-case digits and a blank.
std::string ReportToBleText(const std::uint8_t* report, int length = FEATURE_REPORT_SIZE);
