/*
 * Runs the real executable as a child process out of a scratch program folder and hands back its
 * exit code and output. The constructor lays out the folder, Start builds the environment and
 * spawns the child with its streams sent to files, and Wait sleeps on a process descriptor and
 * reaps it. The state they share is pid_: positive means a child that is not yet reaped, and Wait
 * clears it once it has the status. The output readers reread the files on each call, so they work
 * while the child runs and after it.
 */
#include "support/ProgramProcess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

namespace {

fs::path Executable() {
    const char* exe = std::getenv("PERICONF_TEST_EXE");
    return exe ? fs::path(exe) : fs::path(PERICONF_BINARY_DIR) / "periconf";
}

} // namespace

ProgramProcess::ProgramProcess() {
    fs::copy(AppTemplateDir(), folder_.Path(), fs::copy_options::recursive);
    std::error_code ec;
    // A hard link saves copying the binary but cannot cross filesystems; the error code keeps that
    // failure from throwing, and the copy below takes over.
    fs::create_hard_link(Executable(), folder_.Path() / "periconf", ec);
    if (ec) fs::copy_file(Executable(), folder_.Path() / "periconf");
    fs::permissions(runtime_.Path(), fs::perms::owner_all, fs::perm_options::replace);
}

ProgramProcess::~ProgramProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        // SIGKILL cannot be caught, so this wait is short; it reaps the child, which would
        // otherwise stay a zombie.
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    if (pidFd_ >= 0) ::close(pidFd_);
}

bool ProgramProcess::Start(const std::vector<std::string>& extra, const std::vector<std::string>& args) {
    std::vector<std::string> env;
    const std::vector<std::string> ours = {
        "PERICONF_DEVICES=emulated",
        "XDG_RUNTIME_DIR=" + runtime_.Path().string(),
        "HOME=" + home_.Path().string(),
        "XDG_CONFIG_HOME=" + (home_.Path() / ".config").string(),
        "XDG_CACHE_HOME=" + (home_.Path() / ".cache").string(),
        "XDG_DATA_HOME=" + (home_.Path() / ".local/share").string(),
    };
    auto nameOf = [](const std::string& e) { return e.substr(0, e.find('=')); };
    // True for an inherited entry that must not reach the child: one that our defaults or the
    // caller set, or one that would tie it to the desktop. With "HOME=/x" in extra, both the
    // inherited HOME and the default one are left out, so the child sees a single HOME.
    auto overridden = [&](const std::string& e) {
        const std::string n = nameOf(e);
        for (const auto& o : ours) if (nameOf(o) == n) return true;
        for (const auto& o : extra) if (nameOf(o) == n) return true;
        // The machine's session bus is never the program's in a test.
        return n == "DISPLAY" || n == "DBUS_SESSION_BUS_ADDRESS" || n == "PERICONF_DEBUG" ||
               n.rfind("PERICONF_", 0) == 0;
    };
    for (char** e = environ; *e; ++e) {
        if (!overridden(*e)) env.emplace_back(*e);
    }
    for (const auto& o : ours) {
        if (std::none_of(extra.begin(), extra.end(), [&](const std::string& x) { return nameOf(x) == nameOf(o); })) env.push_back(o);
    }
    for (const auto& x : extra) env.push_back(x);
    // These pointers lead into the strings of env, so env must stay unchanged until the spawn has
    // returned.
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const std::string out = (output_.Path() / "stdout").string();
    const std::string err = (output_.Path() / "stderr").string();
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The program starts with the signal mask of a shell, not the test's.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    // Without this flag the mask set above would be ignored.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    const std::string exe = (folder_.Path() / "periconf").string();
    std::vector<std::string> words = {exe};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const int rc = posix_spawn(&pid_, exe.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // posix_spawn returns the error itself, and the pid is unspecified after a failure, so it is
    // reset.
    if (rc != 0) {
        pid_ = -1;
        return false;
    }
    // The descriptor becomes readable when the child ends. If it cannot be opened, Start reports
    // failure, but pid_ stays set and the destructor still ends the child.
    pidFd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    return pidFd_ >= 0;
}

int ProgramProcess::Wait(std::chrono::milliseconds limit) {
    if (pid_ <= 0) return -1;
    pollfd p{pidFd_, POLLIN, 0};
    int r;
    do {
        r = ::poll(&p, 1, static_cast<int>(limit.count()));
    } while (r < 0 && errno == EINTR);
    if (r <= 0) return -1;
    int status = 0;
    if (::waitpid(pid_, &status, 0) != pid_) return -1;
    // Once reaped, the number may be given to another process; clearing it keeps Signal and the
    // destructor from hitting that one.
    pid_ = -1;
    ::close(pidFd_);
    pidFd_ = -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // The shell's convention: SIGKILL (9) gives 137, SIGSEGV (11) gives 139.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

void ProgramProcess::Signal(int sig) const {
    if (pid_ > 0) ::kill(pid_, sig);
}

std::string ProgramProcess::Stderr() const { return ReadFile(output_.Path() / "stderr"); }
std::string ProgramProcess::Stdout() const { return ReadFile(output_.Path() / "stdout"); }

std::vector<std::string> ProgramProcess::ProblemLines() const {
    const std::string err = Stderr();
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < err.size()) {
        size_t end = err.find('\n', at);
        // A last line without a newline counts too; at then moves past the size and ends the loop.
        if (end == std::string::npos) end = err.size();
        if (err.compare(at, 10, "periconf: ") == 0) lines.push_back(err.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

std::vector<std::string> ProgramProcess::Snapshot(const fs::path& root) {
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path rel = it->path().lexically_relative(root);
        // Links are tested first, because is_regular_file follows them and would record the
        // target's content.
        if (it->is_symlink()) {
            out.push_back(rel.string() + " -> " + fs::read_symlink(it->path()).string());
        } else if (it->is_regular_file()) {
            out.push_back(rel.string() + " = " + ReadFile(it->path()));
        } else {
            out.push_back(rel.string() + "/");
        }
    }
    // Directory iteration has no fixed order; sorting makes two snapshots comparable.
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace testsupport
