// Scripts and actions without windows: the statement reader, the action
// table against recording hooks, and the interpreter with real jobs.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "app/brapp.h"
#include "app/cmdids.h"
#include "platform/uithread.h"
#include "tests/support/testutil.h"

using brtest::Capture;
using brtest::ReadFile;
using brtest::TempDir;

namespace {

using Words = std::vector<std::string>;

// The words of every statement that has any.
std::vector<Words> Statements(const std::string& bytes)
{
    // ReadScriptText yields at most three words per statement plus their count. Resizing to the
    // count drops unused word slots, so "form exit" compares as two words. Statements with no
    // words are skipped.
    std::vector<Words> out;
    for (const ScriptWords& w : ReadScriptText(bytes)) {
        if (w.count == 0)
            continue;
        Words words = {w.target, w.message, w.argument};
        words.resize(static_cast<std::size_t>(w.count));
        out.push_back(words);
    }
    return out;
}

TEST(ScriptReader, SplitsStatementsIntoWords)
{
    // 10000 bytes checks that a word is not cut to some length.
    const std::string longWord(10000, 'x');
    // These rows show that quotes and backslashes are plain characters, so "\"a b\"" splits at the
    // blank and only the first three words are kept. A NUL drops the rest of its statement's text
    // up to the next ';' or LF, and a NUL at the start leaves a wordless statement that is
    // skipped.
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<Words> expected;
    } cases[] = {
        {"';' and LF end statements", "form render render;form export all\nroe use-defaults all\n",
         {{"form", "render", "render"}, {"form", "export", "all"}, {"roe", "use-defaults", "all"}}},
        {"a comment cuts the statement at its LF", "form exit # bye ; more\nform system x",
         {{"form", "exit"}, {"form", "system", "x"}}},
        {"a comment mid-statement", "form render # render\nkill", {{"form", "render"}, {"kill"}}},
        {"a line that is a comment", "# form exit\n", {}},
        {"last line without LF", "a b c\nd e f", {{"a", "b", "c"}, {"d", "e", "f"}}},
        {"CR LF reads as LF", "a b c\r\nd e\r\n", {{"a", "b", "c"}, {"d", "e"}}},
        {"a lone CR is a blank", "a\rb", {{"a", "b"}}},
        {"further words are ignored", "form system prog file.txt more", {{"form", "system", "prog"}}},
        {"quotes and backslashes are ordinary", "form system \"a b\" c\\d",
         {{"form", "system", "\"a"}}},
        {"backslashes in a path", "form loadbrnd C:\\x\\y.brd", {{"form", "loadbrnd", "C:\\x\\y.brd"}}},
        {"blanks and tabs separate", "  form\t\texport   all  ", {{"form", "export", "all"}}},
        {"empty file", "", {}},
        {"statements without words", ";;\n\n \t \n;", {}},
        {"a long statement stays whole", "form system " + longWord + ";x", {{"form", "system", longWord}, {"x"}}},
        {"a NUL ends the statement's text", std::string("form sys\0tem x;roe use-defaults", 31),
         {{"form", "sys"}, {"roe", "use-defaults"}}},
        {"a NUL first leaves no word", std::string("\0form exit\nform exit", 20), {{"form", "exit"}}},
        {"a comment ends at the end of the file", "a # b", {{"a"}}},
    };
    // The case's `what` identifies a failing row.
    for (const Case& c : cases)
        EXPECT_EQ(Statements(c.bytes), c.expected) << c.what;
}

