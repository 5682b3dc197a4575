// A signal that asks the program to end (SIGTERM, SIGHUP, SIGINT) while a
// dialog or a nested wait is open ends it as Exit does, without questions:
// exit status 0, no work directory left, the placements of the windows the
// run showed kept.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/testutil.h"

namespace fs = std::filesystem;

namespace {

const std::string kBuild = BRINDLE_BUILD_DIR;

using brtest::PollFor;

struct Case {
    const char* kind;
    int signal;
    const char* display = nullptr; // an environment line that changes the display
};

TEST(EndSignals, ASignalWhileADialogIsOpenEndsTheProgramAsExitDoes)
{
    const Case cases[] = {
        {"savelog", SIGTERM}, {"saveas", SIGHUP},    {"open", SIGINT},          {"question", SIGTERM},
        {"about", SIGHUP},    {"customize", SIGINT}, {"colorpicker", SIGTERM}, {"script", SIGTERM},
        // A display without OpenGL: the desk and the colour wheel stay blank,
        // everything else works.
        {"colorpicker", SIGTERM, "QT_XCB_GL_INTEGRATION=none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " signal " + std::to_string(c.signal) + (c.display ? c.display : ""));
        brtest::TempDir dir;
        const std::string tmp = dir.File("tmp");
        const std::string home = dir.File("home");
        fs::create_directories(tmp);
        fs::create_directories(home);
        const std::string doc = dir.File("marble.brd");
        fs::copy_file(kBuild + "/dudi/samples/marble.brd", doc);
        const std::string marker = dir.File("up");

        std::vector<std::string> env = brtest::ChildEnvironment(
            {"HOME=" + home, "XDG_CONFIG_HOME=" + home, "BRND_TMPDIR=" + tmp, "BRND_DIR=" + kBuild});
        if (c.display)
            env.push_back(c.display);
        std::vector<char*> envp = brtest::EnvPointers(env);

        const std::string exe = kBuild + "/bin/brindle_dialogprogram";
        std::string kind = c.kind;
        std::string markerArg = marker;
        std::string docArg = doc;
        char* argv[] = {const_cast<char*>(exe.c_str()), kind.data(), markerArg.data(), docArg.data(), nullptr};
        pid_t pid = -1;
        ASSERT_EQ(::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()), 0);

        int status = 0;
        bool ended = false;
        auto reaped = [&] {
            if (!ended && ::waitpid(pid, &status, WNOHANG) == pid)
                ended = true;
            return ended;
        };
        // The dialog is up (or the program ended before it came).
        const bool up = PollFor([&] { return fs::exists(marker) || reaped(); }, 120000);
        EXPECT_TRUE(up && !ended) << "the dialog did not come up";
        if (!ended)
            ::kill(pid, c.signal);
        if (!PollFor(reaped, 60000)) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ADD_FAILURE() << "the program did not end";
            continue;
        }
        if (!WIFEXITED(status)) {
            ADD_FAILURE() << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
            continue;
        }
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_FALSE(fs::exists(tmp + "/brnd." + std::to_string(pid)));
        EXPECT_TRUE(fs::is_empty(tmp));
        const std::string profile = brtest::ReadFile(home + "/Marrowfield/Brindle.ini");
        EXPECT_NE(profile.find("MainWindow.x="), std::string::npos) << profile;
        // The Log keeps a placement only when the run showed it.
        const bool logShown = std::string(c.kind) == "savelog";
        EXPECT_EQ(profile.find("Log.visible=") != std::string::npos, logShown) << profile;
    }
}

} // namespace
