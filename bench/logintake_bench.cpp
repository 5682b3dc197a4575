// How fast the Log takes in a tool's output: a background job writes a
// number of megabytes of short lines, the event loop shows them in the Log
// window (shown, its text at the control's limit), and the benchmark reports
// the megabytes a second from the job's start to the last byte shown.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <cstdint>

#include "app/brapp.h"
#include "bench/benchapp.h"
#include "mainwnd/logwnd.h"
#include "platform/gui/eventwait.h"
#include "platform/strutil.h"
#include "tests/support/testutil.h"

namespace {

void BM_LogTakesInJobOutput(benchmark::State& state)
{
    brbench::BenchApp("bench_logintake", brbench::kOffscreenWithoutDisplay | brbench::kScratchConfig);
    brtest::TempDir work;
    brtest::ResetApp();
    CBrApp::m_workDir = work.Path();
    CLogWnd log;
    log.show();
    std::int64_t shown = 0;
    theApp.m_logSink = [&](const std::string& text) {
        log.AppendText(text);
        shown += static_cast<std::int64_t>(text.size());
    };
    const std::int64_t bytes = state.range(0) * 1024 * 1024;
    double seconds = 0;
    for (auto _ : state) {
        shown = 0;
        const auto t0 = std::chrono::steady_clock::now();
        theApp.StartJob(StrFormat("sh -c \"yes | head -c %lld\"", static_cast<long long>(bytes)));
        RunEventsUntil([&] { return shown >= bytes && !theApp.IsJobRunning(); }, 600000);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (shown != bytes)
            state.SkipWithError("the Log did not take in the whole output");
    }
    theApp.m_logSink = nullptr;
    const double total = static_cast<double>(bytes) * static_cast<double>(state.iterations());
    state.counters["MB_per_s"] = seconds > 0 ? total / (1024.0 * 1024.0) / seconds : 0;
    state.SetBytesProcessed(static_cast<std::int64_t>(total));
}
BENCHMARK(BM_LogTakesInJobOutput)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
