// Start-up cost the user feels: the time from the start of the program (the
// main window made on the shipped library) to its first idle moment, beside
// a minimal Qt program that opens one window, measured in the same run.
// Each Brindle benchmark reports its ratio to the minimal window, by wall
// time (ratio_to_minimal_window) and by this thread's processor time
// (cpu_ratio_to_minimal_window, which the machine's other work and the
// display server's replies do not inflate).
//
// A second floor is the same minimal window with one OpenGL child that only
// clears itself, as the desk is one. With such a child Qt composes the whole
// window through OpenGL: each start makes the window's and the child's
// contexts, the child's frame buffer and, with software Mesa, compiles their
// shaders. The Brindle benchmarks report their ratios to that floor too
// (ratio_to_minimal_gl_window, cpu_ratio_to_minimal_gl_window).
#include <benchmark/benchmark.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>
#include <QMainWindow>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "app/brapp.h"
#include "bench/benchapp.h"
#include "mainwnd/mainfrm.h"
#include "platform/env.h"
#include "platform/gui/framework.h"
#include "platform/gui/idle.h"
#include "tests/support/testutil.h"

namespace {

QApplication* App()
{
    return brbench::BenchApp("bench_startup", brbench::kOffscreenWithoutDisplay | brbench::kScratchConfig);
}

// Runs the event loop until the loop is first about to wait.
void RunToFirstBlock()
{
    QEventLoop loop;
    auto* disp = QAbstractEventDispatcher::instance();
    QMetaObject::Connection c = QObject::connect(disp, &QAbstractEventDispatcher::aboutToBlock, &loop,
                                                 [&loop] { loop.quit(); });
    loop.exec();
    QObject::disconnect(c);
}

double CpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double WallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// An OpenGL child that clears itself to a grey.
class ClearingGLWidget : public QOpenGLWidget {
protected:
    void paintGL() override
    {
        QOpenGLFunctions* gl = context()->functions();
        gl->glClearColor(0.5f, 0.5f, 0.5f, 0.0f);
        gl->glClear(GL_COLOR_BUFFER_BIT);
    }
};

// Times the start of a minimal window (800 x 600), with an OpenGL child as
// its central widget when withGL is set, to its first idle; leaves the mean
// wall and processor seconds in meanWall and meanCpu.
void TimeMinimalWindow(benchmark::State& state, bool withGL, double& meanWall, double& meanCpu)
{
    App();
    double wall = 0;
    double cpu = 0;
    long runs = 0;
    for (auto _ : state) {
        const double w0 = WallSeconds();
        const double c0 = CpuSeconds();
        auto* w = new QMainWindow;
        w->setWindowTitle("minimal");
        w->resize(800, 600);
        if (withGL)
            w->setCentralWidget(new ClearingGLWidget);
        w->show();
        RunToFirstBlock();
        wall += WallSeconds() - w0;
        cpu += CpuSeconds() - c0;
        ++runs;
        state.PauseTiming();
        delete w;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    if (runs > 0) {
        meanWall = wall / runs;
        meanCpu = cpu / runs;
    }
}

// Mean wall and processor seconds of one minimal window's start, without
// and with an OpenGL child.
double g_minimalWall = 0;
double g_minimalCpu = 0;
double g_minimalGLWall = 0;
double g_minimalGLCpu = 0;

void BM_MinimalQtWindow(benchmark::State& state)
{
    TimeMinimalWindow(state, false, g_minimalWall, g_minimalCpu);
}
BENCHMARK(BM_MinimalQtWindow)->Unit(benchmark::kMillisecond);

void BM_MinimalQtWindowWithGLChild(benchmark::State& state)
{
    TimeMinimalWindow(state, true, g_minimalGLWall, g_minimalGLCpu);
}
BENCHMARK(BM_MinimalQtWindowWithGLChild)->Unit(benchmark::kMillisecond);

void StartBrindle(benchmark::State& state, bool withSample)
{
    App();
    brtest::TempDir scratch;
    const std::string install = brbench::UseBuildInstall(scratch);
    std::string sample = install + "/dudi/samples/marble.brd";
    brtest::Capture capture(IDNO);
    double wall = 0;
    double cpu = 0;
    long runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        brtest::ResetApp(install, "dudi");
        SetCommandLineArgs(withSample ? std::vector<std::string>{sample} : std::vector<std::string>{});
        long before = CIdleDriver::Instance().CallCount();
        state.ResumeTiming();
        const double w0 = WallSeconds();
        const double c0 = CpuSeconds();

        if (!theApp.InitInstance()) {
            state.SkipWithError("start-up failed");
            break;
        }
        while (CIdleDriver::Instance().CallCount() == before)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        wall += WallSeconds() - w0;
        cpu += CpuSeconds() - c0;
        ++runs;

        state.PauseTiming();
        if (CMainFrame* f = GetMainFrame()) {
            f->OnClose();
            delete f;
        }
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    ProcessEnv().Reload();
    if (runs > 0 && g_minimalWall > 0 && g_minimalCpu > 0) {
        state.counters["ratio_to_minimal_window"] = wall / runs / g_minimalWall;
        state.counters["cpu_ratio_to_minimal_window"] = cpu / runs / g_minimalCpu;
    }
    if (runs > 0 && g_minimalGLWall > 0 && g_minimalGLCpu > 0) {
        state.counters["ratio_to_minimal_gl_window"] = wall / runs / g_minimalGLWall;
        state.counters["cpu_ratio_to_minimal_gl_window"] = cpu / runs / g_minimalGLCpu;
    }
}

void BM_BrindleStartToFirstIdle(benchmark::State& state) { StartBrindle(state, false); }
BENCHMARK(BM_BrindleStartToFirstIdle)->Unit(benchmark::kMillisecond);

void BM_BrindleStartWithSampleToFirstIdle(benchmark::State& state) { StartBrindle(state, true); }
BENCHMARK(BM_BrindleStartWithSampleToFirstIdle)->Unit(benchmark::kMillisecond);

} // namespace
