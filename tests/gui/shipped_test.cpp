// The running program on the shipped library: the menu texts name the
// extensions of the document's shader type, the shipped samples open whole
// in the default window with their boxes apart and their titles readable,
// and desk texts are spaced as the desk's font spaces them at every size.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/brapp.h"
#include "app/cmdids.h"
#include "desk/opdesk.h"
#include "document/doc.h"
#include "mainwnd/mainfrm.h"
#include "mainwnd/optoolbar.h"
#include "mainwnd/toolwnds.h"
#include "opmodel/box.h"
#include "platform/gui/framework.h"
#include "platform/strutil.h"
#include "tests/gui/guitest.h"

namespace fs = std::filesystem;

namespace {

using guitest::WaitFor;
using Shipped = guitest::ShippedProgramTest;

std::string Sample(const std::string& name)
{
    return std::string(BRINDLE_BUILD_DIR) + "/dudi/samples/" + name;
}

// Opens a document as a dropped file; changes to the current one are dropped.
CBrDoc* Open(CMainFrame* f, const std::string& path)
{
    f->OnDropFiles({path});
    CBrDoc* doc = theApp.GetActiveDoc();
    return doc && doc->GetPathName() == path ? doc : nullptr;
}

// Paints the desk (which lays its boxes out) and returns the frame buffer.
QImage Paint(COpDesk* desk)
{
    desk->m_relayout = 1;
    return desk->GetGLWidget()->grabFramebuffer();
}

TEST_F(Shipped, MenuTextsNameTheExtensionsOfTheDocumentsShaderType)
{
    auto texts = [&] {
        return std::pair{Ss(m_frame->FindAction(ID_FILE_EXPORT_SHADER_INTERFACE)->text()),
                         Ss(m_frame->FindAction(ID_VIEW_SHADER_INTERFACE)->text())};
    };
    auto expect = [](const std::string& ext) {
        return std::pair{"Shader Interface (" + ext + ")", "View Shader Interface (" + ext + ")\tF11"};
    };
    // The marble sample is a surface shader.
    EXPECT_EQ(texts(), expect(".dsi"));
    EXPECT_EQ(Ss(m_frame->FindAction(ID_FILE_EXPORT_SHADER_SOURCE)->text()), "Shader Source (.dsl)");
    EXPECT_EQ(Ss(m_frame->FindAction(ID_VIEW_RENDER_INTERFACE)->text()), "View Render Interface (.rnd)\tF10");

    // The user picks another type on the operator toolbar.
    QComboBox* type = g_opToolBar->m_shaderTypeCombo;
    const int light = type->findText("light");
    ASSERT_GE(light, 0);
    type->setCurrentIndex(light);
    emit type->activated(light);
    EXPECT_EQ(m_doc->m_renderOptions["BRND_SHADER_TYPE"], "light");
    EXPECT_EQ(texts(), expect(".dli"));

    // A document of another type, opened.
    std::string text = brtest::ReadFile(m_sample);
    const std::string surface = "setenv BRND_SHADER_TYPE \"surface\"";
    ASSERT_NE(text.find(surface), std::string::npos);
    text.replace(text.find(surface), surface.size(), "setenv BRND_SHADER_TYPE \"volume\"");
    const std::string volume = m_scratch.root + "/volume.brd";
    brtest::WriteFile(volume, text);
    ASSERT_NE(Open(m_frame, volume), nullptr);
    EXPECT_EQ(texts(), expect(".dvi"));
}

TEST_F(Shipped, TheSamplesOpenWholeInTheDefaultWindowWithTheirBoxesApart)
{
    m_frame->resize(1000, 700);
    COpDesk* desk = m_frame->GetOpDesk();
    CDeskGLWidget* gl = desk->GetGLWidget();
    ASSERT_TRUE(WaitFor([&] {
        return desk->ClientWidth() == std::lround(gl->width() * gl->devicePixelRatioF()) &&
               desk->ClientHeight() == std::lround(gl->height() * gl->devicePixelRatioF()) && desk->ClientWidth() > 0;
    }, 30000));
    for (const char* name : {"marble.brd", "tiles.brd"}) {
        SCOPED_TRACE(name);
        CBrDoc* doc = Open(m_frame, Sample(name));
        ASSERT_NE(doc, nullptr);
        ASSERT_GE(doc->m_boxes.size(), 6u);
        Paint(desk);

        // Titles at 6 points or more.
        ASSERT_GE(desk->m_titleFont, 0);
        EXPECT_GE(desk->m_fontSizes[desk->m_titleFont], 6) << "zoom " << desk->Zoom();

        // Every box whole in view, and a clear gap between any two.
        const DeskRect view = desk->GetVisibleRect();
        const float gap = 8;
        std::vector<std::pair<std::string, DeskRect>> boxes;
        for (const COpBox* box : doc->m_boxes)
            boxes.push_back({box->GetTitleWid(), WholeBox(box)});
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const auto& [title, r] = boxes[i];
            EXPECT_TRUE(r.x >= view.x && r.y >= view.y && r.x + r.width <= view.x + view.width &&
                        r.y + r.height <= view.y + view.height)
                << title << " at " << r.x << "," << r.y << " " << r.width << "x" << r.height << " outside "
                << view.x << "," << view.y << " " << view.width << "x" << view.height;
            for (std::size_t j = i + 1; j < boxes.size(); ++j) {
                const DeskRect& s = boxes[j].second;
                const bool apart = r.x + r.width + gap <= s.x || s.x + s.width + gap <= r.x ||
                                   r.y + r.height + gap <= s.y || s.y + s.height + gap <= r.y;
                EXPECT_TRUE(apart) << title << " and " << boxes[j].first;
            }
        }
    }
}

