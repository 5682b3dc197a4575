// The "codegen." directives: every form and every error, read as the
// settings reader and the box definition reader hand them over.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "app/brapp.h"
#include "codegen/codegen.h"
#include "platform/strutil.h"
#include "tests/support/testutil.h"

namespace {

using Lines = std::vector<std::string>;

// Returns nothing for an unknown block name instead of failing.
Lines BlockTexts(const CCodeGen& cg, const std::string& block)
{
    Lines out;
    if (const CCodeGen::Block* b = cg.GetBlock(block))
        for (const auto& l : *b)
            out.push_back(l.text);
    return out;
}

// Result and error text of one ParseDirective call, plus what the reader yields right after it.
struct Outcome {
    int result = 0;
    std::string error;
    std::string next;  // the token read after the directive
};

// Reads the keyword as the settings reader does and applies the directive.
Outcome Apply(CCodeGen& cg, const std::string& text)
{
    CArchive ar;
    ar.OpenText(text, "test.def");
    Outcome o;
    std::string keyword;
    EXPECT_TRUE(CBrApp::ReadToken(ar, keyword));
    EXPECT_TRUE(StartsWith(keyword, "codegen.")) << keyword;
    // The 8 characters of "codegen." are cut off, so ParseDirective gets the directive name alone,
    // such as "setvariable" or "main-body".
    o.result = cg.ParseDirective(ar, keyword.substr(8), o.error);
    // Left empty when the text is used up, which shows the directive consumed all of its input.
    CBrApp::ReadToken(ar, o.next);
    return o;
}

// An unset name comes back as the literal "${name}", since Expand leaves unknown names untouched.
std::string Var(CCodeGen& cg, const std::string& name)
{
    std::string out;
    cg.Expand("${" + name + "}", out);
    return out;
}

// Keeps the library directory of a test and puts it back afterwards.
class LibDir {
public:
    explicit LibDir(const std::string& dir) : m_old(CBrApp::m_libPath) { CBrApp::m_libPath = dir; }
    ~LibDir() { CBrApp::m_libPath = m_old; }

private:
    std::string m_old;
};

// Arguments are read as tokens: quotes allow blanks or an empty value, an unquoted "//" is a plain
// token, and blank and comment lines are skipped while looking for a value, as the fourth case
// shows with "next".
TEST(Directives, ArgumentDirectives)
{
    struct Case {
        const char* text;
        const char* var;     // variable to check (or member name)
        const char* value;
        const char* next;
    };
    const Case cases[] = {
        {"codegen.setvariable N 3 after", "N", "3", "after"},
        {"codegen.setvariable N \"a b\"\nafter", "N", "a b", "after"},
        {"codegen.setvariable N \"\" after", "N", "", "after"},
        {"codegen.setvariable N\n\n  # comment\n  next after", "N", "next", "after"},
        {"codegen.setvariable \"my name\" v", "my name", "v", ""},
        {"codegen.linecomment \"#\" after", "lineComment", "#", "after"},
        {"codegen.linecomment // after", "lineComment", "//", "after"},
        {"codegen.opencomment \"(*\"\r\nafter", "openComment", "(*", "after"},
        {"codegen.closecomment *) after", "closeComment", "*)", "after"},
        {"codegen.vararg.sep \" | \" after", "varargSep", " | ", "after"},
    };
    for (const auto& c : cases) {
        CCodeGen cg;
        Outcome o = Apply(cg, c.text);
        EXPECT_EQ(o.result, 0) << c.text;
        EXPECT_EQ(o.error, "") << c.text;
        EXPECT_EQ(o.next, c.next) << c.text;
        std::string var = c.var;
        // Four names stand for the comment and separator members; anything else is read as a code
        // variable.
        std::string got = var == "lineComment"    ? cg.m_lineComment
                          : var == "openComment"  ? cg.m_openComment
                          : var == "closeComment" ? cg.m_closeComment
                          : var == "varargSep"    ? cg.m_varargSep
                                                  : Var(cg, var);
        EXPECT_EQ(got, c.value) << c.text;
    }
}

// Each missing argument gives -1 and its own message, and nothing is set; an unquoted "#" starts a
// comment, so it cannot serve as the marker.
TEST(Directives, MissingArguments)
{
    const std::pair<const char*, const char*> cases[] = {
        {"codegen.setvariable", "'setvariable' missing <varname> argument"},
        {"codegen.setvariable   # only a comment\n", "'setvariable' missing <varname> argument"},
        {"codegen.setvariable name\n\n", "'setvariable' missing <varvalue> argument"},
        {"codegen.linecomment # the marker is a comment\n", "'linecomment': missing <comment> argument"},
        {"codegen.opencomment\r\n", "'opencomment': missing <comment> argument"},
        {"codegen.closecomment", "'closecomment': missing <comment> argument"},
        {"codegen.vararg.sep ", "'vararg.sep': missing <quoted arg separator> argument"},
        {"codegen.main-body", "expected <append|insert|unique> argument"},
    };
    for (const auto& [text, message] : cases) {
        CCodeGen cg;
        Outcome o = Apply(cg, text);
        EXPECT_EQ(o.result, -1) << text;
        EXPECT_EQ(o.error, message) << text;
        EXPECT_TRUE(cg.m_mex.GetVariables().empty()) << text;
        EXPECT_EQ(cg.m_lineComment, "") << text;
    }
}

// A directive keeps the first definition like SetVariable does; clearallvariables takes no
// argument, so "next" is the following token.
TEST(Directives, SetVariableKeepsFirstDefinitionAndClearAllRemovesAll)
{
    CCodeGen cg;
    EXPECT_EQ(Apply(cg, "codegen.setvariable x 1").result, 0);
    EXPECT_EQ(Apply(cg, "codegen.setvariable x 2").result, 0);
    EXPECT_EQ(Var(cg, "x"), "1");
    // The rest of the line is left for the caller.
    Outcome o = Apply(cg, "codegen.clearallvariables next");
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.next, "next");
    EXPECT_EQ(Var(cg, "x"), "${x}");
}

