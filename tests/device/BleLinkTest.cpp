// The Bluetooth LE library's text: what the library posts decoded to bytes, the
// connect names, and the link's absence on this platform.
#include "device/BleLink.h"

#include "device/DeviceGlobals.h"
#include "device/DeviceRequest.h"
#include "device/Transport.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(BleText, DecodesPairsOfEitherCaseAndRejectsAnyOtherCharacter) {
    struct Case {
        const char* text;
        std::optional<Bytes> bytes;   // nullopt: the whole text is rejected
    };
    const Case cases[] = {
        {"06 00 01 81", Bytes{0x06, 0x00, 0x01, 0x81}},
        {"0a Ff", Bytes{0x0A, 0xFF}},                      // case does not matter
        {"2B 00 ", Bytes{0x2B, 0x00}},                     // a trailing blank adds no byte
        {"  12\t34 \r\n", Bytes{0x12, 0x34}},              // any run of blanks separates
        {"", Bytes{}},
        {"1x", std::nullopt},
        {"12 g0", std::nullopt},                           // one bad piece spoils the rest
        {"12,34", std::nullopt},
        {"1 23", std::nullopt},                            // a lone digit is no byte
        {"123", std::nullopt},
        {"-1", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(HexTextToBytes(c.text), c.bytes) << '"' << c.text << '"';
}

TEST(BleText, StoresNoMoreThanTheBufferButChecksTheWholeText) {
    std::string text;
    for (int i = 0; i < 70; ++i) text += "5A ";
    std::uint8_t buffer[BLE_TEXT_BUFFER + 1] = {};
    EXPECT_EQ(HexTextToBytes(text, buffer, BLE_TEXT_BUFFER), BLE_TEXT_BUFFER);
    EXPECT_EQ(buffer[BLE_TEXT_BUFFER - 1], 0x5A);
    EXPECT_EQ(buffer[BLE_TEXT_BUFFER], 0);
    EXPECT_EQ(HexTextToBytes(text + "ZZ", buffer, BLE_TEXT_BUFFER), -1);
}

TEST(BleText, ReportsGoOutLowerCaseAndEventsComeBackUpperCase) {
    const std::uint8_t report[3] = {0x06, 0xAB, 0x0F};
    EXPECT_EQ(ReportToBleText(report, 3), "06 ab 0f ");
    EXPECT_EQ(BytesToBleEventText(report, 3), "06 AB 0F");
    EXPECT_EQ(HexTextToBytes(ReportToBleText(report, 3)), (Bytes{0x06, 0xAB, 0x0F}));
}

TEST(BleText, ConnectNamesAreJoinedByOneCommaInUtf8) {
    EXPECT_EQ(BleConnectNames({L"Vantle Keyboard A", L"Vantle KB"}), "Vantle Keyboard A,Vantle KB");
    EXPECT_EQ(BleConnectNames({L"Maus \u00e4"}), "Maus \xc3\xa4");
    EXPECT_EQ(BleConnectNames({}), "");
}

// Without a library object every call on it is skipped and counts as failed.
TEST(BleLibrary, WithoutTheLibraryConnectDisconnectAndSendDoNothing) {
    platform::ScopedVirtualClock clock;
    SetBleLink(nullptr);
    EXPECT_NE(g_bleInitResult, S_OK);
    EXPECT_FALSE(BleLibraryAvailable());

    g_mouseRequest = DeviceRequest{};
    g_mouseRequest.type = REQ_BLE_CONNECT;
    g_mouseRequest.bleNames = "Vantle Mouse A";
    EXPECT_EQ(WriteDeviceRequest(REQUEST_SLOT_MOUSE, 0), 0);
    g_mouseRequest.type = REQ_BLE_DISCONNECT;
    EXPECT_EQ(WriteDeviceRequest(REQUEST_SLOT_MOUSE, 0), 0);

    g_bleConnected = 1;
    const std::uint8_t packet[8] = {0x00, 0x01, CMD_CONFIG};
    EXPECT_EQ(WriteFeatureReport(packet, 8), 0);
    g_bleConnected = 0;
}

} // namespace
