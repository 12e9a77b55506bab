#include "device/MacroImage.h"
#include "macro/MacroBudget.h"
#include "macro/MacroTestData.h"

#include <gtest/gtest.h>

using macrotest::Event;
using macrotest::Record;
using macrotest::Repeated;

namespace {

// The record as the apply paths hand it to the device link.
MacroData ForDevice(MacroData d) {
    for (int i = 0; i < d.EventCount(); ++i)
        d.macVal[i] = MacroDeviceCode(d.macVal[i]);
    return d;
}

int ImageSize(const MacroData& d) {
    std::vector<std::uint8_t> image;
    EXPECT_TRUE(EncodeMacroImage(ForDevice(d), image));
    return static_cast<int>(image.size());
}

} // namespace

TEST(MacroBudget, AgreesWithTheDeviceImageForEveryEventKind) {
    const Event kinds[] = {
        {0x04, 1, 20},        {0x04, 2, 200},       {0xE7, 1, 127},
        {0xF1, 1, 20},        {0xF2, 2, 128},       {0xF3, 1, 0},
        {0xF4, 2, 50},        {0xF5, 1, 5000},      {0xF6, 3, 8, 5, 3},
        {0xF6, 6, 300, 9, 9}, {0xF8, 9, 0, 3},      {0xF8, 10, 300, 0},
        {0x00, 0, 700},       {0xF7, 0, 10},        {0xF9, 13, 0, 1},
        {0xFA, 0, 20},        {0xFB, 0, 20},        {0xFD, 9, 40, 2},
        {0xFE, 5, 900, 1, 1}, {0x02, 0, 20},        {0xFF, 0, 0},
    };
    for (const Event& k : kinds) {
        // Alone, first, after a long key and after a short one, and twice in a row.
        const MacroData records[] = {
            Record({k}),
            Record({k, {0x04, 1, 200}}),
            Record({{0x04, 1, 200}, k}),
            Record({{0x05, 2, 3}, k, k}),
            Record({{0xF6, 4, 1000, 1, 2}, k, {0x04, 1, 10}}),
        };
        for (const MacroData& d : records)
            EXPECT_EQ(MacroEstimatedImageSize(d), ImageSize(d)) << "code " << int(k.code) << " delay " << k.delay;
    }
}

TEST(MacroBudget, LimitIs500Bytes) {
    struct Case {
        Event event;
        int count;
        int size;
        bool exceeds;
    };
    const Case cases[] = {
        {{0x04, 1, 20}, 99, 202, false},
        {{0x04, 1, 20}, 248, 500, false},
        {{0x04, 1, 20}, 249, 502, true},
        {{0x04, 1, 200}, 82, 496, false},
        {{0x04, 1, 200}, 83, 502, true},
        // Buttons become keys on the device and take their room.
        {{0xF1, 1, 20}, 10, 24, false},
        {{0xF3, 2, 20}, 249, 502, true},
        {{0xF6, 3, 8, 1, 1}, 83, 502, true},
    };
    for (const Case& c : cases) {
        const MacroData d = Repeated(c.event, c.count);
        EXPECT_EQ(MacroEstimatedImageSize(d), c.size) << int(c.event.code) << " x" << c.count;
        EXPECT_EQ(MacroExceedsDeviceBudget(d), c.exceeds) << int(c.event.code) << " x" << c.count;
    }
    EXPECT_FALSE(MacroExceedsDeviceBudget(MacroData{}));
}
