/*
 * Checks the random source and GUIDs: a fixed seed repeats both numbers and GUIDs, the unseeded
 * source varies, and GUID text has its mixed byte order and version 4 form.
 */
#include "platform/Random.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace {

TEST(RandomTest, SeedMakesValuesRepeatable) {
    std::vector<std::uint32_t> a, b;
    std::wstring g1, g2;
    {
        platform::ScopedRandomSeed seed(7);
        for (int i = 0; i < 4; ++i) a.push_back(platform::RandomU32());
        g1 = platform::GuidToString(platform::CreateGuid());
    }
    {
        // The same calls in the same order as the first scope, because each result depends on how
        // much was drawn before it.
        platform::ScopedRandomSeed seed(7);
        for (int i = 0; i < 4; ++i) b.push_back(platform::RandomU32());
        g2 = platform::GuidToString(platform::CreateGuid());
    }
    EXPECT_EQ(a, b);
    EXPECT_EQ(g1, g2);
}

TEST(RandomTest, OsSourceVaries) {
    std::set<std::uint32_t> values;
    for (int i = 0; i < 16; ++i) values.insert(platform::RandomU32());
    EXPECT_GT(values.size(), 1u);
    EXPECT_FALSE(platform::CreateGuid() == platform::CreateGuid());
}

TEST(RandomTest, GuidTextUsesFieldByteOrder) {
    platform::Guid g;
    // Bytes run 00, 11, 22 up to FF. The first three groups print their bytes reversed, so 00 11
    // 22 33 becomes 33221100; the last eight stay in order.
    for (int i = 0; i < 16; ++i) g.bytes[i] = static_cast<std::uint8_t>(i * 0x11);
    EXPECT_EQ(platform::GuidToString(g), L"{33221100-5544-7766-8899-AABBCCDDEEFF}");
}

TEST(RandomTest, CreatedGuidsAreVersionFour) {
    const std::wregex form(L"\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\}");
    for (int i = 0; i < 32; ++i) {
        std::wstring s = platform::GuidToString(platform::CreateGuid());
        EXPECT_TRUE(std::regex_match(s, form)) << std::string(s.begin(), s.end());
    }
}

} // namespace
