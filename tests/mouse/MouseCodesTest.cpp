// The mouse function-code space and the names that carry codes.
#include "mouse/MouseCodes.h"

#include <gtest/gtest.h>

// The categories are not contiguous ranges, so the cases sit on both sides of the gaps: 100 and
// 103 are shortcuts while 101 and 102 are mouse functions, and 20 is a mouse function although 16
// and 21 are lighting.
TEST(MouseCodes, CategoriesOfThePopup) {
    using C = MouseFunctionCategory;
    const std::vector<std::pair<int, C>> cases = {
        {0, C::Mouse},      {1, C::Mouse},     {5, C::Mouse},      {7, C::Mouse},  {101, C::Mouse},
        {102, C::Mouse},    {111, C::Mouse},   {119, C::Mouse},    {100, C::ShortCut}, {103, C::ShortCut},
        {110, C::ShortCut}, {29, C::Media},    {39, C::Media},     {40, C::Mouse}, {6, C::Dpi},
        {11, C::Dpi},       {12, C::Dpi},      {22, C::Mode},      {26, C::Mode},  {50, C::Mode},
        {51, C::Mode},      {16, C::Led},      {21, C::Led},       {20, C::Mouse}, {120, C::Macro},
        {700, C::Macro},
    };
    for (const auto& [code, category] : cases) EXPECT_EQ(CategoryOfMouseCode(code), category) << code;
}

TEST(MouseCodes, ButtonAndItemNames) {
    // The index must be 0 to 12, written without a leading zero and with nothing after it.
    const std::vector<std::pair<std::wstring, int>> buttons = {
        {L"btn_MouseKey_Click0", 0}, {L"btn_MouseKey_Click12", 12}, {L"btn_MouseKey_Click13", -1},
        {L"btn_MouseKey_Click01", -1}, {L"btn_MouseKey_Click", -1}, {L"btn_MouseKey_Click1x", -1},
        {L"btn_KBKey_Click1", -1},
    };
    for (const auto& [name, index] : buttons) EXPECT_EQ(MouseButtonIndex(name), index) << std::string(name.begin(), name.end());
    EXPECT_EQ(MouseButtonName(7), L"btn_MouseKey_Click7");

    // An item needs digits straight after the prefix and then an underscore; the text behind it
    // may be empty. A number too large for an int gives -1 instead of wrapping.
    const std::vector<std::pair<std::wstring, int>> items = {
        {L"ItemValue1_Left", 1}, {L"ItemValue102_Fire", 102}, {L"ItemValue0_", 0},
        {L"ItemValue_Left", -1}, {L"ItemValue12", -1}, {L"ItemValue99999999999_X", -1}, {L"Item1_Left", -1},
    };
    for (const auto& [name, code] : items) EXPECT_EQ(ParseMouseItemCode(name), code) << std::string(name.begin(), name.end());
}