// The pixels of a text: 1 where ink is, cut to the ink's bounding box.
struct Ink {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<std::string> rows;
};
template <class IsInk> Ink FindInk(const QRect& area, IsInk isInk)
{
    Ink ink;
    int x0 = INT32_MAX, y0 = INT32_MAX, x1 = -1, y1 = -1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (isInk(x, y)) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    if (x1 < 0)
        return ink;
    ink = Ink{x0, y0, x1 - x0 + 1, y1 - y0 + 1, {}};
    for (int y = y0; y <= y1; ++y) {
        std::string row;
        for (int x = x0; x <= x1; ++x)
            row += isInk(x, y) ? '#' : '.';
        ink.rows.push_back(row);
    }
    return ink;
}

TEST_F(Shipped, DeskTextsAreSpacedAsTheFontSpacesThemAtEverySize)
{
    COpDesk* desk = m_frame->GetOpDesk();
    CDeskGLWidget* gl = desk->GetGLWidget();
    ASSERT_TRUE(WaitFor([&] { return desk->ClientWidth() > 0; }, 30000));
    COpBox* box = nullptr;
    for (COpBox* b : m_doc->m_boxes)
        if (b->GetTitleWid() == "highlight_4")
            box = b;
    ASSERT_NE(box, nullptr);
    const std::string title = StrFormat("%s %d", box->GetTitle().c_str(), box->m_wid);

    for (int points = deskconst::kFirstFontPoints; points <= deskconst::kLastFontPoints; ++points) {
        SCOPED_TRACE("points " + std::to_string(points));
        m_doc->m_zoomXYF[2] = (points + 0.5f) / 6;
        desk->CenterOnPoint(box->m_xyPos.x, box->m_xyPos.y);
        const QImage img = Paint(desk);
        ASSERT_GE(desk->m_titleFont, 0);
        ASSERT_EQ(desk->m_fontSizes[desk->m_titleFont], points);

        // The layout measures the text as the font does.
        const QFont font = COpDesk::DeskFont(desk->m_settings.font, points);
        const int width = desk->TextWidth(title, desk->m_titleFont);
        EXPECT_EQ(width, QFontMetrics(font).horizontalAdvance(Qs(title)));

        // The font's own drawing of the whole text, pen at (pen, base).
        const int pen = 8, base = 80;
        QImage want(width + 2 * pen + 40, base + 40, QImage::Format_RGB32);
        want.fill(Qt::black);
        {
            QPainter p(&want);
            p.setFont(font);
            p.setPen(Qt::white);
            p.drawText(QPoint(pen, base), Qs(title));
        }
        const Ink expected =
            FindInk(want.rect(), [&](int x, int y) { return qRed(want.pixel(x, y)) > 127; });
        ASSERT_FALSE(expected.rows.empty());

        // The desk's drawing inside the title bar: black pixels.
        const float z = desk->Zoom();
        const DeskRect bar{box->m_deskX, box->m_deskY + box->m_height, box->m_width, box->m_titleHeight};
        const int left = static_cast<int>(std::floor(desk->OffsetX() + z * bar.x)) + 1;
        const int right = static_cast<int>(std::floor(desk->OffsetX() + z * (bar.x + bar.width))) - 1;
        const int bottom = static_cast<int>(std::floor(desk->OffsetY() + z * bar.y)) + 1;
        const int top = static_cast<int>(std::floor(desk->OffsetY() + z * (bar.y + bar.height))) - 1;
        const QRect area(QPoint(left, img.height() - 1 - top), QPoint(right, img.height() - 1 - bottom));
        ASSERT_TRUE(img.rect().contains(area));
        const Ink drawn = FindInk(area, [&](int x, int y) {
            const QRgb c = img.pixel(x, y);
            return qRed(c) <= 2 && qGreen(c) <= 2 && qBlue(c) <= 2;
        });
        EXPECT_EQ(drawn.rows, expected.rows) << title;

        // Centred in the bar by the measured width: the pen starts where
        // the bar's middle less half the width falls.
        const float penX = std::floor(desk->OffsetX() + z * (bar.x + (bar.width - width / z) / 2) + 0.375f);
        EXPECT_NEAR(drawn.left - penX, expected.left - pen, 1) << title;
    }
}

} // namespace
