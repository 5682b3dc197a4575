// Buttons: names, value expressions, castlock, connection rules, loop check.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "app/brapp.h"
#include "tests/opmodel/graph_util.h"
#include "tests/support/testutil.h"

using namespace optest;

namespace {

// Fixture shared by every test here: the app state is reset and any pending alert cleared before
// each test, and the alert is cleared again afterwards, so an alert left by one test cannot break
// the empty-alert checks of the next.
class ButtonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        brtest::ResetApp();
        theApp.ClearAlert();
    }
    void TearDown() override { theApp.ClearAlert(); }
};

TEST_F(ButtonTest, DisplayAndVariableNames)
{
    COpBox noise;
    noise.m_name = "noise";
    noise.m_wid = 3;
    AddInput(&noise, "amp");
    // Variable-input instances are numbered from 1 in their display names, so the three "in"
    // buttons show as in1, in2 and in3. The variable name joins box name, m_wid value and display
    // name: "noise", 3 and "in2" give noise_3_in2.
    for (int i = 0; i < 3; ++i)
        AddInput(&noise, "in", COpButton::kindVinput);
    COpButton* sum = AddOutput(&noise, "sum");

    EXPECT_EQ(In(&noise, 0)->GetDisplayName(), "amp");
    EXPECT_EQ(In(&noise, 1)->GetDisplayName(), "in1");
    EXPECT_EQ(In(&noise, 2)->GetDisplayName(), "in2");
    EXPECT_EQ(In(&noise, 3)->GetDisplayName(), "in3");
    EXPECT_EQ(In(&noise, 2)->GetVarName(), "noise_3_in2");
    EXPECT_EQ(sum->GetVarName(), "noise_3_sum");
    EXPECT_EQ(sum->GetKindName(), "output");
    EXPECT_EQ(In(&noise, 1)->GetKindName(), "vinput");
    // KindName gives "unknown" both for 0 and for an out-of-range value such as 7, so any int can
    // be passed.
    EXPECT_EQ(COpButton::KindName(0), "unknown");
    EXPECT_EQ(COpButton::KindName(7), "unknown");
    EXPECT_EQ(COpButton::KindName(1), "input");

    // GetArgName is empty while m_argFlag is 0, even with a stored name. With the flag set it
    // returns the stored name, and once that name is empty it falls back to the variable name.
    COpButton* amp = In(&noise, 0);
    amp->m_argName = "stored";
    EXPECT_EQ(amp->GetArgName(), "");  // flag off
    amp->m_argFlag = 1;
    EXPECT_EQ(amp->GetArgName(), "stored");
    amp->m_argName.clear();
    EXPECT_EQ(amp->GetArgName(), "noise_3_amp");
}

TEST_F(ButtonTest, DeclarationFromDataTypes)
{
    // Each data type maps to a prefix and a suffix placed around the variable name, chosen by the
    // current cast. A "generic:matrix" cast finds the "matrix" entry and gives "matrix
    // add_7_out[16]", while a type missing from the table gives the bare variable name.
    theApp.m_dataTypes["float"] = {"float ", ""};
    theApp.m_dataTypes["matrix"] = {"matrix ", "[16]"};
    auto box = PassBox("add", 7);
    COpButton* out = Out(box.get());
    EXPECT_EQ(out->GetDeclaration(), "float add_7_out");
    out->m_casts.push_back(COpCast::Create("generic:matrix"));
    out->m_currentCast = 1;
    EXPECT_EQ(out->GetDeclaration(), "matrix add_7_out[16]");
    out->m_casts.push_back(COpCast::Create("generic:unknown"));
    out->m_currentCast = 2;
    EXPECT_EQ(out->GetDeclaration(), "add_7_out");
    // The type table sits on the shared app object, so it is emptied here and the entries do not
    // outlive this test.
    theApp.m_dataTypes.clear();
}

TEST_F(ButtonTest, FindCastIndex)
{
    COpButton b(nullptr);
    // Lookup is exact and case-sensitive, except that a bare "generic" finds the first
    // "generic:..." cast (index 1), not the plain "generic" at index 4. Prefixes, "generic:" with
    // an empty tail and the empty string find nothing, and GetCast then returns null.
    for (const char* c : {"float", "generic:color", "generic:point", "string", "generic"})
        b.m_casts.push_back(COpCast::Create(c));
    const std::pair<const char*, int> cases[] = {
        {"float", 0}, {"generic", 1}, {"generic:point", 2}, {"string", 3},
        {"Float", -1}, {"gen", -1}, {"rgb", -1}, {"generic:", -1}, {"", -1},
    };
    for (auto [name, index] : cases) {
        EXPECT_EQ(b.FindCastIndex(name), index) << name;
        EXPECT_EQ(b.GetCast(name), index < 0 ? nullptr : b.m_casts[index]) << name;
    }
}