TEST(ScriptReader, TellsWhetherTheStatementEndedTheInput)
{
    for (const std::string& bytes : {std::string("a b"), std::string("a # b"), std::string("")}) {
        std::size_t pos = 0;
        // Bytes are cast to unsigned char so a byte of 0x80 or above cannot turn negative and be
        // mistaken for EOF. Each input here ends at end of input, so ReadStatement returns false.
        CScriptReader r([&]() -> int { return pos < bytes.size() ? static_cast<unsigned char>(bytes[pos++]) : EOF; });
        std::string text;
        EXPECT_FALSE(r.ReadStatement(text)) << bytes;
    }
    std::string bytes = "a\nb;";
    std::size_t pos = 0;
    CScriptReader r([&]() -> int { return pos < bytes.size() ? static_cast<unsigned char>(bytes[pos++]) : EOF; });
    std::string text;
    // True means the statement ended at a LF or ';' before the end of input. After "b;" the next
    // call finds only the end: it returns false with empty text.
    EXPECT_TRUE(r.ReadStatement(text));
    EXPECT_EQ(text, "a");
    EXPECT_TRUE(r.ReadStatement(text));
    EXPECT_EQ(text, "b");
    EXPECT_FALSE(r.ReadStatement(text));
    EXPECT_EQ(text, "");
}

// theApp's action hooks, recording what they were asked to do.
class ActionTest : public ::testing::Test {
protected:
    // Hooks are replaced with recorders that append a short string to `calls`. sendCommand also
    // forwards to onCommand, so a test can react to a command while a script is running, for
    // example by starting a job.
    void SetUp() override
    {
        PumpUiQueue();
        brtest::ResetApp();
        CBrApp::m_workDir = m_work.Path();
        CActionHooks& h = theApp.m_actionHooks;
        h = CActionHooks();
        h.sendCommand = [this](int id) {
            calls.push_back("send " + std::to_string(id));
            if (onCommand)
                onCommand(id);
        };
        h.closeMainWindow = [this] { calls.push_back("close"); };
        h.hideRenderOptions = [this] { calls.push_back("hide"); };
        h.loadFormDefaults = [this] { calls.push_back("defaults"); };
        h.openDocument = [this](const std::string& p) { calls.push_back("open " + p); };
    }

    void TearDown() override
    {
        theApp.HaltScript();
        theApp.KillJobs();
        PumpUiQueueUntil([] { return !theApp.IsJobRunning(); }, 60000);
        // After waiting for jobs to end, the queue is pumped once more. Hooks are then cleared,
        // because their lambdas capture this fixture, which is about to be destroyed.
        PumpUiQueue();
        theApp.m_actionHooks = CActionHooks();
        theApp.ClearAlert();
    }

    // A program that appends its argument count and arguments to `out`.
    std::string Recorder(const std::string& name, const std::string& out)
    {
        // "$#:$*" records the argument count and the arguments, so a run without arguments appends
        // "0:".
        std::string path = m_work.Write(name, "#!/bin/sh\necho \"$#:$*\" >> \"" + out + "\"\n");
        ::chmod(path.c_str(), 0755);
        return path;
    }

    TempDir m_work;
    std::vector<std::string> calls;
    std::function<void(int)> onCommand;
};

TEST_F(ActionTest, EachRowOfTheTable)
{
    // Each row expects exactly one hook call. The numbers are command ids, tied to cmdids.h by the
    // checks after the loop. "form exit" closes whatever its third word is. "use-defaults" accepts
    // an empty third word. loadbrnd passes its third word, blank included, unchanged.
    struct Row {
        Words words;
        std::string call;
    } rows[] = {
        {{"form", "render", "render"}, "send 32792"},
        {{"form", "render", "kill"}, "send 32793"},
        {{"form", "exit", ""}, "close"},
        {{"form", "exit", "now"}, "close"},
        {{"form", "roe", "hide"}, "hide"},
        {{"form", "loadbrnd", "/docs/a b.brd"}, "open /docs/a b.brd"},
        {{"form", "export", "all"}, "send 32900"},
        {{"form", "export", "compiledShader"}, "send 32902"},
        {{"form", "export", "shaderIFace"}, "send 32904"},
        {{"roe", "use-defaults", "all"}, "defaults"},
        {{"roe", "use-defaults", ""}, "defaults"},
        // Words are trimmed at both ends first.
        {{" form ", "\texport", "all \r\n"}, "send 32900"},
    };
    for (const Row& r : rows) {
        calls.clear();
        Capture cap;
        // A recognised action returns true and logs nothing.
        EXPECT_TRUE(theApp.DoAction(r.words[0], r.words[1], r.words[2])) << r.call;
        EXPECT_EQ(calls, std::vector<std::string>{r.call});
        EXPECT_EQ(cap.log, "");
    }
    EXPECT_EQ(ID_RENDER_IT, 32792);
    EXPECT_EQ(ID_FILE_EXPORT_SHADER_INTERFACE, 32904);
}

