// The slider desk's window-free rules: which inputs get panels and in which
// order, trackbar positions and values, typed numbers. No display needed.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "args/sliderrules.h"
#include "platform/paths.h"
#include "opmodel/box.h"
#include "opmodel/button.h"

namespace {

// Builds an input button attached to `box` and appends it to `m_inputs`. Call order therefore
// fixes the order in which `ShownButtons` is expected to list a box's inputs, e.g. free1 before
// free2.
COpButton* AddInput(COpBox& box, const std::string& name)
{
    auto* b = new COpButton(&box);
    b->m_kind = COpButton::kindInput;
    b->m_name = name;
    box.m_inputs.push_back(b);
    return b;
}

// Box `a` holds one input of each kind that is left out (fixed text, connected) among two free
// ones. Box `b` contrasts pinned and unpinned inputs. `src` has no inputs and only supplies an
// output to connect to.
TEST(SliderRules, ShownInputsFollowSelectionPinsFixedTextAndConnections)
{
    COpBox a, b, src;
    a.m_name = "mix";
    a.m_wid = 10;
    b.m_name = "Mix";
    b.m_wid = 9;
    src.m_name = "noise";
    src.m_wid = 1;
    auto* out = new COpButton(&src);
    out->m_kind = COpButton::kindOutput;
    src.m_outputs.push_back(out);

    COpButton* free1 = AddInput(a, "free1");
    COpButton* fixed = AddInput(a, "fixed");
    fixed->m_fixedText = "P";
    COpButton* joined = AddInput(a, "joined");
    // Once connected, `joined` never appears, not even in the rows where `a` is selected.
    joined->Connect(out);
    COpButton* free2 = AddInput(a, "free2");
    COpButton* unpinned = AddInput(b, "unpinned");
    COpButton* pinned = AddInput(b, "pinned");
    // A pin keeps the input shown with nothing selected, which is why the {0, 0} row still lists
    // `pinned`.
    pinned->m_pin = 1;
    COpButton* pinnedFixed = AddInput(b, "pinnedFixed");
    pinnedFixed->m_pin = 1;
    // Fixed text outweighs the pin: `pinnedFixed` is in no expected list.
    pinnedFixed->m_fixedText = "x";

    // Each row gives the selection state of `a` and `b` and the full ordered list of panels
    // expected. Within a box, inputs keep their `m_inputs` order, and boxes follow the sorted
    // order.
    struct Case {
        int aSelected, bSelected;
        std::vector<COpButton*> expect;
    } cases[] = {
        {0, 0, {pinned}},
        {1, 0, {free1, free2, pinned}},
        {0, 1, {unpinned, pinned}},
        // Mix_10 sorts before Mix_9: names compare as text.
        {1, 1, {free1, free2, unpinned, pinned}},
    };
    for (const Case& c : cases) {
        a.m_selected = c.aSelected;
        b.m_selected = c.bSelected;
        // The list is rebuilt scrambled on each pass, so every row sorts afresh. The sorted order
        // a, b, src must not depend on selection.
        std::vector<COpBox*> boxes = {&b, &src, &a};
        sliders::SortBoxes(boxes);
        EXPECT_EQ(boxes, (std::vector<COpBox*>{&a, &b, &src}));
        EXPECT_EQ(sliders::ShownButtons(boxes), c.expect) << c.aSelected << c.bSelected;
    }
}

// The second line holds because '1' precedes '3' at the first differing character, whatever the
// numbers' sizes. The fourth holds because 's' follows 'm'.
TEST(SliderRules, BoxNamesCompareCaseInsensitivelyAsText)
{
    EXPECT_LT(sliders::CompareBoxNames("Mix_10", "mix_9"), 0);
    EXPECT_LT(sliders::CompareBoxNames("noise_12", "noise_3"), 0);
    EXPECT_EQ(sliders::CompareBoxNames("NOISE_3", "noise_3"), 0);
    EXPECT_GT(sliders::CompareBoxNames("surface_1", "mix_1"), 0);
    // "_" (0x5F) sorts after the digits and before the lower-case letters.
    EXPECT_LT(sliders::CompareBoxNames("mix_1", "mixer_1"), 0);
}

// Position is the value's share of min..max scaled to 0..100 and truncated. For example, 0.5 in
// 0..1 gives 50. In the reversed range 5..1, 3 lies (5-3)/(5-1) = 0.5 of the way, giving 50. NaN
// anywhere gives 0, and values past either end clamp to 0 or 100.
TEST(SliderRules, TrackbarPositionOfAValue)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // `isInt` defaults to false, so only the Int rows set it.
    struct Case {
        float v, min, max;
        int expect;
        bool isInt = false;
    } cases[] = {
        {3, 2, 2, 0},         // min equals max: left end whatever the value
        {0.5f, 0, 1, 50},
        {0.999f, 0, 1, 99},   // truncated, not rounded
        {20, 0, 10, 100},     // outside the range: the nearer end
        {-3, 0, 10, 0},
        {3, 5, 1, 50},        // reversed range
        {7, 5, 1, 0},
        {0, 5, 1, 100},
        {1e30f, 0, 1, 100},
        {nan, 0, 1, 0},
        {0.5f, nan, 1, 0},
        {inf, 0, 1, 100},
        {1, -inf, inf, 0},
        // Floats a hair below the share of the position that gave them.
        {0.29f, 0, 1, 29},
        {0.32f, 0, 32, 1},
        {16.64f, 0, 32, 52},
        {-9.8f, -10, 10, 1},
        {0.42f, -1, 1, 71},
        {3.4f, 5, 1, 40},
        // Int: the first position of the share's neighbourhood that gives
        // the whole number.
        {5, 1, 8, 58, true},
        {5, 1, 8, 57, false},
        {1, 0, 3, 34, true},
        {3, 0, 10, 30, true},
        {-6, -10, 0, 40, true},
    };
    // The failure message names the value, the range and the Int flag, since several rows share a
    // value.
    for (const Case& c : cases)
        EXPECT_EQ(sliders::TrackbarPosition(c.v, c.min, c.max, c.isInt), c.expect)
            << c.v << " in " << c.min << ".." << c.max << (c.isInt ? " Int" : "");
}

