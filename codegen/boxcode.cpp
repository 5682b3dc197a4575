// Per-box code generation: the code variables a box's template sees, and
// the emission of one box's code into the generation's generator.
#include <string>

#include "codegen/codegen.h"
#include "opmodel/box.h"
#include "opmodel/button.h"
#include "platform/strutil.h"

namespace {

// "connected" or "default", then "/arg" or "noarg".
std::string ConnectState(const COpButton* b)
{
    std::string s = b->m_connections.empty() ? "default" : "connected";
    s += b->m_argFlag ? "/arg" : "noarg";
    return s;
}

} // namespace

int COpBox::CountInputs(const std::string& name) const
{
    int n = 0;
    for (const COpButton* b : m_inputs)
        if (b && b->m_name == name)
            ++n;
    return n;
}

void COpBox::SetCodeVariables()
{
    CCodeGen& t = m_codeGen;
    t.ClearAllVariables();

    // Declarations of the inputs: each plain input, and each vinput once,
    // at its first instance.
    std::string lastVinput;
    for (const COpButton* b : m_inputs) {
        if (!b)
            continue;
        if (b->m_kind == COpButton::kindVinput) {
            if (b->m_name == lastVinput)
                continue;
            t.SetVariable("BRND_NumVinputs_" + b->m_name, StrFormat("%d", CountInputs(b->m_name)));
            t.SetVariable("BRND_DeclareHead_" + b->m_name, b->GetDeclareHead());
            t.SetVariable("BRND_DeclareTail_" + b->m_name, b->GetDeclareTail());
            lastVinput = b->m_name;
        } else {
            t.SetVariable("BRND_DeclareHead_" + b->m_name, b->GetDeclareHead());
            t.SetVariable("BRND_DeclareTail_" + b->m_name, b->GetDeclareTail());
        }
    }

    // Connection state and cast of every input button.
    for (const COpButton* b : m_inputs) {
        if (!b)
            continue;
        t.SetVariable("BRND_IsConnect_" + b->m_name, ConnectState(b));
        t.SetVariable("BRND_Cast_" + b->m_name, b->GetCastText());
    }

    t.SetVariable("BRND_BoxWid", StrFormat("%d", m_wid));
    t.SetVariable("BRND_BoxTitle", GetTitle());
    t.SetVariable("BRND_BoxTitleWid", GetTitleWid());

    for (const COpButton* b : m_outputs) {
        if (!b)
            continue;
        t.SetVariable("BRND_DeclareHead_" + b->m_name, b->GetDeclareHead());
        t.SetVariable("BRND_DeclareTail_" + b->m_name, b->GetDeclareTail());
        t.SetVariable("BRND_Cast_" + b->m_name, b->GetCastText());
    }
}

void COpBox::EmitCode(CCodeGen& gen)
{
    // The template stays as the definition made it: all work happens on a
    // copy, whose variables never reach the generation's generator.
    CCodeGen work(m_codeGen);

    for (const COpButton* b : m_inputs) {
        if (b)
            work.AppendVariable(b->m_name, b->GetValueExpr(), b->m_vargSeparator);
    }

    for (const COpButton* b : m_outputs) {
        if (!b)
            continue;
        if (!b->m_fixedValue.empty()) {
            std::string value;
            work.Expand(b->m_fixedValue, value);
            work.SetVariable(b->m_name, value);
        } else if (b->m_tieback.empty()) {
            work.AddLineWithMode("main-header", CG_APPEND, b->GetDeclaration());
            work.SetVariable(b->m_name, b->GetVarName());
        }
    }

    // The separator line and the box's title comment, in the master's style.
    gen.AddLineWithMode("main-body", CG_APPEND, std::string());
    std::string comment;
    if (gen.FormatComment(GetTitleWid(), comment) == 0 && !comment.empty())
        gen.AddLineWithMode("main-body", CG_APPEND, comment);

    work.ExpandAll("all");
    gen.MergeFrom(work);
}
