// Reading "roe" blocks of growing numbers of widget lines with the form
// language reader (no windows): the cost should grow linearly.
#include <benchmark/benchmark.h>

#include <string>

#include "app/brapp.h"
#include "forms/core/formreader.h"
#include "platform/archive.h"

namespace {

// A block of n lines: frames of fields, presets, help and choosers.
std::string FormText(int lines)
{
    std::string s = "{\nwinwidth 0\n";
    int written = 2;
    for (int i = 0; written < lines; ++i) {
        std::string n = std::to_string(i);
        s += "frame {\n{\nhorizontal 2\n}\nxfield {\nenvname V" + n + "\noptionlabel \"Value " + n +
             "\"\nvalue 1 # default\nforcefloat\noptioncontents {\n1 one\n_SEPARATOR_\n4 four\n}\nhelp {\nSome help.\n}\n}\n"
             "chooser {\nenvname C" + n + "\nchoosercontents {\na\nb\n}\n}\n}\n";
        written += 26;
    }
    return s + "}\n";
}

void BM_ReadForm(benchmark::State& state)
{
    const int lines = static_cast<int>(state.range(0));
    const std::string text = FormText(lines);
    CArchive ar;
    ar.OpenText(text, "brnd.def");
    for (auto _ : state) {
        ar.SetPosition(0);
        FormBlock block = formreader::ReadFormBlock(ar);
        if (!block.ok)
            state.SkipWithError("the block did not read");
        benchmark::DoNotOptimize(block.ops.size());
    }
    state.SetComplexityN(lines);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ReadForm)->Arg(10)->Arg(100)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(10000)->Complexity(benchmark::oN);

} // namespace
