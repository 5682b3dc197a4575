// The "codegen." directive reader on any text: each token is taken as a
// directive key (with or without its "codegen." prefix) and the directive is
// read from the same stream; then the generator's output is made.
#include "app/brapp.h"
#include "codegen/codegen.h"
#include "fuzz/fuzz_common.h"
#include "platform/archive.h"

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

    CArchive ar;
    ar.OpenText(text, "fuzz.def");
    CCodeGen gen;
    std::string key, error;
    while (CBrApp::ReadToken(ar, key)) {
        if (key.compare(0, 8, "codegen.") == 0)
            key.erase(0, 8);
        if (gen.ParseDirective(ar, key, error) != 0 && error.empty())
            brfuzz::Fail("refused directive without a message", key);
    }

    std::vector<std::string> out;
    CCodeGen copy(gen);
    gen.Generate(out);
    gen.GenerateHint(out);
    copy.MergeFrom(gen);
    copy.ExpandAll("all");
    copy.Generate(out);
    return 0;
}
