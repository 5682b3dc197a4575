// The brindle executable with a library tool that writes without end (its
// render tool becomes `yes`): F1 starts it, and the program stays itself.
// Its output waits for the Log within a bound, so while the tool writes
// twice the allowance below, the program's resident memory (the system's
// own peak of it, not samples) never grows by more than 64 MiB over what it
// was when the tool started; the window takes keys all along, so Stop
// Render (F4) ends the tool; and with the tool started again, SIGTERM ends
// the program as it promises: whatever its jobs do, it waits for them no
// more than 2 s. It is measured as the time from the signal to the end less
// the time the program's main thread waited for a processor meanwhile: the
// time a busy machine takes from it does not count against it, the time it
// works or waits does.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/gui/xclient.h"
#include "tests/support/childprogram.h"
#include "tests/support/testutil.h"

namespace fs = std::filesystem;
using brtest::PollFor;

namespace {

constexpr std::uint32_t kF1 = 0xffbe;
constexpr std::uint32_t kF4 = 0xffc1;

// How much more resident memory the program may take while the tool writes.
constexpr long kAllowanceKiB = 64 * 1024;

// The peak resident memory of process `pid` in KiB as the system records
// it, 0 once it is gone.
long PeakResidentKiB(pid_t pid)
{
    const std::string status = brtest::ReadFile("/proc/" + std::to_string(pid) + "/status");
    const std::size_t at = status.find("VmHWM:");
    return at == std::string::npos ? 0 : std::strtol(status.c_str() + at + 6, nullptr, 10);
}

// Sets the system's record of the peak resident memory of `pid` back to
// what it holds now.
bool ResetPeakMemory(pid_t pid)
{
    std::ofstream out("/proc/" + std::to_string(pid) + "/clear_refs");
    out << "5";
    out.flush();
    return static_cast<bool>(out);
}

// The children of `parent` named `name` that have not ended.
std::vector<pid_t> LiveChildren(pid_t parent, const std::string& name)
{
    std::vector<pid_t> out;
    for (const brtest::ProcStat& p : brtest::AllProcesses())
        if (p.ppid == parent && p.state != 'Z' && p.name == name)
            out.push_back(p.pid);
    return out;
}

// How long the main thread of `pid` has run and has waited for a processor
// while it could have run, in seconds (/proc/PID/schedstat, kept while the
// ended process is not yet reaped); `known` is false where the system does
// not count them.
struct CpuTimes {
    double running = 0;
    double waitingForCpu = 0;
    bool known = false;
};

CpuTimes MainThreadCpuTimes(pid_t pid)
{
    const std::string text = brtest::ReadFile("/proc/" + std::to_string(pid) + "/schedstat");
    unsigned long long run = 0, delay = 0;
    CpuTimes t;
    if (std::sscanf(text.c_str(), "%llu %llu", &run, &delay) == 2 && run) {
        t.running = run / 1e9;
        t.waitingForCpu = delay / 1e9;
        t.known = true;
    }
    return t;
}

TEST(FloodingTool, TheProgramStaysBoundedTakesKeysAndEndsOnSigterm)
{
    brtest::TempDir dir;
    const std::string home = dir.File("home");
    const std::string tmp = dir.File("tmp");
    fs::create_directories(home);
    fs::create_directories(tmp);
    const std::string doc = dir.File("spot.brd");
    fs::copy_file(brtest::Fixture("pipeline/spot.brd"), doc);
    const std::string lib = brtest::Fixture("pipeline");
    const std::string errFile = dir.File("stderr.txt");
    brtest::ChildProgram prog(std::string(BRINDLE_BUILD_DIR) + "/bin/brindle", {doc},
                              {"HOME=" + home, "XDG_CONFIG_HOME=" + home, "BRND_TMPDIR=" + tmp, "BRND_DIR=" + lib,
                               "BRND_LIB=" + lib + "/plib", "PIPE_SHOTCALL_ENDLESS=1"},
                              {"", errFile});
    ASSERT_TRUE(prog.Started());
    const pid_t pid = prog.Pid();

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c)) << "no X display";
    struct Disconnect {
        xcb_connection_t* c;
        ~Disconnect() { xcb_disconnect(c); }
    } disconnect{c};
    // The main window, titled after the document.
    xcb_window_t mainWnd = 0;
    ASSERT_TRUE(PollFor([&] {
        auto shown = xclient::ShownWindows(c, pid, [](const std::string& t) { return t.rfind("spot.brd", 0) == 0; });
        if (!shown.empty())
            mainWnd = shown[0];
        return mainWnd || prog.Ended();
    }, 120000) && mainWnd) << brtest::ReadFile(errFile);

    // Presses `key` until `done` (the first presses may come while the
    // program starts up and does not take them yet).
    auto pressUntil = [&](std::uint32_t key, const std::function<bool()>& done) {
        return PollFor([&] {
            if (done() || prog.Ended())
                return true;
            EXPECT_TRUE(xclient::PressKey(c, mainWnd, key));
            return PollFor(done, 3000);
        }, 120000) && !prog.Ended();
    };
    std::vector<pid_t> tools;
    auto toolRuns = [&] { return !(tools = LiveChildren(pid, "yes")).empty(); };
    ASSERT_TRUE(pressUntil(kF1, toolRuns)) << brtest::ReadFile(errFile);

    // The tool writes all the while: watched until it has written twice the
    // allowance (the Log takes it in at its own pace).
    ASSERT_EQ(tools.size(), 1u);
    const pid_t tool = tools[0];
    ASSERT_TRUE(ResetPeakMemory(pid));
    const long startKiB = PeakResidentKiB(pid);
    const long long startWritten = brtest::WrittenBytes(tool);
    ASSERT_GE(startWritten, 0);
    long long written = 0;
    EXPECT_TRUE(PollFor([&] {
        const long long now = brtest::WrittenBytes(tool);
        written = now < 0 ? -1 : now - startWritten;
        return written < 0 || written >= 2LL * kAllowanceKiB * 1024 || prog.Ended();
    }, 600000)) << "the tool wrote " << written << " bytes";
    const long peakKiB = PeakResidentKiB(pid);
    ASSERT_FALSE(prog.Ended()) << brtest::ReadFile(errFile);
    EXPECT_GE(written, 2LL * kAllowanceKiB * 1024) << "the tool ended";
    EXPECT_TRUE(toolRuns());
    EXPECT_LT(peakKiB - startKiB, kAllowanceKiB) << "from " << startKiB << " KiB to " << peakKiB << " KiB";

    // Stop Render: the tool heeds no kill file and is ended.
    const std::vector<pid_t> stopped = tools;
    ASSERT_TRUE(pressUntil(kF4, [&] {
        const std::vector<pid_t> live = LiveChildren(pid, "yes");
        return std::none_of(stopped.begin(), stopped.end(),
                            [&](pid_t t) { return std::count(live.begin(), live.end(), t) != 0; });
    }));

    // Started again, the tool is going when SIGTERM comes.
    ASSERT_TRUE(pressUntil(kF1, toolRuns));
    const std::vector<pid_t> last = tools;
    struct PidFd {
        int fd;
        ~PidFd()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } pidfd{static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))};
    ASSERT_GE(pidfd.fd, 0);
    const CpuTimes before = MainThreadCpuTimes(pid);
    const auto signalled = std::chrono::steady_clock::now();
    prog.Signal(SIGTERM);
    // Its end, seen at once (the process is kept for its times until it is
    // reaped below); the limit is for a program that never ends.
    pollfd ended = {pidfd.fd, POLLIN, 0};
    ASSERT_EQ(::poll(&ended, 1, 120000), 1) << "the program did not end";
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
    const CpuTimes after = MainThreadCpuTimes(pid);
    double ownTime = took;
    if (before.known && after.known)
        ownTime -= after.waitingForCpu - before.waitingForCpu;
    EXPECT_LT(ownTime, 2.0) << "ended " << took << " s after SIGTERM, of which it ran "
                            << after.running - before.running << " s and waited for a processor "
                            << after.waitingForCpu - before.waitingForCpu << " s";
    ASSERT_TRUE(prog.WaitForEnd(60000));
    ASSERT_TRUE(WIFEXITED(prog.Status())) << brtest::ReadFile(errFile);
    EXPECT_EQ(WEXITSTATUS(prog.Status()), 0);
    for (pid_t t : last)
        EXPECT_FALSE(fs::exists("/proc/" + std::to_string(t))) << t;
    EXPECT_TRUE(fs::is_empty(tmp));
}

} // namespace
