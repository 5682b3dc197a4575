// What the desk draws, read back from its frame buffer at places computed
// from the layout code and the pixel mapping: background, lock stipple,
// bevels, selection frames, overlap, connections, marks, icons, wallpaper,
// floating boxes, lit buttons, copy arrows, stale entries and titles.
#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <memory>

#include "app/brapp.h"
#include "desk/opdesk.h"
#include "desk/sgiimage.h"
#include "document/doc.h"
#include "opmodel/box.h"
#include "opmodel/button.h"
#include "opmodel/cast.h"
#include "tests/desk/sgiwriter.h"
#include "tests/gui/guitest.h"
#include "tests/support/deskbutton.h"

namespace {

// An expected colour in bytes from 0 to 255.
struct Rgb {
    int r, g, b;
};
// Clamps each channel to 0..1, then rounds v*255; for example 0.2 gives 51 and 0.65 gives 166
// (from 165.75).
Rgb Bytes(float r, float g, float b)
{
    auto c = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    return Rgb{c(r), c(g), c(b)};
}
// A per-channel tolerance, 2 by default, covers the rounding of floats to framebuffer bytes.
bool Near(const QColor& c, Rgb e, int tol = 2)
{
    return std::abs(c.red() - e.r) <= tol && std::abs(c.green() - e.g) <= tol && std::abs(c.blue() - e.b) <= tol;
}
// Formats a colour for failure messages.
std::string Str(const QColor& c)
{
    return "(" + std::to_string(c.red()) + "," + std::to_string(c.green()) + "," + std::to_string(c.blue()) + ")";
}

// The first, fourth, fifth, sixth and seventh constants match the settings written in SetUp;
// kLight, kDark and kLitButton are not set there, so they depend on the values left by ResetApp.
const Rgb kBg = Bytes(0.2f, 0.4f, 0.6f);
const Rgb kLight = Bytes(0.75f, 0.70f, 0.65f);
const Rgb kDark = Bytes(0.25f, 0.30f, 0.30f);
const Rgb kSelected = Bytes(1, 0, 1);
const Rgb kConnect = Bytes(0, 0, 1);
const Rgb kStipple = Bytes(1, 0.5f, 0);
const Rgb kSelConnect = Bytes(0, 1, 0);
const Rgb kLitButton = Bytes(1, 1, 0.7f);

// Each test gets a fresh 400 x 300 desk with its own document, so a change made by one test never
// carries into the next.
class DeskDraw : public ::testing::Test {
protected:
    void SetUp() override
    {
        guitest::App();
        brtest::ResetApp();
        auto& s = theApp.m_settings;
        // The colours are written before the desk is created and given the document, so the
        // constants above describe what it draws.
        s["desk.backgroundcolor"] = "0.2 0.4 0.6";
        s["box.selectedcolor"] = "1 0 1";
        s["desk.connectcolor"] = "0 0 1";
        s["desk.stipplelinecolor"] = "1 0.5 0";
        s["desk.selectedconnectcolor"] = "0 1 0";
        doc = new CBrDoc;
        // A zero offset and zoom 1 make a desk point map to the same pixel until a test changes
        // them.
        doc->m_offsetXY[0] = doc->m_offsetXY[1] = 0;
        doc->m_zoomXYF[2] = 1;
        desk = std::make_unique<COpDesk>();
        // Without scroll bars the GL widget fills the whole window, which is why grabbed images
        // are 400 wide.
        desk->m_showScrollBars = 0;
        desk->SetDocument(doc);
        desk->resize(400, 300);
        desk->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(desk.get(), 30000));
    }
    void TearDown() override
    {
        // The desk is destroyed before the document it was given.
        desk.reset();
        delete doc;
        brtest::ResetApp();
    }

