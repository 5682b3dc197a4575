// The code generator on any template text. Each input line is
//   <block index digit><mode digit><text>   a block line (add mode 0-5)
//   $name=value                            a variable
//   %<kind><text>                          a comment style (l, o, c) or the
//                                          indent unit (i) or separator (s)
// and the generator then makes its source, hint text and expansions, and
// merges into a master the way per-box generation does.
#include "app/brapp.h"
#include "codegen/codegen.h"
#include "fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool once = [] {
        brfuzz::ResetApp();
        return true;
    }();
    (void)once;
    theApp.ClearAlert();

    const std::string text = brfuzz::Text(data, size);
    CCodeGen gen;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t lf = text.find('\n', pos);
        if (lf == std::string::npos)
            lf = text.size();
        const std::string line = text.substr(pos, lf - pos);
        pos = lf + 1;
        if (line.empty())
            continue;
        if (line[0] == '$') {
            const std::size_t eq = line.find('=');
            if (eq == std::string::npos)
                gen.AppendVariable(line.substr(1), "x", gen.m_varargSep);
            else
                gen.SetVariable(line.substr(1, eq - 1), line.substr(eq + 1));
        } else if (line[0] == '%' && line.size() >= 2) {
            const std::string v = line.substr(2);
            switch (line[1]) {
            case 'l': gen.m_lineComment = v; break;
            case 'o': gen.m_openComment = v; break;
            case 'c': gen.m_closeComment = v; break;
            case 'i': gen.m_indent = v.substr(0, 8); break;
            case 's': gen.m_varargSep = v; break;
            default: break;
            }
        } else if (line.size() >= 2) {
            const int block = line[0] - '0';
            const int mode = line[1] - '0';
            gen.AddLineWithMode(CCodeGen::BlockName(block), mode, line.substr(2));
        }
    }

    std::vector<std::string> out;
    CCodeGen master;
    master.m_lineComment = gen.m_lineComment;
    master.AddLineWithMode("main-body", CG_APPEND, std::string());
    std::string comment;
    if (gen.FormatComment("box_1", comment) == 0)
        master.AddLineWithMode("main-body", CG_APPEND, comment);
    CCodeGen work(gen);
    work.ExpandAll("all");
    master.MergeFrom(work);
    master.MergeFrom(master);
    master.Generate(out);
    master.GenerateHint(out);

    gen.ExpandAll("main-body");
    gen.ExpandAll("no-such-block");
    if (theApp.GetAlertText().empty())
        brfuzz::Fail("unknown block expanded without an alert");
    gen.Generate(out);
    std::string expanded;
    gen.Expand(text, expanded);
    return 0;
}
