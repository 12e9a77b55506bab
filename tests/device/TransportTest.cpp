/*
 * Exercises the command transport against an emulated keyboard and mouse and checks the packets
 * that arrive. The emulator's trace gives the order and content of transfers, its faults force
 * retries, and a fake clock adds up the pauses, so the timing is checked as exact sums. A command
 * travels as one feature report; a read sends its request and then fetches the answer. One test
 * replaces USB with a fake Bluetooth link, and the last one lets two threads compete for the
 * device.
 */
#include "DeviceFixture.h"

#include <cstring>
#include <optional>
#include <thread>

using namespace devicetest;
using emulator::Packet;
using emulator::Transfer;

namespace {

// Keeps the order of the trace, so an index into the result is the order of sending.
std::vector<Packet> Sets(const std::vector<Packet>& trace) {
    std::vector<Packet> out;
    for (const Packet& p : trace) {
        if (p.transfer == Transfer::SetFeature) out.push_back(p);
    }
    return out;
}

size_t Gets(const std::vector<Packet>& trace) {
    size_t n = 0;
    for (const Packet& p : trace) n += p.transfer == Transfer::GetFeature;
    return n;
}

class TransportTest : public EmulatedDevices {};

} // namespace

TEST_F(TransportTest, ThirtyTwoDataBytesFillOnePacketAndThirtyThreeAreRefusedWithoutPause) {
    UseDevice(keyboard);
    // One byte more than a packet holds, so the same buffer serves the accepted and the refused
    // call.
    std::vector<std::uint8_t> data(33, 0x02);

    EXPECT_EQ(1, SendCommand(CMD_KEY_MAP, 0, 0, 32, data.data()));
    const auto sets = Sets(emu.Trace(keyboard));
    ASSERT_EQ(1u, sets.size());
    // Report id plus a 40-byte packet: 8 header bytes and 32 data bytes.
    EXPECT_EQ(41u, sets[0].bytes.size());
    EXPECT_EQ(32, sets[0].Length());
    EXPECT_FALSE(sets[0].rejected);
    // A report that goes out costs one 50 ms pause.
    EXPECT_EQ(50u, clock->TotalSleptMs());

    emu.ClearTrace(keyboard);
    const auto sleeps = clock->SleepCount();
    EXPECT_EQ(0, SendCommand(CMD_KEY_MAP, 0, 0, 33, data.data()));
    std::uint8_t packet[41] = {0x00, 0x01};
    // Writing these 41 bytes directly is refused too. Neither refusal reaches the device or
    // sleeps, as the trace and the sleep count show.
    EXPECT_EQ(0, WriteFeatureReport(packet, 41));
    EXPECT_TRUE(emu.Trace(keyboard).empty());
    EXPECT_EQ(sleeps, clock->SleepCount());
}

TEST_F(TransportTest, SequenceNumberStartsAtOneAndWraps) {
    UseDevice(keyboard);
    const std::uint8_t rate = 1;
    // 256 sends are the smallest number that shows the wrap: the 255th packet carries 255 and the
    // 256th carries 0, not 1.
    for (int i = 0; i < 256; ++i) SendCommand(CMD_REPORT_RATE, 0, 0, 1, &rate);
    const auto sets = Sets(emu.Trace(keyboard));
    ASSERT_EQ(256u, sets.size());
    EXPECT_EQ(1, sets[0].Sequence());
    EXPECT_EQ(255, sets[254].Sequence());
    EXPECT_EQ(0, sets[255].Sequence());
    const Packet& p = sets[0];
    EXPECT_EQ(0x00, p.bytes[1]);
    EXPECT_EQ(0x01, p.bytes[2]);
    EXPECT_EQ(CMD_REPORT_RATE, p.Command());
}

