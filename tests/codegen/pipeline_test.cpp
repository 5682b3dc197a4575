// Save Shader and argument information: generated files against checked-in
// expected files, the code filter's outcomes, the refusals.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "codegen/codegen.h"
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

class SaveShaderTest : public PipelineFixture {};

std::string Expected(const std::string& name) { return ReadFile(Fixture("pipeline/" + name)); }

// The argument information block at the head of a code file.
std::string ArginfoPart(const std::string& code)
{
    const std::string end = "EndArginfo\n";
    std::size_t pos = code.find(end);
    return pos == std::string::npos ? std::string() : code.substr(0, pos + end.size());
}

TEST_F(SaveShaderTest, GeneratedFilesMatchTheExpectedOnes)
{
    Capture cap;
    Open("spot.brd");
    ASSERT_TRUE(m_pipe.SaveShader()) << theApp.GetAlertText();
    EXPECT_EQ(theApp.GetAlertText(), "");

    EXPECT_EQ(ReadFile(Work("codegenfile")), Expected("expected-spot.codegenfile"));
    EXPECT_EQ(ReadFile(Work("hintfile")), Expected("expected-spot.hintfile"));
    EXPECT_EQ(ReadFile(Work("render_options")), Expected("expected-spot.render_options"));

    // The filter got the code on its input, the name and the source path.
    EXPECT_EQ(Recorded("sluice"), "[spot] [" + Work("spot") + "]\n");
    EXPECT_EQ(ReadFile(Work("spot")), "// filtered spot\n" + Expected("expected-spot.codegenfile"));
    EXPECT_NE(cap.log.find("sluice: filtered spot\r\n"), std::string::npos) << cap.log;

    // A second run writes the same files again.
    ASSERT_TRUE(m_pipe.SaveShader());
    EXPECT_EQ(ReadFile(Work("codegenfile")), Expected("expected-spot.codegenfile"));
}

TEST_F(SaveShaderTest, FilterOutcomes)
{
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
        {"perl cannot be started", "", "0", true, false, "", "command failed: perl "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Capture cap;
        Open("spot.brd");
        theApp.m_settings.erase("sourcecodeprefilter");
        if (*c.filter)
            theApp.m_settings["sourcecodeprefilter"] = c.filter;
        ProcessEnv().Set("PIPE_SLUICE_EXIT", c.exitCode);
        brtest::TempDir emptyPath;
        const auto oldPath = ProcessEnv().Get("PATH");
        if (c.noPerl)
            ProcessEnv().Set("PATH", emptyPath.Path());
        brtest::WriteFile(Work("errors.txt"), stale);

        EXPECT_EQ(m_pipe.SaveShader(), c.result);
        if (oldPath)
            ProcessEnv().Set("PATH", *oldPath);
        ProcessEnv().Unset("PIPE_SLUICE_EXIT");

        if (std::string(c.what) == "missing filter program") {
            // The wrapper reports the program it could not run, and the
            // failure is logged with its exit code.
            EXPECT_EQ(cap.log.find("stale"), std::string::npos);
            EXPECT_NE(cap.log.find("save shader command returned "), std::string::npos) << cap.log;
        } else {
            EXPECT_EQ(cap.log, c.log);
        }
        EXPECT_TRUE(StartsWith(theApp.GetAlertText(), c.alert)) << theApp.GetAlertText();
        if (c.noPerl) {
            EXPECT_FALSE(Exists(Work("errors.txt"))) << "the error file stays deleted";
            const std::string cmd = "perl " + CBrApp::m_libPath + "/bin/tether.pl " + Work("codegenfile") + " - " +
                                    Work("errors.txt") + " " + CBrApp::m_libPath + "/bin/sluice spot " + Work("spot");
            EXPECT_EQ(theApp.GetAlertText(), "command failed: " + cmd);
        }
        theApp.ClearAlert();
    }
}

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
        ASSERT_EQ(CShaderPipeline::GetShaderName(), c.name);
        EXPECT_FALSE(m_pipe.SaveShader()) << c.name;
        EXPECT_EQ(theApp.GetAlertText(), c.alert);
        EXPECT_FALSE(Exists(Work("codegenfile"))) << c.name << ": nothing is written";
        EXPECT_EQ(Recorded("sluice"), "");
        theApp.ClearAlert();
    }

    // Names that only look alike pass.
    for (const char* name : {"kill.x", "codegenfile2", "7a"}) {
        Capture cap;
        Open("spot.brd");
        m_doc->SetPathName(std::string("/d/") + name + ".brd", false);
        EXPECT_TRUE(m_pipe.SaveShader()) << name << ": " << theApp.GetAlertText();
    }

    // A blank at the end of the name passes the whitespace test, but the
    // filter's command line would cut the source path in two.
    Capture cap;
    Open("spot.brd");
    ::unlink(Work("codegenfile").c_str());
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
    m_doc->SetPathName("", false);
    EXPECT_EQ(CShaderPipeline::GetShaderName(), "Untitled");
    ASSERT_TRUE(m_pipe.SaveShader());
    EXPECT_TRUE(Exists(Work("Untitled")));
    EXPECT_EQ(Recorded("sluice"), "[Untitled] [" + Work("Untitled") + "]\n");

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
    const std::string stars(72, '*');
    const std::string banner = "// plib-2 shader spot\n/*\n" + stars + "\nOne * / two\n* /* /\nlast\n" + stars + "\n*/\n";
    EXPECT_NE(code.find("EndArginfo\n" + banner + "#include \"std.h\"\n"), std::string::npos) << code;

    // Without a comment pair in the master there is no banner.
    theApp.m_codeGen.m_closeComment.clear();
    ASSERT_TRUE(m_pipe.SaveShader());
    code = ReadFile(Work("codegenfile"));
    EXPECT_EQ(code.find(stars), std::string::npos);
}

