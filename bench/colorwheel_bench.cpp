// Colour wheel costs: one frame (drawn and read back) at growing sides, and
// the state operations a drag runs: SetRgb, GetRgb and one drag step.
// Needs an X display with OpenGL (run under xvfb-run).
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>

#include "args/colorwheel.h"
#include "args/colorwheelstate.h"
#include "bench/benchapp.h"
#include "platform/gui/framework.h"
#include "tests/support/testutil.h"

namespace {

// Called before any widget is created, because Qt widgets need a QApplication to exist first.
QApplication* App()
{
    return brbench::BenchApp("bench_colorwheel", brbench::kScratchConfig);
}

void BM_ColorWheelFrame(benchmark::State& state)
{
    App();
    const int side = static_cast<int>(state.range(0));
    CColorWheel wheel;
    wheel.Create(nullptr, QRect(0, 0, side, side));
    wheel.SetRgb(0.2f, 0.6f, 0.4f);
    wheel.show();
    QCoreApplication::processEvents();
    // A null grab is taken to mean no OpenGL context; this first grab also draws the initial frame
    // outside the timed loop.
    if (wheel.grabFramebuffer().isNull()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    for (auto _ : state) {
        QImage img = wheel.grabFramebuffer();
        benchmark::DoNotOptimize(img.constBits());
    }
}
BENCHMARK(BM_ColorWheelFrame)->Arg(150)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond);

void BM_ColorWheelSetRgb(benchmark::State& state)
{
    CColorWheelState w;
    w.SetSide(300);
    float v = 0;
    for (auto _ : state) {
        // v climbs by 0.001 to just past 1 and then wraps to 0, so every call gets a new colour,
        // with red and blue moving in opposite directions.
        v = v > 1 ? 0 : v + 0.001f;
        w.SetRgb(v, 0.5f, 1 - v);
        benchmark::DoNotOptimize(w.m_pointX);
    }
}
BENCHMARK(BM_ColorWheelSetRgb);

void BM_ColorWheelGetRgb(benchmark::State& state)
{
    CColorWheelState w;
    w.SetSide(300);
    w.SetRgb(0.2f, 0.6f, 0.4f);
    float r, g, b;
    for (auto _ : state) {
        w.GetRgb(r, g, b);
        benchmark::DoNotOptimize(r + g + b);
    }
}
BENCHMARK(BM_ColorWheelGetRgb);

void BM_ColorWheelDragStep(benchmark::State& state)
{
    CColorWheelState w;
    w.SetSide(300);
    float sink = 0;
    // Summing into sink keeps each callback's work used; sink is passed to DoNotOptimize after the
    // loop.
    w.m_callback = [&](float r, float g, float b) { sink += r + g + b; };
    // The button goes down at the centre of the 300-unit side, so the moves that follow are drag
    // steps.
    w.OnLButtonDown(150, 150);
    int i = 0;
    for (auto _ : state) {
        ++i;
        // i & 31 and i & 15 keep the point within x 120–151 and y 140–155.
        w.OnMouseMove(120 + (i & 31), 140 + (i & 15), true);
    }
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_ColorWheelDragStep);

} // namespace
