/*
 * Table tests for splitting and trimming wide strings and for converting between UTF-8 and the
 * ANSI code page. The conversions depend on the page that ScopedAnsiCodePage names for its block,
 * so expected bytes hold only under that page.
 */
#include "shell/StringHelpers.h"

#include <gtest/gtest.h>

namespace {

// Copies each piece into a std::wstring, so one comparison with the expected vector covers
// content, count and order.
std::vector<std::wstring> Pieces(const wchar_t* textIn, const wchar_t* sep) {
    std::vector<std::wstring> out;
    for (const auto& p : SplitString(textIn, sep)) out.push_back(p.str());
    return out;
}

TEST(StringHelpersTest, SplitKeepsEmptyPieces) {
    struct Case { const wchar_t* in; const wchar_t* sep; std::vector<std::wstring> want; };
    const Case cases[] = {
        {L"1,2,", L",", {L"1", L"2", L""}},
        {L"a,,b", L",", {L"a", L"", L"b"}},
        {L"", L",", {L""}},
        {L"abc", L",", {L"abc"}},
        {L",", L",", {L"", L""}},
        {L"a::b::", L"::", {L"a", L"b", L""}},
        {L"a,b", L"", {L"a,b"}},   // an empty separator never matches
    };
    for (const auto& c : cases) EXPECT_EQ(Pieces(c.in, c.sep), c.want) << text::WideToUtf8(c.in);
}

TEST(StringHelpersTest, TrimStripsOnlySpaces) {
    struct Case { const wchar_t* in; const wchar_t* left; const wchar_t* right; const wchar_t* both; };
    const Case cases[] = {
        {L"  ab ", L"ab ", L"  ab", L"ab"},
        {L"\tab\t", L"\tab\t", L"\tab\t", L"\tab\t"},
        {L"   ", L"", L"", L""},
        {L"", L"", L"", L""},
        {L" a b ", L"a b ", L" a b", L"a b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TrimLeft(c.in), c.left);
        EXPECT_EQ(TrimRight(c.in), c.right);
        EXPECT_EQ(Trim(c.in), c.both);
    }
}

TEST(StringHelpersTest, TrimKeepsCharactersOutsideTheCodePage) {
    text::ScopedAnsiCodePage page("CP1252");
    // CP1252 has neither 宏 nor the emoji, so a trim that went through the ANSI page would lose
    // them.
    EXPECT_EQ(Trim(L"  宏 😀 "), L"宏 😀");
}

TEST(StringHelpersTest, Utf8AnsiConversions) {
    const std::string utf8 = "Zo\xC3\xAB \xE4\xB8\xAD";   // "Zoë 中"
    {
        text::ScopedAnsiCodePage page("UTF-8");
        EXPECT_EQ(Utf8ToAnsi(utf8), utf8);
        EXPECT_EQ(AnsiToUtf8(utf8), utf8);
    }
    {
        text::ScopedAnsiCodePage page("CP1252");
        // ë is the single byte EB in CP1252, while 中 has no place there and becomes a question
        // mark.
        EXPECT_EQ(Utf8ToAnsi(utf8), "Zo\xEB ?");
        // Byte 80 is the euro sign in CP1252 and takes three bytes in UTF-8.
        EXPECT_EQ(AnsiToUtf8("Zo\xEB \x80"), "Zo\xC3\xAB \xE2\x82\xAC");
    }
    {
        text::ScopedAnsiCodePage page("CP936");
        EXPECT_EQ(Utf8ToAnsi("\xE4\xB8\xAD"), "\xD6\xD0");
        EXPECT_EQ(AnsiToUtf8("\xD6\xD0"), "\xE4\xB8\xAD");
    }
}

} // namespace
