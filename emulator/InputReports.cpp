/*
 * Builds the 32-byte input reports that announce device events. Each builder starts from Blank,
 * which zeroes the buffer and sets the report id, then fills fixed positions and returns the bytes
 * without sending or storing them. Keyboard reports put their kind and the online flag in byte 1,
 * while the mouse report has just the online flag there.
 */
#include "emulator/Emulator.h"

namespace emulator {

using namespace proto;

namespace {

std::vector<std::uint8_t> Blank() {
    std::vector<std::uint8_t> r(kInputReportSize, 0);
    r[0] = kInputReportId;
    return r;
}

// Keyboard byte 1: report kind in bits 4..7, online in bit 0.
std::uint8_t KindByte(std::uint8_t kind, bool online) {
    // A knob report, kind 4, from an online keyboard gives 0x41.
    return static_cast<std::uint8_t>((kind << 4) | (online ? 1 : 0));
}

constexpr std::uint8_t kKindMatrix = 0;
constexpr std::uint8_t kKindProfile = 3;
constexpr std::uint8_t kKindKnob = 4;

} // namespace

std::vector<std::uint8_t> MouseReport(const MouseReportFields& f) {
    std::vector<std::uint8_t> r = Blank();
    r[1] = f.online ? 1 : 0;
    // Low byte first: buttons 0x0102 becomes 02 01.
    r[2] = static_cast<std::uint8_t>(f.buttons & 0xFF);
    r[3] = static_cast<std::uint8_t>(f.buttons >> 8);
    r[6] = f.profile;
    r[7] = f.reportRate;
    r[8] = f.dpiStage;
    r[9] = f.ledMode;
    return r;
}

std::vector<std::uint8_t> KeyboardMatrixReport(bool online, const std::array<std::uint8_t, 20>& rows) {
    std::vector<std::uint8_t> r = Blank();
    r[1] = KindByte(kKindMatrix, online);
    // The 20 rows fill bytes 2 to 21.
    for (std::size_t i = 0; i < rows.size(); ++i) r[2 + i] = rows[i];
    return r;
}

std::vector<std::uint8_t> KeyboardKeysReport(bool online, const std::vector<std::pair<int, int>>& keysDown) {
    std::array<std::uint8_t, 20> rows{};
    for (auto [row, column] : keysDown) {
        // Positions outside the matrix are skipped, which keeps the index and the shift in range.
        if (row < 0 || row >= 20 || column < 0 || column >= 8) continue;
        // OR lets keys share a row: columns 0 and 3 give 0x09.
        rows[static_cast<std::size_t>(row)] |= static_cast<std::uint8_t>(1u << column);
    }
    return KeyboardMatrixReport(online, rows);
}

std::vector<std::uint8_t> KeyboardKnobReport(bool online, int knob, bool up) {
    std::vector<std::uint8_t> r = Blank();
    r[1] = KindByte(kKindKnob, online);
    // Bit 7 is the direction, so knob 1 turned up is 0x81 and down is 0x01.
    r[2] = static_cast<std::uint8_t>((knob & 0x7F) | (up ? 0x80 : 0));
    return r;
}

std::vector<std::uint8_t> KeyboardProfileReport(bool online, std::uint8_t slot, std::uint8_t ledMode) {
    std::vector<std::uint8_t> r = Blank();
    r[1] = KindByte(kKindProfile, online);
    r[2] = 0;
    r[3] = slot;
    r[4] = ledMode;
    return r;
}

std::vector<std::uint8_t> KeyboardResetReport(bool online) {
    std::vector<std::uint8_t> r = Blank();
    r[1] = KindByte(kKindProfile, online);
    // Tells this report from a profile report, which has the same kind but 0 here.
    r[2] = 1;
    return r;
}

} // namespace emulator
