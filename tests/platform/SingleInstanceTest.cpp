/*
 * Checks that one holder per name gets a lock file, listens on a Unix socket beside it, and is
 * asked to show itself by later instances. The fixture points the runtime folder variable at a
 * fresh directory, so files and names do not meet those of other runs. The usual order is Acquire,
 * then Listen on the holder, then RequestShow from an instance that was told AlreadyRunning.
 * Further tests send raw socket requests, make the preferred folders unusable, and repeat the
 * hand-off with a real second process.
 */
#include "platform/SingleInstance.h"

#include "support/TestHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using platform::SingleInstance;

// Set only for the spawned copy of this test program, so that the child test is skipped in an
// ordinary run.
constexpr char kChildEnv[] = "PERICONF_SINGLE_INSTANCE_CHILD";

// Counts show requests; waits for them without sleeping.
class ShowCounter {
public:
    std::function<void()> Callback() {
        return [this] {
            // The callback runs on another thread while the test blocks in WaitFor, so the count
            // is changed under the mutex that the wait uses.
            std::lock_guard<std::mutex> lock(mutex_);
            ++count_;
            cv_.notify_all();
        };
    }
    // Bounded only so that a broken listener fails instead of hanging.
    int WaitFor(int n) {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait_for(lock, std::chrono::seconds(10), [&] { return count_ >= n; });
        // Returning the real count lets a test that expects 1 fail both on 0 after the time limit
        // and on 2 when a surplus request got through.
        return count_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    int count_ = 0;
};

// A private runtime folder for each test, as a session would give.
class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : kEnv) {
            // Only variables that were set are remembered; one that was absent must be absent
            // again afterwards.
            if (const char* old = std::getenv(name)) oldEnv_.emplace_back(name, old);
        }
        // Owner-only access is a condition for the folder being used: the fallback test shows that
        // one readable by others is passed over.
        fs::permissions(runtime_.Path(), fs::perms::owner_all, fs::perm_options::replace);
        setenv("XDG_RUNTIME_DIR", runtime_.Path().c_str(), 1);
        unsetenv("TMPDIR");
        unsetenv("XDG_CACHE_HOME");
    }
    void TearDown() override {
        // Clears all three before restoring, or a value set by a test would stay behind where
        // there was none before.
        for (const char* name : kEnv) unsetenv(name);
        for (const auto& [name, value] : oldEnv_) setenv(name.c_str(), value.c_str(), 1);
    }
    static constexpr const char* kEnv[] = {"XDG_RUNTIME_DIR", "TMPDIR", "XDG_CACHE_HOME"};
    // A set makes the comparison independent of the order in which the directory lists its
    // entries.
    std::set<std::string> RuntimeFiles() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(runtime_.Path())) names.insert(e.path().filename());
        return names;
    }
    // Takes the name as it appears on disk, so callers pass one that has no characters to be
    // dropped, such as "exact" or "idle".
    fs::path SocketPath(const std::string& name) const { return runtime_ / ("periconf-" + name + ".sock"); }

    testsupport::TempDir runtime_;
    std::vector<std::pair<std::string, std::string>> oldEnv_;
};

// Descriptors of this process that would leak into a started program.
std::set<int> InheritableFds() {
    std::set<int> fds;
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
        int fd = std::stoi(e.path().filename());
        int flags = fcntl(fd, F_GETFD);
        // Descriptors 0 to 2 are meant to be inherited, and a negative result marks an entry that
        // is no longer open.
        if (fd > 2 && flags >= 0 && !(flags & FD_CLOEXEC)) fds.insert(fd);
    }
    return fds;
}

// Sends raw bytes to the listener the way any local program could; returns the answer.
std::string RawRequest(const fs::path& socketPath, const std::string& payload) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // snprintf cuts the path to the size of sun_path and still ends it with a zero.
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socketPath.c_str());
    std::string answer;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        // An empty payload sends nothing, so the listener sees just the end of the stream.
        // MSG_NOSIGNAL turns a peer that has already closed into an error instead of a signal that
        // would end the test program.
        if (!payload.empty()) send(fd, payload.data(), payload.size(), MSG_NOSIGNAL);
        // Closing the sending half marks the end of the request while the answer can still be
        // read. Without it the listener could not tell "show" from the beginning of "showshow".
        shutdown(fd, SHUT_WR);
        char buf[16];
        ssize_t n;
        while ((n = recv(fd, buf, sizeof buf, 0)) > 0) answer.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return answer;
}

