// The desk view in the main window: the sample document laid out and listed,
// the scroll bars, the background read back, the font lists, text widths
// before the first show and icon warnings once per operator.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QOpenGLContext>
#include <QScrollBar>

#include <GL/gl.h>

#include <cmath>

#include "app/brapp.h"
#include "desk/opdesk.h"
#include "desk/sgiimage.h"
#include "document/doc.h"
#include "mainwnd/mainfrm.h"
#include "mainwnd/toolwnds.h"
#include "opmodel/box.h"
#include "platform/gui/framework.h"
#include "tests/gui/guitest.h"

using guitest::Install;
using guitest::Program;
using guitest::WaitFor;

namespace {

// Counts non-overlapping matches, because each search resumes just past the end of the previous
// one; for example "aaaa" holds "aa" twice here, not three times.
int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

// The bar shows min ... max(min, max - page + 1) with the page as its step.
void ExpectBar(QScrollBar* bar, const DeskScroll& s)
{
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->minimum(), s.min);
    EXPECT_EQ(bar->maximum(), std::max(s.min, s.max - s.page + 1));
    EXPECT_EQ(bar->pageStep(), s.page);
    // The bar's range can be narrower than the document's, so the position shown is the clamped
    // one; for example min 0, max 100 and page 30 give a maximum of 71, so a pos of 90 shows as
    // 71.
    EXPECT_EQ(bar->value(), std::clamp(s.pos, bar->minimum(), bar->maximum()));
}

TEST(Desk, OpensTheSampleWithBoxesIdsFinderAndScrollBars)
{
    Install inst;
    Program prog(inst.root, "lib", {inst.sample}, inst.tmp, inst.home);
    ASSERT_TRUE(prog.started);
    CMainFrame* f = prog.Frame();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f, 30000));
    COpDesk* desk = f->GetOpDesk();
    CBrDoc* doc = theApp.GetActiveDoc();
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(desk->GetBrDoc(), doc);
    // The sample holds exactly four boxes; the ids and finder names checked below depend on that.
    ASSERT_EQ(doc->m_boxes.size(), 4u);

    // Every box centred on its stored position.
    for (COpBox* box : doc->m_boxes) {
        SCOPED_TRACE(box->GetTitleWid());
        EXPECT_GT(box->m_width, 0);
        // Horizontally the box's centre is deskX plus half its width; vertically the title height
        // counts as part of the box, so the centre lies over body and title together.
        EXPECT_NEAR(box->m_deskX + box->m_width / 2, box->m_xyPos.x, 1e-3);
        EXPECT_NEAR(box->m_deskY + (box->m_height + box->m_titleHeight) / 2, box->m_xyPos.y, 1e-3);
    }
    EXPECT_EQ(desk->m_usedIds, (std::list<int>{3, 5, 7, 12}));
    // Finder names join the box name and its id, and they are ordered as strings, which is why
    // noise_12 comes before noise_3.
    EXPECT_EQ(g_boxFinder->GetNames(), (std::vector<std::string>{"mix_5", "noise_12", "noise_3", "surface_7"}));
    EXPECT_EQ(g_boxFinder->GetCurrentName(), "");

    // Scroll bars follow the document's view.
    ASSERT_TRUE(WaitFor([&] { return desk->ClientWidth() > 0 && desk->ClientHeight() > 0; }));
    const qreal dpr = desk->GetGLWidget()->devicePixelRatioF();
    // ClientWidth is in device pixels: the widget's logical width times the pixel ratio, rounded,
    // so 500 logical pixels at 1.25 give 625.
    EXPECT_EQ(desk->ClientWidth(), std::lround(desk->GetGLWidget()->width() * dpr));
    DeskScroll h, v;
    ASSERT_TRUE(desk->ComputeScrollBars(h, v));
    // The bars that were computed again match the desk's stored m_hScroll and m_vScroll, so the
    // visible bars come from that same computation.
    EXPECT_EQ(h.min, desk->m_hScroll.min);
    EXPECT_EQ(v.pos, desk->m_vScroll.pos);
    ExpectBar(desk->HorizontalBar(), h);
    ExpectBar(desk->VerticalBar(), v);
    // The visible rectangle's left edge is -offsetX / zoom = -10 / 1.5.
    EXPECT_EQ(h.pos, static_cast<int>(-10 / 1.5f));
    // The page is the client width in desk units, truncated; for example 601 pixels at zoom 1.5
    // give 400, from 400.67.
    EXPECT_EQ(h.page, static_cast<int>(desk->ClientWidth() / 1.5f));

    // The switch hides both bars; the desk then fills the pane.
    const int before = desk->GetGLWidget()->width();
    f->OnCommand(ID_SCROLL_BARS);
    EXPECT_EQ(desk->GetShowScrollBars(), 0);
    // Hiding the bars gives their space to the GL widget, so it must grow; turning them on again
    // must restore the exact earlier width.
    EXPECT_TRUE(WaitFor([&] { return desk->GetGLWidget()->width() > before; }));
    EXPECT_FALSE(desk->HorizontalBar()->isVisible());
    EXPECT_FALSE(desk->VerticalBar()->isVisible());
    f->OnCommand(ID_SCROLL_BARS);
    EXPECT_TRUE(desk->HorizontalBar()->isVisible());
    EXPECT_TRUE(WaitFor([&] { return desk->GetGLWidget()->width() == before; }));

    // A new document empties the finder and the ids.
    f->OnCommand(ID_FILE_NEW);
    EXPECT_TRUE(g_boxFinder->GetNames().empty());
    EXPECT_TRUE(desk->m_usedIds.empty());
}

