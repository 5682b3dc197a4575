// Save Shader's generation (code, render-options and hint files, without
// the code filter run) for chains of 10, 100 and 1,000 boxes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app/brapp.h"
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

void BM_SaveShaderGeneration(benchmark::State& state)
{
    Protos();
    CBrDoc doc;
    BuildChain(doc, static_cast<int>(state.range(0)));
    theApp.m_activeDocHook = [&doc] { return &doc; };
    CShaderPipeline pipe;
    for (auto _ : state) {
        bool ok = pipe.WriteShaderFiles("chain");
        benchmark::DoNotOptimize(ok);
        if (!ok) {
            state.SkipWithError("generation failed");
            break;
        }
    }
    theApp.m_activeDocHook = nullptr;
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SaveShaderGeneration)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace
