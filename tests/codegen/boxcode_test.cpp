// Per-box code generation: the code variables of a box's template and the
// emission of its code into the generation's generator.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/brapp.h"
#include "codegen/codegen.h"
#include "opmodel/box.h"
#include "opmodel/button.h"
#include "tests/opmodel/graph_util.h"
#include "tests/support/testutil.h"

using optest::AddInput;
using optest::AddOutput;

namespace {

// Fixture giving each test a reset application and fresh data types, with helpers that build
// boxes, read template variables and block lines, and run a generation.
class BoxCodeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        brtest::ResetApp();
        theApp.ResetDataTypes();
    }
    // Clears any alert a test raised so it cannot show up in a later test.
    void TearDown() override { theApp.ClearAlert(); }

    // The name and wid form the box's prefix in generated code, as in "a_1" and then "a_1_out" for
    // its output.
    static std::unique_ptr<COpBox> Box(const std::string& name, int wid)
    {
        auto box = std::make_unique<COpBox>();
        box->m_name = name;
        box->m_wid = wid;
        return box;
    }

    // A variable of the box's template, or "<none>".
    static std::string Var(const COpBox& box, const std::string& name)
    {
        const std::string* v = box.m_codeGen.m_mex.FindVariable(name);
        return v ? *v : "<none>";
    }

    // The lines of a block of a generator.
    static std::vector<std::string> Lines(const CCodeGen& gen, const std::string& block)
    {
        std::vector<std::string> out;
        // GetBlock is dereferenced unchecked, so block has to be one of the generator's block
        // names.
        for (const CCodeLine& l : *gen.GetBlock(block))
            out.push_back(l.text);
        return out;
    }

    // Sources a (wid 1) and b (wid 2), each with an output "out", feeding the
    // first two of the three vinput instances "in" of mix (wid 3), whose
    // output is "result".
    struct MixOfTwo {
        std::unique_ptr<COpBox> a, b, mix;
    };
    static MixOfTwo BuildMixOfTwo()
    {
        // The third instance of "in" stays unconnected; it appears as 0.5 in the expected code,
        // after the two sources' outputs.
        MixOfTwo g{Box("a", 1), Box("b", 2), Box("mix", 3)};
        AddOutput(g.a.get(), "out");
        AddOutput(g.b.get(), "out");
        for (int i = 0; i < 3; ++i)
            AddInput(g.mix.get(), "in", COpButton::kindVinput)->m_vargSeparator = ", ";
        AddOutput(g.mix.get(), "result");
        g.a->m_outputs[0]->Connect(g.mix->m_inputs[0]);
        g.b->m_outputs[0]->Connect(g.mix->m_inputs[1]);
        return g;
    }

    // Sets the variables of every box, then emits every box into gen.
    static void Generate(const std::vector<COpBox*>& boxes, CCodeGen& gen)
    {
        // All variables are set before the first box emits, and boxes emit in list order, so
        // sources come before the mix in each block.
        for (COpBox* b : boxes)
            b->SetCodeVariables();
        for (COpBox* b : boxes)
            b->EmitCode(gen);
    }
};

using Strings = std::vector<std::string>;

// Vinput variables come from the first instance only: in2's other cast leaves BRND_Cast_in at
// "float", BRND_NumVinputs_in counts all 3 instances, and a plain input such as amount gets no
// count. A "generic:matrix" output casts to "matrix" with an empty declaration head.
TEST_F(BoxCodeTest, VariablesOfVinputPlainInputAndOutputs)
{
    auto box = Box("blend", 4);
    COpButton* in1 = AddInput(box.get(), "in", COpButton::kindVinput, {"float", "rgb"});
    COpButton* in2 = AddInput(box.get(), "in", COpButton::kindVinput, {"float", "rgb"});
    AddInput(box.get(), "in", COpButton::kindVinput, {"float", "rgb"});
    COpButton* amount = AddInput(box.get(), "amount", COpButton::kindInput, {"rgb"});
    AddOutput(box.get(), "result", {"rgb"});
    AddOutput(box.get(), "mask", {"generic:matrix"});
    in2->SelectCast(1); // a later instance with another cast changes nothing
    // An arg flag of 1 gives the "/arg" form; in1 is also connected, hence "connected/arg".
    in1->m_argFlag = 1;
    auto src = Box("src", 1);
    AddOutput(src.get(), "out");
    src->m_outputs[0]->Connect(in1);
    amount->m_argFlag = 1;

    // A variable the definition set is gone after the first generation.
    box->m_codeGen.SetVariable("stale", "from the definition");
    box->SetCodeVariables();

    const struct {
        const char* name;
        const char* value;
    } want[] = {
        {"BRND_NumVinputs_in", "3"},
        {"BRND_DeclareHead_in", "float "},
        {"BRND_DeclareTail_in", ";"},
        {"BRND_DeclareHead_amount", "color "},
        {"BRND_DeclareTail_amount", ";"},
        {"BRND_IsConnect_in", "connected/arg"},
        {"BRND_Cast_in", "float"},
        {"BRND_IsConnect_amount", "default/arg"},
        {"BRND_Cast_amount", "rgb"},
        {"BRND_BoxWid", "4"},
        {"BRND_BoxTitle", "blend"},
        {"BRND_BoxTitleWid", "blend_4"},
        {"BRND_DeclareHead_result", "color "},
        {"BRND_Cast_result", "rgb"},
        {"BRND_Cast_mask", "matrix"},
        {"BRND_DeclareHead_mask", ""},
        {"BRND_NumVinputs_amount", "<none>"},
        {"stale", "<none>"},
    };
    for (const auto& w : want)
        EXPECT_EQ(Var(*box, w.name), w.value) << w.name;
}

