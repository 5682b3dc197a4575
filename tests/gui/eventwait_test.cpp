// Waiting in a nested event loop: it ends when its condition holds after
// the events that made it so, when its time is up, and with the program.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "app/brapp.h"
#include "app/cmdids.h"
#include "platform/gui/eventwait.h"
#include "platform/uithread.h"
#include "tests/gui/guitest.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Runs the application's own loop once and leaves it, which clears a quit
// that an earlier exit left behind for the loops of this thread.
void ClearQuit()
{
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

TEST(EventWait, EndsWhenAnEventMakesTheConditionTrue)
{
    guitest::App();
    bool flag = false;
    QTimer::singleShot(50, [&] { flag = true; });
    const auto t0 = Clock::now();
    EXPECT_TRUE(RunEventsUntil([&] { return flag; }, -1));
    EXPECT_TRUE(flag);
    EXPECT_LT(MsSince(t0), 20000);

    // A call posted from another thread wakes the wait at once.
    bool posted = false;
    std::thread t([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        PostToUiThread([&] { posted = true; });
    });
    EXPECT_TRUE(RunEventsUntil([&] { return posted; }, -1));
    t.join();
}

TEST(EventWait, EndsWhenItsTimeIsUp)
{
    guitest::App();
    const auto t0 = Clock::now();
    EXPECT_TRUE(RunEventsUntil([] { return false; }, 100));
    EXPECT_GE(MsSince(t0), 90);
    // A condition that already holds returns at once.
    EXPECT_TRUE(RunEventsUntil([] { return true; }, -1));
}

TEST(EventWait, TheProgramQuittingEndsTheWaitAndTheScript)
{
    guitest::App();
    brtest::TempDir work;
    brtest::ResetApp();
    CBrApp::m_workDir = work.Path();
    std::string out = work.File("ran.txt");
    std::string rec = work.Write("rec.sh", "#!/bin/sh\necho ran > \"" + out + "\"\n");
    ::chmod(rec.c_str(), 0755);
    std::string job = work.Write("job.sh", "i=0; while [ ! -e \"$BRND_KILLFILE\" ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done\n");
    std::string script = work.Write("q.brx", "form export all\nform system " + rec + "\n");
    CActionHooks& h = theApp.m_actionHooks;
    h = CActionHooks();
    h.sendCommand = [&](int id) {
        if (id == ID_FILE_EXPORT_ALL)
            theApp.StartJob("sh " + job);
    };
    h.runEvents = [](const std::function<bool()>& done, int limitMs) { return RunEventsUntil(done, limitMs); };

    // The quit arrives while the script waits for its job.
    QTimer::singleShot(100, [] { QCoreApplication::exit(0); });
    const auto t0 = Clock::now();
    theApp.RunScript(script);
    EXPECT_LT(MsSince(t0), 20000);
    EXPECT_FALSE(theApp.IsScriptRunning());
    EXPECT_FALSE(brtest::Exists(out)) << "the interpreter stopped with the program";
    // Every later wait ends at once as well.
    EXPECT_FALSE(RunEventsUntil([] { return false; }, 5000));
    ClearQuit();
    EXPECT_TRUE(RunEventsUntil([] { return false; }, 10));

    theApp.KillJobs();
    EXPECT_TRUE(guitest::WaitFor([] { return !theApp.IsJobRunning(); }, 30000));
    h = CActionHooks();
}

} // namespace
