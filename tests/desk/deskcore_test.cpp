// The desk's window-free logic with a fixed-width measurer: fonts, pixel
// mapping, layout, routes, hit tests, bounds, scroll values, ids, box
// limits, deletion and taking up a document.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/brapp.h"
#include "desk/deskcore.h"
#include "desk/sgiimage.h"
#include "document/doc.h"
#include "opmodel/box.h"
#include "opmodel/button.h"
#include "tests/desk/sgiwriter.h"
#include "tests/support/deskbutton.h"
#include "tests/support/fixedmeasure.h"
#include "tests/support/testutil.h"

namespace {

// A window-free desk that records each box-finder call in order as "+title", "-title" or "reset",
// and counts repaint requests. Tests can then check these effects without a real view.
class TestDesk : public COpDeskCore {
public:
    TestDesk()
    {
        // Every character is 5 pixels wide at every size; 10 high.
        brtest::FixedMeasure m(5);
        // Loads the metrics in the constructor, so every TestDesk measures 5 pixels per character
        // before any test chooses a font.
        LoadFontMetrics(m);
    }
    void BoxFinderAdd(const std::string& n) override { finder.push_back("+" + n); }
    void BoxFinderRemove(const std::string& n) override { finder.push_back("-" + n); }
    void BoxFinderReset() override { finder.push_back("reset"); }
    void Invalidate() override { ++invalidated; }
    std::vector<std::string> finder;
    int invalidated = 0;
};

using brtest::AddButton;

// Allocates a box with the given name, id and stored position. It adds nIn inputs named in0… and
// nOut outputs named out0…. The caller must pass the box to Own or InDoc, or hand it to code that
// frees it.
COpBox* NewBox(const std::string& name, int wid, float x, float y, int nIn = 0, int nOut = 0)
{
    auto* box = new COpBox;
    box->m_name = name;
    box->m_wid = wid;
    box->m_xyPos = {x, y};
    for (int i = 0; i < nIn; ++i)
        AddButton(box, COpButton::kindInput, "in" + std::to_string(i));
    for (int i = 0; i < nOut; ++i)
        AddButton(box, COpButton::kindOutput, "out" + std::to_string(i));
    return box;
}

// Sets the desk geometry directly instead of through LayoutBox, so hit tests and routes use fixed
// numbers. The title height is always 16, and the column widths default to 28, the width LayoutBox
// gives an empty column.
void SetGeometry(COpBox* box, float x, float y, float w, float h, float inW = 28, float outW = 28)
{
    box->m_deskX = x;
    box->m_deskY = y;
    box->m_width = w;
    box->m_height = h;
    box->m_titleHeight = 16;
    box->m_inputWidth = inW;
    box->m_outputWidth = outW;
}

class DeskCore : public ::testing::Test {
protected:
    void SetUp() override { brtest::ResetApp(); }
    // Empties the document's list before deleting the owned boxes, so the document never points at
    // freed boxes.
    void TearDown() override
    {
        doc.m_boxes.clear();
        for (COpBox* b : owned)
            delete b;
        brtest::ResetApp();
    }
    COpBox* Own(COpBox* b)
    {
        owned.push_back(b);
        return b;
    }
    // Boxes added earlier in the document list are hit first by BoxAt, until BringToFront reorders
    // them.
    COpBox* InDoc(COpBox* b)
    {
        doc.m_boxes.push_back(Own(b));
        return b;
    }
    CBrDoc doc;
    std::vector<COpBox*> owned;
    // Catches the log output, so the icon test can compare the warning text exactly.
    brtest::Capture cap;
};

} // namespace

