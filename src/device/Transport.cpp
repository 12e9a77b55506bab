/*
 * Builds vendor command packets and moves them to the device, as 41-byte HID feature reports or as
 * hex text over Bluetooth LE. The key and lighting writers work out a command, sub-code and offset
 * for SendCommand, which fills the shared g_commandPacket and passes it through WriteFeatureReport
 * to SendReport. Reads send such a packet with CMD_READ set and then fetch the answer with Get
 * Feature. The shared packet and sequence number are changed under TransportMutex, which the
 * nested calls take again on the same thread.
 */
#include "device/Transport.h"

#include "device/BleLink.h"
#include "device/DeviceGlobals.h"
#include "platform/Clock.h"

#include <cstring>

std::uint8_t g_commandPacket[64];
std::uint8_t g_commandSeq = 0;

namespace {

struct KeySlotTarget {
    int sub;
    int offset;
};

// Sends one report and pauses; the caller holds the transport lock.
int SendReport(const std::uint8_t* report) {
    int result = 0;
    // While g_bleConnected is set the HID handle is not tried, even if the link failed to
    // initialise; the result is then 0. The pause below follows failures too.
    if (g_bleConnected.load()) {
        if (g_bleInitResult == S_OK && g_bleLink) {
            short out = 0;
            if (g_bleLink->Send(ReportToBleText(report), &out) == S_OK) result = out;
        }
    } else if (HidHandle handle = g_currentWriteHandle.Get()) {
        result = handle->SetFeatureReport(report, FEATURE_REPORT_SIZE) >= 0 ? 1 : 0;
    }
    Sleep(REPORT_PAUSE_MS);
    return result;
}

int GetAnswer(std::uint8_t* answer) {
    // Get Feature takes the report ID from byte 0 of the buffer, so it is set before the call.
    // Clearing the rest keeps an old byte 8 from counting as a new answer.
    std::memset(answer, 0, FEATURE_REPORT_SIZE);
    answer[0] = FEATURE_REPORT_ID;
    HidHandle handle = g_currentWriteHandle.Get();
    if (!handle) return 0;
    return handle->GetFeatureReport(answer, FEATURE_REPORT_SIZE) >= 0 ? 1 : 0;
}

// Each slot takes 4 bytes, and sub picks the bank the offset counts in: with kind 2, slot 200
// gives sub 1 and offset 4 * (200 - 160) = 160. A knob slot outside 0..1 and 10..11 falls through
// to the ranges of the kind. On false, target is left as it was.
bool KeySlotFor(int slot, int knob, int kind, KeySlotTarget& target) {
    if (knob) {
        if (slot >= 0 && slot <= 1) { target = {0, 4 * slot}; return true; }
        if (slot >= 10 && slot <= 11) { target = {1, 4 * (slot - 10)}; return true; }
    }
    if (kind == 2) {
        if (slot >= 0 && slot <= 159) { target = {0, 4 * slot}; return true; }
        if (slot >= 160 && slot <= 319) { target = {1, 4 * (slot - 160)}; return true; }
    } else if (kind == 1) {
        if (slot >= 0 && slot <= 15) { target = {0, 4 * slot}; return true; }
    }
    return false;
}

} // namespace

std::recursive_mutex& TransportMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

int CurrentTransferDeviceKind() {
    return g_currentWriteHandle.DeviceKind();
}

void PutWireColour(std::uint8_t* out, std::int32_t colour) {
    // 0x112233 goes out as 22 33 11. The top byte is dropped, so GetWireColour gives back
    // 0..0xFFFFFF.
    const auto c = static_cast<std::uint32_t>(colour);
    out[0] = static_cast<std::uint8_t>(c >> 8);
    out[1] = static_cast<std::uint8_t>(c);
    out[2] = static_cast<std::uint8_t>(c >> 16);
}

std::int32_t GetWireColour(const std::uint8_t* in) {
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(in[2]) << 16) | (static_cast<std::uint32_t>(in[0]) << 8) | in[1]);
}

std::string ReportToBleText(const std::uint8_t* report, int length) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(static_cast<size_t>(length) * 3);
    for (int i = 0; i < length; ++i) {
        text += digits[report[i] >> 4];
        text += digits[report[i] & 0x0F];
        text += ' ';
    }
    return text;
}

int WriteFeatureReport(const std::uint8_t* packet, int length) {
    if (length > COMMAND_PACKET_MAX) return 0;
    std::uint8_t report[FEATURE_REPORT_SIZE] = {FEATURE_REPORT_ID};
    // Packet byte n becomes report byte n + 1, behind the report ID; the zeroed rest is sent as
    // well.
    if (packet && length > 0) std::memcpy(report + 1, packet, static_cast<size_t>(length));
    std::lock_guard lock(TransportMutex());
    return SendReport(report);
}

int ReadFeatureReport(std::uint8_t* answer) {
    std::lock_guard lock(TransportMutex());
    return GetAnswer(answer);
}

int SendCommand(int command, int sub, int offset, int length, const std::uint8_t* data) {
    // A packet that cannot fit is refused before it touches the shared state.
    if (length + COMMAND_HEADER_SIZE > COMMAND_PACKET_MAX) return 0;
    std::lock_guard lock(TransportMutex());
    std::memset(g_commandPacket, 0, sizeof g_commandPacket);
    g_commandPacket[0] = 0x00;
    g_commandPacket[1] = 0x01;
    g_commandPacket[2] = static_cast<std::uint8_t>(command);
    g_commandPacket[3] = ++g_commandSeq;
    g_commandPacket[4] = static_cast<std::uint8_t>(sub);
    // Low byte first: key slot 159 has offset 636 = 0x27C, sent as 7C 02.
    g_commandPacket[5] = static_cast<std::uint8_t>(offset & 0xFF);
    g_commandPacket[6] = static_cast<std::uint8_t>((offset >> 8) & 0xFF);
    g_commandPacket[7] = static_cast<std::uint8_t>(length);
    // With null data the length byte still goes out, which is how a read states the amount it
    // wants.
    if (data && length > 0) std::memcpy(g_commandPacket + COMMAND_HEADER_SIZE, data, static_cast<size_t>(length));
    return WriteFeatureReport(g_commandPacket, length + COMMAND_HEADER_SIZE);
}

