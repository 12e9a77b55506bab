/*
 * Turns brace lists of events into MacroData records and back again, so that a test can state a
 * macro as plain data and compare the result in one line. Record and Repeated spread the fields of
 * an event over the parallel arrays of the record, and Events gathers them by index up to
 * EventCount(). Comparison and printing of Event serve the test assertions and their failure
 * messages.
 */
#pragma once
// Small builders for macro records in tests.
#include "macro/MacroData.h"

#include <initializer_list>
#include <ostream>
#include <vector>

namespace macrotest {

struct Event {
    std::uint8_t code;
    std::uint8_t state;
    std::uint32_t delay;
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    bool operator==(const Event&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Event& e) {
    return os << "{" << int(e.code) << "," << int(e.state) << "," << e.delay << "," << e.x << "," << e.y << "}";
}

inline MacroData Record(std::initializer_list<Event> events, std::uint16_t repeat = 1) {
    MacroData d{};
    d.macRpt = repeat;
    for (const Event& e : events) {
        d.macVal[d.num] = e.code;
        d.macSta[d.num] = e.state;
        d.macDly[d.num] = e.delay;
        d.extVal[d.num] = {e.x, e.y};
        ++d.num;
    }
    return d;
}

// The count must fit the arrays of MacroData, because the index is not checked here.
inline MacroData Repeated(const Event& e, int count) {
    MacroData d{};
    d.macRpt = 1;
    for (int i = 0; i < count; ++i) {
        d.macVal[i] = e.code;
        d.macSta[i] = e.state;
        d.macDly[i] = e.delay;
        d.extVal[i] = {e.x, e.y};
    }
    d.num = static_cast<std::uint16_t>(count);
    return d;
}

inline std::vector<Event> Events(const MacroData& d) {
    std::vector<Event> out;
    for (int i = 0; i < d.EventCount(); ++i)
        out.push_back({d.macVal[i], d.macSta[i], d.macDly[i], d.extVal[i][0], d.extVal[i][1]});
    return out;
}

} // namespace macrotest
