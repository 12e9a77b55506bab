// Loading and saving the macro store file, which happens at start-up and after
// every macro change. A store of 20 groups of 10 full macros is about 23 MB of
// JSON (each macro carries its 500-entry arrays).
#include "macro/MacroStore.h"
#include "support/TestHarness.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

namespace {

MacroStore BigStore(int groups, int macros) {
    MacroStore s;
    for (int g = 0; g < groups; ++g) {
        MacroGroup group{L"G" + std::to_wstring(g), L"Group " + std::to_wstring(g), {}};
        for (int m = 0; m < macros; ++m) {
            MacroEntry e;
            e.macroGuid = L"M" + std::to_wstring(g * 1000 + m);
            e.macroName = L"Macro " + std::to_wstring(m);
            e.data.num = MACRO_MAX_EVENTS;
            for (int i = 0; i < MACRO_MAX_EVENTS; ++i) {
                e.data.macVal[i] = static_cast<std::uint8_t>(4 + i % 30);
                e.data.macSta[i] = static_cast<std::uint8_t>(1 + i % 2);
                e.data.macDly[i] = 20;
            }
            group.macros.push_back(e);
        }
        s.groups.push_back(group);
    }
    s.RebuildMacroJson();
    return s;
}

void BM_LoadMacroStore(benchmark::State& state) {
    testsupport::TempProgramFolder folder(false);
    MacroStore big = BigStore(static_cast<int>(state.range(0)), 10);
    big.SaveMacroConfig();
    for (auto _ : state) {
        MacroStore s;
        benchmark::DoNotOptimize(s.LoadMacroConfig());
    }
}
BENCHMARK(BM_LoadMacroStore)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);

// The least any save of the document costs: dump it, write it, fsync it.
double PlainDumpWriteFsync(const nlohmann::json& document, const std::filesystem::path& path) {
    const auto start = std::chrono::steady_clock::now();
    const std::string text = document.dump(4);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::fsync(fd);
        ::close(fd);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One macro change: the whole document is written again. "vs_plain" is the
// save's time over a plain dump, write and fsync of the same document, timed
// alternately in the same run.
void BM_SaveAfterEdit(benchmark::State& state) {
    testsupport::TempProgramFolder folder(false);
    MacroStore s = BigStore(static_cast<int>(state.range(0)), 10);
    s.SaveMacroConfig();
    s.SelectMacro(0, 0);
    const std::filesystem::path plainPath = folder.Path() / "plain.json";
    double saveSeconds = 0;
    double plainSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        s.SetCycleMode(0, 0, L"opt_Macro_CycleTimes", 2);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(took);
        saveSeconds += took;
        plainSeconds += PlainDumpWriteFsync(s.document, plainPath);
    }
    state.counters["plain_ms"] = benchmark::Counter(plainSeconds * 1000, benchmark::Counter::kAvgIterations);
    state.counters["vs_plain"] = plainSeconds > 0 ? saveSeconds / plainSeconds : 0;
}
BENCHMARK(BM_SaveAfterEdit)->Arg(1)->Arg(20)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
