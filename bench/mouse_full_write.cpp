// The mouse's full write of one profile (the image built from the model, then
// every request in the device's order, four times each, and the new tag) against
// the emulated mouse, measured against the protocol's floor of 50 ms per report.
#include "bench/BenchSupport.h"
#include "device/DeviceRequest.h"
#include "macro/MacroStore.h"
#include "mouse/MouseDataModel.h"
#include "mouse/MouseDeviceSettings.h"

#include <string>

namespace {

// Twelve buttons, two of them bound to macros of 40 events, eight DPI stages and
// a lighting mode with an effect record.
void FillModel(MouseDataModel& model, MacroStore& store) {
    model.keyNum = 12;
    for (int k = 0; k < 12; ++k) {
        model.keyMapIndex[static_cast<size_t>(k)] = k + 1;
        model.keyMaps[0][MouseButtonName(k)].code = 1 + k % 5;
    }
    MacroGroup group;
    group.grpGuid = L"G";
    for (int m = 0; m < 2; ++m) {
        MacroEntry e;
        e.macroGuid = L"M" + std::to_wstring(m);
        e.data.num = 40;
        for (int i = 0; i < 40; ++i) {
            e.data.macVal[static_cast<size_t>(i)] = static_cast<std::uint8_t>(4 + i % 20);
            e.data.macSta[static_cast<size_t>(i)] = i % 2 ? 2 : 1;
            e.data.macDly[static_cast<size_t>(i)] = 30;
        }
        group.macros.push_back(e);
        MouseKeyEntry& b = model.keyMaps[0][MouseButtonName(10 + m)];
        b.code = MOUSE_MACRO_CODE_BASE;
        b.grpGuid = L"G";
        b.macGuid = CDuiString(e.macroGuid);
    }
    store.groups = {group};
    for (int g = 1; g <= 8; ++g) {
        model.gearValues[g] = g * 800;
        model.gearCodes[g] = g % 4;
    }
    for (int s = 0; s < MOUSE_DPI_STAGES; ++s) model.advanced[0].dpiLevels[static_cast<size_t>(s)] = DpiLevel{1, s + 1, 0xFF102030u};
    model.ledMap = {{0, 0x83}};
    model.sleepTime = 10;
    model.profileTags[0] = 77;
}

void BM_MouseFullWrite(benchmark::State& state) {
    platform::ScopedVirtualClock clock;
    bench::EmulatedDevice device(state, bench::kMouse, "emulated mouse did not open");
    if (!device.Opened()) return;

    MouseDataModel model;
    MacroStore store;
    FillModel(model, store);
    MouseDeviceSettings settings;
    settings.writeTimes = 4;

    bench::FloorMeter meter(clock, device);
    for (auto _ : state) {
        meter.Measure([&] {
            settings.FillFromModel(model, &store);
            settings.InitApply();
            for (int n = 0; n < settings.writeTimes; ++n) settings.BuildRequest(REQ_CONFIG, settings.profile, 1);
        });
    }
    meter.Report(state);
}

} // namespace

BENCHMARK(BM_MouseFullWrite)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
