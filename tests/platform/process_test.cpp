// Starting programs without a shell, and calls handed to the user-interface
// thread.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/env.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/uithread.h"
#include "tests/support/testutil.h"

using brtest::TempDir;

namespace {

// Reads everything from `fd` until every writer is gone (bounded by `limitMs`
// without any progress).
std::string ReadAll(int fd, int limitMs = 30000)
{
    // Each wait is bounded by limitMs afresh, so the whole read may take longer while output keeps
    // coming. A poll that times out or fails adds "<timeout>" so that a hang shows in the output,
    // while read returning 0 means every write end is closed.
    std::string out;
    char buf[256];
    for (;;) {
        pollfd p = {fd, POLLIN, 0};
        int r = ::poll(&p, 1, limitMs);
        if (r <= 0)
            return out + "<timeout>";
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            return out;
        out.append(buf, static_cast<std::size_t>(n));
    }
}

// Runs the command line with its output piped back; gives output and exit code.
struct RunResult {
    // exitCode stays -1 when the program did not start; error then holds SpawnProcess's reason.
    bool started = false;
    std::string output;
    int exitCode = -1;
    std::string error;
};

// Standard output and standard error share one pipe, so their texts interleave in the order
// written. The parent closes its write end before reading, otherwise the read would never see the
// end. It reads everything before waiting, so a child that fills the pipe is not left blocked.
RunResult RunCaptured(const std::string& cmdLine, bool newGroup = false)
{
    RunResult res;
    int out[2];
    EXPECT_TRUE(MakePipe(out));
    SpawnOptions opts;
    opts.stdoutFd = out[1];
    opts.stderrFd = out[1];
    opts.newProcessGroup = newGroup;
    pid_t pid = -1;
    res.started = SpawnProcess(cmdLine, opts, pid, &res.error);
    ::close(out[1]);
    if (res.started) {
        res.output = ReadAll(out[0]);
        res.exitCode = WaitProcess(pid);
    }
    ::close(out[0]);
    return res;
}

std::string RunvanePath()
{
    return std::string(BRINDLE_BUILD_DIR) + "/bin/Runvane";
}

} // namespace

// Blanks, tabs and line ends separate words. Double quotes group blanks and may join in the middle
// of a word ("a\"b c\"d" gives "ab cd"). An empty pair gives an empty word, an unclosed quote runs
// to the end, and backslashes and single quotes are plain characters.
TEST(SplitCommandLine, WordsAndQuotes)
{
    struct Case {
        const char* line;
        std::vector<std::string> words;
    } cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"perl", {"perl"}},
        {"  perl  -x\ty  ", {"perl", "-x", "y"}},
        {"perl \"/opt/my lib/bin/tool\" \"name\" 3", {"perl", "/opt/my lib/bin/tool", "name", "3"}},
        {"a\"b c\"d e", {"ab cd", "e"}},
        {"x \"\" y", {"x", "", "y"}},
        {"x \"unclosed stretch  here", {"x", "unclosed stretch  here"}},
        {"back\\slash C:\\dir", {"back\\slash", "C:\\dir"}},
        {"one\r\ntwo", {"one", "two"}},
        {"it's 'single' quotes", {"it's", "'single'", "quotes"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitCommandLine(c.line), c.words) << c.line;
}

TEST(FindProgram, SlashWordsAsTheyStandOthersBesideUsThenPath)
{
    // A word holding "/" is taken unchanged, even when there is no such file.
    EXPECT_EQ(FindProgram("./nothing/here"), "./nothing/here");
    EXPECT_EQ(FindProgram("/bin/sh"), "/bin/sh");
    // The launcher sits beside the test programs and is found there first.
    EXPECT_EQ(FindProgram("Runvane"), GetExeDir() + "/Runvane");
    EXPECT_EQ(FindProgram(""), "");

    TempDir tmp;
    std::string tool = tmp.Write("bin/brtool_probe", "#!/bin/sh\necho probe\n");
    ASSERT_EQ(::chmod(tool.c_str(), 0755), 0);
    tmp.Write("bin/brtool_plain", "not runnable\n");
    std::string oldPath = ProcessEnv().Get("PATH").value_or("");
    // The first PATH entry does not exist and must be passed over without ending the search.
    ProcessEnv().Set("PATH", "/nonexistent:" + tmp.Path() + "/bin:" + oldPath);
    EXPECT_EQ(FindProgram("brtool_probe"), tool);
    // brtool_plain was written without chmod, so it lacks the execute bit and is skipped; no other
    // entry has it, so the result is empty.
    EXPECT_EQ(FindProgram("brtool_plain"), "");      // not executable
    EXPECT_EQ(FindProgram("brtool_missing_xyz"), ""); // nowhere
    // The spawn looks the program up by the same PATH search. PATH is restored right after the
    // run, before any check, so a failing check cannot leave the altered PATH for later tests.
    RunResult r = RunCaptured("brtool_probe");
    ProcessEnv().Set("PATH", oldPath);
    EXPECT_TRUE(r.started) << r.error;
    EXPECT_EQ(r.output, "probe\n");
}

