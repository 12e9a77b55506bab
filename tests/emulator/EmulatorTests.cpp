/*
 * Exercises an emulated keyboard and mouse through the HID interface that a host would use, and
 * checks the answers against the emulator's own record. Helpers build 41-byte command reports;
 * SetFeatureReport delivers them, a read prepares an answer, and GetFeatureReport collects it
 * once. Snapshot then shows the device state and Trace the transfers, including the rejected ones.
 * The fixture shares one emulator with both devices, which must be added and plugged before a
 * handle can be opened. Later tests cover input reports, removal, faults, lifetime, installation
 * and wireless receivers.
 */
#include "emulator/Emulator.h"

#include "platform/Clock.h"
#include "platform/Window.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <thread>

using namespace emulator;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Lays out a command: report id 6, header 00 01, command, sequence, sub-code, offset with the low
// byte first, length, then data from byte 9. Offset 636 is 0x027C, so byte 6 is 0x7C and byte 7 is
// 0x02. The length is passed apart from the data so that tests can make them disagree. At most 32
// data bytes fit, as the copy has no bound of its own.
Bytes Report(std::uint8_t cmd, std::uint8_t sub, std::uint16_t offset, std::uint8_t length, const Bytes& data = {},
             std::uint8_t seq = 1) {
    Bytes r(41, 0);
    r[0] = 6;
    r[1] = 0x00;
    r[2] = 0x01;
    r[3] = cmd;
    r[4] = seq;
    r[5] = sub;
    r[6] = static_cast<std::uint8_t>(offset & 0xFF);
    r[7] = static_cast<std::uint8_t>(offset >> 8);
    r[8] = length;
    std::copy(data.begin(), data.end(), r.begin() + 9);
    return r;
}

// Takes the length from the data, which makes the two agree; tests that need a false length call
// Report directly.
Bytes Write(std::uint8_t cmd, std::uint8_t sub, std::uint16_t offset, const Bytes& data) {
    return Report(cmd, sub, offset, static_cast<std::uint8_t>(data.size()), data);
}

// Keeps the device-change messages in order of arrival, with the interface name copied out of the
// broadcast structure so that it outlives the message.
struct Recorder : IMessageHandler {
    struct Change {
        WPARAM event;
        std::wstring name;
    };
    std::vector<Change> changes;
    LRESULT HandleWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_DEVICECHANGE) {
            auto* header = reinterpret_cast<const platform::DeviceBroadcastInterface*>(lParam);
            // A message without a structure is still recorded, under a visible name, so a test
            // would fail on it rather than crash.
            changes.push_back({wParam, header ? header->name : L"(null)"});
        }
        return 0;
    }
};

// Also passed to DefaultState in the reset test, so the expected defaults belong to the same setup
// as the device under test.
DeviceSetup Keyboard() {
    DeviceSetup s;
    s.kind = DeviceKind::Keyboard;
    s.productId = 0xA001;
    s.product = L"Vantle Keyboard A";
    return s;
}

DeviceSetup Mouse() {
    DeviceSetup s;
    s.kind = DeviceKind::Mouse;
    s.productId = 0xA002;
    s.product = L"Vantle Mouse A";
    return s;
}

// Both devices start plugged in with factory state, and each test gets a fresh emulator, so writes
// made in one test cannot show up in another.
class EmulatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        keyboard = emu.AddDevice(Keyboard());
        mouse = emu.AddDevice(Mouse());
        emu.Plug(keyboard);
        emu.Plug(mouse);
    }
    // Opening goes by the interface path, as a host would do it. The result is null while the
    // device is unplugged, which the removal test relies on.
    std::shared_ptr<platform::HidDevice> OpenCommands(int id) {
        return emu.Backend().Open(emu.InterfacePath(id, Collection::Commands));
    }
    std::shared_ptr<platform::HidDevice> OpenEvents(int id) {
        return emu.Backend().Open(emu.InterfacePath(id, Collection::Events));
    }
    // Sends a read and fetches its answer.
    Bytes Ask(platform::HidDevice& dev, std::uint8_t cmd, std::uint8_t sub, std::uint16_t offset, std::uint8_t length) {
        // Bit 0x80 in the command turns it into a read: 0x03 is sent as 0x83.
        Bytes r = Report(static_cast<std::uint8_t>(cmd | 0x80), sub, offset, length);
        EXPECT_EQ(41, dev.SetFeatureReport(r.data(), r.size()));
        Bytes a(41, 0);
        // The first byte of the buffer names the wanted report and must be set before the call.
        a[0] = 6;
        EXPECT_EQ(41, dev.GetFeatureReport(a.data(), a.size()));
        return a;
    }
    // Byte 8 holds the number of data bytes, so an answer of length 0 gives an empty vector.
    static Bytes AnswerData(const Bytes& a) { return {a.begin() + 9, a.begin() + 9 + a[8]}; }

    Emulator emu;
    int keyboard = -1;
    int mouse = -1;
};