TEST_F(DeskCore, FontIndexAndTextWidthFollowTheCurrentFont)
{
    TestDesk d;
    ASSERT_EQ(d.m_fontSizes.size(), 22u);
    // These cases fit a table of sizes 3 to 24 points: the index is points − 3, it is −1 below 3
    // points, and it is 21 above 24.
    const std::pair<int, int> cases[] = {{2, -1}, {3, 0}, {6, 3}, {12, 9}, {24, 21}, {1000, 21}};
    for (auto [points, index] : cases)
        EXPECT_EQ(d.FontIndexFor(points), index) << points;

    // No font: width 0. Title font and icon-text font switch by the flag.
    EXPECT_EQ(d.GetTextWidth("abc"), 0);
    // Index 3 is the 6-point font, so "abc" measures 3 × 5 = 15 pixels.
    d.m_titleFont = 3;
    EXPECT_EQ(d.GetTextWidth("abc"), 15);
    // One known character and two unknown bytes, each measured as "?", give 3 × 5 = 15.
    EXPECT_EQ(d.GetTextWidth(std::string("a\x01\xff", 3)), 15);   // unknown bytes measure as "?"
    // With the flag set, the icon font is measured instead. Since no icon font is chosen yet, the
    // width is 0.
    d.m_useIconFont = 1;
    EXPECT_EQ(d.GetTextWidth("abc"), 0);
    d.m_iconFont = 9;
    EXPECT_EQ(d.GetTextWidth("abc"), 15);

    // The fonts follow the zoom: 6 and 12 points times zoom, truncated.
    d.SetBrDoc(&doc);
    // At zoom 0.4, the title font is 6 × 0.4 = 2.4, truncated to 2 and below the table, so −1. The
    // icon font is 12 × 0.4 = 4.8, truncated to 4, so index 1. At zoom 10, 60 and 120 points both
    // clamp to index 21.
    const std::tuple<float, int, int> zooms[] = {{1.0f, 3, 9}, {0.4f, -1, 1}, {10.0f, 21, 21}, {0.25f, -1, 0}};
    for (auto [zoom, title, icon] : zooms) {
        doc.m_zoomXYF[2] = zoom;
        d.ChooseFonts();
        EXPECT_EQ(d.m_titleFont, title) << zoom;
        EXPECT_EQ(d.m_iconFont, icon) << zoom;
    }

    // A size the measurer cannot give stops the tables there.
    brtest::FixedMeasure m(5);
    // Sizes 3, 4, 5 and 6 load and size 7 fails, so LoadFontMetrics returns 7 and the table keeps
    // 4 entries.
    m.unavailable = 7;
    EXPECT_EQ(d.LoadFontMetrics(m), 7);
    EXPECT_EQ(d.m_textMetrics.size(), 4u);
}

// Each TestDesk reads the settings in its constructor, so a change takes effect only on a desk
// built after it.
TEST_F(DeskCore, SettingsAreReadOnceWithTheirRules)
{
    {
        TestDesk d;
        EXPECT_FLOAT_EQ(d.m_settings.zoomMin, 0.1f);
        EXPECT_FLOAT_EQ(d.m_settings.zoomMax, 10.0f);
        EXPECT_FLOAT_EQ(d.m_settings.backgroundColor[1], 0.7f);
        EXPECT_FLOAT_EQ(d.m_settings.stippleLineColor[0], 0.6f);
        EXPECT_EQ(d.m_settings.font, "Arial");
        EXPECT_EQ(d.m_wallpaper, nullptr);
    }
    // A single number sets only the minimum zoom, and the maximum keeps its default of 10.
    theApp.m_settings["desk.zoomminmax"] = "0.5";
    theApp.m_settings["desk.connectcolor"] = "0.1 0.2 0.3";
    theApp.m_settings["desk.backgroundcolor"] = "0.9 0.8";   // two numbers: not taken
    theApp.m_settings["box.selectedlinewidth"] = "5";
    // Only the first word of the font name is kept, so "Sans extra" becomes "Sans".
    theApp.m_settings["desk.font"] = "Sans extra";
    {
        TestDesk d;
        EXPECT_FLOAT_EQ(d.m_settings.zoomMin, 0.5f);
        EXPECT_FLOAT_EQ(d.m_settings.zoomMax, 10.0f);
        EXPECT_FLOAT_EQ(d.m_settings.stippleLineColor[2], 0.3f);
        EXPECT_FLOAT_EQ(d.m_settings.connectColor[1], 0.2f);
        EXPECT_FLOAT_EQ(d.m_settings.backgroundColor[0], 0.6f);
        EXPECT_FLOAT_EQ(d.m_settings.boxSelectedLineWidth, 5.0f);
        EXPECT_EQ(d.m_settings.font, "Sans");
    }
    theApp.m_settings["desk.zoomminmax"] = "0.2 5.0";
    theApp.m_settings["desk.stipplelinecolor"] = "1 0 1";
    {
        TestDesk d;
        EXPECT_FLOAT_EQ(d.m_settings.zoomMin, 0.2f);
        EXPECT_FLOAT_EQ(d.m_settings.zoomMax, 5.0f);
        EXPECT_FLOAT_EQ(d.m_settings.stippleLineColor[1], 0.0f);
    }
}