// After the mode, each line up to one that reads exactly "<<EOT>>" is taken verbatim, blanks,
// empty lines, comment marks and quotes included; only the CR of a CR LF is dropped. An unknown
// block name still consumes the text and succeeds.
TEST(Directives, InlineBlocks)
{
    struct Case {
        const char* name;
        std::string text;
        Lines body;
        const char* next;
    };
    const Case cases[] = {
        {"append LF", "codegen.main-body append\n  a = 1;  \n\nb;\n<<EOT>>\nafter", {"  a = 1;  ", "", "b;"}, "after"},
        {"append CRLF", "codegen.main-body append\r\n  a = 1;\t\r\n<<EOT>>\r\nafter", {"  a = 1;\t"}, "after"},
        {"mode with blanks", "codegen.main-body    append   \nx\n<<EOT>>", {"x"}, ""},
        {"insert reverses", "codegen.main-body insert\na\nb\nc\n<<EOT>>\n", {"c", "b", "a"}, ""},
        {"unique once", "codegen.main-body unique\nu\nv\nu\n<<EOT>>\n", {"u", "v"}, ""},
        {"empty text", "codegen.main-body append\n<<EOT>>\nafter", {}, "after"},
        {"comment marks are text", "codegen.main-body append\n# not a comment\n\"q\" \\n\n<<EOT>>", {"# not a comment", "\"q\" \\n"}, ""},
        {"unknown block", "codegen.main_body append\nlost\n<<EOT>>\nafter", {}, "after"},
    };
    for (const auto& c : cases) {
        CCodeGen cg;
        Outcome o = Apply(cg, c.text);
        EXPECT_EQ(o.result, 0) << c.name;
        EXPECT_EQ(o.error, "") << c.name;
        EXPECT_EQ(BlockTexts(cg, "main-body"), c.body) << c.name;
        EXPECT_EQ(o.next, c.next) << c.name;
    }
}

