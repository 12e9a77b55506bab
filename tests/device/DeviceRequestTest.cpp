/*
 * Runs requests through WriteDeviceRequest and ReadDeviceRequest and checks both the packets that
 * reach the emulated device and the fields that come back. A test picks a target with UseDevice,
 * fills the global request block of the keyboard or the mouse, makes the call and then looks at
 * the emulator's trace or state. The two request blocks are shared globals, so they are reset
 * before each test. The last test swaps the HID path for a fake Bluetooth link and counts what was
 * sent there.
 */
#include "DeviceFixture.h"

#include "device/DeviceRequest.h"

#include <functional>

using namespace devicetest;
using emulator::Packet;
using emulator::Transfer;
using Bytes = std::vector<std::uint8_t>;

namespace {

// One Set Feature packet as a test wants to see it; the data must match in length as well as in
// content.
struct Expected {
    std::uint8_t command;
    std::uint8_t sub;
    std::uint16_t offset;
    Bytes data;
};

// Keeps the Set Feature packets in their order, so an expected list need not mention other
// transfers in the trace.
std::vector<Packet> Sets(const std::vector<Packet>& trace) {
    std::vector<Packet> out;
    for (const Packet& p : trace) {
        if (p.transfer == Transfer::SetFeature) out.push_back(p);
    }
    return out;
}

// The size check is fatal because the loop indexes the actual packets by the expected count. An
// empty expected list therefore demands that nothing was sent.
void ExpectPackets(const std::vector<Packet>& sets, const std::vector<Expected>& expected) {
    ASSERT_EQ(expected.size(), sets.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "packet " << i);
        EXPECT_FALSE(sets[i].rejected);
        EXPECT_EQ(expected[i].command, sets[i].Command());
        EXPECT_EQ(expected[i].sub, sets[i].Sub());
        EXPECT_EQ(expected[i].offset, sets[i].Offset());
        EXPECT_EQ(expected[i].data, sets[i].Data());
    }
}

class DeviceRequestTest : public EmulatedDevices {
protected:
    // The base set-up comes first, then both blocks go back to defaults, so no field from an
    // earlier test decides what is sent.
    void SetUp() override {
        EmulatedDevices::SetUp();
        g_keyboardRequest = DeviceRequest{};
        g_mouseRequest = DeviceRequest{};
    }
};

} // namespace