TEST_F(DeskCore, WallpaperIsKeptOnlyWithPixels)
{
    brtest::TempDir tmp;
    // Images named in the settings are looked up under the install directory, so pointing it at
    // the temporary directory makes these files the ones found.
    CBrApp::m_installDir = tmp.Path();
    sgitest::SgiFile good = sgitest::Image(2, 2, 3, [](int, int, int) { return 9; });
    sgitest::SgiFile flat = good;
    // The image header still builds but has no rows. The desk drops it just like a missing file,
    // so m_wallpaper stays null.
    flat.ysize = 0;
    flat.rows.clear();
    tmp.Write("good.sgi", good.Build());
    tmp.Write("flat.sgi", flat.Build());
    const std::pair<std::string, bool> cases[] = {{"good.sgi", true}, {"flat.sgi", false}, {"none.sgi", false}};
    for (auto [file, kept] : cases) {
        theApp.m_settings["desk.setbgimage"] = file;
        TestDesk d;
        EXPECT_EQ(d.m_wallpaper != nullptr, kept) << file;
    }
}

TEST_F(DeskCore, PixelMappingCornersAndRoundTrips)
{
    TestDesk d;
    d.SetBrDoc(&doc);
    d.SetClientSize(400, 300);
    doc.m_offsetXY[0] = doc.m_offsetXY[1] = 0;
    doc.m_zoomXYF[2] = 1;
    // The client y axis runs downward and the desk y axis upward. With offset 0 and zoom 1, client
    // row 299 is desk y 1 and row 0 is desk y 300.
    DeskPoint p = d.ClientToDesk(0, 299);
    EXPECT_FLOAT_EQ(p.x, 0);
    EXPECT_FLOAT_EQ(p.y, 1);
    p = d.ClientToDesk(0, 0);
    EXPECT_FLOAT_EQ(p.y, 300);

    doc.m_offsetXY[0] = 13;
    doc.m_offsetXY[1] = -7;
    doc.m_zoomXYF[2] = 2;
    for (auto [x, y] : {std::pair{10.0f, 20.0f}, std::pair{-30.5f, 140.0f}}) {
        const float px = 13 + 2 * x, py = 300 - (-7 + 2 * y);
        // The client coordinates are truncated to whole pixels, so the expected desk values are
        // worked back from the integers. The mapping is x = (px − offsetX) / zoom and y = (height
        // − py + offsetY) / zoom.
        p = d.ClientToDesk(static_cast<int>(px), static_cast<int>(py));
        EXPECT_FLOAT_EQ(p.x, (static_cast<int>(px) - 13) / 2.0f);
        EXPECT_FLOAT_EQ(p.y, (300 - static_cast<int>(py) + 7) / 2.0f);
    }
    // The visible rectangle is x = −13 / 2 = −6.5 and y = 7 / 2 = 3.5, with the client size
    // divided by zoom 2: 200 × 150.
    DeskRect v = d.GetVisibleRect();
    EXPECT_FLOAT_EQ(v.x, -6.5f);
    EXPECT_FLOAT_EQ(v.y, 3.5f);
    EXPECT_FLOAT_EQ(v.width, 200);
    EXPECT_FLOAT_EQ(v.height, 150);

    // Each offset becomes half the client size minus zoom × point: 200 − 2 × 50 = 100 and 150 − 2
    // × 25 = 100. The call marks the document modified and repaints once.
    d.CenterOnPoint(50, 25);
    EXPECT_FLOAT_EQ(doc.m_offsetXY[0], 200 - 100);
    EXPECT_FLOAT_EQ(doc.m_offsetXY[1], 150 - 50);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(d.invalidated, 1);
}

