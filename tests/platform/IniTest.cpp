/*
 * Checks the INI calls against files in a temporary folder: which section and key a read finds,
 * which bytes a write may change, and when a parsed copy may answer in place of the file. A
 * typical test writes known bytes, calls the functions by path, then compares the value read back
 * and the bytes left on disk. The tests of the kept copy set modification times by hand, because
 * time, size and file identity decide whether it still holds. Two tests run threads against one
 * file to show that updates are neither lost nor seen out of order.
 */
#include "platform/Ini.h"

#include "platform/Files.h"
#include "platform/Text.h"
#include "support/TestHarness.h"

#include <gtest/gtest.h>

#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

std::wstring W(const std::filesystem::path& p) { return platform::FromFsPath(p); }

// Gives UTF-16 bytes with the low byte first and no byte order mark, so callers put FF FE in front
// themselves. A becomes 41 00, and a character such as 😀 takes two units, thus four bytes.
std::string Utf16(std::wstring_view s) {
    std::string out;
    for (auto u : text::WideToUtf16Units(s)) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    }
    return out;
}

// Shared by ReadRules and SectionLinesAndNames, so a changed line can alter what both expect. It
// holds the awkward cases on purpose: a key before any section, a repeated key, a line without
// equals and a second [Init] in other case.
const char kSetIni[] =
    "; settings\r\n"
    "stray=before any section\r\n"
    "[Init]\r\n"
    "  MutexName =  periconf-main  \r\n"
    "ResPath=res_black\r\n"
    "resPATH=second\r\n"
    "; a comment=with equals\r\n"
    "Quoted=\"  spaced  \"\r\n"
    "Number= 42abc\r\n"
    "Empty=\r\n"
    "Neg=-7\r\n"
    "bare line\r\n"
    "\r\n"
    "[set]\r\n"
    "Language=3\r\n"
    "[INIT]\r\n"
    "Later=ignored\r\n";

TEST(IniTest, ReadRules) {
    TempDir dir;
    WriteFile(dir / "Set.ini", kSetIni);
    const std::wstring path = W(dir / "Set.ini");
    struct Case { const wchar_t* section; const wchar_t* key; const wchar_t* want; };
    const Case cases[] = {
        {L"Init", L"MutexName", L"periconf-main"},    // trimmed
        {L"init", L"mutexname", L"periconf-main"},    // no regard to case
        {L"Init", L"ResPath", L"res_black"},          // first key wins
        {L"Init", L"Quoted", L"  spaced  "},          // quotes hold the blanks
        {L"Init", L"Empty", L""},
        {L"Init", L"Later", L"dflt"},                 // only the first [Init] counts
        {L"Init", L"stray", L"dflt"},                 // before any section
        {L"Init", L"; a comment", L"dflt"},
        {L"Init", L"bare line", L"dflt"},
        {L"Set", L"Language", L"3"},
        {L"Set", L"Missing", L"dflt"},
        {L"Nope", L"Language", L"dflt"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IniReadString(path, c.section, c.key, L"dflt"), c.want) << text::WideToUtf8(c.key);
    }
    // A missing file is no error for a read: the default comes back.
    EXPECT_EQ(IniReadString(W(dir / "absent.ini"), L"Init", L"ResPath", L"dflt"), L"dflt");

    // The buffer rule: maxChars - 1 characters, the default included.
    EXPECT_EQ(IniReadString(path, L"Init", L"ResPath", L"", 4), L"res");
    // A size of 3 leaves two characters, so the default abcdef is cut to ab.
    EXPECT_EQ(IniReadString(path, L"Init", L"Missing", L"abcdef", 3), L"ab");
    // A size of 1 leaves no characters at all, so even a key that is found reads as empty.
    EXPECT_EQ(IniReadString(path, L"Init", L"ResPath", L"", 1), L"");

    struct IntCase { const wchar_t* key; int def; int want; };
    // Number stops at the first letter and gives 42. Text without leading digits gives 0, not the
    // default; the default is for empty and missing values.
    const IntCase ints[] = {{L"Number", 5, 42}, {L"Neg", 5, -7}, {L"Empty", 5, 5}, {L"MutexName", 5, 0}, {L"Missing", 5, 5}};
    for (const auto& c : ints) EXPECT_EQ(IniReadInt(path, L"Init", c.key, c.def), c.want) << text::WideToUtf8(c.key);
}

