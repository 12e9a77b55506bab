/*
 * Builds the byte image of a recorded macro and sends it to the device in chunks. The image is a
 * header with the repeat value and the event length, followed by events whose size depends on
 * their kind and delay. WriteMacro hands the record to SendMacroImage, which encodes all of it
 * before the first chunk goes out, so a macro that is too large sends nothing.
 */
#include "device/MacroImage.h"

#include "device/Transport.h"

#include <algorithm>

namespace {

void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Longer delays than 24 bits can carry are held at the maximum rather than wrapped.
void Put24(std::vector<std::uint8_t>& out, std::uint32_t v) {
    v = std::min<std::uint32_t>(v, 0xFFFFFF);
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 16) & 0xFF));
}

// The record holds distances; the direction is in the state. Amounts above the
// signed range are held at its end so that a long move never turns around.
std::uint16_t SignedAmount(std::uint16_t amount, bool negative) {
    // A plain cast would turn 40000 into -25536. Held at the limit, a negative 40000 becomes
    // -32767, which Put16 stores as 0x01 0x80.
    const int v = std::min<int>(amount, 32767);
    return static_cast<std::uint16_t>(static_cast<std::int16_t>(negative ? -v : v));
}

} // namespace

std::uint8_t MacroDeviceCode(std::uint8_t recordCode) {
    switch (recordCode) {
    case MACRO_CODE_MOUSE_LEFT: return MACRO_DEVICE_MOUSE_LEFT;
    case MACRO_CODE_MOUSE_MIDDLE: return MACRO_DEVICE_MOUSE_MIDDLE;
    case MACRO_CODE_MOUSE_RIGHT: return MACRO_DEVICE_MOUSE_RIGHT;
    case MACRO_CODE_MOUSE_BUTTON4: return MACRO_DEVICE_MOUSE_BUTTON4;
    case MACRO_CODE_MOUSE_BUTTON5: return MACRO_DEVICE_MOUSE_BUTTON5;
    case MACRO_CODE_MOUSE_MOVE: return MACRO_DEVICE_MOVE;
    case MACRO_CODE_DPI: return MACRO_DEVICE_DPI;
    default: return recordCode;
    }
}

// Works on a copy, so the caller's record keeps its own codes. EncodeMacroImage tests for the
// device's move and DPI codes, so this conversion has to come before it; WriteMacro does not do
// it.
MacroData ConvertMacroForDevice(const MacroData& data) {
    MacroData out = data;
    for (int i = 0; i < out.EventCount(); ++i) out.macVal[static_cast<size_t>(i)] = MacroDeviceCode(out.macVal[static_cast<size_t>(i)]);
    return out;
}

std::uint8_t MacroRepeatMode(std::uint8_t rptType) {
    return MacroCycleModeOf(rptType);
}

bool EncodeMacroImage(const MacroData& record, std::vector<std::uint8_t>& out) {
    out.clear();
    out.reserve(MACRO_IMAGE_MAX);
    Put16(out, record.macRpt);
    Put16(out, 0);   // event length, filled in at the end
    std::size_t previous = 1;
    for (int i = 0; i < record.EventCount(); ++i) {
        const std::uint8_t code = record.macVal[i];
        const std::uint8_t state = record.macSta[i];
        const std::uint32_t delay = record.macDly[i];
        const std::size_t start = out.size();
        if (IsMacroKeyCode(code)) {
            // The top bit of the delay byte marks a release, leaving seven bits for the delay. A
            // release with delay 100 stores 0xE4; with 300 it stores 0xFF, then 0xFF and the
            // remaining 173 as 0xAD 0x00 0x00.
            const std::uint8_t up = state == MACRO_STATE_DOWN ? 0x00 : 0x80;
            out.push_back(code);
            if (delay <= 127) {
                out.push_back(static_cast<std::uint8_t>(delay | up));
            } else {
                out.push_back(static_cast<std::uint8_t>(0x7F | up));
                out.push_back(0xFF);
                Put24(out, delay - 127);
            }
        } else if (code == MACRO_DEVICE_DPI) {
            out.push_back(code);
            out.push_back(static_cast<std::uint8_t>(record.extVal[i][0] & 0xFF));
            // This form has no short delay byte, so the event takes 2 bytes without a delay and 6
            // with one.
            if (delay != 0) {
                out.push_back(0xFF);
                Put24(out, delay);
            }
        } else if (code == MACRO_DEVICE_MOVE) {
            const bool negX = state == MACRO_STATE_MOVE_LEFT_UP || state == MACRO_STATE_MOVE_LEFT_DOWN;
            const bool negY = state == MACRO_STATE_MOVE_LEFT_UP || state == MACRO_STATE_MOVE_RIGHT_UP;
            out.push_back(code);
            // Here the whole byte carries the delay, and any excess follows the two distances: 300
            // gives 0xFF now and 45 in the 24-bit tail.
            out.push_back(static_cast<std::uint8_t>(delay <= 255 ? delay : 0xFF));
            Put16(out, SignedAmount(record.extVal[i][0], negX));
            Put16(out, SignedAmount(record.extVal[i][1], negY));
            if (delay > 255) {
                out.push_back(0xFF);
                Put24(out, delay - 255);
            }
        } else {
            // Kinds the device image has no form for keep the previous event's length.
            out.push_back(code);
            // previous is at least 1, so the resize cannot cut off the code just pushed; after a
            // 6-byte event this one becomes its code and five zeros.
            out.resize(start + previous, 0);
        }
        previous = out.size() - start;
        if (out.size() > static_cast<std::size_t>(MACRO_IMAGE_MAX)) {
            out.clear();
            return false;
        }
    }
    const std::uint16_t length = static_cast<std::uint16_t>(out.size() - MACRO_IMAGE_HEADER);
    out[2] = static_cast<std::uint8_t>(length & 0xFF);
    out[3] = static_cast<std::uint8_t>(length >> 8);
    return true;
}

// Returns -1 when the image would be too large, 0 at the first chunk that fails, with earlier
// chunks already sent, and otherwise the last chunk's result. The header is in the image even
// without events, so there is something to send.
int SendMacroImage(const MacroData& record, std::uint8_t sub, const MacroChunkSender& send) {
    std::vector<std::uint8_t> image;
    if (!EncodeMacroImage(record, image))
        return -1;
    int result = 0;
    for (std::size_t offset = 0; offset < image.size(); offset += MACRO_IMAGE_CHUNK) {
        const int length = static_cast<int>(std::min<std::size_t>(MACRO_IMAGE_CHUNK, image.size() - offset));
        result = send(sub, static_cast<std::uint16_t>(offset), image.data() + offset, length);
        if (result <= 0)
            return 0;
    }
    return result;
}

int WriteMacro(int index, std::uint8_t sub, const MacroData& record, int knobFlag, bool mouseSide) {
    if (knobFlag && (index == 10 || index == 11))
        index -= 10;
    if (mouseSide && (index < 0 || index > 15))
        return 0;
    return SendMacroImage(record, sub, [](std::uint8_t s, std::uint16_t offset, const std::uint8_t* data, int length) {
        return SendCommand(CMD_MACRO, s, offset, length, data);
    });
}
