#pragma once
// The frame's grid layout in numbers: where each child goes and how large
// the frame's client area becomes. Children fill columns top to bottom
// (vertical) or rows left to right (horizontal); each slot is as large as
// its largest child plus the spacing, each child is centred in its cell.
#include <vector>

struct FormSize {
    int width = 0;
    int height = 0;
};
struct FormPoint {
    int x = 0;
    int y = 0;
    bool operator==(const FormPoint& o) const { return x == o.x && y == o.y; }
};

struct FormGridResult {
    std::vector<FormPoint> positions; // one per child, in list order
    int width = 0;                    // the client extent
    int height = 0;
};

// orientation 0 vertical, 1 horizontal; a count below 1 counts as 1. Slots
// are sized from the children, so any number of children and any count fit.
// With no children the result is empty and the extent 0 by 0 (the caller
// then moves nothing).
FormGridResult FormGridLayout(int orientation, int count, int margin, int spacing,
                              const std::vector<FormSize>& children);
