#include "platform/JsonNumbers.h"

#include <algorithm>
#include <cmath>

namespace platform {
namespace {

// The number's whole part as a long double, or nullopt for non-numbers. Every
// 64-bit integer is exact in it on this platform, so range checks compare the
// true values.
std::optional<long double> Whole(const nlohmann::json& value, bool booleans) {
    switch (value.type()) {
    case nlohmann::json::value_t::number_integer:
        return static_cast<long double>(value.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned:
        return static_cast<long double>(value.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float:
        return std::trunc(static_cast<long double>(value.get<double>()));
    case nlohmann::json::value_t::boolean:
        if (booleans) return value.get<bool>() ? 1.0L : 0.0L;
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<std::int64_t> JsonInteger(const nlohmann::json& value, std::int64_t min, std::int64_t max,
                                        bool booleans) {
    const auto w = Whole(value, booleans);
    if (!w || std::isnan(*w)) return std::nullopt;
    if (*w < static_cast<long double>(min) || *w > static_cast<long double>(max)) return std::nullopt;
    return static_cast<std::int64_t>(*w);
}

std::optional<std::int64_t> JsonIntegerClamped(const nlohmann::json& value, std::int64_t min, std::int64_t max) {
    const auto w = Whole(value, false);
    if (!w) return std::nullopt;
    if (std::isnan(*w)) return 0;
    return static_cast<std::int64_t>(std::clamp(*w, static_cast<long double>(min), static_cast<long double>(max)));
}

} // namespace platform
