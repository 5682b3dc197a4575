// Costs of the desk's window-free logic that users feel: taking up a
// document (every box laid out, listed and numbered) and the worst-case hit
// tests under the mouse (a point that misses everything, so every box and
// every routed trace connection is tried).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/deskchain.h"
#include "document/doc.h"
#include "platform/strutil.h"
#include "tests/support/testutil.h"

namespace {

// A desk whose Box Finder stand-in keeps its names sorted, as the real one does.
class BenchDesk : public brbench::FixedDesk {
public:
    void BoxFinderAdd(const std::string& n) override
    {
        names.insert(std::upper_bound(names.begin(), names.end(), n, LessNoCase()), n);
    }
    void BoxFinderReset() override { names.clear(); }
    // The view computes the scroll bars' numbers after every move.
    void UpdateScrollBars() override { ComputeScrollBars(h, v); }
    std::vector<std::string> names;
    DeskScroll h, v;
};

// `count` boxes on a grid, each with two inputs and an output; each box's
// output feeds the first input of the next, so half the routes go back
// left (6-point trace routes).
struct DeskDoc {
    CBrDoc doc;
    explicit DeskDoc(int count)
    {
        brtest::ResetApp();
        int wid = count;
        for (COpBox* box : brbench::BoxChain(count)) {
            box->m_wid = wid--;
            doc.m_boxes.push_back(box);
        }
        doc.m_lineType = 1;
        doc.m_zoomXYF[2] = 1.0f;
    }
    ~DeskDoc()
    {
        for (COpBox* b : doc.m_boxes)
            delete b;
        doc.m_boxes.clear();
    }
};

void BM_TakeUpDocument(benchmark::State& state)
{
    DeskDoc d(static_cast<int>(state.range(0)));
    BenchDesk desk;
    desk.SetBrDoc(&d.doc);
    for (auto _ : state) {
        desk.TakeUpDocument();
        benchmark::DoNotOptimize(desk.m_usedIds.size());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_TakeUpDocument)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_BoxAtMiss(benchmark::State& state)
{
    DeskDoc d(static_cast<int>(state.range(0)));
    BenchDesk desk;
    desk.SetBrDoc(&d.doc);
    desk.TakeUpDocument();
    for (auto _ : state)
        benchmark::DoNotOptimize(desk.BoxAt(-1e6f, -1e6f));
}
BENCHMARK(BM_BoxAtMiss)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_ConnectionAtMissTrace(benchmark::State& state)
{
    DeskDoc d(static_cast<int>(state.range(0)));
    BenchDesk desk;
    desk.SetBrDoc(&d.doc);
    desk.TakeUpDocument();
    for (auto _ : state)
        benchmark::DoNotOptimize(desk.ConnectionAt(-1e6f, -1e6f));
}
BENCHMARK(BM_ConnectionAtMissTrace)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// One mouse move over the desk with no button down: hover tests and the
// status text.
void BM_HoverMove(benchmark::State& state)
{
    DeskDoc d(static_cast<int>(state.range(0)));
    BenchDesk desk;
    desk.SetBrDoc(&d.doc);
    desk.SetClientSize(1024, 768);
    desk.TakeUpDocument();
    int x = 500;
    for (auto _ : state) {
        x = x == 500 ? 501 : 500;
        desk.OnMouseMove(0, x, 700);
    }
}
BENCHMARK(BM_HoverMove)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

// One drag step of 500 selected boxes (of 1,000), with the scroll bars'
// numbers after it.
void BM_DragStep500(benchmark::State& state)
{
    DeskDoc d(1000);
    BenchDesk desk;
    desk.SetBrDoc(&d.doc);
    desk.SetClientSize(1024, 768);
    desk.TakeUpDocument();
    int i = 0;
    for (COpBox* b : d.doc.m_boxes)
        b->m_selected = i++ % 2;
    desk.m_mouseMode = 1;
    int x = 500;
    for (auto _ : state) {
        x = x == 500 ? 501 : 500;
        desk.OnMouseMove(MK_LBUTTON, x, 400);
    }
}
BENCHMARK(BM_DragStep500)->Unit(benchmark::kMicrosecond);

} // namespace
