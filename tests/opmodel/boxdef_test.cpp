// Box definition files: the preprocessing run and the reader that fills a
// box. The definitions below go through a small stand-in wrapper and
// preprocessor (tests/fixtures/boxdef/lib/bin) that copy the definition
// unchanged, so each text is exactly what the reader sees; the last tests
// use the library's own tools.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <string>

#include "app/brapp.h"
#include "opmodel/box.h"
#include "opmodel/button.h"
#include "opmodel/cast.h"
#include "opmodel/opmenu.h"
#include "platform/env.h"
#include "tests/support/testutil.h"

namespace {

using brtest::ToCrLf;

// Each test gets fresh application state, its own temporary work folder, a library path for the
// preprocessing run, and an empty operator catalogue. The work folder and library path live in
// static members of CBrApp, so they are saved here and put back in TearDown.
class BoxDefTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        brtest::ResetApp();
        // The static paths are saved before being overwritten, so later tests see the values they
        // had before this one.
        m_oldWorkDir = CBrApp::m_workDir;
        m_oldLibPath = CBrApp::m_libPath;
        // Every path the loader writes to (the temporary output and the error file) is built from
        // this work folder.
        m_work = brtest::UseWorkDir(m_tmp);
        CBrApp::m_libPath = brtest::Fixture("boxdef/lib");
        // Operators scanned by an earlier test must not be found by name in this one.
        theOpMenu.Clear();
    }

    void TearDown() override
    {
        // The catalogue and the alert are cleared again so nothing this test loaded or reported
        // reaches the next test.
        theOpMenu.Clear();
        CBrApp::m_workDir = m_oldWorkDir;
        CBrApp::m_libPath = m_oldLibPath;
        theApp.ClearAlert();
    }

    // Writes a definition file into the test's menu folder and scans the
    // folder into the catalogue; returns the file's path.
    std::string AddOperator(const std::string& fileName, const std::string& text,
                            const std::string& folder = "menu")
    {
        // The catalogue is cleared before the scan, so only the operators in the last folder added
        // can be found; adding a second file to the same folder rescans both.
        std::string path = m_tmp.Write(folder + "/" + fileName, text);
        theOpMenu.Clear();
        theOpMenu.AddDirectory(m_tmp.Path() + "/" + folder);
        return path;
    }

    // Loads `text` as the operator "probe" into `box`.
    int LoadText(COpBox& box, const std::string& text)
    {
        // The file "0100.probe" is found under the operator name "probe", as the LoadDefinition
        // call below shows.
        AddOperator("0100.probe", text);
        // The alert is cleared first, so the checks see only what this load reported.
        theApp.ClearAlert();
        // LoadDefinition gives 1 when the box was filled and 0 when it failed, with the reason in
        // the application's alert.
        return box.LoadDefinition("probe");
    }

    std::string TmpPath() const { return m_work + "/boxdef.tmp"; }
    std::string ErrPath() const { return m_work + "/errors.txt"; }
    // The reader reports errors against the preprocessed temporary file, not the definition file.
    // The text reaches the reader unchanged, so the line numbers in the cases below are lines of
    // the test text itself.
    std::string NearLine(int line, const std::string& message) const
    {
        return TmpPath() + " near line " + std::to_string(line) + ": " + message;
    }
    // Rebuilds the command line the loader runs: perl, the wrapper script, "-", the temporary
    // output, the error file, the preprocessor and the definition, all joined by single blanks.
    // Failure alerts quote it exactly.
    std::string CommandFor(const std::string& defPath) const
    {
        const std::string& lib = CBrApp::m_libPath;
        return "perl " + lib + "/bin/tether.pl - " + TmpPath() + " " + ErrPath() + " " + lib + "/bin/dorn " +
               defPath;
    }

    brtest::TempDir m_tmp;
    // Collects what the load writes to the log; each line ends in CR LF, as the expectations show.
    brtest::Capture m_cap;
    std::string m_work;
    std::string m_oldWorkDir;
    std::string m_oldLibPath;
};

// Gives cast `i` as a float cast. If it is another kind, it records a failure and returns a static
// default instead, so the checks after it read harmless values rather than dereferencing null.
// `at` still throws if there is no cast `i`.
const COpCastFloat& FloatCast(const COpButton* b, std::size_t i)
{
    const COpCastFloat* c = b->m_casts.at(i)->AsFloat();
    EXPECT_NE(c, nullptr);
    static COpCastFloat none;
    return c ? *c : none;
}

// ---------------------------------------------------------------------------
// Definitions that load, against the box they give.

struct GoodCase {
    const char* what;
    const char* text;
    // Runs against the filled box after a successful load.
    std::function<void(const COpBox&)> check;
};