TEST_F(EmulatorTest, EnumeratesThreeCollectionsPerDeviceInThePathFormTheHostParses) {
    auto list = emu.Backend().Enumerate();
    // Two devices with three collections each. The loop below counts the two vendor collections of
    // each device and leaves the third uncounted.
    ASSERT_EQ(6u, list.size());
    int events = 0, commands = 0;
    for (const auto& info : list) {
        EXPECT_EQ(0x1209, info.vendorId);
        ASSERT_GT(info.path.size(), 25u);
        const std::wstring ids = info.productId == 0xA001 ? L"VID_1209&PID_A001" : L"VID_1209&PID_A002";
        // The prefix checked below is 8 characters long and the id part 17, so a path must be
        // longer than 25 for the ids to be cut out at fixed positions.
        EXPECT_EQ(ids, info.path.substr(8, 17));
        EXPECT_EQ(0u, info.path.find(L"\\\\?\\HID#"));
        EXPECT_EQ(info.productId == 0xA001 ? L"Vantle Keyboard A" : L"Vantle Mouse A", info.productString);
        if (info.usagePage == 0xFF00) {
            ++events;
            EXPECT_EQ(1, info.usage);
            EXPECT_EQ(32, info.inputReportLength);
        } else if (info.usagePage == 0xFF01) {
            ++commands;
            EXPECT_EQ(1, info.usage);
            EXPECT_EQ(41, info.featureReportLength);
        }
    }
    EXPECT_EQ(2, events);
    EXPECT_EQ(2, commands);

    // Paths are matched without regard to case, as the host keeps them upper-cased.
    std::wstring path = emu.InterfacePath(keyboard, Collection::Commands);
    for (auto& c : path) c = static_cast<wchar_t>(std::towupper(c));
    auto dev = emu.Backend().Open(path);
    ASSERT_TRUE(dev);
    EXPECT_EQ(0xFF01, dev->Info().usagePage);
    ASSERT_TRUE(OpenEvents(mouse));
    // The path is well formed but its product id belongs to no device, so nothing is opened.
    EXPECT_FALSE(emu.Backend().Open(L"\\\\?\\HID#VID_1209&PID_FFFF&MI_01&COL_02#x#{4d1e55b2-f16f-11cf-88cb-001111000030}"));
}