    // Ids follow the order of adding (1, 2, 3 and so on), and byte colours become floats so that
    // drawn pixels come back equal. Buttons are numbered across both kinds, so with one input and
    // one output the output is named o1; each button gets one cast of the given type.
    COpBox* AddBox(const std::string& name, float x, float y, Rgb color, int nIn = 0, int nOut = 0,
                   const char* cast = "float")
    {
        auto* box = new COpBox;
        box->m_name = name;
        box->m_wid = static_cast<int>(doc->m_boxes.size()) + 1;
        box->m_xyPos = {x, y};
        box->m_color = {color.r / 255.0f, color.g / 255.0f, color.b / 255.0f};
        for (int i = 0; i < nIn + nOut; ++i)
            brtest::AddButton(box, i < nIn ? COpButton::kindInput : COpButton::kindOutput,
                              (i < nIn ? "i" : "o") + std::to_string(i))
                ->m_casts.push_back(COpCast::Create(cast));
        doc->m_boxes.push_back(box);
        return box;
    }

    // Lays out (as a new document) and reads the frame back.
    void Take() { desk->OnInitialUpdate(); }
    // Renders the current state without laying out again; tests change fields and grab again, and
    // they call Take only when geometry must change.
    void Grab() { img = desk->GetGLWidget()->grabFramebuffer(); }

    // The pixel that shows desk point (x, y).
    QColor At(float x, float y) const
    {
        // This uses the desk's own mapping: pixel = floor(offset + zoom*x + 0.375), so zoom 2 with
        // x at 50.3 gives floor(100.975) = 100. Image rows run from the top, while GL rows run
        // from the bottom, hence the flip.
        const float z = desk->Zoom();
        const int px = static_cast<int>(std::floor(desk->OffsetX() + z * x + 0.375f));
        const int py = static_cast<int>(std::floor(desk->OffsetY() + z * y + 0.375f));
        return img.pixelColor(px, img.height() - 1 - py);
    }
    // pyFromBottom counts rows from the bottom, as GL does.
    QColor Pixel(int px, int pyFromBottom) const { return img.pixelColor(px, img.height() - 1 - pyFromBottom); }

    // Body and title together; y grows upward, so the title sits above the body.
    static DeskRect Whole(const COpBox* b) { return DeskRect{b->m_deskX, b->m_deskY, b->m_width, b->m_height + b->m_titleHeight}; }

    CBrDoc* doc = nullptr;
    std::unique_ptr<COpDesk> desk;
    QImage img;
};

TEST_F(DeskDraw, EmptyDeskAndTheLockStipple)
{
    Take();
    Grab();
    ASSERT_EQ(img.width(), 400);
    // Sampling a grid of 41 by 37 pixels checks the whole window without reading every pixel.
    for (int y = 0; y < 300; y += 37)
        for (int x = 0; x < 400; x += 41)
            ASSERT_TRUE(Near(img.pixelColor(x, y), kBg)) << x << "," << y << Str(img.pixelColor(x, y));

    // With the lock on, alternate pixels dim each channel by 0.2. The phase may differ from row to
    // row, so each row takes its phase from its first pixel and then expects strict alternation.
    doc->m_lock = 1;
    Grab();
    const Rgb dim = Bytes(0.0f, 0.2f, 0.4f);
    for (int y : {10, 11, 150}) {
        const bool firstDim = Near(Pixel(100, y), dim);
        for (int x = 100; x < 110; ++x) {
            const bool dimHere = (x - 100) % 2 == 0 ? firstDim : !firstDim;
            EXPECT_TRUE(Near(Pixel(x, y), dimHere ? dim : kBg)) << x << "," << y << Str(Pixel(x, y));
        }
    }
}