TEST_F(SaveShaderTest, SplitLinesAndWhitespace)
{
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
    ProcessEnv().Set("BRND_RENOPTS", badOpts);
    EXPECT_TRUE(m_pipe.SaveShader());
    EXPECT_EQ(theApp.GetAlertText(), badOpts + ": unable to open for writing");
    EXPECT_TRUE(Exists(Work("hintfile")));
    theApp.ClearAlert();

    ProcessEnv().Unset("BRND_RENOPTS");
    EXPECT_TRUE(m_pipe.SaveShader());
    EXPECT_EQ(theApp.GetAlertText(), ": unable to open for writing");
    theApp.ClearAlert();
    ProcessEnv().Set("BRND_RENOPTS", Work("render_options"));

    // The code file and the hint file: the system's text, FALSE, no filter run.
    ::unlink(Work("hintfile").c_str());
    ASSERT_EQ(::mkdir(Work("hintfile").c_str(), 0700), 0);
    const std::string before = Recorded("sluice");
    EXPECT_FALSE(m_pipe.SaveShader());
    EXPECT_EQ(theApp.GetAlertText(), Work("hintfile") + ": Is a directory");
    EXPECT_EQ(Recorded("sluice"), before);
    EXPECT_TRUE(Exists(Work("codegenfile"))) << "what was written before stays";
    theApp.ClearAlert();

    ::unlink(Work("codegenfile").c_str());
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
    CShaderPipeline::WriteArginfo(*m_doc, text);
    EXPECT_EQ(text, ArginfoPart(Expected("expected-spot.codegenfile")));

    // A comment with a line feed is written as it is.
    for (COpBox* b : m_doc->m_boxes)
        for (COpButton* in : b->m_inputs)
            if (in->GetArgName() == "amp3")
                in->m_comments = "two\nlines";
    text.clear();
    CShaderPipeline::WriteArginfo(*m_doc, text);
    EXPECT_NE(text.find("    Comments    two\nlines\n    float       0.75\n"), std::string::npos);
}

} // namespace
