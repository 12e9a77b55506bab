#include "EncodingSupport.h"

#include "device/DeviceRequest.h"
#include "keyboard/page/KeyboardRequestEncoding.h"

#include <gtest/gtest.h>

using namespace kbpagetest;

namespace {

struct CodeCase {
    int code;
    Entry entry;
    int result = 1;
};

// Every kind of keyboard function and the edges of each range.
const CodeCase kCodes[] = {
    // no function
    {255, {0, 0, 0, 0}}, {-1, {0, 0, 0, 0}},
    // keyboard usages, modifiers and the rest below 255
    {0, {0x02, 0x00, 0, 0}}, {4, {0x02, 0x04, 0, 0}}, {164, {0x02, 0xA4, 0, 0}},
    {224, {0x02, 0xE0, 0, 0}}, {231, {0x02, 0xE7, 0, 0}}, {254, {0x02, 0xFE, 0, 0}},
    // consumer usages: media below 255, then the application and browser keys
    {181, {0x04, 0xB5, 0, 0}}, {182, {0x04, 0xB6, 0, 0}}, {183, {0x04, 0xB7, 0, 0}},
    {205, {0x04, 0xCD, 0, 0}}, {233, {0x04, 0xE9, 0, 0}}, {234, {0x04, 0xEA, 0, 0}},
    {303, {0x04, 0xE2, 0, 0}}, {317, {0x04, 0x6F, 0, 0}}, {318, {0x04, 0x70, 0, 0}},
    {387, {0x04, 0x83, 0x01, 0}}, {394, {0x04, 0x8A, 0x01, 0}}, {402, {0x04, 0x92, 0x01, 0}},
    {404, {0x04, 0x94, 0x01, 0}}, {545, {0x04, 0x21, 0x02, 0}}, {547, {0x04, 0x23, 0x02, 0}},
    {551, {0x04, 0x27, 0x02, 0}}, {554, {0x04, 0x2A, 0x02, 0}},
    // Fn
    {241, {0x0C, 0x01, 0, 0}},
    // system
    {300, {0x03, 0x01, 0, 0}}, {301, {0x03, 0x02, 0, 0}}, {302, {0x03, 0x04, 0, 0}},
    // wheels
    {304, {0x05, 0x01, 0, 0}}, {305, {0x05, 0x81, 0, 0}}, {323, {0x0B, 0x01, 0, 0}}, {324, {0x0B, 0x81, 0, 0}},
    // lighting
    {306, {0x07, 0x01, 0, 0}}, {307, {0x07, 0x02, 0, 0}}, {308, {0x07, 0x03, 0, 0}}, {309, {0x07, 0x04, 0, 0}},
    {319, {0x07, 0x03, 0x01, 0}}, {320, {0x07, 0x03, 0x02, 0}}, {321, {0x07, 0x02, 0x01, 0}},
    {322, {0x07, 0x02, 0x02, 0}}, {325, {0x07, 0x06, 0x00, 0}}, {328, {0x07, 0x06, 0x03, 0}},
    // profiles
    {310, {0x09, 0x01, 0, 0}}, {311, {0x09, 0x02, 0, 0}}, {312, {0x09, 0x03, 0, 0}},
    {313, {0x09, 0x04, 0x00, 0}}, {314, {0x09, 0x04, 0x01, 0}},
    // locks and OS modes
    {480, {0x0D, 0x01, 0x01, 0}}, {482, {0x0D, 0x01, 0x03, 0}}, {484, {0x0D, 0x02, 0x02, 0}},
    {486, {0x0D, 0x03, 0x01, 0}}, {488, {0x0D, 0x03, 0x03, 0}},
    {489, {0x0E, 0x01, 0, 0}}, {490, {0x0E, 0x02, 0, 0}}, {491, {0x0E, 0x03, 0, 0}},
    // codes without a device function: extra keys' own codes and the gaps
    {256, {0, 0, 0, 0}}, {299, {0, 0, 0, 0}}, {315, {0, 0, 0, 0}}, {316, {0, 0, 0, 0}},
    {329, {0, 0, 0, 0}}, {386, {0, 0, 0, 0}}, {388, {0, 0, 0, 0}}, {479, {0, 0, 0, 0}},
    {492, {0, 0, 0, 0}}, {546, {0, 0, 0, 0}}, {555, {0, 0, 0, 0}}, {600, {0, 0, 0, 0}},
    {607, {0, 0, 0, 0}}, {610, {0, 0, 0, 0}}, {699, {0, 0, 0, 0}},
    // preset shortcuts have no image to play
    {603, {0, 0, 0, 0}, 0}, {609, {0, 0, 0, 0}, 0}, {623, {0, 0, 0, 0}, 0},
};

} // namespace

