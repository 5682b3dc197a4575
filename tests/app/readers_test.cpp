// Token and block readers, quoting and the path helpers.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "app/brapp.h"
#include "tests/support/testutil.h"

namespace {

// Reads tokens until ReadToken returns false and collects each one. The final false call adds
// nothing. Each call opens its own archive, so cases never share a read position.
std::vector<std::string> Tokens(const std::string& text)
{
    CArchive ar;
    ar.OpenText(text);
    std::vector<std::string> out;
    std::string t;
    while (CBrApp::ReadToken(ar, t))
        out.push_back(t);
    return out;
}

struct TokenCase {
    const char* name;
    std::string input;
    std::vector<std::string> tokens;
};

TEST(ReadToken, Table)
{
    // Per these rows, a backslash takes the next character literally but never joins words across
    // a blank or hides a comment. A backslash before n gives a plain n. A closing quote ends the
    // token. An unterminated quote yields what was read up to the end.
    const TokenCase cases[] = {
        {"comment ends line", "a#c\nb", {"a", "b"}},
        {"quoted blank", "\"a b\"c", {"a b", "c"}},
        {"escaped quote", "\\\"x", {"\"x"}},
        {"escaped blank still separates", "x\\ y", {"x", "y"}},
        {"escaped hash still comments", "\\#c\nz", {"z"}},
        {"quote mid token", "ab\"c d\"", {"abc d"}},
        {"closing quote ends token", "\"x\"y", {"x", "y"}},
        {"empty quotes", "\"\"", {""}},
        {"backslash n is n", "a\\nb", {"anb"}},
        {"double backslash", "a\\\\b", {"a\\b"}},
        {"hash inside quotes", "\"a#b\" c", {"a#b", "c"}},
        {"line end inside quotes", "\"a\r\nb\"", {"a\r\nb"}},
        {"unterminated quote", "\"abc", {"abc"}},
        {"blanks and tabs", " \t a\t\tb \r\n c ", {"a", "b", "c"}},
    };
    // The row's name is streamed so a failing case identifies itself.
    for (const auto& c : cases)
        EXPECT_EQ(Tokens(c.input), c.tokens) << c.name;
}

TEST(ReadToken, EmptyQuotesAtEndThenFalse)
{
    CArchive ar;
    ar.OpenText("\"\"");
    // The token starts as "junk" to prove the empty quoted token overwrites it with an empty
    // string. That empty token still counts as a token, unlike the end of input.
    std::string t = "junk";
    EXPECT_TRUE(CBrApp::ReadToken(ar, t));
    EXPECT_EQ(t, "");
    EXPECT_FALSE(CBrApp::ReadToken(ar, t));
}

// A keyword followed by the rest of its line: LF and CR LF files agree on
// the tokens, the rest-of-line texts and the line numbers.
TEST(ReadToken, LfAndCrLfReadAlike)
{
    // "next  x y" has two blanks, and the rest is " x y": ReadToken consumed only the one
    // separator after the token. After the quoted "q k" the blank is not consumed, so the rest is
    // " tail".
    const std::string lf = "key value here\nalone\nnext  x y\n\"q k\" tail\n";
    const std::string crlf = brtest::ToCrLf(lf);
    auto walk = [](const std::string& text) {
        CArchive ar;
        ar.OpenText(text);
        std::vector<std::string> seen;
        std::string tok, rest;
        while (CBrApp::ReadToken(ar, tok)) {
            int line = CBrApp::GetLineNumber(ar);
            ar.ReadString(rest);
            seen.push_back(tok + "|" + rest + "|" + std::to_string(line));
        }
        return seen;
    };
    auto a = walk(lf);
    EXPECT_EQ(a, walk(crlf));
    EXPECT_EQ(a, (std::vector<std::string>{"key|value here|1", "alone||2", "next| x y|3", "q k| tail|4"}));
}

TEST(ReadTextBlock, LinesAndMarkers)
{
    CArchive ar;
    // Leading empty and blank-only lines are dropped. A '>' line keeps the blanks after the marker
    // ("   indented"), while other lines are trimmed (" last " gives "last"). An inner empty line
    // is kept. Lines are joined with CR LF and no trailing line end. The "}" line closes the block
    // and is consumed.
    ar.OpenText("\n  \n>   indented\n\n last \n}\nafter\n");
    std::string text;
    EXPECT_TRUE(CBrApp::ReadTextBlock(ar, text));
    EXPECT_EQ(text, "   indented\r\n\r\nlast");
    std::string rest;
    ar.ReadString(rest);
    EXPECT_EQ(rest, "after");
}

TEST(ReadTextBlock, UnclosedReturnsWhatWasRead)
{
    CArchive ar;
    // With no closing "}" the result is false, but the text still holds both lines joined by CR
    // LF.
    ar.OpenText("one\ntwo");
    std::string text;
    EXPECT_FALSE(CBrApp::ReadTextBlock(ar, text));
    EXPECT_EQ(text, "one\r\ntwo");
}

TEST(QuoteString, RoundTripsThroughReadToken)
{
    // Each text must come back unchanged through ReadToken. The appended " next" means the token
    // has to end at its closing quote, not at the end of input.
    const std::string texts[] = {"plain", "a \"q\" b\\c", "# not a comment", "line1\r\nline2", "", "\\"};
    for (const auto& t : texts) {
        std::string q = CBrApp::QuoteString(t);
        CArchive ar;
        ar.OpenText(q + " next");
        std::string back;
        ASSERT_TRUE(CBrApp::ReadToken(ar, back));
        EXPECT_EQ(back, t);
    }
    EXPECT_EQ(CBrApp::QuoteString("a\"b\\"), "\"a\\\"b\\\\\"");
    // Long texts are not cut.
    std::string big(5000, 'x');
    // 5000 plain characters give 5002: just the two quotes added.
    EXPECT_EQ(CBrApp::QuoteString(big).size(), big.size() + 2);
}

TEST(Unquote, Cases)
{
    // Surrounding quotes are stripped without unescaping, so "a\" gives a\. A lone quote gives "".
    // A string opened but not closed by a quote ("ab) stays unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"\"abc\"", "abc"}, {"\"", ""}, {"abc", "abc"}, {"\"a\\\"", "a\\"}, {"", ""}, {"\"ab", "\"ab"}};
    for (const auto& [in, out] : cases) {
        std::string s = in;
        CBrApp::Unquote(s);
        EXPECT_EQ(s, out) << in;
    }
}

TEST(ReadTextFile, LineEndsBecomeCrLf)
{
    brtest::TempDir dir;
    // LF and CR LF both become CR LF. The last line, which had no line end, gets none.
    std::string p = dir.Write("t.txt", "a\nb\r\nc");
    std::string text;
    ASSERT_TRUE(CBrApp::ReadTextFile(p, text));
    EXPECT_EQ(text, "a\r\nb\r\nc");
    // A missing file returns false and empties the text that the previous read filled.
    EXPECT_FALSE(CBrApp::ReadTextFile(dir.File("missing"), text));
    EXPECT_EQ(text, "");
}

TEST(GetLineNumber, CountsLineFeedsBeforeNextByte)
{
    CArchive ar;
    ar.OpenText("x\ny\nz");
    EXPECT_EQ(CBrApp::GetLineNumber(ar), 1);
    std::string line;
    ar.ReadString(line);
    ar.ReadString(line);
    // After two ReadString calls the next byte is 'z', so the count of line feeds before it gives
    // 3.
    EXPECT_EQ(CBrApp::GetLineNumber(ar), 3);
    // Rewinding gives 1 again, so the number is computed from the current position rather than
    // kept as a running tally.
    ar.SetPosition(0);
    EXPECT_EQ(CBrApp::GetLineNumber(ar), 1);
}

TEST(PathHelpers, SplitBothSeparators)
{
    // The directory keeps its trailing separator, and either '/' or '\\' splits the path. A bare
    // name has no directory.
    EXPECT_EQ(CBrApp::GetPathDir("/shaders/a.brd"), "/shaders/");
    EXPECT_EQ(CBrApp::GetPathDir("C:\\shaders\\a.brd"), "C:\\shaders\\");
    EXPECT_EQ(CBrApp::GetPathDir("a.brd"), "");
    // GetPathFileName splits at the last separator of either kind. GetPathBaseName then drops only
    // the last extension: a.b.brd gives a.b.
    EXPECT_EQ(CBrApp::GetPathFileName("x\\y/a.b.brd"), "a.b.brd");
    EXPECT_EQ(CBrApp::GetPathBaseName("/x/a.b.brd"), "a.b");
    EXPECT_EQ(CBrApp::GetPathBaseName("/x/noext"), "noext");
}

TEST(ResolvePath, Table)
{
    // An empty path gives ".". A relative path is joined to the base with '/', and backslashes
    // become '/'. A path with a leading slash or backslash, or a drive letter, ignores the base.
    // "./rel" is kept unjoined. An empty base turns "menu" into "/menu".
    const struct {
        std::string path, base, out;
    } cases[] = {
        {"", "/B/dudi", "."},
        {"menu", "/B/dudi", "/B/dudi/menu"},
        {"bin\\sluice", "/B/dudi", "/B/dudi/bin/sluice"},
        {"/abs/x", "/B/dudi", "/abs/x"},
        {"\\abs\\x", "/B/dudi", "/abs/x"},
        {"./rel", "/B/dudi", "./rel"},
        {"C:\\x", "/B/dudi", "C:/x"},
        {"menu", "", "/menu"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CBrApp::ResolvePath(c.path, c.base), c.out) << c.path << " against " << c.base;
}

// The editor gets the file as one word, whatever the file's name holds.
TEST(EditFile, EditorGetsThePathAsOneWord)
{
    brtest::Capture cap;
    brtest::TempDir dir;
    const std::string out = dir.File("args");
    // The script writes each argument on its own line to a temporary file, then moves it onto
    // `out`. The test therefore never reads a half-written list.
    const std::string script =
        dir.Write("editor.sh", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.tmp\"\n"
                               "mv \"$0.tmp\" '" + out + "'\n");
    ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
    // m_editorCmd is static and shared with other tests, so it is saved here and restored at the
    // end.
    const std::string savedEditor = CBrApp::m_editorCmd;
    // The names hold blanks, quotes and an option-like "-x". Each must still reach the editor as a
    // single argument equal to the full path.
    const std::string names[] = {"plain.def", "with blank.def", "a\" -x \"b.def", "q\"uote.def", "end\""};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        ::unlink(out.c_str());
        theApp.ClearAlert();
        CBrApp::m_editorCmd = script;
        theApp.EditFile(dir.File(name));
        EXPECT_EQ(theApp.GetAlertText(), "");
        // The test polls every 5 ms for up to 30 seconds rather than assuming EditFile waits for
        // the editor.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!brtest::Exists(out) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Exactly one line means exactly one argument.
        EXPECT_EQ(brtest::ReadFile(out), dir.File(name) + "\n");
    }
    // An editor command without a word starts nothing, not even a file
    // that could run.
    ASSERT_EQ(::chmod(dir.Write("plain.def", "#!/bin/sh\nexit 0\n").c_str(), 0755), 0);
    // plain.def is made runnable, so if the path were run as the command it would succeed
    // silently. The alert, with its two blanks for the empty command, shows nothing was started.
    CBrApp::m_editorCmd = "";
    theApp.EditFile(dir.File("plain.def"));
    EXPECT_EQ(theApp.GetAlertText(), "command failed:  \"" + dir.File("plain.def") + "\"");
    CBrApp::m_editorCmd = savedEditor;
    theApp.ClearAlert();
}

// An editor that cannot start says why in the Log after the alert: a 1 MB
// editor command, a missing editor, one that is not a program.
TEST(EditFile, AnEditorThatCannotStartLogsTheReason)
{
    brtest::TempDir dir;
    const std::string savedEditor = CBrApp::m_editorCmd;
    const std::string notRunnable = dir.Write("editor.txt", "text");
    // A 1 MB argument exceeds the exec argument limit. A missing program and a non-executable file
    // each give their own system error text, and every case is tried with a plain and a quoted
    // file name.
    const struct {
        std::string editor;
        const char* reason;
    } cases[] = {
        {"sh -c true " + std::string(1024 * 1024, 'e'), "Argument list too long"},
        {"brnd_no_such_editor", "No such file or directory"},
        {notRunnable, "Permission denied"},
    };
    for (const auto& c : cases) {
        for (const std::string name : {"plain.def", "q\"uote.def"}) {
            brtest::Capture cap;
            theApp.ClearAlert();
            CBrApp::m_editorCmd = c.editor;
            theApp.EditFile(dir.File(name));
            // rfind at position 0 returning 0 is a prefix check on the alert.
            EXPECT_EQ(theApp.GetAlertText().rfind("command failed: ", 0), 0u) << c.reason;
            // Only the first 200 characters of the log are printed on failure, to keep the message
            // short.
            EXPECT_NE(cap.log.find(c.reason), std::string::npos) << cap.log.substr(0, 200);
        }
    }
    CBrApp::m_editorCmd = savedEditor;
    theApp.ClearAlert();
}

} // namespace