// The connection text combines two bits, whether the input is connected and whether its arg flag
// is set, into one of four fixed strings.
TEST_F(BoxCodeTest, ConnectionStateTexts)
{
    auto src = Box("src", 1);
    AddOutput(src.get(), "out");
    const struct {
        bool connected;
        int arg;
        const char* want;
    } cases[] = {
        {true, 1, "connected/arg"},
        {true, 0, "connectednoarg"},
        {false, 1, "default/arg"},
        {false, 0, "defaultnoarg"},
    };
    for (const auto& c : cases) {
        // A fresh sink per case keeps the previous case's connection off this input.
        auto box = Box("sink", 2);
        COpButton* in = AddInput(box.get(), "x");
        in->m_argFlag = c.arg;
        if (c.connected)
            src->m_outputs[0]->Connect(in);
        box->SetCodeVariables();
        EXPECT_EQ(Var(*box, "BRND_IsConnect_x"), c.want) << c.connected << c.arg;
    }
}

// Each box's lines follow an empty line and a "// name_wid" comment; button names become prefixed
// variables, so "in" expands to "a_1_out, b_2_out, 0.5" and the count in the trailing comment to
// 3, while the template's insert line "first;" lands ahead of all box output.
TEST_F(BoxCodeTest, EmissionIntoTheGenerator)
{
    auto [a, b, mix] = BuildMixOfTwo();

    a->m_codeGen.AddLine("main-body", "append", "out = 1;");
    b->m_codeGen.AddLine("main-body", "append", "out = 2;");
    mix->m_codeGen.AddLine("main-body", "append", "result = sum(in); // BRND_NumVinputs_in");
    mix->m_codeGen.AddLine("main-body", "insert", "first;");
    mix->m_codeGen.AddLine("global-header", "unique", "#include \"m.h\"");
    mix->m_codeGen.AddLine("global-header", "append", "uses in");
    const std::vector<std::string> templateBody = Lines(mix->m_codeGen, "main-body");

    CCodeGen gen;
    gen.m_lineComment = "//";
    // The generator already holds this unique line, so the mix's identical unique line is dropped
    // and "global-header" ends with one include.
    gen.AddLine("global-header", "unique", "#include \"m.h\"");
    Generate({a.get(), b.get(), mix.get()}, gen);

    EXPECT_EQ(Lines(gen, "main-body"), (Strings{"first;", "", "// a_1", "a_1_out = 1;", "", "// b_2", "b_2_out = 2;", "",
                                                "// mix_3", "mix_3_result = sum(a_1_out, b_2_out, 0.5); // 3"}));
    // The working copies' variables do not reach the generator.
    EXPECT_EQ(gen.m_mex.GetVariables().size(), 0u);
    // Each output gets a "float" declaration under its prefixed name; inputs are not declared.
    EXPECT_EQ(Lines(gen, "main-header"), (Strings{"float a_1_out;", "float b_2_out;", "float mix_3_result;"}));
    // Blocks that are not expanded per box keep the input's name.
    EXPECT_EQ(Lines(gen, "global-header"), (Strings{"#include \"m.h\"", "uses in"}));
    // The template itself is never changed by emission.
    EXPECT_EQ(Lines(mix->m_codeGen, "main-body"), templateBody);
    EXPECT_EQ(Lines(mix->m_codeGen, "main-header"), Strings{});
}

// Only global-open, main-header, main-body, global-close and hinttext are expanded with the box
// variables; the other five blocks are copied as written, names included.
TEST_F(BoxCodeTest, ExpandedBlocksSeeTheBoxVariables)
{
    auto [a, b, mix] = BuildMixOfTwo();
    for (const char* block : {"global-open", "main-header", "main-body", "global-close", "hinttext"})
        mix->m_codeGen.AddLine(block, "append", "result = sum(BRND_NumVinputs_in, in);");
    for (const char* block : {"global-header", "main-open", "main-args", "main-args-close", "main-close"})
        mix->m_codeGen.AddLine(block, "append", "in BRND_BoxWid");

    CCodeGen gen;
    gen.m_lineComment = "//";
    Generate({a.get(), b.get(), mix.get()}, gen);

    const std::string expanded = "mix_3_result = sum(3, a_1_out, b_2_out, 0.5);";
    EXPECT_EQ(Lines(gen, "global-open"), Strings{expanded});
    EXPECT_EQ(Lines(gen, "global-close"), Strings{expanded});
    EXPECT_EQ(Lines(gen, "hinttext"), Strings{expanded});
    // The mix's own expanded line comes before its output declaration but after the declarations
    // of the earlier boxes a and b.
    EXPECT_EQ(Lines(gen, "main-header"), (Strings{"float a_1_out;", "float b_2_out;", expanded, "float mix_3_result;"}));
    EXPECT_EQ(Lines(gen, "main-body").back(), expanded);
    for (const char* block : {"global-header", "main-open", "main-args", "main-args-close", "main-close"})
        EXPECT_EQ(Lines(gen, block), Strings{"in BRND_BoxWid"}) << block;
}

