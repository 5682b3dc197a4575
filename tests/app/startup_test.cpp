// What the application object takes from the environment, the work
// directory and child environment, RemoveTree, versions and the alert funnel.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "app/brapp.h"
#include "platform/env.h"
#include "tests/support/testutil.h"

namespace {

using brtest::EnvScope;

// Stands for an absent variable in the case tables below, so each table can test the fallback
// taken when nothing is set.
const std::optional<std::string> kUnset = std::nullopt;

// The cases show BRND_EDITORCMD winning over EDITOR, and "xdg-open" used only when neither is set;
// for example EDITOR=vi with BRND_EDITORCMD=kate gives "kate".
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
        // Both variables are set in every case, so a value from the previous case cannot carry
        // over, and ReadStartEnvironment runs again to overwrite the static m_editorCmd.
        EnvScope env{{"EDITOR", c.editor}, {"BRND_EDITORCMD", c.brnd}};
        theApp.ReadStartEnvironment();
        EXPECT_EQ(CBrApp::m_editorCmd, c.want);
    }
}

// Only the last component of BRND_LIB is kept as the library name, split at either '/' or '\\':
// "a\\b/c" gives "c" and "/libs/x\\custom" gives "custom". A value with no separator at all
// ("bare") is logged as invalid and yields no name. A value ending in a separator ("/libs/") also
// yields no name, but nothing is logged. Unset gives "dudi".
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
        // The sink appends into the loop-local string and is cleared right after the call, so the
        // lambda is not left holding a reference to a variable that goes out of scope at the end
        // of the iteration.
        theApp.m_logSink = [&](const std::string& t) { log += t; };
        theApp.ReadStartEnvironment();
        theApp.m_logSink = nullptr;
        EXPECT_EQ(CBrApp::m_libName, c.name) << c.value.value_or("(unset)");
        // A library always lies directly in the install directory.
        if (!c.name.empty()) {
            // The path is rebuilt from BRND_DIR plus the name, wherever the given value pointed:
            // "/elsewhere/libs/custom" becomes "/opt/brindle/custom", and that rebuilt path is
            // written back to BRND_LIB.
            EXPECT_EQ(CBrApp::m_libPath, "/opt/brindle/" + c.name);
            EXPECT_EQ(ProcessEnv().Get("BRND_LIB").value_or(""), CBrApp::m_libPath);
        } else {
            EXPECT_EQ(CBrApp::m_libPath, "");
        }
        // Log lines end in "\r\n".
        EXPECT_EQ(log, c.logged ? "invalid BRND_LIB value: bare\r\n" : "");
    }
}

// Unset is off; empty, "1" and "yes" are on; "0" and "0yes" are off. So the value is not read as a
// number: "yes" would be zero as an integer, yet it counts as on.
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
        // The shader interface extension stays ".cus" whatever the flags are.
        EXPECT_EQ(theApp.GetShaderIfaceExt(), ".cus");
    }
}

TEST(Construction, InstallDirDefaultsToParentOfExecutableFolder)
{
    // With both variables unset, the install directory and the default "dudi" library path come
    // from the executable's location.
    EnvScope env{{"BRND_DIR", kUnset}, {"BRND_LIB", kUnset}};
    theApp.ReadStartEnvironment();
    // Test programs live in <build>/bin, so the install tree is the build tree.
    EXPECT_EQ(CBrApp::m_installDir, brtest::InstallDir());
    EXPECT_EQ(CBrApp::m_libPath, brtest::InstallDir() + "/dudi");
}

// Asking for the library already in use returns without touching BRND_LIB, so the sentinel
// survives. A different name is placed under the install directory and exported, giving
// "/inst/other".
TEST(SetRendererLibrary, SameNameDoesNothing)
{
    brtest::ResetApp("/inst", "dudi");
    ProcessEnv().Set("BRND_LIB", "sentinel");
    theApp.SetRendererLibrary("dudi");
    EXPECT_EQ(ProcessEnv().Get("BRND_LIB").value_or(""), "sentinel");
    theApp.SetRendererLibrary("other");
    EXPECT_EQ(CBrApp::m_libPath, "/inst/other");
    EXPECT_EQ(ProcessEnv().Get("BRND_LIB").value_or(""), "/inst/other");
    // Restores the default application state so later tests do not see "/inst".
    brtest::ResetApp();
}

