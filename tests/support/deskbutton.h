#pragma once
// A bare button for desk tests and benchmarks: no casts, no help.
#include <string>

#include "opmodel/box.h"
#include "opmodel/button.h"

namespace brtest {

// A new button of `kind` named `name`, last on its side of the box (outputs
// for kindOutput, inputs otherwise); the box owns it.
inline COpButton* AddButton(COpBox* box, int kind, const std::string& name)
{
    auto* b = new COpButton(box);
    b->m_kind = kind;
    b->m_name = name;
    (kind == COpButton::kindOutput ? box->m_outputs : box->m_inputs).push_back(b);
    return b;
}

} // namespace brtest