TEST_F(DeviceRequestTest, EveryWriteTypeSendsItsPackets) {
    struct Case {
        const char* name;
        bool onMouse;
        int slot;
        int bulk;
        std::function<void(DeviceRequest&)> fill;
        int result;
        std::vector<Expected> packets;
    };
    // Byte order differs by field. The tag 0x1234 goes out high byte first at offset 6, two bytes
    // for each of the three profiles before it, while 600 seconds is 0x0258 and goes out as 58 02.
    // A colour 0x112233 becomes 22 33 11, and the top byte of 0xFFA0B0C0 is dropped, leaving B0 C0
    // A0. Cases with result 0 and an empty list must be refused before a packet leaves.
    const std::vector<Case> cases = {
        {"tag of profile 3", false, 2, 0, [](DeviceRequest& r) { r.type = REQ_CONFIG; r.sub = 1; r.profileIndex = 3; r.profileTags[3] = 0x1234; },
         1, {{CMD_CONFIG, 1, 6, {0x12, 0x34}}}},
        {"tag of a profile beyond the table", false, 2, 0, [](DeviceRequest& r) { r.type = REQ_CONFIG; r.sub = 1; r.profileIndex = 4; },
         0, {}},
        {"current profile", false, 2, 0, [](DeviceRequest& r) { r.type = REQ_CONFIG; r.sub = 2; r.profileIndex = 1; },
         1, {{CMD_CONFIG, 2, 0, {0x01}}}},
        {"sleep 600 s", false, 2, 0, [](DeviceRequest& r) { r.type = REQ_CONFIG; r.sub = 3; r.sleepSeconds = 600; },
         1, {{CMD_CONFIG, 3, 0, {0x58, 0x02}}}},
        {"power-down is never sent", true, 1, 0, [](DeviceRequest& r) { r.type = REQ_CONFIG; r.sub = 4; r.powerDownSeconds = 60; },
         0, {}},
        {"mouse byte 5", true, 1, 0, [](DeviceRequest& r) { r.type = REQ_CONFIG; r.sub = 5; r.configByte5 = 3; },
         1, {{CMD_CONFIG, 5, 0, {0x03}}}},
        {"mouse byte 6", true, 1, 0, [](DeviceRequest& r) { r.type = REQ_CONFIG; r.sub = 6; r.configByte6 = 2; },
         1, {{CMD_CONFIG, 6, 0, {0x02}}}},
        {"report rate", true, 1, 0, [](DeviceRequest& r) { r.type = REQ_REPORT_RATE; r.reportRate = 4; },
         1, {{CMD_REPORT_RATE, 0, 0, {0x04}}}},
        {"key code", false, 2, 0, [](DeviceRequest& r) { r.type = REQ_KEY_CODE; r.keySlot = 170; r.keyCode[0] = 2; r.keyCode[1] = 4; },
         1, {{CMD_KEY_MAP, 1, 40, {2, 4, 0, 0}}}},
        {"knob flag decides, not the type", false, 2, 0, [](DeviceRequest& r) { r.type = REQ_KEY_CODE; r.keySlot = 11; r.knobFlag = 1; r.keyCode[0] = 7; },
         1, {{CMD_KNOB_MAP, 1, 4, {7, 0, 0, 0}}}},
        {"mouse key slot 16 is outside", true, 1, 0, [](DeviceRequest& r) { r.type = REQ_KNOB_CODE; r.keySlot = 16; },
         0, {}},
        {"DPI stages", true, 1, 0,
         [](DeviceRequest& r) {
             // The words are sent low byte first: 26000 is 0x6590 and gives 90 65, 800 is 0x0320
             // and gives 20 03, and the flags 0x8031 end the packet as 31 80. Filling the first
             // and last stage shows that the eight words sit between the stage byte and the flags.
             r.type = REQ_DPI; r.dpiStageMask = 0x0F; r.dpiCurrentStage = 2; r.dpiValues[0] = 26000; r.dpiValues[7] = 800; r.dpiStageFlags = 0x8031;
         },
         1, {{CMD_DPI, 0, 0, {0x0F, 2, 0x90, 0x65, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0x03, 0x31, 0x80}}}},
        {"stage colours", true, 1, 0, [](DeviceRequest& r) { r.type = REQ_COLOURS; r.colourTable[0] = 0x112233; r.colourTable[7] = static_cast<std::int32_t>(0xFFA0B0C0u); },
         1, {{CMD_COLOURS, 0, 0, {0x22, 0x33, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xB0, 0xC0, 0xA0}}}},
        {"lighting", false, 2, 0,
         [](DeviceRequest& r) { r.type = REQ_LED; r.ledMode = 0x82; r.ledValue = 0x0002; r.ledEffect[0] = 1; r.ledColours[0] = 0x0000FF; },
         1,
         {{CMD_LED, 0, 0, Bytes{0x82, 0x02, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
          {CMD_LED, 0, 50, Bytes{1, 0, 0, 0, 0x00, 0xFF, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}}},
        {"bulk from the keyboard block whatever the slot", false, 1, 1,
         [](DeviceRequest&) {
             // The case passes the mouse's slot yet fills the keyboard block directly, since a
             // bulk write must read from there. Key index 8 at four bytes a key gives offset 32,
             // and the 32 bytes cover eight keys of 2, 0, 0, 0.
             g_keyboardRequest.bulkKeyIndex = 8;
             for (int i = 0; i < 32; ++i) g_keyboardRequest.bulkKeyCodes[i] = static_cast<std::uint8_t>(i % 4 == 0 ? 2 : 0);
         },
         1, {{CMD_KEY_MAP, 0, 32, Bytes{2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0}}}},
        {"unlisted type", false, 2, 0, [](DeviceRequest& r) { r.type = 0x55; }, 0, {}},
        {"disconnect without a library", true, 1, 0, [](DeviceRequest& r) { r.type = REQ_BLE_DISCONNECT; }, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int id = c.onMouse ? mouse : keyboard;
        // UseDevice also empties the trace, so each case sees just its own packets. The emulated
        // device's state carries over, which is what lets the checks after the loop find values
        // written by earlier cases.
        UseDevice(id);
        // Both blocks are cleared before the fill, because a case sets only the fields it cares
        // about and relies on defaults for the rest.
        g_keyboardRequest = DeviceRequest{};
        g_mouseRequest = DeviceRequest{};
        c.fill(RequestForSlot(c.slot));
        EXPECT_EQ(c.result, WriteDeviceRequest(c.slot, c.bulk));
        ExpectPackets(Sets(emu.Trace(id)), c.packets);
    }
    // The firmware took them: the tag, and the DPI value of stage 1.
    EXPECT_EQ(0x1234, emu.Snapshot(keyboard).tags[3]);
    EXPECT_EQ(26000, emu.Snapshot(mouse).Current().DpiValue(0));
}

// The upload is checked twice, as the packet on the wire and as the image the emulated mouse
// stored under index 3. This image is six bytes and fits one packet; its last two bytes are the
// step's value 0x04 and its delay of 10, 0x0A.
TEST_F(DeviceRequestTest, MacroRequestUploadsTheImageInChunks) {
    UseDevice(mouse);
    DeviceRequest& r = g_mouseRequest;
    r.type = REQ_MACRO;
    r.sub = 3;
    r.macroIndex = 3;
    r.macro.macRpt = 2;
    r.macro.num = 1;
    r.macro.macVal[0] = 0x04;
    r.macro.macSta[0] = 1;
    r.macro.macDly[0] = 10;
    EXPECT_EQ(1, WriteDeviceRequest(REQUEST_SLOT_MOUSE, 0));
    ExpectPackets(Sets(emu.Trace(mouse)), {{CMD_MACRO, 3, 0, {0x02, 0x00, 0x02, 0x00, 0x04, 0x0A}}});
    EXPECT_EQ((Bytes{0x02, 0x00, 0x02, 0x00, 0x04, 0x0A}), emu.Snapshot(mouse).Current().MacroImage(3));

    // The mouse side's index must name one of its 16 buttons.
    emu.ClearTrace(mouse);
    r.macroIndex = 16;
    EXPECT_EQ(0, WriteDeviceRequest(REQUEST_SLOT_MOUSE, 0));
    // The whole trace is checked, not just the Set Feature packets, so a refused index must cause
    // no transfer of either direction.
    EXPECT_TRUE(emu.Trace(mouse).empty());
}

TEST_F(DeviceRequestTest, ReadsStoreTheDevicesAnswers) {
    UseDevice(mouse);
    // The values differ from a fresh block's defaults, so a read that stored nothing would be
    // noticed. The tags have unequal bytes, such as 0x0102, so a swapped byte order would show as
    // well.
    emu.Modify(mouse, [](emulator::DeviceState& s) {
        s.online = true;
        s.battery = 57;
        s.charging = true;
        s.chipId = 7;
        s.tags = {0x0102, 0xA0B0, 0, 0xFFFF};
        s.currentProfile = 2;
        s.chargeCount = 9;
        s.Current().reportRate = 8;
        s.Current().dpi[0] = 0x07;
        s.Current().dpi[1] = 3;
    });
    DeviceRequest& r = g_mouseRequest;

    r.type = REQ_STATUS;
    ASSERT_EQ(1, ReadDeviceRequest(REQUEST_SLOT_MOUSE));
    EXPECT_EQ(1, r.statusBytes[0]);
    // The charging flag shares a byte with the battery level: bit 7 is set on top of 57, which
    // gives 185.
    EXPECT_EQ(0x80 | 57, r.statusBytes[1]);
    EXPECT_EQ(7, r.statusBytes[2]);

    r.type = REQ_CONFIG;
    r.sub = 1;
    // The slot changes between the reads, from 0 to 3 to 1, and each answer must still land in the
    // mouse block.
    ASSERT_EQ(1, ReadDeviceRequest(0));
    EXPECT_EQ(0x0102, r.profileTags[0]);
    EXPECT_EQ(0xA0B0, r.profileTags[1]);
    EXPECT_EQ(0xFFFF, r.profileTags[3]);
    r.sub = 2;
    ASSERT_EQ(1, ReadDeviceRequest(3));
    EXPECT_EQ(2, r.profileIndex);
    r.sub = 7;
    ASSERT_EQ(1, ReadDeviceRequest(1));
    EXPECT_EQ(9, r.configByte7);

    r.type = REQ_REPORT_RATE;
    ASSERT_EQ(1, ReadDeviceRequest(1));
    EXPECT_EQ(8, r.reportRate);

    r.type = REQ_DPI;
    ASSERT_EQ(1, ReadDeviceRequest(1));
    EXPECT_EQ(0x07, r.dpiStageMask);
    EXPECT_EQ(3, r.dpiCurrentStage);

    r.type = 4;   // keys are not read back
    emu.ClearTrace(mouse);
    EXPECT_EQ(0, ReadDeviceRequest(1));
    EXPECT_TRUE(emu.Trace(mouse).empty());
    EXPECT_EQ(0, g_keyboardRequest.reportRate);   // the other block was not touched
}

// A failed read must return 0 and keep the last known value, so callers never see a made-up zero.
TEST_F(DeviceRequestTest, FailedReadsLeaveTheFieldsAlone) {
    UseDevice(mouse);
    emulator::Faults f;
    f.zeroLengthAnswers = -1;
    // The fault is set once and stays in force for both reads below.
    emu.SetFaults(mouse, f);
    DeviceRequest& r = g_mouseRequest;
    // Marker values: an overwritten field would no longer hold 42 or 2.
    r.statusBytes[1] = 42;
    r.reportRate = 2;

    r.type = REQ_STATUS;
    EXPECT_EQ(0, ReadDeviceRequest(1));
    EXPECT_EQ(42, r.statusBytes[1]);
    // A silent device is not a report rate of 0.
    r.type = REQ_REPORT_RATE;
    EXPECT_EQ(0, ReadDeviceRequest(1));
    EXPECT_EQ(2, r.reportRate);
}

TEST_F(DeviceRequestTest, OverBluetoothReadsOnlySendExceptChargeCountAndRate) {
    UseDevice(mouse);
    FakeBleLink ble;
    SetBleLink(&ble);
    // Both the link and this flag are set before the requests go out, and the HID write handle
    // stays in place, so the empty trace checked later shows that Bluetooth was chosen over it.
    g_bleConnected = 1;
    DeviceRequest& r = g_mouseRequest;
    r.statusBytes[0] = 5;

    r.type = REQ_STATUS;
    // Here 1 means that the request was sent, not that an answer was stored; statusBytes[0] keeps
    // its 5.
    EXPECT_EQ(1, ReadDeviceRequest(1));
    EXPECT_EQ(1u, ble.sent.size());
    EXPECT_EQ(5, r.statusBytes[0]);

    r.type = REQ_REPORT_RATE;
    r.reportRate = 4;
    // The report rate needs a real answer, so sending alone counts as failure and the old rate of
    // 4 stays. The sent count goes from 1 to 6.
    EXPECT_EQ(0, ReadDeviceRequest(1));
    EXPECT_EQ(6u, ble.sent.size());   // five tries, each only sent
    EXPECT_EQ(4, r.reportRate);
    EXPECT_TRUE(emu.Trace(mouse).empty());   // no Get Feature reached the receiver

    r.type = REQ_BLE_CONNECT;
    r.bleNames = "Vantle Mouse A,Vantle Mouse B";
    r.notifyMessage = 2065;
    // A connect request returns 0 even though the link answered S_OK, so its result does not tell
    // success from failure.
    EXPECT_EQ(0, WriteDeviceRequest(1, 0));
    ASSERT_EQ(1u, ble.connects.size());
    EXPECT_EQ("Vantle Mouse A,Vantle Mouse B", ble.connects[0]);
    r.type = REQ_BLE_DISCONNECT;
    // This is the number FakeBleLink writes in Disconnect, passed through as the request's result.
    EXPECT_EQ(7, WriteDeviceRequest(1, 0));
}
