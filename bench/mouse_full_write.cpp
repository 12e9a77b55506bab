// The mouse's full write of one profile (the image built from the model, then
// every request in the device's order, four times each, and the new tag) against
// the emulated mouse, measured against the protocol's floor of 50 ms per report.
//
// The pauses run on the virtual clock; "vs_floor" is (virtual time slept + real
// host time) over reports x 50 ms, so 1.0 means nothing beyond the device's pacing.
#include "device/DeviceGlobals.h"
#include "device/DeviceRequest.h"
#include "device/FindDev.h"
#include "device/Transport.h"
#include "emulator/Emulator.h"
#include "macro/MacroStore.h"
#include "mouse/MouseDataModel.h"
#include "mouse/MouseDeviceSettings.h"
#include "platform/Clock.h"

#include <benchmark/benchmark.h>

#include <chrono>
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
    emulator::Emulator emu;
    emulator::DeviceSpec spec;
    spec.kind = emulator::DeviceKind::Mouse;
    spec.productId = emulator::kDevMouseProductId;
    spec.product = emulator::kDevMouseProduct;
    const int id = emu.AddDevice(spec);
    emu.Install();
    emu.Plug(id);
    DeviceRecord record;
    record.DevType = DEVTYPE_MOUSE;
    record.Pid = emulator::kDevMouseProductId;
    record.Vid = {emulator::kDevVendorId};
    record.DevName = {CDuiString(emulator::kDevMouseProduct)};
    FindDev finder;
    if (!finder.OpenHidDevice(record)) {
        state.SkipWithError("emulated mouse did not open");
        return;
    }
    g_currentWriteHandle.Set(record.writeHandle, record.DevType);

    MouseDataModel model;
    MacroStore store;
    FillModel(model, store);
    MouseDeviceSettings settings;
    settings.writeTimes = 4;

    std::uint64_t reports = 0, sleptMs = 0;
    double realMs = 0;
    for (auto _ : state) {
        emu.ClearTrace(id);
        const std::uint64_t sleptBefore = clock->TotalSleptMs();
        const auto start = std::chrono::steady_clock::now();
        settings.FillFromModel(model, &store);
        settings.InitApply();
        for (int n = 0; n < settings.writeTimes; ++n) settings.BuildRequest(REQ_CONFIG, settings.profile, 1);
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

BENCHMARK(BM_MouseFullWrite)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
