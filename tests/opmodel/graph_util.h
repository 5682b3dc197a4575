#pragma once
// Small builders for boxes and buttons in the operator model tests.
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "opmodel/box.h"

namespace optest {

inline COpCast* Float(float v, const char* fmt = "%g")
{
    auto* c = new COpCastFloat;
    c->m_value = v;
    c->SetFormat(fmt);
    return c;
}

inline COpCast* Rgb(float r, float g, float b)
{
    auto* c = new COpCastRgb;
    c->m_r = r, c->m_g = g, c->m_b = b;
    c->SetFormat("color(%g,%g,%g)");
    return c;
}

// Adds an input (kind input or vinput) with the given casts (a float 0.5 when none).
inline COpButton* AddInput(COpBox* box, const std::string& name, int kind = COpButton::kindInput,
                           std::initializer_list<const char*> casts = {})
{
    auto* b = new COpButton(box);
    b->m_name = name;
    b->m_kind = kind;
    if (casts.size() == 0)
        b->m_casts.push_back(Float(0.5f));
    for (const char* c : casts)
        b->m_casts.push_back(std::string(c) == "float" ? Float(0.5f) : COpCast::Create(c));
    box->m_inputs.push_back(b);
    box->RenumberInputs();
    return b;
}

inline COpButton* AddOutput(COpBox* box, const std::string& name, std::initializer_list<const char*> casts = {"float"})
{
    auto* b = new COpButton(box);
    b->m_name = name;
    b->m_kind = COpButton::kindOutput;
    for (const char* c : casts)
        b->m_casts.push_back(COpCast::Create(c));
    box->m_outputs.push_back(b);
    return b;
}

// A box of operator `name` with id `wid`, one input "in" and one output "out".
inline std::unique_ptr<COpBox> PassBox(const std::string& name, int wid)
{
    auto box = std::make_unique<COpBox>();
    box->m_name = name;
    box->m_wid = wid;
    AddInput(box.get(), "in");
    AddOutput(box.get(), "out");
    return box;
}

inline COpButton* In(COpBox* b, std::size_t i = 0) { return b->m_inputs.at(i); }
inline COpButton* Out(COpBox* b, std::size_t i = 0) { return b->m_outputs.at(i); }

} // namespace optest