int ReadCommand(int command, int sub, int offset, int length, std::uint8_t* data, bool bleShortcut) {
    const int wanted = length < 0 ? 0 : (length > COMMAND_DATA_MAX ? COMMAND_DATA_MAX : length);
    const int request = command | CMD_READ;
    std::lock_guard lock(TransportMutex());
    if (g_bleConnected.load() && bleShortcut) {
        SendCommand(request, sub, offset, length, nullptr);
        return READ_PENDING;
    }
    std::uint8_t answer[FEATURE_REPORT_SIZE];
    // When no try is answered, this takes at least 5 * (50 + 20) = 350 ms, and the lock keeps
    // other threads' transfers waiting throughout.
    for (int attempt = 0; attempt < READ_TRIES; ++attempt) {
        SendCommand(request, sub, offset, length, nullptr);
        // A failed Get counts as no answer, whatever the buffer held before.
        const bool got = !g_bleConnected.load() && GetAnswer(answer) != 0;
        if (got && answer[8] != 0) {
            if (data && wanted > 0) std::memcpy(data, answer + 9, static_cast<size_t>(wanted));
            return READ_ANSWERED;
        }
        Sleep(READ_RETRY_PAUSE_MS);
    }
    return 0;
}

int WriteKeyCode(int slot, const std::uint8_t* codes, int knob, int length) {
    return WriteKeyCode(slot, codes, knob, length, CurrentTransferDeviceKind());
}

int WriteKeyCode(int slot, const std::uint8_t* codes, int knob, int length, int deviceKind) {
    KeySlotTarget target{};
    // Knob position 0 and key 0 resolve to the same sub and offset, and only the command tells
    // them apart, so this test must match the knob ranges in KeySlotFor.
    const bool knobPosition = knob && ((slot >= 0 && slot <= 1) || (slot >= 10 && slot <= 11));
    if (!KeySlotFor(slot, knob, deviceKind, target)) return 0;
    return SendCommand(knobPosition ? CMD_KNOB_MAP : CMD_KEY_MAP, target.sub, target.offset, length, codes);
}

int WriteLedEffect(std::uint16_t value, std::uint8_t mode, const std::uint8_t effect[4],
                   const std::int32_t colours[LED_COLOUR_COUNT]) {
    std::uint8_t record[LED_RECORD_SIZE] = {mode, static_cast<std::uint8_t>(value & 0xFF),
                                            static_cast<std::uint8_t>(value >> 8)};
    SendCommand(CMD_LED, 0, 0, LED_RECORD_SIZE, record);
    const int m = mode & 0x3F;
    // Modes outside 1..8 have no effect record here, so 0 comes back after the first record alone.
    // For mode 3 the effect goes to offset 25 * 3 = 75: 4 effect bytes, then 7 colours of 3 bytes.
    if (m == 0 || m > 8) return 0;
    std::memset(record, 0, sizeof record);
    std::memcpy(record, effect, 4);
    for (int i = 0; i < LED_COLOUR_COUNT; ++i) PutWireColour(record + 4 + 3 * i, colours[i]);
    return SendCommand(CMD_LED, 0, LED_RECORD_SIZE * m, LED_RECORD_SIZE, record);
}

int ReadLedEffect(std::uint8_t& mode, std::uint16_t& value, std::uint8_t effect[4],
                  std::int32_t colours[LED_COLOUR_COUNT], std::uint8_t& stageMarker) {
    // The effect record of a mode is the one its write addresses (mode & 0x3F), so
    // a mode carrying the power-save bit reads back the record it wrote.
    std::lock_guard lock(TransportMutex());
    if (g_bleConnected.load()) {
        // Over Bluetooth LE the outputs other than stageMarker stay untouched, and the 1 returned
        // does not mean that they hold data. stageMarker is set before each request, so it already
        // names the stage when the answer comes in.
        stageMarker = 1;
        ReadCommand(CMD_LED, 0, 0, LED_RECORD_SIZE, nullptr);
        stageMarker = 2;
        ReadCommand(CMD_LED, 0, LED_RECORD_SIZE * (mode & 0x3F), LED_RECORD_SIZE, nullptr);
        return 1;
    }
    std::uint8_t data[LED_RECORD_SIZE];
    // bleShortcut is off so that a link coming up in between cannot yield READ_PENDING, which is
    // non-zero and would pass here as filled data. If this read fails, the caller's mode picks the
    // effect record.
    if (ReadCommand(CMD_LED, 0, 0, LED_RECORD_SIZE, data, false)) {
        mode = data[0];
        value = static_cast<std::uint16_t>(data[1] | (data[2] << 8));
    }
    if (!ReadCommand(CMD_LED, 0, LED_RECORD_SIZE * (mode & 0x3F), LED_RECORD_SIZE, data, false)) return 0;
    std::memcpy(effect, data, 4);
    for (int i = 0; i < LED_COLOUR_COUNT; ++i) colours[i] = GetWireColour(data + 4 + 3 * i);
    return 1;
}