TEST_F(DeskCore, LayoutFollowsTheBoxTextsColumnsAndZoom)
{
    TestDesk d;
    d.SetBrDoc(&doc);
    d.m_titleFont = 3;
    d.m_iconFont = 9;

    // No buttons, no icon text, a 6-character name: each empty column is
    // 2b + 20 + s = 28 wide, the icon area 2b + s.
    COpBox* bare = Own(NewBox("abcdef", 1, 0, 0));
    d.LayoutBox(bare);
    EXPECT_FLOAT_EQ(bare->m_width, 64);
    EXPECT_FLOAT_EQ(bare->m_height, 16);
    EXPECT_FLOAT_EQ(bare->m_titleHeight, 16);
    EXPECT_FLOAT_EQ(bare->m_inputWidth, 28);
    EXPECT_FLOAT_EQ(bare->m_outputWidth, 28);

    // Stored position (100, 50), 80 wide, button area 32: deskX 60, deskY 26.
    COpBox* sized = Own(NewBox("s", 2, 100, 50));
    sized->m_size = {80, 48};
    d.LayoutBox(sized);
    EXPECT_FLOAT_EQ(sized->m_deskX, 60);
    EXPECT_FLOAT_EQ(sized->m_deskY, 26);

    // Long names widen their column, icon text the icon area, buttons the height.
    COpBox* wide = Own(NewBox("w", 3, 0, 0, 3, 1));
    wide->m_inputs[1]->m_name = "abcdefghij";   // 50 pixels
    wide->m_iconText = "0123456789ab";          // 60 pixels
    d.LayoutBox(wide);
    // A column is 4 + the longest name + 4. Each of the 3 input rows is 16 high, which gives a
    // height of 48.
    EXPECT_FLOAT_EQ(wide->m_inputWidth, 4 + 50 + 4);
    EXPECT_FLOAT_EQ(wide->m_width, 58 + 28 + 60 + 8);
    EXPECT_FLOAT_EQ(wide->m_height, 48);

    // A long title wins over the columns.
    COpBox* titled = Own(NewBox(std::string(30, 't'), 12, 0, 0));
    d.LayoutBox(titled);
    // The title is the name followed by "_12", 33 characters: 33 × 5 + 8 = 173.
    EXPECT_FLOAT_EQ(titled->m_width, 33 * 5 + 8);

    // At zoom 0.5 margins and spacing double in desk units and texts
    // measure twice as wide.
    doc.m_zoomXYF[2] = 0.5f;
    d.LayoutBox(bare);
    // The 4-pixel margins become 8 desk units, while the fixed 20 stays 20.
    EXPECT_FLOAT_EQ(bare->m_inputWidth, 8 + 20 + 8);
    EXPECT_FLOAT_EQ(bare->m_height, 16 + 0);   // icon area 8 + 8 = 16, row 16
    d.LayoutBox(wide);
    EXPECT_FLOAT_EQ(wide->m_inputWidth, 8 + 100 + 8);
}

TEST_F(DeskCore, IconImagesAreCachedPerOperatorFailuresIncluded)
{
    brtest::TempDir tmp;
    CBrApp::m_installDir = tmp.Path();
    sgitest::SgiFile icon = sgitest::Image(4, 3, 4, [](int, int, int c) { return c == 3 ? 0 : 50; });
    tmp.Write("icons/good.sgi", icon.Build());
    TestDesk d;
    d.SetBrDoc(&doc);
    COpBox* a = Own(NewBox("bad", 1, 0, 0));
    // Both boxes share the operator name "bad", so they share one cache entry. The failed load is
    // cached as well, which is why the warning appears only once.
    COpBox* b = Own(NewBox("bad", 2, 0, 0));
    a->m_iconImg = b->m_iconImg = "icons/missing.sgi";
    cap.log.clear();
    CSgiImage* ia = d.GetIconImage(a, 0);
    CSgiImage* ib = d.GetIconImage(b, 0);
    EXPECT_EQ(ia, ib);
    EXPECT_FALSE(ia->HasPixels());
    EXPECT_EQ(cap.log, "WARNING: " + tmp.Path() + "/icons/missing.sgi: unable to open file\r\n");

    // Good icons: composited over the box colour plus tint, or over the
    // highlight colour for the "!" entry; the icon size counts in layout.
    COpBox* g = Own(NewBox("good", 3, 0, 0));
    // A backslash in the icon path still finds the file written with a slash.
    g->m_iconImg = "icons\\good.sgi";
    g->m_color = {0.5f, 0.0f, 0.0f};
    d.m_settings.boxTint[1] = 0.5f;
    CSgiImage* plain = d.GetIconImage(g, 0);
    CSgiImage* lit = d.GetIconImage(g, 1);
    ASSERT_TRUE(plain->HasPixels());
    EXPECT_NE(plain, lit);
    // The highlighted variant is cached under the operator name followed by "!".
    EXPECT_EQ(d.m_iconCache.count("good!"), 1u);
    // The fourth channel is 0 everywhere, and the expected bytes are the background, not the
    // icon's 50. Red is 0.5 × 255 = 127.5, truncated to 127, and green comes from the tint of 0.5.
    EXPECT_EQ(plain->m_pixels[0], 127);
    EXPECT_EQ(plain->m_pixels[1], 127);
    EXPECT_EQ(lit->m_pixels[0], 255);
    d.LayoutBox(g);
    // The 3-pixel-high icon plus 8 makes 11, which is below the 16-pixel row, so the height stays
    // 16. The width is both columns plus the icon's 4 plus 8.
    EXPECT_FLOAT_EQ(g->m_height, 3 + 8 > 16 ? 11 : 16);
    EXPECT_FLOAT_EQ(g->m_width, 28 + 28 + 4 + 8);
    BoxColor c = d.GetBoxColor(g);
    EXPECT_FLOAT_EQ(c.g, 0.5f);
}

