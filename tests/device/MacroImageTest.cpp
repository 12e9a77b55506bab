/*
 * Tests how a macro becomes a byte image and how that image reaches a device. The first half calls
 * EncodeMacroImage and SendMacroImage directly and compares exact bytes, with a callback standing
 * in for the transport and recording the chunks. The second half fills the global request block,
 * runs it against emulated devices and decodes the stored image back into events. An image is a
 * four-byte header followed by events of varying length, at most 512 bytes in total, sent in
 * chunks of up to 32 bytes.
 */
#include "DeviceFixture.h"

#include "device/DeviceRequest.h"
#include "device/MacroImage.h"
#include "macro/MacroTestData.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using macrotest::Event;
using macrotest::Record;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes Image(const MacroData& d) {
    Bytes out;
    // A refused macro fails the test here but still returns, so callers get whatever the encoder
    // left in the buffer.
    EXPECT_TRUE(EncodeMacroImage(d, out));
    return out;
}

// The event part of a one-event image, after checking the header.
Bytes EventBytes(const Event& e) {
    // 0x0102 has two different bytes, so the checks below prove that the low byte comes first.
    const Bytes image = Image(Record({e}, 0x0102));
    EXPECT_GE(image.size(), 4u);
    EXPECT_EQ(image[0], 0x02);
    EXPECT_EQ(image[1], 0x01);
    // The length field leaves out the header: a two-byte event gives a six-byte image and a length
    // of 2.
    EXPECT_EQ(image[2] | (image[3] << 8), static_cast<int>(image.size() - 4));
    return Bytes(image.begin() + 4, image.end());
}

// One chunk as the send callback saw it. The bytes are copied so that they can be compared after
// the upload has returned.
struct Sent {
    std::uint8_t sub;
    std::uint16_t offset;
    Bytes data;
};

} // namespace

