// Time from the program's start to its first drawn frame on an X server, and
// its resident memory with the window open, over several starts. Runs the real
// program (this build's periconf) with emulated devices on an Xvfb of its own,
// or on PERICONF_TEST_DISPLAY.
//   bench_window_start [starts]
#include "support/TestHarness.h"
#include "support/XTestDriver.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

long ResidentKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const int starts = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string exe = std::string(PERICONF_BINARY_DIR) + "/periconf";
    setenv("PERICONF_TEST_EXE", exe.c_str(), 0);
    testsupport::TestDisplay display;
    if (!display.Ok()) {
        std::fprintf(stderr, "no display: %s\n", display.Error().c_str());
        return 1;
    }
    std::vector<double> firstFrame, ready, rssKb;
    for (int i = 0; i < starts; ++i) {
        testsupport::TempDir temp;
        const auto folder = testsupport::MakeProgramFolder(temp.Path());
        const auto t0 = std::chrono::steady_clock::now();
        testsupport::ProgramRun run(folder, display.Name());
        if (!run.Started() || !run.WaitForTrace("first frame PeriConfMainWindow", 60000)) {
            std::fprintf(stderr, "start %d: no frame\n%s\n", i, run.Output().c_str());
            return 1;
        }
        const auto t1 = std::chrono::steady_clock::now();
        // The start-up sequence ends with the tip window's first frame.
        run.WaitForTrace("first frame PopTipWnd", 60000);
        const auto t2 = std::chrono::steady_clock::now();
        firstFrame.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        ready.push_back(std::chrono::duration<double, std::milli>(t2 - t0).count());
        rssKb.push_back(static_cast<double>(ResidentKb(run.Pid())));
    }
    std::printf("starts: %d on %s\n", starts, display.Name().c_str());
    std::printf("start to first drawn frame: median %.1f ms, min %.1f ms, max %.1f ms\n", Median(firstFrame),
                *std::min_element(firstFrame.begin(), firstFrame.end()),
                *std::max_element(firstFrame.begin(), firstFrame.end()));
    std::printf("start to start-up sequence done: median %.1f ms\n", Median(ready));
    std::printf("resident memory with the window open: median %.1f MB\n", Median(rssKb) / 1024.0);
    return 0;
}