TEST(IniTest, SectionLinesAndNames) {
    TempDir dir;
    WriteFile(dir / "lan.ini", kSetIni);
    const std::wstring path = W(dir / "lan.ini");
    // Comments and blank lines are left out, but a bare line is kept. Blanks around the equals
    // sign go, while quotes stay, unlike in IniReadString. Both spellings of ResPath are listed,
    // as repeated keys are not merged, and Later is absent because it belongs to the second
    // [INIT].
    EXPECT_EQ(IniReadSection(path, L"init"),
              (std::vector<std::wstring>{L"MutexName=periconf-main", L"ResPath=res_black", L"resPATH=second",
                                         L"Quoted=\"  spaced  \"", L"Number=42abc", L"Empty=", L"Neg=-7", L"bare line"}));
    EXPECT_TRUE(IniReadSection(path, L"Nope").empty());
    // A repeated section is listed again, in its own spelling, although reads by name use the
    // first one.
    EXPECT_EQ(IniReadSectionNames(path), (std::vector<std::wstring>{L"Init", L"set", L"INIT"}));
}

TEST(IniTest, WritesKeepEveryOtherLine) {
    // The blanks around ResPath's equals sign and at its line end are there to show whether a line
    // was rewritten: they vanish when that key is replaced and must survive when another key is
    // written.
    const std::string base =
        "; top comment\r\n"
        "[Init]\r\n"
        "ResPath = res_black   \r\n"
        "; about Init\r\n"
        "odd line without equals\r\n"
        "\r\n"
        "; about Set\r\n"
        "[Set]\r\n"
        "Language=1\r\n";
    struct Case { const char* name; std::string before; const wchar_t* section; const wchar_t* key; const wchar_t* value; std::string after; };
    // A new key goes after the section's last line that is neither blank nor a comment, so the
    // blank line and the comment about Set stay with the section they precede. Line ends are the
    // exception to keeping other lines: in the LF-only row even the untouched comment line comes
    // back with CR LF.
    const Case cases[] = {
        {"replace in place, file's key spelling", base, L"init", L"RESPATH", L"res_white",
         "; top comment\r\n[Init]\r\nResPath=res_white\r\n; about Init\r\nodd line without equals\r\n\r\n; about Set\r\n[Set]\r\nLanguage=1\r\n"},
        {"new key after the section's last entry", base, L"Init", L"MutexName", L"m",
         "; top comment\r\n[Init]\r\nResPath = res_black   \r\n; about Init\r\nodd line without equals\r\nMutexName=m\r\n\r\n; about Set\r\n[Set]\r\nLanguage=1\r\n"},
        {"new section at the end", base, L"CloseConfig", L"Remind", L"0",
         base + "[CloseConfig]\r\nRemind=0\r\n"},
        {"empty section gets its key", "[A]\r\n[B]\r\n", L"A", L"k", L"v", "[A]\r\nk=v\r\n[B]\r\n"},
        {"LF-only file comes back CR LF", "[A]\nk=1\n; c\n", L"A", L"k", L"2", "[A]\r\nk=2\r\n; c\r\n"},
        {"no final line end", "[A]\r\nk=1", L"A", L"j", L"2", "[A]\r\nk=1\r\nj=2\r\n"},
        {"only the first duplicate changes", "[A]\r\nk=1\r\nK=2\r\n[a]\r\nk=3\r\n", L"A", L"k", L"9",
         "[A]\r\nk=9\r\nK=2\r\n[a]\r\nk=3\r\n"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        WriteFile(dir / "f.ini", c.before);
        const std::wstring path = W(dir / "f.ini");
        // The file is compared byte for byte afterwards, so a change to any unrelated line fails
        // the row.
        ASSERT_TRUE(IniWriteString(path, c.section, c.key, c.value)) << c.name;
        EXPECT_EQ(ReadFile(dir / "f.ini"), c.after) << c.name;
        EXPECT_EQ(IniReadString(path, c.section, c.key), c.value) << c.name;   // seen at once
    }
}

TEST(IniTest, WriteCreatesMissingFileButNotFolders) {
    TempDir dir;
    ASSERT_TRUE(IniWriteInt(W(dir / "new.ini"), L"Set", L"Language", -3));
    EXPECT_EQ(ReadFile(dir / "new.ini"), "[Set]\r\nLanguage=-3\r\n");
    // A missing file is created, but a missing folder makes the write fail, and the folder must
    // not appear as a side effect.
    EXPECT_FALSE(IniWriteString(W(dir / "no" / "such.ini"), L"Set", L"k", L"v"));
    EXPECT_FALSE(std::filesystem::exists(dir / "no"));
}

TEST(IniTest, RefusesTextThatWouldAddLines) {
    TempDir dir;
    const std::string before = "[Init]\r\nResPath=res\r\n";
    WriteFile(dir / "f.ini", before);
    const std::wstring path = W(dir / "f.ini");
    // Written as it is, this value would end its own line and add a section header and a key after
    // it.
    EXPECT_FALSE(IniWriteString(path, L"Set", L"SoftName", L"x\r\n[Init]\r\nResPath=evil"));
    // The line a=b=v could not be told from key a with the value b=v.
    EXPECT_FALSE(IniWriteString(path, L"Set", L"a=b", L"v"));
    EXPECT_FALSE(IniWriteString(path, L"Set", L"", L"v"));
    // A bracket inside the name would leave unclear where the header [Se]t] ends.
    EXPECT_FALSE(IniWriteString(path, L"Se]t", L"k", L"v"));
    // Reads do accept a line that starts with an unclosed bracket as a key, but writing such a key
    // is refused.
    EXPECT_FALSE(IniWriteString(path, L"Set", L"[k", L"v"));
    // None of the refused writes may touch the file, not even its line ends.
    EXPECT_EQ(ReadFile(dir / "f.ini"), before);
}

TEST(IniTest, Utf16FileStaysUtf16) {
    TempDir dir;
    WriteFile(dir / "lan.ini", "\xFF\xFE" + Utf16(L"[WindowName]\r\nTitle=键盘 😀\r\n; 注释\r\n"));
    const std::wstring path = W(dir / "lan.ini");
    EXPECT_EQ(IniReadString(path, L"windowname", L"title"), L"键盘 😀");
    // The new key is encoded like the rest of the file and the mark stays in front. It lands
    // before the closing comment, since a comment does not count as the section's last entry.
    ASSERT_TRUE(IniWriteString(path, L"WindowName", L"Sub", L"设置"));
    EXPECT_EQ(ReadFile(dir / "lan.ini"), "\xFF\xFE" + Utf16(L"[WindowName]\r\nTitle=键盘 😀\r\nSub=设置\r\n; 注释\r\n"));
}

TEST(IniTest, Utf8BomIsSkippedAndKept) {
    TempDir dir;
    WriteFile(dir / "b.ini", "\xEF\xBB\xBF[A]\r\nname=Zo\xC3\xAB\r\n");
    const std::wstring path = W(dir / "b.ini");
    text::ScopedAnsiCodePage page("CP1252");   // the BOM decides, not the code page
    // Read as CP1252, the bytes C3 AB would give the two characters Ã« instead of ë.
    EXPECT_EQ(IniReadString(path, L"A", L"name"), L"Zoë");
    // New text follows the mark as well: é must be stored as C3 A9, not as the single CP1252 byte
    // E9.
    ASSERT_TRUE(IniWriteString(path, L"A", L"k", L"é"));
    EXPECT_EQ(ReadFile(dir / "b.ini"), "\xEF\xBB\xBF[A]\r\nname=Zo\xC3\xAB\r\nk=\xC3\xA9\r\n");
}

TEST(IniTest, UntouchedLinesKeepBytesTheCodePageCannotDecode) {
    TempDir dir;
    // 0x81 has no character in CP1252; a decode/encode round trip would lose it.
    const std::string other = "[Names]\r\nraw=\x81\xEB\r\n";
    WriteFile(dir / "f.ini", other + "[A]\r\nk=1\r\n");
    text::ScopedAnsiCodePage page("CP1252");
    // Only the changed line is encoded, with ë becoming the single byte EB; the [Names] line has
    // to be carried over as raw bytes.
    ASSERT_TRUE(IniWriteString(W(dir / "f.ini"), L"A", L"k", L"Zoë"));
    EXPECT_EQ(ReadFile(dir / "f.ini"), other + "[A]\r\nk=Zo\xEB\r\n");
}

TEST(IniTest, PathsTakeEitherSeparatorAndAnyCase) {
    TempDir dir;
    WriteFile(dir / "res" / "Set.ini", "[Init]\r\nResPath=res_black\r\n");
    // Backslashes and the wrong case must still lead to res/Set.ini. The write has to land in that
    // same file, since a case-sensitive file system would otherwise hold a second folder RES
    // beside it.
    const std::wstring path = W(dir.Path()) + L"\\RES\\set.INI";
    EXPECT_EQ(IniReadString(path, L"Init", L"ResPath"), L"res_black");
    ASSERT_TRUE(IniWriteString(path, L"Init", L"ResPath", L"res_white"));
    EXPECT_EQ(ReadFile(dir / "res" / "Set.ini"), "[Init]\r\nResPath=res_white\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "RES"));
}

TEST(IniTest, DeleteKeyAndSection) {
    TempDir dir;
    WriteFile(dir / "f.ini", "[A]\r\nk=1\r\nK=2\r\nj=3\r\n; about B\r\n[B]\r\nx=1\r\n[a]\r\ny=2\r\n");
    const std::wstring path = W(dir / "f.ini");
    // Deleting removes both k and K from the first [A], where a write would change only the first
    // of them. Leaving K behind would make an old value visible again.
    ASSERT_TRUE(IniDeleteKey(path, L"a", L"k"));
    EXPECT_EQ(IniReadString(path, L"A", L"k", L"gone"), L"gone");
    EXPECT_EQ(ReadFile(dir / "f.ini"), "[A]\r\nj=3\r\n; about B\r\n[B]\r\nx=1\r\n[a]\r\ny=2\r\n");
    // Both [A] and [a] go with their entries, for the same reason: the second would otherwise
    // become the one that reads find. The comment before [B] stays.
    ASSERT_TRUE(IniDeleteSection(path, L"A"));
    EXPECT_EQ(ReadFile(dir / "f.ini"), "; about B\r\n[B]\r\nx=1\r\n");
    // Nothing to delete counts as success, and no empty file is made for it.
    EXPECT_TRUE(IniDeleteKey(W(dir / "absent.ini"), L"A", L"k"));
    EXPECT_FALSE(std::filesystem::exists(dir / "absent.ini"));
}

} // namespace

namespace {

TEST(IniTest, ConcurrentWritersLoseNothing) {
    TempDir dir;
    const std::wstring path = W(dir / "DeviceFeature.ini");
    auto writer = [&](const wchar_t* section) {
        // A write based on contents read before the other thread's last write would drop that
        // thread's key, and one of the counts of 40 below would fall short.
        for (int i = 0; i < 40; ++i) IniWriteInt(path, section, L"k" + std::to_wstring(i), i);
    };
    std::thread a(writer, L"RANDOM"), b(writer, L"AddProfile");
    // Both threads must have ended before the sections are counted.
    a.join();
    b.join();
    EXPECT_EQ(IniReadSection(path, L"RANDOM").size(), 40u);
    EXPECT_EQ(IniReadSection(path, L"AddProfile").size(), 40u);
}

} // namespace

namespace {

// Sets the file's modification time (and nothing else) to a fixed value.
void SetModified(const std::filesystem::path& p, std::int64_t seconds, long nanoseconds) {
    // The first entry is the access time, which UTIME_OMIT leaves alone; the second is the
    // modification time.
    timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), nanoseconds}};
    // A failed ASSERT leaves only this helper, so the calling test is marked as failed but runs
    // on.
    ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

