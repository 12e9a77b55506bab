/*
 * Turns a filled parameter block into commands to the current device, or into a read whose answer
 * goes back into the same block. The slot picks the block, type picks the command, and sub picks
 * the item inside a configuration request. Both blocks are globals and the read and write
 * functions take no lock, so mouse callers go through TransferMouseRequest or hold its mutex
 * themselves. Unknown types and items return 0 without sending anything.
 */
#include "device/DeviceRequest.h"

#include "device/BleLink.h"
#include "device/DeviceGlobals.h"
#include "device/DeviceRecord.h"
#include "device/MacroImage.h"
#include "device/Transport.h"

DeviceRequest g_keyboardRequest;
DeviceRequest g_mouseRequest;

namespace {

int WriteConfig(const DeviceRequest& r) {
    switch (r.sub) {
    case 1: {
        if (r.profileIndex >= 4) return 0;   // the tag table has four entries
        // The tag goes out high byte first, two bytes per profile: index 2 with tag 0x1234 sends
        // 0x12 0x34 at offset 4. ReadConfig rebuilds the tags in the same order, so both must
        // change together.
        const std::uint16_t tag = r.profileTags[r.profileIndex];
        const std::uint8_t data[2] = {static_cast<std::uint8_t>(tag >> 8), static_cast<std::uint8_t>(tag)};
        return SendCommand(CMD_CONFIG, 1, 2 * r.profileIndex, 2, data);
    }
    case 2:
        return SendCommand(CMD_CONFIG, 2, 0, 1, &r.profileIndex);
    case 3: {
        // Unlike the tags, the seconds go low byte first: 300 is 0x012C and is sent as 0x2C 0x01.
        const std::uint8_t data[2] = {static_cast<std::uint8_t>(r.sleepSeconds), static_cast<std::uint8_t>(r.sleepSeconds >> 8)};
        return SendCommand(CMD_CONFIG, 3, 0, 2, data);
    }
    case 5:
        return SendCommand(CMD_CONFIG, 5, 0, 1, &r.configByte5);
    case 6:
        return SendCommand(CMD_CONFIG, 6, 0, 1, &r.configByte6);
    default:
        return 0;   // 4 (power-down) included: the device takes no such item
    }
}

int WriteDpi(const DeviceRequest& r) {
    // Bytes 2 to 17 hold the eight stage values low byte first, and 18 and 19 the flags. A value
    // of 1600 (0x0640) at index 3 puts 0x40 in byte 8 and 0x06 in byte 9.
    std::uint8_t data[20] = {r.dpiStageMask, r.dpiCurrentStage};
    for (int i = 0; i < 8; ++i) {
        data[2 + 2 * i] = static_cast<std::uint8_t>(r.dpiValues[i] & 0xFF);
        data[3 + 2 * i] = static_cast<std::uint8_t>((r.dpiValues[i] >> 8) & 0xFF);
    }
    data[18] = static_cast<std::uint8_t>(r.dpiStageFlags & 0xFF);
    data[19] = static_cast<std::uint8_t>((r.dpiStageFlags >> 8) & 0xFF);
    return SendCommand(CMD_DPI, 0, 0, 20, data);
}

int WriteColours(const DeviceRequest& r) {
    std::uint8_t data[24];
    for (int i = 0; i < 8; ++i) PutWireColour(data + 3 * i, r.colourTable[i]);
    return SendCommand(CMD_COLOURS, 0, 0, 24, data);
}

int ReadConfig(DeviceRequest& r) {
    std::uint8_t data[8] = {};
    switch (r.sub) {
    case 1: {
        const int got = ReadCommand(CMD_CONFIG, 1, 0, 8, data);
        // A non-zero result other than READ_ANSWERED still counts as success, but the tags keep
        // their previous contents.
        if (got != READ_ANSWERED) return got ? 1 : 0;
        for (int i = 0; i < 4; ++i) r.profileTags[i] = static_cast<std::uint16_t>((data[2 * i] << 8) | data[2 * i + 1]);
        return 1;
    }
    case 2: {
        const int got = ReadCommand(CMD_CONFIG, 2, 0, 1, data);
        if (got == READ_ANSWERED) r.profileIndex = data[0];
        return got ? 1 : 0;
    }
    case 7:
        if (!ReadCommand(CMD_CONFIG, 7, 0, 1, data, false)) return 0;
        r.configByte7 = data[0];
        return 1;
    default:
        return 0;
    }
}

} // namespace

