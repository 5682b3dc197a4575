// Costs of the desk's clipboard: copying a chain of connected boxes
// (CopyBoxes, the heart of Cut and Copy) and pasting it onto an empty desk
// (copies made, moved and admitted with new ids), for 100, 1,000 and 5,000
// boxes. Both should grow linearly with the number of boxes.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/deskchain.h"
#include "document/doc.h"
#include "tests/support/testutil.h"

namespace {

void DeleteAll(std::vector<COpBox*>& boxes)
{
    for (COpBox* b : boxes)
        delete b;
    boxes.clear();
}

void BM_CopyBoxes(benchmark::State& state)
{
    brtest::ResetApp();
    std::vector<COpBox*> source = brbench::BoxChain(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::vector<COpBox*> copies;
        COpDeskCore::CopyBoxes(source, copies);
        benchmark::DoNotOptimize(copies.data());
        state.PauseTiming();
        DeleteAll(copies);
        state.ResumeTiming();
    }
    DeleteAll(source);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CopyBoxes)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_Paste(benchmark::State& state)
{
    brtest::ResetApp();
    CBrDoc doc;
    brbench::FixedDesk desk;
    desk.SetBrDoc(&doc);
    desk.SetClientSize(1024, 768);
    desk.m_clipboard = brbench::BoxChain(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        desk.Paste();
        benchmark::DoNotOptimize(desk.m_floatingBoxes.data());
        state.PauseTiming();
        desk.DeleteBoxes(desk.m_floatingBoxes);
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Paste)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace
