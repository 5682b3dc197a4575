// Slider desk costs the user feels: every box of a 200-box document
// selected (about 1,000 panels) built from nothing, the same rebuild reusing
// its panels, and the refresh of one argument's panel.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <memory>

#include "app/brapp.h"
#include "args/sliderdesk.h"
#include "bench/benchapp.h"
#include "document/doc.h"
#include "opmodel/box.h"
#include "opmodel/opmenu.h"
#include "platform/gui/framework.h"
#include "tests/support/testutil.h"

namespace {

QApplication* App()
{
    return brbench::BenchApp("bench_sliderdesk", brbench::kOffscreenWithoutDisplay | brbench::kScratchConfig);
}

// A document of 200 selected boxes of the five-input test operator.
struct Scene {
    Scene()
    {
        brtest::UseDocumentLibrary(tmp);
        COpBox proto;
        if (!proto.LoadDefinition("surface"))
            std::abort();
        for (int i = 0; i < 200; ++i) {
            auto* b = new COpBox(proto);
            b->m_wid = i + 1;
            b->m_selected = 1;
            doc.m_boxes.push_back(b);
        }
        desk.resize(300, 800);
        desk.SetDocument(&doc);
    }
    ~Scene()
    {
        desk.SetDocument(nullptr);
        theOpMenu.Clear();
    }
    bool appReady = (App(), true);   // before the desk widget
    brtest::TempDir tmp;
    CBrDoc doc;
    CSliderDesk desk;
};

void BM_SliderDeskBuildAllPanels(benchmark::State& state)
{
    Scene s;
    for (auto _ : state) {
        s.desk.OnInitialUpdate();
        state.PauseTiming();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["panels"] = static_cast<double>(s.desk.m_panels.size());
}
BENCHMARK(BM_SliderDeskBuildAllPanels)->Unit(benchmark::kMillisecond);

void BM_SliderDeskRebuildReusingPanels(benchmark::State& state)
{
    Scene s;
    s.desk.OnInitialUpdate();
    for (auto _ : state)
        s.desk.Refresh();
    state.counters["panels"] = static_cast<double>(s.desk.m_panels.size());
}
BENCHMARK(BM_SliderDeskRebuildReusingPanels)->Unit(benchmark::kMillisecond);

void BM_SliderDeskRefreshOneArgument(benchmark::State& state)
{
    Scene s;
    s.desk.OnInitialUpdate();
    COpButton* button = s.doc.m_boxes.back()->m_inputs.back();
    for (auto _ : state)
        s.doc.UpdateAllViews(nullptr, HINT_ARGUMENT, button);
}
BENCHMARK(BM_SliderDeskRefreshOneArgument)->Unit(benchmark::kMicrosecond);

} // namespace