// A child killed by a signal reports 128 plus the signal number, for example SIGKILL 9 gives 137.
// The sh -c line kills the shell itself through $$.
TEST(SpawnProcess, ExitCodesAndSignals)
{
    struct Case {
        const char* line;
        int code;
    } cases[] = {
        {"/bin/sh -c \"exit 0\"", 0},
        {"sh -c \"exit 3\"", 3},
        {"sh -c \"exit 255\"", 255},
        {"sh -c \"kill -9 $$\"", 128 + SIGKILL},
        {"sh -c \"kill -TERM $$\"", 128 + SIGTERM},
    };
    for (const Case& c : cases) {
        RunResult r = RunCaptured(c.line);
        ASSERT_TRUE(r.started) << c.line << ": " << r.error;
        EXPECT_EQ(r.exitCode, c.code) << c.line;
    }
}

// What this process ignores (a broken pipe, the file-size limit) a child
// does not: it starts with the default actions.
TEST(SpawnProcess, ChildrenStartWithTheDefaultSignalActions)
{
    struct sigaction ignore = {}, oldPipe = {}, oldSize = {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &oldPipe);
    ::sigaction(SIGXFSZ, &ignore, &oldSize);
    // /proc/self here is the cat process, so the text read is the child's own status. Both signals
    // are restored at once so the rest of this process keeps its old actions.
    RunResult r = RunCaptured("cat /proc/self/status");
    ::sigaction(SIGPIPE, &oldPipe, nullptr);
    ::sigaction(SIGXFSZ, &oldSize, nullptr);
    ASSERT_TRUE(r.started) << r.error;
    const std::size_t at = r.output.find("SigIgn:");
    ASSERT_NE(at, std::string::npos) << r.output;
    // SigIgn is a hexadecimal mask in which signal n is bit n-1. at + 7 skips the "SigIgn:" label,
    // and stoull skips the blanks after it.
    const unsigned long long ignored = std::stoull(r.output.substr(at + 7), nullptr, 16);
    for (int sig : {SIGPIPE, SIGXFSZ})
        EXPECT_EQ(ignored & (1ULL << (sig - 1)), 0u) << ::strsignal(sig);
}

TEST(SpawnProcess, ArgumentsArriveAsWords)
{
    // Without a shell each quoted word reaches perl as one argument: "a b" keeps its blank and ""
    // gives an empty one, hence "a b||c".
    RunResult r = RunCaptured("perl -e \"print join('|', @ARGV)\" \"a b\" \"\" c");
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(r.output, "a b||c");
}

TEST(SpawnProcess, MissingProgramFailsToStart)
{
    for (const char* line : {"brnd_no_such_program_xyz arg", "/no/such/dir/prog", "", "   "}) {
        // pid starts at 123 to show a failed start sets it to -1 rather than leaving it untouched.
        pid_t pid = 123;
        std::string err;
        EXPECT_FALSE(SpawnProcess(line, SpawnOptions(), pid, &err)) << line;
        EXPECT_EQ(pid, -1);
        EXPECT_FALSE(err.empty());
    }
}

TEST(SpawnProcess, ChildGetsTheEnvironmentTable)
{
    // The child gets ProcessEnv's table, not the C library's environment, so a variable set only
    // through setenv does not reach it and perl prints 0.
    ProcessEnv().Set("BRND_PROBE_VALUE", "with blanks = and more");
    ProcessEnv().Unset("BRND_PROBE_GONE");
    ::setenv("BRND_PROBE_GONE", "from the C library", 1);
    RunResult r = RunCaptured("perl -e \"print $ENV{BRND_PROBE_VALUE}, '|', defined $ENV{BRND_PROBE_GONE} ? 1 : 0\"");
    ::unsetenv("BRND_PROBE_GONE");
    ProcessEnv().Unset("BRND_PROBE_VALUE");
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(r.output, "with blanks = and more|0");
}

TEST(SpawnProcess, OwnProcessGroupOnRequest)
{
    // With a new group requested, the child leads it, so its group id equals its own pid.
    RunResult own = RunCaptured("perl -e \"print getpgrp() == $$ ? 'own' : 'shared'\"", true);
    EXPECT_EQ(own.output, "own");
    RunResult shared = RunCaptured("perl -e \"print getpgrp() == $$ ? 'own' : 'shared'\"", false);
    EXPECT_EQ(shared.output, "shared");
}

