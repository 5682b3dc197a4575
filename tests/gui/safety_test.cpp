// The program in a shared temporary folder (a private test folder stands in
// for it): work directories planted by others, jobs that outlive Stop Render
// or the program, termination signals, and what a failed save or Save
// Shader tells the user.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/brapp.h"
#include "document/doc.h"
#include "app/cmdids.h"
#include "mainwnd/appinit.h"
#include "mainwnd/endsignal.h"
#include "mainwnd/logwnd.h"
#include "mainwnd/mainfrm.h"
#include "platform/gui/framework.h"
#include "platform/strutil.h"
#include "tests/gui/guitest.h"

using guitest::Install;
using guitest::Program;
using guitest::WaitFor;
namespace fs = std::filesystem;

namespace {

const std::string kBuild = BRINDLE_BUILD_DIR;

bool LogHas(const std::string& text, int limitMs = 60000)
{
    return WaitFor([&] { return g_logWnd && g_logWnd->GetText().find(text) != std::string::npos; }, limitMs);
}

std::string PidDir(const std::string& tmp, int pid) { return tmp + "/brnd." + std::to_string(pid); }

// The files a render writes in its work directory (the kill file is that of
// the job started next), each planted in a folder of "another user" as a
// file of ours that must stay as it is.
std::vector<std::string> WorkFiles()
{
    return {"codegenfile", "hintfile", "render_options", "boxdef.tmp", "errors.txt",
            "kill." + std::to_string(CBrApp::s_jobCounter + 1)};
}

} // namespace

// A link, and (as root) another user's folder full of links, planted at
// "brnd.<pid>": the program loads a document, renders and quits without
// writing through any of it, in a fresh private directory that it removes.
TEST(SharedTemp, PlantedWorkDirectoryIsNeverUsed)
{
    struct Case {
        const char* name;
        bool needsRoot;
    };
    for (const Case c : {Case{"a link to our own folder", false}, Case{"another user's folder of links", true}}) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0)
            continue;
        Install scratch;
        const std::vector<std::string> workFiles = WorkFiles();
        const std::string mine = scratch.root + "/mine";
        fs::create_directories(mine);
        for (const std::string& f : workFiles)
            brtest::WriteFile(mine + "/" + f, std::string("my own ") + f);
        const std::string planted = PidDir(scratch.tmp, static_cast<int>(::getpid()));
        if (!c.needsRoot) {
            ASSERT_EQ(::symlink(mine.c_str(), planted.c_str()), 0);
        } else {
            ASSERT_EQ(::mkdir(planted.c_str(), 0777), 0);
            for (const std::string& f : workFiles)
                ASSERT_EQ(::symlink((mine + "/" + f).c_str(), (planted + "/" + f).c_str()), 0);
            ASSERT_EQ(::chmod(planted.c_str(), 0777), 0);
            ASSERT_EQ(::chown(planted.c_str(), 65534, 65534), 0);
        }

        std::string used;
        {
            Program prog(kBuild, "dudi", {kBuild + "/dudi/samples/marble.brd"}, scratch.tmp, scratch.home);
            ASSERT_TRUE(prog.started);
            used = theApp.GetWorkDir();
            ASSERT_EQ(used.rfind(planted + ".", 0), 0u) << used;
            EXPECT_EQ(prog.capture.boxes.size(), 0u);
            ASSERT_NE(g_logWnd, nullptr);
            EXPECT_NE(g_logWnd->GetText().find(used), std::string::npos) << g_logWnd->GetText();
            CBrDoc* doc = theApp.GetActiveDoc();
            ASSERT_NE(doc, nullptr);
            ASSERT_FALSE(doc->m_boxes.empty());
            doc->m_renderOptions["DUDI_RESOLUTION"] = "32 24";
            prog.Frame()->OnRenderShader();
            ASSERT_TRUE(LogHas("shotcall: marble [1] done")) << g_logWnd->GetText();
            EXPECT_TRUE(fs::exists(used + "/codegenfile"));
            ASSERT_TRUE(prog.Quit(IDNO));
        }
        EXPECT_FALSE(fs::exists(fs::symlink_status(used))) << "the fresh directory is removed";
        for (const std::string& f : workFiles)
            EXPECT_EQ(brtest::ReadFile(mine + "/" + f), std::string("my own ") + f) << f;
        EXPECT_TRUE(fs::exists(fs::symlink_status(planted))) << "what was planted is left alone";
        if (c.needsRoot) {
            for (const std::string& f : workFiles)
                EXPECT_TRUE(fs::is_symlink(planted + "/" + f)) << f;
        }
    }
}

