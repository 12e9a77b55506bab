#pragma once
// Whole numbers from JSON documents. Every reader of the program converts its
// integer fields through here, so a number that does not fit (1e300, -1 for an
// unsigned field, 2^64) never reaches a cast.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>

namespace platform {

// The value when it is a JSON number whose whole part lies in [min, max]
// (fractions are cut off toward zero); true and false count as 1 and 0 when
// booleans is set. Anything else, NaN and infinities included, is nullopt.
std::optional<std::int64_t> JsonInteger(const nlohmann::json& value, std::int64_t min, std::int64_t max,
                                        bool booleans = false);

// A JSON number held to [min, max] (NaN reads as 0); nullopt when the value is
// not a number.
std::optional<std::int64_t> JsonIntegerClamped(const nlohmann::json& value, std::int64_t min, std::int64_t max);

} // namespace platform