TEST(SpawnProcess, ChildrenDoNotHoldOurPipes)
{
    // A child that runs on while we close our end of a pipe of ours: the
    // reader sees the end at once only when the child did not inherit it.
    int mine[2];
    // mine comes from MakePipe and foreign from plain pipe(), so both kinds of descriptor are
    // checked for leaking into the child.
    ASSERT_TRUE(MakePipe(mine));
    // A pipe opened elsewhere without close-on-exec is not inherited either.
    int foreign[2];
    ASSERT_EQ(::pipe(foreign), 0);
    int gate[2];
    // The child's standard input is gate's read end: perl blocks on <STDIN> and stays alive until
    // gate[1] is closed, giving time to close our write ends while it runs.
    ASSERT_TRUE(MakePipe(gate));
    SpawnOptions opts;
    opts.stdinFd = gate[0];
    pid_t pid = -1;
    // The child waits for its standard input to end.
    ASSERT_TRUE(SpawnProcess("perl -e \"<STDIN>\"", opts, pid));
    ::close(gate[0]);
    ::close(mine[1]);
    ::close(foreign[1]);
    for (int fd : {mine[0], foreign[0]}) {
        pollfd p = {fd, POLLIN, 0};
        // Had the child inherited a write end, no end would arrive and poll would wait out 30 s;
        // here it reports at once and read returns 0.
        ASSERT_EQ(::poll(&p, 1, 30000), 1);
        char c;
        EXPECT_EQ(::read(fd, &c, 1), 0);
        ::close(fd);
    }
    ::close(gate[1]);
    EXPECT_EQ(WaitProcess(pid), 0);
}

TEST(SpawnProcess, BackgroundReaperLeavesNoZombie)
{
    pid_t pid = -1;
    ASSERT_TRUE(SpawnProcess("sh -c \"exit 0\"", SpawnOptions(), pid));
    // ReapInBackground waits for the child elsewhere. kill(pid, 0) still succeeds on an unreaped
    // zombie, so it fails only once the child has been reaped; the queue is pumped meanwhile in
    // case the reaper posts to it.
    ReapInBackground(pid);
    // Reaped by the background waiter: the child no longer exists.
    bool gone = PumpUiQueueUntil([&] { return ::kill(pid, 0) != 0; }, 30000);
    EXPECT_TRUE(gone);
}

TEST(Runvane, RunsItsArgumentsAsTheCommand)
{
    TempDir tmp;
    // The script prints each argument followed by "|", then a line end, "err" on standard error,
    // and exits 7. The run shows Runvane passes arguments as words and hands on both streams and
    // the exit code.
    std::string script = tmp.Write("args.sh", "printf '%s|' \"$@\"; echo; echo err >&2; exit 7\n");
    RunResult r = RunCaptured(RunvanePath() + " sh \"" + script + "\" \"a b\" c");
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(r.output, "a b|c|\nerr\n");
    EXPECT_EQ(r.exitCode, 7);

    // A command killed by a signal gives Runvane's caller 128 plus the signal number as well.
    RunResult sig = RunCaptured(RunvanePath() + " sh -c \"kill -9 $$\"");
    EXPECT_EQ(sig.exitCode, 128 + SIGKILL);
}

TEST(Runvane, CommandThatCannotRun)
{
    TempDir tmp;
    std::string plain = tmp.Write("plain.txt", "no program\n");
    // Runvane answers 127 for a program it cannot find or that does not exist, 126 for a file it
    // may not run, and 2 when given no command, each with one line on standard error.
    struct Case {
        std::string line;
        std::string message;
        int code;
    } cases[] = {
        {RunvanePath() + " brnd_no_such_program_xyz x", "Runvane: cannot run \"brnd_no_such_program_xyz\": program not found\n", 127},
        {RunvanePath() + " /no/such/prog", "Runvane: cannot run \"/no/such/prog\": No such file or directory\n", 127},
        {RunvanePath() + " " + plain, "Runvane: cannot run \"" + plain + "\": Permission denied\n", 126},
        {RunvanePath(), "Runvane: no command given (usage: Runvane PROGRAM [ARGUMENT...])\n", 2},
    };
    for (const Case& c : cases) {
        RunResult r = RunCaptured(c.line);
        ASSERT_TRUE(r.started) << r.error;
        EXPECT_EQ(r.output, c.message) << c.line;
        EXPECT_EQ(r.exitCode, c.code) << c.line;
    }
}

