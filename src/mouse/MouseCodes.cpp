/*
 * Sorts function codes into the pop-up's categories and converts between numbers and the names of
 * buttons and list items. Both name parsers strip a fixed prefix, let LeadingNumber read the
 * digits, and use its count of consumed characters to judge what follows them. Text that does not
 * fit gives -1, so a result must be tested before it serves as an index.
 */
#include "mouse/MouseCodes.h"

namespace {

// Decimal digits at the start of s as a number; -1 when there are none or the
// number is implausibly long.
int LeadingNumber(std::wstring_view s, size_t& used) {
    used = 0;
    int value = 0;
    while (used < s.size() && s[used] >= L'0' && s[used] <= L'9') {
        // A tenth digit could overflow an int; nine digits, at most 999999999, still fit.
        if (used == 9) return -1;
        value = value * 10 + (s[used] - L'0');
        ++used;
    }
    return used == 0 ? -1 : value;
}

} // namespace

MouseFunctionCategory CategoryOfMouseCode(int code) {
    if (IsMouseMacroCode(code)) return MouseFunctionCategory::Macro;
    if (code == 100 || (code >= 103 && code <= 110)) return MouseFunctionCategory::ShortCut;
    if (code >= 29 && code <= 39) return MouseFunctionCategory::Media;
    if (code == 6 || code == 11 || code == 12) return MouseFunctionCategory::Dpi;
    if ((code >= 22 && code <= 26) || code == 50 || code == 51) return MouseFunctionCategory::Mode;
    if (code == 16 || code == 21) return MouseFunctionCategory::Led;
    // Codes that no range above claims, such as 0, 102 or 111, end up here.
    return MouseFunctionCategory::Mouse;
}

std::wstring MouseButtonName(int button) { return MOUSE_BUTTON_PREFIX + std::to_wstring(button); }

int MouseButtonIndex(std::wstring_view name) {
    const std::wstring_view prefix(MOUSE_BUTTON_PREFIX);
    if (name.substr(0, prefix.size()) != prefix) return -1;
    const std::wstring_view rest = name.substr(prefix.size());
    size_t used = 0;
    const int n = LeadingNumber(rest, used);
    // "Click01" is not a button name of ours.
    if (n < 0 || used != rest.size() || (rest.size() > 1 && rest[0] == L'0') || n >= MOUSE_BUTTON_COUNT) return -1;
    return n;
}

int ParseMouseItemCode(std::wstring_view itemName) {
    const std::wstring_view prefix(MOUSE_ITEM_PREFIX);
    if (itemName.substr(0, prefix.size()) != prefix) return -1;
    const std::wstring_view rest = itemName.substr(prefix.size());
    size_t used = 0;
    const int code = LeadingNumber(rest, used);
    // The underscore is required: "ItemValue103_x" gives 103, "ItemValue103" gives -1.
    if (code < 0 || used >= rest.size() || rest[used] != L'_') return -1;
    return code;
}
