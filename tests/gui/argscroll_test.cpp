// The Argument Editor's scroll numbers: bar range, page and line, the
// position clamp and every scroll request. No display needed.
#include <gtest/gtest.h>

#include "args/argscroll.h"

using namespace argscroll;

TEST(ArgScroll, BarShowsContentMinusClient)
{
    struct Case {
        int rows, rowHeight, client, position;
        int maximum, page, line, shown;
        bool enabled;
    };
    const Case cases[] = {
        {10, 20, 100, 0, 100, 100, 20, 0, true},
        {10, 20, 100, 180, 100, 100, 20, 100, true},   // beyond the end: clamped
        {3, 20, 100, 40, 0, 100, 20, 0, false},        // everything fits
        {5, 20, 100, 0, 0, 100, 20, 0, false},         // exactly fits
        {0, 20, 100, 0, 0, 100, 20, 0, false},         // no rows
        {10, 20, 0, 30, 200, 0, 20, 30, true},         // no client area yet
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, client " << c.client << ", at " << c.position);
        const BarInfo b = Bar(c.rows, c.rowHeight, c.client, c.position);
        EXPECT_EQ(b.minimum, 0);
        EXPECT_EQ(b.maximum, c.maximum);
        EXPECT_EQ(b.page, c.page);
        EXPECT_EQ(b.line, c.line);
        EXPECT_EQ(b.position, c.shown);
        EXPECT_EQ(b.enabled, c.enabled);
    }
    EXPECT_EQ(ContentHeight(10, 20), 200);
    EXPECT_EQ(ClampPosition(-5, 200, 100), 0);
    EXPECT_EQ(ClampPosition(150, 200, 100), 100);
    EXPECT_EQ(ClampPosition(40, 60, 100), 0);
}

TEST(ArgScroll, RequestsMoveWithinTheRange)
{
    // Rows of 20 pixels, client 100 high.
    struct Case {
        Request request;
        int thumb, rows, position, expected;   // -1: ignored
    };
    const Case cases[] = {
        {LINE_DOWN, 0, 10, 0, 20},
        {LINE_DOWN, 0, 10, 100, 100},   // at the bottom a line down changes nothing
        {LINE_UP, 0, 10, 0, 0},
        {LINE_UP, 0, 10, 50, 30},
        {PAGE_DOWN, 0, 10, 0, 100},
        {PAGE_DOWN, 0, 10, 20, 100},
        {PAGE_UP, 0, 10, 100, 0},
        {THUMB_TRACK, 55, 10, 0, 55},
        {THUMB_POSITION, 500, 10, 0, 100},
        {THUMB_TRACK, -3, 10, 40, 0},
        {TOP, 0, 10, 80, 0},
        {BOTTOM, 0, 10, 0, 100},          // last row at the bottom
        {BOTTOM, 0, 3, 0, 0},             // nothing to scroll
        {END_SCROLL, 0, 10, 40, -1},
        {LINE_DOWN, 0, 0, 0, -1},         // no rows: every request ignored
        {BOTTOM, 0, 0, 0, -1},
        {THUMB_TRACK, 10, 0, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "request " << c.request << ", " << c.rows << " rows, at " << c.position);
        EXPECT_EQ(Scroll(c.request, c.thumb, c.rows, 20, 100, c.position), c.expected);
    }
}
