#pragma once
// The real program started as a separate process from a program folder of its
// own (a copy of app/ beside a link to the built executable), with private
// runtime, configuration and cache folders, emulated devices and its output
// streams kept in files. Nothing here sleeps: the end of the process is waited
// for on a process descriptor, bounded so that a hang fails the test.
#include "support/TestHarness.h"

#include <chrono>
#include <string>
#include <vector>

#include <sys/types.h>

namespace testsupport {

class ProgramProcess {
public:
    ProgramProcess();
    ~ProgramProcess();   // kills the process if it still runs
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    const fs::path& Folder() const { return folder_.Path(); }
    fs::path operator/(const fs::path& rel) const { return folder_.Path() / rel; }
    const fs::path& Runtime() const { return runtime_.Path(); }
    const fs::path& Home() const { return home_.Path(); }

    // Starts the program with args; env entries ("NAME=value") come on top of
    // the defaults (PERICONF_DEVICES=emulated, the private folders). Returns
    // false when it could not be started.
    bool Start(const std::vector<std::string>& env = {}, const std::vector<std::string>& args = {});
    // Waits for the end: the exit code, 128 + the signal that ended it, or -1
    // when it still ran after limit.
    int Wait(std::chrono::milliseconds limit = std::chrono::seconds(30));
    bool Running() const { return pid_ > 0; }
    void Signal(int sig) const;
    std::string Stderr() const;
    std::string Stdout() const;
    // The lines of its standard error that report a problem ("periconf: ...").
    std::vector<std::string> ProblemLines() const;

    // Every file and folder under root, relative, with its content (links as
    // "-> target"), to compare before and after.
    static std::vector<std::string> Snapshot(const fs::path& root);

private:
    TempDir folder_;
    TempDir runtime_;
    TempDir home_;   // HOME, with the XDG folders under it
    TempDir output_;
    pid_t pid_ = -1;
    int pidFd_ = -1;
};

} // namespace testsupport