// The terminator has to be a whole line with nothing around it, otherwise the reader reaches the
// end and fails; an unknown or empty mode names the block in its message. On every error here the
// block keeps only "old".
TEST(Directives, BlockErrors)
{
    const std::string eof = "Unexpected EOF while searching for <<EOT>>\n";
    const std::pair<std::string, std::string> cases[] = {
        {"codegen.main-body append\nx;\n", eof},
        {"codegen.main-body append\nx;\n<<EOT>> \nmore\n", eof},
        {"codegen.main-body append\nx;\n <<EOT>>", eof},
        {"codegen.main-body append", eof},
        {"codegen.main-body appendix\nx;\n<<EOT>>\n", "ERROR: unknown codegen type 'main-body'"},
        {"codegen.setvar x 1\n", "ERROR: unknown codegen type 'setvar'"},
        {"codegen.setvar%s%n x 1\n", "ERROR: unknown codegen type 'setvar%s%n'"},
        // A block keyword that ends its line gives an empty mode, whatever
        // the line end.
        {"codegen.main-body\nappend\nx;\n<<EOT>>\n", "ERROR: unknown codegen type 'main-body'"},
        {"codegen.main-body\r\nappend\r\nx;\r\n<<EOT>>\r\n", "ERROR: unknown codegen type 'main-body'"},
    };
    for (const auto& [text, message] : cases) {
        CCodeGen cg;
        cg.AddLine("main-body", "append", "old");
        Outcome o = Apply(cg, text);
        EXPECT_EQ(o.result, -1) << text;
        EXPECT_EQ(o.error, message) << text;
        EXPECT_EQ(BlockTexts(cg, "main-body"), (Lines{"old"})) << text;
    }
}

// The name after "@" is resolved against the library directory with "/" or "\" as separator; an
// absolute path is used as it is and trailing blanks after it are ignored. Each line loses its
// trailing blanks and is read in pieces of at most 2047 characters.
TEST(Directives, FileForms)
{
    brtest::TempDir lib;
    const std::string long3000(3000, 'x');
    const std::string exact2047(2047, 'y');
    // Trace: the 3000-character line becomes pieces of 2047 and 953, and the 2047-character line
    // one full piece plus an empty one for its line end.
    lib.Write("f.txt", "a;  \r\n\n  b;\t\n" + long3000 + "\n" + exact2047 + "\nlast");
    lib.Write("sub/g.txt", "g1\ng2\n");
    // "C:g.txt" is an ordinary file name inside the library directory here.
    lib.Write("C:g.txt", "drive\n");
    lib.Write("empty.txt", "");
    // 2046 'z' fit one piece with room left, so no empty piece follows; the 2047 'w' fill one and
    // leave the empty piece before "end".
    lib.Write("crlf.txt", std::string(2046, 'z') + "\r\nnext\r\n" + std::string(2047, 'w') + "\r\nend\r\n");
    LibDir dir(lib.Path());

    struct Case {
        std::string text;
        Lines body;
    };
    const Case cases[] = {
        {"codegen.main-body append@f.txt\nafter",
         // A line that fills a whole piece leaves its line end as an empty
         // piece of its own.
         {"a;", "", "  b;", std::string(2047, 'x'), std::string(953, 'x'), exact2047, "", "last"}},
        // Read as text: the CR of a CR LF is part of the line end, not of
        // the piece.
        {"codegen.main-body append@crlf.txt\n", {std::string(2046, 'z'), "next", std::string(2047, 'w'), "", "end"}},
        {"codegen.main-body insert@sub/g.txt\n", {"g2", "g1"}},
        {"codegen.main-body unique@sub\\g.txt\n", {"g1", "g2"}},
        {"codegen.main-body append@" + lib.File("sub/g.txt") + "  \n", {"g1", "g2"}},
        {"codegen.main-body append@C:g.txt\n", {"drive"}},
        {"codegen.main-body append@empty.txt\n", {}},
        {"codegen.main_body append@f.txt\n", {}},
    };
    for (const auto& c : cases) {
        CCodeGen cg;
        Outcome o = Apply(cg, c.text);
        EXPECT_EQ(o.result, 0) << c.text << o.error;
        EXPECT_EQ(BlockTexts(cg, "main-body"), c.body) << c.text;
    }

    // The unique form keeps lines the block already holds once.
    CCodeGen cg;
    cg.AddLine("main-body", "append", "g2");
    EXPECT_EQ(Apply(cg, "codegen.main-body unique@sub/g.txt\n").result, 0);
    // Only "g1" is added, since "g2" was already in the block.
    EXPECT_EQ(BlockTexts(cg, "main-body"), (Lines{"g2", "g1"}));
}

