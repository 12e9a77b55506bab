/*
 * Checks that interface names made for Linux HID devices carry the vendor and product ids in the
 * form ParseInterfaceIds reads back. One kind of name is built from ids and a hidraw node, the
 * other from a sysfs path, and both go through that parser again. A further test feeds a report
 * descriptor with three top-level collections to ParseReportDescriptor and compares usages and
 * byte lengths. The functions are called directly, with no device behind them.
 */
#include "device/FindDev.h"
#include "platform/HidLinux.h"

#include <gtest/gtest.h>

using namespace platform::hidlinux;

TEST(HidLinuxNames, InterfaceNamesCarryTheIdsWhereHotPlugParsesThem) {
    const std::wstring name = InterfaceName(0x1209, 0xA001, 0, 2, "hidraw3");
    EXPECT_EQ(L"\\\\?\\HID#VID_1209&PID_A001&MI_00&COL_02#hidraw3#{4d1e55b2-f16f-11cf-88cb-001111000030}", name);
    // Ids are padded to four hex digits, so 0x0C becomes 000C, and an interface number of -1
    // leaves the MI part out.
    EXPECT_EQ(L"\\\\?\\HID#VID_00AB&PID_000C&COL_01#hidraw0#{4d1e55b2-f16f-11cf-88cb-001111000030}",
              InterfaceName(0xAB, 0x0C, -1, 1, "hidraw0"));
    const auto ids = ParseInterfaceIds(name);
    ASSERT_TRUE(ids);
    EXPECT_EQ(0x1209, ids->vid);
    EXPECT_EQ(0xA001, ids->pid);
}

TEST(HidLinuxNames, NotificationNamesComeFromTheSysfsPath) {
    // The directory 0003:1209:A002.0007 supplies vendor 1209 and product A002; the instance number
    // after the dot does not reach the name.
    const auto name = NotificationNameFromDevPath(
        "/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.1/0003:1209:A002.0007/hidraw/hidraw5");
    ASSERT_TRUE(name);
    EXPECT_EQ(L"\\\\?\\HID#VID_1209&PID_A002#hidraw5#{4d1e55b2-f16f-11cf-88cb-001111000030}", *name);
    const auto ids = ParseInterfaceIds(*name);
    ASSERT_TRUE(ids);
    EXPECT_EQ(0xA002, ids->pid);
    // Past 65,535 HID devices since boot the instance number has five digits.
    EXPECT_EQ(L"\\\\?\\HID#VID_1209&PID_A002#hidraw2#{4d1e55b2-f16f-11cf-88cb-001111000030}",
              NotificationNameFromDevPath("/devices/pci0000:00/usb1/1-2/1-2:1.1/0003:1209:A002.10003/hidraw/hidraw2")
                  .value_or(L""));
    // In turn: an empty path, no HID directory, no instance digits, a two-digit product id, and a
    // G among the vendor digits in a path that also lacks the hidraw directory.
    for (const char* bad : {"", "/devices/virtual/misc/uhid", "/x/0003:1209:A002./hidraw/hidraw1", "/devices/0003:1209:A0.0007/hidraw/hidraw5", "/x/0003:12G9:A002.0007/hidraw1"}) {
        EXPECT_FALSE(NotificationNameFromDevPath(bad)) << bad;
    }
}

TEST(HidLinuxNames, ReportLengthsComeFromTheDescriptorPerCollection) {
    const std::vector<std::uint8_t> descriptor = {
        0x05, 0x01, 0x09, 0x06, 0xA1, 0x01,                     // keyboard, no report ids
        0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0x75, 0x08, 0x95, 0x06, 0x81, 0x00, 0xC0,
        0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01,               // events: input report 5
        0x85, 0x05, 0x75, 0x08, 0x95, 0x1F, 0x09, 0x01, 0x81, 0x02, 0xC0,
        0x06, 0x01, 0xFF, 0x09, 0x01, 0xA1, 0x01,               // commands: feature report 6
        0x85, 0x06, 0x75, 0x08, 0x95, 0x28, 0x09, 0x01, 0xA1, 0x02, 0xB1, 0x02, 0xC0, 0xC0,
    };
    const auto collections = ParseReportDescriptor(descriptor.data(), descriptor.size());
    ASSERT_EQ(3u, collections.size());
    EXPECT_EQ(0x01, collections[0].usagePage);
    EXPECT_EQ(6, collections[0].usage);
    // 8 one-bit fields make 1 byte and 6 eight-bit fields make 6. The report id byte is counted
    // even though this collection declares no id, which gives 8.
    EXPECT_EQ(8, collections[0].inputLength);
    EXPECT_EQ(0xFF00, collections[1].usagePage);
    // 0x1F is 31 data bytes, plus 1 for the report id.
    EXPECT_EQ(32, collections[1].inputLength);
    EXPECT_EQ(0, collections[1].featureLength);
    EXPECT_EQ(0xFF01, collections[2].usagePage);
    EXPECT_EQ(1, collections[2].usage);
    // 0x28 is 40 data bytes plus the id byte. The inner collection around the feature item gets no
    // entry of its own; its bytes count for the outer one.
    EXPECT_EQ(41, collections[2].featureLength);
    EXPECT_EQ(0, collections[2].inputLength);

    // Cut anywhere, the parser stops without reading past the end.
    for (size_t n = 0; n < descriptor.size(); ++n) ParseReportDescriptor(descriptor.data(), n);
}
