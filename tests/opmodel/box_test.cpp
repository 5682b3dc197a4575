// Boxes: names, copies, vinput instances, button geometry, the live registry.
#include <gtest/gtest.h>

#include "app/brapp.h"
#include "tests/opmodel/graph_util.h"
#include "tests/support/testutil.h"

using namespace optest;

namespace {

// Gathers the display names of the box's inputs in list order, so a single comparison checks the
// whole input list, including the numbers that vinput instances carry.
std::vector<std::string> DisplayNames(const COpBox& box)
{
    std::vector<std::string> names;
    for (const COpButton* b : box.m_inputs)
        names.push_back(b->GetDisplayName());
    return names;
}

// The copy keeps the box's definition (icon, place, size, colour, instance limit, cast locks, code
// template) but gets wid 0, no desk position and no selection. It also gets new buttons of its own
// that keep their settings but none of their links.
TEST(Box, TitleAndCopy)
{
    COpBox noise;
    noise.m_name = "noise";
    noise.m_wid = 12;
    noise.m_iconImg = "noise.rgb";
    noise.m_xyPos = {10, 20};
    noise.m_size = {80, 60};
    noise.m_color = {0.1f, 0.2f, 0.3f};
    noise.m_boxHelp = "help";
    noise.m_maxInstances = 2;
    noise.m_castLock.insert({"a", "b"});
    noise.m_codeGen.AddLine("main-body", "append", "x = in;");
    noise.m_deskX = 5;
    noise.m_deskY = 6;
    noise.m_selected = 1;
    COpButton* in = AddInput(&noise, "in", COpButton::kindInput, {"float", "rgb"});
    in->m_currentCast = 1;
    in->m_argFlag = 1;
    in->m_comments = "c";
    AddOutput(&noise, "out");
    // An upstream box feeds the original's input, so the test can show that a copy does not take
    // over that link.
    auto up = PassBox("up", 1);
    Out(up.get())->Connect(in);

    // The wid title joins name and wid with an underscore, e.g. "noise" and 12 give "noise_12";
    // GetTitle gives the bare name.
    EXPECT_EQ(noise.GetTitleWid(), "noise_12");
    EXPECT_EQ(noise.GetTitle(), "noise");

    // The copy constructor registers the copy as live and restarts its wid at 0, so its title
    // becomes "noise_0".
    COpBox copy(noise);
    EXPECT_EQ(copy.GetTitleWid(), "noise_0");
    EXPECT_TRUE(COpBox::IsLive(&copy));
    EXPECT_EQ(copy.m_iconImg, "noise.rgb");
    EXPECT_EQ(copy.m_xyPos.x, 10);
    EXPECT_EQ(copy.m_size.w, 80);
    EXPECT_EQ(copy.m_color.b, 0.3f);
    EXPECT_EQ(copy.m_maxInstances, 2);
    EXPECT_EQ(copy.m_castLock, noise.m_castLock);
    EXPECT_EQ(copy.m_deskX, 0);
    EXPECT_EQ(copy.m_deskY, 0);
    EXPECT_EQ(copy.m_selected, 0);
    ASSERT_NE(copy.m_codeGen.GetBlock("main-body"), nullptr);
    EXPECT_EQ(copy.m_codeGen.GetBlock("main-body")->size(), 1u);
    ASSERT_EQ(copy.m_inputs.size(), 1u);
    ASSERT_EQ(copy.m_outputs.size(), 1u);
    COpButton* cin = In(&copy);
    EXPECT_NE(cin, in);
    EXPECT_EQ(cin->m_box, &copy);
    EXPECT_EQ(Out(&copy)->m_box, &copy);
    EXPECT_EQ(cin->m_currentCast, 1);
    EXPECT_EQ(cin->m_argFlag, 1);
    EXPECT_EQ(cin->m_comments, "c");
    EXPECT_TRUE(cin->m_connections.empty());
    // The variable name is built from the copy's own wid title, so "noise_0" and "in" give
    // "noise_0_in" rather than "noise_12_in".
    EXPECT_EQ(cin->GetVarName(), "noise_0_in");
    // Copying leaves the original input's single upstream link in place.
    EXPECT_EQ(in->m_connections.size(), 1u);
}

// Three "in" vinputs sit between two plain inputs. Only the vinputs get numbered display names, in
// list order, and copying or deleting one renumbers the rest.
TEST(Box, VinputCopiesAndDeletes)
{
    COpBox box;
    box.m_name = "mix";
    AddInput(&box, "amount");
    for (int i = 0; i < 3; ++i)
        AddInput(&box, "in", COpButton::kindVinput);
    AddInput(&box, "bias");
    using V = std::vector<std::string>;
    EXPECT_EQ(DisplayNames(box), (V{"amount", "in1", "in2", "in3", "bias"}));

    COpButton* second = In(&box, 2);
    // With flag 1 the copy goes in at the source's own index 2, pushing the source down to index
    // 3. The source is renumbered from in2 to in3.
    COpButton* added = box.CopyInput(second, 1);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(In(&box, 2), added);
    EXPECT_EQ(DisplayNames(box), (V{"amount", "in1", "in2", "in3", "in4", "bias"}));
    EXPECT_EQ(second->GetDisplayName(), "in3");

    // DeleteInput removes the button from the list and destroys it, which IsLive then reports; the
    // numbers close up again to in1..in3.
    box.DeleteInput(added);
    EXPECT_FALSE(COpButton::IsLive(added));
    EXPECT_EQ(DisplayNames(box), (V{"amount", "in1", "in2", "in3", "bias"}));

    // With flag 0 the copy goes after its source: copying index 3 puts the new button at index 4
    // as in4.
    COpButton* below = box.CopyInput(In(&box, 3), 0);
    EXPECT_EQ(In(&box, 4), below);
    EXPECT_EQ(DisplayNames(box), (V{"amount", "in1", "in2", "in3", "in4", "bias"}));

    // Not an input of this box: nothing happens.
    COpBox other;
    // The button belongs to `other`, so neither call may touch it or `box`, which keeps its six
    // inputs.
    COpButton* foreign = AddInput(&other, "x");
    EXPECT_EQ(box.CopyInput(foreign, 1), nullptr);
    box.DeleteInput(foreign);
    EXPECT_TRUE(COpButton::IsLive(foreign));
    EXPECT_EQ(box.m_inputs.size(), 6u);
}

// Numbering starts at 1 for each run of neighbouring inputs with one name. The "a" after "b"
// starts again at 1, and the 9 set by hand on index 1 is overwritten with 2.
TEST(Box, RenumberInputsNumbersNeighboursOfOneName)
{
    COpBox box;
    AddInput(&box, "a");
    AddInput(&box, "a");
    AddInput(&box, "b");
    AddInput(&box, "a");
    In(&box, 1)->m_instance = 9;
    box.RenumberInputs();
    std::vector<int> numbers;
    for (COpButton* b : box.m_inputs)
        numbers.push_back(b->m_instance);
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 1, 1}));
}