// Round-trip check over every position 0..100 of ranges that include a reversed one (5..1), a tiny
// one (0..1e-3) and uneven ones.
TEST(SliderRules, EveryValueAPositionGivesMapsBackToIt)
{
    struct Range {
        float min, max;
    } ranges[] = {{0, 1}, {0, 32}, {-10, 10}, {-1, 1}, {5, 1}, {0, 10}, {0, 3}, {1, 8}, {-10, 0}, {0.1f, 0.7f},
                  {-1000, 250}, {0, 1e-3f}};
    for (const Range& r : ranges)
        for (int p = 0; p <= 100; ++p) {
            // Without Int every position gives a value of its own.
            const float v = sliders::AsShown(sliders::TrackbarValue(p, r.min, r.max, false));
            EXPECT_EQ(sliders::TrackbarPosition(v, r.min, r.max, false), p) << v << " in " << r.min << ".." << r.max;
            // With Int several positions give one whole number; it maps to
            // one of them.
            const float w = sliders::TrackbarValue(p, r.min, r.max, true);
            const int back = sliders::TrackbarPosition(w, r.min, r.max, true);
            // Values are compared, not positions, because Int positions collapse. In 0..10,
            // positions 30 through 39 all give 3, and 3 maps back to 30.
            EXPECT_EQ(sliders::TrackbarValue(back, r.min, r.max, true), w) << w << " in " << r.min << ".." << r.max;
        }
}

// Value is min plus position/100 of the span, truncated toward zero when Int. For example, 37 in
// 0..10 gives 3.7, or 3 with Int. With min equal to max, every position gives min.
TEST(SliderRules, ValueOfATrackbarPosition)
{
    struct Case {
        int p;
        float min, max;
        bool isInt;
        float expect;
    } cases[] = {
        {37, 0, 10, true, 3},
        {37, 0, 10, false, 3.7f},
        {37, 0, 1, false, 0.37f},
        {0, 5, 1, false, 5},
        {100, 5, 1, false, 1},
        {50, -10, 10, true, 0},
        {37, -10, 0, true, -6},   // -6.3 truncated toward zero
        {25, 2, 2, false, 2},
        {95, -10, 0, true, 0},   // -0.5 truncated: 0, not -0
    };
    for (const Case& c : cases) {
        const float v = sliders::TrackbarValue(c.p, c.min, c.max, c.isInt);
        EXPECT_FLOAT_EQ(v, c.expect) << c.p;
        // Comparing formatted text catches a negative zero, which `EXPECT_FLOAT_EQ` treats as
        // equal to 0 but which would show as "-0".
        EXPECT_EQ(sliders::FormatNumber(v), sliders::FormatNumber(c.expect)) << c.p;
    }
    // Stored as the box shows it: six significant digits.
    EXPECT_FLOAT_EQ(sliders::AsShown(sliders::TrackbarValue(33, 0, 1, false)), 0.33f);
    // Exact equality: `AsShown` must round to the six-significant-digit value, not merely come
    // near it.
    EXPECT_EQ(sliders::AsShown(1.0f / 3.0f), 0.333333f);
    EXPECT_EQ(sliders::FormatNumber(1.0f / 3.0f), "0.333333");
    EXPECT_EQ(sliders::FormatNumber(1e30f), "1e+30");
    // A negative zero formats without its sign.
    EXPECT_EQ(sliders::FormatNumber(-0.0), "0");
    EXPECT_FALSE(std::signbit(sliders::AsShown(-0.0f)));
}

