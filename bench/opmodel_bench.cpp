// Costs of the operator model that users feel: the loop check made at every
// connection on the desk, and scanning the operator library.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "opmodel/box.h"
#include "opmodel/opmenu.h"
#include "tests/opmodel/graph_util.h"
#include "tests/support/testutil.h"

namespace {

// A source box feeding every box of the first layer, then layers of `width`
// boxes; every box after the first layer has two inputs, fed by two
// neighbouring boxes of the layer before, so the graph is full of diamonds
// (paths that part and meet again) and the source reaches every box.
struct LayeredGraph {
    std::unique_ptr<COpBox> source;
    std::vector<std::unique_ptr<COpBox>> boxes;
    std::unique_ptr<COpBox> isolated;

    LayeredGraph(int count, int width)
    {
        source = optest::PassBox("source", count + 2);
        for (int i = 0; i < count; ++i) {
            auto box = std::make_unique<COpBox>();
            box->m_name = "op";
            box->m_wid = i + 1;
            optest::AddInput(box.get(), "a");
            optest::AddInput(box.get(), "b");
            optest::AddOutput(box.get(), "out");
            if (i < width)
                optest::Out(source.get())->Connect(optest::In(box.get(), 0));
            else {
                int layerStart = (i / width - 1) * width;
                int col = i % width;
                optest::Out(boxes[layerStart + col].get())->Connect(optest::In(box.get(), 0));
                optest::Out(boxes[layerStart + (col + 1) % width].get())->Connect(optest::In(box.get(), 1));
            }
            boxes.push_back(std::move(box));
        }
        isolated = optest::PassBox("lone", count + 1);
    }
};

// Worst case of the check: the walk from the source reaches every box of
// the graph and never finds the target.
void BM_LoopCheckNoLoop(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    LayeredGraph g(count, 50);
    COpButton* out = optest::Out(g.isolated.get());
    COpButton* in = optest::In(g.source.get());
    for (auto _ : state)
        benchmark::DoNotOptimize(out->WouldLoop(in));
    state.SetComplexityN(count);
}
BENCHMARK(BM_LoopCheckNoLoop)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Complexity(benchmark::oN);

// Closing a loop from the last box back to the source.
void BM_LoopCheckClosing(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    LayeredGraph g(count, 50);
    COpButton* out = optest::Out(g.boxes.back().get());
    COpButton* in = optest::In(g.source.get());
    for (auto _ : state)
        benchmark::DoNotOptimize(out->WouldLoop(in));
    state.SetComplexityN(count);
}
BENCHMARK(BM_LoopCheckClosing)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Complexity(benchmark::oN);

// A library of `count` operators spread over 50 folders.
void BM_ScanLibrary(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    brtest::TempDir dir;
    char name[64];
    for (int i = 0; i < count; ++i) {
        std::snprintf(name, sizeof name, "%04d.Folder%d/%04d.operator%d", i % 50, i % 50, i / 50, i);
        dir.Write(name, "output out { float out }\n");
    }
    for (auto _ : state) {
        theOpMenu.Clear();
        theOpMenu.AddDirectory(dir.Path());
        benchmark::DoNotOptimize(theOpMenu.m_entries.size());
    }
    if (theOpMenu.m_entries.size() != static_cast<std::size_t>(count))
        state.SkipWithError("scan missed operators");
    theOpMenu.Clear();
    state.SetComplexityN(count);
}
BENCHMARK(BM_ScanLibrary)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

} // namespace
