/*
 * Checks how programs are started, looked up on PATH and found among running processes. The first
 * tests run real programs and look at their output, exit code and open descriptors; the last one
 * installs a recording fake, so that nothing is opened on the desktop.
 */
#include "platform/Process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;
using platform::RunProgram;

namespace {

// The process id keeps test runs at the same time apart, and anything left under that name is
// removed first.
fs::path TempFolder(const char* name) {
    fs::path dir = fs::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

} // namespace

TEST(ProcessTest, ArgumentsReachTheProgramAsTheyAreWithoutAShell) {
    // printf repeats its format for each argument, so every bar marks the end of one argument as
    // the program received it.
    auto r = RunProgram("printf", {"%s|", "a b", "$(id)", "; rm -rf x", "*"});
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(r.output, "a b|$(id)|; rm -rf x|*|");
    EXPECT_EQ(r.exitCode, 0);

    EXPECT_EQ(RunProgram("sh", {"-c", "exit 3"}).exitCode, 3);
}

TEST(ProcessTest, WhatCannotStartSaysWhy) {
    // Besides empty and unknown names, a relative path with a slash is refused; only the last row
    // is an absolute path.
    for (const char* program : {"", "no-such-program-here", "./printf", "bin/printf", "/nonexistent/x"}) {
        auto r = RunProgram(program, {});
        EXPECT_FALSE(r.started) << program;
        EXPECT_FALSE(r.error.empty()) << program;
    }
}

TEST(ProcessTest, OutputIsCappedAndTheChildStillEnds) {
    // Reading must go on past the cap and drop the rest. Otherwise head would block on a full
    // pipe, or fail on a closed one, and not end with 0.
    auto r = RunProgram("head", {"-c", "3000000", "/dev/zero"});
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(r.output.size(), platform::kRunOutputCap);
    EXPECT_EQ(r.exitCode, 0);
}

TEST(ProcessTest, TheChildGetsNoDescriptorOfOurs) {
    int leaked = ::open("/dev/null", O_RDONLY);  // no O_CLOEXEC on purpose
    ASSERT_GE(leaked, 3);
    // The descriptor would survive exec, so the child reports closed only if the runner itself
    // shut it.
    auto r = RunProgram("sh", {"-c", "test -e /proc/self/fd/" + std::to_string(leaked) + " && echo open || echo closed"});
    ::close(leaked);
    EXPECT_EQ(r.output, "closed\n");
}

TEST(ProcessTest, PathLookupSkipsRelativeEntries) {
    fs::path dir = TempFolder("periconf-path");
    fs::path tool = dir / "periconf-tool";
    std::ofstream(tool) << "#!/bin/sh\n";
    fs::permissions(tool, fs::perms::owner_all);
    // This copy lies under the current folder, so the lookups below could find it if relative
    // entries were used.
    fs::create_directories("rel");
    fs::copy_file(tool, "rel/periconf-tool", fs::copy_options::overwrite_existing);

    const char* old = std::getenv("PATH");
    std::string saved = old ? old : "";
    ::setenv("PATH", ("rel::" + dir.string()).c_str(), 1);
    // The empty entry between the two colons stands for the current folder and is skipped like
    // rel.
    EXPECT_EQ(platform::FindProgramOnPath("periconf-tool"), tool.string());
    ::setenv("PATH", "rel:", 1);
    EXPECT_EQ(platform::FindProgramOnPath("periconf-tool"), "");
    EXPECT_EQ(platform::FindProgramOnPath("rel/periconf-tool"), "");
    ::setenv("PATH", saved.c_str(), 1);
    fs::remove_all("rel");
    fs::remove_all(dir);
}

TEST(ProcessTest, RunningProgramsAreFoundByTheirExactName) {
    fs::path dir = TempFolder("periconf-procs");
    // A copy of sleep under its own name gives a process that no other program on the machine is
    // likely to share.
    fs::path binary = dir / "PericonfProbe";
    fs::copy_file("/bin/sleep", binary);
    fs::path script = dir / "ProbeScript";
    // The script runs inside sh, yet must be found by its own name. Its loop uses shell builtins
    // only, so it starts no further processes, and it runs until killed.
    std::ofstream(script) << "#!/bin/sh\nwhile :; do :; done\n";
    fs::permissions(script, fs::perms::owner_all);

    auto b = platform::StartProgram(binary.string(), {"60"});
    ASSERT_TRUE(b.started) << b.error;
    EXPECT_EQ(platform::FindProcessesByName("PericonfProbe"), std::vector<int>{b.pid});
    // One letter short must find nothing, as a prefix is no match.
    EXPECT_TRUE(platform::FindProcessesByName("PericonfProb").empty());
    EXPECT_TRUE(platform::FindProcessesByName("").empty());
    auto s = platform::StartProgram(script.string(), {});
    ASSERT_TRUE(s.started) << s.error;
    EXPECT_EQ(platform::FindProcessesByName("ProbeScript"), std::vector<int>{s.pid});
    ::kill(b.pid, SIGKILL);
    ::kill(s.pid, SIGKILL);
    fs::remove_all(dir);
}

TEST(ProcessTest, TheFakeRecordsAndTheOpenerTakesOneArgument) {
    platform::RecordingProcesses fake;
    fake.AddProgram("zenity", "/usr/bin/zenity");
    fake.AddRunning("AutoUpdate", 77);
    platform::ProcessResult failed;
    failed.error = "queued failure";
    fake.QueueResult(failed);

    EXPECT_FALSE(platform::OpenWithDesktop("https://example.invalid/a b"));  // the queued failure
    EXPECT_TRUE(platform::OpenWithDesktop("/tmp/doc.pdf"));
    // An argument starting with a dash would be taken as an option by the opener, so it is
    // refused.
    EXPECT_FALSE(platform::OpenWithDesktop("--help"));
    EXPECT_FALSE(platform::OpenWithDesktop(""));
    EXPECT_EQ(platform::FindProgramOnPath("zenity"), "/usr/bin/zenity");
    EXPECT_EQ(platform::FindProcessesByName("AutoUpdate"), std::vector<int>{77});

    auto calls = fake.Calls();
    // The two refused arguments never reach the fake, and the lookups are not recorded as calls.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].program, "xdg-open");
    EXPECT_EQ(calls[0].args, std::vector<std::string>{"https://example.invalid/a b"});
    // The opener is started without waiting for it to end.
    EXPECT_FALSE(calls[1].waited);
}
