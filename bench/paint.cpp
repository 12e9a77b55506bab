// Drawing the main window of the dark skin into an image: the whole window, and
// the invalid region one control leaves after a change. "vs_frame" is the time
// of one paint over the 16.7 ms of a frame at 60 Hz.
#include "support/TestHarness.h"
#include "ui/Painter.h"
#include "ui/UiLib.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr double kFrameMs = 1000.0 / 60.0;

// The main window's skin built into a manager at its size, as the window holds it.
struct MainWindowTree {
    MainWindowTree() {
        const std::wstring root = text::Utf8ToWide(testsupport::AppTemplateDir().string()) + L"/";
        CPaintManagerUI::SetInstance(root);
        CPaintManagerUI::SetResourcePath((root + L"res_black").c_str());
        CDialogBuilder builder;
        CControlUI* tree = builder.Create(L"MainWnd.xml", nullptr, nullptr, &pm);
        if (tree) pm.AttachDialog(tree);
        pm.SetClientSize(990, 690);
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 990, 690);
        cr = cairo_create(surface);
    }
    ~MainWindowTree() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    CPaintManagerUI pm;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
};

void Report(benchmark::State& state, double totalMs) {
    const double perPaint = totalMs / static_cast<double>(state.iterations());
    state.counters["ms_per_paint"] = perPaint;
    state.counters["vs_frame"] = perPaint / kFrameMs;
}

void BM_PaintMainWindowFull(benchmark::State& state) {
    MainWindowTree w;
    if (!w.pm.GetRoot()) {
        state.SkipWithError("MainWnd.xml did not build");
        return;
    }
    ui::PaintTree(w.pm, w.cr, RECT{0, 0, 990, 690});   // fonts and images loaded once
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        ui::PaintTree(w.pm, w.cr, RECT{0, 0, 990, 690});
        cairo_surface_flush(w.surface);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    Report(state, total);
}
BENCHMARK(BM_PaintMainWindowFull)->Unit(benchmark::kMillisecond);

void BM_PaintOneControlInvalidRegion(benchmark::State& state) {
    MainWindowTree w;
    CControlUI* button = w.pm.FindControl(L"btn_Mac");
    if (!button) {
        state.SkipWithError("no btn_Mac in MainWnd.xml");
        return;
    }
    ui::PaintTree(w.pm, w.cr, RECT{0, 0, 990, 690});
    w.pm.TakeInvalidRegion();
    double total = 0;
    for (auto _ : state) {
        button->Invalidate();   // what a hover or a text change leaves
        const auto t0 = std::chrono::steady_clock::now();
        ui::PaintInvalidRegion(w.pm, w.cr);
        cairo_surface_flush(w.surface);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    Report(state, total);
}
BENCHMARK(BM_PaintOneControlInvalidRegion)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
