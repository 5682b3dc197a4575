// A signal that asks the program to end (SIGTERM, SIGHUP, SIGINT) while a
// dialog or a nested wait is open ends it as Exit does, without questions:
// exit status 0, no work directory left, the placements of the windows the
// run showed kept.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/childprogram.h"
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

        std::vector<std::string> env = {"HOME=" + home, "XDG_CONFIG_HOME=" + home, "BRND_TMPDIR=" + tmp,
                                        "BRND_DIR=" + kBuild};
        if (c.display)
            env.push_back(c.display);
        brtest::ChildProgram prog(kBuild + "/bin/brindle_dialogprogram", {c.kind, marker, doc}, env);
        ASSERT_TRUE(prog.Started());

        // The dialog is up (or the program ended before it came).
        const bool up = PollFor([&] { return fs::exists(marker) || prog.Ended(); }, 120000);
        EXPECT_TRUE(up && !prog.Ended()) << "the dialog did not come up";
        prog.Signal(c.signal);
        if (!prog.WaitForEnd(60000)) {
            prog.Kill();
            ADD_FAILURE() << "the program did not end";
            continue;
        }
        const int status = prog.Status();
        const pid_t pid = prog.Pid();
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
