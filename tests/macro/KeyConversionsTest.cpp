#include "macro/KeyConversions.h"
#include "macro/MacroData.h"
#include "platform/KeyboardLayout.h"

#include <gtest/gtest.h>

TEST(KeyConversions, UsageScanCodeAndName) {
    struct Case {
        int usage;
        int scan;
        const wchar_t* name;
    };
    const Case cases[] = {
        {4, 0x1E, L"A"},            {29, 0x2C, L"Z"},          {30, 0x02, L"1"},
        {39, 0x0B, L"0"},           {40, 0x1C, L"Enter"},      {41, 0x01, L"Escape"},
        {42, 0x0E, L"BackSpace"},   {43, 0x0F, L"Tab"},        {44, 0x39, L"Space"},
        {49, 0x2B, L"\\"},          {56, 0x35, L"/"},          {57, 0x3A, L"Caps Lock"},
        {58, 0x3B, L"F1"},          {67, 0x44, L"F10"},        {68, 0x57, L"F11"},
        {69, 0x58, L"F12"},         {70, 0xE037, L"Print Screen"}, {71, 0x46, L"Scroll Lock"},
        {72, 0x45, L"Pause"},       {73, 0xE052, L"Insert"},   {74, 0xE047, L"Home"},
        {75, 0xE049, L"Page Up"},   {76, 0xE053, L"Delete"},   {77, 0xE04F, L"End"},
        {78, 0xE051, L"Page Down"}, {79, 0xE04D, L"→"},        {80, 0xE04B, L"←"},
        {81, 0xE050, L"↓"},         {82, 0xE048, L"↑"},        {83, 0xE045, L"Num Lock"},
        {84, 0xE035, L"Num /"},     {85, 0x37, L"Num *"},      {86, 0x4A, L"Num -"},
        {87, 0x4E, L"Num +"},       {88, 0xE01C, L"Num Enter"}, {89, 0x4F, L"Num 1"},
        {97, 0x49, L"Num 9"},       {98, 0x52, L"Num 0"},      {99, 0x53, L"Num ."},
        {100, 0x56, L"\\"},         {101, 0xE05D, L"App"},     {133, 0x7E, L"Num ."},
        {224, 0x1D, L"L-Ctrl"},     {225, 0x2A, L"L-Shift"},   {226, 0x38, L"LAlt-Option"},
        {227, 0xE05B, L"Win-Command"}, {228, 0xE01D, L"R-Ctrl"}, {229, 0xE036, L"R-Shift"},
        {230, 0xE038, L"RAlt-Option"}, {231, 0xE05C, L"R-Win"},
        {0xF1, 0xF0, L"Left Click"}, {0xF2, 0xF2, L"Middle Click"}, {0xF3, 0xF1, L"Right Click"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HidUsageToScanCode(c.usage), c.scan) << c.usage;
        EXPECT_EQ(ScanCodeToHidUsage(c.scan), c.usage) << std::hex << c.scan;
        EXPECT_EQ(ScanCodeToKeyName(c.scan), c.name) << std::hex << c.scan;
    }
    EXPECT_EQ(HidUsageToScanCode(0x100 + 4), 0x1E);   // only the low byte counts
}

TEST(KeyConversions, CodesWithoutCounterpart) {
    EXPECT_EQ(HidUsageToScanCode(50), 0x2B);   // Non-US # shares the backslash key
    EXPECT_EQ(ScanCodeToHidUsage(0x2B), 49);
    for (int usage : {0, 3, 102, 132, 134, 136, 223, 232, 0xF4, 0xF5, 0xF6, 0xFF})
        EXPECT_EQ(HidUsageToScanCode(usage), 255) << usage;
    for (int scan : {0, 0x36, 0x54, 0x55, 0x59, 0x72, 0x74, 0x7D, 0x7F, 0xEF, 0xF3, 0xFF, 0xE020, 0xE036 + 0x100, -1})
        EXPECT_EQ(ScanCodeToHidUsage(scan), 255) << std::hex << scan;
    EXPECT_EQ(ScanCodeToKeyName(0x36), L"Unknown Key");
    EXPECT_EQ(ScanCodeToKeyName(255), L"Unknown Key");
    EXPECT_EQ(ScanCodeToKeyName(0xE020), L"Unknown Key");
}

TEST(KeyConversions, NamesFollowTheLayout) {
    platform::ScopedKeyboardLayout german(std::make_shared<platform::TableKeyboardLayout>(
        std::map<int, platform::TableKeyboardLayout::Key>{
            {0x15, {L'z', false}}, {0x2C, {L'y', false}}, {0x1A, {L'ü', false}},
            {0x0D, {L'´', true}}, {0x39, {L' ', false}}, {0x0F, {L'\t', false}}, {0x35, {L'-', false}}}));
    EXPECT_EQ(ScanCodeToKeyName(0x15), L"Z");
    EXPECT_EQ(ScanCodeToKeyName(0x2C), L"Y");
    EXPECT_EQ(ScanCodeToKeyName(0x1A), L"Ü");
    EXPECT_EQ(ScanCodeToKeyName(0x0D), L"´");
    EXPECT_EQ(ScanCodeToKeyName(0x35), L"-");
    EXPECT_EQ(ScanCodeToKeyName(0x39), L"Space");   // a character, yet named
    EXPECT_EQ(ScanCodeToKeyName(0x0F), L"Tab");
    EXPECT_EQ(ScanCodeToKeyName(0x1E), L"Unknown Key");   // this layout has no such key
    EXPECT_EQ(ScanCodeToKeyName(0x3B), L"F1");
}

TEST(MacroStepText, TextPerEventKind) {
    struct Case {
        int code, state;
        std::uint16_t x, y;
        const wchar_t* text;
    };
    const Case cases[] = {
        {0xF6, 3, 5, 3, L"[←]:5,[↑]:3"},     {0xF6, 4, 5, 3, L"[←]:5,[↓]:3"},
        {0xF6, 5, 65535, 0, L"[→]:65535,[↑]:0"}, {0xF6, 6, 1, 2, L"[→]:1,[↓]:2"},
        {0xF6, 7, 1, 2, L"[X]:error,[Y]:error"},
        {0xF8, 9, 1, 0, L"[DPI]:200 "},      {0xF8, 9, 4, 0, L"[DPI]:800 "},
        {0xF8, 9, 8, 0, L"[DPI]:1600 "},     {0xF8, 9, 15, 0, L"[DPI]:4800 "},
        {0xF8, 9, 99, 0, L"[DPI]:800 "},     {0xF8, 10, 0, 0, L"[DPI]:返回执行前的值"},
        {0xF8, 1, 3, 0, L"[DPI]:Error"},
        {0xF9, 13, 2, 0, L"LED  2 "},        {0xF9, 14, 2, 0, L"LED  2"},
        {0xF9, 15, 0, 0, L"LED  0"},         {0xF9, 1, 2, 0, L"[LED0/1/2]:error"},
        {0x00, 0, 0, 0, L"[Delay]"},         {0x04, 1, 0, 0, L"A"},
        {0xF1, 1, 0, 0, L"Left Click"},      {0xF3, 2, 0, 0, L"Right Click"},
        {0xF4, 1, 0, 0, L"Unknown Key"},     {0xFB, 0, 0, 0, L"Unknown Key"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MacroStepText(c.code, c.state, c.x, c.y), c.text) << c.code << "/" << c.state;
}
