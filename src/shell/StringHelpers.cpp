#include "shell/StringHelpers.h"

std::string Utf8ToAnsi(const std::string& utf8) { return text::WideToAnsi(text::Utf8ToWide(utf8)); }

std::string AnsiToUtf8(const std::string& ansi) { return text::WideToUtf8(text::AnsiToWide(ansi)); }

// Trimming works on the wide text itself: a round trip through the ANSI code
// page would turn every character the page lacks into '?' (renamed macros and
// groups would be saved that way). For text the page holds the result is the same.
CDuiString TrimLeft(const CDuiString& s) {
    const std::wstring& w = s.str();
    size_t first = w.find_first_not_of(L' ');
    return first == std::wstring::npos ? CDuiString() : CDuiString(w.substr(first));
}

CDuiString TrimRight(const CDuiString& s) {
    const std::wstring& w = s.str();
    size_t last = w.find_last_not_of(L' ');
    return last == std::wstring::npos ? CDuiString() : CDuiString(w.substr(0, last + 1));
}

CDuiString Trim(const CDuiString& s) { return TrimRight(TrimLeft(s)); }

std::vector<CDuiString> SplitString(const CDuiString& text, const CDuiString& separator) {
    std::vector<CDuiString> pieces;
    const std::wstring& t = text.str();
    const std::wstring& sep = separator.str();
    if (sep.empty()) {   // would never advance
        pieces.emplace_back(t);
        return pieces;
    }
    size_t pos = 0;
    for (size_t hit; (hit = t.find(sep, pos)) != std::wstring::npos; pos = hit + sep.size()) {
        pieces.emplace_back(t.substr(pos, hit - pos));
    }
    pieces.emplace_back(t.substr(pos));
    return pieces;
}