TEST(InitEnvironment, ChildEnvironmentAndWorkDir)
{
    brtest::TempDir tmp;
    brtest::TempDir inst;
    brtest::TempDir home;
    // TEMP is unset so only BRND_TMPDIR decides. The "/t" folder is not made beforehand, so the
    // stat below also shows InitEnvironment creating the missing parent.
    EnvScope env{{"BRND_TMPDIR", tmp.Path() + "/t"}, {"TEMP", kUnset}, {"BRND_DIR", inst.Path()},
                 {"BRND_LIB", kUnset}, {"HOME", home.Path()}, {"EDITOR", std::string("ed")},
                 {"BRND_EDITORCMD", kUnset}, {"BRND_DEBUG", std::string("1")},
                 {"PATH", std::string("/usr/bin:/bin")}, {"COMSPEC", std::string("x")}};
    theApp.ReadStartEnvironment();
    theApp.InitEnvironment();
    // The work directory is BRND_TMPDIR + "/brnd." + pid; with pid 4242 that is ".../t/brnd.4242".
    const std::string work = tmp.Path() + "/t/brnd." + std::to_string(::getpid());
    EXPECT_EQ(theApp.GetWorkDir(), work);
    struct stat st;
    ASSERT_EQ(::stat(work.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Only the owner may read, write or enter it.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(theApp.GetAlertText(), "");

    CEnvTable& e = ProcessEnv();
    EXPECT_EQ(e.Get("BRND_TMPDIR").value_or(""), tmp.Path() + "/t");
    EXPECT_EQ(e.Get("BRND_DIR").value_or(""), inst.Path());
    EXPECT_EQ(e.Get("BRND_LIB").value_or(""), inst.Path() + "/dudi");
    EXPECT_EQ(e.Get("BRND_WORKDIR").value_or(""), work);
    EXPECT_EQ(e.Get("BRND_RENOPTS").value_or(""), work + "/render_options");
    // The editor command is exported wrapped in double quotes: EDITOR=ed becomes "\"ed\"".
    EXPECT_EQ(e.Get("BRND_EDITORCMD").value_or(""), "\"ed\"");
    EXPECT_EQ(e.Get("BRND_DEBUG").value_or(""), "1");
    EXPECT_EQ(e.Get("PATH").value_or(""), "/usr/bin:/bin");
    // The child environment keeps PATH but drops COMSPEC.
    EXPECT_FALSE(e.Get("COMSPEC").has_value());
    EXPECT_EQ(theApp.m_menuDirs, std::vector<std::string>{"menu"});
    EXPECT_EQ(theApp.GetDocExt(), ".brd");
    // Without the setting the document folder is the current directory.
    EXPECT_EQ(CBrApp::m_docBrowserDir, ".");

    // A second start with the same process id reuses the folder quietly.
    theApp.InitEnvironment();
    EXPECT_EQ(theApp.GetAlertText(), "");
    // The work directory lies outside TempDir's own cleanup path only by name, so it is removed
    // explicitly here.
    theApp.RemoveTree(work);
}

// What another local user may plant at "brnd.<pid>" in a shared temporary
// folder ahead of us (process ids are easy to guess). None of it is used or
// touched: a fresh private directory takes its place, and the Log names it.
TEST(InitEnvironment, WorkDirPlantedByOthersIsNeverUsed)
{
    brtest::TempDir tmp;
    brtest::TempDir elsewhere;
    const std::string work = tmp.Path() + "/brnd." + std::to_string(::getpid());
    const std::string target = elsewhere.Path() + "/target";
    // Only root can hand a folder or link to another uid, so the ownership case is added only
    // then.
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* name;
        std::function<void()> prepare;
    };
    // These three plantings need no special rights and run for any user.
    std::vector<Case> cases = {
        {"a plain file", [&] { brtest::WriteFile(work, "x"); }},
        {"a link to a folder", [&] { ::symlink(target.c_str(), work.c_str()); }},
        {"a dangling link", [&] { ::symlink((target + "-none").c_str(), work.c_str()); }},
    };
    if (root) {
        // Another user's folder holding links to our files.
        cases.push_back({"another user's folder", [&] {
                             ::mkdir(work.c_str(), 0777);
                             ::chmod(work.c_str(), 0777);
                             ::symlink((target + "/mine").c_str(), (work + "/codegenfile").c_str());
                             ::symlink((target + "/mine").c_str(), (work + "/boxdef.tmp").c_str());
                             ASSERT_EQ(::lchown((work + "/codegenfile").c_str(), 65534, 65534), 0);
                             ASSERT_EQ(::chown(work.c_str(), 65534, 65534), 0);
                         }});
    }
    for (const auto& c : cases) {
        // Both the planted item and the target are removed first, so each case's prepare starts
        // from an empty spot.
        std::filesystem::remove_all(work);
        std::filesystem::remove_all(target);
        ::mkdir(target.c_str(), 0700);
        brtest::WriteFile(target + "/mine", "my own file");
        c.prepare();
        brtest::Capture cap;
        EnvScope env{{"BRND_TMPDIR", tmp.Path()}, {"HOME", tmp.Path()}};
        theApp.ReadStartEnvironment();
        theApp.InitEnvironment();
        const std::string used = theApp.GetWorkDir();
        EXPECT_EQ(theApp.GetAlertText(), "") << c.name;
        // The path actually used must start with the planted name followed by a dot.
        ASSERT_EQ(used.rfind(work + ".", 0), 0u) << c.name << ": " << used;
        // Seven extra characters: the dot plus six more, e.g. "brnd.4242" becomes
        // "brnd.4242.a1b2c3".
        EXPECT_EQ(used.size(), work.size() + 7) << used;
        struct stat st;
        // lstat reports a link at this path as a link instead of reporting its target, so a
        // followed link would fail the checks below.
        ASSERT_EQ(::lstat(used.c_str(), &st), 0) << c.name;
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << c.name;
        // The mask 07777 also covers the setuid, setgid and sticky bits, so the mode must be
        // exactly 0700.
        EXPECT_EQ(st.st_mode & 07777, 0700u) << c.name;
        EXPECT_EQ(st.st_uid, ::geteuid()) << c.name;
        EXPECT_EQ(ProcessEnv().Get("BRND_WORKDIR").value_or(""), used) << c.name;
        EXPECT_EQ(ProcessEnv().Get("BRND_RENOPTS").value_or(""), used + "/render_options") << c.name;
        // The Log has to name the fresh folder.
        EXPECT_NE(cap.log.find(used), std::string::npos) << c.name << ": " << cap.log;
        // Removing the work directory leaves what was planted alone.
        EXPECT_TRUE(theApp.RemoveTree(used)) << c.name;
        EXPECT_EQ(brtest::ReadFile(target + "/mine"), "my own file") << c.name;
        // is_symlink is checked as well because exists follows links, and for the dangling link
        // exists alone reports false.
        EXPECT_TRUE(std::filesystem::is_symlink(work) || std::filesystem::exists(work)) << c.name;
    }
    // The planted item is cleaned up here because nothing in the loop removes it.
    std::filesystem::remove_all(work);
}

// A work directory of ours left by an earlier process with the same id is
// reused, made private first.
TEST(InitEnvironment, OurOwnWorkDirIsReusedAndMadePrivate)
{
    brtest::TempDir tmp;
    const std::string work = tmp.Path() + "/brnd." + std::to_string(::getpid());
    // mkdir's mode is reduced by the umask, so chmod then sets exactly 0777 to stand for a folder
    // left open to everyone.
    ASSERT_EQ(::mkdir(work.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(work.c_str(), 0777), 0);
    brtest::WriteFile(work + "/left", "x");
    // What another user put in it while it was open to all goes.
    const std::string victim = tmp.Write("victim", "precious");
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::symlink(victim.c_str(), (work + "/spot").c_str()), 0);
        // lchown changes the owner of the link itself, not the victim file it points at.
        ASSERT_EQ(::lchown((work + "/spot").c_str(), 65534, 65534), 0);
    }
    EnvScope env{{"BRND_TMPDIR", tmp.Path()}, {"HOME", tmp.Path()}};
    theApp.ReadStartEnvironment();
    theApp.InitEnvironment();
    EXPECT_EQ(theApp.GetWorkDir(), work);
    EXPECT_EQ(theApp.GetAlertText(), "");
    struct stat st;
    ASSERT_EQ(::stat(work.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    // Our own leftover file stays, while a foreign link inside is removed, and its target keeps
    // its content.
    EXPECT_TRUE(brtest::Exists(work + "/left"));
    if (root)
        EXPECT_FALSE(std::filesystem::is_symlink(work + "/spot"));
    EXPECT_EQ(brtest::ReadFile(victim), "precious");
    theApp.RemoveTree(work);
}

// No work directory at all: the alert, and every command that needs one
// repeats it and does nothing.
TEST(InitEnvironment, WithoutAnyWorkDirTheCommandsOnlyRepeatTheAlert)
{
    brtest::TempDir tmp;
    brtest::WriteFile(tmp.File("file"), "x");
    // A regular file is used as a path component, so nothing can ever be created under "file/sub".
    const std::string tmpDir = tmp.File("file/sub"); // cannot hold anything
    const std::string work = tmpDir + "/brnd." + std::to_string(::getpid());
    EnvScope env{{"BRND_TMPDIR", tmpDir}, {"HOME", tmp.Path()}};
    theApp.ReadStartEnvironment();
    theApp.InitEnvironment();
    // Alerts end in "\n", unlike log lines, which end in "\r\n".
    const std::string alert = "unable to create work directory " + work + "\n";
    EXPECT_EQ(theApp.GetAlertText(), alert);
    EXPECT_EQ(theApp.GetWorkDir(), "");
    // Without a work directory, neither BRND_WORKDIR nor BRND_RENOPTS is exported.
    EXPECT_FALSE(ProcessEnv().Get("BRND_WORKDIR").has_value());
    EXPECT_FALSE(ProcessEnv().Get("BRND_RENOPTS").has_value());

    theApp.ClearAlert();
    // Once cleared, the alert comes back from CheckWorkDir itself, which returns false.
    EXPECT_FALSE(theApp.CheckWorkDir());
    EXPECT_EQ(theApp.GetAlertText(), alert);
    theApp.ClearAlert();
    // An unchanged s_jobCounter shows StartJob gave up before counting or starting a job.
    const int before = CBrApp::s_jobCounter;
    theApp.StartJob("sh -c \"exit 0\"");
    EXPECT_FALSE(theApp.IsJobRunning());
    EXPECT_EQ(CBrApp::s_jobCounter, before);
    EXPECT_EQ(theApp.GetAlertText(), alert);
    theApp.ClearAlert();
    theApp.ReadStartEnvironment();
    // A fresh ReadStartEnvironment drops the failure recorded by InitEnvironment, so CheckWorkDir
    // passes again.
    EXPECT_TRUE(theApp.CheckWorkDir());
}

TEST(RemoveTree, Cases)
{
    brtest::Capture cap;
    brtest::TempDir dir;
    // A path that does not exist counts as removed and logs nothing.
    EXPECT_TRUE(theApp.RemoveTree(dir.File("missing")));

    dir.Write("a/f1", "1");
    dir.Write("a/b/c/f2", "2");
    EXPECT_TRUE(theApp.RemoveTree(dir.File("a")));
    EXPECT_FALSE(brtest::Exists(dir.File("a")));
    EXPECT_EQ(cap.log, "");

    // A folder whose name begins with a dot is left alone, so its parent
    // cannot go either.
    dir.Write("d/.keep/f", "x");
    // The dot folder is skipped, so "d" stays non-empty and RemoveTree reports false, logging
    // "unable to remove <path>".
    EXPECT_FALSE(theApp.RemoveTree(dir.File("d")));
    EXPECT_EQ(cap.log, "unable to remove " + dir.File("d") + "\r\n");
    EXPECT_TRUE(brtest::Exists(dir.File("d/.keep/f")));
}

// Links inside the tree are removed as links: what they point at, files and
// folders alike, stays whole. A top-level path that is not a real folder of
// ours is refused.
TEST(RemoveTree, NeverFollowsALink)
{
    brtest::Capture cap;
    brtest::TempDir dir;
    const std::string outFile = dir.Write("outside/file", "keep");
    dir.Write("outside/folder/inner", "keep too");
    dir.Write("tree/plain", "1");
    dir.Write("tree/sub/plain", "2");
    ASSERT_EQ(::symlink(outFile.c_str(), dir.File("tree/to-file").c_str()), 0);
    ASSERT_EQ(::symlink(dir.File("outside/folder").c_str(), dir.File("tree/to-folder").c_str()), 0);
    ASSERT_EQ(::symlink(dir.File("outside/folder").c_str(), dir.File("tree/sub/deeper").c_str()), 0);
    // A link whose name starts with a dot is removed like any other link; the dot rule shown above
    // applies to folders, so the tree still goes completely.
    ASSERT_EQ(::symlink(dir.File("outside").c_str(), dir.File("tree/.dotlink").c_str()), 0);

    EXPECT_TRUE(theApp.RemoveTree(dir.File("tree")));
    // symlink_status makes even a leftover link at "tree" count as existing.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir.File("tree"))));
    EXPECT_EQ(brtest::ReadFile(outFile), "keep");
    EXPECT_EQ(brtest::ReadFile(dir.File("outside/folder/inner")), "keep too");
    EXPECT_EQ(cap.log, "");

    // The top level itself a link: refused, the target untouched.
    ASSERT_EQ(::symlink(dir.File("outside").c_str(), dir.File("top-link").c_str()), 0);
    // A top-level link is refused outright, even though it points at a real folder.
    EXPECT_FALSE(theApp.RemoveTree(dir.File("top-link")));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("top-link")));
    EXPECT_EQ(brtest::ReadFile(outFile), "keep");
    EXPECT_EQ(cap.log, "unable to remove " + dir.File("top-link") + "\r\n");

    // A file is no tree either.
    cap.log.clear();
    // A regular file as the top level is refused too, and keeps its content.
    EXPECT_FALSE(theApp.RemoveTree(outFile));
    EXPECT_EQ(brtest::ReadFile(outFile), "keep");

    // Another user's folder, and another user's folder inside ours.
    if (::geteuid() == 0) {
        dir.Write("foreign/f", "theirs");
        ASSERT_EQ(::chown(dir.File("foreign").c_str(), 65534, 65534), 0);
        // A folder owned by another uid is refused at the top level and also when it is nested in
        // ours, and in both cases its file stays.
        EXPECT_FALSE(theApp.RemoveTree(dir.File("foreign")));
        EXPECT_EQ(brtest::ReadFile(dir.File("foreign/f")), "theirs");

        dir.Write("mine/theirs/f", "theirs");
        ASSERT_EQ(::chown(dir.File("mine/theirs").c_str(), 65534, 65534), 0);
        EXPECT_FALSE(theApp.RemoveTree(dir.File("mine")));
        EXPECT_EQ(brtest::ReadFile(dir.File("mine/theirs/f")), "theirs");
    }
}

