// The code generator: blocks, add modes, merging, indentation, expansion.
#include <gtest/gtest.h>

#include "app/brapp.h"
#include "codegen/codegen.h"
#include "tests/support/testutil.h"

namespace {

using Lines = std::vector<std::string>;

// Returns an empty list for an unknown block name, where GetBlock gives null.
Lines BlockTexts(const CCodeGen& cg, const std::string& block)
{
    Lines out;
    const CCodeGen::Block* b = cg.GetBlock(block);
    if (b)
        for (const auto& l : *b)
            out.push_back(l.text);
    return out;
}

// Unlike BlockTexts this dereferences without a null check, so block must exist.
std::vector<int> BlockModes(const CCodeGen& cg, const std::string& block)
{
    std::vector<int> out;
    for (const auto& l : *cg.GetBlock(block))
        out.push_back(l.mode);
    return out;
}

// Generate adds to the vector it is given, as GenerateHint keeps "before" below, so this starts
// from an empty one.
Lines Gen(CCodeGen& cg)
{
    Lines out;
    cg.Generate(out);
    return out;
}

// Modes 0 to 2 are the plain words and 3 to 5 their "@" file forms, whatever follows the first
// "@"; any other text, including case changes, trailing blanks, an empty string or a leading "@",
// gives 6.
TEST(CodeGen, ParseModeTable)
{
    const std::pair<const char*, int> cases[] = {
        {"append", 0},       {"insert", 1},        {"unique", 2},      {"append@", 3},
        {"append@f.txt", 3}, {"insert@/x", 4},     {"unique@x@y", 5},  {"Append", 6},
        {"append ", 6},      {"", 6},              {"appendx", 6},     {"@append", 6},
    };
    for (const auto& [text, mode] : cases)
        EXPECT_EQ(CCodeGen::ParseMode(text), mode) << text;
}

// Reset puts the indent and comment settings back to their defaults, empties the blocks and drops
// the variables, so "x" then expands to itself.
TEST(CodeGen, DefaultsAndReset)
{
    CCodeGen cg;
    EXPECT_EQ(cg.m_indent, "    ");
    EXPECT_EQ(cg.m_varargSep, ", ");
    EXPECT_EQ(cg.m_lineComment, "");
    cg.m_lineComment = "//";
    cg.m_indent = "\t";
    cg.AddLine("main-body", "append", "x;");
    cg.SetVariable("x", "1");
    cg.Reset();
    EXPECT_EQ(cg.m_indent, "    ");
    EXPECT_EQ(cg.m_lineComment, "");
    EXPECT_TRUE(cg.GetBlock("main-body")->empty());
    std::string out;
    cg.Expand("x", out);
    EXPECT_EQ(out, "x");
}

// Each insert line goes to the front, so a, b, c come out as c, b, a.
TEST(CodeGen, AddModesWithinOneGenerator)
{
    CCodeGen cg;
    for (const char* l : {"a", "b", "c"})
        cg.AddLine("main-body", "insert", l);
    EXPECT_EQ(BlockTexts(cg, "main-body"), (Lines{"c", "b", "a"}));

    cg.AddLine("main-body", "append", "d");
    cg.AddLine("main-body", "unique", "e");
    cg.AddLine("main-body", "unique", "e");
    cg.AddLine("main-body", "unique", "d");      // same text as an append line
    cg.AddLine("main-body", "append@file", "f"); // file forms store the base mode
    cg.AddLine("main-body", "insert@file", "g");
    cg.AddLine("main-body", "unique@file", "h");
    cg.AddLine("main-body", "bogus", "never");
    cg.AddLine("main_body", "append", "lost");   // no such block
    // A unique line is skipped when any line in the block has its text, whatever that line's mode,
    // so the second "e" and the unique "d" are dropped; a bad mode and a misspelt block name add
    // nothing.
    EXPECT_EQ(BlockTexts(cg, "main-body"), (Lines{"g", "c", "b", "a", "d", "e", "f", "h"}));
    // File forms store their base modes: "append@file" as 0, "insert@file" as 1, "unique@file" as
    // 2.
    EXPECT_EQ(BlockModes(cg, "main-body"), (std::vector<int>{1, 1, 1, 1, 0, 2, 0, 2}));
    EXPECT_EQ(cg.GetBlock("main_body"), nullptr);
    EXPECT_EQ(Gen(cg), (Lines{"g", "c", "b", "a", "d", "e", "f", "h"}));

    // Modes 7 and -1 add nothing, so the block stays at 8 lines.
    cg.AddLineWithMode("main-body", 7, "x");
    cg.AddLineWithMode("main-body", -1, "x");
    EXPECT_EQ(cg.GetBlock("main-body")->size(), 8u);
}

// Merging puts a source's insert lines, in written order, ahead of the block's existing lines and
// its append lines after them; unique lines appear once across sources while repeated append lines
// stay.
TEST(CodeGen, MergeRestoresInsertOrderAndKeepsUniqueLinesOnce)
{
    CCodeGen master;
    master.AddLine("main-body", "append", "m1");
    master.AddLine("main-body", "insert", "mi");
    master.SetVariable("mv", "M");

    CCodeGen box1;
    for (const char* l : {"a", "b", "c"})
        box1.AddLine("main-body", "insert", l);
    box1.AddLine("main-body", "append", "body1");
    box1.AddLine("main-body", "unique", "shared;");
    box1.AddLine("main-body", "append", "twice;");
    box1.AddLine("global-header", "unique", "#include x");
    box1.SetVariable("bv", "B");

    CCodeGen box2;
    box2.AddLine("main-body", "insert", "z");
    box2.AddLine("main-body", "unique", "shared;");
    box2.AddLine("main-body", "append", "twice;");
    box2.AddLine("global-header", "unique", "#include x");

    master.MergeFrom(box1);
    master.MergeFrom(box2);
    // Trace: box1's stored c, b, a come back as a, b, c in front of "mi"; box2's "z" then goes in
    // front of those, and "twice;" from both boxes stays twice.
    EXPECT_EQ(BlockTexts(master, "main-body"),
              (Lines{"z", "a", "b", "c", "mi", "m1", "body1", "shared;", "twice;", "twice;"}));
    EXPECT_EQ(BlockTexts(master, "global-header"), (Lines{"#include x"}));

    // Variables are not merged.
    std::string out;
    // Only the master's own variable expands; box1's "bv" was not carried over.
    master.Expand("mv bv", out);
    EXPECT_EQ(out, "M bv");

    // A generator merged into itself doubles its append lines.
    CCodeGen self;
    self.AddLine("main-body", "append", "s");
    self.MergeFrom(self);
    EXPECT_EQ(BlockTexts(self, "main-body"), (Lines{"s", "s"}));
}

// Generate emits blocks in a fixed order, whatever order lines were added in, and leaves hinttext
// out; GenerateHint emits only hinttext.
TEST(CodeGen, BlocksGeneratedInFixedOrderWithoutHintText)
{
    CCodeGen cg;
    // Added in reverse order of generation.
    for (int b = CG_NUM_BLOCKS - 1; b >= 0; --b)
        cg.AddLine(CCodeGen::BlockName(b), "append", CCodeGen::BlockName(b));
    EXPECT_EQ(Gen(cg), (Lines{"global-open", "global-header", "main-open", "main-args", "main-args-close",
                               "main-header", "main-body", "main-close", "global-close"}));
    Lines hint;
    cg.GenerateHint(hint);
    EXPECT_EQ(hint, (Lines{"hinttext"}));
}

// Lines are trimmed of blanks, tabs and CRs; a line that is exactly "{" raises the depth for the
// lines after it and one that is exactly "}" lowers it before itself, while braces anywhere else
// in a line count for nothing.
TEST(CodeGen, IndentationByBraceDepth)
{
    struct Case {
        const char* name;
        Lines in;
        Lines out;
    };
    // In "below zero" the leading "}" takes the depth to -1 and the first "{" back to 0, so only
    // "c;" at depth 1 is indented; an empty line at depth 1 becomes a bare indent.
    const Case cases[] = {
        {"nested", {"{", "x;", "{", "y;", "}", "}"}, {"{", "    x;", "    {", "        y;", "    }", "}"}},
        {"trimmed braces", {"  {  ", "\tx;\r", " } "}, {"{", "    x;", "}"}},
        {"empty line inside", {"{", "", "}"}, {"{", "    ", "}"}},
        {"only single braces count",
         {"if (a) {", "x;", "} else {", "{ y; }", "}x", "{", "z;", "}"},
         {"if (a) {", "x;", "} else {", "{ y; }", "}x", "{", "    z;", "}"}},
        {"below zero", {"}", "a;", "{", "b;", "{", "c;", "}", "}"}, {"}", "a;", "{", "b;", "{", "    c;", "}", "}"}},
        {"braces in strings and comments",
         {"{", "s = \"{\";", "// }", "/* { */", "}"},
         {"{", "    s = \"{\";", "    // }", "    /* { */", "}"}},
        {"quoted brace line still counts", {"{", "\"}\"", "{", "a;"}, {"{", "    \"}\"", "    {", "        a;"}},
    };
    for (const auto& c : cases) {
        CCodeGen cg;
        for (const auto& l : c.in)
            cg.AddLine("main-body", "append", l);
        EXPECT_EQ(Gen(cg), c.out) << c.name;
    }
}

// The depth carries from one block to the next, so the "{" in main-open indents main-header and
// main-body, and each level adds one m_indent unit, here a tab.
TEST(CodeGen, DepthRunsAcrossBlocksAndIndentUnitIsUsed)
{
    CCodeGen cg;
    cg.m_indent = "\t";
    cg.AddLine("main-open", "append", "surface s()");
    cg.AddLine("main-open", "append", "{");
    cg.AddLine("main-header", "append", "float f;");
    cg.AddLine("main-body", "append", "{");
    cg.AddLine("main-body", "append", "f = 1;");
    cg.AddLine("main-body", "append", "}");
    cg.AddLine("main-close", "append", "}");
    cg.AddLine("global-close", "append", "after");
    EXPECT_EQ(Gen(cg), (Lines{"surface s()", "{", "\tfloat f;", "\t{", "\t\tf = 1;", "\t}", "}", "after"}));
}

// The first value given for a name is kept; a name is replaced both bare and as "${N}", so "${N}N"
// becomes "33". Generated lines are trimmed and reindented, hint lines only expanded, so their
// blanks stay.
TEST(CodeGen, GenerateExpandsWithVariablesFirstDefinitionWinning)
{
    CCodeGen cg;
    cg.SetVariable("_SHADERNAME_", "marble");
    cg.SetVariable("_SHADERNAME_", "other");
    cg.SetVariable("N", "3");
    cg.AddLine("main-open", "append", "surface _SHADERNAME_()");
    cg.AddLine("main-open", "append", "{");
    cg.AddLine("main-body", "append", "  x = N + ${N}N;  ");
    cg.AddLine("main-close", "append", "}");
    cg.AddLine("hinttext", "append", "  hint _SHADERNAME_  ");
    EXPECT_EQ(Gen(cg), (Lines{"surface marble()", "{", "    x = 3 + 33;", "}"}));
    Lines hint{"before"};
    cg.GenerateHint(hint);
    EXPECT_EQ(hint, (Lines{"before", "  hint marble  "}));

    // Generating twice gives the same text.
    EXPECT_EQ(Gen(cg), (Lines{"surface marble()", "{", "    x = 3 + 33;", "}"}));
}

// ExpandAll("all") rewrites the stored texts of five blocks in place, leaves the other blocks as
// they were and keeps each line's mode.
TEST(CodeGen, ExpandAllTouchesOnlyItsFiveBlocks)
{
    CCodeGen cg;
    cg.SetVariable("v", "V");
    for (int b = 0; b < CG_NUM_BLOCKS; ++b)
        cg.AddLine(CCodeGen::BlockName(b), "insert", "v");
    cg.AddLine("main-body", "unique", "w");
    cg.ExpandAll("all");
    const std::pair<const char*, const char*> expect[] = {
        {"global-open", "V"},  {"global-header", "v"}, {"main-open", "v"},  {"main-args", "v"},
        {"main-args-close", "v"}, {"main-header", "V"}, {"main-body", "V"}, {"main-close", "v"},
        {"global-close", "V"}, {"hinttext", "V"},
    };
    for (const auto& [block, text] : expect)
        EXPECT_EQ(cg.GetBlock(block)->front().text, text) << block;
    EXPECT_EQ(cg.GetBlock("main-body")->front().mode, CG_INSERT);

    // The unique check sees the expanded texts.
    cg.AddLine("main-body", "unique", "V");
    cg.AddLine("main-body", "unique", "v");
    EXPECT_EQ(BlockTexts(cg, "main-body"), (Lines{"V", "w", "v"}));

    CCodeGen one;
    one.SetVariable("v", "V");
    one.AddLine("main-body", "append", "v");
    one.AddLine("hinttext", "append", "v");
    // A single block name limits the expansion to that block.
    one.ExpandAll("hinttext");
    EXPECT_EQ(BlockTexts(one, "main-body"), (Lines{"v"}));
    EXPECT_EQ(BlockTexts(one, "hinttext"), (Lines{"V"}));
}

// A non-expandable block, an unknown name and a name with percent signs each raise an alert
// quoting the name as given, and the lines stay unexpanded.
TEST(CodeGen, ExpandAllRefusesOtherBlocks)
{
    brtest::ResetApp();
    for (const char* name : {"main-open", "nosuch", "%s%n"}) {
        theApp.ClearAlert();
        CCodeGen cg;
        cg.SetVariable("v", "V");
        cg.AddLine("main-open", "append", "v");
        cg.ExpandAll(name);
        EXPECT_EQ(theApp.GetAlertText(),
                  std::string("CCodeGen::ExpandAll(): blockname '") + name + "' not yet supported!");
        EXPECT_EQ(BlockTexts(cg, "main-open"), (Lines{"v"}));
    }
    theApp.ClearAlert();
}

// A line comment marker wins when set; otherwise the text goes between the open and close markers
// with a blank on each side, a missing close marker leaving the trailing blank. Without a line or
// open marker the result is -1 and the output string is emptied.
TEST(CodeGen, FormatComment)
{
    struct Case {
        const char* line;
        const char* open;
        const char* close;
        int result;
        const char* out;
    };
    const Case cases[] = {
        {"//", "/*", "*/", 0, "// box_1"},
        {"", "/*", "*/", 0, "/* box_1 */"},
        {"", "/*", "", 0, "/* box_1 "},
        {"", "", "*/", -1, ""},
        {"", "", "", -1, ""},
    };
    for (const auto& c : cases) {
        CCodeGen cg;
        cg.m_lineComment = c.line;
        cg.m_openComment = c.open;
        cg.m_closeComment = c.close;
        std::string out = "stale";
        EXPECT_EQ(cg.FormatComment("box_1", out), c.result);
        EXPECT_EQ(out, c.out);
    }
}

// Copying takes the blocks, the variables and the settings, and later changes to either object
// stay in that object.
TEST(CodeGen, CopyIsIndependent)
{
    CCodeGen cg;
    cg.m_lineComment = "//";
    cg.m_varargSep = ";";
    cg.AddLine("main-body", "unique", "u");
    cg.SetVariable("x", "1");

    CCodeGen copy(cg);
    copy.AddLine("main-body", "append", "more");
    copy.SetVariable("y", "2");
    // AppendVariable joins the new value to the existing one with the given separator, so "1" and
    // "9" make "1+9".
    copy.AppendVariable("x", "9", "+");
    copy.AddLine("main-body", "unique", "u");  // still known as present in the copy

    EXPECT_EQ(BlockTexts(cg, "main-body"), (Lines{"u"}));
    EXPECT_EQ(BlockTexts(copy, "main-body"), (Lines{"u", "more"}));
    EXPECT_EQ(copy.m_lineComment, "//");
    EXPECT_EQ(copy.m_varargSep, ";");
    std::string out;
    cg.Expand("x y", out);
    EXPECT_EQ(out, "1 y");
    copy.Expand("x y", out);
    EXPECT_EQ(out, "1+9 2");

    CCodeGen assigned;
    // Assignment copies the same state as the copy constructor.
    assigned = copy;
    EXPECT_EQ(Gen(assigned), (Lines{"u", "more"}));
}

// What a generation does with a box template: working copy, input values,
// in-place expansion, merge into the master's copy.
TEST(CodeGen, BoxTemplateEmittedIntoMasterCopy)
{
    CCodeGen master;
    master.m_lineComment = "//";
    master.SetVariable("_SHADERNAME_", "s");
    master.AddLine("main-open", "append", "surface _SHADERNAME_(");
    master.AddLine("main-args-close", "append", ")");
    master.AddLine("main-args-close", "append", "{");
    master.AddLine("main-close", "append", "}");

    CCodeGen tmpl;
    tmpl.AddLine("main-header", "append", "float out;");
    tmpl.AddLine("main-body", "append", "out = in * 2;");
    tmpl.AddLine("main-args", "append", "float in");  // not expanded by the box

    // The generation works on copies, so neither the master nor the template changes; w receives
    // the box's input and output values as variables.
    CCodeGen g(master);
    CCodeGen w(tmpl);
    w.AppendVariable("in", "a_1_out", ", ");
    w.AppendVariable("out", "b_2_out", ", ");
    // The empty line and the box comment go into the master copy before the template is merged, so
    // they come right before the template's main-body lines.
    g.AddLine("main-body", "append", "");
    std::string comment;
    ASSERT_EQ(g.FormatComment("b_2", comment), 0);
    g.AddLine("main-body", "append", comment);
    w.ExpandAll("all");
    g.MergeFrom(w);

    // main-header is generated before main-body, so the declaration comes ahead of the blank line
    // and the comment; the "{" from main-args-close indents everything up to the closing "}", and
    // the empty line becomes a bare indent.
    EXPECT_EQ(Gen(g), (Lines{"surface s(", "float in", ")", "{", "    float b_2_out;", "    ", "    // b_2",
                             "    b_2_out = a_1_out * 2;", "}"}));
    EXPECT_EQ(BlockTexts(tmpl, "main-body"), (Lines{"out = in * 2;"}));
}

} // namespace
