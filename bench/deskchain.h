#pragma once
// Desk benchmarks' material: a window-free desk measuring text with a fixed
// width, and a chain of boxes on a grid, each with two inputs and an
// output that feeds the first input of the next box.
#include <string>
#include <vector>

#include "desk/deskcore.h"
#include "opmodel/box.h"
#include "tests/support/deskbutton.h"
#include "tests/support/fixedmeasure.h"

namespace brbench {

class FixedDesk : public COpDeskCore {
public:
    FixedDesk()
    {
        brtest::FixedMeasure m(6);
        LoadFontMetrics(m);
    }
};

// `count` new boxes, 100 to a row (150 x 100 desk units apart), cycling
// through 16 operator names; the caller owns them.
inline std::vector<COpBox*> BoxChain(int count)
{
    std::vector<COpBox*> boxes;
    boxes.reserve(static_cast<std::size_t>(count));
    COpButton* last = nullptr;
    for (int i = 0; i < count; ++i) {
        auto* box = new COpBox;
        box->m_name = "op" + std::to_string(i % 16);
        box->m_xyPos = {static_cast<float>((i % 100) * 150), static_cast<float>((i / 100) * 100)};
        box->m_iconText = "icon";
        brtest::AddButton(box, COpButton::kindInput, "a");
        brtest::AddButton(box, COpButton::kindInput, "b");
        COpButton* out = brtest::AddButton(box, COpButton::kindOutput, "out");
        if (last)
            last->Connect(box->m_inputs[0]);
        last = out;
        boxes.push_back(box);
    }
    return boxes;
}

} // namespace brbench