// Each text is loaded twice, once with LF and once with CR LF line ends, and both loads must give
// the same box.
const GoodCase kGoodCases[] = {
    {"an empty file gives a box without buttons", "",
     [](const COpBox& box) {
         // With no statements at all, the box keeps every default and the load still succeeds.
         EXPECT_TRUE(box.m_inputs.empty());
         EXPECT_TRUE(box.m_outputs.empty());
         EXPECT_EQ(box.m_size.w, 0);
         EXPECT_EQ(box.m_maxInstances, 0);
     }},
    {"box statements, a later one replacing an earlier one",
     "iconimg first.rgb\n"
     "iconimg icons/second.rgb\n"
     "size 40 30\n"
     "color 0.5 0.25 1\n"
     "icontext \"Big Noise\"\n"
     "icontext Noise   # the short form\n"
     "# a comment line\n"
     "boxhelp {\n"
     "\n"
     "  Makes noise.\n"
     ">   indented\n"
     "}\n",
     [](const COpBox& box) {
         // A repeated statement overwrites the earlier one rather than raising an error.
         EXPECT_EQ(box.m_iconImg, "icons/second.rgb");
         EXPECT_EQ(box.m_size.w, 40);
         EXPECT_EQ(box.m_size.h, 30);
         EXPECT_FLOAT_EQ(box.m_color.r, 0.5f);
         EXPECT_FLOAT_EQ(box.m_color.g, 0.25f);
         EXPECT_FLOAT_EQ(box.m_color.b, 1.0f);
         // The later icontext wins, and the "#" comment after its operand is not part of the text.
         EXPECT_EQ(box.m_iconText, "Noise");
         // The blank first line of the block is dropped, as are the leading blanks of "  Makes
         // noise.". On ">   indented" only the ">" goes, keeping the blanks after it. Lines are
         // joined with CR LF.
         EXPECT_EQ(box.m_boxHelp, "Makes noise.\r\n   indented");
     }},
    {"numbers are converted without checking",
     "size 12px wide\ncolor 1.5e1 x -2\n",
     [](const COpBox& box) {
         // Numbers are read from the start of each word and a word that is not a number gives 0:
         // "12px" gives 12, "wide" 0, "1.5e1" 15 and "x" 0.
         EXPECT_EQ(box.m_size.w, 12);
         EXPECT_EQ(box.m_size.h, 0);
         EXPECT_FLOAT_EQ(box.m_color.r, 15.0f);
         EXPECT_FLOAT_EQ(box.m_color.g, 0.0f);
         EXPECT_FLOAT_EQ(box.m_color.b, -2.0f);
     }},
    {"every input item",
     "input amp {\n"
     "  help {\n"
     "  How loud.\n"
     "  }\n"
     "  tazs.argname loudness\n"
     "  tazs.argflag 1\n"
     "  tazs.disableargflag 1\n"
     "  tazs.disableconnectflag 2\n"
     "  macro.fixedtext   some  \"raw\" # text  \n"
     "  float { 0.5 -1 2 1 \"%g\" }\n"
     "}\n",
     [](const COpBox& box) {
         ASSERT_EQ(box.m_inputs.size(), 1u);
         const COpButton* b = box.m_inputs[0];
         EXPECT_EQ(b->m_box, &box);
         EXPECT_EQ(b->m_kind, COpButton::kindInput);
         EXPECT_EQ(b->m_name, "amp");
         EXPECT_EQ(b->m_instance, 1);
         EXPECT_EQ(b->m_help, "How loud.");
         EXPECT_EQ(b->m_argName, "loudness");
         EXPECT_EQ(b->m_argFlag, 1);
         EXPECT_EQ(b->m_disableArgFlag, 1);
         EXPECT_EQ(b->m_disableConnectFlag, 2);
         // macro.fixedtext takes the rest of its line as raw text: quotes, "#" and inner double
         // blanks are kept, and only the blanks at either end are trimmed.
         EXPECT_EQ(b->m_fixedText, "some  \"raw\" # text");
         ASSERT_EQ(b->m_casts.size(), 1u);
         const COpCastFloat& f = FloatCast(b, 0);
         EXPECT_FLOAT_EQ(f.m_value, 0.5f);
         EXPECT_FLOAT_EQ(f.m_min, -1.0f);
         EXPECT_FLOAT_EQ(f.m_max, 2.0f);
         // The fourth number of a float block is its integer flag: 1 here, 0 in the other float
         // blocks.
         EXPECT_EQ(f.m_isInt, 1);
         EXPECT_EQ(f.m_format, "%g");
         EXPECT_TRUE(box.m_outputs.empty());
     }},
    {"macro.fixedtext at the end of its line takes an empty text",
     "input a {\n  macro.fixedtext\n  float { 1 0 1 0 %g }\n}\n",
     [](const COpBox& box) {
         ASSERT_EQ(box.m_inputs.size(), 1u);
         // An empty rest of line gives empty text, and the next line is still read as the input's
         // cast.
         EXPECT_EQ(box.m_inputs[0]->m_fixedText, "");
         EXPECT_EQ(box.m_inputs[0]->m_casts.size(), 1u);
     }},
    {"every cast block, in definition order",
     "input v {\n"
     "  float { 1 0 10 0 %.2f }\n"
     "  xyz { 1 2 3 -5 5 1 \"(%g, %g, %g)\" }\n"
     "  rgb { 0.1 0.2 0.3 \"color(%g,%g,%g)\" }\n"
     "  rgba { 0.1 0.2 0.3 0.4 \"%g %g %g %g\" }\n"
     "  string { value \"hello world\" format %s fileflag 1 quoteflag 1 noedit\n"
     "           options { a \"b c\" _SEPARATOR_ } bogus }\n"
     "  generic:matrix { value \"1 0 0 1\" noedit options { ident zero } format ignored }\n"
     "}\n",
     [](const COpBox& box) {
         ASSERT_EQ(box.m_inputs.size(), 1u);
         const COpButton* b = box.m_inputs[0];
         // The six casts keep the order of their blocks.
         ASSERT_EQ(b->m_casts.size(), 6u);
         EXPECT_EQ(FloatCast(b, 0).m_format, "%.2f");
         EXPECT_FLOAT_EQ(FloatCast(b, 0).m_max, 10.0f);
         EXPECT_EQ(FloatCast(b, 0).m_isInt, 0);

         const COpCastXyz* x = b->m_casts[1]->AsXyz();
         ASSERT_NE(x, nullptr);
         EXPECT_FLOAT_EQ(x->m_x, 1.0f);
         EXPECT_FLOAT_EQ(x->m_y, 2.0f);
         EXPECT_FLOAT_EQ(x->m_z, 3.0f);
         EXPECT_FLOAT_EQ(x->m_min, -5.0f);
         EXPECT_FLOAT_EQ(x->m_max, 5.0f);
         EXPECT_EQ(x->m_isInt, 1);
         EXPECT_EQ(x->m_format, "(%g, %g, %g)");

         const COpCastRgb* rgb = b->m_casts[2]->AsRgb();
         ASSERT_NE(rgb, nullptr);
         EXPECT_FLOAT_EQ(rgb->m_r, 0.1f);
         EXPECT_FLOAT_EQ(rgb->m_g, 0.2f);
         EXPECT_FLOAT_EQ(rgb->m_b, 0.3f);
         EXPECT_EQ(rgb->m_format, "color(%g,%g,%g)");

         const COpCastRgba* rgba = b->m_casts[3]->AsRgba();
         ASSERT_NE(rgba, nullptr);
         EXPECT_FLOAT_EQ(rgba->m_a, 0.4f);
         EXPECT_EQ(rgba->m_format, "%g %g %g %g");

         const COpCastString* s = b->m_casts[4]->AsString();
         ASSERT_NE(s, nullptr);
         EXPECT_EQ(s->m_value, "hello world");
         EXPECT_EQ(s->m_format, "%s");
         EXPECT_EQ(s->m_fileFlag, 1);
         EXPECT_EQ(s->m_quoteFlag, 1);
         EXPECT_EQ(s->m_noEdit, 1);
         // The quoted "b c" stays one option, and _SEPARATOR_ is kept as a word. "bogus", after
         // the options block, is passed over without an error.
         EXPECT_EQ(s->m_options, (std::vector<std::string>{"a", "b c", "_SEPARATOR_"}));

         const COpCastGeneric* g = b->m_casts[5]->AsGeneric();
         ASSERT_NE(g, nullptr);
         EXPECT_EQ(g->m_name, "generic:matrix");
         // A generic value sets both the default and the current value. The word after "format" is
         // read but leaves the format empty.
         EXPECT_EQ(g->m_defaultValue, "1 0 0 1");
         EXPECT_EQ(g->m_value, "1 0 0 1");
         EXPECT_EQ(g->m_noEdit, 1);
         EXPECT_EQ(g->m_options, (std::vector<std::string>{"ident", "zero"}));
         EXPECT_EQ(g->m_format, "");
     }},
    {"a string block without its opening brace",
     "input s {\n  string value abc quoteflag 1 format \"<%s>\" }\n}\n",
     [](const COpBox& box) {
         ASSERT_EQ(box.m_inputs.size(), 1u);
         ASSERT_EQ(box.m_inputs[0]->m_casts.size(), 1u);
         const COpCastString* s = box.m_inputs[0]->m_casts[0]->AsString();
         ASSERT_NE(s, nullptr);
         EXPECT_EQ(s->m_value, "abc");
         EXPECT_EQ(s->m_quoteFlag, 1);
         // Without its opening brace the string block is still read up to its "}", and the
         // fileflag it never sets stays 0.
         EXPECT_EQ(s->m_fileFlag, 0);
         EXPECT_EQ(s->m_format, "<%s>");
     }},
    {"a plain generic cast and string options cut off by the end of the file",
     "input g {\n  generic { value x }\n  string { options { one two",
     [](const COpBox& box) {
         ASSERT_EQ(box.m_inputs.size(), 1u);
         ASSERT_EQ(box.m_inputs[0]->m_casts.size(), 2u);
         // A generic cast with no ":" suffix keeps the bare name "generic".
         EXPECT_EQ(box.m_inputs[0]->m_casts[0]->m_name, "generic");
         ASSERT_NE(box.m_inputs[0]->m_casts[0]->AsGeneric(), nullptr);
         const COpCastString* s = box.m_inputs[0]->m_casts[1]->AsString();
         ASSERT_NE(s, nullptr);
         // Options cut off by the end of the file keep the words read so far, and the load
         // succeeds.
         EXPECT_EQ(s->m_options, (std::vector<std::string>{"one", "two"}));
     }},
    {"a vinput with three instances",
     "vinput in {\n"
     "  vargseparator \" + \"\n"
     "  vinstances 3\n"
     "  float { 0.25 0 1 0 %g }\n"
     "}\n"
     "input after { float { 0 0 1 0 %g } }\n",
     [](const COpBox& box) {
         ASSERT_EQ(box.m_inputs.size(), 4u);
         for (int i = 0; i < 3; ++i) {
             // Every instance carries the vinput's shared settings, and its number runs from 1 to
             // 3.
             const COpButton* b = box.m_inputs[i];
             EXPECT_EQ(b->m_box, &box);
             EXPECT_EQ(b->m_kind, COpButton::kindVinput);
             EXPECT_EQ(b->m_name, "in");
             EXPECT_EQ(b->m_instance, i + 1);
             EXPECT_EQ(b->GetDisplayName(), "in" + std::to_string(i + 1));
             EXPECT_EQ(b->m_vargSeparator, " + ");
             ASSERT_EQ(b->m_casts.size(), 1u);
             EXPECT_FLOAT_EQ(FloatCast(b, 0).m_value, 0.25f);
             EXPECT_EQ(FloatCast(b, 0).m_format, "%g");
         }
         // Each instance owns its own cast.
         EXPECT_NE(box.m_inputs[0]->m_casts[0], box.m_inputs[1]->m_casts[0]);
         EXPECT_NE(box.m_inputs[1]->m_casts[0], box.m_inputs[2]->m_casts[0]);
         // A plain input read after the vinput follows its three instances.
         EXPECT_EQ(box.m_inputs[3]->m_name, "after");
         EXPECT_EQ(box.m_inputs[3]->m_kind, COpButton::kindInput);
     }},
    {"vinstances 1 or 0 gives one instance",
     "vinput a { vinstances 1 float { 0 0 1 0 %g } }\n"
     "vinput b { vinstances 0 float { 0 0 1 0 %g } }\n"
     "vinput c { vinstances -4 float { 0 0 1 0 %g } }\n",
     [](const COpBox& box) {
         ASSERT_EQ(box.m_inputs.size(), 3u);
         // vinstances 1, 0 and −4 each give a single instance numbered 1.
         EXPECT_EQ(box.m_inputs[0]->GetDisplayName(), "a1");
         EXPECT_EQ(box.m_inputs[1]->GetDisplayName(), "b1");
         EXPECT_EQ(box.m_inputs[2]->GetDisplayName(), "c1");
     }},
    {"outputs: tieback, fixed value, every cast with out, string skipped",
     "vinput in { vinstances 2 float { 0 0 1 0 %g } }\n"
     "output tieback=in2 pass { float out }\n"
     "output fixedvalue=0.5 half {\n"
     "  help {\n"
     "  Half.\n"
     "  }\n"
     "  float out rgb out string out generic:matrix out\n"
     "}\n"
     "output plain { xyz out rgba out generic out stray }\n",
     [](const COpBox& box) {
         ASSERT_EQ(box.m_inputs.size(), 2u);
         ASSERT_EQ(box.m_outputs.size(), 3u);
         const COpButton* pass = box.m_outputs[0];
         EXPECT_EQ(pass->m_kind, COpButton::kindOutput);
         EXPECT_EQ(pass->m_box, &box);
         EXPECT_EQ(pass->m_name, "pass");
         // A tieback names an input by its display name, here the second vinput instance "in2"; an
         // output has either a tieback or a fixed value.
         EXPECT_EQ(pass->m_tieback, "in2");
         EXPECT_EQ(pass->m_fixedValue, "");
         ASSERT_EQ(pass->m_casts.size(), 1u);
         EXPECT_NE(pass->m_casts[0]->AsFloat(), nullptr);

         const COpButton* half = box.m_outputs[1];
         EXPECT_EQ(half->m_name, "half");
         EXPECT_EQ(half->m_fixedValue, "0.5");
         EXPECT_EQ(half->m_tieback, "");
         EXPECT_EQ(half->m_help, "Half.");
         // "string out" is passed over, so four cast words give three casts, in order.
         ASSERT_EQ(half->m_casts.size(), 3u);
         EXPECT_NE(half->m_casts[0]->AsFloat(), nullptr);
         EXPECT_NE(half->m_casts[1]->AsRgb(), nullptr);
         ASSERT_NE(half->m_casts[2]->AsGeneric(), nullptr);
         EXPECT_EQ(half->m_casts[2]->m_name, "generic:matrix");
         for (const COpCast* c : half->m_casts)
             EXPECT_EQ(c->m_format, "");
         EXPECT_FLOAT_EQ(half->m_casts[0]->AsFloat()->m_value, 0.0f);

         const COpButton* plain = box.m_outputs[2];
         // "stray" after the last cast is passed over, leaving three casts.
         ASSERT_EQ(plain->m_casts.size(), 3u);
         EXPECT_NE(plain->m_casts[0]->AsXyz(), nullptr);
         EXPECT_NE(plain->m_casts[1]->AsRgba(), nullptr);
         EXPECT_EQ(plain->m_casts[2]->m_name, "generic");
     }},
    {"a tieback to a plain input by its name",
     "input gain { float { 1 0 1 0 %g } }\noutput tieback=gain same { float out }\n",
     [](const COpBox& box) {
         ASSERT_EQ(box.m_outputs.size(), 1u);
         // A plain input is named by its bare name, with no instance number.
         EXPECT_EQ(box.m_outputs[0]->m_tieback, "gain");
     }},
    {"defs without an opening brace, with a stray word",
     "defs maxinstances 2 stray castlock.add a b castlock.add a c }\n"
     "defs {\n  castlock.add x y\n}\n",
     [](const COpBox& box) {
         // Without its brace a defs block reads up to the "}", passing over "stray". Both pairs
         // with key "a" are kept, since castlock is a multimap.
         EXPECT_EQ(box.m_maxInstances, 2);
         std::multimap<std::string, std::string> want{{"a", "b"}, {"a", "c"}, {"x", "y"}};
         EXPECT_EQ(box.m_castLock, want);
     }},
    {"castlock.clear empties the pairs read so far",
     "defs { castlock.add a b castlock.add \"\" e castlock.clear castlock.add c d }\n",
     [](const COpBox& box) {
         // Pairs before castlock.clear, including the one with an empty key, are gone; only the
         // pair added after it remains.
         std::multimap<std::string, std::string> want{{"c", "d"}};
         EXPECT_EQ(box.m_castLock, want);
     }},
    {"a defs block cut off by the end of the file", "defs maxinstances 3",
     [](const COpBox& box) { EXPECT_EQ(box.m_maxInstances, 3); }},
    {"an input cut off by the end of the file after its first cast",
     "input a {\n  float { 1 0 2 0 %g }",
     [](const COpBox& box) {
         ASSERT_EQ(box.m_inputs.size(), 1u);
         // The input read before the cut-off keeps its cast, and the load still succeeds.
         EXPECT_EQ(box.m_inputs[0]->m_casts.size(), 1u);
     }},
    {"code-generation directives fill the box's template",
     "codegen.main-body append\n"
     "x = 1;\n"
     "  y = 2;\n"
     "<<EOT>>\n"
     "size 1 1\n",
     [](const COpBox& box) {
         // The lines between the directive and <<EOT>> are stored as they stand, leading blanks
         // included. Reading then goes on with normal statements, as the size check shows.
         const CCodeGen::Block* body = box.m_codeGen.GetBlock("main-body");
         ASSERT_NE(body, nullptr);
         ASSERT_EQ(body->size(), 2u);
         EXPECT_EQ((*body)[0].text, "x = 1;");
         EXPECT_EQ((*body)[1].text, "  y = 2;");
         EXPECT_EQ(box.m_size.w, 1);
     }},
};

