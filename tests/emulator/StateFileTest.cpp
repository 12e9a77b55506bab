/*
 * Sends 41-byte feature reports to an emulated keyboard and mouse and checks that the resulting
 * device state survives in a JSON state file. Reports go through a handle opened on a device's
 * command interface, so changes take the route a host would use. The file is then judged as plain
 * JSON, by member name, and by a second emulator given the same path. UseStateFile comes before
 * AddDevice in every test, and damaged files are compared with DefaultState.
 */
#include "emulator/Emulator.h"
#include "platform/Files.h"
#include "support/TestHarness.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

using namespace emulator;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Lays out command, sub-index, little-endian offset and length ahead of the payload, which starts
// at byte 9. The copy does not check the size, so data may hold at most 32 bytes (9 + 32 = 41).
// Unused bytes stay zero.
Bytes Write(std::uint8_t cmd, std::uint8_t sub, std::uint16_t offset, const Bytes& data) {
    Bytes r(41, 0);
    r[0] = 6;
    r[2] = 0x01;
    r[3] = cmd;
    r[4] = 1;
    r[5] = sub;
    r[6] = static_cast<std::uint8_t>(offset & 0xFF);
    r[7] = static_cast<std::uint8_t>(offset >> 8);
    r[8] = static_cast<std::uint8_t>(data.size());
    std::copy(data.begin(), data.end(), r.begin() + 9);
    return r;
}

DeviceSetup DeviceOf(DeviceKind kind, std::uint16_t pid) {
    DeviceSetup s;
    s.kind = kind;
    s.productId = pid;
    return s;
}

// An unreadable file gives null, and bad text gives a discarded value because parse exceptions are
// off. Neither is an object, so one is_object check catches both.
nlohmann::json ReadJson(const std::filesystem::path& p) {
    std::string text;
    if (!platform::ReadWholeFile(p, text)) return {};
    return nlohmann::json::parse(text, nullptr, false);
}

// Writes one of everything the host can change on both devices.
void WriteEverything(Emulator& emu, int kb, int mouse) {
    // A failed ASSERT leaves only this lambda, so the remaining packets are still sent and the
    // test goes on to its own checks.
    auto send = [&](int id, const Bytes& r) {
        auto h = emu.Backend().Open(emu.InterfacePath(id, Collection::Commands));
        ASSERT_TRUE(h);
        ASSERT_EQ(h->SetFeatureReport(r.data(), r.size()), 41);
    };
    // This must go first: the key, knob, lighting, rate and macro packets below carry no profile
    // number and land in the current profile.
    send(kb, Write(0x02, 2, 0, {1}));                      // profile 1 from here on
    send(kb, Write(0x02, 1, 0, {0x12, 0x34, 0, 0, 0x56, 0x78, 0, 0}));   // tags, big-endian
    send(kb, Write(0x02, 3, 0, {0x2C, 0x01}));             // sleep 300 s
    // Offsets count bytes and a slot takes four, so offset 8 is slot 2 and offset 12 is slot 3.
    // The sub-index picks the layer.
    send(kb, Write(0x04, 0, 8, {0x02, 0x00, 0x05, 0x00}));  // base layer, slot 2
    send(kb, Write(0x04, 1, 12, {0x04, 0xE2, 0x00, 0x00})); // Fn layer, slot 3: mute
    send(kb, Write(0x05, 1, 0, {0x04, 0xE9, 0, 0}));        // Fn knob up
    // A lighting record is 25 bytes, so the second starts at offset 25. Each fits whole into one
    // packet's 32 payload bytes.
    Bytes mode(25, 0), effect(25, 0);
    mode[0] = 0x83;
    const Bytes e = {5, 2, 4, 0x03, 0x11, 0x22, 0x33};
    std::copy(e.begin(), e.end(), effect.begin());
    send(kb, Write(0x09, 0, 0, mode));                      // lighting records: whole ones
    send(kb, Write(0x09, 0, 25, effect));
    send(kb, Write(0x03, 0, 0, {4}));                       // report rate
    send(kb, Write(0x08, 2, 0, {0x01, 0x01, 0x02, 0x00, 0xAA, 0xBB}));   // macro 2
    send(mouse, Write(0x04, 0, 0, {0x01, 0x02, 0, 0}));     // left button -> right
    // Stages are 16-bit values, low byte first: offset 2 is stage 1, and 0x20, 0x03 make 0x0320 =
    // 800.
    send(mouse, Write(0x06, 0, 2, {0x20, 0x03}));           // stage 1: 800
    send(mouse, Write(0x07, 0, 0, {0x10, 0x20, 0x30}));     // stage colour 1
    send(mouse, Write(0x02, 5, 0, {7}));                    // setting byte
}

} // namespace