TEST_F(TransportTest, ReadTriesFiveTimesTwentyMillisecondsApart) {
    UseDevice(keyboard);
    struct Case {
        // How many answers of length zero come before a real one.
        int zeroAnswers;     // -1: never answers
        bool getFails;
        int result;
        size_t sends;
        std::uint64_t sleptMs;
    };
    // A try costs 50 ms for the send, and a failed one 20 ms more. Two empty answers make 3 * 50 +
    // 2 * 20 = 190 ms. When the read gives up, the fifth try is followed by its 20 ms as well,
    // giving 350.
    const Case cases[] = {
        {0, false, 1, 1, 50},
        {2, false, 1, 3, 3 * 50 + 2 * 20},
        {4, false, 1, 5, 5 * 50 + 4 * 20},
        {-1, false, 0, 5, 5 * 50 + 5 * 20},
        {0, true, 0, 5, 5 * 50 + 5 * 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "zero answers " << c.zeroAnswers << " get fails " << c.getFails);
        emu.Modify(keyboard, [](emulator::DeviceState& s) { s.Current().reportRate = 4; });
        emulator::Faults f;
        f.zeroLengthAnswers = c.zeroAnswers;
        f.noAnswer = c.getFails;
        emu.SetFaults(keyboard, f);
        emu.ClearTrace(keyboard);
        const auto sleptBefore = clock->TotalSleptMs();
        // Differs from the device's 4, so a failed read can be seen to leave the output as it was.
        std::uint8_t value = 0xEE;

        EXPECT_EQ(c.result, ReadCommand(CMD_REPORT_RATE, 0, 0, 1, &value));
        const auto trace = emu.Trace(keyboard);
        EXPECT_EQ(c.sends, Sets(trace).size());
        // The request is sent again before another fetch, so both counts rise together, also when
        // the fetch fails.
        EXPECT_EQ(c.sends, Gets(trace));
        EXPECT_EQ(c.sleptMs, clock->TotalSleptMs() - sleptBefore);
        EXPECT_EQ(c.result ? 4 : 0xEE, value);
        for (const Packet& p : Sets(trace)) EXPECT_EQ(CMD_REPORT_RATE | CMD_READ, p.Command());
    }
}

TEST_F(TransportTest, KeySlotsMapToSubCodeAndOffsetByDeviceKind) {
    UseDevice(keyboard);
    struct Case {
        int kind;
        int slot;
        int knob;
        std::optional<std::array<int, 3>> packet;   // command, sub, offset
    };
    // A slot takes four bytes. Keyboards have 160 slots per sub code, so slot 159 lies at 636 and
    // slot 160 starts sub code 1; mice end at slot 15. With the knob flag, slot 11 splits into sub
    // code 1 and entry 1 at offset 4, whatever the kind, but slot 5 is no knob slot and is written
    // as key 5 at offset 20.
    const Case cases[] = {
        {DEVTYPE_KEYBOARD, 159, 0, {{CMD_KEY_MAP, 0, 636}}},
        {DEVTYPE_KEYBOARD, 160, 0, {{CMD_KEY_MAP, 1, 0}}},
        {DEVTYPE_KEYBOARD, 319, 0, {{CMD_KEY_MAP, 1, 636}}},
        {DEVTYPE_KEYBOARD, 320, 0, std::nullopt},
        {DEVTYPE_KEYBOARD, -1, 0, std::nullopt},
        {DEVTYPE_MOUSE, 15, 0, {{CMD_KEY_MAP, 0, 60}}},
        {DEVTYPE_MOUSE, 16, 0, std::nullopt},
        {0, 3, 0, std::nullopt},
        {DEVTYPE_KEYBOARD, 1, 1, {{CMD_KNOB_MAP, 0, 4}}},
        {DEVTYPE_KEYBOARD, 11, 1, {{CMD_KNOB_MAP, 1, 4}}},
        {0, 10, 1, {{CMD_KNOB_MAP, 1, 0}}},
        {DEVTYPE_KEYBOARD, 5, 1, {{CMD_KEY_MAP, 0, 20}}},
    };
    const std::uint8_t code[4] = {0x02, 0x04, 0, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " slot " << c.slot << " knob " << c.knob);
        emu.ClearTrace(keyboard);
        // The keyboard stays open throughout. The limits follow the kind passed in, not the device
        // that is connected.
        const int result = WriteKeyCode(c.slot, code, c.knob, 4, c.kind);
        const auto sets = Sets(emu.Trace(keyboard));
        if (!c.packet) {
            // A slot out of range must be refused before sending, since its offset could fall on
            // another key's entry.
            EXPECT_EQ(0, result);
            EXPECT_TRUE(sets.empty());
            continue;
        }
        EXPECT_EQ(1, result);
        ASSERT_EQ(1u, sets.size());
        EXPECT_EQ((*c.packet)[0], sets[0].Command());
        EXPECT_EQ((*c.packet)[1], sets[0].Sub());
        EXPECT_EQ((*c.packet)[2], sets[0].Offset());
        EXPECT_EQ(std::vector<std::uint8_t>(code, code + 4), sets[0].Data());
    }
}

