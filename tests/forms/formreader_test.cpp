// The form language reader: what a "roe" block describes, in file order,
// and the errors it reports (file and line), without any window.
#include <gtest/gtest.h>

#include "app/brapp.h"
#include "forms/core/formreader.h"
#include "platform/archive.h"
#include "platform/strutil.h"
#include "tests/support/testutil.h"

namespace {

// Declared ahead because a Child op is dumped by the widget Dump, and that Dump calls DumpOp for
// each op, so the two call each other.
std::string Dump(const FormWidgetDesc& w);

// Turns one op into short text that a test can compare: Attr is keyword=value, Option is wrapped
// in braces, Help is help[...], and Contents is keyword[...] with its lines joined by "|". For
// example, optioncontents with lines "1 one" and "_SEPARATOR_" gives optioncontents[1
// one|_SEPARATOR_].
std::string DumpOp(const FormOp& op)
{
    switch (op.type) {
    case FormOp::Attr: return op.keyword + "=" + op.value;
    case FormOp::Option: return "{" + op.keyword + "=" + op.value + "}";
    case FormOp::Help: return "help[" + op.value + "]";
    case FormOp::Contents: {
        std::string s = op.keyword + "[";
        for (std::size_t i = 0; i < op.lines.size(); ++i)
            s += (i ? "|" : "") + op.lines[i];
        return s + "]";
    }
    case FormOp::Child: return Dump(*op.child);
    }
    // This is reached only for a type outside the listed cases, so every path still returns a
    // string.
    return "?";
}

std::string Dump(const FormWidgetDesc& w)
{
    std::string s = w.kind + "@" + std::to_string(w.line) + (w.complete ? "" : "!") + "(";
    for (std::size_t i = 0; i < w.ops.size(); ++i)
        s += (i ? " " : "") + DumpOp(w.ops[i]);
    return s + ")";
}

// Joins the block's top-level ops with single spaces. The block's ok flag picks the prefix, and a
// failed block still lists everything read before the error.
std::string Dump(const FormBlock& b)
{
    std::string s;
    for (const FormTopOp& op : b.ops) {
        if (!s.empty())
            s += " ";
        switch (op.type) {
        case FormTopOp::WinWidth: s += "winwidth=" + std::to_string(op.number); break;
        case FormTopOp::WinHeight: s += "winheight=" + std::to_string(op.number); break;
        case FormTopOp::ClearAll: s += "clearall"; break;
        case FormTopOp::LoadDefaults: s += "loaddefaults"; break;
        case FormTopOp::Widget: s += Dump(*op.widget); break;
        }
    }
    return (b.ok ? "ok: " : "failed: ") + s;
}

class FormReader : public ::testing::Test {
protected:
    // The app is reset on both sides so an alert or setting left by one test cannot reach the
    // next.
    void SetUp() override { brtest::ResetApp(); }
    void TearDown() override { brtest::ResetApp(); }