TEST_F(DeskDraw, BoxBevelsAndASelectionFrameOfConstantWidth)
{
    const Rgb color{204, 51, 51};
    COpBox* box = AddBox("plain", 100, 100, color);
    box->m_size = {120, 80};
    for (float zoom : {1.0f, 2.0f}) {
        SCOPED_TRACE(zoom);
        doc->m_zoomXYF[2] = zoom;
        // The box is deselected before each layout, because the previous zoom left it selected.
        box->m_selected = 0;
        Take();
        Grab();
        const DeskRect icon = box->GetIconRect();
        const float cx = icon.x + icon.width / 2;
        EXPECT_TRUE(Near(At(cx, icon.y + icon.height / 2), color)) << Str(At(cx, icon.y + icon.height / 2));
        // Since y grows upward, the top row of the icon is light and the bottom row is dark.
        EXPECT_TRUE(Near(At(cx, icon.y + icon.height - 1), kLight)) << Str(At(cx, icon.y + icon.height - 1));
        EXPECT_TRUE(Near(At(cx, icon.y + 1), kDark)) << Str(At(cx, icon.y + 1));
        EXPECT_TRUE(Near(At(box->m_deskX - 5, icon.y + 10), kBg));

        box->m_selected = 1;
        Grab();
        // Left of the box at mid-height: exactly box.selectedlinewidth pixels.
        const DeskRect w = Whole(box);
        // Pixel rows and columns use the At mapping with zero offset.
        const int row = static_cast<int>(std::floor(zoom * (w.y + w.height / 2) + 0.375f));
        const int edge = static_cast<int>(std::floor(zoom * w.x + 0.375f));
        int frame = 0;
        for (int x = edge - 8; x < edge; ++x)
            frame += Near(Pixel(x, row), kSelected);
        // The frame is 3 pixels wide at both zooms, and the pixel 4 left of the edge is
        // background, so the frame hugs the box and does not scale.
        EXPECT_EQ(frame, 3);
        EXPECT_TRUE(Near(Pixel(edge - 4, row), kBg));
        const int top = static_cast<int>(std::floor(zoom * (w.y + w.height) + 0.375f));
        int above = 0;
        for (int y = top; y < top + 8; ++y)
            above += Near(Pixel(edge + 20, y), kSelected);
        EXPECT_EQ(above, 3);
    }
}

TEST_F(DeskDraw, TheFrontBoxCoversTheOther)
{
    const Rgb red{200, 40, 40}, green{40, 200, 40};
    COpBox* a = AddBox("a", 100, 100, red);
    COpBox* b = AddBox("b", 130, 110, green);
    a->m_size = b->m_size = {120, 80};
    Take();
    const DeskRect ia = a->GetIconRect(), ib = b->GetIconRect();
    const float x = (std::max(ia.x, ib.x) + std::min(ia.x + ia.width, ib.x + ib.width)) / 2;
    const float y = (std::max(ia.y, ib.y) + std::min(ia.y + ia.height, ib.y + ib.height)) / 2;
    // The box added first is the one hit at the overlap and is drawn over the other;
    // BringToFront(b) must reverse both.
    ASSERT_EQ(desk->BoxAt(x, y), a);
    Grab();
    EXPECT_TRUE(Near(At(x, y), red)) << Str(At(x, y));
    desk->BringToFront(b);
    Grab();
    EXPECT_TRUE(Near(At(x, y), green)) << Str(At(x, y));
}

