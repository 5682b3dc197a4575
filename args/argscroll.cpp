/*
 * Integer scrolling arithmetic for the Argument Editor. Bar derives the bar's range, page, line
 * and enabled state from the row count, row height and client height. Scroll applies one request
 * on top of that. Negative counts and heights count as zero.
 */
#include "args/argscroll.h"

#include <algorithm>

namespace argscroll {

int ContentHeight(int rows, int rowHeight)
{
    return std::max(0, rows) * std::max(0, rowHeight);
}

int MaxPosition(int contentHeight, int clientHeight)
{
    // Five rows of 20 in a client 60 high give 40, and a client 150 high gives 0.
    return std::max(0, contentHeight - std::max(0, clientHeight));
}

int ClampPosition(int position, int contentHeight, int clientHeight)
{
    return std::clamp(position, 0, MaxPosition(contentHeight, clientHeight));
}

BarInfo Bar(int rows, int rowHeight, int clientHeight, int position)
{
    BarInfo b;
    const int content = ContentHeight(rows, rowHeight);
    b.maximum = MaxPosition(content, clientHeight);
    b.page = std::max(0, clientHeight);
    b.line = std::max(0, rowHeight);
    b.position = std::clamp(position, 0, b.maximum);
    b.enabled = b.maximum > 0;
    return b;
}

int Scroll(Request request, int thumb, int rows, int rowHeight, int clientHeight, int position)
{
    if (request == END_SCROLL || rows <= 0)
        return -1;
    const BarInfo b = Bar(rows, rowHeight, clientHeight, position);
    // The incoming position is clamped by Bar before the step and the result again after it: at 30
    // with a maximum of 40 and rows of 20, LINE_DOWN gives 50, clamped to 40.
    int pos = b.position;
    switch (request) {
    case LINE_UP: pos -= b.line; break;
    case LINE_DOWN: pos += b.line; break;
    case PAGE_UP: pos -= b.page; break;
    case PAGE_DOWN: pos += b.page; break;
    case THUMB_TRACK:
    case THUMB_POSITION: pos = thumb; break;
    case TOP: pos = b.minimum; break;
    case BOTTOM: pos = b.maximum; break;
    case END_SCROLL: return -1;
    }
    return std::clamp(pos, b.minimum, b.maximum);
}

} // namespace argscroll
