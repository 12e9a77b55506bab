// A status read (one request report and its answer) on a node whose reader
// thread waits for input at the same time, as the program's reader does on
// every connected device. "vs_pause" is the time of one read over the 50 ms pause
// that follows every report: well below 1 means the reader costs the read nothing.
//
// Two arrangements of the same node: the old one, where the reader held the
// node's only lock through 20 ms read slices and took it back at once, and the
// shared node the backends use now, where reads have an open of their own.
#include "platform/HidNode.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

namespace {

using namespace std::chrono;

// An idle device as hidraw shows it: a read waits out its time-out, feature
// reports answer at once.
class IdleOpen final : public platform::HidNodeOpen {
public:
    int SetFeatureReport(const std::uint8_t*, std::size_t length) override { return static_cast<int>(length); }
    int GetFeatureReport(std::uint8_t*, std::size_t length) override { return static_cast<int>(length); }
    int WriteOutputReport(const std::uint8_t*, std::size_t length) override { return static_cast<int>(length); }
    int ReadInputReport(std::uint8_t*, std::size_t, int timeoutMs) override {
        std::this_thread::sleep_for(milliseconds(timeoutMs < 0 ? 20 : timeoutMs));
        return 0;
    }
    const platform::HidDeviceInfo& Info() const override { return info_; }

private:
    platform::HidDeviceInfo info_;
};

void StatusRead(benchmark::State& state, bool oneLock) {
    auto node = platform::HidNode::Open([] { return std::make_unique<IdleOpen>(); });
    IdleOpen raw;
    std::mutex nodeLock;   // the old arrangement's single lock
    std::atomic<bool> stop{false};
    std::atomic<bool> reading{false};
    std::thread reader([&] {
        std::uint8_t report[32];
        while (!stop) {
            reading = true;
            if (oneLock) {
                std::lock_guard lock(nodeLock);
                raw.ReadInputReport(report, sizeof report, 20);
            } else {
                node->ReadInputReport(report, sizeof report, 20);
            }
        }
    });
    while (!reading) std::this_thread::yield();
    std::uint8_t packet[41] = {6};
    const auto start = steady_clock::now();
    for (auto _ : state) {
        if (oneLock) {
            { std::lock_guard lock(nodeLock); raw.SetFeatureReport(packet, sizeof packet); }
            { std::lock_guard lock(nodeLock); raw.GetFeatureReport(packet, sizeof packet); }
        } else {
            node->SetFeatureReport(packet, sizeof packet);
            node->GetFeatureReport(packet, sizeof packet);
        }
    }
    const double seconds = duration<double>(steady_clock::now() - start).count();
    stop = true;
    reader.join();
    state.counters["vs_pause"] = benchmark::Counter(seconds / 0.050, benchmark::Counter::kAvgIterations);
}

void BM_StatusReadWithReaderOneLock(benchmark::State& state) { StatusRead(state, true); }
void BM_StatusReadWithReaderSharedNode(benchmark::State& state) { StatusRead(state, false); }

BENCHMARK(BM_StatusReadWithReaderOneLock)->UseRealTime()->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatusReadWithReaderSharedNode)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
