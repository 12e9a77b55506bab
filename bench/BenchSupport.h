#pragma once
// What the write benchmarks share: one emulated device plugged in and opened as
// the current write target, and the measure of writes against the protocol's
// floor of REPORT_PAUSE_MS per report.
//
// The pauses run on the virtual clock; "vs_floor" is (virtual time slept + real
// host time) over reports x REPORT_PAUSE_MS, so 1.0 means nothing beyond the
// device's pacing.
#include "device/DeviceGlobals.h"
#include "device/FindDev.h"
#include "device/Transport.h"
#include "emulator/Emulator.h"
#include "platform/Clock.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

namespace bench {

struct DeviceKindInfo {
    emulator::DeviceKind kind;
    int devType;
    std::uint16_t productId;
    const wchar_t* product;
};

inline constexpr DeviceKindInfo kKeyboard{emulator::DeviceKind::Keyboard, DEVTYPE_KEYBOARD,
                                          emulator::kDevKeyboardProductId, emulator::kDevKeyboardProduct};
inline constexpr DeviceKindInfo kMouse{emulator::DeviceKind::Mouse, DEVTYPE_MOUSE, emulator::kDevMouseProductId,
                                       emulator::kDevMouseProduct};

class EmulatedDevice {
public:
    // Plugs the device in and opens it; on failure the benchmark is skipped with
    // `failure` and Opened() is false.
    EmulatedDevice(benchmark::State& state, const DeviceKindInfo& info, const char* failure) {
        emulator::DeviceSetup setup;
        setup.kind = info.kind;
        setup.productId = info.productId;
        setup.product = info.product;
        id_ = emu_.AddDevice(setup);
        emu_.Install();
        emu_.Plug(id_);
        record_.DevType = info.devType;
        record_.Pid = info.productId;
        record_.Vid = {emulator::kDevVendorId};
        record_.DevName = {CDuiString(info.product)};
        if (!finder_.OpenHidDevice(record_)) {
            state.SkipWithError(failure);
            return;
        }
        g_currentWriteHandle.Set(record_.writeHandle, record_.DevType);
        opened_ = true;
    }
    ~EmulatedDevice() {
        if (!opened_) return;
        g_currentWriteHandle.Clear();
        emu_.Uninstall();
    }
    EmulatedDevice(const EmulatedDevice&) = delete;
    EmulatedDevice& operator=(const EmulatedDevice&) = delete;

    bool Opened() const { return opened_; }
    void ClearTrace() { emu_.ClearTrace(id_); }
    std::uint64_t TraceSize() { return emu_.Trace(id_).size(); }

private:
    emulator::Emulator emu_;
    int id_ = -1;
    DeviceRecord record_;
    FindDev finder_;
    bool opened_ = false;
};

// Adds up reports, virtual time slept and real host time over the iterations.
class FloorMeter {
public:
    FloorMeter(platform::ScopedVirtualClock& clock, EmulatedDevice& device) : clock_(clock), device_(device) {}

    template <class Write>
    void Measure(Write&& write) {
        device_.ClearTrace();
        const std::uint64_t sleptBefore = clock_->TotalSleptMs();
        const auto start = std::chrono::steady_clock::now();
        write();
        realMs_ += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        sleptMs_ += clock_->TotalSleptMs() - sleptBefore;
        reports_ += device_.TraceSize();
    }

    void Report(benchmark::State& state) const {
        const double floorMs = static_cast<double>(reports_) * REPORT_PAUSE_MS;
        const double iterations = static_cast<double>(state.iterations());
        state.counters["reports_per_write"] = static_cast<double>(reports_) / iterations;
        state.counters["floor_ms_per_write"] = floorMs / iterations;
        state.counters["host_ms_per_write"] = realMs_ / iterations;
        state.counters["vs_floor"] = floorMs > 0 ? (static_cast<double>(sleptMs_) + realMs_) / floorMs : 0;
    }

private:
    platform::ScopedVirtualClock& clock_;
    EmulatedDevice& device_;
    std::uint64_t reports_ = 0, sleptMs_ = 0;
    double realMs_ = 0;
};

} // namespace bench
