/*
 * Exercises the platform file functions on real temporary folders: path conversion, reading,
 * atomic writing, line endings, the program folder and the removal of leftover temp files. Tests
 * put files in place, call the function, then look at the disk again through ReadFile, Names or
 * std::filesystem, so a return value and its effect are checked separately. Some tests change
 * process-wide state, such as the file-size limit or the program folder, and put it back before
 * they end, since tests of one run can share the process.
 */
#include "platform/Files.h"

#include "support/TestHarness.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// directory_iterator gives no fixed order, so the names are sorted before they are compared.
// Hidden names are listed too, which lets a leftover dot-prefixed temp file show up.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(FilesTest, ToFsPathTurnsBackslashes) {
    EXPECT_EQ(platform::ToFsPath(L"res\\Language\\lan_EN.ini"), fs::path("res/Language/lan_EN.ini"));
    EXPECT_EQ(platform::ToFsPath(L".\\res/Font/"), fs::path("./res/Font/"));
    EXPECT_EQ(platform::ToFsPath(L"res\\键盘.json"), fs::path("res/\xE9\x94\xAE\xE7\x9B\x98.json"));
    EXPECT_EQ(platform::FromFsPath(fs::path("a/\xE9\x94\xAE")), L"a/键");
}

TEST(FilesTest, CaseInsensitiveLookup) {
    TempDir dir;
    WriteFile(dir / "Device" / "Config" / "KBConfig.json", "{}");
    // The two names differ only in case, so this needs a case-sensitive file system. Neither
    // equals the requested b.TXT, so order decides: 'B' (0x42) sorts before 'b' (0x62) and B.txt
    // wins.
    WriteFile(dir / "Twins" / "b.txt", "");
    WriteFile(dir / "Twins" / "B.txt", "");
    const fs::path base = dir.Path();
    struct Case { std::wstring in; fs::path want; };
    const Case cases[] = {
        {L"Device\\Config\\KBConfig.json", base / "Device/Config/KBConfig.json"},   // exact
        {L"device\\CONFIG\\KBconfig.json", base / "Device/Config/KBConfig.json"},
        {L"DEVICE/config/Missing.json", base / "Device/Config/Missing.json"},       // missing part stays
        {L"nothere/Config/KBConfig.json", base / "nothere/Config/KBConfig.json"},
        {L"twins/b.TXT", base / "Twins/B.txt"},                                     // first in name order
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::ToFsPath(platform::FromFsPath(base) + L"/" + c.in, true), c.want);
    }
    // Relative paths resolve against the working directory.
    testsupport::TempProgramFolder folder(false);
    folder.Write("Res/Set.ini", "");
    // The result stays relative: the case of its parts is corrected, but no folder is put in
    // front.
    EXPECT_EQ(platform::ToFsPath(L"res\\set.ini", true), fs::path("Res/Set.ini"));
}

TEST(FilesTest, ReadWholeFile) {
    TempDir dir;
    // The length 6 is passed because the string would otherwise end at the embedded NUL. The bytes
    // after it show that reading neither stops there nor translates line endings.
    const std::string binary("a\0b\r\n\xFF", 6);
    WriteFile(dir / "f.bin", binary);
    std::string out = "stale";
    ASSERT_TRUE(platform::ReadWholeFile(dir / "f.bin", out));
    EXPECT_EQ(out, binary);
    EXPECT_FALSE(platform::ReadWholeFile(dir / "missing", out));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(platform::ReadWholeFile(dir.Path(), out));
}

TEST(FilesTest, OnlyRegularFilesAreReadAndNothingBlocks) {
    TempDir dir;
    WriteFile(dir / "f.ini", "[A]\r\n");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::string out = "stale";
    platform::FileVersion version;
    // With no writer, a blocking open of the FIFO would wait for ever.
    EXPECT_FALSE(platform::ReadWholeFile(dir / "fifo", out, &version));
    EXPECT_TRUE(out.empty());
    // Reading /dev/null would give an empty result at once, so this refusal rests on the file
    // type, not on blocking.
    EXPECT_FALSE(platform::ReadWholeFile("/dev/null", out));
    EXPECT_FALSE(platform::GetFileVersion(dir / "fifo"));
    EXPECT_FALSE(platform::GetFileVersion(dir.Path()));
    EXPECT_FALSE(platform::GetFileVersion(dir / "missing"));

    ASSERT_TRUE(platform::ReadWholeFile(dir / "f.ini", out, &version));
    const auto stat = platform::GetFileVersion(dir / "f.ini");
    ASSERT_TRUE(stat);
    // The version filled in by the read must equal the one looked up by path while the file is
    // unchanged. Its size counts bytes: "[A]" plus CR and LF is 5.
    EXPECT_EQ(version, *stat);
    EXPECT_EQ(version.size, 5);
}

TEST(FilesTest, WriteFileAtomicReplacesAndKeepsMode) {
    TempDir dir;
    const fs::path p = dir / "Set.ini";
    ASSERT_TRUE(platform::WriteFileAtomic(p, "one"));
    EXPECT_EQ(ReadFile(p), "one");
    ::chmod(p.c_str(), 0640);
    // The target now exists with mode 0640. A write that swaps in a new file has to carry that
    // mode over, or the check below fails.
    ASSERT_TRUE(platform::WriteFileAtomic(p, std::string(200000, 'x')));
    EXPECT_EQ(ReadFile(p), std::string(200000, 'x'));
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"Set.ini"});   // no temp file left
}

