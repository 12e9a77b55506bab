/*
 * Starts programs, collects their output and searches /proc for running ones, behind a backend
 * that can be replaced. A public call copies the backend under a mutex and runs the copy unlocked;
 * an empty member falls through to the real function. Real starts and runs share one spawn step,
 * after which the child has to be waited for, by a detached thread or by the caller that reads its
 * output. The recording fake installs lambdas that share its state and answer instead.
 */
#include "platform/Process.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

std::mutex g_backendMutex;
ProcessBackend g_backend;

// Links are followed, so a link to an executable counts. The regular-file test is needed because
// directories carry execute bits too.
bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string RealFindOnPath(const std::string& name) {
    // A slash would let the name lead out of the PATH folder it is joined to.
    if (name.empty() || name.find('/') != std::string::npos) return {};
    const char* env = std::getenv("PATH");
    // An unset and an empty PATH both fall back to these three folders.
    std::string path = env && *env ? env : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    // The bound includes size() so that the last entry is handled even when empty: for "/bin:" the
    // second round starts at 5, equal to the size, finds an empty entry and skips it.
    while (start <= path.size()) {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        std::string dir = path.substr(start, end - start);
        // Relative entries (and the empty one, meaning ".") would run whatever
        // lies in the working folder.
        if (!dir.empty() && dir[0] == '/') {
            std::string candidate = dir + "/" + name;
            if (IsExecutableFile(candidate)) return candidate;
        }
        start = end + 1;
    }
    return {};
}

// The program to start, or "" with the reason in error.
std::string ResolveProgram(const std::string& program, std::string& error) {
    if (program.empty()) {
        error = "no program given";
        return {};
    }
    if (program[0] == '/') {
        if (IsExecutableFile(program)) return program;
        error = program + ": not an executable file";
        return {};
    }
    if (program.find('/') != std::string::npos) {
        error = program + ": a relative path is not started";
        return {};
    }
    // Uses the real lookup directly, so a findOnPath supplied by a backend does not affect what a
    // real start runs.
    std::string found = RealFindOnPath(program);
    if (found.empty()) error = program + ": not found on PATH";
    return found;
}

// The pointers borrow from path and args, so both must outlive the result and stay unchanged. The
// closing null marks the end of the list for posix_spawn.
std::vector<char*> Argv(const std::string& path, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// stdoutFd >= 0: the child's standard output goes there, and that descriptor
// (and the pipe's other end, closeFd) is not left open in the child.
ProcessResult Spawn(const std::string& program, const std::vector<std::string>& args, int stdoutFd,
                    int closeFd) {
    ProcessResult result;
    std::string path = ResolveProgram(program, result.error);
    // Nothing has been allocated yet, and result.error already holds the reason.
    if (path.empty()) return result;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child runs these actions in the order they are added. With /dev/null as input, a program
    // that reads gets end of file at once instead of taking our input.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (stdoutFd >= 0) {
        // The copy must come before the close. It also lacks the close-on-exec flag that the
        // pipe's own descriptors carry, so it survives into the new program.
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, stdoutFd);
    }
    if (closeFd >= 0) posix_spawn_file_actions_addclose(&actions, closeFd);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 34)
    // The child gets no descriptor of ours beyond the three standard ones.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A blocked or ignored signal stays so across exec. The empty mask and the default actions
    // below keep our own signal settings from reaching the child, which might otherwise not react
    // to SIGTERM.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // The mask and the default set take effect only with these flags.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv = Argv(path, args);
    pid_t pid = -1;
    // The error number is the return value, not errno. The path is already resolved, so no second
    // PATH search takes place.
    int rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        result.error = path + ": " + std::strerror(rc);
        return result;
    }
    result.started = true;
    result.pid = pid;
    return result;
}

// Collects the child and gives its exit status. A wait interrupted by a signal is repeated; death
// by a signal and a failed wait both give -1.
int WaitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ProcessResult RealStart(const std::string& program, const std::vector<std::string>& args) {
    ProcessResult result = Spawn(program, args, -1, -1);
    if (result.started) {
        pid_t pid = result.pid;
        // The thread gets the pid by value because it can outlive this call. The caller's result
        // keeps exitCode -1, as the status is dropped.
        std::thread([pid] { WaitFor(pid); }).detach();
    }
    return result;
}

// Connects the child's standard output to a pipe, reads until the last writer has closed it, then
// collects the exit status. It blocks without a time limit.
ProcessResult RealRun(const std::string& program, const std::vector<std::string>& args) {
    int fds[2];
    // Close-on-exec keeps both ends out of programs that other threads start in the meantime.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        ProcessResult failed;
        failed.error = std::string("pipe: ") + std::strerror(errno);
        return failed;
    }
    // Our copy of the write end is closed right after the start; while it stayed open, the read
    // loop would never see end of file.
    ProcessResult result = Spawn(program, args, fds[1], fds[0]);
    ::close(fds[1]);
    if (!result.started) {
        ::close(fds[0]);
        return result;
    }
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // Zero means that all writers are gone. A read error ends the loop as well and keeps what
        // was collected.
        if (n <= 0) break;
        // Read on past the cap so the child never blocks on a full pipe.
        std::size_t room = kRunOutputCap - std::min(kRunOutputCap, result.output.size());
        // With 1048000 bytes already held, room is 576, so a full 4096-byte read adds 576 and the
        // rest is dropped.
        result.output.append(buffer, std::min<std::size_t>(room, static_cast<std::size_t>(n)));
    }
    ::close(fds[0]);
    // End of output is not the end of the process: a child may close its output early, and it
    // still has to be collected.
    result.exitCode = WaitFor(result.pid);
    return result;
}

// Gives the file name the exe link points to, or an empty string when the link cannot be read. The
// kernel appends " (deleted)" once the file is removed or replaced, so "/opt/app (deleted)" still
// yields "app".
std::string ExecutableName(const std::string& procDir) {
    char link[4096];
    ssize_t n = ::readlink((procDir + "/exe").c_str(), link, sizeof link - 1);
    if (n > 0) {
        // readlink adds no terminating zero, so the length comes from n.
        std::string target(link, static_cast<std::size_t>(n));
        const std::string deleted = " (deleted)";
        if (target.size() > deleted.size() &&
            target.compare(target.size() - deleted.size(), deleted.size(), deleted) == 0)
            target.resize(target.size() - deleted.size());
        std::size_t slash = target.rfind('/');
        return slash == std::string::npos ? target : target.substr(slash + 1);
    }
    return {};
}