// Value expressions of an input, and the names that outputs pass on.
TEST_F(ButtonTest, ValueExpressions)
{
    auto up = PassBox("up", 1);
    auto fixed = PassBox("fix", 2);
    Out(fixed.get())->m_fixedValue = "scale * 2";
    fixed->m_codeGen.SetVariable("scale", "fix_2_in");
    auto tie = std::make_unique<COpBox>();
    tie->m_name = "tie";
    tie->m_wid = 4;
    AddInput(tie.get(), "in", COpButton::kindVinput);
    AddInput(tie.get(), "in", COpButton::kindVinput);
    COpButton* tied = AddOutput(tie.get(), "out");
    tied->m_tieback = "in2";
    auto down = PassBox("down", 9);
    COpButton* target = In(down.get());

    struct Case {
        const char* what;
        std::function<void()> setup;
        const char* expr;
    };
    // Precedence shown by these cases: a connection beats fixed text, and fixed text beats an
    // argument. An output's fixed value has its names replaced through its box's code-gen
    // variables, so "scale * 2" becomes "fix_2_in * 2". A tieback output resolves through the tie
    // box's "in2" instance: unconnected it gives 0.5, as an unconnected target does; marked as an
    // argument it gives that instance's name; connected, it gives whatever feeds it.
    const Case cases[] = {
        {"literal of the current cast", [] {}, "0.5"},
        {"fixed text", [&] { target->m_fixedText = "P"; }, "P"},
        {"argument with name", [&] { target->m_argFlag = 1, target->m_argName = "Ka"; }, "Ka"},
        {"argument without name", [&] { target->m_argFlag = 1; }, "down_9_in"},
        {"fixed text wins over argument", [&] { target->m_argFlag = 1, target->m_fixedText = "P"; }, "P"},
        {"connected output", [&] { target->m_argFlag = 1, target->m_fixedText = "P", Out(up.get())->Connect(target); },
         "up_1_out"},
        {"fixed-value output, expanded", [&] { Out(fixed.get())->Connect(target); }, "fix_2_in * 2"},
        {"tieback, instance unconnected", [&] { tied->Connect(target); }, "0.5"},
        {"tieback, instance argument",
         [&] {
             // The second variable input of the tie box is the one shown as "in2", the instance
             // that the tied output's tieback names.
             In(tie.get(), 1)->m_argFlag = 1;
             tied->Connect(target);
         },
         "tie_4_in2"},
        {"tieback, instance connected",
         [&] {
             Out(up.get())->Connect(In(tie.get(), 1));
             tied->Connect(target);
         },
         "up_1_out"},
        {"tieback to a fixed-value output's consumer",
         [&] {
             Out(fixed.get())->Connect(In(tie.get(), 1));
             tied->Connect(target);
         },
         "fix_2_in * 2"},
    };
    // Every case starts from the same state: target and tie instance are disconnected, and fixed
    // text, argument flag and argument name are cleared. No case may raise an alert.
    for (const Case& c : cases) {
        target->DisconnectAll();
        In(tie.get(), 1)->DisconnectAll();
        In(tie.get(), 1)->m_argFlag = 0;
        target->m_fixedText.clear();
        target->m_argFlag = 0;
        target->m_argName.clear();
        c.setup();
        EXPECT_EQ(target->GetValueExpr(), c.expr) << c.what;
        EXPECT_EQ(theApp.GetAlertText(), "") << c.what;
    }
}

TEST_F(ButtonTest, MissingTiebackAlerts)
{
    auto box = PassBox("tie", 5);
    COpButton* out = Out(box.get());
    // A tieback naming no button on its box gives an empty variable name and an alert naming the
    // box (name and m_wid value), the output and the missing button.
    out->m_tieback = "gone";
    EXPECT_EQ(out->GetVarName(), "");
    EXPECT_EQ(theApp.GetAlertText(), "tie_5 out: can't find tieback button gone (did you delete it?)");
}

TEST_F(ButtonTest, TiebackCycleEndsWithAlert)
{
    // Two pass-through boxes feeding each other, as a hand-edited document
    // could hold them: the walk must end.
    auto a = PassBox("a", 1);
    auto b = PassBox("b", 2);
    // Each output ties back to its own input, and each feeds the other box's input, so resolving
    // would go a, b, a and on. The test expects an empty expression and an alert mentioning "loop"
    // instead of an endless walk.
    Out(a.get())->m_tieback = "in";
    Out(b.get())->m_tieback = "in";
    Out(a.get())->Connect(In(b.get()));
    Out(b.get())->Connect(In(a.get()));
    EXPECT_EQ(In(a.get())->GetValueExpr(), "");
    EXPECT_NE(theApp.GetAlertText().find("loop"), std::string::npos);
    theApp.ClearAlert();
    // A tieback that names its own output.
    auto c = PassBox("c", 3);
    // A tieback naming its own output is expected to resolve to the name of the input it feeds,
    // not to run in a loop.
    Out(c.get())->m_tieback = "out";
    Out(c.get())->Connect(In(a.get()));
    EXPECT_EQ(Out(c.get())->GetVarName(), "a_1_in");  // itself, then what it feeds
}

