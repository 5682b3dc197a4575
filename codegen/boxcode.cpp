// Per-box code generation: the code variables a box's template sees, and
// the emission of one box's code into the generation's generator.
#include <string>
#include <vector>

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
    // The variable names are made in one reused buffer.
    std::string key;
    auto name = [&key](const char* prefix, const std::string& button) -> const std::string& {
        key.assign(prefix);
        key += button;
        return key;
    };

    // Declarations of the inputs: each plain input, and each vinput once,
    // at its first instance.
    std::string lastVinput;
    for (const COpButton* b : m_inputs) {
        if (!b)
            continue;
        if (b->m_kind == COpButton::kindVinput) {
            if (b->m_name == lastVinput)
                continue;
            t.SetVariable(name("BRND_NumVinputs_", b->m_name), StrFormat("%d", CountInputs(b->m_name)));
            t.SetVariable(name("BRND_DeclareHead_", b->m_name), b->GetDeclareHead());
            t.SetVariable(name("BRND_DeclareTail_", b->m_name), b->GetDeclareTail());
            lastVinput = b->m_name;
        } else {
            t.SetVariable(name("BRND_DeclareHead_", b->m_name), b->GetDeclareHead());
            t.SetVariable(name("BRND_DeclareTail_", b->m_name), b->GetDeclareTail());
        }
    }

    // Connection state and cast of every input button.
    for (const COpButton* b : m_inputs) {
        if (!b)
            continue;
        t.SetVariable(name("BRND_IsConnect_", b->m_name), ConnectState(b));
        t.SetVariable(name("BRND_Cast_", b->m_name), b->GetCastText());
    }

    t.SetVariable("BRND_BoxWid", StrFormat("%d", m_wid));
    t.SetVariable("BRND_BoxTitle", GetTitle());
    t.SetVariable("BRND_BoxTitleWid", GetTitleWid());

    for (const COpButton* b : m_outputs) {
        if (!b)
            continue;
        t.SetVariable(name("BRND_DeclareHead_", b->m_name), b->GetDeclareHead());
        t.SetVariable(name("BRND_DeclareTail_", b->m_name), b->GetDeclareTail());
        t.SetVariable(name("BRND_Cast_", b->m_name), b->GetCastText());
    }
}

void COpBox::EmitCode(CCodeGen& gen)
{
    // The template stays as the definition made it. The box's code is
    // expanded with the template's variables plus those of this emission,
    // which are added to the template's expander only for the time of the
    // emission and taken out again (with its lexer state), so none of them
    // reaches the template or the generation's generator. The template's
    // lines are expanded straight into the generator: nothing is copied.
    //
    // The input values are asked for first: an upstream box may expand a
    // fixed value with its own template, which must not see this box's.
    // (Asking may move the template's lexer state; the emission starts from
    // the state before, as a copy made first would.)
    CMex& mex = m_codeGen.m_mex;
    const int startState = mex.m_state;
    std::vector<std::string> values;
    values.reserve(m_inputs.size());
    for (const COpButton* b : m_inputs)
        values.push_back(b ? b->GetValueExpr() : std::string());

    mex.BeginScratch();
    mex.m_state = startState;
    for (std::size_t k = 0; k < m_inputs.size(); ++k) {
        if (const COpButton* b = m_inputs[k])
            mex.AppendVariable(b->m_name, values[k], b->m_vargSeparator);
    }

    std::vector<std::string> declarations;
    for (const COpButton* b : m_outputs) {
        if (!b)
            continue;
        if (!b->m_fixedValue.empty()) {
            std::string value;
            mex.Expand(b->m_fixedValue, value);
            mex.AddVariable(b->m_name, value);
        } else if (b->m_tieback.empty()) {
            declarations.push_back(b->GetDeclaration());
            mex.AddVariable(b->m_name, b->GetVarName());
        }
    }

    // The separator line and the box's title comment, in the master's style.
    gen.AddLineWithMode("main-body", CG_APPEND, std::string());
    std::string comment;
    if (gen.FormatComment(GetTitleWid(), comment) == 0 && !comment.empty())
        gen.AddLineWithMode("main-body", CG_APPEND, comment);

    gen.MergeExpanded(m_codeGen, mex, declarations);
    mex.EndScratch();
}