TEST_F(DeskCore, RoutesDirectAndTraceUnderAndOver)
{
    TestDesk d;
    d.SetBrDoc(&doc);
    // Output anchor (100, 50); the first of two inputs anchored at (200, 80).
    COpBox* src = Own(NewBox("src", 1, 0, 0, 0, 1));
    // The output anchor is at the right edge, 60 + 40 = 100, and at mid-row, 42 + 8 = 50. dst's
    // first input sits on the upper row: 56 + 32 − 8 = 80.
    SetGeometry(src, 60, 42, 40, 16, 0, 20);
    COpBox* dst = Own(NewBox("dst", 2, 0, 0, 2, 0));
    SetGeometry(dst, 200, 56, 60, 32);
    COpButton* out = src->m_outputs[0];
    COpButton* in0 = dst->m_inputs[0];
    DeskPoint a = d.GetButtonAnchor(out);
    EXPECT_FLOAT_EQ(a.x, 100);
    EXPECT_FLOAT_EQ(a.y, 50);
    DeskPoint e = d.GetButtonAnchor(in0);
    EXPECT_FLOAT_EQ(e.x, 200);
    EXPECT_FLOAT_EQ(e.y, 80);

    DeskPoint p[6];
    doc.m_lineType = 0;
    // Line type 0 draws a straight line from anchor to anchor. Type 1 traces right-angled routes.
    ASSERT_EQ(d.RouteConnection(out, in0, p), 2);
    doc.m_lineType = 1;
    ASSERT_EQ(d.RouteConnection(out, in0, p), 4);
    // The route turns 16 before the input: 200 − (2 inputs − index 0) × 8 = 184.
    const float four[4][2] = {{100, 50}, {184, 50}, {184, 80}, {200, 80}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(p[i].x, four[i][0]) << i;
        EXPECT_FLOAT_EQ(p[i].y, four[i][1]) << i;
    }

    // The input's box left of the output: 6 points, under the input's box
    // when the input is higher (d = (2 - 0) x 8), over it otherwise (d = 8).
    SetGeometry(dst, 40, 56, 60, 32);
    ASSERT_EQ(d.RouteConnection(out, in0, p), 6);
    // With d = 16, the route leaves 8 to the right, drops to dst's bottom less d (56 − 16 = 40),
    // runs to 40 − 16 = 24, then rises to the input.
    const float under[6][2] = {{100, 50}, {108, 50}, {108, 40}, {24, 40}, {24, 80}, {40, 80}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(p[i].x, under[i][0]) << i;
        EXPECT_FLOAT_EQ(p[i].y, under[i][1]) << i;
    }
    SetGeometry(dst, 40, 10, 60, 32);   // input anchor (40, 34), lower
    ASSERT_EQ(d.RouteConnection(out, in0, p), 6);
    // With d = 8, the route climbs above the box top (10 + 32 + 16 = 58) by 8 to reach 66, then
    // enters from 40 − 8 = 32.
    const float over[6][2] = {{100, 50}, {108, 50}, {108, 66}, {32, 66}, {32, 34}, {40, 34}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(p[i].x, over[i][0]) << i;
        EXPECT_FLOAT_EQ(p[i].y, over[i][1]) << i;
    }
}

TEST_F(DeskCore, PointNearPolylineEdgesAndSegmentEnds)
{
    struct Case {
        DeskPoint a, b, p;
        int hit;
    };
    const float t = 3;
    const std::vector<Case> cases = {
        {{0, 0}, {0, 10}, {2.9f, 5}, 1},    // vertical, inside the tolerance
        {{0, 0}, {0, 10}, {3, 5}, 0},       // exactly t away: no hit
        {{0, 0}, {0, 10}, {0, 13}, 1},      // end of the bounding box counts as inside
        {{0, 0}, {0, 10}, {0, 13.5f}, 0},   // beyond the end by more than t
        {{0, 0}, {10, 0}, {5, -2.5f}, 1},   // horizontal
        {{0, 0}, {10, 0}, {5, 3}, 0},
        {{0, 0}, {10, 10}, {5, 7}, 1},      // diagonal: y of the line within t
        {{0, 0}, {10, 10}, {5, 8.5f}, 0},
        {{0, 0}, {10, 10}, {14, 14}, 0},    // on the line, past the end by more than t
        {{0, 0}, {10, 1}, {5, 0.2f}, 1},
    };
    for (const Case& c : cases) {
        DeskPoint pts[2] = {c.a, c.b};
        // A static check that needs no desk. A distance of exactly t does not count as a hit, but
        // reaching t past the segment's end still does.
        EXPECT_EQ(COpDeskCore::PointNearPolyline(c.p.x, c.p.y, pts, 2, t), c.hit)
            << c.a.x << "," << c.a.y << " " << c.b.x << "," << c.b.y << " @ " << c.p.x << "," << c.p.y;
    }
}

