// What the application object takes from the environment, the work
// directory and child environment, RemoveTree, versions and the alert funnel.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "app/brapp.h"
#include "platform/env.h"
#include "tests/support/testutil.h"

namespace {

using brtest::EnvScope;

const std::optional<std::string> kUnset = std::nullopt;

TEST(Construction, EditorCommand)
{
    const struct {
        std::optional<std::string> editor, brnd;
        std::string want;
    } cases[] = {
        {kUnset, kUnset, "xdg-open"},
        {"vi", kUnset, "vi"},
        {kUnset, "kate", "kate"},
        {"vi", "kate", "kate"},
    };
    for (const auto& c : cases) {
        EnvScope env{{"EDITOR", c.editor}, {"BRND_EDITORCMD", c.brnd}};
        theApp.ReadStartEnvironment();
        EXPECT_EQ(CBrApp::m_editorCmd, c.want);
    }
}

TEST(Construction, RendererLibraryFromBrndLib)
{
    const struct {
        std::optional<std::string> value;
        std::string name;
        bool logged;
    } cases[] = {
        {kUnset, "dudi", false},
        {"/elsewhere/libs/custom", "custom", false},
        {"D:\\libs\\custom", "custom", false},
        {"a\\b/c", "c", false},
        {"/libs/x\\custom", "custom", false},
        {"bare", "", true},
        {"/libs/", "", false},
    };
    for (const auto& c : cases) {
        EnvScope env{{"BRND_LIB", c.value}, {"BRND_DIR", std::string("/opt/brindle")}};
        std::string log;
        theApp.m_logSink = [&](const std::string& t) { log += t; };
        theApp.ReadStartEnvironment();
        theApp.m_logSink = nullptr;
        EXPECT_EQ(CBrApp::m_libName, c.name) << c.value.value_or("(unset)");
        // A library always lies directly in the install directory.
        if (!c.name.empty()) {
            EXPECT_EQ(CBrApp::m_libPath, "/opt/brindle/" + c.name);
            EXPECT_EQ(ProcessEnv().Get("BRND_LIB").value_or(""), CBrApp::m_libPath);
        } else {
            EXPECT_EQ(CBrApp::m_libPath, "");
        }
        EXPECT_EQ(log, c.logged ? "invalid BRND_LIB value: bare\r\n" : "");
    }
}

TEST(Construction, DebugAndQuietFlags)
{
    const struct {
        std::optional<std::string> value;
        int on;
    } cases[] = {{kUnset, 0}, {"", 1}, {"0", 0}, {"0yes", 0}, {"1", 1}, {"yes", 1}};
    for (const auto& c : cases) {
        EnvScope env{{"BRND_DEBUG", c.value}, {"BRND_QUIET", c.value}};
        theApp.ReadStartEnvironment();
        EXPECT_EQ(theApp.m_debugMode, c.on) << c.value.value_or("(unset)");
        EXPECT_EQ(theApp.m_quiet, c.on);
        EXPECT_EQ(theApp.GetShaderIfaceExt(), ".cus");
    }
}

TEST(Construction, InstallDirDefaultsToParentOfExecutableFolder)
{
    EnvScope env{{"BRND_DIR", kUnset}, {"BRND_LIB", kUnset}};
    theApp.ReadStartEnvironment();
    // Test programs live in <build>/bin, so the install tree is the build tree.
    EXPECT_EQ(CBrApp::m_installDir, brtest::InstallDir());
    EXPECT_EQ(CBrApp::m_libPath, brtest::InstallDir() + "/dudi");
}

TEST(SetRendererLibrary, SameNameDoesNothing)
{
    brtest::ResetApp("/inst", "dudi");
    ProcessEnv().Set("BRND_LIB", "sentinel");
    theApp.SetRendererLibrary("dudi");
    EXPECT_EQ(ProcessEnv().Get("BRND_LIB").value_or(""), "sentinel");
    theApp.SetRendererLibrary("other");
    EXPECT_EQ(CBrApp::m_libPath, "/inst/other");
    EXPECT_EQ(ProcessEnv().Get("BRND_LIB").value_or(""), "/inst/other");
    brtest::ResetApp();
}

TEST(InitEnvironment, ChildEnvironmentAndWorkDir)
{
    brtest::TempDir tmp;
    brtest::TempDir inst;
    brtest::TempDir home;
    EnvScope env{{"BRND_TMPDIR", tmp.Path() + "/t"}, {"TEMP", kUnset}, {"BRND_DIR", inst.Path()},
                 {"BRND_LIB", kUnset}, {"HOME", home.Path()}, {"EDITOR", std::string("ed")},
                 {"BRND_EDITORCMD", kUnset}, {"BRND_DEBUG", std::string("1")},
                 {"PATH", std::string("/usr/bin:/bin")}, {"COMSPEC", std::string("x")}};
    theApp.ReadStartEnvironment();
    theApp.InitEnvironment();
    const std::string work = tmp.Path() + "/t/brnd." + std::to_string(::getpid());
    EXPECT_EQ(theApp.GetWorkDir(), work);
    struct stat st;
    ASSERT_EQ(::stat(work.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(theApp.GetAlertText(), "");

    CEnvTable& e = ProcessEnv();
    EXPECT_EQ(e.Get("BRND_TMPDIR").value_or(""), tmp.Path() + "/t");
    EXPECT_EQ(e.Get("BRND_DIR").value_or(""), inst.Path());
    EXPECT_EQ(e.Get("BRND_LIB").value_or(""), inst.Path() + "/dudi");
    EXPECT_EQ(e.Get("BRND_WORKDIR").value_or(""), work);
    EXPECT_EQ(e.Get("BRND_RENOPTS").value_or(""), work + "/render_options");
    EXPECT_EQ(e.Get("BRND_EDITORCMD").value_or(""), "\"ed\"");
    EXPECT_EQ(e.Get("BRND_DEBUG").value_or(""), "1");
    EXPECT_EQ(e.Get("PATH").value_or(""), "/usr/bin:/bin");
    EXPECT_FALSE(e.Get("COMSPEC").has_value());
    EXPECT_EQ(theApp.m_menuDirs, std::vector<std::string>{"menu"});
    EXPECT_EQ(theApp.GetDocExt(), ".brd");
    // Without the setting the document folder is the current directory.
    EXPECT_EQ(CBrApp::m_docBrowserDir, ".");

    // A second start with the same process id reuses the folder quietly.
    theApp.InitEnvironment();
    EXPECT_EQ(theApp.GetAlertText(), "");
    theApp.RemoveTree(work);
}

TEST(InitEnvironment, WorkDirThatIsNotOursRaisesAlert)
{
    brtest::TempDir tmp;
    const std::string work = tmp.Path() + "/brnd." + std::to_string(::getpid());
    const struct {
        const char* name;
        std::function<void()> prepare;
    } cases[] = {
        {"a plain file", [&] { brtest::WriteFile(work, "x"); }},
        {"a link to a folder", [&] { ::mkdir((tmp.Path() + "/real").c_str(), 0700); ::symlink((tmp.Path() + "/real").c_str(), work.c_str()); }},
    };
    for (const auto& c : cases) {
        ::unlink(work.c_str());
        c.prepare();
        EnvScope env{{"BRND_TMPDIR", tmp.Path()}, {"HOME", tmp.Path()}};
        theApp.ReadStartEnvironment();
        theApp.InitEnvironment();
        EXPECT_EQ(theApp.GetAlertText(), "unable to create work directory " + work + "\n") << c.name;
    }
    ::unlink(work.c_str());
}

TEST(RemoveTree, Cases)
{
    brtest::Capture cap;
    brtest::TempDir dir;
    EXPECT_TRUE(theApp.RemoveTree(dir.File("missing")));

    dir.Write("a/f1", "1");
    dir.Write("a/b/c/f2", "2");
    EXPECT_TRUE(theApp.RemoveTree(dir.File("a")));
    EXPECT_FALSE(brtest::Exists(dir.File("a")));
    EXPECT_EQ(cap.log, "");

    // A folder whose name begins with a dot is left alone, so its parent
    // cannot go either.
    dir.Write("d/.keep/f", "x");
    EXPECT_FALSE(theApp.RemoveTree(dir.File("d")));
    EXPECT_EQ(cap.log, "unable to remove " + dir.File("d") + "\r\n");
    EXPECT_TRUE(brtest::Exists(dir.File("d/.keep/f")));
}

TEST(Version, ProductAndShort)
{
    brtest::ResetApp();
    std::string v = theApp.GetProductVersion();
    EXPECT_NE(v, "Unknown Version");
    EXPECT_EQ(v.find(' '), std::string::npos);
    EXPECT_EQ(v.find(','), std::string::npos);
    theApp.m_version = "2.1.0.3";
    EXPECT_EQ(theApp.GetShortVersion(), "2.1.0");
    theApp.m_version = "2.1";
    EXPECT_EQ(theApp.GetShortVersion(), "2.1");
}

TEST(Alerts, FunnelTexts)
{
    brtest::Capture cap;
    brtest::ResetApp();
    brtest::TempDir dir;
    std::string path = dir.Write("f.txt", "a\nb\nc\n");
    CArchive ar;
    ASSERT_TRUE(ar.OpenRead(path));
    theApp.ParseError(ar, "bad %s", "x");
    EXPECT_EQ(theApp.GetAlertText(), path + " near line 1: bad x");
    EXPECT_EQ(theApp.GetAlertFile(), path);
    std::string line;
    ar.ReadString(line);
    ar.ReadString(line);
    theApp.ParseError(ar, "%s", "100% sure");
    EXPECT_EQ(theApp.GetAlertText(), path + " near line 3: 100% sure");

    // A later Alert replaces the parse error and opens no file.
    theApp.Alert("%s", "plain %d text");
    EXPECT_EQ(theApp.GetAlertFile(), "");
    theApp.ShowPendingAlert(true);
    ASSERT_EQ(cap.boxes.size(), 1u);
    EXPECT_EQ(cap.boxes[0].caption, "Alert");
    EXPECT_EQ(cap.boxes[0].text, "plain %d text");
    EXPECT_EQ(cap.boxes[0].icon, MB_ICONERROR);
    EXPECT_EQ(cap.log, "ALERT: plain %d text\r\n");
    EXPECT_EQ(theApp.GetAlertText(), "");
    // Nothing pending: nothing shown.
    theApp.ShowPendingAlert(true);
    EXPECT_EQ(cap.boxes.size(), 1u);

    // Long messages are not cut.
    std::string big(2000, 'y');
    theApp.LogLine("%s", big.c_str());
    EXPECT_NE(cap.log.find(big + "\r\n"), std::string::npos);
    std::string before = cap.log;
    theApp.LogText("");
    EXPECT_EQ(cap.log, before);
}

// A parse error names the file by its full path, also when the file was
// opened by a path relative to the current directory.
TEST(Alerts, ParseErrorNamesTheFullPath)
{
    brtest::ResetApp();
    brtest::TempDir dir;
    dir.Write("sub/f.def", "a\nb\n");
    dir.Write("g.def", "x\n");
    char old[4096];
    ASSERT_NE(::getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(::chdir(dir.File("sub").c_str()), 0);
    char here[4096];
    ASSERT_NE(::getcwd(here, sizeof here), nullptr);
    const std::string cwd = here;
    const std::string parent = cwd.substr(0, cwd.rfind('/'));
    const struct {
        const char* opened;
        std::string full;
    } cases[] = {
        {"f.def", cwd + "/f.def"},
        {"./f.def", cwd + "/f.def"},
        {".//./f.def", cwd + "/f.def"},
        {"../sub/f.def", cwd + "/f.def"},
        {"../g.def", parent + "/g.def"},
        {"", ""},
    };
    for (const auto& c : cases) {
        CArchive ar;
        ar.OpenRead(c.opened);
        theApp.ParseError(ar, "%s", "bad");
        EXPECT_EQ(theApp.GetAlertFile(), c.full) << c.opened;
        EXPECT_EQ(theApp.GetAlertText(), c.full + " near line 1: bad") << c.opened;
    }
    // An absolute path is kept as it was given.
    CArchive abs;
    ASSERT_TRUE(abs.OpenRead(dir.Path() + "/./g.def"));
    EXPECT_EQ(abs.GetFilePath(), dir.Path() + "/./g.def");
    EXPECT_EQ(::chdir(old), 0);
    theApp.ClearAlert();
}

} // namespace
