// The private-profile results other programs get from the same files and
// calls: names trimmed on every path, integer prefixes and wrap-around, a header
// without its bracket, defaults, repeated headers, lone CR line ends, NUL.
#include "platform/Ini.h"

#include "platform/Files.h"
#include "platform/Text.h"
#include "support/TestHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// Ini calls take wide-string paths, so each std::filesystem::path goes through this first.
std::wstring W(const std::filesystem::path& p) { return platform::FromFsPath(p); }

// One read and its expected text. The file, key and default are string objects so that they can
// carry a NUL, while the section and the expected text are plain pointers that end at their first
// one.
struct ReadCase {
    const char* name;
    std::string file;
    const wchar_t* section;
    std::wstring key;
    std::wstring def;
    const wchar_t* want;
};

// Every row is read twice, from a file on disk and from an IniDocument built on the same bytes, so
// a rule kept on one path alone fails here.
TEST(IniProfileRules, StringReads) {
    using namespace std::string_literals;
    // Rows with a NUL need the s suffix. Without it the literal would be cut at the NUL while
    // becoming a string, and the row would pass without testing the rule.
    const ReadCase cases[] = {
        {"caller's key trimmed", "[A]\r\nk=1\r\n", L"A", L"  k  ", L"d", L"1"},
        {"caller's key trimmed of tabs", "[A]\r\nk=1\r\n", L"A", L"\tk\t", L"d", L"1"},
        {"caller's section trimmed", "[A]\r\nk=1\r\n", L" A ", L"k", L"d", L"1"},
        {"empty key reads the default", "[A]\r\n=5\r\n", L"A", L"", L"d", L"d"},
        {"blank key reads the default", "[A]\r\n=5\r\n", L"A", L"  ", L"d", L"d"},
        {"header without bracket is a key line", "[A]\r\n[B=x\r\nk=1\r\n", L"A", L"[B", L"d", L"x"},
        {"header without bracket keeps the section", "[A]\r\n[B\r\nk=1\r\n", L"A", L"k", L"d", L"1"},
        {"header without bracket is no section", "[A]\r\n[B\r\nk=1\r\n", L"B", L"k", L"d", L"d"},
        {"default loses trailing spaces", "[A]\r\n", L"A", L"k", L"abc  ", L"abc"},
        {"default of spaces only", "", L"A", L"k", L"   ", L""},
        {"default keeps leading spaces", "[A]\r\n", L"A", L"k", L"  abc", L"  abc"},
        {"found value keeps nothing of the default", "[A]\r\nk=v\r\n", L"A", L"k", L"abc  ", L"v"},
        {"NUL ends a value", "[A]\r\nk=ab\0cd\r\n"s, L"A", L"k", L"d", L"ab"},
        {"NUL inside quotes", "[A]\r\nk=\"ab\0c\"\r\n"s, L"A", L"k", L"d", L"\"ab"},
        {"NUL ends the caller's key", "[A]\r\nk=1\r\n", L"A", L"k\0x"s, L"d", L"1"},
        {"lone CR ends a line", "[A]\rk=1\rj=2\r", L"A", L"j", L"d", L"2"},
        {"lone CR before a header", "[A]\rk=1\r[B]\rk=2", L"B", L"k", L"d", L"2"},
        {"mixed line ends", "[A]\r\nk=1\n\rj=2\r\n", L"A", L"j", L"d", L"2"},
    };
    for (const auto& c : cases) {
        // A fresh folder for each row keeps one row's f.ini from answering for another.
        TempDir dir;
        WriteFile(dir / "f.ini", c.file);
        EXPECT_EQ(IniReadString(W(dir / "f.ini"), c.section, c.key, c.def), c.want) << c.name;
        IniDocument doc(c.file);
        EXPECT_EQ(doc.ReadString(c.section, c.key, c.def), c.want) << c.name << " (from memory)";
    }
    // The default's spaces go before the buffer rule applies.
    TempDir dir;
    // none.ini does not exist, so the default answers. Without its spaces it is two characters
    // long, just what a size of 3 leaves room for.
    EXPECT_EQ(IniReadString(W(dir / "none.ini"), L"A", L"k", L"ab   ", 3), L"ab");
}

TEST(IniProfileRules, IntegerReads) {
    struct Case { const wchar_t* value; int want; };
    // Results wrap modulo 2^32 and are then taken as signed: 99999999999 - 23 * 4294967296 =
    // 1215752191, and 4294967295 becomes -1. Base prefixes count in lower case only, so 0X10 stops
    // after its first 0. Reading ends at the first character that is no digit of the base: 0b102
    // uses just the binary 10 and gives 2.
    const Case cases[] = {
        {L"16", 16},          {L"0x10", 16},        {L"-0x10", -16},       {L"+0x10", 16},
        {L"0b101", 5},        {L"0o17", 15},        {L"0X10", 0},          {L"0B1", 0},
        {L"0x", 0},           {L"0x1g", 1},         {L"0xFFFFFFFF", -1},   {L"0x7fffffff", 2147483647},
        {L"0b102", 2},        {L"0o8", 0},          {L"08", 8},            {L"42abc", 42},
        {L"4294967295", -1},  {L"2147483648", -2147483647 - 1},            {L"4294967296", 0},
        {L"4294967297", 1},   {L"-2147483649", 2147483647},                {L"99999999999", 1215752191},
        {L"-1", -1},          {L"--5", 0},          {L"-", 0},             {L"1 2", 1},
        {L"\"12\"", 12},      {L"abc", 0},          {L"- 5", 0},
    };
    std::string file = "[A]\r\n";
    // The row's index makes its key (k0, k1 and so on), and the read loop below builds the same
    // names, so both must number the rows alike.
    for (size_t i = 0; i < std::size(cases); ++i) file += "k" + std::to_string(i) + "=" + text::WideToUtf8(cases[i].value) + "\r\n";
    file += "empty=\r\n";
    TempDir dir;
    WriteFile(dir / "f.ini", file);
    const std::wstring path = W(dir / "f.ini");
    IniDocument doc(file);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::wstring key = L"k" + std::to_wstring(i);
        EXPECT_EQ(IniReadInt(path, L"A", key, 77), cases[i].want) << text::WideToUtf8(cases[i].value);
        EXPECT_EQ(doc.ReadInt(L"A", key, 77), cases[i].want) << text::WideToUtf8(cases[i].value);
    }
    // An empty value gives the default just as a missing key does, unlike text without digits,
    // where abc gives 0.
    EXPECT_EQ(IniReadInt(path, L"A", L"empty", 77), 77);
    EXPECT_EQ(IniReadInt(path, L"A", L"missing", 77), 77);
    // k1 is the second row, 0x10, found here through padded names and a section in the other case.
    EXPECT_EQ(IniReadInt(path, L"  a ", L" k1 ", 77), 16);
}

