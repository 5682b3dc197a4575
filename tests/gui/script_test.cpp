// Scripts driving the program on the shipped library: the render and the
// exports in order, halting during a render, quitting from a script,
// opening documents, the alerts of the interpreter, and the shipped sample
// script in an install that lies elsewhere than the tree that built it.
#include <gtest/gtest.h>

#include <QAction>
#include <QTimer>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "app/brapp.h"
#include "app/cmdids.h"
#include "document/doc.h"
#include "forms/roeditor.h"
#include "mainwnd/logwnd.h"
#include "mainwnd/mainfrm.h"
#include "platform/gui/idle.h"
#include "tests/gui/guitest.h"

namespace fs = std::filesystem;
using guitest::WaitFor;

namespace {

// The program started on the shipped library with its marble sample, a
// small render, and export destinations in a scratch folder.
class ScriptTest : public guitest::ShippedProgramTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ShippedProgramTest::SetUp());
        ExportToScratch();
    }

    std::string Write(const std::string& name, const std::string& text)
    {
        std::string path = m_scratch.root + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // A program that appends its argument count and arguments to `out`.
    std::string Recorder(const std::string& out)
    {
        std::string path = Write("rec.sh", "#!/bin/sh\necho \"$#:$*\" >> \"" + out + "\"\n");
        ::chmod(path.c_str(), 0755);
        return path;
    }
};

TEST_F(ScriptTest, RenderThenExportOnOneLine)
{
    std::string script = Write("r.brx", "form render render;form export all\n");
    theApp.RunScript(script);
    EXPECT_FALSE(theApp.IsScriptRunning());
    // The export started only after the render had ended.
    ASSERT_TRUE(WaitFor([&] { return Log().find("outfling: marble: export done") != std::string::npos; }, 30000))
        << Log();
    std::string log = Log();
    std::size_t rendered = log.find("shotcall: marble [1] done");
    std::size_t exported = log.find("outfling: marble");
    ASSERT_NE(rendered, std::string::npos) << log;
    EXPECT_LT(rendered, exported) << log;
    EXPECT_TRUE(fs::exists(m_out + "/marble" + theApp.GetShaderSourceExt()));
    EXPECT_TRUE(m_prog->capture.boxes.empty());
}

TEST_F(ScriptTest, HaltScriptDuringTheRenderStopsItAndTheScript)
{
    BigRender();
    std::string args = m_scratch.root + "/args.txt";
    std::string script = Write("h.brx", "form render render\nform system " + Recorder(args) + "\n");
    bool killFileAtHalt = false;
    // The user chooses File / Halt Script while the render runs.
    When([&] { return theApp.IsJobRunning() && Log().find("shotcall: rendering") != std::string::npos; },
         [&] {
             QAction* halt = m_frame->FindAction(ID_FILE_HALT_SCRIPT);
             m_frame->UpdateCommandUi();
             ASSERT_TRUE(halt && halt->isEnabled());
             const std::set<int> jobs = brtest::RunningJobs();
             halt->trigger();
             killFileAtHalt = !jobs.empty();
             for (int id : jobs)
                 killFileAtHalt = killFileAtHalt && fs::exists(theApp.GetKillFileName(id));
         });
    theApp.RunScript(script);
    EXPECT_TRUE(killFileAtHalt);
    EXPECT_FALSE(theApp.IsScriptRunning());
    EXPECT_FALSE(theApp.IsJobRunning());
    EXPECT_FALSE(fs::exists(args)) << "no statement ran after the halt";
    EXPECT_TRUE(WaitFor([&] { return Log().find("shotcall: marble [1] stopped") != std::string::npos; }, 30000))
        << Log();
}

TEST_F(ScriptTest, ExitAsksAboutTheRunningScriptAndClosesOnYes)
{
    std::string args = m_scratch.root + "/args.txt";
    std::string script = Write("x.brx", "form exit # bye\nform system " + Recorder(args) + " extra\n");
    m_prog->capture.answer = IDNO;
    theApp.RunScript(script);
    ASSERT_EQ(m_prog->capture.boxes.size(), 1u);
    EXPECT_EQ(m_prog->capture.boxes[0].text, "Running script.  Quit anyway?");
    EXPECT_FALSE(m_frame->IsClosed());
    // Refused: the script goes on, and runs the recorder alone.
    EXPECT_EQ(brtest::ReadFile(args), "0:\n");

    fs::remove(args);
    m_prog->capture.boxes.clear();
    m_prog->capture.answer = IDYES;
    theApp.RunScript(script);
    ASSERT_GE(m_prog->capture.boxes.size(), 1u);
    EXPECT_EQ(m_prog->capture.boxes[0].text, "Running script.  Quit anyway?");
    EXPECT_TRUE(m_frame->IsClosed());
    EXPECT_EQ(m_prog->quitCode, 0);
    EXPECT_FALSE(theApp.IsScriptRunning());
    EXPECT_FALSE(fs::exists(args)) << "the halted script read no further";
}