TEST_F(TransportTest, LedWriteSendsRecordZeroThenTheModesRecord) {
    UseDevice(mouse);
    const std::uint8_t effect[4] = {3, 1, 2, 0x7F};
    const std::int32_t colours[7] = {0x112233, 0, 0, 0, 0, 0, 0x00FF00};
    struct Case {
        std::uint8_t mode;
        int result;
        int secondOffset;   // 0: record 0 only
    };
    // The low bits of the mode choose the record, and records are 25 bytes apart: 0x84 and 0xC4
    // both give record 4 at offset 100. Modes 0xC0 and 0x89 have no record to write, so the call
    // returns 0, although record 0 has already been sent.
    for (const Case& c : {Case{0x84, 1, 100}, Case{0xC4, 1, 100}, Case{0xC0, 0, 0}, Case{0x89, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode));
        emu.ClearTrace(mouse);
        EXPECT_EQ(c.result, WriteLedEffect(0x0208, c.mode, effect, colours));
        const auto sets = Sets(emu.Trace(mouse));
        ASSERT_EQ(c.secondOffset ? 2u : 1u, sets.size());
        EXPECT_EQ(0, sets[0].Offset());
        const auto first = sets[0].Data();
        // Record 0 begins with the mode, then the value with its low byte first: 0x0208 travels as
        // 08 02.
        EXPECT_EQ((std::vector<std::uint8_t>{c.mode, 0x08, 0x02}), std::vector<std::uint8_t>(first.begin(), first.begin() + 3));
        if (c.secondOffset) {
            EXPECT_EQ(c.secondOffset, sets[1].Offset());
        }
    }
    // Colours travel as bytes 1, 0, 2 of the integer.
    const auto record = emu.Snapshot(mouse).Current().LedRecord(4);
    // 0x112233 is stored as 22 33 11. The two refused modes at the end of the loop have not
    // changed record 4.
    EXPECT_EQ((std::vector<std::uint8_t>{3, 1, 2, 0x7F, 0x22, 0x33, 0x11}), std::vector<std::uint8_t>(record.begin(), record.begin() + 7));
}

TEST_F(TransportTest, LedReadTakesTheSecondRecordFromTheModeJustRead) {
    UseDevice(keyboard);
    const std::uint8_t effect[4] = {4, 0, 1, 0x03};
    const std::int32_t colours[7] = {0x00AABBCC, 0x00010203, 0, 0, 0, 0, 0};
    ASSERT_EQ(1, WriteLedEffect(0x0004, 0x83, effect, colours));

    // The starting mode is deliberately wrong. Choosing the record by it would give offset 25,
    // while the mode read from the device, 0x83, gives 3 * 25 = 75.
    std::uint8_t mode = 0x81, marker = 0, readEffect[4] = {};
    std::uint16_t value = 0;
    std::int32_t readColours[7] = {};
    emu.ClearTrace(keyboard);
    EXPECT_EQ(1, ReadLedEffect(mode, value, readEffect, readColours, marker));
    EXPECT_EQ(0x83, mode);
    EXPECT_EQ(0x0004, value);
    EXPECT_EQ(0, std::memcmp(effect, readEffect, 4));
    EXPECT_EQ(0x00AABBCC, readColours[0]);
    EXPECT_EQ(0x00010203, readColours[1]);
    const auto sets = Sets(emu.Trace(keyboard));
    // One request for record 0, which brings the mode, and one for the record that the mode points
    // to.
    ASSERT_EQ(2u, sets.size());
    EXPECT_EQ(75, sets[1].Offset());
}

