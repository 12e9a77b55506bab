/*
 * Checks how JSON values become 64-bit integers within a given range. JsonInteger gives nothing
 * for a value outside the range, while JsonIntegerClamped moves it to the nearer bound; both cut
 * off fractions.
 */
#include "platform/JsonNumbers.h"

#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <optional>

namespace {

using nlohmann::json;

TEST(JsonNumbers, WholeNumbersInsideTheRangeOnly) {
    struct Case {
        json value;
        std::int64_t min, max;
        bool booleans;
        std::optional<std::int64_t> want;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Fractions are cut before the range check, so 9.9 passes a maximum of 9. The double
    // 9223372036854775808.0 is 2^63, one past INT64_MAX; INT64_MAX turned into a double rounds to
    // that same number, so a plain comparison of doubles would let it in. Booleans count as 0 or 1
    // only when the caller asks for it, and text such as "5" is not parsed.
    const Case cases[] = {
        {json(5), 0, 10, false, 5},
        {json(10), 0, 10, false, 10},
        {json(11), 0, 10, false, std::nullopt},
        {json(-1), 0, 10, false, std::nullopt},
        {json(1e300), INT_MIN, INT_MAX, false, std::nullopt},
        {json(-1e300), INT_MIN, INT_MAX, false, std::nullopt},
        {json(inf), INT64_MIN, INT64_MAX, false, std::nullopt},
        {json(std::nan("")), INT64_MIN, INT64_MAX, false, std::nullopt},
        {json(9.9), 0, 9, false, 9},              // fractions are cut off
        {json(-0.5), 0, 9, false, 0},
        {json(18446744073709551615ull), INT64_MIN, INT64_MAX, false, std::nullopt},
        {json(9223372036854775807ll), INT64_MIN, INT64_MAX, false, INT64_MAX},
        {json(9223372036854775808.0), INT64_MIN, INT64_MAX, false, std::nullopt},
        {json(-9223372036854775807ll - 1), INT64_MIN, INT64_MAX, false, INT64_MIN},
        {json(4294967295ull), INT32_MIN, UINT32_MAX, false, 4294967295ll},
        {json(true), 0, 1, true, 1},
        {json(true), 0, 1, false, std::nullopt},
        {json("5"), 0, 10, true, std::nullopt},
        {json(nullptr), 0, 10, true, std::nullopt},
        {json::array({5}), 0, 10, true, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::JsonInteger(c.value, c.min, c.max, c.booleans), c.want) << c.value.dump();
    }
}

TEST(JsonNumbers, ClampedHoldsNumbersToTheRange) {
    EXPECT_EQ(platform::JsonIntegerClamped(json(1e300), INT_MIN, INT_MAX), INT_MAX);
    EXPECT_EQ(platform::JsonIntegerClamped(json(-1e300), INT_MIN, INT_MAX), INT_MIN);
    EXPECT_EQ(platform::JsonIntegerClamped(json(18446744073709551615ull), INT_MIN, INT_MAX), INT_MAX);
    // NaN is nearer to neither bound and gives 0.
    EXPECT_EQ(platform::JsonIntegerClamped(json(std::nan("")), INT_MIN, INT_MAX), 0);
    EXPECT_EQ(platform::JsonIntegerClamped(json(-7.8), INT_MIN, INT_MAX), -7);
    // Clamping applies to numbers only; a string still yields no value.
    EXPECT_EQ(platform::JsonIntegerClamped(json("7"), INT_MIN, INT_MAX), std::nullopt);
}

} // namespace