TEST_F(SingleInstanceTest, LockIsExclusiveUntilReleasedAndNamedSafely) {
    // Taken before anything is acquired, so a lock or socket descriptor opened without
    // close-on-exec shows up as a difference later.
    const std::set<int> fdsBefore = InheritableFds();
    {
        SingleInstance first;
        ASSERT_EQ(first.Acquire(L"Peri Conf/../x\u00e9"), SingleInstance::Result::First);
        ShowCounter shows;
        ASSERT_TRUE(first.Listen(shows.Callback()));
        EXPECT_EQ(InheritableFds(), fdsBefore);

        SingleInstance second;
        EXPECT_EQ(second.Acquire(L"Peri Conf/../x\u00e9"), SingleInstance::Result::AlreadyRunning);
        EXPECT_FALSE(second.Listen([] {}));   // only the holder listens
        EXPECT_EQ(RuntimeFiles(), (std::set<std::string>{"periconf-PeriConf..x.lock", "periconf-PeriConf..x.sock"}));

        // A different name has its own lock, so it is First even while the other is held.
        SingleInstance other;
        EXPECT_EQ(other.Acquire(L"another"), SingleInstance::Result::First);
    }
    // The socket goes with its listener; the lock file stays for the next start.
    EXPECT_EQ(RuntimeFiles(), (std::set<std::string>{"periconf-PeriConf..x.lock", "periconf-another.lock"}));
    SingleInstance next;
    // The lock file still exists here, so being First depends on the lock being free and not on
    // the file being absent.
    EXPECT_EQ(next.Acquire(L"Peri Conf/../x\u00e9"), SingleInstance::Result::First);
    EXPECT_FALSE(next.RequestShow());   // nobody listens
}

TEST_F(SingleInstanceTest, OnlyTheExactShowRequestIsHonoured) {
    SingleInstance first;
    ASSERT_EQ(first.Acquire(L"exact"), SingleInstance::Result::First);
    ShowCounter shows;
    ASSERT_TRUE(first.Listen(shows.Callback()));

    // Near misses: nothing, too short, wrong case, a trailing newline, a repeat and a trailing
    // zero byte. The explicit length 5 keeps that zero in the string.
    const std::vector<std::string> bad = {"", "sho", "SHOW", "show\n", "showshow", std::string("show\0", 5)};
    for (const auto& payload : bad) {
        EXPECT_EQ(RawRequest(SocketPath("exact"), payload), "") << '"' << payload << '"';
    }
    // A failed connection would also give an empty answer, so this "ok" is what shows that the
    // listener was reachable.
    EXPECT_EQ(RawRequest(SocketPath("exact"), "show"), "ok");
    // Requests are served in order, so every bad one was seen before this count.
    EXPECT_EQ(shows.WaitFor(1), 1);
}