TEST_F(ButtonTest, CanConnectEveryPairOfKinds)
{
    const int kinds[] = {COpButton::kindUnknown, COpButton::kindInput, COpButton::kindVinput, COpButton::kindOutput};
    for (int ka : kinds)
        for (int kb : kinds)
            for (int disable = 0; disable < 3; ++disable) {
                COpBox boxA, boxB;
                COpButton a(&boxA), b(&boxB);
                a.m_kind = ka, b.m_kind = kb;
                a.m_disableConnectFlag = disable == 1;
                b.m_disableConnectFlag = disable == 2;
                // 48 combinations: 4 kinds for each side and 3 disable states (none, a, b). A pair
                // connects only when exactly one side is an output and neither side has connecting
                // disabled, so unknown kinds pair with outputs as inputs do.
                int expected = (ka == COpButton::kindOutput) != (kb == COpButton::kindOutput) && disable == 0;
                EXPECT_EQ(a.CanConnect(&b), expected) << ka << " " << kb << " " << disable;
            }
    // Casts are not compared.
    COpBox x, y;
    // The float output and the rgb input share no cast, yet CanConnect is 1 from either side.
    COpButton* out = AddOutput(&x, "out", {"float"});
    COpButton* in = AddInput(&y, "in", COpButton::kindInput, {"rgb"});
    EXPECT_EQ(out->CanConnect(in), 1);
    EXPECT_EQ(in->CanConnect(out), 1);
}

TEST_F(ButtonTest, ConnectMovesInputAndKeepsBothSides)
{
    auto a = PassBox("a", 1), b = PassBox("b", 2), c = PassBox("c", 3), d = PassBox("d", 4);
    COpButton *A = Out(a.get()), *B = Out(b.get()), *I = In(c.get()), *J = In(d.get());

    B->Connect(I);
    I->Connect(A);  // called on the input side
    EXPECT_EQ(I->m_connections, std::set<COpButton*>{A});
    EXPECT_TRUE(B->m_connections.empty());
    EXPECT_EQ(A->m_connections, std::set<COpButton*>{I});

    A->Connect(I);  // again: nothing changes
    EXPECT_EQ(I->m_connections, std::set<COpButton*>{A});
    EXPECT_EQ(A->m_connections, std::set<COpButton*>{I});

    A->Connect(J);
    EXPECT_EQ(A->m_connections.size(), 2u);
    A->DisconnectAll();
    EXPECT_TRUE(A->m_connections.empty());
    EXPECT_TRUE(I->m_connections.empty());
    EXPECT_TRUE(J->m_connections.empty());
}

TEST_F(ButtonTest, DestroyingLeavesNoPointerBehind)
{
    // Destroying the box that owns an output is expected to remove that output from every input it
    // fed, with IsLive reporting the freed pointer as no longer live.
    auto a = PassBox("a", 1);
    auto b = std::make_unique<COpBox>();
    AddInput(b.get(), "in");
    auto c = PassBox("c", 3);
    Out(a.get())->Connect(In(b.get()));
    Out(a.get())->Connect(In(c.get()));
    COpButton* gone = Out(a.get());
    a.reset();
    EXPECT_FALSE(COpButton::IsLive(gone));
    EXPECT_TRUE(In(b.get())->m_connections.empty());
    EXPECT_TRUE(In(c.get())->m_connections.empty());

    // A set that still names a deleted button: it is dropped untouched.
    COpButton* stale = new COpButton(nullptr);
    In(c.get())->m_connections.insert(stale);
    delete stale;
    EXPECT_FALSE(COpButton::IsLive(stale));
    // DisconnectAll is expected to drop the freed pointer from the set without going through it to
    // the deleted button.
    In(c.get())->DisconnectAll();
    EXPECT_TRUE(In(c.get())->m_connections.empty());
}