TEST(Version, ProductAndShort)
{
    brtest::ResetApp();
    std::string v = theApp.GetProductVersion();
    // The product version must not be the fallback text and must carry neither spaces nor commas.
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
    // The message is printf-formatted and prefixed with the archive's path and " near line N: ",
    // where N is one more than the lines already read. At the start that is 1, and after two
    // ReadString calls it is 3.
    theApp.ParseError(ar, "bad %s", "x");
    EXPECT_EQ(theApp.GetAlertText(), path + " near line 1: bad x");
    EXPECT_EQ(theApp.GetAlertFile(), path);
    std::string line;
    ar.ReadString(line);
    ar.ReadString(line);
    // A percent sign inside an argument passes through untouched.
    theApp.ParseError(ar, "%s", "100% sure");
    EXPECT_EQ(theApp.GetAlertText(), path + " near line 3: 100% sure");

    // A later Alert replaces the parse error and opens no file.
    theApp.Alert("%s", "plain %d text");
    EXPECT_EQ(theApp.GetAlertFile(), "");
    // Showing the alert opens one error box captioned "Alert", logs it with an "ALERT: " prefix
    // and clears the pending text.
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
    // A 2000-character line reaches the log whole.
    theApp.LogLine("%s", big.c_str());
    EXPECT_NE(cap.log.find(big + "\r\n"), std::string::npos);
    std::string before = cap.log;
    // Logging an empty text adds nothing at all, not even a line end.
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
    // The working directory is changed so that relative opens resolve inside "sub".
    ASSERT_EQ(::chdir(dir.File("sub").c_str()), 0);
    char here[4096];
    ASSERT_NE(::getcwd(here, sizeof here), nullptr);
    // Expected paths are built from getcwd after the change, so they match the form the current
    // directory reports.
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
    // An absolute path keeps its "/./" exactly as given.
    EXPECT_EQ(abs.GetFilePath(), dir.Path() + "/./g.def");
    // The old directory is restored and the alert cleared, so later tests start from the usual
    // state.
    EXPECT_EQ(::chdir(old), 0);
    theApp.ClearAlert();
}

} // namespace