TEST(IniProfileRules, SectionAndNameReads) {
    using namespace std::string_literals;
    // The unclosed [B stays an entry of [A], and the NUL cuts its neighbour to k=ab. The later [a]
    // repeats the name [A], so its y=2 must not show up in the section read below.
    const std::string file = "[A]\r\n[B\r\nk=ab\0cd\r\n; note\r\n[C]\r\nx=1\r\n[a]\r\ny=2\r\n[c]\r\n"s;
    TempDir dir;
    WriteFile(dir / "f.ini", file);
    const std::wstring path = W(dir / "f.ini");
    IniDocument doc(file);
    const std::vector<std::wstring> sectionA{L"[B", L"k=ab"};
    EXPECT_EQ(IniReadSection(path, L"A"), sectionA);
    EXPECT_EQ(IniReadSection(path, L"  a  "), sectionA);
    EXPECT_EQ(doc.ReadSection(L"A"), sectionA);
    // Names come in file order with their own spelling, and repeats are kept; [B is missing
    // because it never became a header.
    const std::vector<std::wstring> names{L"A", L"C", L"a", L"c"};
    EXPECT_EQ(IniReadSectionNames(path), names);
    EXPECT_EQ(doc.ReadSectionNames(), names);
}

// Writes must trim and match names as reads do, or a padded key would be added as a second line
// instead of replacing the first. Each row compares the resulting bytes both on disk and in
// memory.
TEST(IniProfileRules, WritesFindTheNamesReadsFind) {
    using namespace std::string_literals;
    struct Case { const char* name; std::string before; const wchar_t* section; const wchar_t* key; std::wstring value; std::string after; };
    const Case cases[] = {
        {"key with blanks replaces the key", "[A]\r\nk=1\r\n", L"A", L"  k  ", L"2", "[A]\r\nk=2\r\n"},
        {"section with blanks finds the section", "[S]\r\nk=1\r\n", L" S ", L"j", L"2", "[S]\r\nk=1\r\nj=2\r\n"},
        {"new section written trimmed", "", L" T ", L" k ", L"v", "[T]\r\nk=v\r\n"},
        {"NUL ends the value written", "[A]\r\n", L"A", L"k", L"ab\0cd"s, "[A]\r\nk=ab\r\n"},
        {"lone CR lines come back CR LF", "[A]\rk=1\r", L"A", L"k", L"2", "[A]\r\nk=2\r\n"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        WriteFile(dir / "f.ini", c.before);
        const std::wstring path = W(dir / "f.ini");
        ASSERT_TRUE(IniWriteString(path, c.section, c.key, c.value)) << c.name;
        EXPECT_EQ(ReadFile(dir / "f.ini"), c.after) << c.name;
        IniDocument doc(c.before);
        ASSERT_TRUE(doc.WriteString(c.section, c.key, c.value)) << c.name;
        EXPECT_EQ(doc.Bytes(), c.after) << c.name << " (from memory)";
    }
    // A second write with the same blanks stays one line.
    TempDir dir;
    const std::wstring path = W(dir / "f.ini");
    // The first write creates the file and stores the names trimmed; the second has to find them
    // again from the padded form.
    ASSERT_TRUE(IniWriteString(path, L" S ", L"  k  ", L"1"));
    ASSERT_TRUE(IniWriteString(path, L" S ", L"  k  ", L"2"));
    EXPECT_EQ(ReadFile(dir / "f.ini"), "[S]\r\nk=2\r\n");
    EXPECT_EQ(IniReadString(path, L"S", L"k"), L"2");

    WriteFile(dir / "f.ini", "[S]\r\nk=1\r\nj=2\r\n[T]\r\nx=1\r\n");
    // Deletes trim and ignore case too: K with blanks removes k, while j and section [T] stay.
    ASSERT_TRUE(IniDeleteKey(path, L" s ", L"  K "));
    EXPECT_EQ(ReadFile(dir / "f.ini"), "[S]\r\nj=2\r\n[T]\r\nx=1\r\n");
    // The header goes together with the entries left under it.
    ASSERT_TRUE(IniDeleteSection(path, L"  S"));
    EXPECT_EQ(ReadFile(dir / "f.ini"), "[T]\r\nx=1\r\n");
}

} // namespace
