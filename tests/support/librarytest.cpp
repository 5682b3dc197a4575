// The renderer library set-ups of the document and shader command tests.
// Kept apart from
// testutil.cpp so that only test programs that use it link the document and
// code generation layers through it.
#include "tests/support/testutil.h"

#include "app/brapp.h"
#include "document/doc.h"
#include "opmodel/opmenu.h"
#include "platform/env.h"
#include "platform/uithread.h"

namespace brtest {

// ClearAlert before the parse means the returned text comes only from this brnd.def. The op menu
// is reloaded after the alert has been read.
std::string LoadLibrary(const std::string& installDir, const std::string& lib)
{
    ResetApp(installDir, lib);
    theApp.m_menuDirs = {"menu"};
    theApp.ResetDataTypes();
    theApp.ClearAlert();
    theApp.ParseSettingsFile(CBrApp::m_libPath + "/brnd.def");
    std::string alert = theApp.GetAlertText();
    theApp.ReloadOpMenu();
    return alert;
}

std::string UseDocumentLibrary(const TempDir& tmp)
{
    // Uses the document fixture's lib with the menu folder and a fixed version, and returns the
    // work folder that UseWorkDir gives.
    ResetApp(Fixture("document"), "lib");
    std::string work = UseWorkDir(tmp);
    theApp.m_menuDirs = {"menu"};
    theApp.m_version = "1.0.0.1";
    theApp.ReloadOpMenu();
    return work;
}

LibraryTest::LibraryTest() = default;
LibraryTest::~LibraryTest() = default;

void LibraryTest::StartLibrary(const std::string& installDir, const std::string& lib)
{
    // Runs what is still queued on the UI thread before the app is reset and the library loaded.
    PumpUiQueue();
    m_settingsAlert = LoadLibrary(installDir, lib);
    CBrApp::m_workDir = m_work.Path();
    CEnvTable& env = ProcessEnv();
    env.Set("HOME", m_home.Path());
    env.Set("BRND_WORKDIR", m_work.Path());
    env.Set("BRND_RENOPTS", m_work.File("render_options"));
    // These hooks capture this, so they hold only while the test object lives; TearDown clears the
    // active-document hook before the document goes.
    theApp.m_activeDocHook = [this] { return m_doc.get(); };
    m_pipe.m_editFile = [this](const std::string& p) { m_edited.push_back(p); };
    m_pipe.m_addHistoryEntry = [this](const std::string& e) { m_history.push_back(e); };
}

void LibraryTest::TearDown()
{
    // Jobs are killed and waited for before the document hook is cleared and the document freed,
    // so no job is left using them.
    theApp.KillJobs();
    WaitForJobs();
    theApp.m_activeDocHook = nullptr;
    m_doc.reset();
    theOpMenu.Clear();
    theApp.ClearAlert();
    ResetApp();
}

bool LibraryTest::WaitForJobs()
{
    bool ok = PumpUiQueueUntil([] { return !theApp.IsJobRunning(); }, 60000);
    PumpUiQueue();
    return ok;
}

} // namespace brtest
