// Start-up cost the user feels: the time from the start of the program (the
// main window made on the shipped library) to its first idle moment, beside
// a minimal Qt program that opens one window, measured in the same run.
#include <benchmark/benchmark.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>
#include <QMainWindow>
#include <QTimer>

#include <cstdlib>
#include <filesystem>

#include "app/brapp.h"
#include "mainwnd/mainfrm.h"
#include "platform/env.h"
#include "platform/gui/framework.h"
#include "platform/gui/idle.h"
#include "tests/support/testutil.h"

namespace {

QApplication* App()
{
    static QApplication* app = [] {
        if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static brtest::TempDir config;
        ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
        static int argc = 1;
        static char arg0[] = "bench_startup";
        static char* argv[] = {arg0, nullptr};
        auto* a = new QApplication(argc, argv);
        PrepareApplication();
        return a;
    }();
    return app;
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

void BM_MinimalQtWindow(benchmark::State& state)
{
    App();
    for (auto _ : state) {
        auto* w = new QMainWindow;
        w->setWindowTitle("minimal");
        w->resize(800, 600);
        w->show();
        RunToFirstBlock();
        state.PauseTiming();
        delete w;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MinimalQtWindow)->Unit(benchmark::kMillisecond);

void StartBrindle(benchmark::State& state, bool withSample)
{
    App();
    brtest::TempDir scratch;
    std::string install = BRINDLE_BUILD_DIR;
    std::string sample = install + "/dudi/samples/marble.brd";
    ::setenv("BRND_DIR", install.c_str(), 1);
    ::setenv("BRND_LIB", (install + "/dudi").c_str(), 1);
    ::setenv("BRND_TMPDIR", scratch.Path().c_str(), 1);
    ::setenv("HOME", scratch.Path().c_str(), 1);
    brtest::Capture capture(IDNO);
    for (auto _ : state) {
        state.PauseTiming();
        brtest::ResetApp(install, "dudi");
        SetCommandLineArgs(withSample ? std::vector<std::string>{sample} : std::vector<std::string>{});
        long before = CIdleDriver::Instance().CallCount();
        state.ResumeTiming();

        if (!theApp.InitInstance()) {
            state.SkipWithError("start-up failed");
            break;
        }
        while (CIdleDriver::Instance().CallCount() == before)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

        state.PauseTiming();
        if (CMainFrame* f = GetMainFrame()) {
            f->OnClose();
            delete f;
        }
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    ProcessEnv().Reload();
}

void BM_BrindleStartToFirstIdle(benchmark::State& state) { StartBrindle(state, false); }
BENCHMARK(BM_BrindleStartToFirstIdle)->Unit(benchmark::kMillisecond);

void BM_BrindleStartWithSampleToFirstIdle(benchmark::State& state) { StartBrindle(state, true); }
BENCHMARK(BM_BrindleStartWithSampleToFirstIdle)->Unit(benchmark::kMillisecond);

} // namespace
