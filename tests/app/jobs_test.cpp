// Outside programs: RunCommand, background jobs, kill files, job output.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "app/brapp.h"
#include "app/jobthreads.h"
#include "platform/env.h"
#include "platform/strutil.h"
#include "platform/msgbox.h"
#include "platform/uithread.h"
#include "tests/desk/allocmeter.h"
#include "tests/support/testutil.h"

using brtest::Capture;
using brtest::Exists;
using brtest::ReadFile;
using brtest::TempDir;

namespace {

const int kLimitMs = 60000;

// A tool that stops once its kill file exists, then says which it was.
const char* kWatchScript =
    "while [ ! -e \"$BRND_KILLFILE\" ]; do sleep 0.02; done\n"
    "echo \"stopped $BRND_KILLFILE\"\n";

// Puts the job launcher back as it was.
struct RestoreLauncher {
    std::string launcher = theApp.GetJobLauncher();
    ~RestoreLauncher() { theApp.SetJobLauncher(launcher); }
};

class JobsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PumpUiQueue();
        brtest::ResetApp();
        CBrApp::m_workDir = m_work.Path();
        // Job ids are never handed out twice in a process, so the counter is
        // not reset: a thread of an earlier test that is still ending would
        // otherwise take a new job's id out of the set. Tests count from here.
        m_base = CBrApp::s_jobCounter;
        m_waitCursorOld = SetWaitCursorHook([this](bool on) { m_waitCursor += on ? 1 : -1; });
    }

    void TearDown() override
    {
        // Stop whatever a failed test left running, and let its thread finish
        // before the next test starts jobs of its own.
        theApp.KillJobs();
        WaitForJobs();
        SetWaitCursorHook(m_waitCursorOld);
        theApp.ClearAlert();
    }

    // Pumps the user-interface queue until `done` holds.
    static bool WaitFor(const std::function<bool()>& done) { return PumpUiQueueUntil(done, kLimitMs); }

    // Waits until no job runs, then delivers everything they posted.
    static bool WaitForJobs()
    {
        bool ok = WaitFor([] { return !theApp.IsJobRunning(); });
        PumpUiQueue();
        return ok;
    }

    std::string Script(const std::string& name, const std::string& body) { return m_work.Write(name, body); }

    TempDir m_work;
    int m_base = 0;
    int m_waitCursor = 0;
    WaitCursorFn m_waitCursorOld;
};

} // namespace

TEST_F(JobsTest, RunCommandWaitedGivesExitCode)
{
    Capture cap;
    struct Case {
        std::string line;
        int code;
    } cases[] = {
        {"sh -c \"exit 0\"", 0},
        {"sh -c \"exit 5\"", 5},
        {"perl -e \"exit 42\"", 42},
        {"sh -c \"kill -9 $$\"", 137},
    };
    for (const Case& c : cases) {
        ProcessInfo info;
        EXPECT_TRUE(theApp.RunCommand(c.line, true, SW_HIDE, &info)) << c.line;
        EXPECT_EQ(info.WaitExitCode(), c.code) << c.line;
        EXPECT_EQ(m_waitCursor, 0);
    }
    EXPECT_EQ(theApp.GetAlertText(), "");
}

TEST_F(JobsTest, RunCommandWaitedRunsToTheEndWithTheEnvironment)
{
    std::string out = m_work.File("out.txt");
    std::string script = Script("w.sh", "printf '%s' \"$BRND_PROBE\" > \"$1\"\n");
    ProcessEnv().Set("BRND_PROBE", "seen by the child");
    EXPECT_TRUE(theApp.RunCommand("sh \"" + script + "\" \"" + out + "\"", true, SW_HIDE));
    ProcessEnv().Unset("BRND_PROBE");
    // Waited: the file is complete as RunCommand returns.
    EXPECT_EQ(ReadFile(out), "seen by the child");
}

TEST_F(JobsTest, RunCommandUnwaited)
{
    // The child waits for a gate file, so RunCommand must return before it ends.
    std::string gate = m_work.File("gate");
    std::string out = m_work.File("out.txt");
    std::string script = Script("u.sh", "while [ ! -e \"$1\" ]; do sleep 0.02; done; echo done > \"$2\"; exit 9\n");
    std::string line = "sh \"" + script + "\" \"" + gate + "\" \"" + out + "\"";

    ProcessInfo info;
    ASSERT_TRUE(theApp.RunCommand(line, false, SW_SHOWNORMAL, &info));
    EXPECT_GT(info.pid, 0);
    EXPECT_FALSE(info.reaped);
    EXPECT_EQ(m_waitCursor, 0);
    EXPECT_FALSE(Exists(out));
    brtest::WriteFile(gate, "");
    EXPECT_EQ(info.WaitExitCode(), 9);
    EXPECT_EQ(ReadFile(out), "done\n");

    // Without a record the child is reaped in the background.
    std::string out2 = m_work.File("out2.txt");
    ::unlink(gate.c_str());
    ASSERT_TRUE(theApp.RunCommand("sh \"" + script + "\" \"" + gate + "\" \"" + out2 + "\"", false, SW_SHOWNORMAL));
    brtest::WriteFile(gate, "");
    EXPECT_TRUE(WaitFor([&] { return Exists(out2); }));
}

