// The frame's grid layout in numbers.
#include <gtest/gtest.h>

#include "forms/core/gridlayout.h"

namespace {
std::vector<FormSize> Sizes(std::initializer_list<FormSize> s) { return s; }
} // namespace

TEST(FormGridLayout, OneColumnCentresEachChildInItsCell)
{
    FormGridResult r = FormGridLayout(0, 1, 6, 6, Sizes({{100, 20}, {80, 30}, {120, 10}}));
    ASSERT_EQ(r.positions.size(), 3u);
    EXPECT_EQ(r.positions[0], (FormPoint{19, 9}));
    EXPECT_EQ(r.positions[1], (FormPoint{29, 35}));
    EXPECT_EQ(r.positions[2], (FormPoint{9, 71}));
    EXPECT_EQ(r.width, 138);
    EXPECT_EQ(r.height, 90);
}

TEST(FormGridLayout, SlotComparedWithSpacingIncluded)
{
    // Heights 50 and 53 in one row: the row is 56, not 59.
    FormGridResult r = FormGridLayout(1, 1, 6, 6, Sizes({{10, 50}, {10, 53}}));
    EXPECT_EQ(r.height, 6 + 56 + 6);
    EXPECT_EQ(r.positions[0].y, 6 + 3);
    EXPECT_EQ(r.positions[1].y, 6 + 1);
}

TEST(FormGridLayout, CountsSplitTheChildren)
{
    // Horizontal, count 2, five children: rows of three and two.
    std::vector<FormSize> five(5, {10, 10});
    FormGridResult r = FormGridLayout(1, 2, 0, 0, five);
    std::vector<FormPoint> expect{{0, 0}, {10, 0}, {20, 0}, {0, 10}, {10, 10}};
    EXPECT_EQ(r.positions, expect);
    EXPECT_EQ(r.width, 30);
    EXPECT_EQ(r.height, 20);

    // Vertical, count 5, two children: one row, the empty columns add nothing.
    r = FormGridLayout(0, 5, 6, 6, Sizes({{40, 10}, {50, 10}}));
    EXPECT_EQ(r.width, 6 + 46 + 56 + 6);
    EXPECT_EQ(r.height, 6 + 16 + 6);
    EXPECT_EQ(r.positions[1], (FormPoint{6 + 46 + 3, 9}));
}

TEST(FormGridLayout, CountsBelowOneAndBeyondTheOldLimit)
{
    std::vector<FormSize> three(3, {10, 10});
    for (int count : {0, -3}) {
        FormGridResult r = FormGridLayout(0, count, 0, 0, three);
        std::vector<FormPoint> column{{0, 0}, {0, 10}, {0, 20}};
        EXPECT_EQ(r.positions, column) << count;
    }
    // A count of 300 with 300 children: one row of 300 columns.
    std::vector<FormSize> many(300, {2, 3});
    FormGridResult r = FormGridLayout(0, 300, 1, 0, many);
    EXPECT_EQ(r.width, 1 + 600 + 1);
    EXPECT_EQ(r.height, 1 + 3 + 1);
    EXPECT_EQ(r.positions[299], (FormPoint{1 + 598, 1}));
    // 1,000 children in one column.
    std::vector<FormSize> tall(1000, {5, 4});
    r = FormGridLayout(0, 1, 0, 0, tall);
    EXPECT_EQ(r.height, 4000);
    EXPECT_EQ(r.positions[999], (FormPoint{0, 3996}));
}

TEST(FormGridLayout, NoChildrenGivesNothing)
{
    FormGridResult r = FormGridLayout(0, 1, 6, 6, {});
    EXPECT_TRUE(r.positions.empty());
}