TEST_F(ActionTest, UnrecognisedActionsLogTheirWords)
{
    // Matching is case sensitive ("Form", "All"). "render" needs "render" or "kill". The log line
    // is the trimmed words joined by single blanks plus CR LF, so empty words still leave their
    // blanks, and "%s%n" is written literally.
    struct Row {
        Words words;
        std::string log;
    } rows[] = {
        {{"Form", "render", "render"}, "unknown action: Form render render\r\n"},
        {{"form", "render", ""}, "unknown action: form render \r\n"},
        {{"form", "render", "xyz"}, "unknown action: form render xyz\r\n"},
        {{"form", "roe", "show"}, "unknown action: form roe show\r\n"},
        {{"form", "export", "All"}, "unknown action: form export All\r\n"},
        {{"roe", "hide", ""}, "unknown action: roe hide \r\n"},
        {{"", "", ""}, "unknown action:   \r\n"},
        {{" form ", " Render ", " %s%n "}, "unknown action: form Render %s%n\r\n"},
    };
    for (const Row& r : rows) {
        calls.clear();
        Capture cap;
        EXPECT_FALSE(theApp.DoAction(r.words[0], r.words[1], r.words[2])) << r.log;
        EXPECT_EQ(cap.log, r.log);
        EXPECT_TRUE(calls.empty());
    }
}

TEST_F(ActionTest, WithoutHooksRecognisedActionsDoNothing)
{
    // Default-constructed hooks are empty, yet recognised actions still return true and log
    // nothing.
    theApp.m_actionHooks = CActionHooks();
    Capture cap;
    EXPECT_TRUE(theApp.DoAction("form", "roe", "hide"));
    EXPECT_TRUE(theApp.DoAction("roe", "use-defaults", "all"));
    EXPECT_TRUE(theApp.DoAction("form", "render", "render"));
    EXPECT_EQ(cap.log, "");
}

TEST_F(ActionTest, SystemRunsTheCommandLineWaitedAndSplitIntoWords)
{
    // The third word is a whole command line, split into words where quotes group "two three". The
    // recorder's "2:" shows one argument holds the blank, and the outer blanks are ignored.
    std::string out = m_work.File("args.txt");
    std::string rec = Recorder("rec.sh", out);
    EXPECT_TRUE(theApp.DoAction("form", "system", rec));
    // Waited for: the file is there as the action returns.
    EXPECT_EQ(ReadFile(out), "0:\n");
    EXPECT_TRUE(theApp.DoAction("form", "system", " " + rec + " one \"two three\" "));
    EXPECT_EQ(ReadFile(out), "0:\n2:one two three\n");

    // A command that cannot start: the alert, and the action still counts.
    Capture cap;
    // A program that cannot start raises the alert, yet the action still returns true.
    EXPECT_TRUE(theApp.DoAction("form", "system", "/no/such/program"));
    EXPECT_EQ(theApp.GetAlertText(), "command failed: /no/such/program");
}