// The message repeats the directive text without its line end, then the resolved path in quotes
// and the system error text. A path starting with "./" is not joined to the library directory, and
// an empty name resolves to the directory itself.
TEST(Directives, FileFormErrors)
{
    brtest::TempDir lib;
    lib.Write("sub/g.txt", "g\n");
    LibDir dir(lib.Path());
    const std::string noent = std::strerror(ENOENT);
    const std::string isdir = std::strerror(EISDIR);
    const std::pair<std::string, std::string> cases[] = {
        {"codegen.main-body append@nosuch.txt",
         "codegen.main-body append@nosuch.txt: '" + lib.Path() + "/nosuch.txt': " + noent},
        {"codegen.main-body insert@./nosuch-brindle-%s.txt\n",
         "codegen.main-body insert@./nosuch-brindle-%s.txt: './nosuch-brindle-%s.txt': " + noent},
        {"codegen.global-open unique@sub\n", "codegen.global-open unique@sub: '" + lib.Path() + "/sub': " + isdir},
        {"codegen.global-open append@\n", "codegen.global-open append@: '" + lib.Path() + "/': " + isdir},
    };
    for (const auto& [text, message] : cases) {
        CCodeGen cg;
        Outcome o = Apply(cg, text);
        EXPECT_EQ(o.result, -1) << text;
        EXPECT_EQ(o.error, message) << text;
        // A failed read leaves both blocks empty.
        EXPECT_TRUE(cg.GetBlock("main-body")->empty());
        EXPECT_TRUE(cg.GetBlock("global-open")->empty());
    }
}

// With an empty library path the name is joined to "/", so lookup starts at the root.
TEST(Directives, FileFormWithoutLibraryDirectoryStartsAtRoot)
{
    LibDir dir("");
    CCodeGen cg;
    Outcome o = Apply(cg, "codegen.main-body append@nosuch-brindle-dir/x.txt\n");
    EXPECT_EQ(o.result, -1);
    EXPECT_EQ(o.error, "codegen.main-body append@nosuch-brindle-dir/x.txt: '/nosuch-brindle-dir/x.txt': " +
                           std::string(std::strerror(ENOENT)));
}

// A settings file fills the master; a copy of it generates the framework.
class MasterFromSettings : public ::testing::Test {
protected:
    void SetUp() override { brtest::ResetApp(); }
    void TearDown() override
    {
        theApp.ClearAlert();
        brtest::ResetApp();
    }