TEST_F(JobsTest, RunCommandMissingProgramAlerts)
{
    Capture cap;
    for (std::string line : {"brnd_no_such_program_xyz \"some file\"", "/no/such/program", "%s%n%d"}) {
        theApp.ClearAlert();
        EXPECT_FALSE(theApp.RunCommand(line, true, SW_HIDE)) << line;
        EXPECT_EQ(theApp.GetAlertText(), "command failed: " + line);
        EXPECT_EQ(m_waitCursor, 0);
    }
}

// A program that cannot start says why in the Log, after the alert.
TEST_F(JobsTest, RunCommandThatCannotStartLogsTheSystemsReason)
{
    const std::string plain = m_work.Write("not-runnable", "#!/bin/sh\n");
    ::chmod(plain.c_str(), 0644);
    const struct {
        std::string line;
        std::string reason;
    } cases[] = {
        {"brnd_no_such_program_xyz", "brnd_no_such_program_xyz: program not found (No such file or directory)"},
        {"/no/such/program", "/no/such/program: No such file or directory"},
        {plain, plain + ": Permission denied"},
        {"sh -c true " + std::string(1024 * 1024, 'e'), "Argument list too long"},
    };
    for (const auto& c : cases) {
        Capture cap;
        theApp.ClearAlert();
        EXPECT_FALSE(theApp.RunCommand(c.line, true, SW_HIDE));
        EXPECT_EQ(theApp.GetAlertText().substr(0, 16), "command failed: ");
        ASSERT_GE(cap.log.size(), 2u);
        EXPECT_NE(cap.log.find(c.reason), std::string::npos) << cap.log;
        EXPECT_EQ(cap.log.substr(cap.log.size() - 2), "\r\n");
    }
}

TEST_F(JobsTest, TwoJobsGetTheirOwnIdsAndKillFiles)
{
    Capture cap;
    std::string script = Script("k.sh", "echo \"job $1 kill=$BRND_KILLFILE\"\n");
    // In a fresh program (as under ctest, one test per process) these are
    // ids 1 and 2.
    theApp.StartJob("sh \"" + script + "\" first");
    theApp.StartJob("sh \"" + script + "\" second");
    EXPECT_EQ(CBrApp::s_jobCounter, m_base + 2);
    ASSERT_TRUE(WaitForJobs());
    const std::string wd = CBrApp::m_workDir;
    const std::string one = wd + "/kill." + std::to_string(m_base + 1);
    const std::string two = wd + "/kill." + std::to_string(m_base + 2);
    EXPECT_EQ(theApp.GetKillFileName(m_base + 1), one);
    // StartJob returns once its job has taken its id, so the first job comes first.
    EXPECT_NE(cap.log.find("job first kill=" + one + "\n"), std::string::npos) << cap.log;
    EXPECT_NE(cap.log.find("job second kill=" + two + "\n"), std::string::npos) << cap.log;
    // The last job's kill file stays in the environment for later children.
    EXPECT_EQ(ProcessEnv().Get("BRND_KILLFILE").value_or(""), two);
}

TEST_F(JobsTest, StaleKillFileIsDeletedBeforeTheJobStarts)
{
    Capture cap;
    std::string stale = theApp.GetKillFileName(m_base + 1);
    brtest::WriteFile(stale, "left over");
    std::string script = Script("s.sh", "if [ -e \"$BRND_KILLFILE\" ]; then echo stale; else echo fresh; fi\n");
    theApp.StartJob("sh \"" + script + "\"");
    ASSERT_TRUE(WaitForJobs());
    EXPECT_EQ(cap.log, "fresh\n");
    EXPECT_FALSE(Exists(stale));
}