TEST_F(ActionTest, ScriptRunsEveryStatementInOrder)
{
    std::string out = m_work.File("args.txt");
    std::string rec = Recorder("rec.sh", out);
    // The script mixes a comment line, two statements joined by ';' and CR LF line ends. Its
    // fourth word "extra" and beyond are dropped, so the recorder runs with no arguments. The
    // unknown "Form exit" is logged and the script goes on. The last statement has no LF and ends
    // in a comment.
    std::string script = m_work.Write(
        "s.brx", "# a script\r\nform roe hide; roe use-defaults all\r\nform system " + rec +
                     " extra words\r\nForm exit\r\nform loadbrnd /a/b.brd\r\nform exit # bye");
    Capture cap;
    theApp.RunScript(script);
    EXPECT_EQ(calls, (std::vector<std::string>{"hide", "defaults", "open /a/b.brd", "close"}));
    // The third word is the whole argument: the recorder ran alone.
    EXPECT_EQ(ReadFile(out), "0:\n");
    EXPECT_EQ(cap.log, "unknown action: Form exit \r\n");
    EXPECT_FALSE(theApp.IsScriptRunning());
    EXPECT_EQ(theApp.GetAlertText(), "");
}

TEST_F(ActionTest, EmptyScriptRunsNothing)
{
    // (A folder is no script: DevicesFifosAndFoldersAreNoScripts.)
    theApp.RunScript(m_work.Write("empty.brx", ""));
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(theApp.IsScriptRunning());
    EXPECT_EQ(theApp.GetAlertText(), "");
}

TEST_F(ActionTest, UnopenableScriptGivesThePathAndTheSystemText)
{
    // The text is used as it is, never as a format.
    const std::string path = m_work.File("missing %s%n.brx");
    theApp.RunScript(path);
    EXPECT_EQ(theApp.GetAlertText(), path + ": No such file or directory\n");
    EXPECT_FALSE(theApp.IsScriptRunning());
    EXPECT_TRUE(calls.empty());
}

TEST_F(ActionTest, DevicesFifosAndFoldersAreNoScripts)
{
    // Refused at once: a device is never read without end, a FIFO never
    // waited for.
    const std::string fifo = brtest::MakeFifo(m_work, "pipe.brx");
    struct Case {
        std::string path;
        std::string reason;
    };
    // /dev/zero and the FIFO give "not a regular file". The folder gives the system text "Is a
    // directory". Each run must end without waiting on the FIFO.
    for (const Case& c : {Case{"/dev/zero", "not a regular file"}, Case{fifo, "not a regular file"},
                          Case{m_work.Path(), "Is a directory"}}) {
        SCOPED_TRACE(c.path);
        theApp.ClearAlert();
        EXPECT_TRUE(brtest::EndsWithoutWaitingOn(fifo, [&] { theApp.RunScript(c.path); }));
        EXPECT_EQ(theApp.GetAlertText(), c.path + ": " + c.reason + "\n");
        EXPECT_FALSE(theApp.IsScriptRunning());
        EXPECT_TRUE(calls.empty());
    }
}

TEST_F(ActionTest, SecondScriptWhileOneRunsIsRefused)
{
    std::string inner = m_work.Write("inner.brx", "form roe hide\n");
    std::string outer = m_work.Write("outer.brx", "form export all\nform exit\n");
    // This runs during the outer script's first statement. The inner script is refused with an
    // alert, so "hide" never appears in `calls`, and the outer script carries on to "form exit".
    onCommand = [&](int) {
        EXPECT_TRUE(theApp.IsScriptRunning());
        theApp.RunScript(inner);
        EXPECT_EQ(theApp.GetAlertText(), "script already running");
    };
    theApp.RunScript(outer);
    EXPECT_EQ(calls, (std::vector<std::string>{"send 32900", "close"}));
    EXPECT_FALSE(theApp.IsScriptRunning());
}

// A job that says it started, waits `secs` seconds (or for its kill file)
// and says how it ended.
std::string JobTool(const TempDir& dir, const std::string& name, const std::string& secs)
{
    // The loop bound is `secs` with a "0" appended, in steps of 0.1 s: "1" gives 10 steps, "30"
    // gives 300 and "0" gives "00", i.e. none. The kill file named by $BRND_KILLFILE is checked at
    // each step.
    return dir.Write(name, "echo \"" + name + " started\"\ni=0\nwhile [ $i -lt " + secs +
                               "0 ]; do\n  if [ -e \"$BRND_KILLFILE\" ]; then echo \"" + name +
                               " stopped\"; exit 0; fi\n  sleep 0.1; i=$((i+1))\ndone\necho \"" + name + " done\"\n");
}