TEST(EmulatorStateFile, EveryChangeIsKeptAndReadBackByTheNextStart) {
    testsupport::TempDir dir;
    const auto file = dir / "devices.json";
    // Declared outside the block below so that they outlive the first emulator, which is destroyed
    // before the file is read.
    DeviceState kbBefore, mouseBefore;
    {
        Emulator emu;
        emu.UseStateFile(file);
        const int kb = emu.AddDevice(DeviceOf(DeviceKind::Keyboard, 0xA001));
        const int mouse = emu.AddDevice(DeviceOf(DeviceKind::Mouse, 0xA002));
        emu.Plug(kb);
        emu.Plug(mouse);
        WriteEverything(emu, kb, mouse);
        kbBefore = emu.Snapshot(kb);
        mouseBefore = emu.Snapshot(mouse);
    }

    // What a black-box run reads: the documented members.
    const nlohmann::json doc = ReadJson(file);
    ASSERT_TRUE(doc.is_object());
    const auto& k = doc.at("keyboard 1209:A001");
    EXPECT_EQ(k.at("currentProfile"), 1);
    EXPECT_EQ(k.at("tags")[0], 0x1234);
    EXPECT_EQ(k.at("sleepSeconds"), 300);
    const auto& p1 = k.at("profiles")[1];
    // Key maps are indexed by layer, then slot, and hold the four bytes as lower-case hex in the
    // order they were sent.
    EXPECT_EQ(p1.at("keyMap")[0][2], "02000500");
    EXPECT_EQ(p1.at("keyMap")[1][3], "04e20000");
    EXPECT_EQ(p1.at("knobMap")[1][0], "04e90000");
    EXPECT_EQ(p1.at("led")[0].get<std::string>().substr(0, 2), "83");
    EXPECT_EQ(p1.at("led")[1].get<std::string>().substr(0, 14), "05020403112233");
    EXPECT_EQ(p1.at("reportRate"), 4);
    EXPECT_EQ(p1.at("macros").at("2").get<std::string>().substr(0, 12), "01010200aabb");
    EXPECT_EQ(k.at("profiles")[0].at("keyMap")[0][2], "00000000") << "writes go to the current profile";
    const auto& m = doc.at("mouse 1209:A002").at("profiles")[0];
    EXPECT_EQ(m.at("keyMap")[0][0], "01020000");
    // Two hex digits stand for one byte, so stage 1, at byte 2, starts at character 4. The text
    // keeps the low byte first: 2003, not 0320.
    EXPECT_EQ(m.at("dpi").get<std::string>().substr(4, 4), "2003");
    EXPECT_EQ(m.at("colours").get<std::string>().substr(0, 6), "102030");
    EXPECT_EQ(doc.at("mouse 1209:A002").at("configByte5"), 7);

    // The next start: the devices hold what they were written, byte for byte.
    Emulator again;
    again.UseStateFile(file);
    const int kb = again.AddDevice(DeviceOf(DeviceKind::Keyboard, 0xA001));
    const int mouse = again.AddDevice(DeviceOf(DeviceKind::Mouse, 0xA002));
    // Nothing is plugged in or written in this second run, so whatever differs from the factory
    // state came from the file.
    const DeviceState kbAfter = again.Snapshot(kb), mouseAfter = again.Snapshot(mouse);
    EXPECT_EQ(kbAfter.currentProfile, kbBefore.currentProfile);
    EXPECT_EQ(kbAfter.tags, kbBefore.tags);
    EXPECT_EQ(kbAfter.sleepSeconds, kbBefore.sleepSeconds);
    for (std::size_t i = 0; i < kbBefore.profiles.size(); ++i) {
        EXPECT_EQ(kbAfter.profiles[i].keyMap, kbBefore.profiles[i].keyMap);
        EXPECT_EQ(kbAfter.profiles[i].knobMap, kbBefore.profiles[i].knobMap);
        EXPECT_EQ(kbAfter.profiles[i].led, kbBefore.profiles[i].led);
        EXPECT_EQ(kbAfter.profiles[i].reportRate, kbBefore.profiles[i].reportRate);
        ASSERT_EQ(kbAfter.profiles[i].macros.size(), kbBefore.profiles[i].macros.size());
    }
    EXPECT_EQ(kbAfter.profiles[1].macros.at(2).bytes, kbBefore.profiles[1].macros.at(2).bytes);
    EXPECT_EQ(kbAfter.profiles[1].macros.at(2).written, kbBefore.profiles[1].macros.at(2).written);
    EXPECT_EQ(mouseAfter.profiles[0].keyMap, mouseBefore.profiles[0].keyMap);
    EXPECT_EQ(mouseAfter.profiles[0].dpi, mouseBefore.profiles[0].dpi);
    EXPECT_EQ(mouseAfter.profiles[0].colours, mouseBefore.profiles[0].colours);
    EXPECT_EQ(mouseAfter.configByte5, 7);
}

