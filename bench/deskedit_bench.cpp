// Costs of the desk's clipboard: copying a chain of connected boxes
// (CopyBoxes, the heart of Cut and Copy) and pasting it onto an empty desk
// (copies made, moved and admitted with new ids), for 100, 1,000 and 5,000
// boxes. Both should grow linearly with the number of boxes.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "desk/deskcore.h"
#include "document/doc.h"
#include "opmodel/box.h"
#include "opmodel/button.h"
#include "tests/support/fixedmeasure.h"
#include "tests/support/testutil.h"

namespace {

class BenchDesk : public COpDeskCore {
public:
    BenchDesk()
    {
        brtest::FixedMeasure m(6);
        LoadFontMetrics(m);
    }
};

// `count` boxes, each output feeding the first input of the next.
std::vector<COpBox*> Chain(int count)
{
    std::vector<COpBox*> boxes;
    COpButton* last = nullptr;
    for (int i = 0; i < count; ++i) {
        auto* box = new COpBox;
        box->m_name = "op" + std::to_string(i % 16);
        box->m_xyPos = {static_cast<float>((i % 100) * 150), static_cast<float>((i / 100) * 100)};
        box->m_iconText = "icon";
        for (const char* n : {"a", "b"}) {
            auto* b = new COpButton(box);
            b->m_kind = COpButton::kindInput;
            b->m_name = n;
            box->m_inputs.push_back(b);
        }
        auto* out = new COpButton(box);
        out->m_kind = COpButton::kindOutput;
        out->m_name = "out";
        box->m_outputs.push_back(out);
        if (last)
            last->Connect(box->m_inputs[0]);
        last = out;
        boxes.push_back(box);
    }
    return boxes;
}

void DeleteAll(std::vector<COpBox*>& boxes)
{
    for (COpBox* b : boxes)
        delete b;
    boxes.clear();
}

void BM_CopyBoxes(benchmark::State& state)
{
    brtest::ResetApp();
    std::vector<COpBox*> source = Chain(static_cast<int>(state.range(0)));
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
    BenchDesk desk;
    desk.SetBrDoc(&doc);
    desk.SetClientSize(1024, 768);
    desk.m_clipboard = Chain(static_cast<int>(state.range(0)));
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
