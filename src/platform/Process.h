#pragma once
// Other programs: the companion programs, the desktop's helpers (file
// choosers, mouse settings) and the desktop's opener for links and documents.
// Programs start by path with an argument list, never through a shell, so no
// argument can change what runs.
//
// Tests install RecordingProcesses, which records each call and answers from
// what the test queued; nothing is started then.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct ProcessResult {
    bool started = false;
    int pid = -1;
    int exitCode = -1;      // RunProgram: the exit status; -1 when killed by a signal
    std::string output;     // RunProgram: standard output, up to kRunOutputCap bytes
    std::string error;      // why it did not start
};

inline constexpr std::size_t kRunOutputCap = 1 << 20;

// program: an absolute path, or a bare name looked up on PATH. A name with a
// separator that is not absolute is refused. StartProgram does not wait; the
// child is reaped by a thread of its own so it leaves no zombie.
ProcessResult StartProgram(const std::string& program, const std::vector<std::string>& args);

// Starts and waits; standard input is /dev/null, standard error is inherited.
ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args);

// "xdg-open <urlOrPath>" with that one argument. False when it could not start.
bool OpenWithDesktop(const std::string& urlOrPath);

// The full path of an executable of that name on PATH, or "" when absent.
std::string FindProgramOnPath(const std::string& name);

// Process ids of this user's processes whose executable file name is exactly
// exactName (from /proc/<pid>/exe, falling back to the command name).
std::vector<int> FindProcessesByName(const std::string& exactName);

// The backend behind the functions above.
struct ProcessBackend {
    std::function<ProcessResult(const std::string&, const std::vector<std::string>&)> start;
    std::function<ProcessResult(const std::string&, const std::vector<std::string>&)> run;
    std::function<std::string(const std::string&)> findOnPath;
    std::function<std::vector<int>(const std::string&)> findProcesses;
};

// Installs a backend; an empty one (every member empty) returns to the real one.
void SetProcessBackend(ProcessBackend backend);

// Test fake: records every start and run, and answers from what was queued.
// Without a queued answer a start or run "succeeds" with pid 1000+n and exit 0.
class RecordingProcesses {
public:
    struct Call {
        bool waited = false;   // RunProgram
        std::string program;
        std::vector<std::string> args;
    };

    RecordingProcesses();
    ~RecordingProcesses();
    RecordingProcesses(const RecordingProcesses&) = delete;
    RecordingProcesses& operator=(const RecordingProcesses&) = delete;

    void QueueResult(ProcessResult result);            // the next start or run answers this
    void AddProgram(const std::string& name, const std::string& path);  // FindProgramOnPath
    void AddRunning(const std::string& exactName, int pid);             // FindProcessesByName
    // Calls made to OpenWithDesktop appear as starts of "xdg-open".
    std::vector<Call> Calls() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace platform