// An empty line still separates each box; the comment line after it depends on the generator's
// markers and is left out when none is set.
TEST_F(BoxCodeTest, CommentStyleOfTheMaster)
{
    const struct {
        const char* line;
        const char* open;
        const char* close;
        Strings want;
    } cases[] = {
        {"", "", "", Strings{"", "x;"}},
        {"#", "", "", Strings{"", "# s_9", "x;"}},
        {"", "/*", "*/", Strings{"", "/* s_9 */", "x;"}},
    };
    for (const auto& c : cases) {
        auto box = Box("s", 9);
        box->m_codeGen.AddLine("main-body", "append", "x;");
        // The template's own comment style is never used.
        box->m_codeGen.m_lineComment = "--";
        CCodeGen gen;
        gen.m_lineComment = c.line;
        gen.m_openComment = c.open;
        gen.m_closeComment = c.close;
        Generate({box.get()}, gen);
        EXPECT_EQ(Lines(gen, "main-body"), c.want) << c.line << c.open;
    }
}

// up's "twice" output carries a fixed value and "same" is tied back to input "gain".
TEST_F(BoxCodeTest, FixedValuesAndTiebacks)
{
    auto up = Box("up", 1);
    COpButton* gain = AddInput(up.get(), "gain");
    // The input's first cast is taken to be a float cast; its value 3 is what both the fixed value
    // and the tieback hand on.
    static_cast<COpCastFloat*>(gain->m_casts[0])->m_value = 3;
    COpButton* twice = AddOutput(up.get(), "twice");
    twice->m_fixedValue = "gain*2";
    COpButton* same = AddOutput(up.get(), "same");
    same->m_tieback = "gain";
    up->m_codeGen.AddLine("main-body", "append", "own: twice same");

    auto down = Box("down", 2);
    AddInput(down.get(), "p");
    AddInput(down.get(), "q");
    down->m_codeGen.AddLine("main-body", "append", "use: p q");
    twice->Connect(down->m_inputs[0]);
    same->Connect(down->m_inputs[1]);

    CCodeGen gen;
    Generate({up.get(), down.get()}, gen);
    // The box's own code sees the fixed value with its input filled in; a
    // tied-back output has no variable there. Downstream, the fixed value is
    // expanded with the template's variables only, and the tieback passes
    // the tied input's value on.
    EXPECT_EQ(Lines(gen, "main-body"), (Strings{"", "own: 3*2 same", "", "use: gain*2 3"}));
    EXPECT_EQ(Lines(gen, "main-header"), Strings{}) << "neither output is declared";
}

// Trace: BRND_BoxWid already holds "5" when the input of that name comes, so its 0.5 is joined
// with ", " into "5, 0.5"; x starts as 0.5 and the second x joins with its own separator "+",
// giving "0.5+0.5".
TEST_F(BoxCodeTest, ButtonNamedLikeAnEarlierVariable)
{
    auto box = Box("odd", 5);
    AddInput(box.get(), "BRND_BoxWid")->m_vargSeparator = ", ";
    AddInput(box.get(), "x");
    AddInput(box.get(), "x");
    box->m_inputs[2]->m_vargSeparator = "+";
    box->m_codeGen.AddLine("main-body", "append", "BRND_BoxWid x");
    CCodeGen gen;
    Generate({box.get()}, gen);
    // First definitions win; a later input of the same name extends it.
    EXPECT_EQ(Lines(gen, "main-body"), (Strings{"", "5, 0.5 0.5+0.5"}));
}

// CountInputs counts inputs whose name matches exactly, vinput or plain alike; outputs, other
// letter cases and prefixes do not count.
TEST_F(BoxCodeTest, CountInputsComparesExactly)
{
    auto box = Box("c", 1);
    AddInput(box.get(), "in", COpButton::kindVinput);
    AddInput(box.get(), "in", COpButton::kindVinput);
    AddInput(box.get(), "in");
    AddInput(box.get(), "In");
    AddOutput(box.get(), "in");
    EXPECT_EQ(box->CountInputs("in"), 3);
    EXPECT_EQ(box->CountInputs("In"), 1);
    EXPECT_EQ(box->CountInputs("i"), 0);
}

} // namespace
