#pragma once
// A bound on how deeply the JSON files the program reads may nest, checked on
// the text before it is parsed: the parsed document and everything that walks
// or writes it again then stays shallow (deep nesting ran the writer out of
// stack).
#include <string_view>

namespace platform {

// Arrays and objects open at once; no file of the program comes near it.
inline constexpr int MAX_JSON_DEPTH = 64;

// The text when its nesting stays within MAX_JSON_DEPTH; otherwise an empty
// view, which no JSON parser accepts, and a line in the diagnostics.
std::string_view JsonTextWithinDepth(std::string_view text);

} // namespace platform