    // Works on a copy of the master, so _SHADERNAME_ is set for this generation only, then
    // compares the whole text and the single hint line with the fixture files, each of which ends
    // in a line end.
    void CheckGenerated()
    {
        CCodeGen g = theApp.GetCodeGen();
        g.SetVariable("_SHADERNAME_", "marble");
        Lines out;
        g.Generate(out);
        std::string text;
        for (const auto& l : out)
            text += l + "\n";
        EXPECT_EQ(text, brtest::ReadFile(brtest::Fixture("codegen/expected.txt")));
        Lines hint;
        g.GenerateHint(hint);
        ASSERT_EQ(hint.size(), 1u);
        EXPECT_EQ(hint[0] + "\n", brtest::ReadFile(brtest::Fixture("codegen/expected-hint.txt")));
        // The comment markers are set on the master itself, not only in the copy.
        EXPECT_EQ(theApp.m_codeGen.m_lineComment, "//");
        EXPECT_EQ(theApp.m_codeGen.m_openComment, "/*");
        EXPECT_EQ(theApp.m_codeGen.m_closeComment, "*/");
        EXPECT_EQ(theApp.GetAlertText(), "");
        // Reading went on after the directives.
        EXPECT_FALSE(theApp.m_menuDirs.empty());
        // "more" as the last menu directory shows the reader went on past the directives.
        EXPECT_EQ(theApp.m_menuDirs.back(), "more");
    }
};

TEST_F(MasterFromSettings, GeneratesExpectedText)
{
    LibDir dir(brtest::Fixture("codegen"));
    theApp.ParseSettingsFile(brtest::Fixture("codegen/brnd.def"));
    CheckGenerated();
}

// The same settings with CR LF line ends must give exactly the same text.
TEST_F(MasterFromSettings, CrLfFileGeneratesTheSameText)
{
    brtest::TempDir tmp;
    std::string lf = brtest::ReadFile(brtest::Fixture("codegen/brnd.def"));
    const std::string crlf = brtest::ToCrLf(lf);
    std::string path = tmp.Write("brnd.def", crlf);
    LibDir dir(brtest::Fixture("codegen"));
    theApp.ParseSettingsFile(path);
    CheckGenerated();
}

// A bad directive stops the file: the block read before it stays, the block after it and
// "after.key" are not read, and the alert quotes the name literally and names the file.
TEST_F(MasterFromSettings, ErrorStopsTheFileAndNamesKeyAsText)
{
    brtest::TempDir tmp;
    std::string path = tmp.Write("brnd.def",
                                 "codegen.main-body append\nkept;\n<<EOT>>\n"
                                 "codegen.%s%n%x append %s\n"
                                 "codegen.main-body append\nlost;\n<<EOT>>\n"
                                 "after.key 1\n");
    theApp.ParseSettingsFile(path);
    const std::string& alert = theApp.GetAlertText();
    EXPECT_NE(alert.find("ERROR: unknown codegen type '%s%n%x'"), std::string::npos) << alert;
    EXPECT_EQ(theApp.GetAlertFile(), path);
    EXPECT_EQ(BlockTexts(theApp.m_codeGen, "main-body"), (Lines{"kept;"}));
    std::string v;
    EXPECT_FALSE(theApp.GetSettingRaw("after.key", v));
}

// Generate emits the master's stored order, so its insert lines stay reversed; merged into an
// empty generator, the same lines come out in written order, as MergeFrom places them.
TEST_F(MasterFromSettings, InsertLinesKeepReverseOrderInMaster)
{
    brtest::TempDir tmp;
    std::string path = tmp.Write("brnd.def", "codegen.main-body insert\na\nb\nc\n<<EOT>>\n");
    theApp.ParseSettingsFile(path);
    CCodeGen g = theApp.GetCodeGen();
    Lines out;
    g.Generate(out);
    EXPECT_EQ(out, (Lines{"c", "b", "a"}));

    // The same directive in a box template comes out in written order.
    CCodeGen tmpl;
    EXPECT_EQ(Apply(tmpl, "codegen.main-body insert\na\nb\nc\n<<EOT>>\n").result, 0);
    CCodeGen g2;
    g2.MergeFrom(tmpl);
    out.clear();
    g2.Generate(out);
    EXPECT_EQ(out, (Lines{"a", "b", "c"}));
}

} // namespace
