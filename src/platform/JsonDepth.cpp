#include "platform/JsonDepth.h"

#include "platform/Diagnostics.h"

#include <string>

namespace platform {

std::string_view JsonTextWithinDepth(std::string_view text) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > MAX_JSON_DEPTH) {
                ::OutputDebugStringA("JSON nested deeper than " + std::to_string(MAX_JSON_DEPTH) + " levels: not read\n");
                return {};
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return text;
}

} // namespace platform
