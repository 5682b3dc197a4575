// Cost of generating code as the generator grows: 10 to 10,000 lines with a
// few hundred variables. Time per line should stay flat.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "codegen/codegen.h"

namespace {

constexpr int kVariables = 300;

std::string VarName(int k)
{
    return "Box" + std::to_string(k) + "_out";
}

void AddVariables(CCodeGen& cg)
{
    for (int k = 0; k < kVariables; ++k)
        cg.SetVariable(VarName(k), "value_of_box_" + std::to_string(k));
}

// A line that names two variables, an unknown identifier and a braced form.
std::string BodyLine(int i)
{
    return "  result_" + std::to_string(i) + " = " + VarName(i % kVariables) + " * ${" +
           VarName((i * 7) % kVariables) + "} + unknown_" + std::to_string(i) + ";  ";
}

CCodeGen MakeGenerator(int lines)
{
    CCodeGen cg;
    AddVariables(cg);
    cg.AddLine("main-open", "append", "surface s()");
    cg.AddLine("main-open", "append", "{");
    for (int i = 0; i < lines; ++i) {
        if (i % 10 == 0)
            cg.AddLine("main-body", "append", "{");
        cg.AddLine("main-body", "append", BodyLine(i));
        if (i % 10 == 9)
            cg.AddLine("main-body", "append", "}");
    }
    cg.AddLine("main-close", "append", "}");
    return cg;
}

// Copy of the master and generation of the source, as one Save Shader does.
void BM_Generate(benchmark::State& state)
{
    const int lines = static_cast<int>(state.range(0));
    const CCodeGen master = MakeGenerator(lines);
    for (auto _ : state) {
        CCodeGen g(master);
        std::vector<std::string> out;
        g.Generate(out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetComplexityN(lines);
    state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_Generate)->RangeMultiplier(10)->Range(10, 10000)->Complexity(benchmark::oN);

// Box templates (a dozen code variables each, as a generation gives them)
// copied, expanded in place and merged into the copy of a master holding
// the few hundred variables, with every add mode: append, insert (front of
// the block) and unique.
void BM_EmitBoxes(benchmark::State& state)
{
    const int lines = static_cast<int>(state.range(0));
    const int boxes = lines / 10 > 0 ? lines / 10 : 1;
    CCodeGen master;
    AddVariables(master);
    std::vector<CCodeGen> templates(boxes);
    for (int b = 0; b < boxes; ++b) {
        CCodeGen& t = templates[b];
        for (int k = 0; k < 12; ++k)
            t.SetVariable(VarName((b + k * 25) % kVariables), "box_" + std::to_string(b) + "_" + std::to_string(k));
        t.AddLine("global-header", "unique", "#include \"lib" + std::to_string(b % 20) + ".h\"");
        t.AddLine("main-header", "insert", "float r_" + std::to_string(b) + ";");
        for (int i = 0; i < 8; ++i)
            t.AddLine("main-body", "append", BodyLine(b * 10 + i));
    }
    for (auto _ : state) {
        CCodeGen g(master);
        for (const CCodeGen& t : templates) {
            CCodeGen w(t);
            w.ExpandAll("all");
            g.MergeFrom(w);
        }
        std::vector<std::string> out;
        g.Generate(out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetComplexityN(lines);
    state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_EmitBoxes)->RangeMultiplier(10)->Range(10, 10000)->Complexity(benchmark::oN);

// Expansion of one long line full of references and unclosed braces.
void BM_ExpandLongLine(benchmark::State& state)
{
    const int refs = static_cast<int>(state.range(0));
    CMex mex;
    for (int k = 0; k < kVariables; ++k)
        mex.AddVariable(VarName(k), "v" + std::to_string(k));
    std::string text;
    for (int i = 0; i < refs; ++i)
        text += VarName(i % kVariables) + " ${ ";
    std::string out;
    for (auto _ : state) {
        mex.Expand(text, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetComplexityN(refs);
}
BENCHMARK(BM_ExpandLongLine)->RangeMultiplier(10)->Range(10, 10000)->Complexity(benchmark::oN);

} // namespace
