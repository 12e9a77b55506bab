// A full write of every request type through the transport against the emulated
// devices, measured against the protocol's floor: every report is followed by a
// 50 ms pause, so n reports cannot take less than n x 50 ms.
//
// The pauses run on the virtual clock, which counts them without sleeping. The
// modelled time of one write is the virtual time slept plus the real time the
// program and the emulator spent; "vs_floor" is that over n x 50 ms. 1.0 means the
// write costs nothing beyond the pacing the device needs; anything above shows
// extra pauses (more slept than the floor) or host overhead (real time).
#include "bench/BenchSupport.h"
#include "device/DeviceRequest.h"

#include <functional>

namespace {

struct Step {
    int slot;
    int bulk;
    std::function<void(DeviceRequest&)> fill;
};

std::vector<Step> EveryRequestType() {
    std::vector<Step> steps;
    auto add = [&](int slot, std::function<void(DeviceRequest&)> fill) { steps.push_back({slot, 0, std::move(fill)}); };
    for (std::uint8_t sub : {1, 2, 3, 5, 6}) {
        add(REQUEST_SLOT_KEYBOARD, [sub](DeviceRequest& r) { r.type = REQ_CONFIG; r.sub = sub; r.profileIndex = 1; r.profileTags[1] = 0x4242; r.sleepSeconds = 600; });
    }
    add(REQUEST_SLOT_KEYBOARD, [](DeviceRequest& r) { r.type = REQ_REPORT_RATE; r.reportRate = 1; });
    add(REQUEST_SLOT_KEYBOARD, [](DeviceRequest& r) { r.type = REQ_KEY_CODE; r.keySlot = 12; r.keyCode[0] = 2; r.keyCode[1] = 4; });
    add(REQUEST_SLOT_KEYBOARD, [](DeviceRequest& r) { r.type = REQ_KNOB_CODE; r.keySlot = 10; r.knobFlag = 1; r.keyCode[0] = 4; });
    add(REQUEST_SLOT_KEYBOARD, [](DeviceRequest& r) { r.type = REQ_DPI; r.dpiStageMask = 0xFF; r.dpiCurrentStage = 1; r.dpiValues[0] = 1600; });
    add(REQUEST_SLOT_KEYBOARD, [](DeviceRequest& r) { r.type = REQ_COLOURS; r.colourTable[0] = 0xFF0000; });
    add(REQUEST_SLOT_KEYBOARD, [](DeviceRequest& r) {
        r.type = REQ_MACRO; r.sub = 0; r.macro = MacroData{}; r.macro.macRpt = 1; r.macro.num = 100;
        for (int i = 0; i < 100; ++i) { r.macro.macVal[i] = 4; r.macro.macSta[i] = (i % 2) ? 2 : 1; r.macro.macDly[i] = 20; }
    });
    add(REQUEST_SLOT_KEYBOARD, [](DeviceRequest& r) { r.type = REQ_LED; r.ledMode = 0x83; r.ledValue = 4; });
    for (int k = 0; k < 40; ++k) {
        steps.push_back({REQUEST_SLOT_KEYBOARD, 1, [k](DeviceRequest&) { g_keyboardRequest.bulkKeyIndex = static_cast<std::uint16_t>(8 * (k % 20) + (k >= 20 ? 160 : 0)); }});
    }
    return steps;
}

void BM_FullWriteOfEveryRequestType(benchmark::State& state) {
    platform::ScopedVirtualClock clock;
    bench::EmulatedDevice device(state, bench::kKeyboard, "emulated keyboard did not open");
    if (!device.Opened()) return;
    const std::vector<Step> steps = EveryRequestType();

    bench::FloorMeter meter(clock, device);
    for (auto _ : state) {
        meter.Measure([&] {
            for (const Step& s : steps) {
                s.fill(RequestForSlot(s.slot));
                benchmark::DoNotOptimize(WriteDeviceRequest(s.slot, s.bulk));
            }
        });
    }
    meter.Report(state);
}

} // namespace

BENCHMARK(BM_FullWriteOfEveryRequestType)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
