// The brindle executable with a library tool that writes without end (its
// render tool becomes `yes`): F1 starts it, and the program stays itself.
// Its output waits for the Log within a bound, so over 20 s the program's
// resident memory stays within 64 MiB of what it was when the tool
// started; the window takes keys all along, so Stop Render (F4) ends the
// tool; and with the tool started again, SIGTERM ends the program, which
// promises to end within 2 s (polled for with a generous limit, as the
// machine may be busy).
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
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

// The resident memory of process `pid` in KiB, 0 once it is gone.
long ResidentKiB(pid_t pid)
{
    const std::string status = brtest::ReadFile("/proc/" + std::to_string(pid) + "/status");
    const std::size_t at = status.find("VmRSS:");
    return at == std::string::npos ? 0 : std::strtol(status.c_str() + at + 6, nullptr, 10);
}

// The children of `parent` named `name` that have not ended.
std::vector<pid_t> LiveChildren(pid_t parent, const std::string& name)
{
    std::vector<pid_t> out;
    DIR* d = ::opendir("/proc");
    if (!d)
        return out;
    while (dirent* e = ::readdir(d)) {
        const std::string stat = brtest::ReadFile(std::string("/proc/") + e->d_name + "/stat");
        const std::size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 >= stat.size())
            continue;
        const char state = stat[close + 2];
        const long ppid = std::strtol(stat.c_str() + close + 4, nullptr, 10);
        if (ppid == parent && state != 'Z' && stat.substr(open + 1, close - open - 1) == name)
            out.push_back(static_cast<pid_t>(std::atol(e->d_name)));
    }
    ::closedir(d);
    return out;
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

    // The tool writes all the while.
    const long startKiB = ResidentKiB(pid);
    long peakKiB = startKiB;
    PollFor([&] {
        peakKiB = std::max(peakKiB, ResidentKiB(pid));
        return prog.Ended();
    }, 20000);
    ASSERT_FALSE(prog.Ended()) << brtest::ReadFile(errFile);
    EXPECT_TRUE(toolRuns());
    EXPECT_LT(peakKiB - startKiB, 64 * 1024) << "from " << startKiB << " KiB to " << peakKiB << " KiB";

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
    prog.Signal(SIGTERM);
    ASSERT_TRUE(prog.WaitForEnd(60000)) << "the program did not end";
    ASSERT_TRUE(WIFEXITED(prog.Status())) << brtest::ReadFile(errFile);
    EXPECT_EQ(WEXITSTATUS(prog.Status()), 0);
    for (pid_t t : last)
        EXPECT_FALSE(fs::exists("/proc/" + std::to_string(t))) << t;
    EXPECT_TRUE(fs::is_empty(tmp));
}

} // namespace
