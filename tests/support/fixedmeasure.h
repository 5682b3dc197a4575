#pragma once
// A text measurer for window-free desks: every character has the same
// width at every size and lines are 10 pixels high, so layouts are exact.
#include "desk/deskcore.h"

namespace brtest {

class FixedMeasure : public CTextMeasure {
public:
    explicit FixedMeasure(int advance) : m_advance(advance) {}
    // A point size that measures as unavailable (0: none).
    int unavailable = 0;
    bool Measure(int points, DeskFontMetrics& out) override
    {
        if (points == unavailable)
            return false;
        out.height = 10;
        out.ascent = 8;
        out.descent = 2;
        out.advance.fill(m_advance);
        return true;
    }

private:
    int m_advance;
};

} // namespace brtest