TEST_F(JobsTest, KillJobsCreatesEveryKillFileAndTheJobsEndWithTheirTools)
{
    Capture cap;
    std::string script = Script("watch.sh", kWatchScript);
    theApp.StartJob("sh \"" + script + "\"");
    EXPECT_TRUE(theApp.IsJobRunning());
    theApp.StartJob("sh \"" + script + "\"");
    EXPECT_TRUE(theApp.IsJobRunning());
    const int one = m_base + 1, two = m_base + 2;
    EXPECT_EQ(theApp.m_jobs, (std::set<int>{one, two}));

    theApp.KillJobs();
    EXPECT_TRUE(Exists(theApp.GetKillFileName(one)));
    EXPECT_TRUE(Exists(theApp.GetKillFileName(two)));
    // The tools see their files and stop; their last words still reach the
    // log, and the jobs count as running until they have ended.
    ASSERT_TRUE(WaitForJobs());
    EXPECT_NE(cap.log.find("stopped " + theApp.GetKillFileName(one) + "\n"), std::string::npos) << cap.log;
    EXPECT_NE(cap.log.find("stopped " + theApp.GetKillFileName(two) + "\n"), std::string::npos) << cap.log;
    EXPECT_EQ(cap.log.find("did not stop"), std::string::npos) << cap.log;
    // Nothing else is in the set: a later KillJobs makes no files.
    ::unlink(theApp.GetKillFileName(one).c_str());
    theApp.KillJobs();
    EXPECT_FALSE(Exists(theApp.GetKillFileName(one)));
}

// A tool that ignores its kill file (with a helper process in its group)
// stays listed after Stop Render until its process group is ended 2 s later
// (SIGTERM; SIGKILL a second after that for one that ignores SIGTERM too).
TEST_F(JobsTest, AJobThatIgnoresItsKillFileIsEndedThroughItsProcessGroup)
{
    const struct {
        const char* name;
        const char* prologue;
        double atLeast;
    } cases[] = {
        {"ends on SIGTERM", "", 2.0},
        {"ignores SIGTERM", "trap '' TERM\n", 3.0},
    };
    int n = 0;
    for (const auto& c : cases) {
        Capture cap;
        std::string script = Script("stubborn" + std::to_string(n++) + ".sh",
                                    std::string(c.prologue) +
                                        "sleep 60 &\n"
                                        "echo \"helper $!\"\n"
                                        "i=0; while [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\n");
        theApp.StartJob("sh \"" + script + "\"");
        const int id = *theApp.m_jobs.rbegin();
        ASSERT_TRUE(WaitFor([&] { return cap.log.find("helper") != std::string::npos; })) << c.name;
        std::vector<int> groups = brtest::ChildGroupLeaders();
        ASSERT_EQ(groups.size(), 1u) << c.name;
        const int group = groups[0];
        EXPECT_GE(brtest::LiveProcessesInGroup(group).size(), 2u) << c.name;

        const auto t0 = std::chrono::steady_clock::now();
        auto since = [&t0] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(); };
        theApp.KillJobs();
        EXPECT_TRUE(Exists(theApp.GetKillFileName(id)));
        EXPECT_TRUE(theApp.IsJobRunning()) << c.name;
        // Still listed a while later: the tool runs on. (Looked at only while
        // well inside the 2 s it is given, however slowly this test ran.)
        PumpUiQueueUntil([] { return false; }, 500);
        const bool running = theApp.IsJobRunning();
        if (since() < 1.5)
            EXPECT_TRUE(running) << c.name;
        ASSERT_TRUE(WaitForJobs()) << c.name;
        const double took = since();
        EXPECT_GE(took, c.atLeast) << c.name;
        // Ended by its signals, long before the tool would have ended itself.
        EXPECT_LT(took, c.atLeast + 15.0) << c.name;
        EXPECT_NE(cap.log.find(StrFormat("job %d did not stop; ended\r\n", id)), std::string::npos) << cap.log;
        // Ended by the program's own signals: no crash to report.
        EXPECT_EQ(cap.log.find("ended by signal"), std::string::npos) << cap.log;
        EXPECT_TRUE(WaitFor([&] { return brtest::LiveProcessesInGroup(group).empty(); })) << c.name;
    }
}

// Before the program ends: every job is asked to stop, those that go on are
// ended, and nothing of them is left when EndJobs returns.
TEST_F(JobsTest, EndJobsLeavesNoJobAndNoProcessOfItsGroup)
{
    Capture cap;
    std::string watch = Script("watch.sh", kWatchScript);
    std::string stubborn = Script("stubborn.sh",
                                  "trap '' TERM\nsleep 60 &\necho \"helper $!\"\n"
                                  "i=0; while [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\n");
    theApp.StartJob("sh \"" + stubborn + "\"");
    ASSERT_TRUE(WaitFor([&] { return cap.log.find("helper") != std::string::npos; }));
    std::vector<int> groups = brtest::ChildGroupLeaders();
    theApp.StartJob("sh \"" + watch + "\"");
    ASSERT_EQ(groups.size(), 1u);

    const auto t0 = std::chrono::steady_clock::now();
    theApp.EndJobs();
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_FALSE(theApp.IsJobRunning());
    EXPECT_LT(took, 20.0);
    EXPECT_TRUE(Exists(theApp.GetKillFileName(m_base + 1)));
    EXPECT_TRUE(Exists(theApp.GetKillFileName(m_base + 2)));
    // SIGKILL has been sent; the kernel finishes the helper at once.
    EXPECT_TRUE(WaitFor([&] { return brtest::LiveProcessesInGroup(groups[0]).empty(); }));
    PumpUiQueue();
    EXPECT_NE(cap.log.find("stopped " + theApp.GetKillFileName(m_base + 2)), std::string::npos) << cap.log;

    // Without jobs it returns at once.
    const auto t1 = std::chrono::steady_clock::now();
    theApp.EndJobs();
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count(), 2.5);
}

