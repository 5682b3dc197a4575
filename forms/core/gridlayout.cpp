/*
 * Computes a grid layout from child sizes alone: child i goes to major slot i / cells and minor
 * slot i % cells, where cells is the number of children per major slot. Vertical makes the major
 * slots columns, with x taken from the major axis; horizontal makes them rows. Slot sizes come
 * from the children they hold, and slot starts are running sums from the margin. Each child is
 * centred in its slot pair, and the extent is the sum of the slots plus a margin on each side.
 */
#include "forms/core/gridlayout.h"

#include <algorithm>

FormGridResult FormGridLayout(int orientation, int count, int margin, int spacing,
                              const std::vector<FormSize>& children)
{
    FormGridResult r;
    const long long n = static_cast<long long>(children.size());
    if (n == 0)
        return r;
    // The arithmetic is done in long long so that n + c - 1 cannot overflow when count is near
    // INT_MAX.
    const long long c = count < 1 ? 1 : count;
    // cells is the number of children per major slot, rounded up. Example: 5 children with count 2
    // gives cells 3, so slot 0 takes children 0 to 2 and slot 1 takes children 3 and 4.
    const long long cells = (n + c - 1) / c;
    // Only slots that hold a child have a size; the empty ones count 0.
    const long long majorSlots = std::min<long long>(c, (n + cells - 1) / cells);
    std::vector<int> major(static_cast<std::size_t>(majorSlots), 0);
    std::vector<int> minor(static_cast<std::size_t>(std::min<long long>(cells, n)), 0);
    const bool vertical = orientation == 0;
    for (long long i = 0; i < n; ++i) {
        const FormSize& s = children[static_cast<std::size_t>(i)];
        int majorExtent = vertical ? s.width : s.height;
        int minorExtent = vertical ? s.height : s.width;
        // Each slot only grows: it is set to the child's extent plus the spacing when the child is
        // larger than the slot's current size.
        int& ma = major[static_cast<std::size_t>(i / cells)];
        int& mi = minor[static_cast<std::size_t>(i % cells)];
        if (majorExtent > ma)
            ma = majorExtent + spacing;
        if (minorExtent > mi)
            mi = minorExtent + spacing;
    }
    std::vector<int> majorStart(major.size()), minorStart(minor.size());
    // Slot starts are running sums that begin at the margin, and the same margin is added again at
    // the far end.
    int total = margin;
    for (std::size_t k = 0; k < major.size(); ++k) {
        majorStart[k] = total;
        total += major[k];
    }
    const int majorTotal = total + margin;
    total = margin;
    for (std::size_t k = 0; k < minor.size(); ++k) {
        minorStart[k] = total;
        total += minor[k];
    }
    const int minorTotal = total + margin;
    r.positions.reserve(children.size());
    for (long long i = 0; i < n; ++i) {
        const FormSize& s = children[static_cast<std::size_t>(i)];
        std::size_t ka = static_cast<std::size_t>(i / cells), ki = static_cast<std::size_t>(i % cells);
        int majorExtent = vertical ? s.width : s.height;
        int minorExtent = vertical ? s.height : s.width;
        // The child is centred in its slot. Example: 5 children of 10 by 10, count 2, margin 2,
        // spacing 4 give slots of 14, so child 4 lands at (18, 18) and the extent is 32 by 46.
        int a = majorStart[ka] + (major[ka] - majorExtent) / 2;
        int b = minorStart[ki] + (minor[ki] - minorExtent) / 2;
        r.positions.push_back(vertical ? FormPoint{a, b} : FormPoint{b, a});
    }
    r.width = vertical ? majorTotal : minorTotal;
    r.height = vertical ? minorTotal : majorTotal;
    return r;
}