TEST_F(DeskCore, HitTestsBoxesButtonsAndConnections)
{
    TestDesk d;
    d.SetBrDoc(&doc);
    COpBox* front = InDoc(NewBox("front", 1, 0, 0, 2, 1));
    COpBox* back = InDoc(NewBox("back", 2, 0, 0, 1, 1));
    SetGeometry(front, 0, 0, 100, 32);    // whole box 0..100 x 0..48
    SetGeometry(back, 50, 10, 100, 32);
    EXPECT_EQ(d.BoxAt(60, 20), front);
    EXPECT_EQ(d.BoxAt(120, 20), back);
    // Boxes cover half-open rectangles: the left and bottom edges count as inside, the right and
    // top edges as outside.
    EXPECT_EQ(d.BoxAt(100, 5), nullptr);    // right edge: outside
    EXPECT_EQ(d.BoxAt(10, 48), nullptr);    // top edge: outside
    EXPECT_EQ(d.BoxAt(0, 0), front);
    d.BringToFront(back);
    EXPECT_EQ(d.BoxAt(60, 20), back);

    // front's whole box spans y 0 to 48. Inputs stack from the top of the button area in 16-high
    // rows, so y 20 finds the first input and y 10 the second. x 90 lies in the output column from
    // 72 to 100.
    EXPECT_EQ(d.ButtonAt(5, 20, front), front->m_inputs[0]);
    EXPECT_EQ(d.ButtonAt(5, 10, front), front->m_inputs[1]);
    EXPECT_EQ(d.ButtonAt(90, 10, front), front->m_outputs[0]);
    EXPECT_EQ(d.ButtonAt(50, 10, front), nullptr);

    // back's output to front's first input; found along its straight line.
    back->m_outputs[0]->Connect(front->m_inputs[0]);
    DeskPoint a = d.GetButtonAnchor(back->m_outputs[0]);   // (150, 26)
    DeskPoint e = d.GetButtonAnchor(front->m_inputs[0]);   // (0, 24)
    doc.m_zoomXYF[2] = 1;
    // The tolerance is 3 pixels, or 3 / zoom desk units. A 2.5 offset hits at zoom 1 and 4 misses,
    // but at zoom 0.5 the tolerance is 6, so 5.5 hits.
    EXPECT_EQ(d.ConnectionAt((a.x + e.x) / 2, (a.y + e.y) / 2 + 2.5f), front->m_inputs[0]);
    EXPECT_EQ(d.ConnectionAt((a.x + e.x) / 2, (a.y + e.y) / 2 + 4), nullptr);
    doc.m_zoomXYF[2] = 0.5f;   // tolerance 3 / zoom desk units
    EXPECT_EQ(d.ConnectionAt((a.x + e.x) / 2, (a.y + e.y) / 2 + 5.5f), front->m_inputs[0]);
}