// Output travels in pieces of at most 31 bytes, each ending at its first
// zero byte: what a piece holds after one is dropped, the next piece goes
// on. Each tool writes its bytes at once, so the pieces are the 31-byte
// stretches of its output.
TEST_F(JobsTest, OutputTravelsInPiecesCutAtTheirFirstZeroByte)
{
    std::string line(100, 'x');
    for (int i = 0; i < 100; ++i)
        line[i] = static_cast<char>('0' + i % 10);
    const std::string filler(28, 'c');
    const struct {
        const char* name;
        std::string bytes;
        std::string shown;
    } cases[] = {
        {"a line of 100 characters", line + "\n", line + "\n"},
        {"a zero byte in the first piece", "ab" + std::string(1, '\0') + filler + "\nnext\n", "ab\nnext\n"},
        {"a zero byte in each of four pieces",
         [&] {
             std::string s;
             for (char k : {'0', '1', '2', '3'})
                 s += std::string("p") + k + '\0' + filler;
             return s + "\n";
         }(),
         "p0p1p2p3\n"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Capture cap;
        const std::string data = m_work.Write("bytes" + std::to_string(n), c.bytes);
        const std::string script = Script("w" + std::to_string(n++) + ".pl",
                                          "open(my $f, '<', $ARGV[0]) or die; binmode $f; local $/;\n"
                                          "my $b = <$f>; syswrite(STDOUT, $b);\n");
        theApp.StartJob("perl \"" + script + "\" \"" + data + "\"");
        ASSERT_TRUE(WaitForJobs());
        EXPECT_EQ(cap.log, c.shown);
    }
}

// A tool that writes without end while nothing shows its output: at most
// 1 MiB of it (and one read of the pipe) waits for the Log, the tool being
// held back by its pipe. Stop Render ends it all the same.
TEST_F(JobsTest, ATirelessToolIsHeldBackByItsPipe)
{
    std::size_t shown = 0;
    theApp.m_logSink = [&](const std::string& t) { shown += t.size(); };
    ASSERT_TRUE(theApp.StartJob("yes"));
    std::vector<int> groups;
    ASSERT_TRUE(brtest::PollFor([&] { return (groups = brtest::ChildGroupLeaders()).size() == 1; }, kLimitMs));
    // Nothing is shown meanwhile: the tool comes to wait in its write, having
    // written no more than what waits for the Log and what its pipe holds
    // (64 KiB; up to 1 MiB allowed). Looked at until it has been in its write
    // with nothing more written at three polls in a row, or has written more
    // than that.
    const std::size_t bound = 1024 * 1024 + 31 * 128;
    const long long mostWritten = bound + 1024 * 1024;
    long long written = 0;
    int heldPolls = 0;
    auto settled = [&] {
        const long long now = brtest::WrittenBytes(groups[0]);
        const bool inWrite =
            ReadFile("/proc/" + std::to_string(groups[0]) + "/wchan").find("pipe_write") != std::string::npos;
        heldPolls = inWrite && now == written ? heldPolls + 1 : 0;
        written = now;
        return heldPolls >= 3 || now < 0 || now > mostWritten;
    };
    EXPECT_TRUE(brtest::PollFor(settled, kLimitMs));
    EXPECT_GE(heldPolls, 3);
    EXPECT_GT(written, 0);
    EXPECT_LE(written, mostWritten);
    PumpUiQueue(kLimitMs);
    EXPECT_GT(shown, 0u);
    EXPECT_LE(shown, bound);
    // Shown as it comes, the output still arrives at most that much at a time.
    for (int round = 0; round < 20; ++round) {
        shown = 0;
        PumpUiQueue(kLimitMs);
        EXPECT_LE(shown, bound) << round;
    }
    theApp.KillJobs();
    EXPECT_TRUE(WaitForJobs());
    theApp.m_logSink = nullptr;
    EXPECT_TRUE(brtest::LiveProcessesInGroup(groups[0]).empty());
}

// A job whose output finds no memory to wait in for the Log is stopped as
// Stop Render stops it (its kill file, which its tool obeys), and the Log
// says so on a line of its own, even where the output was cut in the middle
// of a line; the program and its other jobs go on.
TEST_F(JobsTest, AJobWhoseOutputCannotBeKeptIsStoppedAlone)
{
    std::string shown; // what is not the flood, which is left out
    std::size_t flood = 0;
    char last = '\n';
    bool noticeStartsALine = false;
    theApp.m_logSink = [&](const std::string& t) {
        if (t.find_first_not_of("y\n") == std::string::npos) {
            flood += t.size();
        } else if (t != "\r\n") {
            if (t.rfind("job ", 0) == 0)
                noticeStartsALine = last == '\n';
            shown += t;
        }
        last = t.back();
    };
    std::string watch = Script("watch.sh", kWatchScript);
    // Every write ends in the middle of a line, and so does what is kept.
    std::string flooder = Script("flood.sh", "while [ ! -e \"$BRND_KILLFILE\" ]; do printf 'yyyyyy\\nyyy'; done\n");
    ASSERT_TRUE(theApp.StartJob("sh \"" + watch + "\""));
    const int watcher = m_base + 1, flooding = m_base + 2;
    {
        // Nothing is delivered meanwhile, so the output waiting for the Log
        // grows until it can grow no more.
        allocmeter::FailLargerThan fail(64 * 1024);
        ASSERT_TRUE(theApp.StartJob("sh \"" + flooder + "\""));
        ASSERT_TRUE(brtest::PollFor([&] { return Exists(theApp.GetKillFileName(flooding)); }, kLimitMs));
        ASSERT_TRUE(WaitFor([&] {
            std::lock_guard<std::mutex> g(theApp.m_jobMutex);
            return theApp.m_jobs.count(flooding) == 0;
        }));
        PumpUiQueue();
    }
    EXPECT_EQ(shown, StrFormat("job %d: output could not be kept; stopped\r\n", flooding));
    EXPECT_TRUE(noticeStartsALine);
    EXPECT_GT(flood, 0u);
    EXPECT_TRUE(Exists(theApp.GetKillFileName(flooding)));
    // The other job runs on, untouched, and its output still reaches the Log.
    EXPECT_FALSE(Exists(theApp.GetKillFileName(watcher)));
    EXPECT_EQ(theApp.m_jobs, std::set<int>{watcher});
    shown.clear();
    theApp.KillJobs();
    ASSERT_TRUE(WaitForJobs());
    theApp.m_logSink = nullptr;
    EXPECT_EQ(shown, "stopped " + theApp.GetKillFileName(watcher) + "\n");
}

// Output the Log has no memory for is lost with a line saying so, and the
// next output is shown as ever.
TEST_F(JobsTest, OutputTheLogCannotTakeIsLostAlone)
{
    std::string shown;
    bool failed = false;
    theApp.m_logSink = [&](const std::string& t) {
        if (!failed && t == "one\n") {
            failed = true;
            throw std::bad_alloc();
        }
        shown += t;
    };
    for (const char* word : {"one", "two"}) {
        ASSERT_TRUE(theApp.StartJob(std::string("sh -c \"echo ") + word + "\""));
        ASSERT_TRUE(WaitForJobs());
    }
    theApp.m_logSink = nullptr;
    EXPECT_TRUE(failed);
    EXPECT_EQ(shown, "job output could not be kept\r\ntwo\n");
}

// Whatever fails in a job's thread stops that job alone, as Stop Render
// does, while every allocation of more than 200 bytes fails on every thread:
// the paths of a job's thread that make text (naming a tool started by a
// long path that crashed, the "did not stop" line, the lost-output line).
// The program goes on, the job leaves the set within the limits of a stop,
// and a later job runs and is shown.
TEST_F(JobsTest, AJobThreadThatFailsEndsItsJobAlone)
{
    // A folder name longer than any allocation allowed meanwhile.
    const std::string deep = m_work.Path() + "/" + std::string(240, 'd');
    ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0);
    const struct {
        const char* name;
        const char* afterGo;  // what the tool does once told to go
        bool stop;            // Stop Render once the tool goes
    } cases[] = {
        {"a tool started by a long path crashes", "ulimit -c 0; kill -SEGV $$\n", false},
        {"a tool that ignores its kill file", "while :; do sleep 0.05; done\n", true},
        {"a tool whose output cannot be kept", "while [ ! -e \"$BRND_KILLFILE\" ]; do echo yyyyyyy; done\n", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string go = m_work.File("go" + std::to_string(n));
        const std::string tool = deep + "/tool" + std::to_string(n++) + ".sh";
        brtest::WriteFile(tool, std::string("#!/bin/sh\nwhile [ ! -e \"$1\" ]; do sleep 0.02; done\n") + c.afterGo);
        ASSERT_EQ(::chmod(tool.c_str(), 0700), 0);
        ASSERT_TRUE(theApp.StartJob("\"" + tool + "\" \"" + go + "\""));
        const int id = *theApp.m_jobs.rbegin();
        auto inSet = [id] {
            std::lock_guard<std::mutex> g(theApp.m_jobMutex);
            return theApp.m_jobs.count(id) != 0;
        };
        bool left = false;
        double took = 0;
        {
            allocmeter::FailLargerThan fail(200);
            const auto t0 = std::chrono::steady_clock::now();
            ::close(::open(go.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600)); // needs no memory
            if (c.stop)
                theApp.KillJobs();
            // Nothing is shown meanwhile (showing needs memory too): what
            // the job posts waits, or is refused.
            left = brtest::PollFor([&] { return !inSet(); }, kLimitMs);
            took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        }
        PumpUiQueue();
        EXPECT_TRUE(left);
        // Within the stop's 4 s (with room for a busy machine).
        EXPECT_LT(took, 4.0 + 15.0);
        Capture cap;
        ASSERT_TRUE(theApp.StartJob("sh -c \"echo later\""));
        ASSERT_TRUE(WaitForJobs());
        EXPECT_NE(cap.log.find("later\n"), std::string::npos) << cap.log;
    }
}

// A job's thread that finds no memory to start its job (its launcher line)
// starts nothing: the caller learns it, no id is left in the set, and the
// next job runs.
TEST_F(JobsTest, AJobThreadWithoutMemoryToStartItsJobStartsNothing)
{
    Capture cap;
    RestoreLauncher restore;
    const std::string launcher = m_work.File(std::string(1000, 'l'));
    theApp.SetJobLauncher(launcher);
    bool started = true;
    {
        // Enough for the launcher, not for the line made of it and the
        // command.
        allocmeter::FailLargerThan fail(launcher.size() + 2);
        started = theApp.StartJob("sh -c \"exit 0\"");
        EXPECT_TRUE(brtest::PollFor([] { return !theApp.IsJobRunning(); }, kLimitMs));
    }
    EXPECT_FALSE(started);
    theApp.SetJobLauncher(restore.launcher);
    ASSERT_TRUE(theApp.StartJob("sh -c \"echo next\""));
    ASSERT_TRUE(WaitForJobs());
    EXPECT_NE(cap.log.find("next\n"), std::string::npos) << cap.log;
}

// Calls to the user-interface thread that cannot be posted for a while
// (the post hook fails): the job goes on, and the output it wrote meanwhile
// arrives whole once a post succeeds; nothing is counted as lost.
TEST_F(JobsTest, OutputKeptWhilePostsFailArrivesOnceTheyCanBeMade)
{
    Capture cap;
    std::atomic<int> refused{0};
    SetUiPostHook([&](UiCall) {
        ++refused;
        throw std::bad_alloc();
    });
    const std::string go = m_work.File("go");
    std::string script = Script("twice.sh", "echo one\nwhile [ ! -e \"$1\" ]; do sleep 0.02; done\necho two\n");
    ASSERT_TRUE(theApp.StartJob("sh \"" + script + "\" \"" + go + "\""));
    const int id = m_base + 1;
    // The first post failed, and the job's thread has tried again since.
    EXPECT_TRUE(brtest::PollFor([&] { return refused >= 5; }, kLimitMs));
    EXPECT_TRUE(theApp.IsJobRunning());
    SetUiPostHook(nullptr);
    brtest::WriteFile(go, "");
    ASSERT_TRUE(WaitForJobs());
    EXPECT_EQ(cap.log, "one\ntwo\n");
    EXPECT_FALSE(Exists(theApp.GetKillFileName(id)));
}

// A post that can never be made holds no job in the set: a job whose tool
// ended leaves it within the limits of a stop, and before the program ends
// the wait for the jobs returns within its own limit. What the jobs wrote
// was kept, and arrives with the first post that succeeds.
TEST_F(JobsTest, APostThatCanNeverBeMadeHoldsNoJobInTheSet)
{
    Capture cap;
    SetUiPostHook([](UiCall) { throw std::bad_alloc(); });
    struct Unhook {
        ~Unhook() { SetUiPostHook(nullptr); }
    } unhook;
    auto since = [](std::chrono::steady_clock::time_point t0) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };

    auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(theApp.StartJob("sh -c \"echo first\""));
    ASSERT_TRUE(WaitFor([] { return !theApp.IsJobRunning(); }));
    EXPECT_LT(since(t0), 4.0 + 15.0);

    ASSERT_TRUE(theApp.StartJob("sh \"" + Script("watch.sh", kWatchScript) + "\""));
    t0 = std::chrono::steady_clock::now();
    theApp.EndJobs();
    EXPECT_FALSE(theApp.IsJobRunning());
    EXPECT_LT(since(t0), 2.7 + 15.0);

    SetUiPostHook(nullptr);
    ASSERT_TRUE(theApp.StartJob("sh -c \"echo last\""));
    ASSERT_TRUE(WaitForJobs());
    EXPECT_EQ(cap.log, "first\nstopped " + theApp.GetKillFileName(m_base + 2) + "\nlast\n");
}