TEST(IniTest, ParsedOnceUntilTheFileChanges) {
    TempDir dir;
    const auto file = dir / "Set.ini";
    const std::wstring path = W(file);
    // The time must lie well in the past, because a freshly changed file is read again even when
    // nothing about it differs.
    const std::int64_t old = 1'600'000'000;
    WriteFile(file, "[Init]\r\nResPath=res_black\r\n");
    SetModified(file, old, 5);
    EXPECT_EQ(IniReadString(path, L"Init", L"ResPath"), L"res_black");

    // Same size, inode and time: the kept copy answers, the file is not read.
    WriteFile(file, "[Init]\r\nResPath=res_white\r\n");
    SetModified(file, old, 5);
    // res_black and res_white have the same length, so the size gives no hint. The old value is
    // the expected answer here, as it proves that the kept copy was used.
    EXPECT_EQ(IniReadString(path, L"Init", L"ResPath"), L"res_black");
    // One nanosecond later is another version.
    SetModified(file, old, 6);
    EXPECT_EQ(IniReadString(path, L"Init", L"ResPath"), L"res_white");
    // Another size at the same time is another version too.
    WriteFile(file, "[Init]\r\nResPath=res_x\r\n");
    SetModified(file, old, 6);
    EXPECT_EQ(IniReadString(path, L"Init", L"ResPath"), L"res_x");
    // So is a file renamed over it.
    WriteFile(dir / "other.ini", "[Init]\r\nResPath=res_y\r\n");
    SetModified(dir / "other.ini", old, 6);
    // res_x and res_y are equally long and the times match too, so only the file's identity tells
    // the two apart.
    std::filesystem::rename(dir / "other.ini", file);
    EXPECT_EQ(IniReadString(path, L"Init", L"ResPath"), L"res_y");

    // A write updates the kept copy: the next read sees it, the file has it.
    ASSERT_TRUE(IniWriteString(path, L"Init", L"MutexName", L"m"));
    EXPECT_EQ(IniReadString(path, L"Init", L"MutexName"), L"m");
    EXPECT_EQ(IniReadSection(path, L"Init"), (std::vector<std::wstring>{L"ResPath=res_y", L"MutexName=m"}));
    // The kept copy and the disk must agree after a write, so the bytes are checked apart from the
    // reads above.
    EXPECT_EQ(ReadFile(file), "[Init]\r\nResPath=res_y\r\nMutexName=m\r\n");
    // Removing the file is seen at once.
    std::filesystem::remove(file);
    // With the file gone the kept copy must not answer, and the default does.
    EXPECT_EQ(IniReadString(path, L"Init", L"ResPath", L"gone"), L"gone");
}

TEST(IniTest, AFileChangedJustBeforeItWasReadIsReadAgain) {
    // File times come from a coarse clock: a change right after a read can
    // carry the same time and size, so a fresh file is never trusted as kept.
    TempDir dir;
    const auto file = dir / "f.ini";
    const std::wstring path = W(file);
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    WriteFile(file, "[A]\r\nk=1\r\n");
    // Both versions get the same recent time and have the same size, so nothing but the age rule
    // can make the second read go back to the file.
    SetModified(file, now.tv_sec, now.tv_nsec);
    EXPECT_EQ(IniReadInt(path, L"A", L"k"), 1);
    WriteFile(file, "[A]\r\nk=2\r\n");
    SetModified(file, now.tv_sec, now.tv_nsec);
    EXPECT_EQ(IniReadInt(path, L"A", L"k"), 2);
}

TEST(IniTest, TheKeptCopyFollowsTheCodePage) {
    TempDir dir;
    const auto file = dir / "f.ini";
    // The byte EB is ë in CP1252 and л in CP1251. The file stays the same and is old, so the kept
    // copy may be reused only if the code page it was decoded with is compared too.
    WriteFile(file, "[A]\r\nname=Zo\xEB\r\n");
    SetModified(file, 1'600'000'000, 0);
    const std::wstring path = W(file);
    {
        // The inner scope ends the first code page before the second one is set.
        text::ScopedAnsiCodePage page("CP1252");
        EXPECT_EQ(IniReadString(path, L"A", L"name"), L"Zoë");
    }
    text::ScopedAnsiCodePage page("CP1251");
    EXPECT_EQ(IniReadString(path, L"A", L"name"), L"Zoл");
}

TEST(IniTest, OnlyRegularFilesAreRead) {
    TempDir dir;
    const auto fifo = dir / "Set.ini";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::wstring path = W(fifo);
    // Nothing writes to the FIFO: opening it for a blocking read would wait for ever.
    EXPECT_EQ(IniReadString(path, L"Init", L"ResPath", L"dflt"), L"dflt");
    EXPECT_EQ(IniReadInt(path, L"Init", L"Language", 7), 7);
    EXPECT_TRUE(IniReadSectionNames(path).empty());
    // A write has to be refused too: putting a new file in place by renaming would replace the
    // FIFO, which the check of its type below would show.
    EXPECT_FALSE(IniWriteString(path, L"Init", L"ResPath", L"res_white"));
    struct stat st {};
    ASSERT_EQ(stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));   // not replaced by a regular file
}