TEST(EmulatorStateFile, ADamagedOrForeignFileLeavesTheFactoryState) {
    testsupport::TempDir dir;
    const auto file = dir / "devices.json";
    const DeviceState factory = DefaultState(DeviceOf(DeviceKind::Keyboard, 0xA001));
    // The first text does not parse, the second parses to an array, and the third has the right
    // device name but unusable members. None may disturb the defaults.
    const char* cases[] = {
        "not json at all",
        "[1, 2, 3]",
        // Wrong sizes, types and ranges: each member is refused on its own.
        R"({"keyboard 1209:A001": {"currentProfile": 9, "tags": [1, 2], "sleepSeconds": "600",
            "profiles": [{"keyMap": [["0200"]], "led": ["zz"], "dpi": 5, "macros": {"x": "00", "3": "0g"}}]}})",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        { std::ofstream(file) << text; }
        Emulator emu;
        emu.UseStateFile(file);
        const DeviceState s = emu.Snapshot(emu.AddDevice(DeviceOf(DeviceKind::Keyboard, 0xA001)));
        EXPECT_EQ(s.currentProfile, factory.currentProfile);
        EXPECT_EQ(s.tags, factory.tags);
        EXPECT_EQ(s.sleepSeconds, factory.sleepSeconds);
        EXPECT_EQ(s.profiles[0].keyMap, factory.profiles[0].keyMap);
        EXPECT_EQ(s.profiles[0].led, factory.profiles[0].led);
        EXPECT_TRUE(s.profiles[0].macros.empty());
    }
}

TEST(EmulatorStateFile, ReadsChangeNothingAndAFactoryResetIsKept) {
    testsupport::TempDir dir;
    const auto file = dir / "devices.json";
    Emulator emu;
    emu.UseStateFile(file);
    const int kb = emu.AddDevice(DeviceOf(DeviceKind::Keyboard, 0xA001));
    emu.Plug(kb);
    auto h = emu.Backend().Open(emu.InterfacePath(kb, Collection::Commands));
    // Turns a write into a read: the top bit makes command 0x02 into 0x82, and the length is set
    // by hand because the empty payload left it at 0.
    Bytes read = Write(0x02, 1, 0, {});
    read[3] |= 0x80;
    read[8] = 8;
    ASSERT_EQ(h->SetFeatureReport(read.data(), read.size()), 41);
    // This also shows that UseStateFile, AddDevice and Plug do not create the file.
    EXPECT_FALSE(platform::FileExists(file)) << "a read is no change";

    const Bytes tags = Write(0x02, 1, 0, {0, 9, 0, 0, 0, 0, 0, 0});
    ASSERT_EQ(h->SetFeatureReport(tags.data(), tags.size()), 41);
    // The emulator is still alive here, so the change has to reach the file with the write itself
    // and not at shutdown.
    EXPECT_EQ(ReadJson(file).at("keyboard 1209:A001").at("tags")[0], 9);
    emu.FactoryReset(kb);
    // The tag must go from 9 back to 0 in the file as well, or the next start would bring the old
    // value back.
    EXPECT_EQ(ReadJson(file).at("keyboard 1209:A001").at("tags")[0], 0);
}
