#pragma once
// The device's compact byte image of one macro and its upload in 32-byte chunks.
#include "macro/MacroData.h"

#include <cstdint>
#include <functional>
#include <vector>

inline constexpr int MACRO_IMAGE_MAX = 512;
inline constexpr int MACRO_IMAGE_HEADER = 4;
inline constexpr int MACRO_IMAGE_CHUNK = 32;

// Device event codes (the record's codes after the apply paths' conversion).
inline constexpr std::uint8_t MACRO_DEVICE_MOUSE_LEFT = 0xE8;
inline constexpr std::uint8_t MACRO_DEVICE_MOUSE_RIGHT = 0xE9;
inline constexpr std::uint8_t MACRO_DEVICE_MOUSE_MIDDLE = 0xEA;
inline constexpr std::uint8_t MACRO_DEVICE_MOUSE_BUTTON4 = 0xEB;
inline constexpr std::uint8_t MACRO_DEVICE_MOUSE_BUTTON5 = 0xEC;
inline constexpr std::uint8_t MACRO_DEVICE_DPI = 0xFD;
inline constexpr std::uint8_t MACRO_DEVICE_MOVE = 0xFE;

// The device code of a stored event code (mouse buttons, moves, DPI); other
// codes are sent as they are.
std::uint8_t MacroDeviceCode(std::uint8_t recordCode);

// A copy of the record whose first num event codes are the device's codes
// (mouse buttons, moves, DPI); every other field is copied as it is.
MacroData ConvertMacroForDevice(const MacroData& data);

// The repeat byte of a macro entry: the macro's loop mode, where the unused
// value 3 repeats a number of times as the macro page shows it.
std::uint8_t MacroRepeatMode(std::uint8_t rptType);

// Image of the first num events of a record that already carries device codes.
// False (and out empty) when it would exceed MACRO_IMAGE_MAX bytes.
bool EncodeMacroImage(const MacroData& record, std::vector<std::uint8_t>& out);

// Sends one chunk: sub-code, offset in the image, bytes. Non-zero is success.
using MacroChunkSender = std::function<int(std::uint8_t sub, std::uint16_t offset,
                                           const std::uint8_t* data, int length)>;

// Encodes and sends. -1: the image does not fit (nothing sent). 0: a packet
// failed; the upload stops there, since a partly written macro must not be
// reported as written. Otherwise the result of the last packet.
int SendMacroImage(const MacroData& record, std::uint8_t sub, const MacroChunkSender& send);

// The macro write of a request: with knobFlag, index 10 and 11 stand for knob
// positions 0 and 1; on the mouse (mouseSide) the index must be 0..15, else 0.
// The side is the request's own slot, not the page on screen, because the
// apply workers upload while the user may switch pages.
int WriteMacro(int index, std::uint8_t sub, const MacroData& record, int knobFlag, bool mouseSide);
