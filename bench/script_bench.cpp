// A script waiting for a background job costs the program nothing while it
// waits: the processor time the program uses while a script waits for a
// one-second job, beside the job's wall time. Measured with the window
// layer's nested event loop and with the window-free queue of posted calls.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <sys/resource.h>

#include <chrono>
#include <cstdlib>

#include "app/brapp.h"
#include "app/cmdids.h"
#include "bench/benchapp.h"
#include "platform/gui/eventwait.h"
#include "platform/gui/framework.h"
#include "platform/uithread.h"
#include "tests/support/testutil.h"

namespace {

QApplication* App()
{
    return brbench::BenchApp("bench_script", brbench::kOffscreenWithoutDisplay);
}

double ProcessCpuSeconds()
{
    rusage ru{};
    ::getrusage(RUSAGE_SELF, &ru);
    auto secs = [](const timeval& tv) { return static_cast<double>(tv.tv_sec) + tv.tv_usec / 1e6; };
    return secs(ru.ru_utime) + secs(ru.ru_stime);
}

// Runs "form export all" where the export is a one-second job, and reports
// the program's processor time and the wall time of the script.
void WaitForOneSecondJob(benchmark::State& state, bool eventLoop)
{
    App();
    brtest::TempDir work;
    brtest::ResetApp();
    CBrApp::m_workDir = work.Path();
    std::string script = work.Write("wait.brx", "form export all\n");
    CActionHooks& h = theApp.m_actionHooks;
    h = CActionHooks();
    h.sendCommand = [](int id) {
        if (id == ID_FILE_EXPORT_ALL)
            theApp.StartJob("sleep 1");
    };
    // Without the event loop, posted calls wait in the window-free queue.
    UiPostHook qtPost;
    if (eventLoop)
        h.runEvents = [](const std::function<bool()>& done, int limitMs) { return RunEventsUntil(done, limitMs); };
    else
        qtPost = SetUiPostHook(nullptr);
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const double cpu0 = ProcessCpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        theApp.RunScript(script);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        cpu += ProcessCpuSeconds() - cpu0;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["job_wall_ms"] = wall / n * 1000;
    state.counters["program_cpu_ms"] = cpu / n * 1000;
    state.counters["cpu_share_pct"] = wall > 0 ? cpu / wall * 100 : 0;
    h = CActionHooks();
    PumpUiQueue();
    if (qtPost)
        SetUiPostHook(qtPost);
}

void BM_ScriptWaitsForJob_EventLoop(benchmark::State& state)
{
    WaitForOneSecondJob(state, true);
}
BENCHMARK(BM_ScriptWaitsForJob_EventLoop)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ScriptWaitsForJob_PostedCalls(benchmark::State& state)
{
    WaitForOneSecondJob(state, false);
}
BENCHMARK(BM_ScriptWaitsForJob_PostedCalls)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