TEST_F(TransportTest, OverBluetoothReportsTravelAsLowerCaseText) {
    UseDevice(keyboard);
    FakeBleLink ble;
    SetBleLink(&ble);
    g_bleConnected = 1;
    const std::uint8_t data[2] = {0xAB, 0x0C};

    EXPECT_EQ(1, SendCommand(CMD_CONFIG, 3, 0, 2, data));
    ASSERT_EQ(1u, ble.sent.size());
    const std::string& text = ble.sent[0];
    // 41 bytes at three characters, two hex digits and a space, which also explains the space at
    // the end.
    EXPECT_EQ(123u, text.size());
    // The text starts with the report id. Sub code 3 is the sixth byte, the length 2 is the ninth,
    // and the data follows it.
    EXPECT_EQ("06 00 01 02 01 03 00 00 02 ab 0c 00 ", text.substr(0, 36));
    EXPECT_EQ(' ', text.back());
    EXPECT_TRUE(emu.Trace(keyboard).empty());

    // A read sends once and leaves the answer to the notification.
    EXPECT_EQ(READ_PENDING, ReadCommand(CMD_STATUS, 0, 0, 3, nullptr));
    EXPECT_EQ(2u, ble.sent.size());

    ble.sendHresult = E_FAIL;
    EXPECT_EQ(0, SendCommand(CMD_CONFIG, 3, 0, 2, data));
    // With no link set while the connection flag is still 1, the send fails and does not fall back
    // to USB.
    SetBleLink(nullptr);
    EXPECT_EQ(0, SendCommand(CMD_CONFIG, 3, 0, 2, data));
    // The two reports that were sent, the one the link refused and the one without a link.
    EXPECT_EQ(4u * 50, clock->TotalSleptMs());   // every report paused, sent or not
}

TEST_F(TransportTest, RemovedDeviceFailsTransfersWithoutTouchingAClosedHandle) {
    UseDevice(keyboard);
    emu.Unplug(keyboard);
    const std::uint8_t rate = 1;
    // The read below repeats this check on the path that also fetches an answer.
    EXPECT_EQ(0, SendCommand(CMD_REPORT_RATE, 0, 0, 1, &rate));
    std::uint8_t value = 0;
    EXPECT_EQ(0, ReadCommand(CMD_REPORT_RATE, 0, 0, 1, &value));
}

TEST_F(TransportTest, ConcurrentTransfersNeverSplitARead) {
    UseDevice(keyboard);
    std::thread writer([] {
        const std::uint8_t rate = 2;
        for (int i = 0; i < 50; ++i) SendCommand(CMD_REPORT_RATE, 0, 0, 1, &rate);
    });
    int answered = 0;
    for (int i = 0; i < 50; ++i) {
        std::uint8_t status[3];
        // An answer that arrived for the writer's command would make the read retry or fail, so
        // both this count and the trace length would be off.
        answered += ReadCommand(CMD_STATUS, 0, 0, 3, status) == READ_ANSWERED;
    }
    writer.join();
    EXPECT_EQ(50, answered);
    const auto trace = emu.Trace(keyboard);
    // 50 packets from the writer and 50 reads of two transfers. More would mean that a read had to
    // be repeated.
    ASSERT_EQ(150u, trace.size());
    for (size_t i = 0; i < trace.size(); ++i) {
        if (trace[i].transfer != Transfer::GetFeature) continue;
        ASSERT_GT(i, 0u);
        // The transfer just before a fetch must be the read request itself. A write in between
        // would show that the lock does not cover the whole read.
        EXPECT_EQ(CMD_STATUS | CMD_READ, trace[i - 1].Command()) << "get at " << i;
    }
}
