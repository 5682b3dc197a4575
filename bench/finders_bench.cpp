// The finder windows' list work at growing sizes: the Box Finder taking up
// the boxes of a document one by one (each in sorted place), and the Menu
// Finder refilled from an operator menu of that many names.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench/benchapp.h"
#include "mainwnd/boxfinder.h"
#include "mainwnd/menufinder.h"
#include "opmodel/opmenu.h"
#include "platform/gui/framework.h"
#include "platform/strutil.h"
#include "tests/support/testutil.h"

namespace {

QApplication* App()
{
    return brbench::BenchApp("bench_finders", brbench::kOffscreenWithoutDisplay | brbench::kScratchConfig);
}

// Box titles as a desk holds them: a few operator names, many instances,
// in the order the boxes were made.
std::vector<std::string> BoxTitles(int n)
{
    static const char* const ops[] = {"noise", "Mix", "surface", "texture", "diffuse", "highlight", "add"};
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i)
        out.push_back(StrFormat("%s_%d", ops[(i * 5) % 7], i + 1));
    return out;
}

void BM_BoxFinderFill(benchmark::State& state)
{
    App();
    CBoxFinder finder;
    const std::vector<std::string> titles = BoxTitles(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        finder.Reset();
        for (const std::string& t : titles)
            finder.AddName(t);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BoxFinderFill)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

void BM_MenuFinderRefill(benchmark::State& state)
{
    App();
    CMenuFinder finder;
    const std::vector<std::string> saved = theOpMenu.m_names;
    theOpMenu.m_names.clear();
    for (int i = 0; i < state.range(0); ++i)
        theOpMenu.m_names.push_back(StrFormat("%c%s%d", 'a' + (i * 7) % 26, (i % 3) ? "op" : "Op", i));
    for (auto _ : state)
        finder.Refill();
    theOpMenu.m_names = saved;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MenuFinderRefill)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

} // namespace