// Each command family: a write lands in the current profile only and reads back
// as it was written; the answer echoes the request header.
TEST_F(EmulatorTest, WritesGoToTheCurrentProfileAndReadBack) {
    struct Case {
        const char* name;
        int device;
        std::uint8_t cmd, sub;
        std::uint16_t offset;
        Bytes data;
    };
    // Each block is filled with a rising sequence from its own start value, so a shifted or
    // swapped byte shows up in the comparison.
    Bytes dpi(20), colours(24), led(25), chunk(32);
    for (std::size_t i = 0; i < 20; ++i) dpi[i] = static_cast<std::uint8_t>(0x10 + i);
    for (std::size_t i = 0; i < 24; ++i) colours[i] = static_cast<std::uint8_t>(0x40 + i);
    for (std::size_t i = 0; i < 25; ++i) led[i] = static_cast<std::uint8_t>(0x70 + i);
    for (std::size_t i = 0; i < 32; ++i) chunk[i] = static_cast<std::uint8_t>(0xA0 + i);
    // Offsets count bytes. Key entries take 4, so slot 159 is at 636 and slot 15 at 60; LED
    // records take 25, so record 4 is at 100. The bulk write covers 608 to 639 and ends exactly at
    // the edge of the layer.
    const Case cases[] = {
        {"report rate", mouse, 0x03, 0, 0, {0x08}},
        {"keyboard Fn key slot 159", keyboard, 0x04, 1, 636, {0x02, 0x04, 0x00, 0x00}},
        {"keyboard bulk keys", keyboard, 0x04, 0, 608, chunk},
        {"mouse key slot 15", mouse, 0x04, 0, 60, {0x0A, 0x01, 0x03, 0x00}},
        {"Fn knob down", keyboard, 0x05, 1, 4, {0x07, 0x01, 0x00, 0x00}},
        {"DPI", mouse, 0x06, 0, 0, dpi},
        {"colours", mouse, 0x07, 0, 0, colours},
        {"LED record 4", keyboard, 0x09, 0, 100, led},
        {"macro chunk", mouse, 0x08, 3, 32, chunk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto dev = OpenCommands(c.device);
        ASSERT_TRUE(dev);
        // Moves the device to profile 1, which leaves profile 0 as the untouched copy that the
        // comparisons below rely on.
        Bytes select = Write(0x02, 2, 0, {1});
        ASSERT_EQ(41, dev->SetFeatureReport(select.data(), select.size()));
        const DeviceState before = emu.Snapshot(c.device);

        Bytes w = Write(c.cmd, c.sub, c.offset, c.data);
        ASSERT_EQ(41, dev->SetFeatureReport(w.data(), w.size()));
        EXPECT_FALSE(emu.Trace(c.device).back().rejected);

        Bytes a = Ask(*dev, c.cmd, c.sub, c.offset, static_cast<std::uint8_t>(c.data.size()));
        EXPECT_EQ(c.data, AnswerData(a));
        EXPECT_EQ(c.cmd | 0x80, a[3]);
        EXPECT_EQ(c.sub, a[5]);
        EXPECT_EQ(c.offset & 0xFF, a[6]);
        EXPECT_EQ(c.offset >> 8, a[7]);

        // Profile 0 must be the same as before the write. For macros, just the number stored is
        // compared.
        const DeviceState after = emu.Snapshot(c.device);
        EXPECT_EQ(before.profiles[0].keyMap, after.profiles[0].keyMap);
        EXPECT_EQ(before.profiles[0].knobMap, after.profiles[0].knobMap);
        EXPECT_EQ(before.profiles[0].dpi, after.profiles[0].dpi);
        EXPECT_EQ(before.profiles[0].colours, after.profiles[0].colours);
        EXPECT_EQ(before.profiles[0].led, after.profiles[0].led);
        EXPECT_EQ(before.profiles[0].reportRate, after.profiles[0].reportRate);
        EXPECT_EQ(before.profiles[0].macros.size(), after.profiles[0].macros.size());
    }
    // Checked after the whole table has run, so this also shows that later commands left the
    // earlier writes in place.
    const DeviceState m = emu.Snapshot(mouse);
    EXPECT_EQ(8, m.profiles[1].reportRate);
    EXPECT_EQ((std::array<std::uint8_t, 4>{0x0A, 0x01, 0x03, 0x00}), m.profiles[1].KeyEntry(0, 15));
    // The block was filled with 0x10, 0x11, 0x12, 0x13 and so on. The first DPI value takes bytes
    // 2 and 3, low byte first, which gives 0x1312.
    EXPECT_EQ(0x1312, m.profiles[1].DpiValue(0));
    const DeviceState k = emu.Snapshot(keyboard);
    EXPECT_EQ((std::array<std::uint8_t, 4>{0x02, 0x04, 0x00, 0x00}), k.profiles[1].KeyEntry(1, 159));
    EXPECT_EQ((std::array<std::uint8_t, 4>{0x07, 0x01, 0x00, 0x00}), k.profiles[1].KnobEntry(1, 1));
    EXPECT_EQ(led, k.profiles[1].LedRecord(4));
}

TEST_F(EmulatorTest, ConfigurationItemsAreDeviceWideWithBigEndianTags) {
    auto dev = OpenCommands(mouse);
    // A tag's offset is twice its index, so offset 6 is tag 3, and its high byte comes first:
    // 0x12, 0x34 is 0x1234. The sleep time has its low byte first: 0x58, 0x02 is 0x0258, or 600
    // seconds.
    for (const Bytes& w : {Write(0x02, 1, 6, {0x12, 0x34}), Write(0x02, 1, 0, {0xBE, 0xEF}), Write(0x02, 3, 0, {0x58, 0x02}),
                           Write(0x02, 5, 0, {0x03}), Write(0x02, 6, 0, {0x02}), Write(0x02, 2, 0, {2})})
        ASSERT_EQ(41, dev->SetFeatureReport(w.data(), w.size()));
    const DeviceState s = emu.Snapshot(mouse);
    EXPECT_EQ((std::array<std::uint16_t, 4>{0xBEEF, 0, 0, 0x1234}), s.tags);
    EXPECT_EQ(600, s.sleepSeconds);
    EXPECT_EQ(3, s.configByte5);
    EXPECT_EQ(2, s.configByte6);
    EXPECT_EQ(2, s.currentProfile);

    // One read can span all four tags; the two that were not written come back as zeros.
    EXPECT_EQ((Bytes{0xBE, 0xEF, 0, 0, 0, 0, 0x12, 0x34}), AnswerData(Ask(*dev, 0x02, 1, 0, 8)));
    EXPECT_EQ(Bytes{2}, AnswerData(Ask(*dev, 0x02, 2, 0, 1)));
    // The charge count is set from inside the emulator because the device rejects a write to that
    // sub-code.
    emu.Modify(mouse, [](DeviceState& st) { st.chargeCount = 17; });
    EXPECT_EQ(Bytes{17}, AnswerData(Ask(*dev, 0x02, 7, 0, 1)));
}

TEST_F(EmulatorTest, StatusCarriesOnlineBatteryAndTheKindsThirdByte) {
    emu.Modify(keyboard, [](DeviceState& s) {
        s.battery = 57;
        s.charging = true;
        s.currentProfile = 1;
    });
    emu.Modify(mouse, [](DeviceState& s) {
        s.online = false;
        s.battery = 20;
        s.chipId = 7;
    });
    auto kb = OpenCommands(keyboard);
    auto ms = OpenCommands(mouse);
    // The charging flag is bit 0x80 of the battery byte. The third byte is the current profile for
    // a keyboard and the chip id for a mouse.
    EXPECT_EQ((Bytes{1, 0x80 | 57, 1}), AnswerData(Ask(*kb, 0x01, 0, 0, 3)));
    EXPECT_EQ((Bytes{0, 20, 7}), AnswerData(Ask(*ms, 0x01, 0, 0, 3)));
}

TEST_F(EmulatorTest, MacroImageIsAssembledFromChunksAndRestartsAtOffsetZero) {
    auto dev = OpenCommands(keyboard);
    // A complete image is a 4-byte head followed by its events. Bytes 2 and 3 give the event
    // length, here 36, so the image is finished at 4 + 36 = 40 bytes and needs two chunks.
    Bytes image(40, 0x04);
    image[0] = 1;
    image[1] = 0;
    image[2] = 36;   // event part length
    image[3] = 0;
    Bytes first(image.begin(), image.begin() + 32), rest(image.begin() + 32, image.end());
    Bytes w1 = Write(0x08, 23, 0, first), w2 = Write(0x08, 23, 32, rest);
    ASSERT_EQ(41, dev->SetFeatureReport(w1.data(), w1.size()));
    EXPECT_TRUE(emu.Snapshot(keyboard).Current().MacroImage(23).empty());   // half written
    ASSERT_EQ(41, dev->SetFeatureReport(w2.data(), w2.size()));
    EXPECT_EQ(image, emu.Snapshot(keyboard).Current().MacroImage(23));

    // A new upload replaces the old image even when it is shorter.
    Bytes empty = Write(0x08, 23, 0, {5, 0, 0, 0});
    // The event length is 0, so these four bytes are already a whole image. Without the restart at
    // offset 0, the tail of the old 40 bytes would remain.
    ASSERT_EQ(41, dev->SetFeatureReport(empty.data(), empty.size()));
    EXPECT_EQ((Bytes{5, 0, 0, 0}), emu.Snapshot(keyboard).Current().MacroImage(23));
}

// Firmware ignores malformed packets: no state change, no answer prepared.
TEST_F(EmulatorTest, MalformedPacketsAreIgnored) {
    struct Case {
        const char* name;
        int device;
        Bytes report;
    };
    Bytes badHeader = Write(0x03, 0, 0, {4});
    badHeader[2] = 0x02;
    // The length byte claims 33 while 32 data bytes are present, so the claim alone is what must
    // be refused.
    Bytes tooLong = Report(0x04, 0, 0, 33, Bytes(32, 1));
    // Several cases sit just past a limit: 640 is the first byte after the key area, 612 + 32 is
    // 644, 500 + 13 is 513 for a macro of 512, and 225 / 25 is LED record 9 where 8 is the last.
    // Profile 2 is out of range for a keyboard, which has two profiles, but valid for a mouse.
    const Case cases[] = {
        {"header not 00 01", mouse, badHeader},
        {"length over 32", keyboard, tooLong},
        {"length 0", mouse, Report(0x03, 0, 0, 0)},
        {"key map past its area", keyboard, Write(0x04, 0, 640, {2, 4, 0, 0})},
        {"bulk keys running past the area", keyboard, Write(0x04, 0, 612, Bytes(32, 2))},
        {"misaligned key entry", keyboard, Write(0x04, 0, 2, {2, 4, 0, 0})},
        {"key layer 2", keyboard, Write(0x04, 2, 0, {2, 4, 0, 0})},
        {"mouse Fn layer", mouse, Write(0x04, 1, 0, {1, 1, 0, 0})},
        {"mouse knob", mouse, Write(0x05, 0, 0, {5, 1, 0, 0})},
        {"short LED record", keyboard, Write(0x09, 0, 25, Bytes(24, 1))},
        {"LED record 9", keyboard, Write(0x09, 0, 225, Bytes(25, 1))},
        {"DPI past 20 bytes", mouse, Write(0x06, 0, 4, Bytes(20, 1))},
        {"unknown command", mouse, Write(0x0A, 0, 0, {1})},
        {"status write", mouse, Write(0x01, 0, 0, {0, 0, 0})},
        {"charge count write", mouse, Write(0x02, 7, 0, {9})},
        {"unknown config sub-code", mouse, Write(0x02, 8, 0, {9})},
        {"profile out of range", keyboard, Write(0x02, 2, 0, {2})},
        {"keyboard macro 24", keyboard, Write(0x08, 24, 0, {0, 0, 0, 0})},
        {"macro past 512", mouse, Write(0x08, 0, 500, Bytes(13, 1))},
        {"read past the status", mouse, Report(0x81, 0, 1, 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto dev = OpenCommands(c.device);
        const DeviceState before = emu.Snapshot(c.device);
        // The transfer itself succeeds with 41 bytes. A rejection is visible in the trace and in
        // the zero-length answer, not in the return value.
        ASSERT_EQ(41, dev->SetFeatureReport(c.report.data(), c.report.size()));
        EXPECT_TRUE(emu.Trace(c.device).back().rejected);
        Bytes a(41, 0);
        a[0] = 6;
        ASSERT_EQ(41, dev->GetFeatureReport(a.data(), a.size()));
        EXPECT_EQ(0, a[8]);
        const DeviceState after = emu.Snapshot(c.device);
        EXPECT_EQ(before.currentProfile, after.currentProfile);
        EXPECT_EQ(before.tags, after.tags);
        EXPECT_EQ(before.chargeCount, after.chargeCount);
        for (std::size_t p = 0; p < before.profiles.size(); ++p) {
            EXPECT_EQ(before.profiles[p].keyMap, after.profiles[p].keyMap);
            EXPECT_EQ(before.profiles[p].led, after.profiles[p].led);
            EXPECT_EQ(before.profiles[p].dpi, after.profiles[p].dpi);
            EXPECT_EQ(before.profiles[p].reportRate, after.profiles[p].reportRate);
            // No macro was stored before this test, so even a partial upload left behind would be
            // noticed.
            EXPECT_TRUE(after.profiles[p].macros.empty());
        }
    }
}

TEST_F(EmulatorTest, TransfersThatAreNotReport6Of41BytesFail) {
    auto commands = OpenCommands(mouse);
    Bytes ok = Write(0x03, 0, 0, {2});
    Bytes wrongId = ok;
    wrongId[0] = 5;
    // The buffer holds a valid report but the stated size is one byte short, so the size is the
    // sole reason for the failure.
    EXPECT_EQ(-1, commands->SetFeatureReport(ok.data(), 40));
    EXPECT_EQ(-1, commands->SetFeatureReport(wrongId.data(), wrongId.size()));
    Bytes shortBuffer(40, 0);
    shortBuffer[0] = 6;
    EXPECT_EQ(-1, commands->GetFeatureReport(shortBuffer.data(), shortBuffer.size()));
    // The factory report rate is 1 and the refused packets carried 2, so a value of 1 shows that
    // neither was applied.
    EXPECT_EQ(1, emu.Snapshot(mouse).Current().reportRate);
    EXPECT_TRUE(emu.Commands(mouse).empty());
}

TEST_F(EmulatorTest, TraceKeepsEveryTransferWithItsSequenceNumber) {
    auto dev = OpenCommands(mouse);
    // The sequence number is one byte, so 0 is what follows 255. The pair shows that both ends of
    // the range are echoed.
    for (std::uint8_t seq : {std::uint8_t{255}, std::uint8_t{0}}) {
        Bytes r = Report(0x83, 0, 0, 1, {}, seq);
        dev->SetFeatureReport(r.data(), r.size());
        Bytes a(41, 0);
        a[0] = 6;
        dev->GetFeatureReport(a.data(), a.size());
    }
    // Nothing prepared: an answer is handed out once.
    Bytes again(41, 0);
    again[0] = 6;
    ASSERT_EQ(41, dev->GetFeatureReport(again.data(), again.size()));
    EXPECT_EQ(0, again[8]);

    auto trace = emu.Trace(mouse);
    // Two reads, two answers and the final empty answer make five entries. Commands counts just
    // the two packets sent to the device.
    ASSERT_EQ(5u, trace.size());
    EXPECT_EQ(Transfer::SetFeature, trace[0].transfer);
    EXPECT_EQ(255, trace[0].Sequence());
    EXPECT_EQ(Transfer::GetFeature, trace[1].transfer);
    EXPECT_EQ(255, trace[1].Sequence());   // the answer echoes it
    EXPECT_EQ(Bytes{1}, trace[1].Data());
    EXPECT_EQ(0, trace[2].Sequence());
    EXPECT_TRUE(trace[2].IsRead());
    EXPECT_EQ(0x83, trace[2].Command());
    EXPECT_EQ(Collection::Commands, trace[2].collection);
    EXPECT_EQ(emu.InterfacePath(mouse, Collection::Commands), trace[2].path);
    EXPECT_EQ(2u, emu.Commands(mouse).size());
    emu.ClearTrace(mouse);
    EXPECT_TRUE(emu.Trace(mouse).empty());
    EXPECT_TRUE(emu.Trace(keyboard).empty());
}

TEST(InputReportBuilders, LayOutTheFieldsTheReadersDecode) {
    MouseReportFields f;
    f.buttons = 0x8102;
    f.profile = 2;
    f.reportRate = 4;
    f.dpiStage = 3;
    f.ledMode = 0xC3;
    struct Case {
        const char* name;
        Bytes report;
        Bytes head;
    };
    // Buttons 0x8102 are stored as 0x02, 0x81. A key pair is a byte index and a bit, counted from
    // byte 2: {0, 3} sets 0x08 in byte 2 and {2, 0} sets 0x01 in byte 4. In the knob report, 0x41
    // is 0x40 plus the online bit, and 0x81 is the up flag plus knob 1.
    const Case cases[] = {
        {"mouse", MouseReport(f), {5, 1, 0x02, 0x81, 0, 0, 2, 4, 3, 0xC3}},
        {"keys", KeyboardKeysReport(true, {{0, 3}, {2, 0}, {19, 7}}), {5, 0x01, 0x08, 0x00, 0x01}},
        {"knob 1 up", KeyboardKnobReport(true, 1, true), {5, 0x41, 0x81}},
        {"knob 0 down offline", KeyboardKnobReport(false, 0, false), {5, 0x40, 0x00}},
        {"profile", KeyboardProfileReport(true, 1, 0x84), {5, 0x31, 0, 1, 0x84}},
        {"reset", KeyboardResetReport(true), {5, 0x31, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(32u, c.report.size());
        EXPECT_EQ(c.head, Bytes(c.report.begin(), c.report.begin() + static_cast<std::ptrdiff_t>(c.head.size())));
    }
    // Index 19 lands in byte 2 + 19 = 21, beyond the head compared above, so it is checked on its
    // own; bit 7 is 0x80.
    EXPECT_EQ(0x80, KeyboardKeysReport(true, {{19, 7}})[21]);
}

TEST_F(EmulatorTest, InputReportsAreReadInOrderAndTimeOutWithoutSleeping) {
    platform::ScopedVirtualClock clock;
    const std::uint64_t start = clock->NowMs();
    auto events = OpenEvents(mouse);
    std::uint8_t buf[64] = {};
    // An empty queue gives 0, which differs from the -1 of a dead handle. The 1000 ms are neither
    // waited for nor added to the virtual clock.
    EXPECT_EQ(0, events->ReadInputReport(buf, sizeof buf, 1000));   // returns at once
    EXPECT_EQ(start, clock->NowMs());

    emu.InjectInputReport(mouse, emu.MouseReportFor(mouse, 0x0001));
    emu.InjectInputReport(mouse, MouseReport({}));
    EXPECT_EQ(2u, emu.QueuedInputReports(mouse));
    ASSERT_EQ(32, events->ReadInputReport(buf, sizeof buf, 1000));
    EXPECT_EQ(5, buf[0]);
    EXPECT_EQ(1, buf[2]);
    EXPECT_EQ(1, buf[8]);   // the current stage of the factory DPI block
    // The rest of the report is dropped with the read: the queue is empty afterwards, so the
    // missing 22 bytes cannot be fetched by a second call.
    ASSERT_EQ(10, events->ReadInputReport(buf, 10, 0));   // a shorter buffer gets the head
    EXPECT_EQ(0, emu.QueuedInputReports(mouse));

    // Both vendor collections live on one node, as hidraw shows them: the node's
    // input and its feature reports are reached through either.
    emu.InjectInputReport(mouse, MouseReport({}));
    EXPECT_EQ(32, OpenCommands(mouse)->ReadInputReport(buf, sizeof buf, 50));
    const Bytes rate = Write(0x03, 0, 0, {2});
    EXPECT_EQ(41, events->SetFeatureReport(rate.data(), rate.size()));
    EXPECT_EQ(2, emu.Snapshot(mouse).Current().reportRate);
}

TEST_F(EmulatorTest, BlockingReadWakesForAReportAndFailsOnRemoval) {
    auto events = OpenEvents(keyboard);
    int first = 0, second = 0;
    std::thread reader([&] {
        std::uint8_t buf[32];
        // A timeout of -1 waits until a report arrives or the device goes away.
        first = events->ReadInputReport(buf, sizeof buf, -1);
        second = events->ReadInputReport(buf, sizeof buf, -1);
    });
    // The loop below waits until the reader has taken this report. Unplugging earlier could let
    // the removal reach the first read instead of the second.
    emu.InjectInputReport(keyboard, KeyboardKnobReport(true, 0, true));
    while (emu.QueuedInputReports(keyboard) != 0) std::this_thread::yield();
    emu.Unplug(keyboard);
    // Joining comes before the checks because first and second are plain variables written by the
    // other thread.
    reader.join();
    EXPECT_EQ(32, first);
    EXPECT_EQ(-1, second);
}

TEST_F(EmulatorTest, UnplugNotifiesEachInterfaceAndOpenHandlesFailForGood) {
    Recorder recorder;
    HWND window = CreatePlatformWindow(&recorder, L"EmulatorTestWindow", L"emulator test");
    // From here on, plugging and unplugging send their messages before the call returns, so the
    // recorder can be checked without pumping messages.
    ASSERT_TRUE(emu.Notifier().Register(window));
    auto commands = OpenCommands(mouse);
    auto events = OpenEvents(mouse);

    emu.Unplug(mouse);
    emu.Unplug(mouse);   // already gone: no second notification
    ASSERT_EQ(3u, recorder.changes.size());
    for (const auto& c : recorder.changes) EXPECT_EQ(DBT_DEVICEREMOVECOMPLETE, c.event);
    // Messages come in a fixed order of interfaces: the events collection is second and the
    // commands collection third.
    EXPECT_EQ(emu.InterfacePath(mouse, Collection::Events), recorder.changes[1].name);
    EXPECT_EQ(emu.InterfacePath(mouse, Collection::Commands), recorder.changes[2].name);

    Bytes w = Write(0x03, 0, 0, {2});
    std::uint8_t buf[41] = {6};
    EXPECT_EQ(-1, commands->SetFeatureReport(w.data(), w.size()));
    EXPECT_EQ(-1, commands->GetFeatureReport(buf, sizeof buf));
    EXPECT_EQ(-1, events->ReadInputReport(buf, sizeof buf, 10));
    EXPECT_EQ(3u, emu.Backend().Enumerate().size());   // the keyboard's three remain
    EXPECT_FALSE(OpenCommands(mouse));

    recorder.changes.clear();
    // Plugging in again makes the device available to new handles but does not revive those opened
    // before the removal.
    emu.Plug(mouse);
    ASSERT_EQ(3u, recorder.changes.size());
    EXPECT_EQ(DBT_DEVICEARRIVAL, recorder.changes[0].event);
    EXPECT_EQ(-1, commands->SetFeatureReport(w.data(), w.size()));   // an old handle stays dead
    auto fresh = OpenCommands(mouse);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(41, fresh->SetFeatureReport(w.data(), w.size()));

    // Once unregistered, the window hears nothing of the removal that follows, though the device
    // does go away.
    emu.Notifier().Unregister();
    recorder.changes.clear();
    emu.Unplug(mouse);
    EXPECT_TRUE(recorder.changes.empty());
    DestroyWindow(window);
}

TEST_F(EmulatorTest, FaultsOnDemand) {
    auto dev = OpenCommands(mouse);
    Bytes read = Report(0x83, 0, 0, 1);
    Bytes answer(41, 0);
    // Clears the buffer on each call, so bytes left from an earlier answer cannot satisfy a check.
    auto get = [&] {
        answer.assign(41, 0);
        answer[0] = 6;
        return dev->GetFeatureReport(answer.data(), answer.size());
    };

    Faults f;
    // The read request is still sent; it is fetching the answer that fails.
    f.noAnswer = true;
    emu.SetFaults(mouse, f);
    dev->SetFeatureReport(read.data(), read.size());
    EXPECT_EQ(-1, get());

    f = {};
    // The first two answers have length 0 and the third carries the one data byte, which is what a
    // caller that retries would meet.
    f.zeroLengthAnswers = 2;
    emu.SetFaults(mouse, f);
    for (int i = 0; i < 3; ++i) {
        dev->SetFeatureReport(read.data(), read.size());
        ASSERT_EQ(41, get());
        EXPECT_EQ(i < 2 ? 0 : 1, answer[8]) << "try " << i;
    }

    // Starting again from a default Faults switches off the earlier faults, so one kind is tested
    // at a time.
    f = {};
    f.failSetFeature = true;
    emu.SetFaults(mouse, f);
    Bytes w = Write(0x03, 0, 0, {8});
    EXPECT_EQ(-1, dev->SetFeatureReport(w.data(), w.size()));
    EXPECT_EQ(1, emu.Snapshot(mouse).Current().reportRate);
    // A send that fails on demand is still traced, marked as failed, while the report rate stays 1
    // and does not become 8.
    EXPECT_TRUE(emu.Trace(mouse).back().failed);
}

TEST_F(EmulatorTest, RemovalInTheMiddleOfAWrite) {
    Recorder recorder;
    HWND window = CreatePlatformWindow(&recorder, L"EmulatorTestWindow", L"emulator test");
    emu.Notifier().Register(window);
    auto dev = OpenCommands(keyboard);
    Faults f;
    // Two packets are accepted and carried out before the device vanishes, so the third send
    // fails.
    f.removeAfterPackets = 2;
    emu.SetFaults(keyboard, f);

    Bytes w = Write(0x04, 0, 0, {2, 4, 0, 0});
    EXPECT_EQ(41, dev->SetFeatureReport(w.data(), w.size()));
    Bytes w2 = Write(0x04, 0, 4, {2, 5, 0, 0});
    EXPECT_EQ(41, dev->SetFeatureReport(w2.data(), w2.size()));   // taken, then the device goes
    Bytes w3 = Write(0x04, 0, 8, {2, 6, 0, 0});
    EXPECT_EQ(-1, dev->SetFeatureReport(w3.data(), w3.size()));
    EXPECT_FALSE(emu.IsPlugged(keyboard));
    // The second packet wrote 5 into slot 1 before the removal. The 6 meant for slot 2 never
    // arrived, so that byte is still 0.
    EXPECT_EQ(5, emu.Snapshot(keyboard).Current().KeyEntry(0, 1)[1]);
    EXPECT_EQ(0, emu.Snapshot(keyboard).Current().KeyEntry(0, 2)[1]);

    EXPECT_TRUE(recorder.changes.empty());   // waits for the caller's thread
    // A removal caused by a fault is held back until this call, unlike Unplug, which notifies at
    // once.
    emu.DeliverPendingNotifications();
    ASSERT_EQ(3u, recorder.changes.size());
    EXPECT_EQ(DBT_DEVICEREMOVECOMPLETE, recorder.changes[0].event);
    DestroyWindow(window);
}

TEST_F(EmulatorTest, FactoryResetRestoresDefaults) {
    auto dev = OpenCommands(keyboard);
    // Selecting profile 1 first sends the LED write there, which is why profile 1 is compared
    // below. The tag write at offset 2 changes tag 1.
    for (const Bytes& w : {Write(0x02, 2, 0, {1}), Write(0x02, 1, 2, {0, 9}), Write(0x09, 0, 0, Bytes(25, 0x85))})
        dev->SetFeatureReport(w.data(), w.size());
    emu.FactoryReset(keyboard);
    const DeviceState s = emu.Snapshot(keyboard);
    // The expected values come from the same function that describes a new device, so the test
    // stays valid when a default changes.
    const DeviceState d = DefaultState(Keyboard());
    EXPECT_EQ(d.currentProfile, s.currentProfile);
    EXPECT_EQ(d.tags, s.tags);
    EXPECT_EQ(d.profiles[1].led, s.profiles[1].led);
    EXPECT_EQ(2u, s.profiles.size());
    EXPECT_EQ(3u, DefaultState(Mouse()).profiles.size());
}

TEST(EmulatorLifetime, HandlesOutliveTheEmulatorAndThenFail) {
    std::shared_ptr<platform::HidDevice> dev;
    {
        Emulator emu;
        const int id = emu.AddDevice(Mouse());
        emu.Plug(id);
        // The handle is kept outside the block, so it is still held when the emulator is
        // destroyed. Using it then must give the ordinary failure of a removed device.
        dev = emu.Backend().Open(emu.InterfacePath(id, Collection::Commands));
        ASSERT_TRUE(dev);
    }
    Bytes w = Write(0x03, 0, 0, {2});
    EXPECT_EQ(-1, dev->SetFeatureReport(w.data(), w.size()));
}

} // namespace

namespace {

// The transport-independent face: the same packets, answered without HID.
TEST_F(EmulatorTest, CommandReportsCanArriveWithoutHid) {
    // An empty result is normal for a write, as there is nothing to answer. A read gives a full
    // 41-byte report.
    EXPECT_TRUE(emu.ProcessCommandReport(mouse, Write(0x03, 0, 0, {2})).empty());
    const Bytes answer = emu.ProcessCommandReport(mouse, Report(0x83, 0, 0, 1));
    ASSERT_EQ(41u, answer.size());
    EXPECT_EQ(0x83, answer[3]);
    EXPECT_EQ(1, answer[8]);
    EXPECT_EQ(2, answer[9]);
    // Too short to be a command. The empty result looks like that of a good write, so the trace is
    // what tells them apart.
    EXPECT_TRUE(emu.ProcessCommandReport(mouse, Bytes(12, 0)).empty());
    EXPECT_TRUE(emu.Trace(mouse).back().rejected);
}

} // namespace

namespace {

TEST(EmulatorInstall, InstallsForItsLifeAndPutsThePreviousBackendBack) {
    // The address is kept because the test is about identity: the very same backend object must be
    // in place again afterwards.
    platform::HidBackend* before = &platform::GetHidBackend();
    {
        Emulator emu;
        emu.Install();
        EXPECT_EQ(&emu.Backend(), &platform::GetHidBackend());
        EXPECT_EQ(&emu.Notifier(), &platform::GetDeviceNotifier());
    }
    EXPECT_EQ(before, &platform::GetHidBackend());
}

TEST(EmulatorInstall, EachLineIsACableDeviceAndItsReceiverPresentOnce) {
    using Collections = std::vector<std::pair<std::uint16_t, std::wstring>>;
    // Filtering on the commands collection lists each device once, although it shows up with three
    // collections.
    const auto commandCollections = [] {
        Collections c;
        for (const auto& info : platform::GetHidBackend().Enumerate())
            if (info.usagePage == 0xFF01) c.emplace_back(info.productId, info.productString);
        return c;
    };
    Emulator& keyboards = InstallEmulatedDevices();
    // A second call for the same line returns the same emulator and adds no further devices; it
    // also shows that the keyboard line is the default.
    EXPECT_EQ(&keyboards, &InstallEmulatedDevices(ProductLine::Keyboard));
    EXPECT_EQ((Collections{{0xA001, L"Vantle Keyboard A"}, {0xA011, L"Vantle Keyboard A Receiver"}}), commandCollections());
    EXPECT_FALSE(keyboards.Setup(0).receiver);
    EXPECT_TRUE(keyboards.Setup(1).receiver);

    Emulator& mice = InstallEmulatedDevices(ProductLine::Mouse);
    // Installing the mouse line replaces the backend, so the keyboards no longer appear in the
    // list.
    EXPECT_EQ((Collections{{0xA002, L"Vantle Mouse A"}, {0xA012, L"Vantle Mouse A Receiver"}}), commandCollections());
    EXPECT_EQ(DeviceKind::Mouse, mice.Setup(1).kind);
    // These emulators outlive the test, so they are uninstalled by hand, the last one installed
    // first. Otherwise later tests would still find an emulated backend.
    mice.Uninstall();
    keyboards.Uninstall();
}

TEST(EmulatorReceiver, ReportsItsDeviceOnlineOrOfflineAndItsBattery) {
    for (ProductLine line : {ProductLine::Keyboard, ProductLine::Mouse}) {
        Emulator emu;
        // The pair holds the cable device first and its receiver second.
        const auto [cable, receiver] = AddDevelopmentLine(emu, line);
        emu.Plug(cable);
        emu.Plug(receiver);
        emu.SetWirelessDevice(receiver, false, 40);
        // The status answer and a queued input report carry the new state.
        const DeviceState s = emu.Snapshot(receiver);
        EXPECT_FALSE(s.online);
        EXPECT_EQ(40, s.battery);
        // The change queues one input report on the receiver, which is read further down.
        ASSERT_EQ(1u, emu.QueuedInputReports(receiver));
        // A cable device stays on line; only its battery changes, and it reports nothing.
        emu.SetWirelessDevice(cable, false, 70);
        EXPECT_TRUE(emu.Snapshot(cable).online);
        EXPECT_EQ(70, emu.Snapshot(cable).battery);
        EXPECT_EQ(0u, emu.QueuedInputReports(cable));

        auto handle = emu.Backend().Open(emu.InterfacePath(receiver, Collection::Events));
        ASSERT_TRUE(handle);
        std::vector<std::uint8_t> report(32);
        ASSERT_EQ(32, handle->ReadInputReport(report.data(), report.size(), 0));
        // Bit 0 of byte 1 is the online flag in both the keyboard and the mouse report, so one
        // check serves both lines.
        EXPECT_EQ(0, report[1] & 1) << "online bit";
        // Called without a battery value, this changes the online state and keeps the earlier
        // level of 40.
        emu.SetWirelessDevice(receiver, true);
        ASSERT_EQ(32, handle->ReadInputReport(report.data(), report.size(), 0));
        EXPECT_EQ(1, report[1] & 1);
        EXPECT_EQ(40, emu.Snapshot(receiver).battery);
    }
}

} // namespace
