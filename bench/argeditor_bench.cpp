// Argument Editor rebuilds: every selection change rebuilds the rows, so a
// document with many free inputs must stay quick. Rows built from nothing
// and a rebuild reusing every row, at 250, 1,000 and 4,000 free inputs;
// items per second is rows per second, so a flat rate means linear cost.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <memory>
#include <vector>

#include "args/argeditor.h"
#include "bench/benchapp.h"
#include "opmodel/box.h"
#include "opmodel/button.h"
#include "platform/gui/framework.h"
#include "tests/support/testutil.h"

namespace {

QApplication* App()
{
    return brbench::BenchApp("bench_argeditor", brbench::kOffscreenWithoutDisplay | brbench::kScratchConfig);
}

// Boxes of five free inputs each, `inputs` in all.
struct Scene {
    explicit Scene(int inputs)
    {
        for (int i = 0; i < inputs / 5; ++i) {
            auto box = std::make_unique<COpBox>();
            box->m_name = "box";
            box->m_wid = i + 1;
            for (int k = 0; k < 5; ++k) {
                auto* b = new COpButton(box.get());
                b->m_kind = COpButton::kindInput;
                b->m_name = "in" + std::to_string(k);
                box->m_inputs.push_back(b);
            }
            list.push_back(box.get());
            boxes.push_back(std::move(box));
        }
        editor.resize(700, 200);
        // Rows are made for a shown window only.
        editor.show();
    }
    bool appReady = (App(), true);   // before the editor widget
    std::vector<std::unique_ptr<COpBox>> boxes;
    std::vector<COpBox*> list;
    CArgumentEditor editor;
};

void BM_ArgumentEditorFirstBuild(benchmark::State& state)
{
    Scene s(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        s.editor.RebuildRows({});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
        s.editor.RebuildRows(s.list);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.editor.m_rows.size()));
}
BENCHMARK(BM_ArgumentEditorFirstBuild)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

void BM_ArgumentEditorReuseRebuild(benchmark::State& state)
{
    Scene s(static_cast<int>(state.range(0)));
    s.editor.RebuildRows(s.list);
    for (auto _ : state)
        s.editor.RebuildRows(s.list);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.editor.m_rows.size()));
}
BENCHMARK(BM_ArgumentEditorReuseRebuild)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

} // namespace
