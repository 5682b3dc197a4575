// The brindle executable itself, started as a user starts it: on a document
// that does not exist, its message box is answered through the X server the
// test runs under, and the program must end with status 1 and leave no work
// directory behind; closed at once, it leaves the placements of the tool
// windows it never showed as they were, so the next run opens them over the
// desk and not over the menus.
#include <gtest/gtest.h>

#include <QMenuBar>
#include <QSettings>
#include <QToolBar>

#include <sys/wait.h>
#include <xcb/xcb.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/brapp.h"
#include "args/argeditor.h"
#include "forms/roeditor.h"
#include "mainwnd/exportoptions.h"
#include "mainwnd/helpeditor.h"
#include "mainwnd/logwnd.h"
#include "mainwnd/mainfrm.h"
#include "mainwnd/optoolbar.h"
#include "mainwnd/toolwnds.h"
#include "platform/gui/framework.h"
#include "tests/gui/guitest.h"
#include "tests/gui/xclient.h"
#include "tests/support/childprogram.h"
#include "tests/support/testutil.h"

namespace fs = std::filesystem;
using xclient::AskToClose;
using xclient::ShownWindows;

namespace {

// Asks every shown window of `prog` whose title `matches` to close, as they
// come, until the program ends or `seconds` pass; a program still running
// then is killed. TRUE when it ended by itself; `seen` (when given) tells
// whether any such window was shown.
bool CloseUntilEnded(brtest::ChildProgram& prog, const std::function<bool(const std::string&)>& matches,
                     int seconds, bool* seen = nullptr)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    EXPECT_FALSE(xcb_connection_has_error(c)) << "no X display";
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!xcb_connection_has_error(c) && std::chrono::steady_clock::now() < until && !prog.Ended()) {
        for (xcb_window_t w : ShownWindows(c, prog.Pid(), matches)) {
            if (seen)
                *seen = true;
            AskToClose(c, w);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    xcb_disconnect(c);
    const bool ended = prog.Ended();
    prog.Kill();
    return ended;
}

TEST(BrindleExecutable, AMissingDocumentEndsWithStatusOneAndNoWorkDirectory)
{
    brtest::TempDir dir;
    const std::string tmp = dir.File("tmp");
    fs::create_directories(tmp);
    fs::create_directories(dir.File("home"));
    const std::string missing = dir.File("marbel.brd");

    // The test's own environment with a private home, temporary folder and
    // profile; the install directory is the build tree (the default).
    const std::string errFile = dir.File("stderr.txt");
    brtest::ChildProgram prog(std::string(BRINDLE_BUILD_DIR) + "/bin/brindle", {missing},
                              {"HOME=" + dir.File("home"), "XDG_CONFIG_HOME=" + dir.File("home"), "BRND_TMPDIR=" + tmp},
                              {"", errFile});
    ASSERT_TRUE(prog.Started());

    // The program shows its message box ("Brindle") and waits; closing it
    // ends the program.
    bool boxSeen = false;
    const bool ended = CloseUntilEnded(prog, [](const std::string& title) { return title == "Brindle"; }, 60, &boxSeen);
    ASSERT_TRUE(ended) << brtest::ReadFile(errFile);
    EXPECT_TRUE(boxSeen);
    ASSERT_TRUE(WIFEXITED(prog.Status()));
    EXPECT_EQ(WEXITSTATUS(prog.Status()), 1);
    EXPECT_FALSE(fs::exists(tmp + "/brnd." + std::to_string(prog.Pid())));
    EXPECT_TRUE(fs::is_empty(tmp));
}

const char* const kToolPlacements[] = {"RenderHistory",       "BoxFinder",  "MenuFinder", "ArgumentEditor",
                                       "RenderOptionsEditor", "ExportOptionsEditor", "HelpEditor", "Log"};

TEST(BrindleExecutable, ToolWindowsNotShownInARunKeepTheirPlaceForTheNext)
{
    // The profile of this test program, empty at the start of every test,
    // is the one both runs use.
    guitest::App();
    guitest::Install inst;
    const std::string profilePath = ProfilePath();
    ASSERT_EQ(profilePath.rfind(guitest::ConfigHome() + "/", 0), 0u) << profilePath;

    // The first run: started and closed at once, as with the window's close
    // button, once its main window (titled after the document) is up.
    const std::string errFile = inst.root + "/stderr.txt";
    brtest::ChildProgram first(std::string(BRINDLE_BUILD_DIR) + "/bin/brindle", {inst.sample},
                              {"HOME=" + inst.home, "XDG_CONFIG_HOME=" + guitest::ConfigHome(),
                               "BRND_TMPDIR=" + inst.tmp, "BRND_DIR=" + inst.root, "BRND_LIB=" + inst.root + "/lib"},
                              {"", errFile});
    ASSERT_TRUE(first.Started());
    const std::string docName = fs::path(inst.sample).filename().string();
    const bool ended = CloseUntilEnded(
        first, [&docName](const std::string& title) { return title.rfind(docName, 0) == 0; }, 120);
    ASSERT_TRUE(ended) << brtest::ReadFile(errFile);
    ASSERT_TRUE(WIFEXITED(first.Status()) && WEXITSTATUS(first.Status()) == 0) << brtest::ReadFile(errFile);

    // The main window's placement is kept; none of the tool windows, which
    // were never shown, has one.
    const std::string profile = brtest::ReadFile(profilePath);
    EXPECT_NE(profile.find("MainWindow.x="), std::string::npos) << profile;
    for (const char* name : kToolPlacements)
        for (const char* value : {".x=", ".y=", ".width=", ".height=", ".visible="})
            EXPECT_EQ(profile.find(std::string("\n") + name + value), std::string::npos) << name << value;

    // The second run, on that profile: every tool window opens clear of the
    // menu bar and both toolbars.
    FlushProfile();
    guitest::Program prog(inst.root, "lib", {inst.sample}, inst.tmp, inst.home);
    ASSERT_TRUE(prog.started);
    CMainFrame* f = prog.Frame();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f, 30000));
    auto screenRect = [](const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); };
    const QRect covered[] = {screenRect(f->menuBar()), screenRect(f->GetToolBar()), screenRect(g_opToolBar)};
    struct Shown {
        const char* name;
        int command;
        std::function<QWidget*()> window;
    };
    const Shown windows[] = {
        {"Log", ID_DISPLAY_LOG, [] { return g_logWnd; }},
        {"Render Options", ID_RENDER_OPTIONS, [] { return g_renderOptionsEditor; }},
        {"Argument Editor", ID_ARGUMENT_EDITOR, [] { return g_argumentEditor; }},
        {"Render History", ID_RENDER_HISTORY, [] { return g_renderHistory; }},
        {"Box Finder", ID_BOX_FINDER, [] { return g_boxFinder; }},
        {"Menu Finder", ID_MENU_FINDER, [] { return g_menuFinder; }},
        {"Export Options", ID_EXPORT_OPTIONS, [] { return g_exportOptionsEditor; }},
        {"Help Editor", ID_SHADER_HELP, [f] { return f->GetHelpEditor(); }},
    };
    for (const Shown& s : windows) {
        f->OnCommand(s.command);
        QWidget* w = s.window();
        ASSERT_NE(w, nullptr) << s.name;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 30000)) << s.name;
        for (const QRect& r : covered) {
            ASSERT_FALSE(r.isEmpty()) << s.name;
            EXPECT_FALSE(w->frameGeometry().intersects(r)) << s.name << " covers the menus or a toolbar";
        }
    }
    for (const Shown& s : windows)
        s.window()->hide();
    EXPECT_TRUE(prog.Quit(IDNO));
}

} // namespace