// FindButton looks through inputs before outputs, so the name "x", used by both, finds the input.
// Indexes count within the button's own list, so an input and an output can both be 0.
TEST(Box, FindButtonAndIndex)
{
    COpBox box, other;
    COpButton* in = AddInput(&box, "x");
    COpButton* out = AddOutput(&box, "x");
    COpButton* y = AddOutput(&box, "y");
    AddInput(&other, "p");
    AddInput(&other, "q");
    COpButton* q = In(&other, 1);
    EXPECT_EQ(box.FindButton("x"), in);
    EXPECT_EQ(box.FindButton("y"), y);
    EXPECT_EQ(box.FindButton("z"), nullptr);
    EXPECT_EQ(box.GetButtonIndex(in), 0);
    EXPECT_EQ(box.GetButtonIndex(out), 0);
    // GetIndex on the button itself agrees with the box: "y" is second in the output list.
    EXPECT_EQ(y->GetIndex(), 1);
    EXPECT_EQ(box.GetButtonIndex(q), 1);  // another box's input: the input list's length
    EXPECT_EQ(q->GetIndex(), 1);
}

// Worked numbers: outputs sit at deskX + width − outputWidth = 10 + 100 − 25 = 85, and four
// outputs share the height 40 as rows of 10. The icon lies between the columns at x = 10 + 15 = 25
// with width 100 − 15 − 25 = 60.
TEST(Box, ButtonRects)
{
    COpBox box;
    box.m_deskX = 10;
    box.m_deskY = 20;
    box.m_width = 100;
    box.m_height = 40;
    box.m_inputWidth = 15;
    box.m_outputWidth = 25;
    COpButton* in = AddInput(&box, "in");
    for (int i = 0; i < 4; ++i)
        AddOutput(&box, "o" + std::to_string(i));

    // Each case pairs a button with the rectangle the box must give it.
    struct Case {
        COpButton* button;
        DeskRect rect;
    };
    const Case cases[] = {
        {in, {10, 20, 15, 40}},                 // the only input: the whole height
        {Out(&box, 0), {85, 50, 25, 10}},       // first of four outputs: the top quarter
        {Out(&box, 3), {85, 20, 25, 10}},       // last: the bottom quarter
    };
    for (const Case& c : cases) {
        DeskRect r = box.GetButtonRect(c.button);
        EXPECT_FLOAT_EQ(r.x, c.rect.x);
        EXPECT_FLOAT_EQ(r.y, c.rect.y);
        EXPECT_FLOAT_EQ(r.width, c.rect.width);
        EXPECT_FLOAT_EQ(r.height, c.rect.height);
    }
    DeskRect icon = box.GetIconRect();
    EXPECT_FLOAT_EQ(icon.x, 25);
    EXPECT_FLOAT_EQ(icon.width, 60);
    DeskRect outs = box.GetOutputRect();
    EXPECT_FLOAT_EQ(outs.x, 85);
    EXPECT_FLOAT_EQ(outs.height, 40);

    COpBox empty;
    // The button points at `empty` but is in neither of its lists, so the box has zero rows to
    // divide its height among.
    COpButton stray(&empty);
    EXPECT_FLOAT_EQ(empty.GetButtonRect(&stray).height, 0);  // no rows, no division by zero
}

