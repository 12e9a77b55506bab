#include "platform/Files.h"
#include "platform/JsonText.h"

#include <gtest/gtest.h>

using nlohmann::json;

// Written straight in CR LF form, a document is what the plain writer gives with
// every line end doubled, and a line end inside a string stays escaped.
TEST(JsonText, CrLfDumpMatchesThePlainDumpWithCrLfLineEnds) {
    const json documents[] = {
        json::object(),
        json::array(),
        json{{"a", json::array()}, {"b", json::object()}, {"c", {1, 2, {3, {{"d", nullptr}}}}}},
        json{{"text", "one\ntwo\r\n"}, {"key\nwith line end", true}, {"n", -1.5}},
        json::binary({1, 2, 3}),
        json{{"bin", json::binary({0xFF}, 7)}, {"u", 4294967295u}},
    };
    for (const json& d : documents) {
        for (int indent : {-1, 0, 4}) {
            EXPECT_EQ(platform::DumpJsonCrLf(d, indent), platform::ToCrLf(d.dump(indent))) << d.dump() << " " << indent;
        }
    }
    EXPECT_EQ(platform::DumpJsonCrLf(json{{"x", std::string("\xFF")}}, 4, json::error_handler_t::replace),
              "{\r\n    \"x\": \"\xEF\xBF\xBD\"\r\n}");
    EXPECT_THROW(platform::DumpJsonCrLf(json{{"x", std::string("\xFF")}}, 4), json::type_error);
}
