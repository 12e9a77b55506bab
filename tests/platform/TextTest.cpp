/*
 * Checks conversions between wide strings, UTF-8, a selectable ANSI code page and UTF-16 units,
 * then number parsing, caseless comparison and the CDuiString class. The conversion tests centre
 * on input that cannot be represented: it becomes a replacement character or a question mark,
 * except in the pair of functions that keeps lone surrogates. The tables hold input beside the
 * exact expected result, so they double as a list of the edge cases callers may rely on.
 */
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using text::ScopedAnsiCodePage;

// Covers each longer UTF-8 length: two bytes for the accented Latin letters, three for the Chinese
// ones and four for the emoji.
const std::wstring kName = L"Zoë Łukasz 中文 😀";

TEST(TextTest, Utf8AndWideRoundTripNonAsciiName) {
    std::string utf8 = text::WideToUtf8(kName);
    EXPECT_EQ(utf8, "Zo\xC3\xAB \xC5\x81ukasz \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80");
    EXPECT_EQ(text::Utf8ToWide(utf8), kName);
}

TEST(TextTest, InvalidUtf8BecomesReplacementCharacters) {
    struct Case { std::string in; std::wstring out; };
    // The number of replacements matters. E2 82 is a valid beginning cut short, so it counts once.
    // ED may not be followed by A0, so ED, A0 and 80 are each rejected alone and give three; F4 90
    // 80 80 gives four in the same way.
    const Case cases[] = {
        {"a\xC3", L"a\uFFFD"},                  // truncated at the end
        {"\xE2\x82z", L"\uFFFDz"},              // one replacement for a broken sequence
        {"\xC0\xAF", L"\uFFFD\uFFFD"},          // overlong
        {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
        {"\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {"\xFF", L"\uFFFD"},
    };
    for (const auto& c : cases) EXPECT_EQ(text::Utf8ToWide(c.in), c.out) << c.in;
}

TEST(TextTest, LossyCodePageGivesQuestionMarks) {
    ScopedAnsiCodePage page("CP1252");
    EXPECT_EQ(text::GetAnsiCodePage(), "CP1252");
    EXPECT_EQ(text::WideToAnsi(kName), "Zo\xEB ?ukasz ?? ?");
    EXPECT_EQ(text::AnsiToWide("Zo\xEB \x80"), L"Zoë €");
}

TEST(TextTest, DoubleByteCodePageRoundTrip) {
    ScopedAnsiCodePage page("CP936");
    std::string ansi = text::WideToAnsi(L"中文a");
    // The literal is split because "\xC4a" would read the letter a as a further hex digit.
    EXPECT_EQ(ansi, "\xD6\xD0\xCE\xC4" "a");
    EXPECT_EQ(text::AnsiToWide(ansi), L"中文a");
    EXPECT_EQ(text::AnsiToWide("a\xD6"), L"a\uFFFD");   // lead byte without its trail
}

TEST(TextTest, UnknownCodePageKeepsLocaleCharset) {
    ScopedAnsiCodePage page("NO-SUCH-CHARSET");
    EXPECT_NE(text::GetAnsiCodePage(), "NO-SUCH-CHARSET");
    // Plain ASCII is used because the charset that stays in force depends on the locale.
    EXPECT_EQ(text::AnsiToWide(text::WideToAnsi(L"abc")), L"abc");
}

TEST(TextTest, Utf16UnitsCarrySurrogatePairs) {
    std::vector<std::uint16_t> units = text::WideToUtf16Units(L"a😀é");
    // U+1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, give D83D and its lower ten,
    // 0x200, give DE00.
    EXPECT_EQ(units, (std::vector<std::uint16_t>{0x61, 0xD83D, 0xDE00, 0xE9}));
    EXPECT_EQ(text::Utf16UnitsToWide(units), L"a😀é");
    // Lone halves cannot be represented and are replaced.
    EXPECT_EQ(text::Utf16UnitsToWide({0xD83D, 0x61, 0xDE00}), L"\uFFFDa\uFFFD");
    // A high half as the last unit has no partner to look at and must not cause a read past the
    // end.
    EXPECT_EQ(text::Utf16UnitsToWide({0x61, 0xD83D}), L"a\uFFFD");
}

TEST(TextTest, NameUnitsKeepLoneSurrogatesUnitForUnit) {
    const std::vector<std::vector<std::uint16_t>> names = {
        {0xD800},                      // a lone high half
        {0x61, 0xDFFF},                // a lone low half at the end
        {0xDC00, 0x61, 0xD83D},        // both, apart
        {0xDE00, 0xD83D},              // the halves of a pair in the wrong order
        {0xD83D, 0xDE00, 0xD83D},      // a pair, then a lone half
    };
    for (const auto& units : names) {
        // Unlike Utf16UnitsToWide above, this conversion leaves a lone half in the wide string, so
        // that the way back yields exactly the same units.
        const std::wstring name = text::Utf16UnitsToWideKeepingUnits(units);
        EXPECT_EQ(text::WideToUtf16UnitsKeepingUnits(name), units);
        // Shown or put into a JSON string, a lone half is the replacement character.
        const std::string utf8 = text::WideToUtf8(name);
        // The search set lists every surrogate value used in the table; none may survive the trip
        // through UTF-8.
        EXPECT_EQ(text::Utf8ToWide(utf8).find_first_of(L"\xD800\xD83D\xDC00\xDE00\xDFFF"), std::wstring::npos);
        // EF BF BD is U+FFFD in UTF-8.
        EXPECT_NE(utf8.find("\xEF\xBF\xBD"), std::string::npos);
    }
    // A proper pair is still joined into one character; only halves without a partner are kept as
    // they are.
    EXPECT_EQ(text::Utf16UnitsToWideKeepingUnits({0xD83D, 0xDE00}), L"😀");
}

TEST(TextTest, DecimalConversionsFollowCLibraryRules) {
    struct Case { std::wstring in; int asInt; unsigned long asULong; };
    // Leading blanks are skipped and parsing stops at the first non-digit, so "  -17xyz" gives -17
    // and "- 5" gives 0. Leading zeros do not mean octal. Too large a value is clamped, to INT_MAX
    // or ULONG_MAX. A negative value read as unsigned wraps around, while ToInt clamps it at
    // INT_MIN.
    const Case cases[] = {
        {L"42", 42, 42},
        {L"  -17xyz", -17, static_cast<unsigned long>(-17L)},
        {L"+8", 8, 8},
        {L"\t 0012", 12, 12},
        {L"", 0, 0},
        {L"abc", 0, 0},
        {L"- 5", 0, 0},
        {L"16777215", 16777215, 16777215},
        {L"99999999999999999999999", INT_MAX, ULONG_MAX},
        {L"-2147483648", INT_MIN, static_cast<unsigned long>(-2147483648LL)},
        {L"-99999999999", INT_MIN, static_cast<unsigned long>(-99999999999LL)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::ToInt(c.in), c.asInt) << text::WideToUtf8(c.in);
        EXPECT_EQ(text::ToULong(c.in), c.asULong) << text::WideToUtf8(c.in);
    }
}

TEST(TextTest, EqualsNoCaseFoldsAsciiOnly) {
    EXPECT_TRUE(text::EqualsNoCase(L"MutexName", L"mutexNAME"));
    EXPECT_FALSE(text::EqualsNoCase(L"Init", L"Ini"));
    EXPECT_FALSE(text::EqualsNoCase(L"É", L"é"));
    // The codes 0x5B and 0x7B differ by 0x20, just as A and a do, so masking that bit without
    // checking for a letter would make them equal.
    EXPECT_FALSE(text::EqualsNoCase(L"[", L"{"));   // not the same letter when case bits are cleared
}

TEST(CDuiStringTest, FormatFollowsWidePrintfConventions) {
    struct Case { CDuiString got; const wchar_t* want; };
    // A typed null, so that %s gets a null wide string pointer.
    const wchar_t* nullText = nullptr;
    // %s takes wide text, while %S and %hs take narrow text. A star takes the width from the
    // arguments: 4 and 1 give three blanks and a 1. The value 2.25 lies exactly halfway and rounds
    // to the even digit, 2.2. An unknown conversion or a lone percent sign at the end is copied
    // unchanged.
    const Case cases[] = {
        {CDuiString::Printf(L"Profile%d", 3), L"Profile3"},
        {CDuiString::Printf(L"%06X", 0xFF8000), L"FF8000"},
        {CDuiString::Printf(L"%06X", 0xAB), L"0000AB"},
        {CDuiString::Printf(L"ItemValue0x%02X_%s", 5, L"Key"), L"ItemValue0x05_Key"},
        {CDuiString::Printf(L"btn%0d", 7), L"btn7"},
        {CDuiString::Printf(L"%u %i %x", 4000000000u, -2, 255), L"4000000000 -2 ff"},
        {CDuiString::Printf(L"%ld|%lld", -5L, 1LL << 40), L"-5|1099511627776"},
        {CDuiString::Printf(L"[%5s][%-4s][%.2s]", L"ab", L"c", L"xyz"), L"[   ab][c   ][xy]"},
        {CDuiString::Printf(L"%*d|%-*d|", 4, 1, 3, 2), L"   1|2  |"},
        {CDuiString::Printf(L"%c%c", L'中', L'a'), L"中a"},
        {CDuiString::Printf(L"%S/%hs", "nar", "row"), L"nar/row"},
        {CDuiString::Printf(L"当前版本%s，最新版本：%s", L"1.0", L"1.1"), L"当前版本1.0，最新版本：1.1"},
        {CDuiString::Printf(L"100%% %s", nullText), L"100% (null)"},
        {CDuiString::Printf(L"%.1f", 2.25), L"2.2"},
        {CDuiString::Printf(L"odd %q end"), L"odd %q end"},
        {CDuiString::Printf(L"tail %"), L"tail %"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got.str(), c.want);
}

TEST(CDuiStringTest, FormatHasNoLengthLimit) {
    std::wstring big(100000, L'x');
    CDuiString s;
    // The result is the length written: 100000 letters, two brackets and one digit make 100003.
    EXPECT_EQ(s.Format(L"<%s>%d", big.c_str(), 9), 100003);
    EXPECT_EQ(s.str(), L"<" + big + L">9");
    EXPECT_EQ(CDuiString::Printf(L"%0700d", 1).GetLength(), 700);
}

TEST(CDuiStringTest, SearchAndSliceClampOutOfRangeArguments) {
    // Fifteen characters, with underscores at 3, 6 and 10, "Scr" at 7 and the digits from 13. The
    // calls below rely on these positions.
    CDuiString s(L"btn_KB_Scr_Up12");
    EXPECT_EQ(s.Find(L'_'), 3);
    EXPECT_EQ(s.Find(L'_', 4), 6);
    EXPECT_EQ(s.Find(L"Scr"), 7);
    EXPECT_EQ(s.Find(L"Scr", 100), -1);
    EXPECT_EQ(s.Find(L'z'), -1);
    EXPECT_EQ(s.ReverseFind(L'_'), 10);
    EXPECT_EQ(s.Left(3), L"btn");
    // A negative count gives an empty string and one beyond the end gives the whole string, so
    // callers need not check the length first.
    EXPECT_EQ(s.Left(-1), L"");
    EXPECT_EQ(s.Left(99), s);
    EXPECT_EQ(s.Mid(13), L"12");
    EXPECT_EQ(s.Mid(4, 2), L"KB");
    EXPECT_EQ(s.Mid(99), L"");
    EXPECT_EQ(s.Right(2), L"12");
    EXPECT_EQ(s.Right(99), s);
    EXPECT_EQ(s.CompareNoCase(L"BTN_kb_scr_up12"), 0);
    EXPECT_LT(CDuiString(L"a").Compare(L"b"), 0);
    EXPECT_GT(CDuiString(L"ab").CompareNoCase(L"A"), 0);
}

TEST(CDuiStringTest, ReplaceCountsAndIgnoresEmptyPattern) {
    CDuiString s(L"a,b,,c");
    EXPECT_EQ(s.Replace(L",", L";;"), 3);
    EXPECT_EQ(s, L"a;;b;;;;c");
    // An empty pattern matches nothing: the count is 0 and the text is unchanged.
    EXPECT_EQ(s.Replace(L"", L"x"), 0);
    // Matches do not overlap, so the run of four semicolons counts as two and the total is three.
    EXPECT_EQ(s.Replace(L";;", L""), 3);
    EXPECT_EQ(s, L"abc");
    s.MakeUpper();
    EXPECT_EQ(s, L"ABC");
    s.Assign(L"Héllo", 2);
    EXPECT_EQ(s, L"Hé");
}

} // namespace