// Destroying a box destroys its buttons and takes its output out of every consumer's connection
// list, so no input is left holding a link to a freed button.
TEST(Box, DeletingABoxDisconnectsItsConsumers)
{
    auto src = PassBox("src", 1);
    auto a = PassBox("a", 2);
    auto b = PassBox("b", 3);
    Out(src.get())->Connect(In(a.get()));
    Out(src.get())->Connect(In(b.get()));
    // Raw pointers are kept only so the live registry can be asked about them after the box is
    // gone; they are never dereferenced.
    COpBox* raw = src.get();
    COpButton* rawOut = Out(raw);
    src.reset();
    EXPECT_FALSE(COpBox::IsLive(raw));
    EXPECT_FALSE(COpButton::IsLive(rawOut));
    EXPECT_TRUE(In(a.get())->m_connections.empty());
    EXPECT_TRUE(In(b.get())->m_connections.empty());
}

// Contains takes the left and bottom edges but not the right or top: (10, 2) and (2, 5) fall
// outside a 10 by 5 rectangle at the origin. ContainsRect refuses a rectangle that reaches x = 10.
TEST(Box, DeskRectOperations)
{
    DeskRect r{0, 0, 10, 5};
    EXPECT_TRUE(r.Contains(0, 0));
    EXPECT_FALSE(r.Contains(10, 2));
    EXPECT_FALSE(r.Contains(2, 5));
    EXPECT_TRUE(r.ContainsRect({1, 1, 2, 2}));
    EXPECT_FALSE(r.ContainsRect({1, 1, 9, 2}));
    // Union takes the smallest x and y and the largest right and top edges: x from −5 to 10 gives
    // width 15, and y from 0 to 12 gives height 12.
    DeskRect u = r.Union({-5, 2, 1, 10});
    EXPECT_FLOAT_EQ(u.x, -5);
    EXPECT_FLOAT_EQ(u.y, 0);
    EXPECT_FLOAT_EQ(u.width, 15);
    EXPECT_FLOAT_EQ(u.height, 12);
    // Inflate moves each side out by its amount, so x becomes 0 − 1 and the height becomes 5 + 2 ×
    // 2 = 9.
    DeskRect g = r.Inflate(1, 2);
    EXPECT_FLOAT_EQ(g.x, -1);
    EXPECT_FLOAT_EQ(g.height, 9);
}

} // namespace