// `TrackbarStore` returns whether a new value is stored and writes `out` only then. Drags and
// Home/End store the value of the position. Steps look further in their direction. For example,
// Int 1..8 at position 60 gives 1 + 0.6×7 = 5.2, truncated to 5.
TEST(SliderRules, WhatATrackbarNotificationStores)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    using sliders::TRACK_DOWN;
    using sliders::TRACK_DRAG;
    using sliders::TRACK_TO_END;
    using sliders::TRACK_UP;
    // `expect` is checked only when `stores` is true. Otherwise `out` must keep its starting
    // value.
    struct Case {
        const char* what;
        int position;
        sliders::TrackbarMove move;
        float value, min, max;
        bool isInt;
        bool stores;
        float expect;
    } cases[] = {
        // The position the value shows (the thumb let go after a drag).
        {"release 1..8 Int", 58, TRACK_DRAG, 5, 1, 8, true, false, 0},
        {"release 0..32", 52, TRACK_DRAG, 16.64f, 0, 32, false, false, 0},
        {"release -1..1", 71, TRACK_DRAG, 0.42f, -1, 1, false, false, 0},
        {"release 0..1", 33, TRACK_DRAG, 0.33f, 0, 1, false, false, 0},
        {"outside the range", 100, TRACK_DRAG, 20, 0, 10, false, false, 0},
        {"min equals max", 0, TRACK_DRAG, 3, 2, 2, false, false, 0},
        // A drag stores the value of its position.
        {"drag 1..8 Int", 60, TRACK_DRAG, 1, 1, 8, true, true, 5},
        {"drag 0..10 Int", 37, TRACK_DRAG, 0, 0, 10, true, true, 3},
        {"drag 0..10", 37, TRACK_DRAG, 0, 0, 10, false, true, 3.7f},
        {"drag 0..1", 33, TRACK_DRAG, 0, 0, 1, false, true, 0.33f},
        // A drag that gives the value as it is stores nothing.
        {"drag, same value", 60, TRACK_DRAG, 5, 1, 8, true, false, 0},
        {"drag inside one whole number, 1..8 Int at 4", 45, TRACK_DRAG, 4, 1, 8, true, false, 0},
        {"drag back below it", 42, TRACK_DRAG, 4, 1, 8, true, true, 3},
        {"drag, min equals max", 40, TRACK_DRAG, 3, 2, 2, false, true, 2},
        // Steps go on until the value moves their way.
        {"right 1..8 Int", 1, TRACK_UP, 1, 1, 8, true, true, 2},
        {"left 1..8 Int", 13, TRACK_DOWN, 2, 1, 8, true, true, 1},
        {"page up 1..8 Int", 20, TRACK_UP, 1, 1, 8, true, true, 2},
        {"right 0..10", 31, TRACK_UP, 3, 0, 10, false, true, 3.1f},
        {"right past a truncation down", 26, TRACK_UP, 2.5f, 0, 10, true, true, 3},
        {"left -1..1 Int", 49, TRACK_DOWN, 0, -1, 1, true, true, -1},
        {"right -1..1 Int", 1, TRACK_UP, -1, -1, 1, true, true, 0},
        {"right reversed 8..1 Int", 1, TRACK_UP, 8, 8, 1, true, true, 7},
        {"left reversed 8..1 Int", 13, TRACK_DOWN, 7, 8, 1, true, true, 8},
        {"right at the end of 1..8 Int", 100, TRACK_UP, 8, 1, 8, true, false, 0},
        {"no whole number further up", 94, TRACK_UP, 8, 1, 8.5f, true, false, 0},
        {"right above the range", 100, TRACK_UP, 20, 0, 10, false, false, 0},
        {"left above the range", 99, TRACK_DOWN, 20, 0, 10, false, true, 9.9f},
        {"step, min equals max, value min", 1, TRACK_UP, 2, 2, 2, false, false, 0},
        {"step, min equals max, value apart", 1, TRACK_UP, 3, 2, 2, false, true, 2},
        {"step from NaN", 1, TRACK_UP, nan, 0, 10, false, true, 0.1f},
        // Home and End go to their end unless the value is there.
        {"home at the first position", 0, TRACK_TO_END, 0.32f, 0, 32, false, true, 0},
        {"end", 100, TRACK_TO_END, 0.32f, 0, 32, false, true, 32},
        {"home at the minimum", 0, TRACK_TO_END, 0, 0, 32, false, false, 0},
        {"end at the maximum", 100, TRACK_TO_END, 8, 1, 8, true, false, 0},
        {"end above the range", 100, TRACK_TO_END, 20, 0, 10, false, true, 10},
        {"home below the range", 0, TRACK_TO_END, -3, 0, 10, false, true, 0},
        {"home reversed", 0, TRACK_TO_END, 3, 5, 1, false, true, 5},
        {"end, min equals max", 100, TRACK_TO_END, 3, 2, 2, false, true, 2},
    };
    for (const Case& c : cases) {
        // Starts at -99, a value no row expects, so any write made without storing shows up.
        float out = -99;
        EXPECT_EQ(sliders::TrackbarStore(c.position, c.move, c.value, c.min, c.max, c.isInt, out), c.stores)
            << c.what;
        if (c.stores)
            EXPECT_FLOAT_EQ(out, c.expect) << c.what;
        else
            EXPECT_EQ(out, -99) << c.what;
    }
}

