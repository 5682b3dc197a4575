// Save Shader and argument information: generated files against checked-in
// expected files, the code filter's outcomes, the refusals.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

#include <string>
#include <vector>

#include "codegen/codegen.h"
#include "document/exportoptions.h"
#include "platform/archive.h"
#include "opmodel/box.h"
#include "opmodel/button.h"
#include "platform/strutil.h"
#include "tests/codegen/pipeline_util.h"

using brtest::Capture;
using brtest::Exists;
using brtest::Fixture;
using brtest::ReadFile;
using pipetest::PipelineFixture;

namespace {

// Adds nothing to PipelineFixture; it only gives the Save Shader tests their own group name.
class SaveShaderTest : public PipelineFixture {};

// Reads a checked-in file kept under the fixtures' pipeline folder, such as
// "expected-spot.codegenfile".
std::string Expected(const std::string& name) { return ReadFile(Fixture("pipeline/" + name)); }

// The argument information block at the head of a code file.
std::string ArginfoPart(const std::string& code)
{
    // The result is everything up to and including the first "EndArginfo\n": for
    // "A\nEndArginfo\nB" that is "A\nEndArginfo\n". Without the marker it is empty, so comparing
    // against a file that lacks the block fails instead of matching the whole file.
    const std::string end = "EndArginfo\n";
    std::size_t pos = code.find(end);
    return pos == std::string::npos ? std::string() : code.substr(0, pos + end.size());
}

TEST_F(SaveShaderTest, GeneratedFilesMatchTheExpectedOnes)
{
    // cap.log gathers the Log text checked at the end of this test.
    Capture cap;
    Open("spot.brd");
    // On failure the alert text is printed with the assertion, so a broken fixture shows its
    // reason. A success must also leave no alert behind.
    ASSERT_TRUE(m_pipe.SaveShader()) << theApp.GetAlertText();
    EXPECT_EQ(theApp.GetAlertText(), "");

    // All three generated files are compared byte for byte with the checked-in expectations.
    EXPECT_EQ(ReadFile(Work("codegenfile")), Expected("expected-spot.codegenfile"));
    EXPECT_EQ(ReadFile(Work("hintfile")), Expected("expected-spot.hintfile"));
    EXPECT_EQ(ReadFile(Work("render_options")), Expected("expected-spot.render_options"));

    // The filter got the code on its input, the name and the source path.
    EXPECT_EQ(Recorded("sluice"), "[spot] [" + Work("spot") + "]\n");
    // Recorded gives the arguments the test filter received, each in brackets: the shader name,
    // then the path of the source file it writes. That file holds the generated code behind one
    // added line.
    EXPECT_EQ(ReadFile(Work("spot")), "// filtered spot\n" + Expected("expected-spot.codegenfile"));
    EXPECT_NE(cap.log.find("sluice: filtered spot\r\n"), std::string::npos) << cap.log;

    // A second run writes the same files again.
    ASSERT_TRUE(m_pipe.SaveShader());
    // Running again over existing files must give the same content, not content added to the old
    // files.
    EXPECT_EQ(ReadFile(Work("codegenfile")), Expected("expected-spot.codegenfile"));
}

TEST_F(SaveShaderTest, FilterOutcomes)
{
    // Written into errors.txt before each run. The missing-filter case checks that this old text
    // never reaches the Log.
    const std::string stale = "stale error output\n";
    const struct {
        const char* what;
        const char* filter; // setting "sourcecodeprefilter" ("" none)
        const char* exitCode;
        bool noPerl;
        bool result;
        std::string log;
        std::string alert;
    } cases[] = {
        {"success with error output", "", "0", false, true, "sluice: filtered spot\r\n", ""},
        {"filter fails", "", "3", false, false, "sluice: filtered spot\r\nsave shader command returned 3\r\n", ""},
        {"filter named by the setting", "bin/sluice extra words", "0", false, true, "sluice: filtered spot\r\n", ""},
        {"missing filter program", "bin/nofilter", "0", false, false, "", ""},
        {"perl cannot be started", "", "0", true, false, "perl: program not found (No such file or directory)\r\n",
         "command failed: perl "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Capture cap;
        Open("spot.brd");
        // Erased on every pass so a filter named by an earlier case does not carry over. An empty
        // filter field leaves the setting unset.
        theApp.m_settings.erase("sourcecodeprefilter");
        if (*c.filter)
            theApp.m_settings["sourcecodeprefilter"] = c.filter;
        ProcessEnv().Set("PIPE_SLUICE_EXIT", c.exitCode);
        // An empty folder: set as PATH, it makes perl impossible to find. The old PATH is put back
        // right after SaveShader, so later cases and tests find their tools.
        brtest::TempDir emptyPath;
        const auto oldPath = ProcessEnv().Get("PATH");
        if (c.noPerl)
            ProcessEnv().Set("PATH", emptyPath.Path());
        brtest::WriteFile(Work("errors.txt"), stale);

        EXPECT_EQ(m_pipe.SaveShader(), c.result);
        if (oldPath)
            ProcessEnv().Set("PATH", *oldPath);
        ProcessEnv().Unset("PIPE_SLUICE_EXIT");

        // The wrapper's message for a program it cannot run is not fixed here. This case only
        // checks that the stale text is absent and that the exit code line is present.
        if (std::string(c.what) == "missing filter program") {
            // The wrapper reports the program it could not run, and the
            // failure is logged with its exit code.
            EXPECT_EQ(cap.log.find("stale"), std::string::npos);
            EXPECT_NE(cap.log.find("save shader command returned "), std::string::npos) << cap.log;
        } else {
            EXPECT_EQ(cap.log, c.log);
        }
        // Only the start of the alert is compared, because the perl failure appends the whole
        // command. That command is checked exactly below.
        EXPECT_TRUE(StartsWith(theApp.GetAlertText(), c.alert)) << theApp.GetAlertText();
        if (c.noPerl) {
            // errors.txt was seeded with stale text before the run. When perl cannot start, the
            // file is gone afterwards.
            EXPECT_FALSE(Exists(Work("errors.txt"))) << "the error file stays deleted";
            // The command Save Shader runs: perl and the tether script, the code file, "-", the
            // error file, then the filter with the shader name and the source path, all joined by
            // single blanks.
            const std::string cmd = "perl " + CBrApp::m_libPath + "/bin/tether.pl " + Work("codegenfile") + " - " +
                                    Work("errors.txt") + " " + CBrApp::m_libPath + "/bin/sluice spot " + Work("spot");
            EXPECT_EQ(theApp.GetAlertText(), "command failed: " + cmd);
        }
        theApp.ClearAlert();
    }
}

// Each name is refused before any file is written and before the filter runs. The refused names
// are those holding whitespace or a double quote, names of work-directory files, and names such as
// "kill.3" and "12", set against near misses in the second loop.
TEST_F(SaveShaderTest, ShaderNamesThatAreRefused)
{
    const struct {
        const char* name;
        const char* alert;
    } cases[] = {
        {"my shader", "shader name contains whitespace characters"},
        {"tab\there", "shader name contains whitespace characters"},
        {"say\"hi", "shader name contains double quote characters"},
        {"codegenfile", "shader name \"codegenfile\" is the name of a work directory file"},
        {"hintfile", "shader name \"hintfile\" is the name of a work directory file"},
        {"errors.txt", "shader name \"errors.txt\" is the name of a work directory file"},
        {"arginfo", "shader name \"arginfo\" is the name of a work directory file"},
        {"render_options", "shader name \"render_options\" is the name of a work directory file"},
        {"boxdef.tmp", "shader name \"boxdef.tmp\" is the name of a work directory file"},
        {"kill.3", "shader name \"kill.3\" is the name of a work directory file"},
        {"12", "shader name \"12\" is the name of a work directory file"},
    };
    for (const auto& c : cases) {
        Capture cap;
        Open("spot.brd");
        // The document's name is its file's name without the extension.
        m_doc->SetPathName(std::string("/some/dir/") + c.name + ".brd", false);
        // The shader name is the file name without ".brd", so setting the path is how each case
        // picks its name.
        ASSERT_EQ(CShaderPipeline::GetShaderName(), c.name);
        EXPECT_FALSE(m_pipe.SaveShader()) << c.name;
        EXPECT_EQ(theApp.GetAlertText(), c.alert);
        // No earlier pass got far enough to write a code file, so its absence shows that the
        // refusal came first.
        EXPECT_FALSE(Exists(Work("codegenfile"))) << c.name << ": nothing is written";
        EXPECT_EQ(Recorded("sluice"), "");
        theApp.ClearAlert();
    }

    // Names that only look alike pass.
    for (const char* name : {"kill.x", "codegenfile2", "7a"}) {
        Capture cap;
        Open("spot.brd");
        m_doc->SetPathName(std::string("/d/") + name + ".brd", false);
        // Near misses of the refused names go through the whole Save Shader run.
        EXPECT_TRUE(m_pipe.SaveShader()) << name << ": " << theApp.GetAlertText();
    }

    // A blank at the end of the name passes the whitespace test, but the
    // filter's command line would cut the source path in two.
    Capture cap;
    Open("spot.brd");
    ::unlink(Work("codegenfile").c_str());
    // The name "trail " ends in a blank. HasWhitespace ignores whitespace at the ends (see "
    // padded\t\n" below), so only the later check on the source path catches it. The code file
    // left by the loop above was removed so the final check can show nothing was written.
    m_doc->SetPathName("/d/trail .brd", false);
    EXPECT_FALSE(m_pipe.SaveShader());
    EXPECT_EQ(theApp.GetAlertText(),
              "cannot run the code filter: the path " + Work("trail ") + " holds a blank or a double quote");
    EXPECT_FALSE(Exists(Work("codegenfile")));
}

TEST_F(SaveShaderTest, UntitledDocument)
{
    Capture cap;
    Open("spot.brd");
    // A document without a path is named "Untitled", and the filter's source file takes that name
    // too.
    m_doc->SetPathName("", false);
    EXPECT_EQ(CShaderPipeline::GetShaderName(), "Untitled");
    ASSERT_TRUE(m_pipe.SaveShader());
    EXPECT_TRUE(Exists(Work("Untitled")));
    EXPECT_EQ(Recorded("sluice"), "[Untitled] [" + Work("Untitled") + "]\n");

    // With no active document at all, the name is still "Untitled".
    theApp.m_activeDocHook = nullptr;
    EXPECT_EQ(CShaderPipeline::GetShaderName(), "Untitled");
}

TEST_F(SaveShaderTest, HelpTextAndBanner)
{
    Capture cap;
    Open("spot.brd");

    // No help text: an empty Help block and no banner.
    m_doc->m_customShaderHelp.clear();
    ASSERT_TRUE(m_pipe.SaveShader());
    std::string code = ReadFile(Work("codegenfile"));
    EXPECT_TRUE(StartsWith(code, "Help\n{\n}\n\nArgName mix_2_amount\n")) << code.substr(0, 80);
    EXPECT_EQ(code.find("/*"), std::string::npos);

    // Help in CR LF lines, and a close comment that must not end the banner.
    m_doc->m_customShaderHelp = "One */ two\r\n*/*/\r\nlast";
    ASSERT_TRUE(m_pipe.SaveShader());
    code = ReadFile(Work("codegenfile"));
    EXPECT_TRUE(StartsWith(code, "Help\n{\n>One */ two\n>*/*/\n>last\n}\n\n"));
    // The banner sits between two rows of 72 stars, after the argument block and before the
    // include line.
    const std::string stars(72, '*');
    const std::string banner = "// plib-2 shader spot\n/*\n" + stars + "\nOne * / two\n* /* /\nlast\n" + stars + "\n*/\n";
    EXPECT_NE(code.find("EndArginfo\n" + banner + "#include \"std.h\"\n"), std::string::npos) << code;

    // Without a comment pair in the master there is no banner.
    theApp.m_codeGen.m_closeComment.clear();
    // With the code generator's close-comment string cleared, no row of stars appears in the code.
    ASSERT_TRUE(m_pipe.SaveShader());
    code = ReadFile(Work("codegenfile"));
    EXPECT_EQ(code.find(stars), std::string::npos);
}

TEST_F(SaveShaderTest, SplitLinesAndWhitespace)
{
    // SplitLines adds to the vector it is given and drops every CR wherever it stands ("x\ry"
    // becomes "xy"). A final line feed makes no extra line ("a\n" gives one line), while empty
    // lines between feeds are kept ("\n\n" gives two).
    const struct {
        const char* text;
        std::vector<std::string> lines;
    } split[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\r\nb", {"a", "b"}},
        {"\n\n", {"", ""}},
        {"x\ry\n z ", {"xy", " z "}},
    };
    for (const auto& s : split) {
        std::vector<std::string> out{"kept"};
        CShaderPipeline::SplitLines(s.text, out);
        std::vector<std::string> want{"kept"};
        want.insert(want.end(), s.lines.begin(), s.lines.end());
        EXPECT_EQ(out, want) << s.text;
    }

    // HasWhitespace counts only whitespace between other characters. "  padded\t\n" passes, "in
    // side" and "a\nb" do not, and a CR is not counted, so "a\rb" passes.
    const struct {
        const char* text;
        bool ws;
    } ws[] = {
        {"plain", false}, {"  padded\t\n", false}, {"in side", true}, {"a\tb", true}, {"a\nb", true}, {"", false},
        {"a\rb", false},
    };
    for (const auto& w : ws)
        EXPECT_EQ(CShaderPipeline::HasWhitespace(w.text), w.ws) << w.text;
}

TEST_F(SaveShaderTest, FilesThatCannotBeWritten)
{
    Capture cap;
    Open("spot.brd");

    // The render-options file: an alert, and the run goes on.
    const std::string badOpts = Work("no/such/dir/render_options");
    // BRND_RENOPTS names the render options file. A path in a folder that does not exist only
    // raises an alert: SaveShader still returns true, and the hint file is written.
    ProcessEnv().Set("BRND_RENOPTS", badOpts);
    EXPECT_TRUE(m_pipe.SaveShader());
    EXPECT_EQ(theApp.GetAlertText(), badOpts + ": unable to open for writing");
    EXPECT_TRUE(Exists(Work("hintfile")));
    theApp.ClearAlert();

    // With the variable unset the path is empty, so the alert starts with the colon.
    ProcessEnv().Unset("BRND_RENOPTS");
    EXPECT_TRUE(m_pipe.SaveShader());
    EXPECT_EQ(theApp.GetAlertText(), ": unable to open for writing");
    theApp.ClearAlert();
    ProcessEnv().Set("BRND_RENOPTS", Work("render_options"));

    // The code file and the hint file: the system's text, FALSE, no filter run.
    ::unlink(Work("hintfile").c_str());
    // A folder in place of the hint file makes opening it fail. The alert carries the system's
    // text, SaveShader returns false, and the filter is not run.
    ASSERT_EQ(::mkdir(Work("hintfile").c_str(), 0700), 0);
    const std::string before = Recorded("sluice");
    EXPECT_FALSE(m_pipe.SaveShader());
    EXPECT_EQ(theApp.GetAlertText(), Work("hintfile") + ": Is a directory");
    EXPECT_EQ(Recorded("sluice"), before);
    // The failure does not remove the code file already present.
    EXPECT_TRUE(Exists(Work("codegenfile"))) << "what was written before stays";
    theApp.ClearAlert();

    ::unlink(Work("codegenfile").c_str());
    // The same happens with a folder in place of the code file itself.
    ASSERT_EQ(::mkdir(Work("codegenfile").c_str(), 0700), 0);
    EXPECT_FALSE(m_pipe.SaveShader());
    EXPECT_EQ(theApp.GetAlertText(), Work("codegenfile") + ": Is a directory");
}

TEST_F(SaveShaderTest, GraphWithALoopIsNotGenerated)
{
    Capture cap;
    Open("spot.brd");
    // A hand-made cycle: mix_2 feeds noise_1, which feeds mix_2.
    COpBox* noise1 = nullptr;
    COpBox* mix2 = nullptr;
    for (COpBox* b : m_doc->m_boxes) {
        if (b->GetTitleWid() == "noise_1")
            noise1 = b;
        if (b->GetTitleWid() == "mix_2")
            mix2 = b;
    }
    ASSERT_TRUE(noise1 && mix2);
    // Connecting mix_2's first output to noise_1's second input closes a loop. Generation must
    // stop with an alert, write no code file and not run the filter.
    mix2->m_outputs[0]->Connect(noise1->m_inputs[1]);
    EXPECT_FALSE(m_pipe.SaveShader());
    EXPECT_NE(theApp.GetAlertText(), "");
    EXPECT_FALSE(Exists(Work("codegenfile")));
    EXPECT_EQ(Recorded("sluice"), "");
}

TEST_F(SaveShaderTest, ArginfoAloneMatchesTheCodeFileHead)
{
    Open("spot.brd");
    std::string text;
    // WriteArginfo alone must give the same block that heads the expected code file.
    CShaderPipeline::WriteArginfo(*m_doc, text);
    EXPECT_EQ(text, ArginfoPart(Expected("expected-spot.codegenfile")));

    // A comment with a line feed is written as it is.
    for (COpBox* b : m_doc->m_boxes)
        for (COpButton* in : b->m_inputs)
            if (in->GetArgName() == "amp3")
                in->m_comments = "two\nlines";
    // text is emptied so the second comparison sees only the second call's output. The line feed
    // in amp3's comment stays inside the Comments field, just before the float line.
    text.clear();
    CShaderPipeline::WriteArginfo(*m_doc, text);
    EXPECT_NE(text.find("    Comments    two\nlines\n    float       0.75\n"), std::string::npos);
}

} // namespace

// ---------------------------------------------------------------------------
// Exports, Render It, Stop Render and the views

namespace {

// Adds a path builder for the tools in the library's bin folder and a Log wait that pumps the UI
// queue.
class CommandTest : public PipelineFixture {
protected:
    std::string Tool(const std::string& name) const { return CBrApp::m_libPath + "/bin/" + name; }
    // Waits until the Log holds `text` `count` times.
    static bool WaitForLog(const Capture& cap, const std::string& text, int count = 1)
    {
        return PumpUiQueueUntil(
            [&] {
                // Counts hits, starting each search one byte past the last one, until count of
                // them are found or the pump gives up.
                int n = 0;
                for (std::size_t p = cap.log.find(text); p != std::string::npos; p = cap.log.find(text, p + 1))
                    ++n;
                return n >= count;
            },
            60000);
    }
};

TEST_F(CommandTest, ExportAllWithOneRowOn)
{
    Capture cap;
    Open("spot.brd");
    // Starts from default options so only the shader source row is on. The compiled path is set,
    // but its row is off, so its place in the record is "[-]".
    CExportOptions& r = m_doc->m_exportOptions;
    r = CExportOptions();
    r.m_shaderSourceOn = 1;
    r.m_shaderSourcePath = "/out/a.c";
    r.m_compiledShaderPath = "/not/used/"; // off: not passed on
    m_pipe.OnExportFull();
    ASSERT_TRUE(WaitForJobs());
    EXPECT_EQ(theApp.GetAlertText(), "");
    // Export runs Save Shader before the export tool, so the filter's record is there too.
    EXPECT_EQ(Recorded("sluice"), "[spot] [" + Work("spot") + "]\n") << "Save Shader ran first";
    // outfling gets the shader name, then one word for each of the four file rows and one for the
    // post-save script, with "[-]" for each that is off.
    EXPECT_EQ(Recorded("outfling"), "[spot] [/out/a.c] [-] [-] [-] [-]\n");
    EXPECT_NE(cap.log.find("outfling: exporting spot\n"), std::string::npos) << cap.log;
}

// A post-save script that came from the opened document runs only once
// the user agreed (once per run); one typed in Export Options runs at once.
TEST_F(CommandTest, PostSaveScriptFromADocumentAsksFirst)
{
    Open("spot.brd");
    CExportOptions& r = m_doc->m_exportOptions;
    ASSERT_EQ(r.m_postSaveScript, "scripts/after.brx");
    ASSERT_TRUE(r.m_postSaveScriptFromDocument);
    r.m_postSaveScriptOn = 1;
    const std::string question = "Run the post-save script scripts/after.brx named by this document?";
    // The agreed scripts are kept in a static set that outlives each test. Clearing it makes the
    // first step ask.
    CShaderPipeline::s_agreedScripts.clear();

    struct Step {
        const char* what;
        int answer;
        bool asked;
        const char* outflingScript;
        bool logged;
    } steps[] = {
        {"No: exported without the script", IDNO, true, "[-]", true},
        {"asked again after No; Yes runs it", IDYES, true, "[scripts/after.brx]", false},
        {"agreed for the rest of the run", IDNO, false, "[scripts/after.brx]", false},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        // The capture answers each message box with the step's button and records the boxes it
        // saw.
        Capture cap(st.answer);
        ::unlink(m_record.File("outfling.args").c_str());
        // The previous step's outfling record was removed just above, so Recorded shows this
        // export only.
        m_pipe.OnExportFull();
        ASSERT_TRUE(WaitForJobs());
        ASSERT_EQ(cap.boxes.size(), st.asked ? 1u : 0u);
        if (st.asked) {
            EXPECT_EQ(cap.boxes[0].text, question);
            EXPECT_EQ(cap.boxes[0].buttons, MB_YESNO);
            EXPECT_EQ(cap.boxes[0].icon, MB_ICONWARNING); // No is the default
        }
        const std::string rec = Recorded("outfling");
        // The last word outfling receives is the post-save script, or "[-]" when none is passed.
        EXPECT_EQ(rec.substr(rec.rfind(' ') + 1), std::string(st.outflingScript) + "\n");
        EXPECT_EQ(cap.log.find("post-save script scripts/after.brx not run\r\n") != std::string::npos, st.logged)
            << cap.log;
    }

    // Typed in Export Options in this run: no question.
    CShaderPipeline::s_agreedScripts.clear();
    // Consent is cleared again, yet a script typed in Export Options runs at once, even though the
    // capture would answer No.
    r.m_postSaveScript = "scripts/typed.brx";
    r.m_postSaveScriptFromDocument = false;
    Capture cap(IDNO);
    ::unlink(m_record.File("outfling.args").c_str());
    m_pipe.OnExportFull();
    ASSERT_TRUE(WaitForJobs());
    EXPECT_TRUE(cap.boxes.empty());
    const std::string rec = Recorded("outfling");
    EXPECT_EQ(rec.substr(rec.rfind(' ') + 1), "[scripts/typed.brx]\n");
}

// The fixture document with its export options block replaced by the key
// lines given, written as `name` below dir; its path.
std::string SpotWithExports(const brtest::TempDir& dir, const std::string& name, const std::string& keyLines)
{
    // Replaces the text from "exportoptions" up to the first closing brace after it with a new
    // block holding keyLines. The brace follows keyLines directly, so each key line should end
    // with its own line feed.
    std::string text = ReadFile(Fixture("pipeline/spot.brd"));
    const std::size_t begin = text.find("exportoptions");
    const std::size_t end = text.find('}', begin);
    text.replace(begin, end + 1 - begin, "exportoptions\r\n{\r\n" + keyLines + "}");
    return dir.Write(name, text);
}

// The last word outfling was given: the post-save script or "[-]".
std::string LastOutflingWord(const std::string& recorded)
{
    // With no blank the whole text is returned, so an empty record stays empty.
    const std::size_t space = recorded.rfind(' ');
    return space == std::string::npos ? recorded : recorded.substr(space + 1);
}

// Two documents with two scripts: a Yes is for that script of that
// document only.
TEST_F(CommandTest, ConsentToAPostSaveScriptIsForThatScriptOfThatDocument)
{
    brtest::TempDir dir;
    const std::string a = SpotWithExports(dir, "a/spot.brd", "    postsavescript 1 /s/a.sh\n");
    const std::string b = SpotWithExports(dir, "b/spot.brd", "    postsavescript 1 /s/b.sh\n");
    CShaderPipeline::s_agreedScripts.clear();
    // Consent is keyed by document and script. Agreeing for a does not cover b, and a new script
    // in a asks again. An empty script field keeps the document's own script, and an empty asked
    // field means no question.
    const struct {
        const char* what;
        const std::string* doc;
        const char* script; // set in the record after opening ("" keeps the document's)
        int answer;
        const char* asked;  // the script the question names ("" no question)
        const char* passed;
    } steps[] = {
        {"first document: Yes", &a, "", IDYES, "/s/a.sh", "[/s/a.sh]"},
        {"second document asks although the first was agreed", &b, "", IDNO, "/s/b.sh", "[-]"},
        {"first document again: agreed", &a, "", IDNO, "", "[/s/a.sh]"},
        {"second document: Yes", &b, "", IDYES, "/s/b.sh", "[/s/b.sh]"},
        {"another script of the first document asks", &a, "/s/other.sh", IDNO, "/s/other.sh", "[-]"},
    };
    for (const auto& st : steps) {
        SCOPED_TRACE(st.what);
        // A fresh document for each step, so each export reads its options from the file.
        m_doc = std::make_unique<CBrDoc>();
        ASSERT_TRUE(m_doc->OnOpenDocument(*st.doc));
        if (*st.script)
            m_doc->m_exportOptions.m_postSaveScript = st.script;
        Capture cap(st.answer);
        ::unlink(m_record.File("outfling.args").c_str());
        m_pipe.OnExportFull();
        ASSERT_TRUE(WaitForJobs());
        if (*st.asked) {
            ASSERT_EQ(cap.boxes.size(), 1u);
            EXPECT_EQ(cap.boxes[0].text, "Run the post-save script " + std::string(st.asked) + " named by this document?");
        } else {
            EXPECT_TRUE(cap.boxes.empty());
        }
        EXPECT_EQ(LastOutflingWord(Recorded("outfling")), std::string(st.passed) + "\n");
    }
}

// An opened document whose destinations use "..", an absolute path and a
// folder that is a link out of the document's folder: each is asked about
// once (No writes nothing there and says so; a Yes holds for that document
// and that place); a place inside the document's folder, or one the user
// chose, is not asked about.
TEST_F(CommandTest, DestinationsADocumentNamesOutsideItsFolderAsk)
{
    brtest::TempDir dir;
    brtest::TempDir other;
    const std::string proj = dir.Path() + "/proj";
    // Five destinations. The document copy and the source folder lie above the document's folder,
    // and the compiled folder is an absolute path elsewhere. The shader interface folder is inside
    // proj, and the render interface folder goes through a link that points out. The script is
    // off.
    const std::string keys = "    brnddir 1 ../copies/\n"
                             "    shadersourcedir 1 ../elsewhere/\n"
                             "    compiledshaderdir 1 " + other.Path() + "/\n"
                             "    shaderinterfacedir 1 " + proj + "/iface/\n"
                             "    renderinterfacedir 1 linked/\n"
                             "    postsavescript 0\n";
    const std::string docA = SpotWithExports(dir, "proj/spot.brd", keys);
    const std::string docB = SpotWithExports(dir, "proj2/spot.brd", keys);
    // Only copies is created: the document copy is written there, and its presence is what the
    // copied field checks.
    ASSERT_EQ(::mkdir((dir.Path() + "/copies").c_str(), 0755), 0);
    // proj/linked leads to the other temporary folder, so a path that looks as if it is inside
    // proj is outside it.
    ASSERT_EQ(::symlink(other.Path().c_str(), (proj + "/linked").c_str()), 0);
    // Relative destinations are taken from the folder the program runs in.
    const std::filesystem::path cwd = std::filesystem::current_path();
    // Back restores the working folder when the test ends, including an early return from a failed
    // ASSERT.
    std::filesystem::current_path(proj);
    struct Back {
        std::filesystem::path to;
        ~Back() { std::filesystem::current_path(to); }
    } back{cwd};
    // Agreed destinations live in a static set that outlives each test. Clearing it makes the
    // first step ask.
    CShaderPipeline::s_agreedDestinations.clear();

    const std::string copy = dir.Path() + "/copies/spot.brd";
    // The places asked about, in question order: the document copy by its full path, then the
    // source, compiled and render interface folders as resolved places. The shader interface
    // folder is inside proj and is not asked about.
    const std::vector<std::string> outside = {copy, dir.Path() + "/elsewhere/", other.Path() + "/", proj + "/linked/"};
    auto open = [&](const std::string& path) {
        m_doc = std::make_unique<CBrDoc>();
        ASSERT_TRUE(m_doc->OnOpenDocument(path));
        // The document copy's path as the Export Options window re-bases it.
        m_doc->m_exportOptions.m_documentPath = "../copies/spot.brd";
    };
    // outfling does not take the document copy. The five words after the name are source,
    // compiled, shader interface, render interface and script.
    const std::string allWritten =
        "[spot] [../elsewhere/] [" + other.Path() + "/] [" + proj + "/iface/] [linked/] [-]\n";
    // On No, only the shader interface folder inside proj is passed on.
    const std::string insideOnly = "[spot] [-] [-] [" + proj + "/iface/] [-] [-]\n";
    const std::string none = "[spot] [-] [-] [-] [-] [-]\n";
    // For the second document, the first one's folder is outside too.
    const std::vector<std::string> outsideB = {outside[0], outside[1], outside[2], proj + "/iface/", outside[3]};
    const std::vector<std::string> noQuestion;
    const struct {
        const char* what;
        const std::string* doc;
        int answer;
        const std::vector<std::string>* asked;
        const std::string* passed;
        bool copied;
    } steps[] = {
        {"No: only the place inside the document's folder is written", &docA, IDNO, &outside, &insideOnly, false},
        {"asked again after No; Yes writes everywhere", &docA, IDYES, &outside, &allWritten, true},
        {"agreed for that document", &docA, IDNO, &noQuestion, &allWritten, true},
        {"another document naming the same places asks", &docB, IDNO, &outsideB, &none, false},
    };
    for (const auto& st : steps) {
        SCOPED_TRACE(st.what);
        ::unlink(copy.c_str());
        // The copy was removed just above, so Exists shows whether this step wrote it.
        open(*st.doc);
        Capture cap(st.answer);
        ::unlink(m_record.File("outfling.args").c_str());
        m_pipe.OnExportFull();
        ASSERT_TRUE(WaitForJobs());
        EXPECT_EQ(theApp.GetAlertText(), "");
        ASSERT_EQ(cap.boxes.size(), st.asked->size());
        for (std::size_t i = 0; i < st.asked->size(); ++i) {
            EXPECT_EQ(cap.boxes[i].text, "Export to " + (*st.asked)[i] + " named by this document?");
            EXPECT_EQ(cap.boxes[i].buttons, MB_YESNO);
            EXPECT_EQ(cap.boxes[i].icon, MB_ICONWARNING); // No is the default
        }
        EXPECT_EQ(Recorded("outfling"), *st.passed);
        EXPECT_EQ(Exists(copy), st.copied);
        // Each place asked about is logged as not written exactly when the answer was No.
        for (const std::string& place : *st.asked)
            EXPECT_EQ(cap.log.find("export to " + place + " not written\r\n") != std::string::npos, st.answer == IDNO)
                << cap.log;
    }
    // The last step answered No, so the copy removed at its start was not written again.
    EXPECT_EQ(brtest::ReadFile(copy), "") << "nothing was written where the user said No";

    // Places the user chose are the user's own.
    open(docB);
    // Marking every path as not from the document makes them all the user's choice. No question
    // comes even with No ready, every place is written, and a real document copy appears.
    for (bool& fromDocument : m_doc->m_exportOptions.m_pathFromDocument)
        fromDocument = false;
    Capture cap(IDNO);
    ::unlink(m_record.File("outfling.args").c_str());
    m_pipe.OnExportFull();
    ASSERT_TRUE(WaitForJobs());
    EXPECT_TRUE(cap.boxes.empty());
    EXPECT_EQ(Recorded("outfling"), allWritten);
    EXPECT_NE(ReadFile(copy).find("brnd-version"), std::string::npos);
}

// The document copy of an export is written as a save is (the old file
// stays whole until the new one is complete) and never through a link
// another user could have planted: one in a world-writable folder that is
// not sticky, and (as root) another user's link in a sticky shared folder.
TEST_F(CommandTest, TheDocumentCopyIsNeverWrittenThroughAPlantedLink)
{
    Capture cap;
    Open("spot.brd");
    brtest::TempDir dir;
    const std::string victim = dir.Write("mine/victim", "precious");
    const std::string open = dir.Path() + "/open";
    // chmod sets the full mode, since the mode given to mkdir is narrowed by the process umask.
    // The folder ends up world-writable and not sticky.
    ASSERT_EQ(::mkdir(open.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    std::vector<std::string> planted{open + "/spot.brd"};
    ASSERT_EQ(::symlink(victim.c_str(), planted[0].c_str()), 0);
    // Only root can plant a link as another user, so the sticky shared-folder case runs only then.
    // Mode 01777 is world-writable with the sticky bit set.
    if (::geteuid() == 0) {
        const std::string shared = dir.Path() + "/shared";
        ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
        ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
        planted.push_back(shared + "/spot.brd");
        ASSERT_TRUE(brtest::AsOtherUser([&] { return ::symlink(victim.c_str(), planted[1].c_str()) == 0; }));
    }
    CExportOptions& r = m_doc->m_exportOptions;
    for (const std::string& link : planted) {
        theApp.ClearAlert();
        cap.log.clear();
        // Fresh options with only the document copy on, aimed at the planted link.
        r = CExportOptions();
        r.m_documentOn = 1;
        r.m_documentPath = link;
        m_pipe.OnExportFull();
        // The export is refused, with an alert and a Log line naming the link. The file behind the
        // link keeps its content, and Save Shader never ran.
        EXPECT_EQ(theApp.GetAlertText(), "unable to write shader file " + link);
        EXPECT_NE(cap.log.find(link + ": a link another user owns or can replace; not written through"),
                  std::string::npos)
            << cap.log;
        EXPECT_EQ(ReadFile(victim), "precious");
        EXPECT_EQ(Recorded("sluice"), "") << "the export stopped before Save Shader";
    }

    // A copy over an old file of our own replaces it whole.
    theApp.ClearAlert();
    // A plain file of our own: the copy replaces it, and its first line is the header the document
    // writer puts at the start.
    const std::string old = dir.Write("mine/copy.brd", "old copy");
    r.m_documentPath = old;
    m_pipe.OnExportFull();
    ASSERT_TRUE(WaitForJobs());
    EXPECT_EQ(theApp.GetAlertText(), "");
    // rfind with start position 0 can only match at 0, so this is a starts-with test.
    EXPECT_EQ(ReadFile(old).rfind("# Brnd file written at ", 0), 0u);
}

// Without a work directory, Save Shader (and with it Render It and the
// exports) only repeats the alert; a failed Save Shader tells the window
// layer, which shows the Log.
TEST_F(CommandTest, SaveShaderWithoutAWorkDirectoryOrFailingSaysSo)
{
    Open("spot.brd");
    int failed = 0;
    // m_failed is called once for each Save Shader that fails, and the counter checks that.
    m_pipe.m_failed = [&] { ++failed; };
    // Marks the work directory as missing. Render It then only repeats the alert naming the path,
    // starts no job and writes nothing.
    theApp.m_noWorkDir = 1;
    theApp.m_noWorkDirPath = "/tmp/brnd.1";
    m_pipe.OnRenderShader();
    EXPECT_EQ(theApp.GetAlertText(), "unable to create work directory /tmp/brnd.1\n");
    EXPECT_FALSE(theApp.IsJobRunning());
    EXPECT_FALSE(Exists(Work("codegenfile")));
    EXPECT_EQ(Recorded("sluice"), "");
    EXPECT_EQ(failed, 1);
    theApp.m_noWorkDir = 0;
    theApp.ClearAlert();

    // A filter exiting with 2 fails Save Shader and calls m_failed a second time. The success that
    // follows leaves the count at 2.
    ProcessEnv().Set("PIPE_SLUICE_EXIT", "2");
    EXPECT_FALSE(m_pipe.SaveShader());
    EXPECT_EQ(failed, 2);
    ProcessEnv().Unset("PIPE_SLUICE_EXIT");
    EXPECT_TRUE(m_pipe.SaveShader());
    EXPECT_EQ(failed, 2);
}

// A code filter that ran out of space could not write its error output
// either: the Log names the full disk after the filter's exit code (a small
// tmpfs of our own as the work directory, which needs the right to mount).
TEST_F(CommandTest, AFullWorkDirectoryDiskIsNamedInTheLog)
{
    Open("spot.brd");
    // Mounts a 256 KiB tmpfs over the work directory, and skips the test without the right to
    // mount. Unmount detaches it lazily when the test ends, even if files are still open.
    if (::mount("brndtest", m_work.Path().c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "mounting a small tmpfs is not permitted here";
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{m_work.Path()};
    int failed = 0;
    m_pipe.m_failed = [&] { ++failed; };
    Capture cap;
    // The test filter is told to fill the disk and exit with 2. Both variables are cleared right
    // after, so later steps run normally.
    ProcessEnv().Set("PIPE_SLUICE_FILL", "1");
    ProcessEnv().Set("PIPE_SLUICE_EXIT", "2");
    m_pipe.OnRenderShader();
    ProcessEnv().Unset("PIPE_SLUICE_FILL");
    ProcessEnv().Unset("PIPE_SLUICE_EXIT");
    EXPECT_EQ(failed, 1);
    EXPECT_FALSE(theApp.IsJobRunning());
    // The exit code line comes first, then the work directory with the system's text for a full
    // device.
    EXPECT_NE(cap.log.find("save shader command returned 2\r\n" + m_work.Path() + ": No space left on device\r\n"),
              std::string::npos)
        << cap.log;
}

// Files of the work directory are never written through a link.
TEST_F(CommandTest, WorkFilesAreNeverWrittenThroughALink)
{
    Capture cap;
    Open("spot.brd");
    brtest::TempDir other;
    const std::string victim = other.Write("victim", "precious");
    // For each work file, all three are removed, a link from that one to the victim is planted,
    // and Save Shader runs. Each run must raise an alert and leave the victim as it was.
    for (const char* name : {"codegenfile", "hintfile", "render_options"}) {
        SCOPED_TRACE(name);
        theApp.ClearAlert();
        ::unlink(Work("codegenfile").c_str());
        ::unlink(Work("hintfile").c_str());
        ::unlink(Work("render_options").c_str());
        ASSERT_EQ(::symlink(victim.c_str(), Work(name).c_str()), 0);
        m_pipe.SaveShader();
        EXPECT_NE(theApp.GetAlertText(), "");
        EXPECT_EQ(brtest::ReadFile(victim), "precious");
    }
}

TEST_F(CommandTest, ExportPassesEveryRowInItsPlace)
{
    Capture cap;
    Open("spot.brd");
    CExportOptions& r = m_doc->m_exportOptions;
    // Every file row is on, plus the script typed in Export Options, so it runs without a
    // question.
    r.m_shaderSourceOn = r.m_compiledShaderOn = r.m_shaderInterfaceOn = r.m_renderInterfaceOn = 1;
    r.m_postSaveScriptOn = 1;
    r.m_shaderSourcePath = "/e/src/";
    // An empty path on a row that is on is passed as "[-]".
    r.m_compiledShaderPath = "";
    r.m_shaderInterfacePath = "/e/si.cus";
    r.m_renderInterfacePath = "/e/ri/";
    r.m_postSaveScript = "scripts/after save.brx"; // never tested for whitespace
    r.m_postSaveScriptFromDocument = false;          // typed in Export Options
    m_pipe.OnExportFull();
    ASSERT_TRUE(WaitForJobs());
    EXPECT_EQ(theApp.GetAlertText(), "");
    EXPECT_EQ(Recorded("outfling"), "[spot] [/e/src/] [-] [/e/si.cus] [/e/ri/] [scripts/after save.brx]\n");
}

TEST_F(CommandTest, ExportPathRefusals)
{
    // A relative path is tested after it is made absolute against the working folder, so the
    // expected alert holds the full path.
    const std::string cwd = std::filesystem::current_path().string();
    // A folder name of 301 characters shows that paths are reported and passed whole.
    const std::string longDir = "/" + std::string(300, 'x');
    struct Row {
        int row; // 0 document, 1 source, 2 compiled, 3 shader iface, 4 render iface
        std::string path;
    };
    const struct {
        const char* what;
        std::vector<Row> rows;
        std::string alert;
    } cases[] = {
        {"blank in the shader interface folder", {{3, "/out/my dir/x.cus"}},
         "export file path \"/out/my dir/x.cus\" contains whitespace"},
        {"relative path made absolute", {{1, "rel dir/a.sl"}},
         "export file path \"" + cwd + "/rel dir/a.sl\" contains whitespace"},
        {"the first failing row in order wins", {{4, "/r i"}, {2, "/c c"}, {0, "/d d"}},
         "export file path \"/d d\" contains whitespace"},
        {"source before compiled", {{2, "/c c"}, {1, "/s s"}}, "export file path \"/s s\" contains whitespace"},
        {"double quote", {{1, "/out/a\"b.sl"}}, "export file path \"/out/a\"b.sl\" contains a double quote"},
        {"long path is not cut", {{1, longDir + "/a b"}},
         "export file path \"" + longDir + "/a b\" contains whitespace"},
        {"a row that is off is not tested", {{-3, "/s i"}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Capture cap;
        Open("spot.brd");
        CExportOptions r;
        for (const Row& row : c.rows) {
            // A negative row number stands for the same row switched off: -3 sets the shader
            // interface path with its row off.
            int on = row.row >= 0 ? 1 : 0;
            switch (row.row < 0 ? -row.row : row.row) {
            case 0: r.m_documentOn = on, r.m_documentPath = row.path; break;
            case 1: r.m_shaderSourceOn = on, r.m_shaderSourcePath = row.path; break;
            case 2: r.m_compiledShaderOn = on, r.m_compiledShaderPath = row.path; break;
            case 3: r.m_shaderInterfaceOn = on, r.m_shaderInterfacePath = row.path; break;
            case 4: r.m_renderInterfaceOn = on, r.m_renderInterfacePath = row.path; break;
            }
        }
        // ExportShader takes the options given, not the document's own.
        m_pipe.ExportShader(&r);
        ASSERT_TRUE(WaitForJobs());
        // Rows are tested in the order document, source, compiled, shader interface, render
        // interface. The first failing one names the alert, whatever order the case lists them in.
        EXPECT_EQ(theApp.GetAlertText(), c.alert);
        // A refusal stops before both Save Shader and the export tool.
        if (!c.alert.empty()) {
            EXPECT_EQ(Recorded("sluice"), "") << "nothing runs";
            EXPECT_EQ(Recorded("outfling"), "");
        }
        ::unlink(m_record.File("sluice.args").c_str());
        ::unlink(m_record.File("outfling.args").c_str());
        theApp.ClearAlert();
    }

    // A post-save script holding a double quote would break its word.
    Capture cap;
    CExportOptions r;
    r.m_postSaveScriptOn = 1;
    // A script name with a blank passes, but a double quote is refused, just as in a file path.
    r.m_postSaveScript = "a\"b.brx";
    m_pipe.ExportShader(&r);
    EXPECT_EQ(theApp.GetAlertText(), "export file path \"a\"b.brx\" contains a double quote");

    // A long path without whitespace passes whole.
    theApp.ClearAlert();
    r = CExportOptions();
    r.m_shaderSourceOn = 1;
    r.m_shaderSourcePath = longDir + "/a.sl";
    m_pipe.ExportShader(&r);
    ASSERT_TRUE(WaitForJobs());
    EXPECT_EQ(theApp.GetAlertText(), "");
    EXPECT_EQ(Recorded("outfling"), "[spot] [" + longDir + "/a.sl] [-] [-] [-] [-]\n");
}

TEST_F(CommandTest, DocumentCopy)
{
    Capture cap;
    Open("spot.brd");
    // The document's own path and its modified flag must survive: the copy does not become the
    // document's file.
    const std::string docPath = m_doc->GetPathName();
    m_doc->SetModifiedFlag(true);
    CExportOptions r;
    r.m_documentOn = 1;
    r.m_documentPath = Work("copy.brd");
    m_pipe.ExportShader(&r);
    ASSERT_TRUE(WaitForJobs());
    EXPECT_EQ(theApp.GetAlertText(), "");
    EXPECT_EQ(m_doc->GetPathName(), docPath);
    EXPECT_TRUE(m_doc->IsModified());
    // The document copy is not an outfling word, so every word is "[-]".
    EXPECT_EQ(Recorded("outfling"), "[spot] [-] [-] [-] [-] [-]\n");

    // The copy is what the document's own writer writes.
    CArchive ar;
    // The document is also written through CArchive with an empty name, and Stored returns that
    // text for the comparison.
    ar.OpenWrite(std::string());
    m_doc->Serialize(ar);
    // Each header line loses its text up to its CR LF. The line break stays, so the next search
    // finds the second header, and two passes cover both lines.
    auto dropHeader = [](std::string s) {
        // The two header lines carry the time of writing.
        for (int k = 0; k < 2; ++k) {
            std::size_t p = s.find("# Brnd file written at ");
            if (p != std::string::npos)
                s.erase(p, s.find("\r\n", p) - p);
        }
        return s;
    };
    EXPECT_EQ(dropHeader(ReadFile(Work("copy.brd"))), dropHeader(ar.Stored()));

    // The default path is a folder: the copy fails before Save Shader runs.
    ::unlink(m_record.File("sluice.args").c_str());
    ::unlink(m_record.File("outfling.args").c_str());
    // With a folder as the copy's path, the write fails with an alert before Save Shader or any
    // job starts.
    r.m_documentPath = "./";
    m_pipe.ExportShader(&r);
    EXPECT_EQ(theApp.GetAlertText(), "unable to write shader file ./");
    EXPECT_EQ(Recorded("sluice"), "");
    EXPECT_FALSE(theApp.IsJobRunning());
    EXPECT_EQ(Recorded("outfling"), "");
}

TEST_F(CommandTest, SingleExports)
{
    using Handler = void (CShaderPipeline::*)();
    // Pairs each single-export handler with the export options field it offers as the starting
    // path and the record it must produce.
    const struct {
        Handler handler;
        std::string CExportOptions::*path;
        const char* args;
    } cases[] = {
        {&CShaderPipeline::OnExportShaderSource, &CExportOptions::m_shaderSourcePath, "[spot] [/chosen] [-] [-] [-] [-]\n"},
        {&CShaderPipeline::OnExportCompiledShader, &CExportOptions::m_compiledShaderPath,
         "[spot] [-] [/chosen] [-] [-] [-]\n"},
        {&CShaderPipeline::OnExportShaderInterface, &CExportOptions::m_shaderInterfacePath,
         "[spot] [-] [-] [/chosen] [-] [-]\n"},
        {&CShaderPipeline::OnExportRenderInterface, &CExportOptions::m_renderInterfacePath,
         "[spot] [-] [-] [-] [/chosen] [-]\n"},
    };
    for (const auto& c : cases) {
        Capture cap;
        Open("spot.brd");
        CExportOptions& d = m_doc->m_exportOptions;
        d = CExportOptions();
        // The document's path for this row is offered first. The document copy and the script are
        // switched on to show that a single export ignores them.
        d.*c.path = "/from/the/document/";
        d.m_documentOn = 1; // a single export never writes a document copy
        d.m_documentPath = Work("never.brd");
        d.m_postSaveScriptOn = 1;
        d.m_postSaveScript = "/never.brx";

        // Cancelled: nothing happens.
        std::vector<std::string> offered;
        // The chooser gets the offered path by reference. Returning false cancels, and nothing
        // runs.
        m_pipe.m_chooseFile = [&](std::string& p) {
            offered.push_back(p);
            return false;
        };
        (m_pipe.*c.handler)();
        EXPECT_EQ(offered, std::vector<std::string>{"/from/the/document/"});
        EXPECT_EQ(Recorded("sluice"), "");
        EXPECT_FALSE(theApp.IsJobRunning());

        // Confirmed: that row only, with the chosen path.
        m_pipe.m_chooseFile = [](std::string& p) {
            p = "/chosen";
            return true;
        };
        (m_pipe.*c.handler)();
        ASSERT_TRUE(WaitForJobs());
        EXPECT_EQ(theApp.GetAlertText(), "");
        // Confirming with "/chosen" exports that row alone, with the chosen path in its place.
        EXPECT_EQ(Recorded("outfling"), c.args);
        EXPECT_FALSE(Exists(Work("never.brd")));
        // The choice is not written back into the document's options.
        EXPECT_EQ(d.*c.path, "/from/the/document/") << "the document's record is not changed";
        ::unlink(m_record.File("sluice.args").c_str());
        ::unlink(m_record.File("outfling.args").c_str());
    }
}

TEST_F(CommandTest, EmptyDesk)
{
    Capture cap;
    // The chooser always confirms, so no handler stops at the file dialog before the empty-desk
    // check.
    m_pipe.m_chooseFile = [](std::string&) { return true; };
    using Handler = void (CShaderPipeline::*)();
    for (Handler h : {&CShaderPipeline::OnRenderShader, &CShaderPipeline::OnExportFull,
                      &CShaderPipeline::OnExportShaderSource, &CShaderPipeline::OnViewShaderSource,
                      &CShaderPipeline::OnViewRenderInterface, &CShaderPipeline::OnViewShaderInterface}) {
        // Both no document and a new empty one count as an empty desk.
        for (bool withDoc : {false, true}) {
            m_doc.reset();
            if (withDoc) {
                m_doc = std::make_unique<CBrDoc>();
                m_doc->OnNewDocument();
            }
            (m_pipe.*h)();
            EXPECT_EQ(theApp.GetAlertText(), "desk is empty") << withDoc;
            theApp.ClearAlert();
        }
    }
    EXPECT_EQ(Recorded("sluice"), "");
    EXPECT_FALSE(theApp.IsJobRunning());
    // The count ends at 1: no run got as far as taking a render number.
    EXPECT_EQ(m_pipe.m_renderCount, 1);
}

TEST_F(CommandTest, RenderNumbersAndHistory)
{
    Capture cap;
    Open("spot.brd");
    // With history copies on and the count at 7, the render copies the document to folder 7, lists
    // it as "07 spot", passes 7 to shotcall and moves the count to 8.
    m_pipe.m_renderHistoryCopies = 1;
    m_pipe.m_renderCount = 7;
    m_pipe.OnRenderShader();
    ASSERT_TRUE(WaitForJobs());
    EXPECT_EQ(theApp.GetAlertText(), "");
    EXPECT_TRUE(Exists(Work("7/spot.brd")));
    EXPECT_EQ(m_history, std::vector<std::string>{"07 spot"});
    EXPECT_EQ(Recorded("shotcall"), "[spot] [7]\n");
    EXPECT_EQ(m_pipe.m_renderCount, 8);
    EXPECT_NE(cap.log.find("shotcall: rendering spot as 7\n"), std::string::npos) << cap.log;

    // A history copy that cannot be made: no render, the number stays.
    brtest::WriteFile(Work("8"), "a file where the folder should be");
    // A plain file named 8 blocks the history folder, so there is an alert and no job, and the
    // count stays at 8.
    m_pipe.OnRenderShader();
    EXPECT_EQ(theApp.GetAlertText(), "unable to create history file " + Work("8/spot.brd"));
    EXPECT_FALSE(theApp.IsJobRunning());
    EXPECT_EQ(m_pipe.m_renderCount, 8);
    EXPECT_EQ(m_history.size(), 1u);
    theApp.ClearAlert();

    // Once the way is free the same number is used; an existing folder is
    // simply used.
    ::unlink(Work("8").c_str());
    // With a folder there instead, the same number 8 is used, and the existing folder is taken as
    // it is.
    ASSERT_EQ(::mkdir(Work("8").c_str(), 0700), 0);
    m_pipe.OnRenderShader();
    ASSERT_TRUE(WaitForJobs());
    EXPECT_TRUE(Exists(Work("8/spot.brd")));
    EXPECT_EQ(m_history, (std::vector<std::string>{"07 spot", "08 spot"}));

    // Without history copies the number still advances.
    m_pipe.m_renderHistoryCopies = 0;
    // Without history copies no folder 9 is made, yet shotcall gets 9 and the count reaches 10.
    m_pipe.OnRenderShader();
    ASSERT_TRUE(WaitForJobs());
    EXPECT_FALSE(Exists(Work("9")));
    EXPECT_EQ(m_history.size(), 2u);
    EXPECT_EQ(Recorded("shotcall"), "[spot] [7]\n[spot] [8]\n[spot] [9]\n");
    EXPECT_EQ(m_pipe.m_renderCount, 10);

    // A failing Save Shader starts nothing and keeps the number.
    ProcessEnv().Set("PIPE_SLUICE_EXIT", "1");
    // A failing filter stops Render It before the render tool: no job starts and the count is
    // unchanged.
    m_pipe.OnRenderShader();
    EXPECT_FALSE(theApp.IsJobRunning());
    EXPECT_EQ(m_pipe.m_renderCount, 10);
}

// A file of Render It that cannot be written whole (under a file-size
// limit) is not left cut: a cut history copy would reopen as a broken
// document, a cut work file would pass for a whole one with the next tool.
// The history copy is not left at all, a work file keeps what it held. The
// alert names the file, the Log the system's reason; no render starts and
// the number stays.
TEST_F(CommandTest, AFileRenderItCannotWriteWholeIsNotLeft)
{
    Open("spot.brd");
    m_pipe.m_renderHistoryCopies = 1;
    m_pipe.m_renderCount = 7;
    // The system's text for a file that is too large, as it should appear in the alert or the Log.
    const std::string tooLarge = std::strerror(EFBIG);
    // Each case gives a size limit low enough to cut that file, the expected alert, the path that
    // must not be left cut, and whether that path held an old file first. The limits are 8 KiB for
    // the history copy and 2 KiB for the code file.
    const struct {
        const char* what;
        std::size_t limit;
        std::string alert;
        std::string gone;
        bool old;  // the file held something before
    } cases[] = {
        {"the history copy", 8 * 1024, "unable to create history file " + Work("7/spot.brd"), Work("7"), false},
        {"the generated code", 2 * 1024, Work("codegenfile") + ": " + tooLarge, Work("codegenfile"), false},
        {"the generated code over an old one", 2 * 1024, Work("codegenfile") + ": " + tooLarge, Work("codegenfile"),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.old)
            brtest::WriteFile(c.gone, "an old code file\n");
        else
            ::unlink(c.gone.c_str());
        Capture cap;
        // The run under the limit must give the alert, name the reason somewhere, start no job and
        // keep the number at 7.
        EXPECT_TRUE(brtest::UnderFileSizeLimit(c.limit, [&] {
            m_pipe.OnRenderShader();
            const std::string told = theApp.GetAlertText() + "\n" + cap.log;
            return theApp.GetAlertText() == c.alert && told.find(tooLarge) != std::string::npos &&
                   !theApp.IsJobRunning() && m_pipe.m_renderCount == 7;
        }));
        // An old code file keeps its old text. Otherwise nothing is left at the path; for the
        // history copy, not even folder 7.
        if (c.old)
            EXPECT_EQ(ReadFile(c.gone), "an old code file\n");
        else
            EXPECT_FALSE(Exists(c.gone));
        EXPECT_EQ(Recorded("shotcall"), "");
    }
    // Without the limit the same number is used.
    m_pipe.OnRenderShader();
    ASSERT_TRUE(WaitForJobs());
    EXPECT_TRUE(Exists(Work("7/spot.brd")));
    EXPECT_EQ(Recorded("shotcall"), "[spot] [7]\n");
}

TEST_F(CommandTest, RunningJobBlocksRenderUnlessMultipleRendersAreAllowed)
{
    Capture cap;
    Open("spot.brd");
    // The test render tool is told to wait, so the first render stays running.
    ProcessEnv().Set("PIPE_SHOTCALL_WAIT", "1");
    m_pipe.m_multipleRenders = 0;
    m_pipe.OnRenderShader();
    ASSERT_TRUE(theApp.IsJobRunning());
    ::unlink(m_record.File("sluice.args").c_str());

    // With multiple renders off, a second render while one runs only raises an alert. Save Shader
    // did not run, and the count stays at the 2 left by the first render.
    m_pipe.OnRenderShader();
    EXPECT_EQ(theApp.GetAlertText(), "script is running");
    EXPECT_EQ(Recorded("sluice"), "") << "nothing ran";
    EXPECT_EQ(m_pipe.m_renderCount, 2);
    theApp.ClearAlert();

    // Allowed: a second render runs beside the first.
    m_pipe.m_multipleRenders = 1;
    // With multiple renders on, the second render starts beside the first and the count reaches 3.
    // The wait is for both tools to log their start.
    m_pipe.OnRenderShader();
    EXPECT_EQ(theApp.GetAlertText(), "");
    EXPECT_EQ(m_pipe.m_renderCount, 3);
    ASSERT_TRUE(WaitForLog(cap, "shotcall: rendering spot as ", 2));
    const std::set<int> jobs = brtest::RunningJobs();
    ASSERT_EQ(jobs.size(), 2u);

    // Stop Render: both kill files; both tools stop, and the jobs count as
    // running until they have.
    m_pipe.OnStopRender();
    // GetKillFileName gives the kill file path for each job id that Stop Render wrote to.
    for (int id : jobs)
        EXPECT_TRUE(Exists(theApp.GetKillFileName(id))) << id;
    EXPECT_TRUE(WaitForLog(cap, "shotcall: stopped\n", 2)) << cap.log;
    EXPECT_TRUE(WaitForJobs());
}

TEST_F(CommandTest, ViewShaderSource)
{
    Capture cap;
    Open("spot.brd");
    // View Shader Source runs Save Shader and passes the filter's source file, Work("spot"), to
    // the editor hook.
    m_pipe.OnViewShaderSource();
    EXPECT_EQ(m_edited, std::vector<std::string>{Work("spot")});

    ProcessEnv().Set("PIPE_SLUICE_EXIT", "2");
    // A failed Save Shader opens no editor, so the list keeps its one entry.
    m_pipe.OnViewShaderSource();
    EXPECT_EQ(m_edited.size(), 1u) << "no editor after a failed Save Shader";
}

TEST_F(CommandTest, ViewRenderInterface)
{
    Capture cap;
    Open("spot.brd");
    // facetgen gets the shader name and a temporary file in the work directory. That file's text
    // is what the editor hook receives.
    m_pipe.OnViewRenderInterface();
    EXPECT_EQ(theApp.GetAlertText(), "");
    EXPECT_EQ(Recorded("facetgen"), "[spot] [" + Work("spot.tmp") + "]\n");
    EXPECT_EQ(ReadFile(Work("spot.tmp")), "render interface of spot\n");
    EXPECT_EQ(m_edited, std::vector<std::string>{Work("spot.tmp")});
    EXPECT_NE(cap.log.find("facetgen: interface of spot\r\n"), std::string::npos);

    // A failing tool: its error output in the Log, the alert, no editor.
    cap.log.clear();
    // When facetgen exits with 3, its error output still reaches the Log, the alert gives the exit
    // code, and no editor opens.
    ProcessEnv().Set("PIPE_FACETGEN_EXIT", "3");
    m_pipe.OnViewRenderInterface();
    EXPECT_EQ(theApp.GetAlertText(), "facetgen command returned 3");
    EXPECT_NE(cap.log.find("facetgen: interface of spot\r\n"), std::string::npos);
    EXPECT_EQ(m_edited.size(), 1u);
    theApp.ClearAlert();

    // A failed Save Shader stops before the tool.
    ProcessEnv().Set("PIPE_SLUICE_EXIT", "1");
    ::unlink(m_record.File("facetgen.args").c_str());
    // With the filter failing too, Save Shader stops first: facetgen does not run and no facetgen
    // alert appears, though its exit setting is still 3.
    m_pipe.OnViewRenderInterface();
    EXPECT_EQ(Recorded("facetgen"), "");
    EXPECT_EQ(theApp.GetAlertText(), "");
}

TEST_F(CommandTest, ViewShaderInterface)
{
    Capture cap;
    Open("spot.brd");
    m_pipe.OnViewShaderInterface();
    EXPECT_EQ(theApp.GetAlertText(), "");
    // View Shader Interface writes the argument block alone to arginfo. panelwash reads it, since
    // its output holds the same text.
    const std::string arginfo = ArginfoPart(Expected("expected-spot.codegenfile"));
    EXPECT_EQ(ReadFile(Work("arginfo")), arginfo);
    EXPECT_EQ(Recorded("panelwash"), "[spot] [" + Work("spot.tmp") + "]\n");
    EXPECT_EQ(ReadFile(Work("spot.tmp")), "shader interface of spot\n" + arginfo) << "the tool read the arginfo file";
    EXPECT_EQ(m_edited, std::vector<std::string>{Work("spot.tmp")});
    EXPECT_NE(cap.log.find("panelwash: interface of spot\r\n"), std::string::npos);

    cap.log.clear();
    ProcessEnv().Set("PIPE_PANELWASH_EXIT", "5");
    m_pipe.OnViewShaderInterface();
    // This alert names the tool by its full path, built here by Tool.
    EXPECT_EQ(theApp.GetAlertText(), Tool("panelwash") + " returned 5");
    EXPECT_NE(cap.log.find("panelwash: interface of spot\r\n"), std::string::npos);
    EXPECT_EQ(m_edited.size(), 1u);
    theApp.ClearAlert();

    // The argument file cannot be created.
    ProcessEnv().Unset("PIPE_PANELWASH_EXIT");
    ::unlink(Work("arginfo").c_str());
    // With a folder in place of arginfo, the write fails with an alert, and neither the tool nor
    // the editor is started.
    ASSERT_EQ(::mkdir(Work("arginfo").c_str(), 0700), 0);
    ::unlink(m_record.File("panelwash.args").c_str());
    m_pipe.OnViewShaderInterface();
    EXPECT_EQ(theApp.GetAlertText(), "unable to open " + Work("arginfo") + " for writing");
    EXPECT_EQ(Recorded("panelwash"), "");
    EXPECT_EQ(m_edited.size(), 1u);
}

} // namespace

// ---------------------------------------------------------------------------
// End to end on the shipped library

namespace {

// Runs against the library under InstallDir: its samples and its tools, with no fake filters.
class ShippedLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Leftover UI work from earlier tests runs first. Then HOME and the temporary folder point
        // into fresh folders, BRND_DIR points at the install, and BRND_LIB is unset.
        PumpUiQueue();
        ProcessEnv().Reload();
        ProcessEnv().Set("HOME", m_home.Path());
        ProcessEnv().Set("BRND_TMPDIR", m_tmp.Path());
        ProcessEnv().Unset("BRND_LIB");
        ProcessEnv().Set("BRND_DIR", brtest::InstallDir());
        brtest::ResetApp(brtest::InstallDir(), "dudi");
        // The start-up reads a settings file from the current directory
        // too: start in a folder that has none.
        const std::filesystem::path cwd = std::filesystem::current_path();
        // InitEnvironment also reads a settings file from the working folder, so it runs in the
        // empty temporary folder, and the old folder is restored afterwards.
        std::filesystem::current_path(m_tmp.Path());
        theApp.InitEnvironment();
        std::filesystem::current_path(cwd);
        theApp.ReloadOpMenu();
        // The active document is the test's own, and files the pipeline would open in an editor
        // are recorded instead.
        theApp.m_activeDocHook = [this] { return m_doc.get(); };
        m_pipe.m_editFile = [this](const std::string& p) { m_edited.push_back(p); };
    }

    void TearDown() override
    {
        // Running jobs are killed and awaited before the document, the menu and the work directory
        // they use are torn down.
        theApp.KillJobs();
        PumpUiQueueUntil([] { return !theApp.IsJobRunning(); }, 60000);
        PumpUiQueue();
        theApp.m_activeDocHook = nullptr;
        m_doc.reset();
        theOpMenu.Clear();
        theApp.ClearAlert();
        // The work directory is removed only when one was set.
        if (!CBrApp::m_workDir.empty())
            theApp.RemoveTree(CBrApp::m_workDir);
        ProcessEnv().Reload();
    }

    void Open(const std::string& path)
    {
        m_doc = std::make_unique<CBrDoc>();
        // A sample must open without an alert and hold at least one box.
        ASSERT_TRUE(m_doc->OnOpenDocument(path));
        ASSERT_EQ(theApp.GetAlertText(), "");
        ASSERT_FALSE(m_doc->m_boxes.empty());
    }

    std::string Work(const std::string& name) const { return CBrApp::m_workDir + "/" + name; }

    brtest::TempDir m_home;
    brtest::TempDir m_tmp;
    std::unique_ptr<CBrDoc> m_doc;
    CShaderPipeline m_pipe;
    std::vector<std::string> m_edited;
};

// Waits until the Log holds `text`.
bool LogHas(const Capture& cap, const std::string& text)
{
    return PumpUiQueueUntil([&] { return cap.log.find(text) != std::string::npos; }, 60000);
}

TEST_F(ShippedLibraryTest, EverySampleDocumentPassesTheCodeFilter)
{
    std::vector<std::string> samples;
    // Collects every .brd file in the samples folder. The ASSERT below keeps an empty folder from
    // letting the test pass without checking anything.
    for (const auto& e : std::filesystem::directory_iterator(CBrApp::m_libPath + "/samples"))
        if (e.path().extension() == ".brd")
            samples.push_back(e.path().string());
    ASSERT_FALSE(samples.empty());
    for (const std::string& path : samples) {
        SCOPED_TRACE(path);
        Capture cap;
        Open(path);
        const std::string name = CShaderPipeline::GetShaderName();
        EXPECT_TRUE(m_pipe.SaveShader()) << cap.log;
        EXPECT_EQ(theApp.GetAlertText(), "");
        // No exit-code line in the Log and a non-empty source file named after the shader show
        // that the filter ran and succeeded.
        EXPECT_EQ(cap.log.find("save shader command returned"), std::string::npos) << cap.log;
        EXPECT_FALSE(ReadFile(Work(name)).empty()) << "the filter wrote the shader source";
        EXPECT_FALSE(ReadFile(Work("hintfile")).empty());
    }
}

TEST_F(ShippedLibraryTest, ExportAllAndRenderIt)
{
    Capture cap;
    Open(CBrApp::m_libPath + "/samples/marble.brd");
    brtest::TempDir out;
    CExportOptions& r = m_doc->m_exportOptions;
    r = CExportOptions();
    // All rows are on: the copy goes to out/copy.brd and the other rows to the out folder, whose
    // trailing slash marks it as a folder. The test then waits on the Log for the tool's done
    // line.
    r.m_documentOn = r.m_shaderSourceOn = r.m_compiledShaderOn = r.m_shaderInterfaceOn = r.m_renderInterfaceOn = 1;
    r.m_documentPath = out.File("copy.brd");
    r.m_shaderSourcePath = r.m_compiledShaderPath = r.m_shaderInterfacePath = r.m_renderInterfacePath =
        out.Path() + "/";
    m_pipe.OnExportFull();
    EXPECT_EQ(theApp.GetAlertText(), "");
    ASSERT_TRUE(LogHas(cap, "outfling: marble: export done\n")) << cap.log;
    for (const std::string& f : {std::string("copy.brd"), "marble" + theApp.GetShaderSourceExt(),
                                 "marble" + theApp.GetCompiledShaderExt(),
                                 "marble" + theApp.GetRenderInterfaceExt()})
        EXPECT_FALSE(ReadFile(out.File(f)).empty()) << f;

    // A small render with a history copy.
    m_doc->m_renderOptions["DUDI_RESOLUTION"] = "32 24";
    m_doc->m_renderOptions["DUDI_SAMPLES"] = "1";
    m_pipe.m_renderHistoryCopies = 1;
    // A 32 by 24 render with one sample keeps the run short. The Log holding "32x24" shows the
    // options reached the tool.
    m_pipe.OnRenderShader();
    EXPECT_EQ(theApp.GetAlertText(), "");
    // The history copy goes to folder 1, the render number used here, and the count then moves to
    // 2.
    EXPECT_TRUE(brtest::Exists(Work("1/marble.brd")));
    ASSERT_TRUE(LogHas(cap, "shotcall: marble [1] done")) << cap.log;
    EXPECT_NE(cap.log.find("32x24"), std::string::npos) << "the render options reached the tool";
    EXPECT_EQ(m_pipe.m_renderCount, 2);
}

TEST_F(ShippedLibraryTest, StopRenderEndsARunningRender)
{
    Capture cap;
    Open(CBrApp::m_libPath + "/samples/marble.brd");
    // A render that would run for two minutes.
    m_doc->m_renderOptions["DUDI_RESOLUTION"] = "4000 3000";
    m_doc->m_renderOptions["DUDI_SAMPLES"] = "64";
    m_pipe.OnRenderShader();
    // Stop is sent only after the tool has logged its start, so it reaches a render in progress.
    ASSERT_TRUE(LogHas(cap, "shotcall: rendering ")) << cap.log;
    // The time from Stop Render to the job's end is stored in the test report as stop_seconds.
    const auto start = std::chrono::steady_clock::now();
    m_pipe.OnStopRender();
    ASSERT_TRUE(LogHas(cap, "shotcall: marble [1] stopped\n")) << cap.log;
    EXPECT_TRUE(PumpUiQueueUntil([] { return !theApp.IsJobRunning(); }, 60000));
    PumpUiQueue();
    EXPECT_EQ(cap.log.find("did not stop"), std::string::npos) << cap.log;
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    RecordProperty("stop_seconds", std::to_string(secs));
    // No "done in" line appears, so the render was stopped rather than finished.
    EXPECT_EQ(cap.log.find("done in"), std::string::npos);
}

} // namespace
