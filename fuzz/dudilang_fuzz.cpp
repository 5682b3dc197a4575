// The render tool's reader of the dudi shading language on any text: the
// checker and the reader either refuse it with a message and a line inside
// the text (quoting no more of it than a message shows), or give a program
// with one shader.
#include <cstdint>
#include <string>

#include "dudilang.h"
#include "dudiout.h"
#include "fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string err;
    int line = 0;
    auto prog = dudi::ReadProgram(text, err, line);
    int lines = 1;
    for (char c : text)
        if (c == '\n')
            ++lines;
    if (!prog) {
        if (err.empty())
            brfuzz::Fail("a refused program has no message");
        if (line < 1 || line > lines)
            brfuzz::Fail("a refusal names a line outside the text");
        // A message quotes at most two names or texts, each cut short.
        if (err.size() > 4 * dudi::kShownBytes)
            brfuzz::Fail("a refusal's message is longer than its quotes may make it");
        return 0;
    }
    if (!err.empty())
        brfuzz::Fail("a program was read with a message");
    if (!prog->shader.body || prog->name.empty())
        brfuzz::Fail("a program was read without its shader");
    for (const auto& f : prog->funcs)
        if (!f.body || f.frameSize < static_cast<int>(f.params.size()))
            brfuzz::Fail("a function was read without its body or parameters");
    return 0;
}
