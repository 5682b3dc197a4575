/*
 * Supplies the shared setup for the window tests. A single QApplication is made on first use, with
 * its profile pointed at a scratch folder for this process. A gtest listener empties that profile
 * before each test and puts the idle driver back after it. WaitFor and RunWhen pump the real event
 * loop to wait or poll. Install copies document fixtures into a scratch tree, and Program sets
 * environment variables and runs InitInstance, then undoes both when destroyed. ShippedProgramTest
 * starts a Program in SetUp and stops polls, scripts and jobs in TearDown before destroying it.
 */
#include "tests/gui/guitest.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSettings>
#include <QTimer>

#include <cstdlib>
#include <filesystem>

#include "app/brapp.h"
#include "desk/opdesk.h"
#include "document/doc.h"
#include "mainwnd/logwnd.h"
#include "mainwnd/mainfrm.h"
#include "platform/env.h"
#include "platform/gui/framework.h"
#include "platform/gui/guardedapp.h"
#include "platform/gui/idle.h"

namespace fs = std::filesystem;

namespace guitest {

namespace {

// Every window test starts on an empty profile (the window placements and
// lists an earlier test left in it are gone); after it the idle driver is
// back to the application's own handlers and the application counts as
// active only when it is, whatever the test set and however it ended.
class WindowTestReset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override
    {
        // Called first so the application and its environment exist before the profile path is
        // asked for.
        App();
        const std::string path = ProfilePath();
        // Only ever the test program's own profile.
        if (path.rfind(ConfigHome() + "/", 0) != 0)
            return;
        // Clearing and syncing writes the empty profile to disk before the test body runs.
        QSettings profile(Qs(path), QSettings::IniFormat);
        profile.clear();
        profile.sync();
    }

    void OnTestEnd(const ::testing::TestInfo&) override
    {
        CIdleDriver& idle = CIdleDriver::Instance();
        // Active-state forcing and both idle hooks are reset in every case, so a failed or aborted
        // test cannot leak its overrides into the next test.
        idle.SetForceActive(false);
        idle.SetIdleHandler([](long c) { return theApp.OnIdle(c); });
        idle.SetIsIdleMessage([](int kind) { return theApp.IsIdleMessage(kind); });
    }
};

// Runs at static initialisation, so the listener is registered before any test starts; gtest takes
// ownership of the appended listener.
const bool s_idleReset = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new WindowTestReset);
    return true;
}();

} // namespace

std::string ConfigHome()
{
    // Computed once per process. The pid in the name keeps test programs running side by side
    // apart, and remove_all drops anything left by an earlier process with the same pid.
    static std::string dir = [] {
        fs::path p = fs::path(BRINDLE_BUILD_DIR) / "scratch" / ("gui-config-" + std::to_string(::getpid()));
        fs::remove_all(p);
        fs::create_directories(p);
        return p.string();
    }();
    return dir;
}

QApplication* App()
{
    static QApplication* app = [] {
        // The profile of the tests never touches the user's own.
        ::setenv("XDG_CONFIG_HOME", ConfigHome().c_str(), 1);
        // Kept static because QApplication holds on to argc and argv for its whole lifetime.
        static int argc = 1;
        static char arg0[] = "test_gui";
        static char* argv[] = {arg0, nullptr};
        auto* a = new BrApplication(argc, argv);
        PrepareApplication();
        return a;
    }();
    return app;
}

std::vector<std::string> FloatingOperators(const CMainFrame* frame)
{
    std::vector<std::string> names;
    // A null frame or a frame without a desk yields an empty list.
    if (frame && frame->GetOpDesk())
        for (const COpBox* box : frame->GetOpDesk()->m_floatingBoxes)
            names.push_back(box->m_name);
    return names;
}