// A key's second byte holds the delay in its low 7 bits and sets bit 7 for a release, so 10 ms up
// is 0x8A. Above 127 ms those bits stay at 0x7F, and a 0xFF marker plus the remainder follows as
// 24 bits, low byte first: 200 - 127 = 73 = 0x49.
TEST(MacroImage, EncodesEachEventKind) {
    struct Case {
        const char* what;
        Event event;
        Bytes bytes;
    };
    // Moves hold up to 255 ms in one byte, so 300 leaves 45 = 0x2D for the long form, while DPI
    // events have no short form and store the full 300 = 0x012C. Distances are limited to 32767
    // before the sign is applied: 40000 to the left becomes -32767, sent as 01 80. The remainder
    // of a long delay is capped at 0xFFFFFF.
    const Case cases[] = {
        {"key down, short delay", {0x04, 1, 10}, {0x04, 0x0A}},
        {"key up, short delay", {0x04, 2, 10}, {0x04, 0x8A}},
        {"key down, long delay", {0x04, 1, 200}, {0x04, 0x7F, 0xFF, 0x49, 0x00, 0x00}},
        {"key up, long delay", {0x04, 2, 200}, {0x04, 0xFF, 0xFF, 0x49, 0x00, 0x00}},
        {"key, 127 ms is short", {0x04, 1, 127}, {0x04, 0x7F}},
        {"key, 128 ms is long", {0x04, 1, 128}, {0x04, 0x7F, 0xFF, 0x01, 0x00, 0x00}},
        {"mouse button as device key", {0xE8, 1, 5}, {0xE8, 0x05}},
        {"DPI without delay", {0xFD, 9, 0, 3}, {0xFD, 0x03}},
        {"DPI with delay", {0xFD, 9, 300, 3}, {0xFD, 0x03, 0xFF, 0x2C, 0x01, 0x00}},
        {"move left up, short", {0xFE, 3, 8, 5, 3}, {0xFE, 0x08, 0xFB, 0xFF, 0xFD, 0xFF}},
        {"move left up, long", {0xFE, 3, 300, 5, 3}, {0xFE, 0xFF, 0xFB, 0xFF, 0xFD, 0xFF, 0xFF, 0x2D, 0x00, 0x00}},
        {"move left down", {0xFE, 4, 8, 5, 3}, {0xFE, 0x08, 0xFB, 0xFF, 0x03, 0x00}},
        {"move right up", {0xFE, 5, 255, 5, 3}, {0xFE, 0xFF, 0x05, 0x00, 0xFD, 0xFF}},
        {"move right down, 256 ms is long", {0xFE, 6, 256, 5, 3}, {0xFE, 0xFF, 0x05, 0x00, 0x03, 0x00, 0xFF, 0x01, 0x00, 0x00}},
        {"move beyond the signed range keeps its direction", {0xFE, 3, 0, 40000, 0}, {0xFE, 0x00, 0x01, 0x80, 0x00, 0x00}},
        {"delay beyond 24 bits is held", {0x04, 1, 0x2000000}, {0x04, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"other kind first takes one byte", {0x00, 0, 500}, {0x00}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EventBytes(c.event), c.bytes) << c.what;
}

TEST(MacroImage, OtherKindsTakeThePreviousEventsLength) {
    // The events with codes 0xF9 and 0xFA have no encoding of their own here. They become their
    // code followed by zeros up to the size of the event before.
    const Bytes image = Image(Record({{0x04, 1, 200}, {0xF9, 13, 0, 1}, {0xFE, 6, 300, 1, 1}, {0xFA, 0, 0}}));
    // 32 is 6 + 6 + 10 + 10: the key's long form, its copy in length, the move's long form and a
    // copy of that length.
    const Bytes expected = {0x01, 0x00, 32, 0x00,
                            0x04, 0x7F, 0xFF, 0x49, 0x00, 0x00,
                            0xF9, 0, 0, 0, 0, 0,
                            0xFE, 0xFF, 0x01, 0x00, 0x01, 0x00, 0xFF, 0x2D, 0x00, 0x00,
                            0xFA, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(image, expected);
}

TEST(MacroImage, EmptyRecordIsOneFourBytePacket) {
    std::vector<Sent> sent;
    // The callback's return value is the transport's result, where 1 means sent. The macro number,
    // 7 here, arrives as the sub code.
    const int result = SendMacroImage(Record({}, 0x0305), 7, [&](std::uint8_t sub, std::uint16_t off, const std::uint8_t* p, int n) {
        sent.push_back({sub, off, Bytes(p, p + n)});
        return 1;
    });
    EXPECT_EQ(result, 1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].sub, 7);
    EXPECT_EQ(sent[0].offset, 0);
    EXPECT_EQ(sent[0].data, (Bytes{0x05, 0x03, 0x00, 0x00}));
}

TEST(MacroImage, SizeLimitIs512Bytes) {
    // 254 two-byte keys make 512 bytes; a one-byte event in front makes 513.
    MacroData fits = macrotest::Repeated({0x04, 1, 10}, 254);
    std::vector<Sent> sent;
    auto record = [&](std::uint8_t sub, std::uint16_t off, const std::uint8_t* p, int n) {
        sent.push_back({sub, off, Bytes(p, p + n)});
        return 1;
    };
    EXPECT_EQ(SendMacroImage(fits, 1, record), 1);
    // 512 / 32 = 16 full chunks, with no empty one after them.
    ASSERT_EQ(sent.size(), 16u);
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].offset, i * 32);
        EXPECT_EQ(sent[i].data.size(), 32u);
    }
    EXPECT_EQ(sent[0].data[2] | (sent[0].data[3] << 8), 508);

    MacroData tooLong = macrotest::Repeated({0x04, 1, 10}, 255);
    tooLong.macVal[0] = 0x00;
    sent.clear();
    Bytes image;
    EXPECT_FALSE(EncodeMacroImage(tooLong, image));
    // -1 tells a macro that is too long from a failed transfer, which gives 0. The size is settled
    // before the first chunk goes out, so a device is not left with half a macro.
    EXPECT_EQ(SendMacroImage(tooLong, 1, record), -1);
    EXPECT_TRUE(sent.empty());
}

TEST(MacroImage, LastChunkHoldsTheRemainder) {
    std::vector<Sent> sent;
    SendMacroImage(macrotest::Repeated({0x04, 1, 10}, 48), 2, [&](std::uint8_t sub, std::uint16_t off, const std::uint8_t* p, int n) {
        sent.push_back({sub, off, Bytes(p, p + n)});
        return 1;
    });
    // 4 header bytes and 48 * 2 event bytes: three chunks of 32, then 4 bytes at offset 96. The
    // last chunk is not padded.
    ASSERT_EQ(sent.size(), 4u);   // 100 bytes
    EXPECT_EQ(sent[3].offset, 96);
    EXPECT_EQ(sent[3].data.size(), 4u);
}

