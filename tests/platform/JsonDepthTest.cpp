/*
 * Checks that JsonTextWithinDepth gives back nothing for JSON text nested past MAX_JSON_DEPTH and
 * reports it, while brackets inside strings do not count.
 */
#include "platform/JsonDepth.h"

#include "platform/Diagnostics.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Nested(3) gives [[[]]], which is exactly three levels deep.
std::string Nested(int depth) { return std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']'); }

TEST(JsonDepth, TextNestedPastTheBoundIsNotRead) {
    // Must exist before the calls below so that it catches their message.
    platform::DiagnosticsCapture diagnostics;
    struct Case {
        std::string text;
        bool kept;
    };
    const Case cases[] = {
        {Nested(platform::MAX_JSON_DEPTH), true},
        {Nested(platform::MAX_JSON_DEPTH + 1), false},
        {"{\"a\":" + Nested(platform::MAX_JSON_DEPTH + 1).substr(1), false},   // objects count too
        {"[\"" + std::string(200, '[') + "\"]", true},                           // brackets in a string do not
        {"[\"\\\"" + std::string(200, '{') + "\"]", true},                       // nor after an escaped quote
        {Nested(10) + Nested(10), true},                                         // depth, not count
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::JsonTextWithinDepth(c.text).empty(), !c.kept) << c.text.substr(0, 40);
    }
    // The message spells out the bound, so a new MAX_JSON_DEPTH needs a new text here.
    EXPECT_TRUE(diagnostics.Contains("JSON nested deeper than 64 levels: not read"));
}

} // namespace
