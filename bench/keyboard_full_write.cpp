// The keyboard's full write of one profile slot (the image built from the model,
// then every request in the device's order, four times each) against the emulated
// keyboard, measured against the protocol's floor of 50 ms per report.
#include "bench/BenchSupport.h"
#include "keyboard/page/KeyboardDeviceSettings.h"
#include "macro/MacroStore.h"

#include <string>

namespace {

// 100 keys on both layers, five of them bound to macros of 40 events.
void FillModel(KeyboardDataModel& model, MacroStore& store) {
    model.keyMaps.assign(KEY_SLOT_COUNT, KeyMap{});
    model.resetKeyMaps.assign(KEY_SLOT_COUNT, KeyMap{});
    model.ledMap = {{0, 0x83}};
    model.ledModeMask = 1;
    model.sleepTime = 10;
    MacroGroup group;
    group.grpGuid = L"G";
    for (int m = 0; m < 5; ++m) {
        MacroEntry e;
        e.macroGuid = L"M" + std::to_wstring(m);
        e.data.num = 40;
        for (int i = 0; i < 40; ++i) {
            e.data.macVal[static_cast<size_t>(i)] = static_cast<std::uint8_t>(4 + i % 20);
            e.data.macSta[static_cast<size_t>(i)] = i % 2 ? 2 : 1;
            e.data.macDly[static_cast<size_t>(i)] = 30;
        }
        group.macros.push_back(e);
    }
    store.groups = {group};
    for (int k = 0; k < 100; ++k) {
        KeyRecord r;
        r.matrixPos = CDuiString(std::to_wstring(k / 8) + L"_" + std::to_wstring(k % 8));
        r.kbKey = 4 + k;
        r.fnKey = 300 + k % 29;
        if (k % 20 == 0) {
            r.kbKey = KEYCODE_MACRO;
            r.grpGuid = L"G";
            r.macGuid = CDuiString(L"M" + std::to_wstring(k / 20));
            r.memMacId = k / 20;
        }
        model.keyMaps[0][CDuiString(L"btn_KBKey_" + std::to_wstring(k))] = r;
        model.resetKeyMaps[0][CDuiString(L"btn_KBKey_" + std::to_wstring(k))] = r;
    }
}

void BM_KeyboardFullWrite(benchmark::State& state) {
    platform::ScopedVirtualClock clock;
    bench::EmulatedDevice device(state, bench::kKeyboard, "emulated keyboard did not open");
    if (!device.Opened()) return;

    KeyboardDataModel model;
    MacroStore store;
    FillModel(model, store);
    KeyboardDeviceSettings settings;
    settings.writeTimes = 4;

    bench::FloorMeter meter(clock, device);
    for (auto _ : state) {
        meter.Measure([&] {
            settings.PrepareAll(model, store, KeyNameTable{});
            settings.InitApply();
        });
    }
    meter.Report(state);
}

} // namespace

BENCHMARK(BM_KeyboardFullWrite)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
