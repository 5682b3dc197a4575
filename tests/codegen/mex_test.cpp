// The macro expander: which texts are variables, what is copied unchanged,
// no rescan of substituted text.
#include <gtest/gtest.h>

#include "codegen/mex.h"

namespace {

struct ExpandCase {
    const char* text;
    const char* expected;
};

// Builds the shared expander. "a" maps to "b" and "b" maps to "2", so any rescan of substituted
// text would turn "a" into "2". "two words" holds a blank, so a bare scan can never reach it and
// only the braced form can.
CMex MakeMex()
{
    CMex mex;
    mex.AddVariable("x", "1");
    mex.AddVariable("a", "b");
    mex.AddVariable("b", "2");
    mex.AddVariable("long_name", "L");
    mex.AddVariable("two words", "TW");
    return mex;
}

TEST(Mex, ExpandsWholeIdentifiersAndBracedNames)
{
    // Identifiers run over letters, digits and underscores, so in "x+xx+x_y+x2+ x" only the first
    // and last x are whole names and become 1. "${" counts only with its closing brace and a
    // defined name: in "${x" the brace is copied and the bare x still expands to give "${1", and
    // "${nosuch}" stays as written.
    const ExpandCase cases[] = {
        {"x+xx+x_y+x2+ x", "1+xx+x_y+x2+ 1"},
        {"${x}y", "1y"},
        {"xy", "xy"},
        {"2x", "2x"},
        {"x.x", "1.1"},
        {"${nosuch}", "${nosuch}"},
        {"${x", "${1"},
        {"${x}${x}", "11"},
        {"$x", "$1"},
        {"${", "${"},
        {"$", "$"},
        {"}", "}"},
        {"a", "b"},          // substituted text is not scanned again
        {"${a}", "b"},
        {"${two words}!", "TW!"},
        {"${two x}", "${two 1}"},  // an undefined braced name is scanned as text
        {"long_name(long_namex)", "L(long_namex)"},
        {"\"x\" /* x */ // x \\x", "\"1\" /* 1 */ // 1 \\1"},
        {"", ""},
        {"\xc3\xa9x x\xc3\xa9", "\xc3\xa9" "1 1\xc3\xa9"},  // bytes >= 0x80 are not identifier characters
    };
    CMex mex = MakeMex();
    for (const auto& c : cases) {
        // Seeded with "stale" so each case proves that Expand replaces the output instead of
        // adding to it.
        std::string out = "stale";
        mex.Expand(c.text, out);
        EXPECT_EQ(out, c.expected) << "text: " << c.text;
    }
}

TEST(Mex, FirstDefinitionWinsAndAppendExtendsIt)
{
    CMex mex;
    mex.AddVariable("x", "first");
    // The second definition is stored, since GetVariables below holds two entries, but lookup
    // finds the first, so "x" still expands to "first".
    mex.AddVariable("x", "second");
    std::string out;
    mex.Expand("x", out);
    EXPECT_EQ(out, "first");

    // AppendVariable returns 1 when the name exists and joins the old and new values with the
    // separator: "first" + ", " + "more" gives "first, more".
    EXPECT_EQ(mex.AppendVariable("x", "more", ", "), 1);
    mex.Expand("x", out);
    EXPECT_EQ(out, "first, more");
    ASSERT_EQ(mex.GetVariables().size(), 2u);
    EXPECT_EQ(mex.GetVariables()[1].second, "second");

    EXPECT_EQ(mex.AppendVariable("y", "new", ", "), 0);
    mex.Expand("y", out);
    EXPECT_EQ(out, "new");

    mex.ClearVariables();
    mex.Expand("x y", out);
    EXPECT_EQ(out, "x y");
    // After clearing, a new definition is the first one again.
    mex.AddVariable("x", "again");
    mex.Expand("x", out);
    EXPECT_EQ(out, "again");
}

TEST(Mex, ExpandInPlace)
{
    CMex mex;
    mex.AddVariable("x", "1");
    std::string s = "x+x";
    // Input and output are the same string. The expected "1+1" shows that Expand reads all of its
    // text before the result lands in the output.
    mex.Expand(s, s);
    EXPECT_EQ(s, "1+1");
}

TEST(Mex, EmptyNameReachableOnlyBraced)
{
    CMex mex;
    // A bare scan never yields an empty identifier, so "${}" is the only way to reach this
    // variable. The "a" that follows is undefined here and stays.
    mex.AddVariable("", "E");
    std::string out;
    mex.Expand("${}a", out);
    EXPECT_EQ(out, "Ea");
}

TEST(Mex, ExpandLinesOneOutputPerInput)
{
    CMex mex;
    mex.AddVariable("v", "7");
    // ExpandLines adds to the vector it is given. With no input lines, the existing "kept" entry
    // is all that remains.
    std::vector<std::string> out{"kept"};
    mex.ExpandLines(out);
    EXPECT_EQ(out, (std::vector<std::string>{"kept"}));

    mex.GetInput() = {"v", "", "${v}w"};
    mex.ExpandLines(out);
    EXPECT_EQ(out, (std::vector<std::string>{"kept", "7", "", "7w"}));
}

TEST(Mex, CopyCarriesVariables)
{
    CMex mex;
    mex.AddVariable("x", "1");
    // The copy starts with the original's variables and then goes its own way: it never sees the
    // appended "+9", and the original never sees "y".
    CMex copy(mex);
    copy.AddVariable("y", "2");
    mex.AppendVariable("x", "9", "+");
    std::string out;
    copy.Expand("x y", out);
    EXPECT_EQ(out, "1 2");
    mex.Expand("x y", out);
    EXPECT_EQ(out, "1+9 y");

    CMex assigned;
    assigned = mex;
    assigned.Expand("x", out);
    EXPECT_EQ(out, "1+9");
}

TEST(Mex, NewExpandersHaveEmptyLexerLists)
{
    CMex mex;
    EXPECT_TRUE(mex.m_commentOpeners.empty());
    EXPECT_TRUE(mex.m_commentClosers.empty());
    EXPECT_TRUE(mex.m_lineCommentStarters.empty());
    EXPECT_TRUE(mex.m_escapeChars.empty());
    EXPECT_TRUE(mex.m_quoteChars.empty());
    EXPECT_EQ(mex.m_state, 0);
    EXPECT_TRUE(mex.m_keepComments);
    mex.Clear();
    EXPECT_FALSE(mex.m_keepComments);
}

// The lexer lists are empty throughout the program; when filled they steer
// the scan through quotes, escapes and comments.
TEST(Mex, LexerStatesWhenListsAreFilled)
{
    CMex mex;
    mex.AddVariable("x", "1");
    mex.m_quoteChars = {'"'};
    mex.m_escapeChars = {'\\'};
    mex.m_commentOpeners = {"/*"};
    mex.m_commentClosers = {"*/"};
    mex.m_lineCommentStarters = {"//"};
    mex.m_keepComments = true;

    // Text inside quotes and comments is copied unexpanded. An escaped name loses its backslash
    // and is copied as written, so "\\x x" gives "x 1".
    const ExpandCase cases[] = {
        {"x \"x\" x", "1 \"x\" 1"},
        {"\\x x", "x 1"},
        {"x /* x */ x", "1 /* x */ 1"},
        {"x // x", "1 // x"},
    };
    for (const auto& c : cases) {
        mex.m_state = 0;
        std::string out;
        mex.Expand(c.text, out);
        EXPECT_EQ(out, c.expected) << c.text;
        EXPECT_EQ(mex.m_state, 0) << c.text;
    }

    // A block comment carries over to the next text; a line comment does not.
    mex.m_state = 0;
    std::string out;
    // The opener without a closer leaves state 3, and the next Expand starts in that state. Its
    // first x is still inside the comment, and only the x after the closer becomes 1.
    mex.Expand("x /* x", out);
    EXPECT_EQ(out, "1 /* x");
    EXPECT_EQ(mex.m_state, 3);
    mex.Expand("x */ x", out);
    EXPECT_EQ(out, "x */ 1");

    // Comments dropped when not kept.
    mex.m_keepComments = false;
    mex.m_state = 0;
    mex.Expand("x /* x */ x // x", out);
    EXPECT_EQ(out, "1  1 ");

    // A stray closer drops the rest until the next ExpandLines.
    mex.m_state = 0;
    mex.Expand("x */ x", out);
    EXPECT_EQ(out, "1 ");
    mex.Expand("x", out);
    EXPECT_EQ(out, "");
    mex.GetInput() = {"x"};
    std::vector<std::string> lines;
    mex.ExpandLines(lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"1"}));
}

TEST(MexDeathTest, UnknownStateEndsTheProcess)
{
    CMex mex;
    // 9 is not a state the scan knows. The death test expects Expand to end the process with exit
    // code 255.
    mex.m_state = 9;
    std::string out;
    EXPECT_EXIT(mex.Expand("x", out), testing::ExitedWithCode(255), "");
}

} // namespace
