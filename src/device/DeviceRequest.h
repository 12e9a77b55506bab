#pragma once
// The parameter block the keyboard and mouse sides fill before asking the device
// link to write one group of settings to the current device or read it back.
#include "macro/MacroData.h"
#include "platform/Types.h"

#include <cstdint>
#include <mutex>
#include <string>

inline constexpr int REQUEST_SLOT_MOUSE = 1;
inline constexpr int REQUEST_SLOT_KEYBOARD = 2;

inline constexpr std::uint8_t REQ_BLE_CONNECT = 1;
inline constexpr std::uint8_t REQ_STATUS = 1;
inline constexpr std::uint8_t REQ_CONFIG = 2;
inline constexpr std::uint8_t REQ_REPORT_RATE = 3;
inline constexpr std::uint8_t REQ_KEY_CODE = 4;
inline constexpr std::uint8_t REQ_KNOB_CODE = 5;
inline constexpr std::uint8_t REQ_DPI = 6;
inline constexpr std::uint8_t REQ_COLOURS = 7;
inline constexpr std::uint8_t REQ_MACRO = 8;
inline constexpr std::uint8_t REQ_LED = 9;
inline constexpr std::uint8_t REQ_BLE_DISCONNECT = 0x81;

// Each type's fields are kept apart rather than overlaid: nothing reads one type's
// fields through another's, and separate fields cannot alias.
struct DeviceRequest {
    std::uint8_t type = 0;
    std::uint8_t sub = 0;

    // type 1, write (connect)
    std::string bleNames;                // UTF-8, comma-separated
    HWND notifyWindow = nullptr;
    std::int32_t notifyMessage = 0;
    // type 1, read (status)
    std::int32_t statusBytes[3] = {};

    // type 2
    std::uint8_t profileIndex = 0;
    std::uint16_t profileTags[4] = {};
    std::uint16_t sleepSeconds = 0;
    std::uint16_t powerDownSeconds = 0;
    std::uint8_t configByte5 = 0;
    std::uint8_t configByte6 = 0;
    std::uint8_t configByte7 = 0;

    // type 3
    std::uint8_t reportRate = 0;

    // types 4 and 5
    std::uint16_t keySlot = 0;
    std::uint8_t keyCode[4] = {};
    std::int32_t knobFlag = 0;

    // type 6
    std::uint8_t dpiStageMask = 0;
    std::int32_t dpiValues[8] = {};
    std::uint8_t dpiCurrentStage = 0;
    std::int32_t dpiStageFlags = 0;

    // type 7
    std::int32_t colourTable[8] = {};

    // type 8
    std::uint16_t macroIndex = 0;
    MacroData macro{};
    std::int32_t macroKnob = 0;

    // type 9
    std::uint8_t ledMode = 0;
    std::uint8_t ledEffect[4] = {};
    std::uint16_t ledValue = 0;
    std::int32_t ledColours[7] = {};

    // bulk key write (keyboard block only)
    std::uint8_t bulkKeyCodes[32] = {};
    std::uint16_t bulkKeyIndex = 0;
};

extern DeviceRequest g_keyboardRequest;
extern DeviceRequest g_mouseRequest;

// Slot 2 selects the keyboard block, any other value the mouse block.
DeviceRequest& RequestForSlot(int slot);

int WriteDeviceRequest(int slot, int bulk);

// The mouse block is filled by the page, the preferences path, the Bluetooth LE
// connect and the mouse apply worker: whoever fills it holds this lock until
// its transfer is done, so no thread reads a block another is filling.
std::recursive_mutex& MouseRequestMutex();
// Hands one mouse request to the device link as a value: copies it into the
// block, writes (or reads) it under the lock and, for a read, copies the
// answer back. The result of the write or read.
int TransferMouseRequest(DeviceRequest& request, bool write);
int ReadDeviceRequest(int slot);