namespace {

// The pipeline tests' library, whose render tool can be told to ignore its
// kill file (and SIGTERM) with a helper process in its group.
struct StubbornRender {
    StubbornRender()
        : prog(brtest::Fixture("pipeline"), "plib", {brtest::Fixture("pipeline/spot.brd")}, scratch.tmp,
               scratch.home, {{"PIPE_SHOTCALL_STUBBORN", "2"}})
    {
    }
    // Starts the render; the job's process group, or 0.
    int Start()
    {
        prog.Frame()->OnRenderShader();
        if (!LogHas("shotcall: helper"))
            return 0;
        std::vector<int> groups = brtest::ChildGroupLeaders();
        return groups.size() == 1 ? groups[0] : 0;
    }
    Install scratch;
    Program prog;
};

} // namespace

// Stop Render on a tool that ignores its kill file: the job stays listed
// (Stop Render on, Render It off) until it has been ended. Quitting right
// then leaves no process of the job's group and no work directory.
TEST(SharedTemp, StopRenderKeepsAStubbornJobAndQuittingEndsIt)
{
    StubbornRender r;
    ASSERT_TRUE(r.prog.started);
    CMainFrame* f = r.prog.Frame();
    f->m_multipleRenders = 0;
    const std::string work = theApp.GetWorkDir();
    ASSERT_TRUE(fs::is_directory(work));
    const int group = r.Start();
    ASSERT_GT(group, 0) << g_logWnd->GetText();
    const std::set<int> jobs = brtest::RunningJobs();
    ASSERT_EQ(jobs.size(), 1u);

    const auto stopped = std::chrono::steady_clock::now();
    f->OnStopRender();
    EXPECT_TRUE(fs::exists(theApp.GetKillFileName(*jobs.begin())));
    // The job stays listed: the tool runs on. Looked at once at the stop and
    // once a while later, while still well inside the 2 s the program gives
    // a job after its kill file (however slowly this test ran).
    auto listed = [&] {
        EXPECT_TRUE(theApp.IsJobRunning());
        EXPECT_TRUE(f->OnUpdateCommand(ID_STOP_RENDER).enabled);
        EXPECT_FALSE(f->OnUpdateCommand(ID_RENDER_IT).enabled);
        EXPECT_FALSE(brtest::LiveProcessesInGroup(group).empty());
    };
    listed();
    WaitFor([] { return false; }, 500);
    if (std::chrono::steady_clock::now() - stopped < std::chrono::milliseconds(1500))
        listed();

    ASSERT_TRUE(r.prog.Quit(IDNO));
    EXPECT_FALSE(theApp.IsJobRunning());
    EXPECT_TRUE(WaitFor([&] { return brtest::LiveProcessesInGroup(group).empty(); }, 30000));
    EXPECT_FALSE(fs::exists(work));
}

