// Loading a box definition: every load runs the library's stream wrapper and
// preprocessor through perl before the reader sees the text, so the cost of
// starting perl is the floor. The benchmarks load one definition 200 times
// and start `perl -e 1` 200 times; the report gives the ratio of the two.
// Each load is paired with one `perl -e 1` start right after it, and the
// ratio ratio_to_perl_e_1_paired sums both over the same moments, so that a
// machine whose load changes during the run still gives a fair ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "app/brapp.h"
#include "opmodel/box.h"
#include "opmodel/opmenu.h"
#include "tests/support/testutil.h"

namespace {

const char kDefinition[] =
    "iconimg icons/mix.rgb\n"
    "size 60 40\n"
    "color 0.4 0.5 0.6\n"
    "boxhelp {\n"
    "Mixes two colours by an amount.\n"
    "}\n"
    "input a {\n"
    "  help {\n"
    "  The first colour.\n"
    "  }\n"
    "  rgb { 1 0 0 \"color(%g, %g, %g)\" }\n"
    "  float { 1 0 1 0 %g }\n"
    "}\n"
    "input b { rgb { 0 0 1 \"color(%g, %g, %g)\" } float { 0 0 1 0 %g } }\n"
    "input amount { float { 0.5 0 1 0 %g } }\n"
    "vinput extra { vinstances 3 vargseparator \", \" string { value x format %s } }\n"
    "output out { rgb out float out }\n"
    "defs { castlock.add a b castlock.add a out maxinstances 0 }\n"
    "codegen.main-body append\n"
    "$out = mix($a, $b, $amount);\n"
    "<<EOT>>\n";

constexpr int kRuns = 200;

struct Setup {
    brtest::TempDir tmp;
    std::string libPath;
    bool ok = false;

    explicit Setup(const std::string& lib)
    {
        brtest::ResetApp();
        brtest::UseWorkDir(tmp);
        CBrApp::m_libPath = lib;
        tmp.Write("menu/0100.mix", kDefinition);
        theOpMenu.Clear();
        theOpMenu.AddDirectory(tmp.Path() + "/menu");
        ok = brtest::Exists(lib + "/bin/tether.pl") && brtest::Exists(lib + "/bin/dorn");
    }
    ~Setup() { theOpMenu.Clear(); }
};

double g_perlSeconds = 0;

void BM_PerlStart(benchmark::State& state)
{
    brtest::ResetApp();
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        ProcessInfo info;
        if (!theApp.RunCommand("perl -e 1", true, SW_HIDE, &info) || info.WaitExitCode() != 0) {
            state.SkipWithError("perl -e 1 did not run");
            return;
        }
    }
    g_perlSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void LoadDefinitions(benchmark::State& state, const std::string& lib)
{
    Setup setup(lib);
    if (!setup.ok) {
        state.SkipWithError(("no wrapper and preprocessor in " + lib).c_str());
        return;
    }
    auto start = std::chrono::steady_clock::now();
    double loads = 0;
    double perls = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        COpBox box;
        if (!box.LoadDefinition("mix")) {
            state.SkipWithError(theApp.GetAlertText().c_str());
            return;
        }
        benchmark::DoNotOptimize(box.m_inputs.size());
        auto t1 = std::chrono::steady_clock::now();
        state.PauseTiming();
        ProcessInfo info;
        theApp.RunCommand("perl -e 1", true, SW_HIDE, &info);
        info.WaitExitCode();
        auto t2 = std::chrono::steady_clock::now();
        state.ResumeTiming();
        loads += std::chrono::duration<double>(t1 - t0).count();
        perls += std::chrono::duration<double>(t2 - t1).count();
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() - perls;
    if (g_perlSeconds > 0)
        state.counters["ratio_to_perl_e_1"] = seconds / g_perlSeconds;
    if (perls > 0)
        state.counters["ratio_to_perl_e_1_paired"] = loads / perls;
}

// The shipped library's own wrapper and preprocessor.
void BM_LoadDefinitionDudi(benchmark::State& state)
{
    LoadDefinitions(state, brtest::InstallDir() + "/dudi");
}

// The tests' stand-in tools, which only copy the definition.
void BM_LoadDefinitionCopyTools(benchmark::State& state)
{
    LoadDefinitions(state, brtest::Fixture("boxdef/lib"));
}

BENCHMARK(BM_PerlStart)->Iterations(kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadDefinitionDudi)->Iterations(kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadDefinitionCopyTools)->Iterations(kRuns)->Unit(benchmark::kMillisecond);

} // namespace