// Whole characters only in every piece: no piece starts with a continuation
// byte or ends inside a character.
static bool PieceHoldsWholeChars(const std::string& s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
        if (len == 0 || i + len > s.size())
            return false;
        for (std::size_t k = 1; k < len; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        }
        i += len;
    }
    return true;
}

TEST_F(JobsTest, MultiByteCharactersReachTheLogWhole)
{
    std::vector<std::string> pieces;
    theApp.m_logSink = [&](const std::string& t) { pieces.push_back(t); };
    // Two-, three- and four-byte characters at every offset against the
    // pieces.
    std::string script = Script("u.pl",
                                "binmode STDOUT; $| = 0;\n"
                                "print \"a\", \"\\xc3\\xa9\" x 40, \"\\n\";\n"
                                "print \"bb\", \"\\xe2\\x82\\xac\" x 40, \"\\n\";\n"
                                "print \"c\", \"\\xf0\\x9f\\x8c\\x80\" x 40, \"\\n\";\n");
    theApp.StartJob("perl \"" + script + "\"");
    ASSERT_TRUE(WaitForJobs());
    theApp.m_logSink = nullptr;
    std::string all;
    for (const auto& p : pieces) {
        EXPECT_TRUE(PieceHoldsWholeChars(p)) << p;
        all += p;
    }
    std::string want = "a";
    for (int i = 0; i < 40; ++i)
        want += "\xc3\xa9";
    want += "\nbb";
    for (int i = 0; i < 40; ++i)
        want += "\xe2\x82\xac";
    want += "\nc";
    for (int i = 0; i < 40; ++i)
        want += "\xf0\x9f\x8c\x80";
    want += "\n";
    EXPECT_EQ(all, want);
}

