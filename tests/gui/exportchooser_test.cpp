// The single exports' chooser in a process of its own: its first dialog,
// on a fresh profile, opens in the folder of the export path (a relative
// one taken from the folder the program was started in) with the file name
// in its name field, and Enter there writes the export into that folder,
// whatever the file dialog remembers from other runs and whichever dialog
// the desktop's platform theme would offer.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/childprogram.h"
#include "tests/support/testutil.h"

namespace fs = std::filesystem;

namespace {

const std::string kBuild = BRINDLE_BUILD_DIR;

using brtest::PollFor;

TEST(SingleExportChooser, TheFirstOfAProcessOpensInTheExportPathsFolder)
{
    brtest::TempDir dir;
    const std::string home = dir.File("home");
    const std::string start = home + "/work";   // where the program starts, the document beside it
    const std::string tmp = dir.File("tmp");
    for (const std::string& d : {start, home, tmp})
        fs::create_directories(d);
    fs::copy_file(kBuild + "/dudi/samples/marble.brd", start + "/marble.brd");
    const std::string marker = dir.File("up");
    // What Qt's file dialog remembers between runs points elsewhere.
    brtest::WriteFile(home + "/QtProject.conf",
                      "[FileDialog]\nlastVisited=file://" + home + "\nhistory=file://" + home + "\n");

    brtest::ChildProgram prog(kBuild + "/bin/brindle_dialogprogram", {"exportsource", marker, "marble.brd"},
                              {"HOME=" + home, "XDG_CONFIG_HOME=" + home, "BRND_TMPDIR=" + tmp, "BRND_DIR=" + kBuild,
                               // A desktop whose theme offers its own file dialogs (GNOME's).
                               "QT_QPA_PLATFORMTHEME=gtk3", "GSETTINGS_BACKEND=memory"},
                              {start, ""});
    ASSERT_TRUE(prog.Started());
    auto reaped = [&] { return prog.Ended(); };
    // The chooser is up: the marker names the folder it shows and what its
    // name field holds (a line each).
    std::string shown;
    PollFor([&] {
        shown = brtest::Exists(marker) ? brtest::ReadFile(marker) : std::string();
        return std::count(shown.begin(), shown.end(), '\n') == 2 || reaped();
    }, 120000);
    EXPECT_FALSE(prog.Ended()) << "the program ended before its chooser came up";
    EXPECT_EQ(shown, start + "\nmarble.dsl\n");
    // Enter took the name the chooser was given: the export lands in the
    // start folder, and nothing in the home folder.
    const std::string exported = start + "/marble.dsl";
    EXPECT_TRUE(PollFor([&] { return fs::is_regular_file(exported) || reaped(); }, 120000) && !prog.Ended())
        << exported << " was not written";
    EXPECT_FALSE(fs::exists(home + "/marble.dsl"));

    prog.Signal(SIGTERM);
    if (!prog.WaitForEnd(60000)) {
        prog.Kill();
        ADD_FAILURE() << "the program did not end";
    }
}

} // namespace