bool WaitFor(const std::function<bool()>& cond, int limitMs)
{
    QElapsedTimer t;
    t.start();
    // A real event loop, so the loop's idle moments come as in the program.
    while (!cond()) {
        // Checked only after cond, so a cond that already holds returns true even when limitMs is
        // 0; each round blocks for up to 20 ms.
        if (t.elapsed() > limitMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

void RunWhen(QObject* owner, std::function<bool()> when, std::function<void()> fn)
{
    // Parenting the timer to owner means deleting owner also drops polls that never fired.
    auto* t = new QTimer(owner);
    t->setInterval(10);
    QObject::connect(t, &QTimer::timeout, t, [t, when = std::move(when), fn = std::move(fn)] {
        if (!when())
            return;
        // Stopped before fn runs, so a nested event loop inside fn, such as a modal dialog, cannot
        // deliver another timeout and run fn twice.
        t->stop();
        t->deleteLater();
        fn();
    });
    t->start();
}

Install::Install()
{
    root = dir.Path();
    lib = root + "/lib";
    tmp = root + "/tmp";
    home = root + "/home";
    fs::create_directories(tmp);
    fs::create_directories(home);
    fs::path src = brtest::Fixture("document/lib");
    fs::create_directories(lib + "/bin");
    fs::copy(src / "bin", lib + "/bin", fs::copy_options::recursive);
    fs::copy_file(src / "brnd.def", lib + "/brnd.def");
    // Operators in folders: two popups on the menu bar.
    fs::create_directories(lib + "/menu/0100.Patterns");
    fs::create_directories(lib + "/menu/0200.Shading");
    // The files are renumbered into the folders, so 0300.surface becomes 0200.surface under
    // Shading.
    fs::copy_file(src / "menu/0100.noise", lib + "/menu/0100.Patterns/0100.noise");
    fs::copy_file(src / "menu/0200.mix", lib + "/menu/0200.Shading/0100.mix");
    fs::copy_file(src / "menu/0300.surface", lib + "/menu/0200.Shading/0200.surface");
    sample = root + "/sample.brd";
    fs::copy_file(brtest::Fixture("document/golden.brd"), sample);
}

Program::Program(const std::string& installRoot, const std::string& libName, const std::vector<std::string>& args,
                 const std::string& tmpDir, const std::string& home,
                 const std::vector<std::pair<std::string, std::string>>& env)
    : m_appReady((App(), true)), capture(IDNO)
{
    // Each name is recorded so the destructor can remove exactly these variables.
    auto set = [this](const std::string& k, const std::string& v) {
        ::setenv(k.c_str(), v.c_str(), 1);
        m_setVars.push_back(k);
    };
    set("BRND_DIR", installRoot);
    set("BRND_LIB", installRoot + "/" + libName);
    set("BRND_TMPDIR", tmpDir);
    set("HOME", home);
    for (const auto& [k, v] : env)
        set(k, v);
    brtest::ResetApp(installRoot, libName);
    // A quit stores its exit code here instead of ending the test process.
    SetQuitHook([this](int code) { quitCode = code; });
    SetCommandLineArgs(args);
    started = theApp.InitInstance();
}

Program::~Program()
{
    if (CMainFrame* f = Frame()) {
        // Any question asked while closing is answered No.
        capture.answer = IDNO;
        if (!f->IsClosed())
            f->OnClose();
        delete f;
    }
    // Flushes the events and deferred deletions that the close posted.
    QCoreApplication::processEvents();
    SetQuitHook(nullptr);
    for (const std::string& k : m_setVars)
        ::unsetenv(k.c_str());
    // Re-read after the unsets so the next Program starts from the current environment.
    ProcessEnv().Reload();
}

CMainFrame* Program::Frame() const
{
    return GetMainFrame();
}

bool Program::Quit(int answer)
{
    capture.answer = answer;
    if (CMainFrame* f = Frame())
        f->close();
    // True when the frame is gone or reports closed, that is, the close was not refused.
    return !Frame() || Frame()->IsClosed();
}

void ShippedProgramTest::SetUp()
{
    m_pollers = std::make_unique<QObject>();
    const std::string install = BRINDLE_BUILD_DIR;
    m_sample = install + "/dudi/samples/marble.brd";
    m_prog = std::make_unique<Program>(install, "dudi", std::vector<std::string>{m_sample}, m_scratch.tmp,
                                       m_scratch.home);
    ASSERT_TRUE(m_prog->started);
    m_frame = m_prog->Frame();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame, 30000));
    ASSERT_TRUE(WaitFor([] { return theApp.m_startupDone != 0; }, 30000));
    m_doc = theApp.GetActiveDoc();
    ASSERT_NE(m_doc, nullptr);
    // A 32×24 render with 1 sample keeps every render in the tests short.
    m_doc->m_renderOptions["DUDI_RESOLUTION"] = "32 24";
    m_doc->m_renderOptions["DUDI_SAMPLES"] = "1";
    // Drops message boxes captured during startup, so a test sees only its own.
    m_prog->capture.boxes.clear();
}

void ShippedProgramTest::TearDown()
{
    // Polls are removed first so none fires while the shutdown below processes events.
    m_pollers.reset();
    theApp.HaltScript();
    theApp.KillJobs();
    WaitFor([] { return !theApp.IsJobRunning(); }, 30000);
    m_prog.reset();
}

void ShippedProgramTest::When(std::function<bool()> when, std::function<void()> fn)
{
    RunWhen(m_pollers.get(), std::move(when), std::move(fn));
}

void ShippedProgramTest::BigRender()
{
    m_doc->m_renderOptions["DUDI_RESOLUTION"] = "4000 3000";
    m_doc->m_renderOptions["DUDI_SAMPLES"] = "64";
}

std::string ShippedProgramTest::Log() const
{
    return g_logWnd ? g_logWnd->GetText() : std::string();
}

void ShippedProgramTest::ExportToScratch()
{
    m_out = m_scratch.root + "/out";
    fs::create_directories(m_out);
    CExportOptions& r = m_doc->m_exportOptions;
    // Resetting to defaults first means no export setting from the sample carries over.
    r = CExportOptions();
    r.m_shaderSourceOn = r.m_compiledShaderOn = 1;
    r.m_shaderSourcePath = r.m_compiledShaderPath = m_out + "/";
}

} // namespace guitest
