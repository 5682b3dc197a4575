// Form building: frames of growing numbers of one-value fields are made and
// laid out; the cost should grow linearly with the number of fields.
#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "app/brapp.h"
#include "bench/benchapp.h"
#include "forms/formwidgets.h"
#include "platform/gui/framework.h"

namespace {

QApplication* App()
{
    return brbench::BenchApp("bench_forms", brbench::kOffscreenWithoutDisplay);
}

void BM_BuildFrameOfXFields(benchmark::State& state)
{
    App();
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        CFormFrame frame;
        frame.Create(nullptr);
        for (int i = 0; i < n; ++i) {
            auto* f = new CFormXField(frame.Client());
            f->SetEnvName("BENCH_" + std::to_string(i));
            f->SetOptionLabel("Value");
            f->AddOption("1 one");
            f->SetValue("1");
            f->Layout();
            frame.AddChild(f);
        }
        frame.Layout();
        // What the event loop does next: the events the building posted.
        QCoreApplication::sendPostedEvents();
        benchmark::DoNotOptimize(frame.m_height);
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_BuildFrameOfXFields)->Arg(10)->Arg(100)->Arg(1000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

} // namespace