TEST_F(ButtonTest, CastlockCarriesOneStep)
{
    COpBox box;
    box.m_name = "mix";
    COpButton* a = AddInput(&box, "a", COpButton::kindInput, {"float", "rgb", "generic:x"});
    COpButton* b1 = AddInput(&box, "b", COpButton::kindVinput, {"float", "rgb", "generic:y"});
    COpButton* b2 = AddInput(&box, "b", COpButton::kindVinput, {"rgb", "float"});
    COpButton* c = AddInput(&box, "c", COpButton::kindInput, {"float", "rgb"});
    COpButton* out = AddOutput(&box, "out", {"float", "rgb", "generic:x"});
    // Locked pairs work in both directions, but a selection carries only one step: selecting on a
    // moves b and out, not c.
    box.m_castLock.insert({"a", "b"});
    box.m_castLock.insert({"b", "c"});
    box.m_castLock.insert({"out", "a"});

    struct Case {
        COpButton* on;
        int index;
        int a, b1, b2, c, out;
    };
    // Casts are matched by name, not by index. Selecting rgb (index 1) on a puts b1 at 1 and b2 at
    // 0, its rgb. A selection made on one b instance leaves the other instance alone, and an index
    // past the end changes nothing, not even the button it was made on.
    const Case cases[] = {
        {a, 1, 1, 1, 0, 0, 1},   // rgb: b (both instances) and out follow, c does not
        {a, 0, 0, 0, 1, 0, 0},   // back to float
        {a, 2, 2, 0, 1, 0, 2},   // generic:x: b offers no such cast, out does
        {b2, 0, 1, 0, 0, 1, 2},  // rgb on an instance: a and c follow, a's partner out does not
        {a, 7, 1, 0, 0, 1, 2},   // no such cast: nothing changes
    };
    for (const Case& k : cases) {
        k.on->SelectCast(k.index);
        EXPECT_EQ(a->m_currentCast, k.a);
        EXPECT_EQ(b1->m_currentCast, k.b1);
        EXPECT_EQ(b2->m_currentCast, k.b2);
        EXPECT_EQ(c->m_currentCast, k.c);
        EXPECT_EQ(out->m_currentCast, k.out);
    }
}

// Boxes named by letter, joined output "out" -> input "in"; extra inputs as needed.
struct Graph {
    // Boxes keyed by letter, created on first use and owned here.
    std::map<char, std::unique_ptr<COpBox>> boxes;
    // On first access, creates a box named by the letter with a single output "out".
    COpBox* operator[](char k)
    {
        auto& b = boxes[k];
        if (!b) {
            b = std::make_unique<COpBox>();
            b->m_name = std::string(1, k);
            AddOutput(b.get(), "out");
        }
        return b.get();
    }
    // Adds a fresh input on each join, named by the current input count (in0, in1, ...), so every
    // edge has an input of its own.
    void Join(char from, char to)
    {
        COpBox* t = (*this)[to];
        Out((*this)[from])->Connect(AddInput(t, "in" + std::to_string(t->m_inputs.size())));
    }
};

TEST_F(ButtonTest, LoopCheck)
{
    struct Case {
        const char* what;
        std::vector<std::pair<char, char>> edges;
        char from, to;
        int loops;
    };
    // Connecting from's output to to's input loops when to already reaches from downstream, or
    // when both are the same box. The walk has to end even inside a cycle that cannot reach the
    // output, and the result is the same whichever end calls it.
    const Case cases[] = {
        {"chain, closing it", {{'a', 'b'}, {'b', 'c'}}, 'c', 'a', 1},
        {"chain, shortcut forward", {{'a', 'b'}, {'b', 'c'}}, 'a', 'c', 0},
        {"self-connection", {}, 'a', 'a', 1},
        {"diamond, closing it", {{'a', 'b'}, {'a', 'c'}, {'b', 'd'}, {'c', 'd'}}, 'd', 'a', 1},
        {"diamond, closing through a side", {{'a', 'b'}, {'a', 'c'}, {'b', 'd'}, {'c', 'd'}}, 'd', 'b', 1},
        {"diamond, across the sides", {{'a', 'b'}, {'a', 'c'}, {'b', 'd'}, {'c', 'd'}}, 'b', 'c', 0},
        {"separate graphs", {{'a', 'b'}, {'c', 'd'}}, 'b', 'c', 0},
        {"existing cycle not reaching the output", {{'a', 'b'}, {'b', 'a'}}, 'c', 'a', 0},
        {"existing cycle reaching the output", {{'a', 'b'}, {'b', 'a'}, {'b', 'c'}}, 'c', 'a', 1},
    };
    for (const Case& c : cases) {
        Graph g;
        for (auto [f, t] : c.edges)
            g.Join(f, t);
        // A new unconnected input, so the check looks only at the edges the case lists.
        COpButton* in = AddInput(g[c.to], "new");
        COpButton* out = Out(g[c.from]);
        EXPECT_EQ(out->WouldLoop(in), c.loops) << c.what;
        EXPECT_EQ(in->WouldLoop(out), c.loops) << c.what;
    }
}

} // namespace