// No document is opened here, so the framebuffer should show only the background colour.
TEST(Desk, ShowsTheBackgroundColourAndBuildsFontLists)
{
    Install inst;
    Program prog(inst.root, "lib", {}, inst.tmp, inst.home);
    ASSERT_TRUE(prog.started);
    CMainFrame* f = prog.Frame();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f, 30000));
    COpDesk* desk = f->GetOpDesk();
    CDeskGLWidget* gl = desk->GetGLWidget();
    ASSERT_TRUE(WaitFor([&] { return gl->isValid() && gl->width() > 0; }));
    ASSERT_NE(desk->m_hglrc, nullptr);

    const QImage img = gl->grabFramebuffer();
    ASSERT_FALSE(img.isNull());
    const float* bg = desk->m_settings.backgroundColor;
    for (auto [x, y] : {std::pair{0, 0}, std::pair{img.width() - 1, img.height() - 1},
                        std::pair{img.width() / 2, img.height() / 3}}) {
        const QColor c = img.pixelColor(x, y);
        EXPECT_NEAR(c.red(), bg[0] * 255, 2) << x << "," << y;
        EXPECT_NEAR(c.green(), bg[1] * 255, 2);
        EXPECT_NEAR(c.blue(), bg[2] * 255, 2);
    }

    // glIsList queries the current context, so the desk's context is made current first and
    // released afterwards.
    gl->makeCurrent();
    // Font display lists start at 1000, with 128 per font size and 'A' inside each block; 22 sizes
    // exist, and the missing 23rd block shows that there are no more.
    for (int i = 0; i < 22; ++i)
        EXPECT_TRUE(glIsList(static_cast<GLuint>(1000 + 128 * i + 'A'))) << i;
    EXPECT_FALSE(glIsList(1000 + 128 * 22 + 'A'));
    gl->doneCurrent();
}

// The desk is never shown, so no GL context exists; widths must come from QFontMetrics using the
// desk's own font.
TEST(Desk, MeasuresTextBeforeItIsShown)
{
    guitest::App();
    brtest::ResetApp();
    COpDesk desk;
    ASSERT_FALSE(desk.isVisible());
    ASSERT_EQ(desk.m_textMetrics.size(), 22u);
    const std::string text = "Noise_12 wgA";
    for (int index : {0, 3, 9, 21}) {
        // The width the desk's font gives the whole text.
        const QFont font = COpDesk::DeskFont(desk.m_settings.font, desk.m_fontSizes[index]);
        // Sizes are in points and are turned into pixels at 96 per 72, so 12 points give a pixel
        // size of 16.
        EXPECT_EQ(font.pixelSize(), std::lround(desk.m_fontSizes[index] * 96.0 / 72.0));
        QFontMetrics fm(font);
        // GetTextWidth measures with the size chosen by m_titleFont, so setting it selects the
        // entry that is checked.
        desk.m_titleFont = index;
        EXPECT_EQ(desk.GetTextWidth(text), fm.horizontalAdvance(Qs(text))) << index;
        EXPECT_EQ(desk.m_textMetrics[index].height, fm.height());
    }
}

TEST(Desk, OneBadIconOnTwoBoxesIsReportedOnce)
{
    Install inst;
    Program prog(inst.root, "lib", {}, inst.tmp, inst.home);
    ASSERT_TRUE(prog.started);
    CMainFrame* f = prog.Frame();
    COpDesk* desk = f->GetOpDesk();
    CBrDoc* doc = theApp.GetActiveDoc();
    ASSERT_NE(doc, nullptr);
    // Two boxes share one name and one missing icon; the path uses backslashes and is expected
    // back with slashes under the install root.
    for (int wid : {1, 2}) {
        auto* box = new COpBox;
        box->m_name = "ghost";
        box->m_wid = wid;
        box->m_iconImg = "icons\\ghost.sgi";
        doc->m_boxes.push_back(box);
    }
    std::string log;
    auto old = theApp.m_logSink;
    // The log sink is swapped for a capture and put back, so later tests log normally.
    theApp.m_logSink = [&](const std::string& t) { log += t; };
    desk->OnInitialUpdate();
    // A second layout must not repeat the warning, so each missing icon is reported once in all.
    desk->OnInitialUpdate();
    theApp.m_logSink = old;
    EXPECT_EQ(Count(log, "WARNING: " + inst.root + "/icons/ghost.sgi: unable to open file\r\n"), 1) << log;
    EXPECT_EQ(g_boxFinder->GetNames(), (std::vector<std::string>{"ghost_1", "ghost_2"}));
}

} // namespace