TEST(UiThread, QueuedCallsRunInOrderWhenPumped)
{
    // Calls left queued by earlier tests are run off first, so the counts below cover only this
    // test's posts.
    PumpUiQueue(); // leftovers of other tests
    std::vector<int> seen;
    const int perThread = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &seen] {
            for (int i = 0; i < perThread; ++i)
                PostToUiThread([t, i, &seen] { seen.push_back(t * 1000 + i); });
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_TRUE(seen.empty()); // nothing runs before the pump
    // PumpUiQueue runs every queued call on this thread and returns how many ran. Calls of
    // different threads may interleave in any way, so only each thread's own order is checked.
    EXPECT_EQ(PumpUiQueue(), 4 * perThread);
    ASSERT_EQ(seen.size(), 4u * perThread);
    // Each thread's calls keep their order.
    std::vector<int> last(4, -1);
    for (int v : seen) {
        int t = v / 1000, i = v % 1000;
        EXPECT_EQ(i, last[t] + 1);
        last[t] = i;
    }
}

TEST(UiThread, HookTakesOverQueuedCallsInOrder)
{
    PumpUiQueue();
    std::string order;
    PostToUiThread([&] { order += "1"; });
    PostToUiThread([&] { order += "2"; });
    std::vector<UiCall> hooked;
    // Installing the hook hands it the two calls already queued, in their order, as well as every
    // later post.
    brtest::ScopedHook<UiPostHook> hook(SetUiPostHook, [&](UiCall c) { hooked.push_back(std::move(c)); });
    PostToUiThread([&] { order += "3"; });
    EXPECT_EQ(PumpUiQueue(), 0); // everything went to the hook
    // The old hook is put back before the hooked calls run, so nothing more is taken while they
    // run.
    SetUiPostHook(hook.Old());
    ASSERT_EQ(hooked.size(), 3u);
    for (auto& c : hooked)
        c();
    EXPECT_EQ(order, "123");
}

// The scheduling state of a thread of this process ('R', 'S', ...).
char ThreadState(pid_t tid)
{
    // The state letter follows the command name in parentheses. rfind finds the last ')' in case
    // the name holds one, and the letter is two past it, after the blank; '?' is returned when the
    // text is too short.
    const std::string stat = brtest::ReadFile("/proc/self/task/" + std::to_string(tid) + "/stat");
    const std::size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

// The window layer's hook reaches the application, which the program
// destroys right after taking the hook away: taking it away waits for the
// calls of it under way to leave, and no later post reaches it.
TEST(UiThread, RemovingTheHookWaitsForCallsUnderWay)
{
    PumpUiQueue();
    std::mutex m;
    std::condition_variable changed;
    bool entered = false, release = false;
    std::atomic<bool> removed{false};
    bool removedDuringCall = false;
    std::atomic<int> calls{0};
    // The hook signals that it was entered, then blocks until release. On leaving it records
    // whether the removal had already returned, which must not happen while the call is under way.
    brtest::ScopedHook<UiPostHook> hook(SetUiPostHook, [&](UiCall) {
        ++calls;
        std::unique_lock<std::mutex> g(m);
        entered = true;
        changed.notify_all();
        changed.wait(g, [&] { return release; });
        removedDuringCall = removed.load();
    });
    std::thread poster([] { PostToUiThread([] {}); });
    {
        std::unique_lock<std::mutex> g(m);
        EXPECT_TRUE(changed.wait_for(g, std::chrono::seconds(30), [&] { return entered; }));
    }
    // The remover's thread id is kept so its scheduling state can be read from /proc.
    std::atomic<pid_t> remover{0};
    std::thread removing([&] {
        remover = static_cast<pid_t>(::syscall(SYS_gettid));
        SetUiPostHook(nullptr);
        removed = true;
    });
    // Until the removal either returned or sleeps, waiting for the call.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // This waits until the removal either returned or sleeps ('S'), presumably for the blocked
    // call, bounded at 30 s, before releasing the hook.
    while (!removed && !(remover && ThreadState(remover) == 'S') && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
    {
        std::lock_guard<std::mutex> g(m);
        release = true;
        changed.notify_all();
    }
    poster.join();
    removing.join();
    EXPECT_FALSE(removedDuringCall) << "the hook was taken away while a call of it was under way";
    // With the hook gone this post is queued instead: calls stays at 1 and the pump runs exactly
    // this one.
    PostToUiThread([] {});
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(PumpUiQueue(), 1);
}

TEST(UiThread, PumpWaitsForAPostFromAnotherThread)
{
    PumpUiQueue();
    std::atomic<bool> ran{false};
    std::thread t([&] { PostToUiThread([&] { ran = true; }); });
    // PumpUiQueueUntil waits for and runs calls posted from other threads until the condition
    // holds or 30000 ms pass, returning whether it held.
    EXPECT_TRUE(PumpUiQueueUntil([&] { return ran.load(); }, 30000));
    t.join();
}