// A library tool that crashes (ends by SIGSEGV) under Render It or Export
// All is named in the Log with its signal, and the Log comes up. A render
// that Stop Render had to end by the program's own signals is no crash.
TEST(SharedTemp, ALibraryToolThatCrashesIsNamedInTheLog)
{
    Install scratch;
    Program prog(brtest::Fixture("pipeline"), "plib", {brtest::Fixture("pipeline/spot.brd")}, scratch.tmp,
                 scratch.home, {{"PIPE_SHOTCALL_SIGNAL", "SEGV"}, {"PIPE_OUTFLING_SIGNAL", "SEGV"}});
    ASSERT_TRUE(prog.started);
    ASSERT_NE(g_logWnd, nullptr);
    ASSERT_TRUE(WaitFor([] { return theApp.m_startupDone != 0; }, 30000));
    const std::string bin = brtest::Fixture("pipeline") + "/plib/bin/";
    const struct {
        const char* what;
        const char* tool;
        std::function<void()> run;
    } commands[] = {
        {"F1", "shotcall", [] { theApp.OnHotKey(VK_F1); }},
        {"Export All", "outfling", [&] { prog.Frame()->OnCommand(ID_FILE_EXPORT_ALL); }},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.what);
        g_logWnd->Clear();
        g_logWnd->hide();
        c.run();
        // The signal's name as the system gives it in the program's language.
        EXPECT_TRUE(LogHas(bin + c.tool + " ended by signal 11 (" + ::strsignal(SIGSEGV) + ")")) << g_logWnd->GetText();
        EXPECT_TRUE(WaitFor([] { return g_logWnd->isVisible(); }, 30000));
        EXPECT_TRUE(WaitFor([] { return !theApp.IsJobRunning(); }, 30000));
    }
}

TEST(SharedTemp, ARenderEndedByStopRenderIsNoCrash)
{
    Install scratch;
    // Ignores its kill file, ends on the SIGTERM that follows.
    Program prog(brtest::Fixture("pipeline"), "plib", {brtest::Fixture("pipeline/spot.brd")}, scratch.tmp,
                 scratch.home, {{"PIPE_SHOTCALL_STUBBORN", "1"}});
    ASSERT_TRUE(prog.started);
    ASSERT_TRUE(WaitFor([] { return theApp.m_startupDone != 0; }, 30000));
    g_logWnd->hide();
    prog.Frame()->OnRenderShader();
    ASSERT_TRUE(LogHas("shotcall: helper")) << g_logWnd->GetText();
    const int id = *brtest::RunningJobs().begin();
    theApp.OnHotKey(VK_F1 + 3);   // F4, Stop Render
    ASSERT_TRUE(LogHas(StrFormat("job %d did not stop; ended", id))) << g_logWnd->GetText();
    ASSERT_TRUE(WaitFor([] { return !theApp.IsJobRunning(); }, 60000));
    // Whatever the ended job still posts has arrived.
    QCoreApplication::processEvents();
    EXPECT_EQ(g_logWnd->GetText().find("ended by signal"), std::string::npos) << g_logWnd->GetText();
    EXPECT_FALSE(g_logWnd->isVisible());
}

// SIGTERM ends the program as Exit does, without asking anything: the job
// is ended, the work directory removed, the event loop told to end.
TEST(SharedTemp, SigtermEndsJobsAndRemovesTheWorkDirectory)
{
    StubbornRender r;
    ASSERT_TRUE(r.prog.started);
    InstallProgramEndSignals();
    const std::string work = theApp.GetWorkDir();
    const int group = r.Start();
    ASSERT_GT(group, 0);
    theApp.GetActiveDoc()->SetModifiedFlag(true); // would be asked about on Exit

    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_TRUE(WaitFor([&] { return r.prog.quitCode != -1; }, 30000));
    EXPECT_EQ(r.prog.quitCode, 0);
    EXPECT_TRUE(r.prog.capture.boxes.empty()) << r.prog.capture.boxes[0].text;
    EXPECT_TRUE(r.prog.Frame()->IsClosed());
    EXPECT_FALSE(theApp.IsJobRunning());
    EXPECT_TRUE(WaitFor([&] { return brtest::LiveProcessesInGroup(group).empty(); }, 30000));
    EXPECT_FALSE(fs::exists(work));
    ::signal(SIGTERM, SIG_DFL);
}