// OK means a complete number; partial text could still become one while typing. BAD also covers
// spelled-out nan/inf, hex, commas, and exponents beyond the float range ("1e39" exceeds the
// largest float, about 3.4e38).
TEST(SliderRules, TypedNumbers)
{
    using sliders::NUMBER_BAD;
    using sliders::NUMBER_OK;
    using sliders::NUMBER_PARTIAL;
    struct Case {
        const char* text;
        sliders::NumberText kind;
        double value;
    } cases[] = {
        {"2.5", NUMBER_OK, 2.5},     {"-2", NUMBER_OK, -2},      {" 7 ", NUMBER_OK, 7},
        {".5", NUMBER_OK, 0.5},      {"5.", NUMBER_OK, 5},       {"+3", NUMBER_OK, 3},
        {"1e3", NUMBER_OK, 1000},    {"-1.5E-2", NUMBER_OK, -0.015}, {"-0", NUMBER_OK, 0},
        {"-0.0e5", NUMBER_OK, 0},
        {"", NUMBER_PARTIAL, 0},     {"-", NUMBER_PARTIAL, 0},   {".", NUMBER_PARTIAL, 0},
        {"-.", NUMBER_PARTIAL, 0},   {"+", NUMBER_PARTIAL, 0},   {"1e", NUMBER_PARTIAL, 0},
        {"1e-", NUMBER_PARTIAL, 0},  {"2.E+", NUMBER_PARTIAL, 0}, {"  ", NUMBER_PARTIAL, 0},
        {"abc", NUMBER_BAD, 0},      {"1.5x", NUMBER_BAD, 0},    {"1,5", NUMBER_BAD, 0},
        {"--1", NUMBER_BAD, 0},      {"e5", NUMBER_BAD, 0},      {"nan", NUMBER_BAD, 0},
        {"inf", NUMBER_BAD, 0},      {"0x10", NUMBER_BAD, 0},    {"1e999", NUMBER_BAD, 0},
        {"1e39", NUMBER_BAD, 0},     {"1 2", NUMBER_BAD, 0},
    };
    for (const Case& c : cases) {
        // Starts at -12345 so that a write on a partial or bad result is detected.
        double v = -12345;
        EXPECT_EQ(sliders::ReadNumber(c.text, v), c.kind) << '"' << c.text << '"';
        if (c.kind == NUMBER_OK) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
            // Never a negative zero, which would show as "-0".
            EXPECT_EQ(std::signbit(v), c.value < 0) << c.text;
        } else {
            EXPECT_EQ(v, -12345) << c.text;
        }
    }
    // `IsTypingStart` accepts fewer texts than PARTIAL does. "+" and "1e" are partial numbers but
    // are not typing starts.
    for (const char* t : {"", "-", ".", "-."})
        EXPECT_TRUE(sliders::IsTypingStart(t)) << t;
    for (const char* t : {"+", "1e", "-2", "0"})
        EXPECT_FALSE(sliders::IsTypingStart(t)) << t;
}

// Relies on the build directory holding CMakeCache.txt. Trailing single or doubled slashes still
// name the folder. A file, a missing path and the empty string are not directories.
TEST(SliderRules, IsDirectory)
{
    const std::string here = BRINDLE_BUILD_DIR;
    EXPECT_TRUE(IsDirectory("/"));
    EXPECT_TRUE(IsDirectory(here));
    EXPECT_TRUE(IsDirectory(here + "/"));
    EXPECT_TRUE(IsDirectory(here + "//"));
    EXPECT_FALSE(IsDirectory(here + "/CMakeCache.txt"));
    EXPECT_FALSE(IsDirectory(here + "/no such folder/"));
    EXPECT_FALSE(IsDirectory(""));
}

} // namespace
