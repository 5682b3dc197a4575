// Cost of drawing the desk, the frame a user waits for after every change:
// full frames (paint, present, glFinish) of a 1,024 x 768 desk, empty and
// with 100, 500 and 1,000 boxes of the shipped operators with connections,
// titles and icons, side by side in one run; and the frame after a zoom
// change, which lays every box out again. Run it under xvfb-run with Mesa's
// software renderer (LIBGL_ALWAYS_SOFTWARE=1).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

#include <GL/gl.h>

#include <cmath>
#include <QWindow>
#include <cstdlib>
#include <memory>

#include "app/brapp.h"
#include "bench/benchapp.h"
#include "desk/opdesk.h"
#include "document/doc.h"
#include "opmodel/box.h"
#include "opmodel/button.h"
#include "opmodel/opmenu.h"
#include "platform/gui/framework.h"
#include "tests/support/testutil.h"

namespace {

QApplication* App()
{
    return brbench::BenchApp("bench_desk", brbench::kScratchConfig);
}

// One box of every shipped operator, read once.
std::vector<std::unique_ptr<COpBox>>& Prototypes()
{
    static std::vector<std::unique_ptr<COpBox>> protos = [] {
        static brtest::TempDir work;
        brtest::UseWorkDir(work);
        brtest::LoadLibrary(brtest::InstallDir(), "dudi");
        std::vector<std::unique_ptr<COpBox>> out;
        for (const std::string& name : theOpMenu.m_names) {
            auto box = std::make_unique<COpBox>();
            if (box->LoadDefinition(name))
                out.push_back(std::move(box));
        }
        theApp.ClearAlert();
        return out;
    }();
    return protos;
}

// A desk of 1,024 x 768 pixels over `count` boxes on a grid at the spacing
// users leave between boxes (160 x 110 desk units, as many columns as rows),
// each fed by the box before it; the window shows the grid's lower-left
// part at zoom 1, the rest lies beyond it as in a large document.
struct DeskFixture {
    CBrDoc doc;
    std::unique_ptr<COpDesk> desk;

    explicit DeskFixture(int count)
    {
        App();
        auto& protos = Prototypes();
        const int cols = std::max(1, static_cast<int>(std::ceil(std::sqrt(count))));
        COpBox* last = nullptr;
        for (int i = 0; i < count && !protos.empty(); ++i) {
            auto* box = new COpBox(*protos[i % protos.size()]);
            box->m_wid = i + 1;
            box->m_xyPos = {80 + (i % cols) * 160.0f, 60 + (i / cols) * 110.0f};
            if (last && !last->m_outputs.empty() && !box->m_inputs.empty())
                last->m_outputs[0]->Connect(box->m_inputs[0]);
            last = box;
            doc.m_boxes.push_back(box);
        }
        doc.m_showIconImages = 1;
        doc.m_lineType = 1;
        doc.m_offsetXY[0] = doc.m_offsetXY[1] = 0;
        doc.m_zoomXYF[2] = 1.0f;
        desk = std::make_unique<COpDesk>();
        desk->m_showScrollBars = 0;
        desk->SetDocument(&doc);
        desk->OnInitialUpdate();
        desk->resize(1024, 768);
        desk->show();
        QElapsedTimer wait;
        wait.start();
        auto exposed = [&] {
            return desk->GetGLWidget()->isValid() && desk->windowHandle() && desk->windowHandle()->isExposed();
        };
        while (!exposed() && wait.elapsed() < 10000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        Frame();
    }
    ~DeskFixture() { desk.reset(); }

    void Frame()
    {
        CDeskGLWidget* gl = desk->GetGLWidget();
        // Painted and presented through Qt's own update cycle.
        gl->update();
        QApplication::sendPostedEvents();
        QApplication::processEvents();
        gl->makeCurrent();
        glFinish();
        gl->doneCurrent();
    }
};

void BM_DeskFrame(benchmark::State& state)
{
    DeskFixture f(static_cast<int>(state.range(0)));
    for (auto _ : state)
        f.Frame();
    state.counters["boxes"] = static_cast<double>(f.doc.m_boxes.size());
}
BENCHMARK(BM_DeskFrame)->Arg(0)->Arg(100)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The drawing alone, into the desk's frame buffer, without Qt's presenting.
void BM_DeskDrawOnly(benchmark::State& state)
{
    DeskFixture f(static_cast<int>(state.range(0)));
    f.doc.m_showIconImages = static_cast<int>(state.range(1));
    CDeskGLWidget* gl = f.desk->GetGLWidget();
    gl->makeCurrent();
    for (auto _ : state) {
        f.desk->OnDraw();
        glFinish();
    }
    gl->doneCurrent();
}
BENCHMARK(BM_DeskDrawOnly)->Args({0, 1})->Args({500, 1})->Args({1000, 1})->Args({1000, 0})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DeskFrameAfterZoom(benchmark::State& state)
{
    DeskFixture f(static_cast<int>(state.range(0)));
    bool flip = false;
    for (auto _ : state) {
        // A zoom change: every box is laid out again at this frame.
        f.doc.m_zoomXYF[2] = flip ? 1.0f : 1.001f;
        flip = !flip;
        f.Frame();
    }
}
BENCHMARK(BM_DeskFrameAfterZoom)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
