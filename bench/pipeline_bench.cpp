// Save Shader's generation (code, render-options and hint files, without
// the code filter run) for chains of 100, 1,000 and 10,000 boxes, with and
// without writing the files. The cost per box should stay flat: each size
// reports its processor time per box and that time's ratio to the time per
// box at 100 boxes (per_box_ratio_to_100).
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <vector>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "app/brapp.h"
#include "codegen/codegen.h"
#include "codegen/pipeline.h"
#include "document/doc.h"
#include "opmodel/box.h"
#include "opmodel/button.h"
#include "opmodel/opmenu.h"
#include "platform/env.h"
#include "tests/support/testutil.h"

namespace {

// The fixture library's operators, loaded once; the graphs are made of
// copies of them.
struct Prototypes {
    std::unique_ptr<COpBox> noise;
    std::unique_ptr<COpBox> mix;
    brtest::TempDir work;

    Prototypes()
    {
        brtest::LoadLibrary(brtest::Fixture("pipeline"), "plib");
        CBrApp::m_workDir = work.Path();
        ProcessEnv().Set("BRND_RENOPTS", work.File("render_options"));
        noise = std::make_unique<COpBox>();
        mix = std::make_unique<COpBox>();
        if (!noise->LoadDefinition("noise") || !mix->LoadDefinition("mix"))
            std::fprintf(stderr, "cannot load the fixture operators: %s\n", theApp.GetAlertText().c_str());
    }
};

Prototypes& Protos()
{
    static Prototypes p;
    return p;
}

// A noise box feeding a chain of mix boxes through their first input.
void BuildChain(CBrDoc& doc, int boxes)
{
    Prototypes& p = Protos();
    COpBox* prev = new COpBox(*p.noise);
    prev->m_wid = 1;
    doc.m_boxes.push_back(prev);
    for (int i = 2; i <= boxes; ++i) {
        COpBox* box = new COpBox(*p.mix);
        box->m_wid = i;
        prev->m_outputs[0]->Connect(box->m_inputs[0]);
        doc.m_boxes.push_back(box);
        prev = box;
    }
    doc.m_customShaderHelp = "A chain of boxes.\nSecond line.";
}

// This thread's processor time: the machine's other work and the waits
// for the disk stay out of it.
double CpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Processor seconds per box of each size measured so far, per benchmark.
std::map<std::string, std::map<int, double>> g_perBox;

// Runs one generation per iteration and reports the processor time per box
// and its ratio to that of the 100-box chain.
template <typename Run>
void PerBoxRuns(benchmark::State& state, const std::string& key, Run run)
{
    Protos();
    const int n = static_cast<int>(state.range(0));
    CBrDoc doc;
    BuildChain(doc, n);
    theApp.m_activeDocHook = [&doc] { return &doc; };
    // One run before the timed ones: the first generation of a freshly
    // built graph also pays for touching its new memory and for the first
    // filling of every template's variable table, which later runs reuse.
    if (!run(doc)) {
        state.SkipWithError("generation failed");
        theApp.m_activeDocHook = nullptr;
        return;
    }
    double seconds = 0;
    long runs = 0;
    for (auto _ : state) {
        const double start = CpuSeconds();
        bool ok = run(doc);
        seconds += CpuSeconds() - start;
        ++runs;
        benchmark::DoNotOptimize(ok);
        if (!ok) {
            state.SkipWithError("generation failed");
            break;
        }
    }
    theApp.m_activeDocHook = nullptr;
    state.SetComplexityN(n);
    if (runs == 0)
        return;
    const double perBox = seconds / static_cast<double>(runs) / n;
    auto& sizes = g_perBox[key];
    sizes[n] = perBox;
    state.counters["cpu_us_per_box"] = perBox * 1e6;
    if (auto it = sizes.find(100); it != sizes.end())
        state.counters["per_box_ratio_to_100"] = perBox / it->second;
}

// The whole of Save Shader's generation, files included.
void BM_SaveShaderGeneration(benchmark::State& state)
{
    CShaderPipeline pipe;
    PerBoxRuns(state, "files", [&pipe](CBrDoc&) { return pipe.WriteShaderFiles("chain"); });
}

// The generation alone: the code of every box into a copy of the master,
// the argument information, the source and hint lines, in memory. The lines
// are handed out one by one, as Save Shader hands them to its files, and
// only counted here.
void BM_GenerateCode(benchmark::State& state)
{
    PerBoxRuns(state, "memory", [](CBrDoc& doc) {
        CCodeGen gen = theApp.GetCodeGen();
        if (!CShaderPipeline::GenerateCode(doc, "chain", gen))
            return false;
        std::string arginfo;
        CShaderPipeline::WriteArginfo(doc, arginfo);
        std::size_t bytes = arginfo.size();
        std::size_t lines = 0;
        auto count = [&bytes, &lines](const std::string& line) {
            bytes += line.size() + 1;
            ++lines;
        };
        gen.GenerateEach(count);
        gen.GenerateHintEach(count);
        benchmark::DoNotOptimize(bytes);
        return lines != 0;
    });
}

// At least two seconds of runs per size (the largest takes a few hundred
// milliseconds a run), so that each size's time per box is a steady mean.
BENCHMARK(BM_GenerateCode)->Arg(100)->Arg(1000)->Arg(10000)->MinTime(2.0)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_SaveShaderGeneration)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

} // namespace