// The box's name must be the operator name, and a successful load must leave no alert.
TEST_F(BoxDefTest, DefinitionsThatLoad)
{
    for (const GoodCase& c : kGoodCases) {
        for (bool crlf : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (crlf ? " (CR LF)" : " (LF)"));
            COpBox box;
            // On failure the alert text is printed, so the broken case shows why.
            ASSERT_EQ(LoadText(box, crlf ? ToCrLf(c.text) : c.text), 1) << theApp.GetAlertText();
            EXPECT_EQ(theApp.GetAlertText(), "");
            EXPECT_EQ(box.m_name, "probe");
            c.check(box);
        }
    }
}

// ---------------------------------------------------------------------------
// Definitions that fail, against the exact error.

struct BadCase {
    const char* what;
    const char* text;
    // The line of the temporary file named in the alert.
    int line;
    const char* message;
};

const char kUnexpected[] = "unexpected input";
const char kNoType[] = "no type for button";

const BadCase kBadCases[] = {
    {"an unknown statement", "size 1 1\nbogus 3\n", 2, kUnexpected},
    {"an empty word as a statement", "\"\" size 1 1\n", 1, kUnexpected},
    {"the first error ends the load", "bogus\nsize 1\n", 1, kUnexpected},
    {"iconimg without its operand", "iconimg\n", 2, kUnexpected},
    {"size with one number at the end of the file", "color 1 1 1\nsize 10\n", 3, kUnexpected},
    {"color with two numbers", "color 1 2", 1, kUnexpected},
    {"icontext without its operand", "size 1 1\nicontext", 2, kUnexpected},
    {"boxhelp without its brace", "boxhelp\nHelp text\n}\n", 2, kUnexpected},
    {"boxhelp cut off by the end of the file", "boxhelp {\nno end\n", 3, kUnexpected},
    {"input without a name", "input\n", 2, kUnexpected},
    {"input without its brace", "input a\nfloat { 1 0 1 0 %g }\n", 2, kUnexpected},
    {"an unknown input item", "input a {\n  bogus\n}\n", 2, kUnexpected},
    {"vinstances in a plain input", "input a {\n  vinstances 3\n}\n", 2, kUnexpected},
    {"vargseparator in a plain input", "input a {\n  vargseparator ,\n}\n", 2, kUnexpected},
    {"vinstances without its operand", "vinput a {\n  vinstances", 2, kUnexpected},
    {"vinstances beyond what a box can show", "vinput a {\n  vinstances 200000000\n  float { 0 0 1 0 %g }\n}\n", 2,
     "vinstances 200000000 is more than 256"},
    {"tazs.argname without its operand", "input a {\n  tazs.argname", 2, kUnexpected},
    {"macro.fixedtext at the very end of the file", "input a {\n  macro.fixedtext", 2, kUnexpected},
    {"a help block cut off inside a button", "input a {\n  help {\n  text\n", 4, kUnexpected},
    {"a float flag of 2", "input a {\n  float { 0 0 1 2 %g }\n}\n", 2, kUnexpected},
    {"a float flag that is a word", "input a {\n  float { 0 0 1 yes %g }\n}\n", 2, kUnexpected},
    {"a float block without its brace", "input a {\n  float 0 0 1 0 %g\n}\n", 2, kUnexpected},
    {"a float block with a word after the format", "input a {\n  float { 0 0 1 0 %g extra }\n}\n", 2,
     kUnexpected},
    {"a float block cut off", "input a {\n  float { 0 0 1\n", 3, kUnexpected},
    {"an xyz flag of 2", "input a {\n  xyz { 0 0 0 -1 1 2 %g }\n}\n", 2, kUnexpected},
    {"an rgb block with a word before its brace", "input a {\n  rgb { 1 1 1 \"%g %g %g\" 1 }\n}\n", 2,
     kUnexpected},
    {"an rgba block cut off", "input a {\n  rgba { 1 1 1\n", 3, kUnexpected},
    {"a string fileflag of 2", "input a {\n  string { fileflag 2 }\n}\n", 2, kUnexpected},
    {"a string quoteflag that is a word", "input a {\n  string { quoteflag yes }\n}\n", 2, kUnexpected},
    {"string options without their brace", "input a {\n  string { options a b }\n}\n", 2, kUnexpected},
    {"string options at the end of the file", "input a {\n  string { options", 2, kUnexpected},
    {"a string value missing at the end of the file", "input a {\n  string { value", 2, kUnexpected},
    {"generic options without their brace", "input a {\n  generic:m { options x }\n}\n", 2, kUnexpected},
    {"a generic value missing at the end of the file", "input a {\n  generic:m { value", 2, kUnexpected},
    // Formats that would not fit the cast's values are refused.
    {"a float format asking for a string", "input a {\n  float { 0 0 1 0 %s }\n}\n", 2, kUnexpected},
    {"a float format writing to memory", "input a {\n  float { 0 0 1 0 x%n }\n}\n", 2, kUnexpected},
    {"a float format with two conversions", "input a {\n  float { 0 0 1 0 \"%g %g\" }\n}\n", 2, kUnexpected},
    {"an rgb format with four conversions", "input a {\n  rgb { 1 1 1 \"%g %g %g %g\" }\n}\n", 2,
     kUnexpected},
    {"a string format asking for a number", "input a {\n  string { format %d }\n}\n", 2, kUnexpected},
    {"an input with help but no cast", "input a {\n  help {\n  Only help.\n  }\n}\n", 5, kNoType},
    {"an input cut off before its first cast", "input a {\n", 2, kNoType},
    {"an output with only a string cast", "output o {\n  string out\n}\n", 3, kNoType},
    {"an output cast not followed by out", "output o {\n  float in\n}\n", 2, kUnexpected},
    {"an output cast at the end of the file", "output o {\n  rgb", 2, kUnexpected},
    {"an output without a name", "output\n", 2, kUnexpected},
    {"a fixed value without the output's name", "output fixedvalue=1\n", 2, kUnexpected},
    {"an output without its brace", "output o\nfloat out\n", 2, kUnexpected},
    {"castlock.add with one operand", "defs castlock.add a\n", 2, kUnexpected},
    {"maxinstances without its operand", "defs { maxinstances", 1, kUnexpected},
    {"a tieback before the vinput it names",
     "output tieback=in2 o { float out }\nvinput in { vinstances 2 float { 0 0 1 0 %g } }\n", 1,
     "tieback names unknown button in2"},
    {"a tieback naming a vinput without its instance",
     "vinput in { float { 0 0 1 0 %g } }\noutput tieback=in o { float out }\n", 2,
     "tieback names unknown button in"},
    {"a tieback naming an output",
     "output a { float out }\noutput tieback=a b { float out }\n", 2, "tieback names unknown button a"},
    {"a block directive with an unknown mode", "size 1 1\ncodegen.main-body bogus\nsize 2 2\n", 3,
     "ERROR: unknown codegen type 'main-body'"},
    {"a block directive cut off before its end line", "codegen.main-body append\nx = 1;\n", 3,
     "Unexpected EOF while searching for <<EOT>>\n"},
};

