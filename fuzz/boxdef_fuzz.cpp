// The box definition reader on any preprocessed text (the preprocessing run
// itself is an outside program and is left out), then everything the desk
// and code generation ask of the box it made.
#include "app/brapp.h"
#include "codegen/codegen.h"
#include "fuzz/fuzz_common.h"
#include "opmodel/box.h"
#include "opmodel/button.h"
#include "opmodel/cast.h"
#include "platform/archive.h"

namespace {

void UseButtons(const std::vector<COpButton*>& buttons, COpBox& box)
{
    for (COpButton* b : buttons) {
        b->GetDisplayName();
        b->GetVarName();
        b->GetValueExpr();
        b->GetDeclaration();
        b->GetArgName();
        b->GetCastText();
        b->GetLiteral();
        for (COpCast* c : b->m_casts)
            if (c)
                c->GetLiteral();
        box.GetButtonRect(b);
        box.GetButtonIndex(b);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text = brfuzz::Text(data, size);
    if (brfuzz::NamesSpecialFiles(text))
        return 0;
    static bool once = [] {
        brfuzz::ResetApp();
        return true;
    }();
    (void)once;
    theApp.ClearAlert();

    CArchive ar;
    ar.OpenText(text, brfuzz::ScratchDir() + "/work/boxdef.tmp");
    COpBox box;
    box.m_name = "probe";
    box.m_wid = 1;
    if (!box.ReadDefinition(ar)) {
        if (theApp.GetAlertText().empty())
            brfuzz::Fail("definition refused without a message");
        return 0;
    }

    UseButtons(box.m_inputs, box);
    UseButtons(box.m_outputs, box);
    box.GetOutputRect();
    box.GetIconRect();

    box.SetCodeVariables();
    CCodeGen master;
    box.EmitCode(master);
    COpBox copy(box);
    copy.m_wid = 2;
    copy.SetCodeVariables();
    copy.EmitCode(master);
    std::vector<std::string> out;
    master.Generate(out);
    master.GenerateHint(out);
    return 0;
}
