#pragma once
// The Argument Editor's scrolling as plain numbers: rows of a fixed height
// stacked in a client area, a position (how far the rows are scrolled up)
// and the scroll requests of the vertical bar. No window is involved, so the
// rules can be checked on their own.
namespace argscroll {

enum Request {
    LINE_UP,
    LINE_DOWN,
    PAGE_UP,
    PAGE_DOWN,
    THUMB_TRACK,
    THUMB_POSITION,
    TOP,
    BOTTOM,
    END_SCROLL,
};

// What the vertical bar shows.
struct BarInfo {
    int minimum = 0;
    int maximum = 0;   // content height - client height, never below 0
    int page = 0;      // the client height
    int line = 0;      // one row
    int position = 0;
    bool enabled = false;   // something can be scrolled
};

// Rows * row height.
int ContentHeight(int rows, int rowHeight);
// The furthest the rows can be scrolled: the last row at the bottom.
int MaxPosition(int contentHeight, int clientHeight);
// The position kept within 0 .. MaxPosition.
int ClampPosition(int position, int contentHeight, int clientHeight);
BarInfo Bar(int rows, int rowHeight, int clientHeight, int position);

// The new position after a request, or -1 when the request is ignored (the
// end of a scroll, or any request while there are no rows). `thumb` is the
// thumb's position for the thumb requests.
int Scroll(Request request, int thumb, int rows, int rowHeight, int clientHeight, int position);

} // namespace argscroll
