// The real program as a process: a termination signal in the middle of its
// start-up, the stale files it removes, and one instance only when the usual
// lock folder is taken by someone else.
#include "support/ProgramProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using testsupport::ProgramProcess;

// Waits, on file-system events, until folder holds name. Bounded so that a
// program that never gets there fails the test instead of hanging it.
bool WaitForFile(const fs::path& folder, const std::string& name) {
    const int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd < 0) return false;
    const bool watched = inotify_add_watch(fd, folder.c_str(), IN_CREATE | IN_MOVED_TO) >= 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool found = false;
    while (watched && !(found = fs::exists(folder / name))) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) > 0) {
            char buf[4096];
            while (read(fd, buf, sizeof buf) > 0) {}
        }
    }
    close(fd);
    return found;
}

// A main-window skin whose building takes a long while: the original skin plus
// the most includes a build allows, each a large file of elements the window
// skips. The program is then still starting when a test acts on it.
void MakeTheStartUpLong(const ProgramProcess& run) {
    std::string filler = "<Filler>";
    for (int i = 0; i < 40000; ++i) filler += "<Unknown a=\"1\" b=\"2\"/>";
    filler += "</Filler>";
    testsupport::WriteFile(run / "res_black/Filler.xml", filler);
    std::string skin = testsupport::ReadFile(run / "res_black/MainWnd.xml");
    std::string includes;
    for (int i = 0; i < 1000; ++i) includes += "<Include source=\"Filler.xml\"/>";
    const size_t end = skin.rfind("</Window>");
    ASSERT_NE(end, std::string::npos);
    skin.insert(end, includes);
    testsupport::WriteFile(run / "res_black/MainWnd.xml", skin);
}

constexpr const char* kSocket = "periconf-PeriConfMainWindow.sock";   // [Init] MutexName of app/res/Set.ini

TEST(StartupProcess, TerminationDuringTheStartUpEndsAtOnceAndStaleTempFilesAreGone) {
    ProgramProcess run;
    const char* stale[] = {"res/.Set.ini.0a1b2c3d.tmp", "res/KeyboardVantle/.KBConfig.json.deadbeef.tmp", ".x.00000000.tmp"};
    for (const char* name : stale) testsupport::WriteFile(run / name, "left by a kill");
    testsupport::WriteFile(run / "res/notes.tmp", "not ours");
    MakeTheStartUpLong(run);
    ASSERT_TRUE(run.Start());
    ASSERT_TRUE(WaitForFile(run.Runtime(), kSocket));   // locked and cleaned up; the window is being built

    run.Signal(SIGTERM);
    EXPECT_EQ(run.Wait(std::chrono::seconds(10)), 128 + SIGTERM);
    for (const char* name : stale) EXPECT_FALSE(fs::exists(run / name)) << name;
    EXPECT_TRUE(fs::exists(run / "res/notes.tmp"));
}

TEST(StartupProcess, ATakenLockFolderMovesTheLockToTheCacheFolderAndNeverRunsTwo) {
    testsupport::TempDir tmp, theirs;
    const fs::path taken = tmp / ("periconf-" + std::to_string(getuid()));
    fs::create_directory_symlink(theirs.Path(), taken);   // another user's, as far as we can tell
    const std::vector<std::string> env = {"XDG_RUNTIME_DIR=", "TMPDIR=" + tmp.Path().string()};

    ProgramProcess first;
    MakeTheStartUpLong(first);
    // The cache folder is made beforehand (private, ours) so that it can be watched.
    const fs::path lockFolder = first.Home() / ".cache/periconf";
    fs::create_directories(lockFolder);
    fs::permissions(first.Home() / ".cache", fs::perms::owner_all, fs::perm_options::replace);
    fs::permissions(lockFolder, fs::perms::owner_all, fs::perm_options::replace);
    ASSERT_TRUE(first.Start(env));
    ASSERT_TRUE(WaitForFile(lockFolder, kSocket));   // listening, still starting

    // A second start from the same program folder and home hands over and ends.
    ProgramProcess second;
    const std::vector<std::string> sameHome = {
        "XDG_RUNTIME_DIR=", "TMPDIR=" + tmp.Path().string(), "HOME=" + first.Home().string(),
        "XDG_CONFIG_HOME=" + (first.Home() / ".config").string(), "XDG_CACHE_HOME=" + (first.Home() / ".cache").string()};
    ASSERT_TRUE(second.Start(sameHome));
    EXPECT_EQ(second.Wait(), 0);
    EXPECT_TRUE(second.ProblemLines().empty()) << second.Stderr();
    EXPECT_EQ(first.Wait(std::chrono::milliseconds(0)), -1);   // still the one instance
    EXPECT_TRUE(fs::is_empty(theirs.Path()));

    // Ends at once while starting, through its close path once started.
    first.Signal(SIGTERM);
    const int rc = first.Wait(std::chrono::seconds(10));
    EXPECT_TRUE(rc == 128 + SIGTERM || rc == 0) << rc;

    // With the cache folder taken as well there is no safe lock: the program
    // says so and does not start.
    ProgramProcess refused;
    fs::create_directories(refused.Home() / ".cache");
    fs::create_directory_symlink(theirs.Path(), refused.Home() / ".cache/periconf");
    ASSERT_TRUE(refused.Start(env));
    EXPECT_EQ(refused.Wait(), 1);
    const auto lines = refused.ProblemLines();
    ASSERT_EQ(lines.size(), 1u) << refused.Stderr();
    EXPECT_NE(lines[0].find("single-instance lock"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(theirs.Path()));
}

} // namespace
