// The keyboard's full write of one profile slot (the image built from the model,
// then every request in the device's order, four times each) against the emulated
// keyboard, measured against the protocol's floor of 50 ms per report.
//
// The pauses run on the virtual clock; "vs_floor" is (virtual time slept + real
// host time) over reports x 50 ms, so 1.0 means nothing beyond the device's pacing.
#include "device/DeviceGlobals.h"
#include "device/FindDev.h"
#include "device/Transport.h"
#include "emulator/Emulator.h"
#include "keyboard/page/KeyboardDeviceSettings.h"
#include "macro/MacroStore.h"
#include "platform/Clock.h"

#include <benchmark/benchmark.h>

#include <chrono>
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
    emulator::Emulator emu;
    emulator::DeviceSpec spec;
    spec.kind = emulator::DeviceKind::Keyboard;
    spec.productId = emulator::kDevKeyboardProductId;
    spec.product = emulator::kDevKeyboardProduct;
    const int id = emu.AddDevice(spec);
    emu.Install();
    emu.Plug(id);
    DeviceRecord record;
    record.DevType = DEVTYPE_KEYBOARD;
    record.Pid = emulator::kDevKeyboardProductId;
    record.Vid = {emulator::kDevVendorId};
    record.DevName = {CDuiString(emulator::kDevKeyboardProduct)};
    FindDev finder;
    if (!finder.OpenHidDevice(record)) {
        state.SkipWithError("emulated keyboard did not open");
        return;
    }
    g_currentWriteHandle.Set(record.writeHandle, record.DevType);

    KeyboardDataModel model;
    MacroStore store;
    FillModel(model, store);
    KeyboardDeviceSettings settings;
    settings.writeTimes = 4;

    std::uint64_t reports = 0, sleptMs = 0;
    double realMs = 0;
    for (auto _ : state) {
        emu.ClearTrace(id);
        const std::uint64_t sleptBefore = clock->TotalSleptMs();
        const auto start = std::chrono::steady_clock::now();
        settings.PrepareAll(model, store, KeyNameTable{});
        settings.InitApply();
        realMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        sleptMs += clock->TotalSleptMs() - sleptBefore;
        reports += emu.Trace(id).size();
    }
    const double floorMs = static_cast<double>(reports) * REPORT_PAUSE_MS;
    state.counters["reports_per_write"] = static_cast<double>(reports) / static_cast<double>(state.iterations());
    state.counters["floor_ms_per_write"] = floorMs / static_cast<double>(state.iterations());
    state.counters["host_ms_per_write"] = realMs / static_cast<double>(state.iterations());
    state.counters["vs_floor"] = floorMs > 0 ? (static_cast<double>(sleptMs) + realMs) / floorMs : 0;
    g_currentWriteHandle.Clear();
    emu.Uninstall();
}

} // namespace

BENCHMARK(BM_KeyboardFullWrite)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