TEST_F(DeskDraw, ConnectionsStippledSelectedAndOverOrUnderBoxes)
{
    const Rgb grey{150, 150, 150};
    COpBox* src = AddBox("src", 60, 150, grey, 0, 1, "float");
    COpBox* dst = AddBox("dst", 330, 150, grey, 1, 0, "rgb");
    src->m_outputs[0]->Connect(dst->m_inputs[0]);
    Take();
    const DeskPoint a = desk->GetButtonAnchor(src->m_outputs[0]);
    const DeskPoint e = desk->GetButtonAnchor(dst->m_inputs[0]);
    // Both boxes sit at y 150 with one button each, so the anchors share a row and a horizontal
    // scan follows the line.
    ASSERT_FLOAT_EQ(a.y, e.y);
    Grab();
    int stipple = 0, gaps = 0, other = 0;
    // Six units are skipped at each end to stay clear of the buttons. Every pixel between must be
    // either stipple or gap, with more than 20 of each.
    for (float x = a.x + 6; x < e.x - 6; x += 1) {
        const QColor c = At(x, a.y);
        stipple += Near(c, kStipple);
        gaps += Near(c, kBg);
        other += !Near(c, kStipple) && !Near(c, kBg);
    }
    EXPECT_GT(stipple, 20);
    EXPECT_GT(gaps, 20);
    EXPECT_EQ(other, 0);

    // Selecting the connection (keyed by its input button) turns the whole line into the selected
    // colour, sampled every 7 units.
    desk->m_selectedConnects.insert(dst->m_inputs[0]);
    Grab();
    for (float x = a.x + 6; x < e.x - 6; x += 7)
        EXPECT_TRUE(Near(At(x, a.y), kSelConnect)) << x << Str(At(x, a.y));

    // A box in the line's way: covered unless lines are drawn over boxes.
    desk->m_selectedConnects.clear();
    const Rgb blocker{90, 30, 120};
    COpBox* mid = AddBox("mid", 200, 150, blocker);
    // The input's cast is renamed to float to match the output, and the line over the box is then
    // expected in the plain connect colour, not the stipple.
    dst->m_inputs[0]->m_casts[0]->m_name = "float";
    Take();
    const DeskRect icon = mid->GetIconRect();
    // mid lies at x 200, between the two ends at 60 and 330, so its icon crosses the line's row.
    ASSERT_TRUE(icon.Contains(icon.x + icon.width / 2, a.y));
    doc->m_drawLinesOverBoxes = 0;
    Grab();
    EXPECT_TRUE(Near(At(icon.x + icon.width / 2, a.y), blocker));
    doc->m_drawLinesOverBoxes = 1;
    Grab();
    EXPECT_TRUE(Near(At(icon.x + icon.width / 2, a.y), kConnect)) << Str(At(icon.x + icon.width / 2, a.y));
}

TEST_F(DeskDraw, ArgumentAndNoConnectMarksLeftOfTheirRows)
{
    COpBox* box = AddBox("marks", 200, 150, Rgb{150, 150, 150}, 2, 0);
    box->m_inputs[0]->m_argFlag = 1;
    box->m_inputs[1]->m_disableConnectFlag = 1;
    Take();
    Grab();
    const DeskRect r0 = box->GetButtonRect(box->m_inputs[0]);
    const DeskRect r1 = box->GetButtonRect(box->m_inputs[1]);
    // The argument mark is yellow about 7 units left of its row and ends before 12; the no-connect
    // mark is black at 12 units and shorter than 6 units upward.
    EXPECT_TRUE(Near(At(r0.x - 7, r0.y + r0.height / 2), Rgb{255, 255, 0})) << Str(At(r0.x - 7, r0.y + r0.height / 2));
    EXPECT_TRUE(Near(At(r0.x - 12, r0.y + r0.height / 2), kBg));
    EXPECT_TRUE(Near(At(r1.x - 12, r1.y + r1.height / 2), Rgb{0, 0, 0})) << Str(At(r1.x - 12, r1.y + r1.height / 2));
    EXPECT_TRUE(Near(At(r1.x - 12, r1.y + r1.height / 2 + 6), kBg));
}