std::string CommandName(const std::string& procDir) {
    int fd = ::open((procDir + "/comm").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char buffer[64];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (n <= 0) return {};
    // The kernel ends the name with a newline, which would spoil an exact comparison.
    std::string name(buffer, static_cast<std::size_t>(n));
    while (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
}

// A zombie has ended; only its parent has not collected it yet.
bool HasEnded(const std::string& procDir) {
    int fd = ::open((procDir + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    // A process may exit between the folder listing and this open, so an unreadable entry counts
    // as ended.
    if (fd < 0) return true;
    char buffer[512];
    ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (n <= 0) return true;
    std::string stat(buffer, static_cast<std::size_t>(n));
    std::size_t paren = stat.rfind(')');  // the command name may hold spaces and parentheses
    if (paren == std::string::npos || paren + 2 >= stat.size()) return true;
    // In "42 (a b) Z 1" the last parenthesis is at index 7 and the state letter at 9.
    char state = stat[paren + 2];
    return state == 'Z' || state == 'X';
}

// Walks the numeric entries of /proc and keeps live processes of this user that match by
// executable or command name. A name longer than 15 bytes can match by executable alone. The list
// is a snapshot: a process may end before the caller uses its id.
std::vector<int> RealFindProcesses(const std::string& exactName) {
    std::vector<int> pids;
    if (exactName.empty()) return pids;
    DIR* proc = ::opendir("/proc");
    if (!proc) return pids;
    const uid_t me = ::getuid();
    while (dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        long pid = std::strtol(entry->d_name, &end, 10);
        // Drops entries that are not wholly a number, such as "self", for which strtol gives 0.
        if (pid <= 0 || !end || *end != '\0') continue;
        std::string dir = std::string("/proc/") + entry->d_name;
        struct stat st {};
        if (::stat(dir.c_str(), &st) != 0 || st.st_uid != me || HasEnded(dir)) continue;
        // A script's executable is its interpreter; its command name is the
        // script's own file name, cut by the kernel to 15 bytes.
        bool match = ExecutableName(dir) == exactName ||
                     (exactName.size() <= 15 && CommandName(dir) == exactName);
        if (match) pids.push_back(static_cast<int>(pid));
    }
    ::closedir(proc);
    return pids;
}

// Returns a copy so that the lock is not held while a backend function runs, which may take long
// or install another backend.
ProcessBackend Backend() {
    std::lock_guard<std::mutex> l(g_backendMutex);
    return g_backend;
}

} // namespace

ProcessResult StartProgram(const std::string& program, const std::vector<std::string>& args) {
    ProcessBackend b = Backend();
    // Members fall back one by one, so a backend with just one function filled in leaves the
    // others real.
    return b.start ? b.start(program, args) : RealStart(program, args);
}

ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args) {
    ProcessBackend b = Backend();
    return b.run ? b.run(program, args) : RealRun(program, args);
}

bool OpenWithDesktop(const std::string& urlOrPath) {
    if (urlOrPath.empty()) return false;
    // An argument that starts with '-' would be read as an option.
    if (urlOrPath[0] == '-') return false;
    // True says that xdg-open started; its exit status is not looked at.
    return StartProgram("xdg-open", {urlOrPath}).started;
}

std::string FindProgramOnPath(const std::string& name) {
    ProcessBackend b = Backend();
    return b.findOnPath ? b.findOnPath(name) : RealFindOnPath(name);
}

std::vector<int> FindProcessesByName(const std::string& exactName) {
    ProcessBackend b = Backend();
    return b.findProcesses ? b.findProcesses(exactName) : RealFindProcesses(exactName);
}

void SetProcessBackend(ProcessBackend backend) {
    std::lock_guard<std::mutex> l(g_backendMutex);
    g_backend = std::move(backend);
}

// Held by shared pointer in the fake and in its lambdas, so a call still running on a copied
// backend keeps it alive after the fake is gone. The mutex guards all the fields.
struct RecordingProcesses::State {
    std::mutex mutex;
    std::vector<Call> calls;
    std::vector<ProcessResult> queued;
    // Index of the next queued answer; used answers stay in the vector.
    std::size_t next = 0;
    std::vector<std::pair<std::string, std::string>> programs;
    std::vector<std::pair<std::string, int>> running;

    // Records the call before choosing the answer, so calls answered from the queue are listed
    // too. Starts and runs draw from the same queue in call order.
    ProcessResult Answer(bool waited, const std::string& program, const std::vector<std::string>& args) {
        std::lock_guard<std::mutex> l(mutex);
        calls.push_back({waited, program, args});
        if (next < queued.size()) return queued[next++];
        ProcessResult ok;
        ok.started = true;
        // The count includes the call just recorded: the first call gets 1001, and a third call
        // after two queued answers gets 1003.
        ok.pid = 1000 + static_cast<int>(calls.size());
        ok.exitCode = 0;
        return ok;
    }
};

RecordingProcesses::RecordingProcesses() : state_(std::make_shared<State>()) {
    // The lambdas capture this pointer, not the object itself, which may be destroyed before they
    // are.
    std::shared_ptr<State> s = state_;
    ProcessBackend backend;
    backend.start = [s](const std::string& p, const std::vector<std::string>& a) { return s->Answer(false, p, a); };
    backend.run = [s](const std::string& p, const std::vector<std::string>& a) { return s->Answer(true, p, a); };
    backend.findOnPath = [s](const std::string& name) {
        std::lock_guard<std::mutex> l(s->mutex);
        // The first entry added under a name wins; later duplicates are not reached.
        for (const auto& [n, path] : s->programs)
            if (n == name) return path;
        return std::string();
    };
    backend.findProcesses = [s](const std::string& name) {
        std::lock_guard<std::mutex> l(s->mutex);
        std::vector<int> pids;
        for (const auto& [n, pid] : s->running)
            if (n == name) pids.push_back(pid);
        return pids;
    };
    SetProcessBackend(std::move(backend));
}

// Returns to the real backend whatever was installed before, so nested fakes do not restore each
// other.
RecordingProcesses::~RecordingProcesses() { SetProcessBackend({}); }

void RecordingProcesses::QueueResult(ProcessResult result) {
    std::lock_guard<std::mutex> l(state_->mutex);
    state_->queued.push_back(std::move(result));
}

void RecordingProcesses::AddProgram(const std::string& name, const std::string& path) {
    std::lock_guard<std::mutex> l(state_->mutex);
    state_->programs.emplace_back(name, path);
}

void RecordingProcesses::AddRunning(const std::string& exactName, int pid) {
    std::lock_guard<std::mutex> l(state_->mutex);
    state_->running.emplace_back(exactName, pid);
}

std::vector<RecordingProcesses::Call> RecordingProcesses::Calls() const {
    std::lock_guard<std::mutex> l(state_->mutex);
    // A copy, so the caller can inspect it while other threads go on recording.
    return state_->calls;
}

} // namespace platform