// Each failing text must give 0 with the exact alert text, and the alert must name the temporary
// file the reader saw.
TEST_F(BoxDefTest, DefinitionsThatFail)
{
    for (const BadCase& c : kBadCases) {
        for (bool crlf : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (crlf ? " (CR LF)" : " (LF)"));
            COpBox box;
            EXPECT_EQ(LoadText(box, crlf ? ToCrLf(c.text) : c.text), 0);
            EXPECT_EQ(theApp.GetAlertText(), NearLine(c.line, c.message));
            EXPECT_EQ(theApp.GetAlertFile(), TmpPath());
        }
    }
}

// Operator names are matched without regard to letter case, but the box takes the spelling of the
// file name.
TEST_F(BoxDefTest, TheBoxTakesTheFileNamesLetterCase)
{
    AddOperator("0100.MixColor", "size 1 1\n");
    COpBox box;
    ASSERT_EQ(box.LoadDefinition("MIXCOLOR"), 1) << theApp.GetAlertText();
    EXPECT_EQ(box.m_name, "MixColor");
}

// ReadHelp reads one braced block, trims each line's leading blanks and joins the lines with CR
// LF. It leaves the archive just after the closing brace, so the next token read is "rest".
TEST_F(BoxDefTest, ReadHelpTakesOneBlock)
{
    CArchive ar;
    ar.OpenText("{ first line\n  second\n}\nrest\n", m_tmp.File("help.txt"));
    COpBox box;
    std::string help;
    ASSERT_EQ(box.ReadHelp(ar, help), 1);
    EXPECT_EQ(help, "first line\r\nsecond");
    std::string token;
    ASSERT_TRUE(CBrApp::ReadToken(ar, token));
    EXPECT_EQ(token, "rest");
}

