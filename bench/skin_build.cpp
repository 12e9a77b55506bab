// Building control trees from skin text at sizes hostile files reach: one
// element with many attributes, and many siblings in a list and in a layout.
// Both grow linearly; a quadratic step shows as a jump between the sizes.
#include "ui/UiLib.h"

#include <benchmark/benchmark.h>

namespace {

void Build(benchmark::State& state, const std::wstring& xml) {
    for (auto _ : state) {
        CPaintManagerUI pm;
        CDialogBuilder builder;
        CControlUI* root = builder.Create(xml.c_str(), nullptr, nullptr, &pm);
        if (root) pm.AttachDialog(root);
        benchmark::DoNotOptimize(root);
    }
    state.SetComplexityN(state.range(0));
}

void BM_ManyAttributes(benchmark::State& state) {
    std::wstring xml = L"<Window><VerticalLayout><Label";
    for (int i = 0; i < state.range(0); ++i) xml += L" a" + std::to_wstring(i) + L"=\"1\"";
    xml += L"/></VerticalLayout></Window>";
    Build(state, xml);
}
BENCHMARK(BM_ManyAttributes)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_ManyListItems(benchmark::State& state) {
    std::wstring xml = L"<Window><List>";
    for (int i = 0; i < state.range(0); ++i) xml += L"<ListLabelElement/>";
    xml += L"</List></Window>";
    Build(state, xml);
}
BENCHMARK(BM_ManyListItems)->Arg(30000)->Arg(300000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_ManySiblings(benchmark::State& state) {
    std::wstring xml = L"<Window><VerticalLayout>";
    for (int i = 0; i < state.range(0); ++i) xml += L"<Control/>";
    xml += L"</VerticalLayout></Window>";
    Build(state, xml);
}
BENCHMARK(BM_ManySiblings)->Arg(30000)->Arg(300000)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace

BENCHMARK_MAIN();