// A tool ended by a signal that the program did not send is named in the
// Log with the signal, and the window layer is told (it brings the Log up);
// an exit with the same number as a signal's code is an ordinary end.
TEST_F(JobsTest, AToolEndedBySignalIsNamedInTheLog)
{
    const struct {
        const char* body;
        const char* line;  // "" when nothing is to be said
    } cases[] = {
        {"kill -SEGV $$", "sh ended by signal 11 (Segmentation fault)\r\n"},
        {"kill -ABRT $$", "sh ended by signal 6 (Aborted)\r\n"},
        {"kill -KILL $$", "sh ended by signal 9 (Killed)\r\n"},
        {"exit 139", ""},
        {"exit 0", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        Capture cap;
        int told = 0;
        theApp.m_jobFailedHook = [&told] { ++told; };
        // No core file is left anywhere.
        ASSERT_TRUE(theApp.StartJob(std::string("sh -c \"ulimit -c 0; echo before; ") + c.body + "\""));
        ASSERT_TRUE(WaitForJobs());
        // Whatever the tool wrote comes first.
        EXPECT_EQ(cap.log, std::string("before\n") + c.line);
        EXPECT_EQ(told, *c.line ? 1 : 0);
    }
}

TEST_F(JobsTest, CommandThatCannotRunReportsThroughTheLauncher)
{
    Capture cap;
    theApp.StartJob("brnd_no_such_program_xyz \"an arg\"");
    ASSERT_TRUE(WaitForJobs());
    EXPECT_EQ(cap.log, "Runvane: cannot run \"brnd_no_such_program_xyz\": program not found\n");
    EXPECT_FALSE(theApp.IsJobRunning());
}

TEST_F(JobsTest, JobWhoseChildCannotStart)
{
#if defined(__SANITIZE_ADDRESS__)
    // With no descriptor left the sanitizers' own runtime fails in the job
    // thread's ending (a false "invalid vptr" report); the plain build runs it.
    GTEST_SKIP() << "the sanitizer runtime needs file descriptors of its own";
#endif
    Capture cap;
    // Run one job first so that everything the job machinery keeps open
    // exists before descriptors run out.
    theApp.StartJob("sh -c \"exit 0\"");
    ASSERT_TRUE(WaitForJobs());

    // No descriptors left for the job's pipes: the child cannot be started.
    int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    rlimit old;
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    rlimit low = old;
    low.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    const bool started = theApp.StartJob("perl -e \"print 1\"");
    bool ended = WaitForJobs();
    ::setrlimit(RLIMIT_NOFILE, &old);
    ASSERT_TRUE(ended);
    EXPECT_FALSE(started);
    EXPECT_EQ(cap.log, "CreateProcess failed: \"Runvane perl -e \"print 1\"\"");
    EXPECT_FALSE(theApp.IsJobRunning());
}

// A launcher that cannot be found: the caller learns the job did not start,
// and the Log says which command line failed.
TEST_F(JobsTest, ALauncherThatCannotStartIsReportedToTheCaller)
{
    Capture cap;
    RestoreLauncher restore;
    EXPECT_TRUE(theApp.StartJob("sh -c \"exit 0\""));
    ASSERT_TRUE(WaitForJobs());
    theApp.SetJobLauncher("brnd_no_such_launcher");
    EXPECT_FALSE(theApp.StartJob("sh -c \"exit 0\""));
    ASSERT_TRUE(WaitForJobs());
    EXPECT_EQ(cap.log, "CreateProcess failed: \"brnd_no_such_launcher sh -c \"exit 0\"\"");
    EXPECT_FALSE(theApp.IsJobRunning());
}

TEST_F(JobsTest, ArgumentsReachTheToolAsWords)
{
    Capture cap;
    std::string script = Script("a.sh", "printf '[%s]' \"$@\"; echo\n");
    theApp.StartJob("sh \"" + script + "\" \"two words\" \"\" plain");
    ASSERT_TRUE(WaitForJobs());
    EXPECT_EQ(cap.log, "[two words][][plain]\n");
}

TEST_F(JobsTest, JobChildLeadsItsOwnProcessGroupWithNoInput)
{
    Capture cap;
    // Standard input is at its end at once, so reading it does not block.
    theApp.StartJob("perl -e \"my @in = <STDIN>; print scalar(@in), ' ', getpgrp() == $$ ? 'own' : 'shared'\"");
    ASSERT_TRUE(WaitForJobs());
    EXPECT_EQ(cap.log, "0 own");
}

TEST_F(JobsTest, LongCommandIsNotCut)
{
    Capture cap;
    std::string arg(600, 'q');
    theApp.StartJob("perl -e \"print length($ARGV[0])\" " + arg);
    ASSERT_TRUE(WaitForJobs());
    EXPECT_EQ(cap.log, "600");
}

// Quitting while jobs run (one quiet, one writing all the time) neither
// hangs nor crashes. The tools end when the quitting process is gone.
TEST_F(JobsTest, QuitWhileJobsRun)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string quiet = Script("quiet.sh", "while kill -0 \"$1\" 2>/dev/null; do sleep 0.05; done\n");
    std::string chatty = Script("chatty.sh", "while kill -0 \"$1\" 2>/dev/null; do echo tick; done\n");
    EXPECT_EXIT(
        {
            std::string me = std::to_string(::getpid());
            theApp.StartJob("sh \"" + quiet + "\" " + me);
            theApp.StartJob("sh \"" + chatty + "\" " + me);
            // Output is under way before the end.
            Capture cap;
            PumpUiQueueUntil([&] { return cap.log.find("tick") != std::string::npos; }, kLimitMs);
            bool running = theApp.IsJobRunning();
            std::error_code ec;
            std::filesystem::remove_all(m_work.Path(), ec); // no destructors run after exit
            std::exit(running ? 3 : 4);
        },
        ::testing::ExitedWithCode(3), "");
}

// A job thread that cannot get the memory to be registered or made is not
// started, and its caller is told; one that started runs and is joined.
// Whichever allocation of the start fails, the program goes on.
TEST(JobThreads, AStartWithoutMemoryStartsNothingAndEndsNothing)
{
    for (int nth = 1; nth <= 4; ++nth) {
        SCOPED_TRACE(nth);
        std::atomic<bool> ran{false};
        bool started = false;
        {
            JobThreads threads;
            allocmeter::FailNth fail(nth);
            started = threads.Start([&] { ran = true; });
        } // every thread joined
        EXPECT_EQ(ran.load(), started);
        if (nth == 1)
            EXPECT_FALSE(started);
    }
}

// A job thread that has no memory left at its end still ends cleanly, and
// the next start joins it.
TEST(JobThreads, AThreadEndsWithoutMemory)
{
    JobThreads threads;
    std::atomic<pid_t> tid{0};
    ASSERT_TRUE(threads.Start([&] {
        allocmeter::FailEveryAllocationOnThisThread();
        tid = ::gettid();
    }));
    // Gone from the process: past its end in the registry too.
    ASSERT_TRUE(brtest::PollFor([&] { return tid != 0 && !Exists("/proc/self/task/" + std::to_string(tid)); }, kLimitMs));
    std::atomic<bool> ran{false};
    EXPECT_TRUE(threads.Start([&] { ran = true; }));
    EXPECT_TRUE(brtest::PollFor([&] { return ran.load(); }, kLimitMs));
}