// ---------------------------------------------------------------------------
// The preprocessing run.

TEST_F(BoxDefTest, UnknownOperatorName)
{
    // An unknown name fails before any run, so the alert names no file.
    AddOperator("0100.probe", "size 1 1\n");
    COpBox box;
    EXPECT_EQ(box.LoadDefinition("nosuch"), 0);
    EXPECT_EQ(theApp.GetAlertText(), "nosuch: unknown operator name");
    EXPECT_EQ(theApp.GetAlertFile(), "");
}

// A definition holding "@@fail N message" makes the run print the message and exit with status N.
// The loader puts the output in the log and quotes the command and status in the alert, without
// naming a file.
TEST_F(BoxDefTest, FailingPreprocessorShowsItsOutputAndTheCommand)
{
    struct {
        const char* code;
        int expected;
    } cases[] = {{"1", 1}, {"3", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        std::string def = AddOperator(
            "0100.probe", std::string("size 1 1\n@@fail ") + c.code + " probe: cannot include missing.inc\n");
        // The log and alert are reset between cases, so each case sees only its own run.
        m_cap.log.clear();
        theApp.ClearAlert();
        COpBox box;
        EXPECT_EQ(box.LoadDefinition("probe"), 0);
        EXPECT_EQ(m_cap.log, "probe: cannot include missing.inc\r\n");
        EXPECT_EQ(theApp.GetAlertText(), "\"" + CommandFor(def) + "\" returned " + std::to_string(c.expected));
        EXPECT_EQ(theApp.GetAlertFile(), "");
    }
}

TEST_F(BoxDefTest, PreprocessorWarningsReachTheLogOnSuccess)
{
    // A "@@warn" line puts its message in the log, but the load still succeeds and reads the rest
    // of the text.
    AddOperator("0100.probe", "@@warn probe: old keyword\nsize 4 5\n");
    COpBox box;
    ASSERT_EQ(box.LoadDefinition("probe"), 1) << theApp.GetAlertText();
    EXPECT_EQ(m_cap.log, "probe: old keyword\r\n");
    EXPECT_EQ(theApp.GetAlertText(), "");
    EXPECT_EQ(box.m_size.w, 4);
    EXPECT_EQ(box.m_size.h, 5);
}

// The second load must see neither the first run's warning nor its input: the temporary file is
// rewritten with exactly the second definition.
TEST_F(BoxDefTest, TwoLoadsInARowNeverSeeEachOthersFiles)
{
    AddOperator("0100.first", "@@warn from first\nsize 1 1\ninput a { float { 0 0 1 0 %g } }\n");
    AddOperator("0200.second", "size 2 2\n");
    COpBox first;
    ASSERT_EQ(first.LoadDefinition("first"), 1) << theApp.GetAlertText();
    EXPECT_EQ(m_cap.log, "from first\r\n");
    m_cap.log.clear();

    COpBox second;
    ASSERT_EQ(second.LoadDefinition("second"), 1) << theApp.GetAlertText();
    EXPECT_EQ(m_cap.log, "");
    EXPECT_EQ(second.m_name, "second");
    EXPECT_EQ(second.m_size.w, 2);
    EXPECT_TRUE(second.m_inputs.empty());
    EXPECT_EQ(brtest::ReadFile(TmpPath()), "size 2 2\n");
}

TEST_F(BoxDefTest, StaleFilesAreRemovedBeforeTheRun)
{
    // A wrapper that writes nothing and reports success: what an earlier
    // load left behind must not be read or logged.
    brtest::WriteFile(TmpPath(), "size 7 7\n");
    brtest::WriteFile(ErrPath(), "stale warning\n");
    // This library's wrapper runs, writes nothing and exits with status 0.
    CBrApp::m_libPath = brtest::Fixture("boxdef/noop");
    AddOperator("0100.probe", "size 1 1\n");
    COpBox box;
    // The stale temporary file is not read, so the size stays 0; the stale error file is removed
    // unlogged.
    EXPECT_EQ(box.LoadDefinition("probe"), 0);
    EXPECT_EQ(theApp.GetAlertText(), "unable to open " + TmpPath() + " for reading");
    EXPECT_EQ(m_cap.log, "");
    EXPECT_FALSE(brtest::Exists(ErrPath()));
    EXPECT_EQ(box.m_size.w, 0);
}

TEST_F(BoxDefTest, APathWithABlankIsRefusedByName)
{
    // The command line is split at blanks, so neither the definition nor
    // the work directory may hold one.
    {
        SCOPED_TRACE("definition folder");
        std::string def = AddOperator("0100.probe", "size 1 1\n", "my menu");
        COpBox box;
        EXPECT_EQ(box.LoadDefinition("probe"), 0);
        // The alert names the path that holds the blank, and no temporary file appears because no
        // command was run.
        EXPECT_NE(theApp.GetAlertText().find(def), std::string::npos) << theApp.GetAlertText();
        EXPECT_FALSE(brtest::Exists(TmpPath()));
    }
    {
        SCOPED_TRACE("work directory");
        theApp.ClearAlert();
        AddOperator("0100.probe", "size 1 1\n");
        // The folder is created, so the only fault the loader can find is the blank in its path.
        CBrApp::m_workDir = m_tmp.Path() + "/my work";
        ::mkdir(CBrApp::m_workDir.c_str(), 0700);
        COpBox box;
        EXPECT_EQ(box.LoadDefinition("probe"), 0);
        EXPECT_NE(theApp.GetAlertText().find(CBrApp::m_workDir + "/boxdef.tmp"), std::string::npos)
            << theApp.GetAlertText();
        EXPECT_FALSE(brtest::Exists(CBrApp::m_workDir + "/boxdef.tmp"));
    }
    // Neither refused run writes anything to the log.
    EXPECT_EQ(m_cap.log, "");
}

TEST_F(BoxDefTest, PerlThatCannotStart)
{
    std::string def = AddOperator("0100.probe", "size 1 1\n");
    // PATH is pointed at a folder that does not exist, so perl cannot be found.
    ProcessEnv().Set("PATH", m_tmp.Path() + "/nothing-here");
    COpBox box;
    int result = box.LoadDefinition("probe");
    // The environment is restored before any check, so a failing expectation cannot leave PATH
    // broken for later tests.
    ProcessEnv().Reload();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(theApp.GetAlertText(), "command failed: " + CommandFor(def));
    // The reason perl could not start goes to the log, while the alert names the command.
    EXPECT_EQ(m_cap.log, "perl: program not found (No such file or directory)\r\n");
}

// ---------------------------------------------------------------------------
// Through the library's own wrapper and preprocessor.

class BoxDefDudiTest : public BoxDefTest {
protected:
    // Uses the library's installed wrapper and preprocessor. If either tool is missing, SetUp
    // stops with a message naming the folder, and the test body does not run.
    void SetUp() override
    {
        BoxDefTest::SetUp();
        CBrApp::m_libPath = brtest::InstallDir() + "/dudi";
        ASSERT_TRUE(brtest::Exists(CBrApp::m_libPath + "/bin/tether.pl") &&
                    brtest::Exists(CBrApp::m_libPath + "/bin/dorn"))
            << "the dudi library's bin/tether.pl and bin/dorn are missing from " << CBrApp::m_libPath;
    }
};

TEST_F(BoxDefDudiTest, PreprocessedDefinitionsLoadOneAfterAnother)
{
    // The real preprocessor keeps only the #ifdef branch, so the box must be 80 by 40, not 10 by
    // 10.
    AddOperator("0100.wide",
                "#define WIDE\n"
                "#ifdef WIDE\n"
                "size 80 40\n"
                "#else\n"
                "size 10 10\n"
                "#endif\n"
                "input a { float { 0.5 0 1 0 %g } }\n");
    AddOperator("0200.narrow", "size 10 20\n");
    COpBox wide;
    ASSERT_EQ(wide.LoadDefinition("wide"), 1) << theApp.GetAlertText() << "\nLog: " << m_cap.log;
    EXPECT_EQ(wide.m_size.w, 80);
    EXPECT_EQ(wide.m_size.h, 40);
    EXPECT_EQ(wide.m_inputs.size(), 1u);

    // The second load keeps nothing from the first: its own size and no inputs.
    COpBox narrow;
    ASSERT_EQ(narrow.LoadDefinition("narrow"), 1) << theApp.GetAlertText() << "\nLog: " << m_cap.log;
    EXPECT_EQ(narrow.m_size.w, 10);
    EXPECT_EQ(narrow.m_size.h, 20);
    EXPECT_TRUE(narrow.m_inputs.empty());
}

TEST_F(BoxDefDudiTest, PreprocessorErrorReachesTheLogAndTheAlert)
{
    // #error makes the real preprocessor fail, and its message must reach the log.
    std::string def = AddOperator("0100.broken", "size 1 1\n#error broken operator here\n");
    COpBox box;
    EXPECT_EQ(box.LoadDefinition("broken"), 0);
    EXPECT_NE(m_cap.log.find("broken operator here"), std::string::npos) << m_cap.log;
    // The exit status of the real tools is not fixed, so only the head of the alert is compared
    // exactly and the status must be anything but 0.
    const std::string head = "\"" + CommandFor(def) + "\" returned ";
    const std::string& alert = theApp.GetAlertText();
    ASSERT_EQ(alert.compare(0, head.size(), head), 0) << alert;
    EXPECT_NE(alert.substr(head.size()), "0");
}

} // namespace