TEST_F(DeskDraw, IconsScaleWithTheZoomAndWallpaperStaysWithTheWindow)
{
    brtest::TempDir tmp;
    const std::string iconPath =
        tmp.Write("icon.sgi", sgitest::Image(32, 32, 3, [](int, int, int c) { return c == 1 ? 220 : 20; }).Build());
    COpBox* box = AddBox("iconic", 100, 75, Rgb{150, 150, 150});
    box->m_iconImg = iconPath;
    doc->m_showIconImages = 1;
    doc->m_zoomXYF[2] = 2;
    Take();
    Grab();
    const Rgb icon{20, 220, 20};
    const DeskRect area = box->GetIconRect();
    const float z = 2;
    const int cx = static_cast<int>(std::floor(z * (area.x + area.width / 2) + 0.375f));
    const int cy = static_cast<int>(std::floor(z * (area.y + area.height / 2) + 0.375f));
    // At zoom 2 the 32-pixel icon covers 64 pixels, from cx-32 to cx+31; cx-34 and cx+33 fall
    // outside.
    for (int d : {-32, -20, 0, 31})
        EXPECT_TRUE(Near(Pixel(cx + d, cy), icon) && Near(Pixel(cx, cy + d), icon)) << d;
    for (int d : {-34, 33})
        EXPECT_FALSE(Near(Pixel(cx + d, cy), icon) || Near(Pixel(cx, cy + d), icon)) << d;
    doc->m_showIconImages = 0;
    Grab();
    // With icons hidden, the box's own colour shows at the centre.
    EXPECT_TRUE(Near(Pixel(cx, cy), Rgb{150, 150, 150}));

    // A 16 x 16 wallpaper: a red first column, the rest blue.
    doc->DeleteContents();
    doc->m_zoomXYF[2] = 1.5f;
    const std::string wp =
        tmp.Write("wp.sgi", sgitest::Image(16, 16, 3, [](int x, int, int c) { return x == 0 ? (c == 0 ? 255 : 0) : (c == 2 ? 255 : 0); }).Build());
    desk->m_wallpaper = new CSgiImage(wp.c_str());
    desk->m_tileWallpaper = 1;
    Take();
    for (float off : {0.0f, 37.0f}) {
        doc->m_offsetXY[0] = off;
        doc->m_offsetXY[1] = off / 2;
        Grab();
        for (int x = 0; x < 200; ++x)
            ASSERT_TRUE(Near(Pixel(x, 50), x % 16 == 0 ? Rgb{255, 0, 0} : Rgb{0, 0, 255})) << x << " " << off;
        EXPECT_TRUE(Near(Pixel(384, 290), Rgb{255, 0, 0}));
    }
    desk->m_tileWallpaper = 0;
    Grab();
    // Untiled, one 16 x 16 copy is centred in the 400 x 300 window, covering 192..207 across; 209
    // across and 141 up fall on the background.
    EXPECT_TRUE(Near(Pixel(200 - 8, 150), Rgb{255, 0, 0})) << Str(Pixel(200 - 8, 150));
    EXPECT_TRUE(Near(Pixel(200, 150), Rgb{0, 0, 255}));
    EXPECT_TRUE(Near(Pixel(200 + 9, 150), kBg));
    EXPECT_TRUE(Near(Pixel(200, 150 - 9), kBg));
    desk->m_showWallpaper = 0;
    Grab();
    EXPECT_TRUE(Near(Pixel(200, 150), kBg));
}