TEST_F(ScriptTest, LoadDocumentHideFormAndUnknownWords)
{
    std::string other = m_scratch.root + "/tiles.brd";
    fs::copy_file(std::string(BRINDLE_BUILD_DIR) + "/dudi/samples/tiles.brd", other);
    g_renderOptionsEditor->show();
    std::string script = Write("l.brx", "form roe hide\nform loadbrnd " + other + "\nform render\n");
    theApp.RunScript(script);
    EXPECT_FALSE(g_renderOptionsEditor->isVisible());
    ASSERT_NE(theApp.GetActiveDoc(), nullptr);
    EXPECT_EQ(theApp.GetActiveDoc()->GetPathName(), other);
    std::string log = Log();
    EXPECT_NE(log.find("opened " + other + " at "), std::string::npos) << log;
    std::size_t unknown = log.find("unknown action: form render ");
    ASSERT_NE(unknown, std::string::npos) << log;
    EXPECT_TRUE(log.compare(unknown + 28, 1, "\n") == 0 || log.compare(unknown + 28, 1, "\r") == 0) << log;
}

TEST_F(ScriptTest, InterpreterAlertsShowAtIdleTime)
{
    // A missing file.
    std::string missing = m_scratch.root + "/missing.brx";
    theApp.RunScript(missing);
    ASSERT_TRUE(WaitFor([&] { return !m_prog->capture.boxes.empty(); }, 30000));
    EXPECT_EQ(m_prog->capture.boxes[0].text, missing + ": No such file or directory\n");
    EXPECT_EQ(m_prog->capture.boxes[0].caption, "Alert");

    // A second script while one waits for its render: the alert shows
    // during the wait, and the first script goes on. The render lasts until
    // the alert has shown; then the user stops it.
    m_prog->capture.boxes.clear();
    BigRender();
    const std::string args = m_scratch.root + "/args.txt";
    std::string second = Write("second.brx", "form exit\n");
    std::string first = Write("first.brx", "form render render\nform system " + Recorder(args) + "\n");
    bool renderingAtAlert = false;
    When([] { return theApp.IsJobRunning(); }, [&] { theApp.RunScript(second); });
    When([&] { return !m_prog->capture.boxes.empty(); },
         [&] {
             renderingAtAlert = theApp.IsJobRunning();
             m_frame->OnStopRender();
         });
    theApp.RunScript(first);
    ASSERT_EQ(m_prog->capture.boxes.size(), 1u);
    EXPECT_EQ(m_prog->capture.boxes[0].text, "script already running");
    EXPECT_TRUE(renderingAtAlert);
    EXPECT_FALSE(m_frame->IsClosed());
    EXPECT_FALSE(theApp.IsScriptRunning());
    EXPECT_EQ(brtest::ReadFile(args), "0:\n") << "the first script went on after its render";
}

TEST_F(ScriptTest, CompiledShaderExportTakesTheChosenFile)
{
    std::string chosen = m_out + "/chosen.dso";
    std::string offered;
    m_frame->m_pipeline.m_chooseFile = [&](std::string& path) {
        offered = path;
        path = chosen;
        return true;
    };
    std::string script = Write("c.brx", "form export compiledShader\n");
    theApp.RunScript(script);
    EXPECT_EQ(offered, m_out + "/");
    ASSERT_TRUE(WaitFor([&] { return Log().find("outfling: marble: export done") != std::string::npos; }, 30000))
        << Log();
    EXPECT_TRUE(fs::exists(chosen)) << Log();
    EXPECT_FALSE(fs::exists(m_out + "/marble" + theApp.GetShaderSourceExt()));
}

// The shipped script holds no path of the machine that built it: in a copy
// of the install in another folder, with Brindle started there, it opens
// that install's sample, renders it and exports it there.
TEST(ShippedScript, RenderMarbleRunsInACopiedInstall)
{
    guitest::App();
    brtest::TempDir dir;
    const std::string install = dir.File("elsewhere");
    const std::string tmp = dir.File("tmp");
    const std::string home = dir.File("home");
    for (const std::string& d : {install, tmp, home})
        fs::create_directories(d);
    fs::copy(std::string(BRINDLE_BUILD_DIR) + "/dudi", install + "/dudi", fs::copy_options::recursive);
    const std::string script = install + "/dudi/samples/render_marble.brx";
    const std::string text = brtest::ReadFile(script);
    EXPECT_EQ(text.find(BRINDLE_BUILD_DIR), std::string::npos) << text;
    EXPECT_EQ(text.find(BRINDLE_SOURCE_DIR), std::string::npos) << text;

    const fs::path oldCwd = fs::current_path();
    fs::current_path(install);
    struct Back {
        fs::path dir;
        ~Back() { fs::current_path(dir); }
    } back{oldCwd};
    guitest::Program prog(install, "dudi", {}, tmp, home);
    ASSERT_TRUE(prog.started);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(prog.Frame(), 30000));
    theApp.RunScript(script);

    ASSERT_NE(theApp.GetActiveDoc(), nullptr);
    EXPECT_EQ(theApp.GetActiveDoc()->GetPathName(), install + "/dudi/samples/marble.brd");
    const std::string log = g_logWnd ? g_logWnd->GetText() : std::string();
    EXPECT_NE(log.find("shotcall: marble [1] done"), std::string::npos) << log;
    EXPECT_TRUE(fs::is_regular_file(theApp.GetWorkDir() + "/marble.1.sgi")) << log;
    EXPECT_TRUE(WaitFor([&] { return fs::is_regular_file(install + "/marble" + theApp.GetShaderSourceExt()); },
                        30000))
        << log;
    EXPECT_TRUE(prog.capture.boxes.empty());
    EXPECT_TRUE(prog.Quit(IDNO));
}

} // namespace