TEST_F(ActionTest, ScriptWaitsForTheRenderBeforeTheExport)
{
    std::string render = JobTool(m_work, "render", "1");
    std::string exportAll = JobTool(m_work, "export", "0");
    // Jobs start only when the script sends these command ids. The log's order shows the render
    // ended before the export began.
    onCommand = [&](int id) {
        if (id == ID_RENDER_IT)
            theApp.StartJob("sh " + render);
        else if (id == ID_FILE_EXPORT_ALL)
            theApp.StartJob("sh " + exportAll);
    };
    std::string script = m_work.Write("r.brx", "form render render;form export all");
    Capture cap;
    theApp.RunScript(script);
    // The script returns once the last job is over, its output delivered.
    EXPECT_FALSE(theApp.IsJobRunning());
    // Pumped so queued output lands in the log before the check.
    PumpUiQueue();
    EXPECT_EQ(cap.log, "render started\nrender done\nexport started\nexport done\n");
}

TEST_F(ActionTest, HaltDuringTheWaitStopsTheJobsAndTheScript)
{
    std::string out = m_work.File("args.txt");
    std::string rec = Recorder("rec.sh", out);
    std::string render = JobTool(m_work, "render", "30");
    onCommand = [&](int id) {
        if (id == ID_FILE_EXPORT_ALL)
            theApp.StartJob("sh " + render);
    };
    // The export's job is expected to take the number one past the current counter. Its kill file
    // must exist after the halt.
    int firstJob = CBrApp::s_jobCounter + 1;
    std::string script = m_work.Write("h.brx", "form export all\nform system " + rec + "\n");
    std::string log;
    // The user halts the script as soon as the job has said something.
    theApp.m_logSink = [&](const std::string& t) {
        log += t;
        if (t.find("render started") != std::string::npos)
            theApp.HaltScript();
    };
    theApp.RunScript(script);
    theApp.m_logSink = nullptr;
    EXPECT_FALSE(theApp.IsScriptRunning());
    EXPECT_FALSE(theApp.IsJobRunning());
    EXPECT_TRUE(brtest::Exists(theApp.GetKillFileName(firstJob)));
    EXPECT_FALSE(brtest::Exists(out)) << "no statement ran after the halt";
}

TEST_F(ActionTest, AHaltedScriptNeverReadsAgainWhileAnotherRuns)
{
    std::string out = m_work.File("args.txt");
    std::string recA = Recorder("a.sh", out);
    std::string recB = Recorder("b.sh", out);
    std::string job = JobTool(m_work, "job", "30");
    std::string second = m_work.Write("b.brx", "form system " + recB + " \n");
    std::string first = m_work.Write("a.brx", "form export all\nform system " + recA + "\n");
    // Every command starts a 30 s job. When it reports, the first script is halted and the second
    // started. Only b.sh's single "0:" line may appear, proving the halted script read no further.
    onCommand = [&](int) { theApp.StartJob("sh " + job); };
    theApp.m_logSink = [&](const std::string& t) {
        if (t.find("job started") != std::string::npos) {
            theApp.HaltScript();
            theApp.RunScript(second);
        }
    };
    theApp.RunScript(first);
    theApp.m_logSink = nullptr;
    EXPECT_EQ(ReadFile(out), "0:\n");   // b.sh's line; a.sh never ran
    EXPECT_FALSE(theApp.IsScriptRunning());
}

TEST_F(ActionTest, HaltWithoutAScriptDoesNothing)
{
    std::string job = JobTool(m_work, "job", "30");
    theApp.StartJob("sh " + job);
    // With no script running, the halt leaves the job alone. TearDown kills it.
    theApp.HaltScript();
    EXPECT_TRUE(theApp.IsJobRunning());
}

} // namespace
