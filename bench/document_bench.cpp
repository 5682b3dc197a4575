// Saving and loading documents of growing size with the document tests'
// library (tests/fixtures/document/lib). Loading runs the preprocessor once
// per box, so its cost per box is shown beside one bare preprocessing run;
// saving is pure formatting plus one file write.
//
// The same loads with the shipped library (dudi), whose wrapper and
// preprocessor are the real per-box cost, at 10, 100 and 500 boxes of its
// operators: each reports its time per box and that time's ratio to one
// start of `perl -e 1`, measured first in the same run (BM_PerlStart).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "app/brapp.h"
#include "document/doc.h"
#include "opmodel/box.h"
#include "opmodel/button.h"
#include "opmodel/opmenu.h"
#include "tests/support/testutil.h"

namespace {

struct BenchEnv {
    BenchEnv() { work = brtest::UseDocumentLibrary(tmp); }
    brtest::TempDir tmp;
    std::string work;
};

BenchEnv& Env()
{
    static BenchEnv env;
    return env;
}

// A document of n boxes in chains noise -> mix -> surface, every input
// of the chain connected.
void Build(CBrDoc& doc, int n)
{
    const char* ops[] = {"noise", "mix", "surface"};
    COpBox* prev = nullptr;
    for (int i = 0; i < n; ++i) {
        auto* box = new COpBox;
        box->LoadDefinition(ops[i % 3]);
        box->m_wid = i + 1;
        box->m_xyPos = {static_cast<float>(i % 40) * 90.0f, static_cast<float>(i / 40) * 70.0f};
        doc.m_boxes.push_back(box);
        if (prev && i % 3 != 0 && !prev->m_outputs.empty() && !box->m_inputs.empty())
            prev->m_outputs[0]->Connect(box->m_inputs[0]);
        prev = box;
    }
}

// The saved file of an n-box document, made once per size.
std::string SavedFile(int n)
{
    std::string path = Env().tmp.Path() + "/doc" + std::to_string(n) + ".brd";
    if (!brtest::Exists(path)) {
        CBrDoc doc;
        Build(doc, n);
        doc.OnSaveDocument(path);
    }
    return path;
}

void PerBox(benchmark::State& state, int n)
{
    state.counters["per_box"] =
        benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_SaveDocument(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::string path = SavedFile(n);
    CBrDoc doc;
    doc.OnOpenDocument(path);
    std::string out = Env().tmp.Path() + "/save" + std::to_string(n) + ".brd";
    for (auto _ : state)
        benchmark::DoNotOptimize(doc.OnSaveDocument(out));
    PerBox(state, n);
}
BENCHMARK(BM_SaveDocument)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadDocument(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::string path = SavedFile(n);
    for (auto _ : state) {
        CBrDoc doc;
        benchmark::DoNotOptimize(doc.OnOpenDocument(path));
    }
    PerBox(state, n);
}
BENCHMARK(BM_LoadDocument)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadDocument)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// One preprocessing run through the library's wrapper, nothing read.
void BM_BarePreprocessRun(benchmark::State& state)
{
    Env();
    const std::string lib = CBrApp::m_libPath;
    const std::string cmd = "perl " + lib + "/bin/tether.pl - " + CBrApp::m_workDir + "/boxdef.tmp " +
                            CBrApp::m_workDir + "/errors.txt " + lib + "/bin/dorn " + lib + "/menu/0100.noise";
    for (auto _ : state) {
        ProcessInfo info;
        theApp.RunCommand(cmd, true, SW_HIDE, &info);
        benchmark::DoNotOptimize(info.WaitExitCode());
    }
}
BENCHMARK(BM_BarePreprocessRun)->Unit(benchmark::kMillisecond)->UseRealTime();

// Loading one box, definition and all: what a document pays per box.
void BM_LoadOneDefinition(benchmark::State& state)
{
    Env();
    for (auto _ : state) {
        COpBox box;
        benchmark::DoNotOptimize(box.LoadDefinition("surface"));
    }
}
BENCHMARK(BM_LoadOneDefinition)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- The shipped library ----

double g_perlSeconds = 0;

// One start of `perl -e 1`: the floor of anything that runs a perl tool.
void BM_PerlStart(benchmark::State& state)
{
    Env();
    auto start = std::chrono::steady_clock::now();
    long runs = 0;
    for (auto _ : state) {
        ProcessInfo info;
        if (!theApp.RunCommand("perl -e 1", true, SW_HIDE, &info) || info.WaitExitCode() != 0) {
            state.SkipWithError("perl -e 1 did not run");
            return;
        }
        ++runs;
    }
    g_perlSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs;
}
BENCHMARK(BM_PerlStart)->Iterations(100)->Unit(benchmark::kMillisecond)->UseRealTime();

struct DudiEnv {
    DudiEnv()
    {
        brtest::LoadLibrary(brtest::InstallDir(), "dudi");
        work = brtest::UseWorkDir(tmp);
    }
    brtest::TempDir tmp;
    std::string work;
};

DudiEnv& Dudi()
{
    static DudiEnv env;
    return env;
}

// A document of n boxes of the shipped operators, in chains
// noise -> mix -> surface, saved once per size.
std::string DudiFile(int n)
{
    DudiEnv& env = Dudi();
    std::string path = env.tmp.Path() + "/dudi" + std::to_string(n) + ".brd";
    if (!brtest::Exists(path)) {
        CBrDoc doc;
        Build(doc, n);
        doc.OnSaveDocument(path);
    }
    return path;
}

void BM_LoadDocumentDudi(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::string path = DudiFile(n);
    // Every load is followed by perl starts (one per ten boxes, at least
    // five), timed apart, so the floor is measured over the same moments of
    // a machine whose load may change: per_box_ratio_to_perl_e_1_paired.
    const int perlRuns = n / 10 > 5 ? n / 10 : 5;
    double loads = 0;
    double perls = 0;
    long runs = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        CBrDoc doc;
        if (!doc.OnOpenDocument(path) || static_cast<int>(doc.m_boxes.size()) != n) {
            state.SkipWithError(("the document did not load: " + theApp.GetAlertText()).c_str());
            return;
        }
        auto t1 = std::chrono::steady_clock::now();
        state.PauseTiming();
        for (int k = 0; k < perlRuns; ++k) {
            ProcessInfo info;
            theApp.RunCommand("perl -e 1", true, SW_HIDE, &info);
            info.WaitExitCode();
        }
        auto t2 = std::chrono::steady_clock::now();
        state.ResumeTiming();
        loads += std::chrono::duration<double>(t1 - t0).count();
        perls += std::chrono::duration<double>(t2 - t1).count();
        ++runs;
    }
    const double perBox = loads / runs / n;
    state.counters["ms_per_box"] = perBox * 1e3;
    if (g_perlSeconds > 0)
        state.counters["per_box_ratio_to_perl_e_1"] = perBox / g_perlSeconds;
    if (perls > 0)
        state.counters["per_box_ratio_to_perl_e_1_paired"] = perBox / (perls / (runs * perlRuns));
}
BENCHMARK(BM_LoadDocumentDudi)->Arg(10)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadDocumentDudi)->Arg(100)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadDocumentDudi)->Arg(500)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