TEST(FilesTest, FailedWriteLeavesOldFileAndNoTemp) {
    TempDir dir;
    const fs::path p = dir / "Set.ini";
    WriteFile(p, "old contents");

    // A file-size limit makes the write itself fail (it binds root too).
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Going over RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process. While it is
    // ignored, the write fails with an ordinary error that WriteFileAtomic can report.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit drops, so an unprivileged process can raise it again afterwards.
    small.rlim_cur = 4;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool ok = platform::WriteFileAtomic(p, "new contents, longer than the limit");
    ::setrlimit(RLIMIT_FSIZE, &old);
    // Limit and handler are restored before any result is checked, because they affect the whole
    // process, including any report file the test runner writes.
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(ok);
    EXPECT_EQ(ReadFile(p), "old contents");
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"Set.ini"});

    // A parent that is a file, and a target that is a folder.
    WriteFile(dir / "plain", "x");
    EXPECT_FALSE(platform::WriteFileAtomic(dir / "plain" / "f.ini", "data"));
    fs::create_directory(dir / "folder");
    EXPECT_FALSE(platform::WriteFileAtomic(dir / "folder", "data"));
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
}

TEST(FilesTest, ToCrLf) {
    struct Case { std::string in, want; };
    // A lone LF gains a CR, an existing CR LF pair is not doubled, and a lone CR stays. So "\n\n"
    // grows from two bytes to four, while "a\r\nb" keeps its four.
    const Case cases[] = {{"a\nb\n", "a\r\nb\r\n"}, {"a\r\nb", "a\r\nb"}, {"\n\n", "\r\n\r\n"}, {"", ""}, {"\r", "\r"}};
    for (const auto& c : cases) EXPECT_EQ(platform::ToCrLf(c.in), c.want);
}

TEST(FilesTest, ProgramFolderAndWorkingDirectory) {
    const fs::path exe = platform::GetExecutablePath();
    EXPECT_EQ(exe.filename(), "platform_tests");
    EXPECT_EQ(platform::GetProgramFolder(), exe.parent_path());
    {
        testsupport::TempProgramFolder folder(false);
        EXPECT_EQ(platform::GetProgramFolder(), folder.Path());
        // Both sides are made canonical because the working directory may be reported with
        // symbolic links resolved, while the temp path may still contain them.
        EXPECT_EQ(fs::canonical(platform::GetWorkingDirectory()), fs::canonical(folder.Path()));
    }
    EXPECT_EQ(platform::GetProgramFolder(), exe.parent_path());
    EXPECT_FALSE(platform::SetWorkingDirectory("/no/such/folder"));
}

} // namespace

TEST(FilesTest, WriteFileAtomicReplacesALinkAndNeverWritesThroughIt) {
    testsupport::TempDir dir, outside;
    testsupport::WriteFile(outside / "victim", "untouched");
    fs::create_symlink(outside / "victim", dir / "settings.ini");
    ASSERT_TRUE(platform::WriteFileAtomic(dir / "settings.ini", "new"));
    EXPECT_FALSE(fs::is_symlink(dir / "settings.ini"));
    EXPECT_EQ(testsupport::ReadFile(dir / "settings.ini"), "new");
    EXPECT_EQ(testsupport::ReadFile(outside / "victim"), "untouched");
}

TEST(FilesTest, StaleTempFilesOfTheOwnPatternAreRemoved) {
    testsupport::TempDir dir, outside;
    testsupport::WriteFile(outside / ".victim.0badf00d.tmp", "kept");
    // These fit the pattern: a dot, a non-empty name, a dot, eight lowercase hex digits and
    // ".tmp". They lie at different depths, so the removal has to descend into subfolders.
    const char* stale[] = {".Set.ini.0a1b2c3d.tmp", "res/.macroConfig.json.ffffffff.tmp", "res/a/b/.x.00000000.tmp"};
    // Each near miss breaks one part of the pattern: uppercase digits, seven digits, no leading
    // dot, an empty name, or a further suffix. Plain files such as notes.tmp stay as well.
    const char* kept[] = {"res/Set.ini", ".Set.ini.0A1B2C3D.tmp", ".Set.ini.0a1b2c3.tmp", "Set.ini.0a1b2c3d.tmp",
                          "..0a1b2c3d.tmp", ".Set.ini.0a1b2c3d.tmp.bak", "res/notes.tmp"};
    for (const char* name : stale) testsupport::WriteFile(dir / name, "x");
    for (const char* name : kept) testsupport::WriteFile(dir / name, "x");
    fs::create_symlink(outside / ".victim.0badf00d.tmp", dir / "res/.link.12345678.tmp");
    // The linked folder holds a file whose name fits the pattern. Following this link would delete
    // it outside the given root and raise the count above 3.
    fs::create_directory_symlink(outside.Path(), dir / "res/elsewhere");

    EXPECT_EQ(platform::RemoveStaleTempFiles(dir.Path()), 3);
    for (const char* name : stale) EXPECT_FALSE(fs::exists(dir / name)) << name;
    for (const char* name : kept) EXPECT_TRUE(fs::exists(dir / name)) << name;
    EXPECT_TRUE(fs::is_symlink(dir / "res/.link.12345678.tmp"));
    EXPECT_EQ(testsupport::ReadFile(outside / ".victim.0badf00d.tmp"), "kept");
    // A write's own temp file name is one of the pattern.
    EXPECT_TRUE(platform::IsAtomicTempName(".Set.ini.0a1b2c3d.tmp"));
}