TEST(MacroImage, FailedChunkFailsTheUpload) {
    int calls = 0;
    // 204 bytes would need 7 chunks. The second one reports failure, and the upload ends there
    // without a retry.
    const int result = SendMacroImage(macrotest::Repeated({0x04, 1, 10}, 100), 1,
                                      [&](std::uint8_t, std::uint16_t, const std::uint8_t*, int) { return ++calls == 2 ? 0 : 1; });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(calls, 2);
}

TEST(MacroImage, CountPastTheArraysStopsAtThem) {
    MacroData d = macrotest::Repeated({0x04, 1, 10}, 500);
    // The count now claims far more events than the arrays hold, so the encoder has to limit it
    // before it reads.
    d.num = 60000;
    Bytes image;
    EXPECT_FALSE(EncodeMacroImage(d, image));   // 1004 bytes; nothing read past event 499
    EXPECT_TRUE(image.empty());
}

// Uploads through the request block and the transport into the emulated devices.
namespace {

using namespace devicetest;

// Reads a device image back into events (keys, DPI and moves), as the firmware does.
std::vector<Event> DecodeImage(const Bytes& image) {
    std::vector<Event> events;
    auto u24 = [&](std::size_t at) { return static_cast<std::uint32_t>(image[at] | (image[at + 1] << 8) | (image[at + 2] << 16)); };
    // The cast to 16 bits restores the sign: FB FF is 0xFFFB, which becomes -5.
    auto s16 = [&](std::size_t at) { return static_cast<std::int16_t>(image[at] | (image[at + 1] << 8)); };
    std::size_t i = 4;
    while (i < image.size()) {
        const std::uint8_t code = image.at(i);
        Event e{code, 0, 0};
        if (code == MACRO_DEVICE_DPI) {
            e.state = MACRO_STATE_DPI_SET;
            e.x = image.at(i + 1);
            i += 2;
            // A 0xFF here is the long-delay marker and not the next event's code. Reading images
            // this way relies on no event having the code 0xFF.
            if (i < image.size() && image[i] == 0xFF) {
                e.delay = u24(i + 1);
                i += 4;
            }
        } else if (code == MACRO_DEVICE_MOVE) {
            const int x = s16(i + 2), y = s16(i + 4);
            // The direction survives only in the signs, and zero counts as positive. A left-up
            // move with x = 0 would come back as state 5, so macros for this round trip need
            // non-zero distances towards left or up.
            e.state = x < 0 ? (y < 0 ? 3 : 4) : (y < 0 ? 5 : 6);
            e.x = static_cast<std::uint16_t>(std::abs(x));
            e.y = static_cast<std::uint16_t>(std::abs(y));
            e.delay = image.at(i + 1);
            i += 6;
            // A delay byte of 0xFF alone means exactly 255 ms; the remainder is added only when
            // the marker follows.
            if (e.delay == 0xFF && i < image.size() && image[i] == 0xFF) {
                e.delay = 255 + u24(i + 1);
                i += 4;
            }
        } else {
            const std::uint8_t b = image.at(i + 1);
            e.state = (b & 0x80) ? MACRO_STATE_UP : MACRO_STATE_DOWN;
            e.delay = b & 0x7F;
            i += 2;
            // The same rule for keys: 0x7F alone is 127 ms, and with a marker and a remainder of 1
            // it is 128.
            if (e.delay == 0x7F && i < image.size() && image[i] == 0xFF) {
                e.delay = 127 + u24(i + 1);
                i += 4;
            }
        }
        events.push_back(e);
    }
    return events;
}

MacroData ForDevice(MacroData d) {
    // EventCount, not num, bounds the loop, which keeps it inside the arrays when num is too
    // large.
    for (int i = 0; i < d.EventCount(); ++i)
        d.macVal[i] = MacroDeviceCode(d.macVal[i]);
    return d;
}

// Drives macro uploads through the global request blocks, which outlive a single test and are
// therefore reset in SetUp. Upload returns the request's result: 1 for sent, 0 for refused or
// failed, -1 for too long.
class MacroUpload : public EmulatedDevices {
protected:
    void SetUp() override {
        EmulatedDevices::SetUp();
        g_keyboardRequest = DeviceRequest{};
        g_mouseRequest = DeviceRequest{};
    }
    int Upload(int slot, int index, int knob, std::uint8_t number, const MacroData& stored) {
        DeviceRequest& r = slot == REQUEST_SLOT_KEYBOARD ? g_keyboardRequest : g_mouseRequest;
        r.type = REQ_MACRO;
        r.sub = number;
        r.macroIndex = static_cast<std::uint16_t>(index);
        r.macroKnob = knob;
        // The request takes device codes, so the stored codes are translated first. The expected
        // events in the read-back test get the same translation.
        r.macro = ForDevice(stored);
        return WriteDeviceRequest(slot, 0);
    }
    std::size_t MacroPackets(int id) {
        std::size_t n = 0;
        // Counts attempts, including failed ones, and leaves out packets with other commands.
        for (const auto& p : emu.Trace(id))
            n += p.transfer == emulator::Transfer::SetFeature && p.Command() == CMD_MACRO;
        return n;
    }
};

} // namespace

