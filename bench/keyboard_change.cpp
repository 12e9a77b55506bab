// One key change and one lighting change, written by the keyboard page's apply
// worker to the emulated keyboard: the reports sent beside the fewest the
// protocol needs for that change.
//
// The fewest: a key change is one key-map report (command 4) and one report of
// the slot's new profile tag (command 2, sub-code 1), so 2; a lighting change is
// the mode record and its effect record (command 9, two 25-byte records) and the
// tag, so 3. The page sends each request [Config] WriteTimes times (4 for the
// development keyboard), as the device folder asks.
#include "bench/BenchSupport.h"
#include "keyboard/page/KeyboardPage.h"
#include "macro/MacroStore.h"
#include "platform/Window.h"
#include "support/TestHarness.h"

#include <thread>

namespace {

const wchar_t* const kFolder = L"./res/KeyboardVantle/KeyboardA";

void RunChange(benchmark::State& state, int type, double least) {
    platform::ScopedVirtualClock clock;
    testsupport::TempProgramFolder folder;
    bench::EmulatedDevice device(state, bench::kKeyboard, "emulated keyboard did not open");
    if (!device.Opened()) return;
    MacroStore store;
    KeyboardPage page;
    page.deviceFolder = kFolder;
    page.InitProfiles(&store);   // the page as it opens for the keyboard
    page.changedControlName = L"btn_KBKey_A";
    page.changedItem = type;
    std::uint64_t reports = 0;
    int runs = 0;
    for (auto _ : state) {
        page.model.keyMaps[0][L"btn_KBKey_A"].kbKey = runs % 2 ? 4 : 5;
        page.model.ledSets[0][0].curSelMode = runs % 2;
        device.ClearTrace();
        page.StartKeyboardApply(0);
        while (page.applyBusy) {
            PumpMessages();
            std::this_thread::yield();
        }
        if (page.applyThread.joinable()) page.applyThread.join();
        reports += device.TraceSize();
        ++runs;
    }
    const double perChange = runs ? static_cast<double>(reports) / runs : 0;
    state.counters["reports"] = perChange;
    state.counters["least"] = least;
    state.counters["vs_least"] = least > 0 ? perChange / least : 0;
}

void BM_KeyChange(benchmark::State& state) { RunChange(state, 4, 2); }
void BM_LightingChange(benchmark::State& state) { RunChange(state, 9, 3); }

} // namespace

BENCHMARK(BM_KeyChange)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LightingChange)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