TEST_F(DeskDraw, FloatingBoxesLitButtonsAndCopyArrows)
{
    const Rgb grey{150, 150, 150};
    COpBox* x = AddBox("x", 80, 200, grey, 1, 1);
    COpBox* y = AddBox("y", 250, 200, grey, 1, 1);
    x->m_outputs[0]->Connect(y->m_inputs[0]);
    Take();

    // Floating box: drawn only once attached to the mouse.
    auto* f = new COpBox;
    f->m_name = "float";
    f->m_xyPos = {200, 60};
    f->m_color = {0.1f, 0.8f, 0.1f};
    // LayoutBox gives the floating box its geometry without adding it to the document.
    desk->LayoutBox(f);
    desk->m_floatingBoxes.push_back(f);
    const DeskRect fi = f->GetIconRect();
    Grab();
    EXPECT_TRUE(Near(At(fi.x + fi.width / 2, fi.y + fi.height / 2), kBg));
    desk->m_floatingAttached = 1;
    Grab();
    EXPECT_TRUE(Near(At(fi.x + fi.width / 2, fi.y + fi.height / 2), Bytes(0.1f, 0.8f, 0.1f)));

    // The selected button and a valid target under the mouse are lit; a
    // target that would close a loop is not.
    auto rowPoint = [](COpBox* b, COpButton* btn) {
        DeskRect r = b->GetButtonRect(btn);
        return DeskPoint{r.x + 3, r.y + 3};
    };
    desk->m_selectedButton = y->m_outputs[0];
    // x's output already feeds y's input, so linking y's output to x's input would close a loop
    // and must not be lit.
    desk->m_mouseButton = x->m_inputs[0];   // y feeds x: a loop
    Grab();
    DeskPoint p = rowPoint(y, y->m_outputs[0]);
    EXPECT_TRUE(Near(At(p.x, p.y), kLitButton)) << Str(At(p.x, p.y));
    p = rowPoint(x, x->m_inputs[0]);
    EXPECT_TRUE(Near(At(p.x, p.y), grey)) << Str(At(p.x, p.y));
    desk->m_selectedButton = x->m_outputs[0];
    desk->m_mouseButton = y->m_inputs[0];
    Grab();
    p = rowPoint(y, y->m_inputs[0]);
    EXPECT_TRUE(Near(At(p.x, p.y), kLitButton)) << Str(At(p.x, p.y));

    // Copy arrows over a dragged vinput, lit under the mouse.
    y->m_inputs[0]->m_kind = COpButton::kindVinput;
    desk->m_mouseMode = 2;
    desk->m_mouseBox = y;
    desk->m_mousePos = {-1000, -1000};
    Grab();
    const DeskRect up = desk->GetCopyArrowRect(1), down = desk->GetCopyArrowRect(0);
    EXPECT_TRUE(Near(At(up.x + 3, up.y + up.height / 2), grey)) << Str(At(up.x + 3, up.y + up.height / 2));
    // Each arrow's edge shows the box grey and its centre the black glyph.
    EXPECT_TRUE(Near(At(up.x + up.width / 2, up.y + up.height / 2), Rgb{0, 0, 0}));
    EXPECT_TRUE(Near(At(down.x + 3, down.y + down.height / 2), grey));
    desk->m_mousePos = {up.x + 5, up.y + 5};
    Grab();
    // Drawing itself sets m_overCopyAbove from the mouse position, so the flag can be read after
    // the grab.
    EXPECT_EQ(desk->m_overCopyAbove, 1);
    EXPECT_TRUE(Near(At(up.x + 3, up.y + up.height / 2), kLitButton)) << Str(At(up.x + 3, up.y + up.height / 2));
    // While over an arrow, the hovered input is not lit.
    p = rowPoint(y, y->m_inputs[0]);
    EXPECT_TRUE(Near(At(p.x, p.y), grey)) << Str(At(p.x, p.y));
    desk->m_mouseMode = 0;
}

TEST_F(DeskDraw, StaleEntriesGoAndTitlesShowAboveTheirZoom)
{
    // A light box with a wide title makes dark text pixels easy to count.
    COpBox* box = AddBox("MWMW", 150, 150, Rgb{230, 230, 230});
    Take();
    auto dark = [&](const DeskRect& r) {
        int n = 0;
        // Stepping half a unit samples every pixel of the area at zoom 1.
        for (float y = r.y; y < r.y + r.height; y += 0.5f)
            for (float x = r.x; x < r.x + r.width; x += 0.5f)
                n += At(x, y).red() + At(x, y).green() + At(x, y).blue() < 90;
        return n;
    };
    Grab();
    const DeskRect title{box->m_deskX + 2, box->m_deskY + box->m_height + 2, box->m_width - 4, box->m_titleHeight - 4};
    const DeskRect above{box->m_deskX, box->m_deskY + box->m_height + box->m_titleHeight + 4, box->m_width, 12};
    EXPECT_GT(dark(title), 5);
    EXPECT_EQ(dark(above), 0);
    // At zoom 0.4 the title is no longer drawn, so its area has no dark pixels.
    doc->m_zoomXYF[2] = 0.4f;
    Take();
    Grab();
    EXPECT_EQ(dark(DeskRect{box->m_deskX + 5, box->m_deskY + box->m_height + 5, box->m_width - 10, 6}), 0);

    // The front entry points to a box that no longer exists; drawing must log the warning, drop
    // that entry and keep the real box.
    auto* gone = new COpBox;
    doc->m_boxes.push_front(gone);
    delete gone;
    brtest::Capture cap;
    Grab();
    EXPECT_EQ(cap.log, "WARNING: m_boxes holds invalid reference\r\n");
    EXPECT_EQ(doc->m_boxes.size(), 1u);
    EXPECT_EQ(doc->m_boxes.front(), box);
}

} // namespace