TEST_F(DeskCore, BoundsAndScrollValues)
{
    TestDesk d;
    d.SetBrDoc(&doc);
    d.SetClientSize(400, 300);
    DeskScroll h, v;
    CBrDoc* none = nullptr;
    d.SetBrDoc(none);
    // With no document, no scroll values are computed.
    EXPECT_FALSE(d.ComputeScrollBars(h, v));
    d.SetBrDoc(&doc);

    // Empty desk: the visible rectangle alone.
    ASSERT_TRUE(d.ComputeScrollBars(h, v));
    EXPECT_EQ((std::vector<int>{h.min, h.max, h.page, h.pos}), (std::vector<int>{0, 400, 400, 0}));
    // The vertical values are negated desk y: min = −(top) = −300, max = −(bottom) = 0, and pos =
    // −300 is the visible top.
    EXPECT_EQ((std::vector<int>{v.min, v.max, v.page, v.pos}), (std::vector<int>{-300, 0, 300, -300}));

    COpBox* a = InDoc(NewBox("a", 1, 0, 0, 1, 0));
    COpBox* b = InDoc(NewBox("b", 2, 0, 0, 0, 1));
    SetGeometry(a, -100, 50, 80, 32);
    SetGeometry(b, 300, 400, 60, 16, 28, 28);
    DeskRect r = d.GetDeskBounds();
    // The bounds add a 10-unit margin around all boxes: −100 − 10, and 50 − 10 = 40. The right
    // edge is b's 300 + 60 + 10, and the top is b's 400 + 16 + 16 + 10.
    EXPECT_FLOAT_EQ(r.x, -110);
    EXPECT_FLOAT_EQ(r.y, 40);
    EXPECT_FLOAT_EQ(r.width, 360 + 110 + 10);
    EXPECT_FLOAT_EQ(r.height, 432 + 10 - 40);

    // Trace routes widen the bounds: b's output (360, 408) to a's lower
    // input leaves b rightwards to x 368 before it turns.
    b->m_outputs[0]->Connect(a->m_inputs[0]);
    doc.m_lineType = 1;
    r = d.GetDeskBounds();
    // The route leaves the output at 360 by 8, to 368, and the margin of 10 then applies to that
    // point.
    EXPECT_FLOAT_EQ(r.x + r.width, 368 + 10);
    doc.m_lineType = 0;

    doc.m_offsetXY[0] = 20;
    doc.m_zoomXYF[2] = 2;
    ASSERT_TRUE(d.ComputeScrollBars(h, v));
    // visible (-10, 0, 200, 150); bounds (-105, 45, 370, 392)
    EXPECT_EQ((std::vector<int>{h.min, h.max, h.page, h.pos}), (std::vector<int>{-105, 365, 200, -10}));
    EXPECT_EQ((std::vector<int>{v.min, v.max, v.page, v.pos}), (std::vector<int>{-437, 0, 150, -150}));

    // Conversion saturates at the int limits, maps NaN to 0 and truncates toward zero.
    EXPECT_EQ(DeskToInt(1e20f), std::numeric_limits<int>::max());
    EXPECT_EQ(DeskToInt(-1e20f), std::numeric_limits<int>::min());
    EXPECT_EQ(DeskToInt(std::nanf("")), 0);
    EXPECT_EQ(DeskToInt(-2.7f), -2);
}

TEST_F(DeskCore, NewBoxIdTakesTheLowestFreeIdAboveZero)
{
    struct Case {
        std::list<int> used;
        std::vector<int> next;
    };
    const std::vector<Case> cases = {
        {{}, {1, 2}},
        {{1, 2, 4}, {3, 5}},
        {{2, 3}, {1, 4}},
        {{-5, -1, 1}, {2, 3}},
        {{-3}, {1, 2}},
        {{0, 0, 1, 1, 3}, {2, 4}},
    };
    for (const Case& c : cases) {
        TestDesk d;
        d.m_usedIds = c.used;
        std::vector<int> got;
        for (std::size_t i = 0; i < c.next.size(); ++i)
            got.push_back(d.NewBoxId());
        EXPECT_EQ(got, c.next);
        EXPECT_TRUE(std::is_sorted(d.m_usedIds.begin(), d.m_usedIds.end()));
    }
}

TEST_F(DeskCore, AdmissionCountsDocumentAndFloatingBoxes)
{
    TestDesk d;
    d.SetBrDoc(&doc);
    d.m_titleFont = 3;
    d.m_usedIds = {1, 2};
    COpBox* one = InDoc(NewBox("lim", 1, 0, 0));
    one->m_maxInstances = 2;
    COpBox* floating = NewBox("lim", 2, 0, 0);
    floating->m_maxInstances = 2;
    d.m_floatingBoxes.push_back(floating);

    COpBox* third = Own(NewBox("lim", 0, 10, 10));
    third->m_maxInstances = 2;
    // The one box in the document plus the floating box already make 2, so a third "lim" is
    // refused. It gets no id, the finder is not told, and an alert names the limit.
    EXPECT_EQ(d.AdmitBox(third), 0);
    EXPECT_EQ(theApp.GetAlertText(), "WARNING: not creating \"lim\" (only 2 allowed on desk)");
    EXPECT_EQ(third->m_wid, 0);
    EXPECT_TRUE(d.finder.empty());
    theApp.ClearAlert();

    // Other operators and the limit 0 are never refused.
    COpBox* other = Own(NewBox("Lim", 0, 10, 10));
    other->m_maxInstances = 1;
    EXPECT_EQ(d.AdmitBox(other), 1);
    COpBox* free = Own(NewBox("lim", 0, 10, 10));
    EXPECT_EQ(d.AdmitBox(free), 1);
    // Admitted boxes take the next free ids after 1 and 2. They are selected, laid out and
    // announced to the finder as name_id.
    EXPECT_EQ(other->m_wid, 3);
    EXPECT_EQ(free->m_wid, 4);
    EXPECT_EQ(free->m_selected, 1);
    EXPECT_GT(free->m_width, 0);
    EXPECT_EQ(d.finder, (std::vector<std::string>{"+Lim_3", "+lim_4"}));
    EXPECT_EQ(theApp.GetAlertText(), "");
}