TEST_F(MacroUpload, DeviceReadsBackTheEventsOfTheMacro) {
    UseDevice(keyboard);
    std::vector<Event> events;
    // The delays sit on both sides of the limits, such as 127 and 128 for the button, so short and
    // long forms follow one another.
    MacroData stored = Record({{0x04, 1, 10}, {0x04, 2, 200}, {0xF1, 1, 127}, {0xF1, 2, 128},
                               {0xF8, 9, 0, 3}, {0xF8, 9, 300, 5}, {0xF6, 3, 8, 5, 3}, {0xF6, 6, 3000, 400, 2}}, 3);
    for (int i = 0; i < 40; ++i) {   // past one chunk, and an end in the middle of one
        stored.macVal[stored.num] = static_cast<std::uint8_t>(0x04 + i);
        stored.macSta[stored.num] = static_cast<std::uint8_t>(1 + i % 2);
        stored.macDly[stored.num] = static_cast<std::uint32_t>(i * 9);
        ++stored.num;
    }
    ASSERT_EQ(Upload(REQUEST_SLOT_KEYBOARD, 20, 0, 4, stored), 1);

    const Bytes image = emu.Snapshot(keyboard).Current().MacroImage(4);
    ASSERT_FALSE(image.empty());
    EXPECT_EQ(image[0] | (image[1] << 8), 3);
    const MacroData device = ForDevice(stored);
    std::vector<Event> expected;
    for (int i = 0; i < device.num; ++i)
        expected.push_back({device.macVal[i], device.macSta[i], device.macDly[i], device.extVal[i][0], device.extVal[i][1]});
    // The image has no field for the state of a DPI event. The decoder fills in a fixed one, so
    // the expectation must use it too.
    for (Event& e : expected) {
        if (e.code == MACRO_DEVICE_DPI)
            e.state = MACRO_STATE_DPI_SET;
    }
    EXPECT_EQ(DecodeImage(image), expected);
    // Rounded up to whole chunks: 100 bytes would count as 4.
    EXPECT_EQ(MacroPackets(keyboard), (image.size() + 31) / 32);
}

TEST_F(MacroUpload, RefusedUploadsSendNothingOrStop) {
    UseDevice(mouse);
    const MacroData macro = Record({{0x04, 1, 10}});
    EXPECT_EQ(Upload(REQUEST_SLOT_MOUSE, 16, 0, 1, macro), 0);   // no such mouse button
    EXPECT_EQ(MacroPackets(mouse), 0u);
    EXPECT_EQ(Upload(REQUEST_SLOT_MOUSE, 11, 1, 1, macro), 1);   // a knob index counts as 1
    // 90 keys in the six-byte long form need 544 bytes with the header. The count below stays at
    // the 1 packet of the upload before.
    EXPECT_EQ(Upload(REQUEST_SLOT_MOUSE, 3, 0, 2, macrotest::Repeated({0x04, 1, 200}, 90)), -1);
    EXPECT_EQ(MacroPackets(mouse), 1u);

    emulator::Faults faults;
    faults.failSetFeature = true;
    emu.SetFaults(mouse, faults);
    emu.ClearTrace(mouse);
    // The image has 204 bytes, but the first packet fails, so just that one attempt is in the
    // trace.
    EXPECT_EQ(Upload(REQUEST_SLOT_MOUSE, 2, 0, 3, macrotest::Repeated({0x04, 1, 10}, 100)), 0);
    EXPECT_EQ(MacroPackets(mouse), 1u);
}