    // Reads the text after "roe" as the settings reader hands it over; the
    // rest of the input after the block comes back in `after`.
    std::string Read(const std::string& text, std::string* after = nullptr)
    {
        CArchive ar;
        // The archive is named "/forms/brnd.def", so every alert in these tests starts with that
        // path.
        ar.OpenText(text, "/forms/brnd.def");
        std::string keyword;
        // The first token must be "roe", just as the settings reader would have taken it before
        // handing over, so ReadFormBlock starts at the token that follows.
        EXPECT_TRUE(CBrApp::ReadToken(ar, keyword));
        EXPECT_EQ(keyword, "roe");
        FormBlock b = formreader::ReadFormBlock(ar);
        if (after) {
            std::string token;
            after->clear();
            // The tokens the reader left unread are joined with single spaces, which shows where
            // it stopped. For "roe\nwinwidth 5\nafter 3" the remainder is "5 after 3", so
            // "winwidth" was taken while checking for the brace.
            while (CBrApp::ReadToken(ar, token))
                *after += (after->empty() ? "" : " ") + token;
        }
        return Dump(b);
    }
};

// Top-level values are read as numbers and the rest of a line is ignored: "winheight abc" gives 0
// and "clearall extra" gives plain clearall. A widget's @line is the line of its keyword, not the
// line of its brace.
TEST_F(FormReader, DescribesBlocksInFileOrder)
{
    struct Case {
        const char* name;
        const char* text;
        const char* dump;
    } cases[] = {
        {"top-level lines", "roe {\nwinwidth 300\nwinheight abc\nclearall extra\nloaddefaults\n}\n",
         "ok: winwidth=300 winheight=0 clearall loaddefaults"},
        {"keyword alone then a brace line", "roe {\nlabel\n{\nlabel x\n}\n}\n", "ok: label@2(label=x)"},
        {"other rest then a brace line", "roe {\nlabel something\n{\nlabel x\n}\n}\n", "ok: label@2(label=x)"},
        {"reading goes on after the brace token on its line", "roe\n{ label\n{ label inline\n}\n}\n",
         "ok: label@2(label=inline)"},
        {"comments and quotes", "roe {\nxfield {\n value 5 # five\n optionlabel \"a#b\"\n envname \"X Y\"\n}\n}\n",
         "ok: xfield@2(value=5 optionlabel=\"a envname=X Y)"},
        {"repeated attributes kept in order", "roe {\nlabel {\nlabel a\nlabel b\n}\n}\n",
         "ok: label@2(label=a label=b)"},
        {"contents blocks are raw",
         "roe {\nxfield {\noptioncontents {\n  \"1 one\"  \n\n # not a comment\n_SEPARATOR_\n}\n}\n"
         "chooser {\nchoosercontents\n{\n\"a\"\nb c\n}\n}\n}\n",
         "ok: xfield@2(optioncontents[1 one|# not a comment|_SEPARATOR_]) chooser@10(choosercontents[\"a\"|b c])"},
        {"help joined with CR LF", "roe {\nxfield {\nhelp {\nfirst line\n  second\n}\n}\n}\n",
         "ok: xfield@2(help[first line\r\nsecond])"},
        {"frames with options anywhere",
         "roe {\nframe {\n{\nvertical 0\nshadowtype etched\n}\nlabel x\nlabel y\n}\n{\nhorizontal 3\n}\n"
         "frame {\n}\n}\n}\n",
         "ok: frame@2({vertical=0} {shadowtype=etched} label@7(label=y) {horizontal=3} frame@13())"},
        {"end of file closes every block", "roe {\nframe {\nxfield {\nvalue 3\n", "ok: frame@2(xfield@3(value=3))"},
        {"the block ends at its brace", "roe {\nlabel {\n}\n}\nafter 1\n", "ok: label@2()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is read with LF and again with CR LF, with a reset before each reading, and
        // either way it must give the same dump and raise no alert.
        for (bool crlf : {false, true}) {
            brtest::ResetApp();
            std::string after;
            EXPECT_EQ(Read(crlf ? brtest::ToCrLf(c.text) : c.text, &after), c.dump) << (crlf ? "CR LF" : "LF");
            EXPECT_EQ(theApp.GetAlertText(), "");
        }
    }
}

// Each case gives the partial dump, the alert message, and the tokens left unread. Every error
// ends the whole block, even when it happens deep inside a frame.
TEST_F(FormReader, ErrorsNameFileAndLineAndEndTheBlock)
{
    struct Case {
        const char* name;
        const char* text;
        const char* dump;
        const char* alert;
        const char* after;
    } cases[] = {
        {"no opening brace", "roe\nwinwidth 5\nafter 3\n", "failed: ", "expected opening brace", "5 after 3"},
        {"unknown widget", "roe {\nlabel {\n}\nwidget {\n}\n}\nafter 1\n", "failed: label@2()", "unexpected input",
         "} } after 1"},
        {"widget without a brace", "roe {\nlabel\nvalue 1\n}\nafter 1\n", "failed: ", "expected opening brace",
         "1 } after 1"},
        {"unknown attribute", "roe {\nxfield {\nvalue 1\nbogus 2\nenvname X\n}\n}\n",
         "failed: xfield@2!(value=1)", "unexpected input", "envname X } }"},
        {"brace line inside a frame's child", "roe {\nframe {\nlabel x\n{\n}\n}\n}\n",
         "failed: frame@2!(label@3!())", "unexpected input", "} } }"},
        {"unknown frame option", "roe {\nframe {\nlabel {\n}\n{\nvertical 1\ncolumns 2\n}\n}\n}\n",
         "failed: frame@2!(label@3() {vertical=1})", "unexpected input", "} } }"},
        {"unknown child keyword in a frame", "roe {\nframe {\nlabel {\n}\nwidget x\n}\n}\n",
         "failed: frame@2!(label@3())", "unexpected input", "} }"},
        {"help without a brace", "roe {\nxfield {\nhelp\nsome text\n}\n}\n", "failed: xfield@2!()",
         "expected opening brace", "text } }"},
        {"a brace with a comment is a keyword", "roe {\nlabel {\n}   # c\n}\n}\n", "failed: label@2!()",
         "unexpected input", "} }"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        brtest::ResetApp();
        std::string after;
        std::string dump = Read(c.text, &after);
        EXPECT_EQ(dump, c.dump);
        EXPECT_EQ(after, c.after);
        EXPECT_TRUE(EndsWith(theApp.GetAlertText(), std::string(": ") + c.alert)) << theApp.GetAlertText();
        EXPECT_TRUE(StartsWith(theApp.GetAlertText(), "/forms/brnd.def near line ")) << theApp.GetAlertText();
    }
    // The line named is the one where reading stopped.
    brtest::ResetApp();
    Read("roe {\nxfield {\nvalue 1\nbogus 2\n}\n}\n");
    EXPECT_EQ(theApp.GetAlertText(), "/forms/brnd.def near line 5: unexpected input");
    brtest::ResetApp();
    Read("roe\n\nwinwidth 5\n");
    EXPECT_EQ(theApp.GetAlertText(), "/forms/brnd.def near line 3: expected opening brace");
}

TEST_F(FormReader, NestingIsBoundedAndLongLinesAreWhole)
{
    // Builds depth frames that are never closed and leaves end of file to close them.
    auto nested = [](int depth) {
        std::string s = "roe {\n";
        for (int i = 0; i < depth; ++i)
            s += "frame {\n";
        return s;
    };
    // 64 levels read; the 65th is refused at its line.
    EXPECT_EQ(Read(nested(64)).substr(0, 4), "ok: ");
    EXPECT_EQ(theApp.GetAlertText(), "");
    EXPECT_EQ(Read(nested(65)).substr(0, 8), "failed: ");
    EXPECT_EQ(theApp.GetAlertText(), "/forms/brnd.def near line 67: unexpected input");
    // Thousands of levels neither overflow the stack nor hang.
    brtest::ResetApp();
    // 200000 levels still fail at the 65th, so nothing deeper is ever read.
    EXPECT_EQ(Read(nested(200000)).substr(0, 8), "failed: ");
    EXPECT_NE(theApp.GetAlertText().find("unexpected input"), std::string::npos);

    brtest::ResetApp();
    std::string longText(5000, 'x');
    // A 5000-character value comes back whole in a single attribute.
    EXPECT_EQ(Read("roe {\nlabel {\nlabel " + longText + "\n}\n}\n"), "ok: label@2(label=" + longText + ")");
}

TEST_F(FormReader, SettingsGoOnAfterABlockFailsWithoutAWindow)
{
    brtest::TempDir dir;
    std::string path = dir.Write("brnd.def", "before 1\nroe {\nlabel {\nbogus\n}\n}\nafter 2\n");
    // With no form hook there is no window. The block still fails with an alert, and settings
    // parsing goes on past it.
    theApp.m_readFormHook = nullptr;
    theApp.ParseSettingsFile(path);
    EXPECT_EQ(theApp.m_settings["before"], "1");
    EXPECT_EQ(theApp.m_settings["after"], "2");
    EXPECT_EQ(theApp.GetAlertText(), path + " near line 5: unexpected input");
}

} // namespace
