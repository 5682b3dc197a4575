// Value rules of the form widgets: forcefloat, pair splitting, presets, LED
// values and list matching.
#include <gtest/gtest.h>

#include "forms/core/formvalues.h"

using namespace formvalues;

// An integer gets ".0" added and an exponent is written out ("1e2" gives "100.0"). Text that is
// not a number gives "0.0", and spaces around the value are dropped.
TEST(FormValues, ForceFloat)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"3", "3.0"}, {"2.5", "2.5"}, {"1e2", "100.0"}, {"abc", "0.0"}, {"", "0.0"},
                 {"-4", "-4.0"}, {"7.0", "7.0"}, {" 12 ", "12.0"}, {"0.25", "0.25"}, {"inf", "inf"}};
    for (const Case& c : cases)
        EXPECT_EQ(ForceFloat(c.in), c.out) << c.in;
}

// A missing second part leaves y empty, spaces around the value are dropped, and after a comma the
// rest is kept whole, so "1,2 3" gives y "2 3".
TEST(FormValues, SplitXY)
{
    struct Case {
        const char* in;
        const char* x;
        const char* y;
    } cases[] = {{"64x48", "64", "48"}, {"-1.5,2", "-1.5", "2"}, {"abc", "a", "c"},   {"64 48", "64", "48"},
                 {"", "", ""},          {"64x", "64", ""},       {"  320,240 ", "320", "240"},
                 {"1,2 3", "1", "2 3"}, {"5", "5", ""}};
    for (const Case& c : cases) {
        auto [x, y] = SplitXY(c.in);
        EXPECT_EQ(x, c.x) << c.in;
        EXPECT_EQ(y, c.y) << c.in;
    }
}

// PresetWord takes the first word after leading blanks or tabs. PresetPair takes everything before
// the comma as x and the first word after it as y, so "a b,c d" gives "a b" and "c". A value with
// no comma leaves y empty, and an empty x gives an empty y.
TEST(FormValues, PresetScans)
{
    EXPECT_EQ(PresetWord("16 fine"), "16");
    EXPECT_EQ(PresetWord("  0.25\tfine"), "0.25");
    EXPECT_EQ(PresetWord(""), "");
    struct Case {
        const char* in;
        const char* x;
        const char* y;
    } cases[] = {{"640,480 medium", "640", "480"}, {"64,48", "64", "48"}, {"1280", "1280", ""},
                 {"a b,c d", "a b", "c"},          {",5", "", ""},        {"7, 8", "7", "8"}};
    for (const Case& c : cases) {
        auto [x, y] = PresetPair(c.in);
        EXPECT_EQ(x, c.x) << c.in;
        EXPECT_EQ(y, c.y) << c.in;
    }
}

// With no on or off text the state shows as "1" or "0". A value counts as on when it is "1",
// exactly the envon text, or "true" in any case, so "YES" is not on against "yes".
TEST(FormValues, LedValues)
{
    EXPECT_EQ(LedStateValue(1, "yes", "no"), "yes");
    EXPECT_EQ(LedStateValue(0, "yes", "no"), "no");
    EXPECT_EQ(LedStateValue(1, "", ""), "1");
    EXPECT_EQ(LedStateValue(0, "", ""), "0");
    EXPECT_TRUE(LedIsOnValue("1", "yes"));
    EXPECT_TRUE(LedIsOnValue("yes", "yes"));
    EXPECT_TRUE(LedIsOnValue("TRUE", "yes"));
    EXPECT_TRUE(LedIsOnValue("True", ""));
    EXPECT_FALSE(LedIsOnValue("no", "yes"));
    EXPECT_FALSE(LedIsOnValue("YES", "yes"));
    EXPECT_FALSE(LedIsOnValue("", "yes"));
    // Without "envon" an empty value counts as on.
    EXPECT_TRUE(LedIsOnValue("", ""));
}

// Matching ignores case and accepts an item that begins with the text. It gives the item's index,
// or -1 when nothing matches or the list is empty.
TEST(FormValues, MatchItem)
{
    std::vector<std::string> fruit{"Apple", "Banana"};
    EXPECT_EQ(MatchItem(fruit, "b"), 1);
    EXPECT_EQ(MatchItem(fruit, "APPLE"), 0);
    EXPECT_EQ(MatchItem(fruit, "c"), -1);
    // An equal item wins over an earlier one that only begins with the text.
    std::vector<std::string> ab{"ab", "a"};
    EXPECT_EQ(MatchItem(ab, "a"), 1);
    EXPECT_EQ(MatchItem(ab, "A"), 1);
    EXPECT_EQ(MatchItem(ab, "ab"), 0);
    EXPECT_EQ(MatchItem({}, "a"), -1);
}

// Only lowercase "true" gives 1. Anything else is read as a leading integer ("-2x" gives -2), and
// text with no number gives 0.
TEST(FormValues, ParseFormBool)
{
    EXPECT_EQ(ParseFormBool("false"), 0);
    EXPECT_EQ(ParseFormBool("true"), 1);
    EXPECT_EQ(ParseFormBool("TRUE"), 0);
    EXPECT_EQ(ParseFormBool("7"), 7);
    EXPECT_EQ(ParseFormBool("-2x"), -2);
    EXPECT_EQ(ParseFormBool(""), 0);
}