TEST(IniTest, Utf16RewriteKeepsTheOddByteAndAnOpenLastLine) {
    struct Case { const char* name; std::string before; const wchar_t* section; const wchar_t* key; std::string after; };
    const std::string bom = "\xFF\xFE";
    // A single byte left after the last full unit cannot be decoded, so it is carried along and
    // stays at the very end of the file. A last line without a line end stays open, even when its
    // value is replaced, but gets CR LF once a new key has to follow it.
    const Case cases[] = {
        {"odd byte after a terminated line", bom + Utf16(L"[A]\r\nk=1\r\n") + "Z", L"A", L"j",
         bom + Utf16(L"[A]\r\nk=1\r\nj=2\r\n") + "Z"},
        {"open last line elsewhere", bom + Utf16(L"[A]\r\nk=1\r\n[B]\r\nx=1"), L"A", L"j",
         bom + Utf16(L"[A]\r\nk=1\r\nj=2\r\n[B]\r\nx=1")},
        {"open last line and odd byte", bom + Utf16(L"[A]\r\nk=1\r\n[B]\r\nx=1") + "Z", L"A", L"k",
         bom + Utf16(L"[A]\r\nk=2\r\n[B]\r\nx=1") + "Z"},
        {"open last line replaced", bom + Utf16(L"[A]\r\nk=1"), L"A", L"k", bom + Utf16(L"[A]\r\nk=2")},
        {"open last line followed by a new key", bom + Utf16(L"[A]\r\nk=1") + "Z", L"A", L"j",
         bom + Utf16(L"[A]\r\nk=1\r\nj=2\r\n") + "Z"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        WriteFile(dir / "lan.ini", c.before);
        const std::wstring path = W(dir / "lan.ini");
        ASSERT_TRUE(IniWriteString(path, c.section, c.key, L"2")) << c.name;
        EXPECT_EQ(ReadFile(dir / "lan.ini"), c.after) << c.name;
        EXPECT_EQ(IniReadString(path, c.section, c.key), L"2") << c.name;
    }
}

TEST(IniTest, ReadersAndWritersOnOneFile) {
    TempDir dir;
    const std::wstring path = W(dir / "Set.ini");
    // The key must exist before the threads start, or an early read would return -1 and look like
    // a step back.
    ASSERT_TRUE(IniWriteInt(path, L"Set", L"Language", 0));
    std::thread writer([&] {
        for (int i = 1; i <= 60; ++i) IniWriteInt(path, L"Set", L"Language", i);
    });
    int last = 0;
    bool ordered = true;
    for (int i = 0; i < 200; ++i) {
        const int v = IniReadInt(path, L"Set", L"Language", -1);
        // The writer only counts up, so a smaller value means an outdated copy. A file seen
        // missing or half written would give the default -1, which is below last and fails as
        // well.
        ordered = ordered && v >= last;
        last = v;
    }
    writer.join();
    EXPECT_TRUE(ordered);
    EXPECT_EQ(IniReadInt(path, L"Set", L"Language", -1), 60);
}

} // namespace
