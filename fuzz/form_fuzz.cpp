// The form language reader on any "roe" block: it must end without a crash
// or a hang, describe no widget deeper than its nesting limit, and report an
// error exactly when it did not read the block to its end.
#include <functional>

#include "app/brapp.h"
#include "forms/core/formreader.h"
#include "fuzz/fuzz_common.h"
#include "platform/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    brfuzz::ResetApp();
    CArchive ar;
    ar.OpenText(brfuzz::Text(data, size), brfuzz::ScratchDir() + "/brnd.def");
    FormBlock block = formreader::ReadFormBlock(ar);

    std::function<int(const FormWidgetDesc&)> depth = [&](const FormWidgetDesc& w) {
        int deepest = 0;
        for (const FormOp& op : w.ops)
            if (op.type == FormOp::Child) {
                if (!op.child)
                    brfuzz::Fail("a child line without its widget");
                deepest = std::max(deepest, depth(*op.child));
            }
        return deepest + 1;
    };
    for (const FormTopOp& op : block.ops)
        if (op.type == FormTopOp::Widget) {
            if (!op.widget)
                brfuzz::Fail("a widget line without its widget");
            if (depth(*op.widget) > formreader::kMaxDepth)
                brfuzz::Fail("a widget nested beyond the limit");
            if (block.ok && !op.widget->complete)
                brfuzz::Fail("an unfinished widget in a block read to its end");
        }
    if (block.ok != theApp.GetAlertText().empty())
        brfuzz::Fail("an error without a report or a report without an error", theApp.GetAlertText());
    return 0;
}