// The real program, sent SIGTERM, ends normally and leaves no work directory.
TEST(SharedTemp, TheProgramEndsCleanlyOnSigtermAndSighup)
{
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        Install scratch;
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string v = *e;
            if (v.rfind("BRND_", 0) != 0 && v.rfind("HOME=", 0) != 0 && v.rfind("TEMP=", 0) != 0)
                env.push_back(v);
        }
        env.push_back("BRND_TMPDIR=" + scratch.tmp);
        env.push_back("HOME=" + scratch.home);
        env.push_back("XDG_CONFIG_HOME=" + scratch.home + "/config");
        std::vector<char*> envp;
        for (std::string& v : env)
            envp.push_back(v.data());
        envp.push_back(nullptr);
        std::string exe = kBuild + "/bin/brindle";
        std::string doc = kBuild + "/dudi/samples/marble.brd";
        char* argv[] = {exe.data(), doc.data(), nullptr};
        pid_t pid = -1;
        ASSERT_EQ(::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()), 0);
        const std::string work = PidDir(scratch.tmp, pid);
        bool made = false;
        for (int i = 0; i < 300 && !made; ++i) {
            made = fs::is_directory(work);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // Past the start-up, with the event loop running.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ::kill(pid, sig);
        int status = 0;
        pid_t r = 0;
        for (int i = 0; i < 300 && r == 0; ++i) {
            r = ::waitpid(pid, &status, WNOHANG);
            if (r == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (r == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        ASSERT_TRUE(made);
        ASSERT_NE(r, 0) << "the program did not end";
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_FALSE(fs::exists(work));
    }
}

// A failed Save Shader gives its reason in the Log: a hidden Log is shown.
TEST(SharedTemp, FailedSaveShaderShowsTheLog)
{
    Install scratch;
    const std::string bad = scratch.root + "/bad name.brd";
    fs::copy_file(scratch.sample, bad);
    Program prog(scratch.root, "lib", {bad}, scratch.tmp, scratch.home);
    ASSERT_TRUE(prog.started);
    ASSERT_NE(g_logWnd, nullptr);
    g_logWnd->hide();
    prog.Frame()->OnRenderShader();
    EXPECT_EQ(theApp.GetAlertText(), "shader name contains whitespace characters");
    EXPECT_TRUE(g_logWnd->isVisible());
}

// Saving under a long name works; a save that fails puts the system's
// reason in the Log after its message.
TEST(SharedTemp, LongNamesSaveAndFailedSavesSayWhy)
{
    Install scratch;
    Program prog(scratch.root, "lib", {scratch.sample}, scratch.tmp, scratch.home);
    ASSERT_TRUE(prog.started);
    CBrDoc* doc = theApp.GetActiveDoc();
    ASSERT_NE(doc, nullptr);
    const std::string longName = scratch.root + "/" + std::string(250, 'n') + ".brd";
    ASSERT_TRUE(doc->DoSave(longName));
    EXPECT_TRUE(prog.capture.boxes.empty());
    EXPECT_NE(brtest::ReadFile(longName).find("brnd-version"), std::string::npos);

    const std::string nowhere = scratch.root + "/missing/doc.brd";
    EXPECT_FALSE(doc->DoSave(nowhere));
    ASSERT_EQ(prog.capture.boxes.size(), 1u);
    EXPECT_EQ(prog.capture.boxes[0].text, "Unable to save the document " + nowhere + ".");
    EXPECT_NE(g_logWnd->GetText().find(scratch.root + "/missing: No such file or directory"), std::string::npos)
        << g_logWnd->GetText();
}

// Past the file-size limit a Save As fails as any failed save: the box, the
// reason in the Log, the document still open and modified, the old file
// whole and nothing left beside it; no signal ends the program.
TEST(SharedTemp, ASavePastTheFileSizeLimitFailsAsAnyOther)
{
    Install scratch;
    const std::string path = scratch.root + "/marble.brd";
    fs::copy_file(kBuild + "/dudi/samples/marble.brd", path);
    const std::string old = brtest::ReadFile(path);
    Program prog(kBuild, "dudi", {path}, scratch.tmp, scratch.home);
    ASSERT_TRUE(prog.started);
    CBrDoc* doc = theApp.GetActiveDoc();
    ASSERT_NE(doc, nullptr);
    doc->SetModifiedFlag(true);
    std::vector<std::string> before;
    for (const auto& e : fs::directory_iterator(scratch.root))
        before.push_back(e.path().filename().string());

    struct rlimit unlimited {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &unlimited), 0);
    const struct rlimit limit = {old.size() / 2, unlimited.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    const bool saved = doc->DoSave(path);
    ::setrlimit(RLIMIT_FSIZE, &unlimited);

    EXPECT_FALSE(saved);
    ASSERT_EQ(prog.capture.boxes.size(), 1u);
    EXPECT_EQ(prog.capture.boxes[0].text, "Unable to save the document " + path + ".");
    EXPECT_NE(g_logWnd->GetText().find(path + ": " + std::strerror(EFBIG)), std::string::npos) << g_logWnd->GetText();
    EXPECT_EQ(theApp.GetActiveDoc(), doc);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(brtest::ReadFile(path), old);
    std::vector<std::string> after;
    for (const auto& e : fs::directory_iterator(scratch.root))
        after.push_back(e.path().filename().string());
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before);
}

// The marble sample open in the program, past its start-up.
struct MarbleOpen {
    Install scratch;
    Program prog{kBuild, "dudi", {kBuild + "/dudi/samples/marble.brd"}, scratch.tmp, scratch.home};
    bool Ready() const { return prog.started && g_logWnd && WaitFor([] { return theApp.m_startupDone != 0; }, 30000); }
};

struct NamedCommand {
    const char* what;
    std::function<void()> run;
};

// Runs each command with the Log cleared and hidden: the Log comes up, and
// `check` looks at what the command left, given its index.
void EachShowsTheLog(const std::vector<NamedCommand>& commands, const std::function<void(std::size_t)>& check)
{
    for (std::size_t i = 0; i < commands.size(); ++i) {
        SCOPED_TRACE(commands[i].what);
        g_logWnd->Clear();
        g_logWnd->hide();
        commands[i].run();
        EXPECT_TRUE(WaitFor([] { return g_logWnd->isVisible(); }, 60000));
        check(i);
        EXPECT_FALSE(theApp.IsJobRunning());
    }
}

// The work directory removed while the program runs (a cleaner of the
// temporary folder): Render It (F1), Export All and View Shader Source each
// say why they did nothing, in an alert and in the Log, which is shown.
TEST(SharedTemp, ARemovedWorkDirectoryIsReported)
{
    MarbleOpen open;
    ASSERT_TRUE(open.Ready());
    const std::string work = theApp.GetWorkDir();
    fs::remove_all(work);
    const std::string reason = work + "/codegenfile: No such file or directory";
    CMainFrame* frame = open.prog.Frame();
    std::vector<MessageBoxRequest>& boxes = open.prog.capture.boxes;
    boxes.clear();
    EachShowsTheLog({{"F1", [] { theApp.OnHotKey(VK_F1); }},
                     {"Export All", [&] { frame->OnCommand(ID_FILE_EXPORT_ALL); }},
                     {"View Shader Source", [&] { frame->OnCommand(ID_VIEW_SHADER_SOURCE); }}},
                    [&](std::size_t) {
                        EXPECT_TRUE(LogHas("ALERT: " + reason)) << g_logWnd->GetText();
                        ASSERT_EQ(boxes.size(), 1u);
                        EXPECT_EQ(boxes[0].text, reason);
                        boxes.clear();
                    });
    EXPECT_FALSE(fs::exists(work));
}

// The job launcher itself cannot be started: Render It (F1) and Export All
// say so in the Log, which is shown.
TEST(SharedTemp, ALauncherThatCannotStartIsReported)
{
    MarbleOpen open;
    ASSERT_TRUE(open.Ready());
    struct Restore {
        std::string launcher = theApp.GetJobLauncher();
        ~Restore() { theApp.SetJobLauncher(launcher); }
    } restore;
    theApp.SetJobLauncher("brnd_no_such_launcher");
    CMainFrame* frame = open.prog.Frame();
    const char* tools[] = {"/bin/shotcall", "/bin/outfling"};
    EachShowsTheLog({{"F1", [] { theApp.OnHotKey(VK_F1); }},
                     {"Export All", [&] { frame->OnCommand(ID_FILE_EXPORT_ALL); }}},
                    [&](std::size_t i) {
                        EXPECT_TRUE(LogHas("CreateProcess failed: \"brnd_no_such_launcher " + kBuild + "/dudi" + tools[i]))
                            << g_logWnd->GetText();
                    });
}