TEST_F(SingleInstanceTest, UnusableRuntimeFolderFallsBackToAPrivateTmpFolder) {
    const fs::path fallback = "/tmp/periconf-" + std::to_string(getuid());
    const fs::path open = runtime_ / "open";
    const fs::path link = runtime_ / "link";
    fs::create_directory(open);
    fs::permissions(open, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read |
                              fs::perms::group_exec | fs::perms::others_exec);
    fs::create_directory(runtime_ / "private");
    fs::permissions(runtime_ / "private", fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directory_symlink(runtime_ / "private", link);

    // The process id keeps parallel runs apart, because the folder under /tmp is shared by all
    // runs of one user.
    const std::string name = "fallback-" + std::to_string(getpid());
    // Four reasons to refuse a runtime folder: it is missing, others can read it, it is a link
    // even though its target is private, or its path is relative.
    for (const fs::path& runtime : {runtime_ / "missing", open, link, fs::path("relative")}) {
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        {
            SingleInstance si;
            EXPECT_EQ(si.Acquire(std::wstring(name.begin(), name.end())), SingleInstance::Result::First)
                << runtime;
        }
        // First alone does not tell which folder was used. The file in the fallback, and the two
        // folders left empty, do.
        EXPECT_TRUE(fs::exists(fallback / ("periconf-" + name + ".lock"))) << runtime;
        EXPECT_TRUE(fs::is_empty(runtime_ / "private")) << runtime;
        EXPECT_TRUE(fs::is_empty(open)) << runtime;
        // Removed after each round, or the next round's existence check could pass on an old file.
        fs::remove(fallback / ("periconf-" + name + ".lock"));
    }
    struct stat st {};
    // lstat does not follow links, so a link standing in for the folder would fail the directory
    // check below.
    ASSERT_EQ(lstat(fallback.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, getuid());
}

TEST_F(SingleInstanceTest, IdleConnectionsDoNotHoldUpAShowRequest) {
    SingleInstance first;
    ASSERT_EQ(first.Acquire(L"idle"), SingleInstance::Result::First);
    ShowCounter shows;
    ASSERT_TRUE(first.Listen(shows.Callback()));

    // Six connections that never say anything, and one that says too much.
    std::vector<int> idle;
    // These connect before the real request, so they are ahead of it in the queue. Numbers 0 to 5
    // stay silent; number 6 sends 12 bytes where a request has 4.
    for (int i = 0; i < 7; ++i) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", SocketPath("idle").c_str());
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        if (i == 6) send(fd, "showshowshow", 12, MSG_NOSIGNAL);
        idle.push_back(fd);
    }
    SingleInstance second;
    ASSERT_EQ(second.Acquire(L"idle"), SingleInstance::Result::AlreadyRunning);
    EXPECT_TRUE(second.RequestShow());
    EXPECT_EQ(shows.WaitFor(1), 1);
    // The idle ones are dropped after their short limit: each sees the end.
    for (int fd : idle) {
        char c;
        // Blocks until the listener closes the connection; 0 is an orderly end, while an error
        // would give -1.
        EXPECT_EQ(recv(fd, &c, 1, 0), 0);
        close(fd);
    }
    // Returns at once because the count is already 1; had the oversized message been taken for a
    // request, it would be 2.
    EXPECT_EQ(shows.WaitFor(1), 1);
}

TEST_F(SingleInstanceTest, ATakenTmpNameMovesTheLockToThePrivateCacheFolderOrRefuses) {
    // No usable runtime folder, and the /tmp name taken by someone else: a link
    // to their folder, or a file.
    testsupport::TempDir tmp, cache, theirs;
    // The same per-user folder name as in the fallback test, but under TMPDIR, so the real /tmp is
    // left alone.
    const fs::path taken = tmp / ("periconf-" + std::to_string(getuid()));
    setenv("XDG_RUNTIME_DIR", "relative", 1);
    setenv("TMPDIR", tmp.Path().c_str(), 1);
    // home-cache does not exist yet, so the first Acquire has to create it and the folder inside
    // it.
    setenv("XDG_CACHE_HOME", (cache / "home-cache").c_str(), 1);
    for (bool asLink : {true, false}) {
        SCOPED_TRACE(asLink ? "link" : "file");
        // remove_all deletes the link itself and leaves its target, so the folder belonging to
        // someone else is untouched between rounds.
        fs::remove_all(taken);
        if (asLink) fs::create_directory_symlink(theirs.Path(), taken);
        else testsupport::WriteFile(taken, "");
        {
            SingleInstance first;
            ASSERT_EQ(first.Acquire(L"taken"), SingleInstance::Result::First);
            EXPECT_EQ(first.LockFolder(), (cache / "home-cache/periconf").string());
            ShowCounter shows;
            ASSERT_TRUE(first.Listen(shows.Callback()));
            SingleInstance second;
            EXPECT_EQ(second.Acquire(L"taken"), SingleInstance::Result::AlreadyRunning);
            EXPECT_TRUE(second.RequestShow());
            EXPECT_EQ(shows.WaitFor(1), 1);
        }
        // Nothing was written through the link on the way to the cache folder.
        EXPECT_TRUE(fs::is_empty(theirs.Path()));
        struct stat st {};
        ASSERT_EQ(lstat((cache / "home-cache/periconf").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    // A cache folder that is not ours either: no lock, and the caller is told so.
    fs::remove_all(cache / "home-cache");
    fs::create_directories(cache / "home-cache");
    fs::create_directory_symlink(theirs.Path(), cache / "home-cache/periconf");
    SingleInstance refused;
    // The plain file from the last round still blocks the temporary name and the runtime path is
    // still relative, so no candidate folder is left.
    EXPECT_EQ(refused.Acquire(L"taken"), SingleInstance::Result::Failed);
    EXPECT_TRUE(fs::is_empty(theirs.Path()));
}

// Run in a child process by the hand-off test below.
TEST(SingleInstanceChild, AsksTheRunningInstanceToShow) {
    if (!std::getenv(kChildEnv)) GTEST_SKIP() << "started by the hand-off test";
    // There is no fixture here on purpose: the child inherits the parent's XDG_RUNTIME_DIR and so
    // finds the parent's lock. A fresh folder would make it First.
    SingleInstance si;
    EXPECT_EQ(si.Acquire(L"handoff"), SingleInstance::Result::AlreadyRunning);
    EXPECT_TRUE(si.RequestShow());
}

TEST_F(SingleInstanceTest, SecondProcessHandsOffToTheFirst) {
    SingleInstance first;
    ASSERT_EQ(first.Acquire(L"handoff"), SingleInstance::Result::First);
    // Written after Acquire and before Listen, which must clear it away, because a Unix socket
    // cannot be bound to a path that exists.
    testsupport::WriteFile(SocketPath("handoff"), "stale");   // left by a crashed run
    ShowCounter shows;
    ASSERT_TRUE(first.Listen(shows.Callback()));

    std::string exe = fs::read_symlink("/proc/self/exe");
    std::string filter = "--gtest_filter=SingleInstanceChild.AsksTheRunningInstanceToShow";
    char* argv[] = {exe.data(), filter.data(), nullptr};
    // Set just around the spawn: the child gets its copy from environ, and this process must not
    // keep the flag.
    setenv(kChildEnv, "1", 1);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, environ);
    unsetenv(kChildEnv);
    // posix_spawn returns the error number itself, so 0 is the success value.
    ASSERT_EQ(spawned, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // A skipped child would exit with 0 as well, so this count is the proof that the request
    // arrived.
    EXPECT_EQ(shows.WaitFor(1), 1);
}

} // namespace