DeviceRequest& RequestForSlot(int slot) {
    return slot == REQUEST_SLOT_KEYBOARD ? g_keyboardRequest : g_mouseRequest;
}

int WriteDeviceRequest(int slot, int bulk) {
    if (bulk) {
        // A bulk write ignores slot and type and takes its 32 bytes from the keyboard block.
        const DeviceRequest& k = g_keyboardRequest;
        return WriteKeyCode(k.bulkKeyIndex, k.bulkKeyCodes, 0, 32, DEVTYPE_KEYBOARD);
    }
    DeviceRequest& r = RequestForSlot(slot);
    // The request's own side sets the key slot ranges: an apply worker keeps
    // writing while the user moves to another page.
    const int side = slot == REQUEST_SLOT_KEYBOARD ? DEVTYPE_KEYBOARD : DEVTYPE_MOUSE;
    switch (r.type) {
    // Type 1 means connect on a write but status on a read. The return is 0 whether or not a
    // connect was started, so it does not tell the outcome.
    case REQ_BLE_CONNECT:
        if (g_bleInitResult == S_OK && g_bleLink) g_bleLink->Connect(r.bleNames, r.notifyWindow, r.notifyMessage);
        return 0;
    case REQ_CONFIG:
        return WriteConfig(r);
    case REQ_REPORT_RATE:
        return SendCommand(CMD_REPORT_RATE, 0, 0, 1, &r.reportRate);
    case REQ_KEY_CODE:
    case REQ_KNOB_CODE:
        return WriteKeyCode(r.keySlot, r.keyCode, r.knobFlag, 4, side);
    case REQ_DPI:
        return WriteDpi(r);
    case REQ_COLOURS:
        return WriteColours(r);
    case REQ_MACRO:
        return WriteMacro(r.macroIndex, r.sub, r.macro, r.macroKnob, side == DEVTYPE_MOUSE);
    case REQ_LED:
        return WriteLedEffect(r.ledValue, r.ledMode, r.ledEffect, r.ledColours);
    case REQ_BLE_DISCONNECT: {
        if (g_bleInitResult != S_OK || !g_bleLink) return 0;
        short out = 0;
        return g_bleLink->Disconnect(&out) == S_OK ? out : 0;
    }
    default:
        return 0;
    }
}

int ReadDeviceRequest(int slot) {
    DeviceRequest& r = RequestForSlot(slot);
    switch (r.type) {
    case REQ_STATUS: {
        std::uint8_t data[3] = {};
        const int got = ReadCommand(CMD_STATUS, 0, 0, 3, data);
        if (got == READ_ANSWERED) {
            for (int i = 0; i < 3; ++i) r.statusBytes[i] = data[i];
        }
        return got ? 1 : 0;
    }
    case REQ_CONFIG:
        return ReadConfig(r);
    case REQ_REPORT_RATE: {
        // A rate that did not come back is a failure, not a rate of 0: the mouse
        // side would otherwise reset the user's report rate.
        std::uint8_t data[1] = {};
        if (!ReadCommand(CMD_REPORT_RATE, 0, 0, 1, data, false)) return 0;
        r.reportRate = data[0];
        return 1;
    }
    case REQ_DPI: {
        std::uint8_t data[20] = {};
        const int got = ReadCommand(CMD_DPI, 0, 0, 20, data);
        // Only the mask and the current stage are taken back; dpiValues and dpiStageFlags keep
        // what the block held before the read.
        if (got == READ_ANSWERED) {
            r.dpiStageMask = data[0];
            r.dpiCurrentStage = data[1];
        }
        return got ? 1 : 0;
    }
    case REQ_LED:
        return ReadLedEffect(r.ledMode, r.ledValue, r.ledEffect, r.ledColours, r.sub);
    default:
        return 0;
    }
}

std::recursive_mutex& MouseRequestMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

int TransferMouseRequest(DeviceRequest& request, bool write) {
    // The mutex is recursive, so a caller that already holds it can come through here without
    // blocking itself.
    std::lock_guard lock(MouseRequestMutex());
    g_mouseRequest = request;
    const int result = write ? WriteDeviceRequest(REQUEST_SLOT_MOUSE, 0) : ReadDeviceRequest(REQUEST_SLOT_MOUSE);
    // The whole block is copied back even when the read failed, so fields the answer did not fill
    // return with the values passed in.
    if (!write) request = g_mouseRequest;
    return result;
}
