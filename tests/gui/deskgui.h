#pragma once
// The desk in the main window, for tests that drive it with the mouse: the
// program started on the install sample, the desk at zoom 1 with its
// offsets at 200 so the sample's boxes are in view, boxes found by title
// and desk points turned into the GL child's widget points.
#include <QTest>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/brapp.h"
#include "desk/opdesk.h"
#include "document/doc.h"
#include "mainwnd/mainfrm.h"
#include "opmodel/box.h"
#include "tests/gui/guitest.h"

namespace guitest {

class DeskGuiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        prog = std::make_unique<Program>(inst.root, "lib", std::vector<std::string>{inst.sample}, inst.tmp, inst.home);
        ASSERT_TRUE(prog->started);
        f = prog->Frame();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(f, 30000));
        desk = f->GetOpDesk();
        gl = desk->GetGLWidget();
        doc = theApp.GetActiveDoc();
        ASSERT_NE(doc, nullptr);
        ASSERT_TRUE(WaitFor([&] { return desk->ClientHeight() > 0; }));
        // Zoom 1 with the sample's boxes in view.
        doc->m_zoomXYF[2] = 1.0f;
        doc->m_offsetXY[0] = 200;
        doc->m_offsetXY[1] = 200;
        desk->OnInitialUpdate();
    }
    void TearDown() override { prog.reset(); }

    COpBox* Find(const std::string& title) const
    {
        for (COpBox* b : doc->m_boxes)
            if (b->GetTitleWid() == title)
                return b;
        return nullptr;
    }
    // The widget point (logical pixels) of a desk point.
    QPoint At(float x, float y) const
    {
        const qreal dpr = gl->devicePixelRatioF();
        const float px = desk->OffsetX() + desk->Zoom() * x;
        const float py = desk->ClientHeight() - (desk->OffsetY() + desk->Zoom() * y);
        return QPoint(static_cast<int>(std::floor(px / dpr)), static_cast<int>(std::floor(py / dpr)));
    }

    Install inst;
    std::unique_ptr<Program> prog;
    CMainFrame* f = nullptr;
    COpDesk* desk = nullptr;
    CDeskGLWidget* gl = nullptr;
    CBrDoc* doc = nullptr;
};

} // namespace guitest