TEST(KeyEntryTest, FunctionCodesBecomeTheirDeviceEntries) {
    KeyboardDeviceSettings d;
    d.keyIndex = 29;
    for (const CodeCase& c : kCodes) {
        SCOPED_TRACE(testing::Message() << "code " << c.code);
        std::memset(g_keyboardRequest.keyCode, 0xEE, 4);   // the entry is cleared first
        EXPECT_EQ(c.result, d.EncodeKeyFunction(c.code, 0, true));
        EXPECT_EQ(c.entry, RequestEntry(g_keyboardRequest));
        if (c.result == 1) {
            EXPECT_EQ(c.entry, KeyboardFunctionEntry(c.code).bytes);
        }
    }
}

TEST(KeyEntryTest, BoundMacroEntryNamesItsMemoryIdAndLoopMode) {
    // The loop mode is the low two bits; 3 and higher bits repeat a number of
    // times, as the macro page shows them.
    const struct { std::uint8_t rptType; std::uint8_t repeat; } cases[] = {
        {0, 0}, {1, 1}, {2, 2}, {3, 0}, {4, 0}, {6, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "rptType " << int(c.rptType));
        MacroStore store;
        store.groups = {Group(L"G", {Macro(L"M", c.rptType, {{4, 1}, {4, 2}})})};
        KeyboardDataModel model = EmptyModel();
        KeyRecord k = Key(L"3_5", 0);
        model.keyMaps[0][L"btn_KBKey_A"] = BindBase(k, L"G", L"M", 0x105);
        KeyboardDeviceSettings d;
        d.PrepareAll(model, store, KeyNameTable{});
        d.keyIndex = 29;
        EXPECT_EQ(1, d.EncodeKeyFunction(KEYCODE_MACRO, 0, true));
        EXPECT_EQ((Entry{0x0A, c.repeat, 0x05, 0}), RequestEntry(g_keyboardRequest));   // low byte of the id
    }
}

TEST(KeyEntryTest, MatrixPositionsGiveDeviceKeyIndexes) {
    const struct { const wchar_t* pos; int index; } cases[] = {
        {L"0_0", 0}, {L"3_5", 29}, {L"19_7", 159},
        {L"Null1", -1}, {L"", -1}, {L"20_0", -1}, {L"3_8", -1}, {L"-1_2", -1}, {L"_3", -1}, {L"3_", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(c.index, DeviceKeyIndex(c.pos)) << text::WideToUtf8(c.pos);
}

TEST(KeyEntryTest, MacroEventsGetDeviceCodesWithinTheirCount) {
    MacroData in;
    const std::uint8_t codes[] = {0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0x04, 0xFB};
    const std::uint8_t device[] = {0xE8, 0xEA, 0xE9, 0xEB, 0xEC, 0xFE, 0xF7, 0xFD, 0x04, 0xFB};
    for (int i = 0; i < 10; ++i) {
        in.macVal[i] = codes[i];
        in.macSta[i] = static_cast<std::uint8_t>(i);
        in.macDly[i] = static_cast<std::uint32_t>(100 + i);
    }
    in.macVal[10] = 0xF1;   // past the count: not an event
    in.num = 10;
    in.rptType = 2;
    in.macRpt = 7;

    const MacroData out = ConvertMacroForDevice(in);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(device[i], out.macVal[i]) << "event " << i;
    EXPECT_EQ(0xF1, out.macVal[10]);
    MacroData rest = out;
    rest.macVal = in.macVal;
    EXPECT_EQ(in, rest);   // nothing but the event codes changes

    // A count beyond the arrays (from a file) converts the 500 events there are.
    in.num = 600;
    in.macVal.fill(0xF6);
    const MacroData all = ConvertMacroForDevice(in);
    EXPECT_EQ(0xFE, all.macVal[MACRO_MAX_EVENTS - 1]);
}