TEST_F(DeskCore, DeletingABoxClearsEveryReferenceToIt)
{
    TestDesk d;
    d.SetBrDoc(&doc);
    d.m_usedIds = {1, 2, 7};
    COpBox* keep = InDoc(NewBox("keep", 1, 0, 0, 1, 1));
    COpBox* gone = NewBox("gone", 7, 0, 0, 2, 1);
    keep->m_outputs[0]->Connect(gone->m_inputs[1]);
    gone->m_outputs[0]->Connect(keep->m_inputs[0]);
    d.m_mouseBox = gone;
    d.m_mouseButton = gone->m_outputs[0];
    d.m_selectedButton = gone->m_inputs[0];
    // Both selected connections end at inputs, but only the one on the deleted box leaves the set.
    // keep's input stays selected even though its connection is gone.
    d.m_selectedConnects = {gone->m_inputs[1], keep->m_inputs[0]};
    std::vector<COpBox*> boxes{gone};
    d.DeleteBoxes(boxes);
    EXPECT_TRUE(boxes.empty());
    // Deleting releases id 7 and clears every mouse and selection pointer that referred to the box
    // or its buttons.
    EXPECT_EQ(d.m_usedIds, (std::list<int>{1, 2}));
    EXPECT_EQ(d.finder, std::vector<std::string>{"-gone_7"});
    EXPECT_EQ(d.m_mouseBox, nullptr);
    EXPECT_EQ(d.m_mouseButton, nullptr);
    EXPECT_EQ(d.m_selectedButton, nullptr);
    EXPECT_EQ(d.m_selectedConnects, std::set<COpButton*>{keep->m_inputs[0]});
    EXPECT_TRUE(keep->m_outputs[0]->m_connections.empty());
    EXPECT_TRUE(keep->m_inputs[0]->m_connections.empty());

    // Moving carries the stored position along; selection helpers.
    d.MoveBox(keep, 5, -3);
    EXPECT_FLOAT_EQ(keep->m_xyPos.x, 5);
    EXPECT_FLOAT_EQ(keep->m_deskY, -3);
    EXPECT_FALSE(d.AnyBoxSelected());
    keep->m_selected = 1;
    EXPECT_TRUE(d.AnyBoxSelected());
    d.ClearBoxSelection();
    EXPECT_FALSE(d.AnyBoxSelected());
}

TEST_F(DeskCore, TakingUpADocumentRenewsIdsFinderAndLayout)
{
    TestDesk d;
    d.SetBrDoc(&doc);
    InDoc(NewBox("c", 3, 10, 20));
    InDoc(NewBox("a", 1, 100, 50));
    COpBox* b = InDoc(NewBox("b", 2, std::numeric_limits<float>::infinity(), 5));
    d.m_floatingBoxes.push_back(NewBox("f", 9, 0, 0));
    d.m_usedIds = {9};
    d.m_mouseBox = b;
    doc.m_zoomXYF[2] = std::nanf("");
    doc.m_offsetXY[1] = -std::numeric_limits<float>::infinity();
    // Non-finite zoom becomes 1, a non-finite offset 0 and a non-finite stored position 0. The
    // floating boxes are removed and the finder is told of each before it is reset.
    d.TakeUpDocument();
    EXPECT_FLOAT_EQ(doc.m_zoomXYF[2], 1.0f);
    EXPECT_FLOAT_EQ(doc.m_offsetXY[1], 0.0f);
    EXPECT_FLOAT_EQ(b->m_xyPos.x, 0.0f);
    EXPECT_TRUE(d.m_floatingBoxes.empty());
    EXPECT_EQ(d.m_mouseBox, nullptr);
    EXPECT_EQ(d.m_usedIds, (std::list<int>{1, 2, 3}));
    // The finder receives the document's boxes as a_1, b_2, c_3, although c comes first in the
    // document list. The ids are rebuilt from the boxes alone, so 9 is dropped.
    EXPECT_EQ(d.finder, (std::vector<std::string>{"-f_9", "reset", "+a_1", "+b_2", "+c_3"}));
    EXPECT_EQ(d.NewBoxId(), 4);
    // Centred on its stored position.
    COpBox* a = *std::next(doc.m_boxes.begin());
    // Layout centres each box on its stored position, with the title included in the vertical
    // centre.
    EXPECT_FLOAT_EQ(a->m_deskX + a->m_width / 2, 100);
    EXPECT_FLOAT_EQ(a->m_deskY + (a->m_height + a->m_titleHeight) / 2, 50);
}
