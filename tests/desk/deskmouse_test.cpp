// The desk's mouse, timer and scroll-bar handlers on a desk of 400 x 300
// pixels at zoom 1 and offset 0, so the client point of desk point (x, y)
// is (x, 300 - y): presses by target and modifiers, releases of the four
// modes, drags, auto-scroll, pan, floating boxes, status texts and scroll
// codes.
#include <gtest/gtest.h>

#include <functional>

#include "app/brapp.h"
#include "desk/deskcore.h"
#include "document/doc.h"
#include "opmodel/box.h"
#include "opmodel/button.h"
#include "tests/support/deskbutton.h"
#include "tests/support/fixedmeasure.h"
#include "tests/support/testutil.h"

namespace {

// Records what the desk core would pass to the window instead of acting on it. UpdateOtherViews
// counts its calls, SetStatusText keeps the last text, and StartTimer and StopTimer flip
// timerRunning, so each test can read these after calling the handlers directly.
class MouseDesk : public COpDeskCore {
public:
    MouseDesk()
    {
        // Font metrics come from brtest::FixedMeasure, so every run measures text the same way
        // whatever fonts the machine has.
        brtest::FixedMeasure m(5);
        LoadFontMetrics(m);
    }
    void UpdateOtherViews() override { ++updates; }
    void SetStatusText(const std::string& t) override { status = t; }
    // Gives back kTimerRunning as the id; the press table expects m_timerId to be nonzero exactly
    // when a press leaves a mode other than 0.
    int StartTimer() override
    {
        timerRunning = true;
        return kTimerRunning;
    }
    void StopTimer() override { timerRunning = false; }
    int updates = 0;
    std::string status;
    bool timerRunning = false;
};

// The help text is the name plus " help", which the status test reads back when hovering over a
// button, e.g. "aout help".
COpButton* Add(COpBox* box, int kind, const std::string& name)
{
    COpButton* b = brtest::AddButton(box, kind, name);
    b->m_help = name + " help";
    return b;
}

// Each box is 80 wide with a 32-pixel body under a 16-pixel title, so it covers 48 pixels of
// height from its desk corner, and m_xyPos is the middle of that area. For example, c at (150, 50)
// spans to (230, 98) and has m_xyPos (190, 74), the values the band and drag tests start from.
COpBox* Box(const std::string& name, float x, float y)
{
    auto* box = new COpBox;
    box->m_name = name;
    box->m_boxHelp = name + " box help";
    box->m_deskX = x;
    box->m_deskY = y;
    box->m_width = 80;
    box->m_height = 32;
    box->m_titleHeight = 16;
    // The presses aim into the 28-pixel button columns: a's input at x 30, a's output at x 90, b's
    // inputs at x 260 and b's output at x 320.
    box->m_inputWidth = 28;
    box->m_outputWidth = 28;
    box->m_xyPos = {x + 40, y + 24};
    return box;
}

class DeskMouse : public ::testing::Test {
public:
    // SetUp is also called by hand between table cases. It rebuilds the boxes and puts every mouse
    // field of the same desk back to its starting value, so a mode or selection left by one case
    // cannot leak into the next.
    void SetUp() override
    {
        brtest::ResetApp();
        theApp.ClearAlert();
        // A: one input, one output; B: two inputs, one output; C: no buttons.
        a = Box("a", 20, 200);
        aIn = Add(a, COpButton::kindInput, "ain");
        aOut = Add(a, COpButton::kindOutput, "aout");
        b = Box("b", 250, 200);
        bIn0 = Add(b, COpButton::kindInput, "bin");
        bIn1 = Add(b, COpButton::kindInput, "bin1");
        bOut = Add(b, COpButton::kindOutput, "bout");
        c = Box("c", 150, 50);
        doc.m_boxes = {a, b, c};
        aOut->Connect(bIn1);   // a straight line from (100, 216) to (250, 208)
        // The desk as after construction, for each case of a table.
        d.updates = 0;
        d.status.clear();
        d.timerRunning = false;
        d.m_selectedButton = nullptr;
        d.m_selectedConnects.clear();
        d.m_mouseBox = nullptr;
        d.m_mouseButton = nullptr;
        d.m_copyButtonDrag = 0;
        d.m_mouseMode = 0;
        d.m_timerId = 0;
        d.m_autoScroll = 0;
        d.m_skipMouseMove = 0;
        d.m_lastPoint = {};
        d.m_mousePos = {};
        d.SetBrDoc(&doc);
        d.SetClientSize(400, 300);
        // Offset 0 and zoom 1 are set after the document is attached, and Px and Py depend on
        // exactly this mapping; a test that scrolls must reset them before using desk coordinates
        // again.
        doc.m_offsetXY[0] = doc.m_offsetXY[1] = 0;
        doc.m_zoomXYF[2] = 1;
        // Cleared so that IsModified after a press shows the press itself changed the document.
        doc.SetModifiedFlag(false);
    }
    void TearDown() override
    {
        // Emptying the document lets the next SetUp refill m_boxes from nothing; the pan test
        // swaps its boxes back before the end for this reason.
        doc.DeleteContents();
        theApp.ClearAlert();
        brtest::ResetApp();
    }

    // All three take desk coordinates. Down always adds MK_LBUTTON, Move holds the left button
    // unless given 0 for a plain hover, and Up sends no button because it has just been released.
    void Down(float x, float y, int flags = 0) { d.OnLButtonDown(flags | MK_LBUTTON, Px(x), Py(y)); }
    void Move(float x, float y, int flags = MK_LBUTTON) { d.OnMouseMove(flags, Px(x), Py(y)); }
    void Up(float x, float y, int flags = 0) { d.OnLButtonUp(flags, Px(x), Py(y)); }
    static int Px(float x) { return static_cast<int>(x); }
    // Desk y grows upwards and client y downwards, so desk (90, 216) is client (90, 84); the cast
    // drops fractions.
    static int Py(float y) { return static_cast<int>(300 - y); }

    // Returns the names of selected boxes in list order. A pressed box goes to the front of
    // m_boxes, so "ca" after a shift-press on c means c was added ahead of a.
    std::string Selected() const
    {
        std::string s;
        for (COpBox* box : doc.m_boxes)
            if (box->m_selected)
                s += box->m_name;
        return s;
    }

    CBrDoc doc;
    MouseDesk d;
    COpBox *a, *b, *c;
    COpButton *aIn, *aOut, *bIn0, *bIn1, *bOut;
};

// One row of the press table: the state to set up, where and with which keys to press, and the
// mode, selection, extra check, update count and alert text that must follow.
struct PressCase {
    const char* name;
    std::function<void(DeskMouse&)> before;
    float x, y;
    int flags;
    int mode;
    std::string selected;   // selected boxes, front to back
    std::function<bool(DeskMouse&)> check;
    int updates;
    const char* alert;
};

TEST_F(DeskMouse, PressesByTargetAndModifiers)
{
    // The line runs from (100, 216) to (250, 208), so halfway along, at x 175, it is at y 212.
    const float line = 212;   // on the a -> b line at x 175
    auto none = [](DeskMouse&) {};
    // Modes seen after a press are 0 when the press finished its work, 2 on a button, 1 on a box,
    // 3 for a band on empty desk and 4 for a control-press there. In "loop refused", a already
    // feeds b, so pressing a's input with b's output selected raises the alert and keeps b's
    // output selected.
    const std::vector<PressCase> cases = {
        {"output, nothing selected", none, 90, 216, 0, 2, "", [](DeskMouse& t) { return t.d.m_selectedButton == t.aOut; }, 0, ""},
        {"input completes", [](DeskMouse& t) { t.d.m_selectedButton = t.aOut; }, 260, 224, 0, 0, "",
         [](DeskMouse& t) { return t.bIn0->m_connections.count(t.aOut) && !t.d.m_selectedButton && t.doc.IsModified(); }, 1, ""},
        {"loop refused", [](DeskMouse& t) { t.d.m_selectedButton = t.bOut; }, 30, 216, 0, 0, "",
         [](DeskMouse& t) { return t.d.m_selectedButton == t.bOut && t.aIn->m_connections.empty(); }, 0,
         "That would create endless loop!  Watch status box for warnings."},
        {"two inputs select the new one", [](DeskMouse& t) { t.d.m_selectedButton = t.bIn0; }, 30, 216, 0, 2, "",
         [](DeskMouse& t) { return t.d.m_selectedButton == t.aIn; }, 0, ""},
        {"vinput shows its copy arrows", [](DeskMouse& t) { t.bIn0->m_kind = COpButton::kindVinput; }, 260, 224, 0, 2, "",
         [](DeskMouse& t) { return t.d.m_mouseButton == t.bIn0 && t.d.m_mouseBox == t.b && t.d.m_copyButtonDrag; }, 0, ""},
        {"plain on an unselected box", [](DeskMouse& t) { t.a->m_selected = 1; }, 190, 70, 0, 1, "c",
         [](DeskMouse& t) { return t.doc.m_boxes.front() == t.c; }, 1, ""},
        {"plain on a selected box keeps the others", [](DeskMouse& t) { t.a->m_selected = t.c->m_selected = 1; }, 190, 70, 0,
         1, "ac", [](DeskMouse& t) { return true; }, 0, ""},
        {"shift adds", [](DeskMouse& t) { t.a->m_selected = 1; }, 190, 70, MK_SHIFT, 1, "ca",
         [](DeskMouse& t) { return t.doc.m_boxes.front() == t.c; }, 1, ""},
        {"ctrl toggles off", [](DeskMouse& t) { t.c->m_selected = 1; }, 190, 70, MK_CONTROL, 1, "",
         [](DeskMouse&) { return true; }, 1, ""},
        {"ctrl wins over shift", [](DeskMouse& t) { t.c->m_selected = 1; }, 190, 70, MK_CONTROL | MK_SHIFT, 1, "",
         [](DeskMouse&) { return true; }, 1, ""},
        {"box clears button and connections",
         [](DeskMouse& t) { t.d.m_selectedButton = t.aOut; t.d.m_selectedConnects = {t.bIn1}; }, 60, 210, 0, 1, "a",
         [](DeskMouse& t) { return !t.d.m_selectedButton && t.d.m_selectedConnects.empty(); }, 1, ""},
        {"plain on a connection", [](DeskMouse& t) { t.a->m_selected = 1; }, 175, line, 0, 0, "",
         [](DeskMouse& t) { return t.d.m_selectedConnects == std::set<COpButton*>{t.bIn1}; }, 1, ""},
        {"ctrl on a selected connection", [](DeskMouse& t) { t.d.m_selectedConnects = {t.bIn1}; }, 175, line, MK_CONTROL, 0,
         "", [](DeskMouse& t) { return t.d.m_selectedConnects.empty(); }, 0, ""},
        {"shift adds a connection", [](DeskMouse& t) { t.d.m_selectedConnects = {t.aIn}; }, 175, line, MK_SHIFT, 0, "",
         [](DeskMouse& t) { return t.d.m_selectedConnects.size() == 2; }, 0, ""},
        {"plain on empty desk", [](DeskMouse& t) { t.a->m_selected = 1; }, 380, 20, 0, 3, "",
         [](DeskMouse& t) { return t.d.m_bandAnchor.x == 380 && t.d.m_bandAnchor.y == 20 && t.d.timerRunning; }, 1, ""},
        {"ctrl on empty desk", [](DeskMouse& t) { t.a->m_selected = 1; }, 380, 20, MK_CONTROL, 4, "a",
         [](DeskMouse&) { return true; }, 0, ""},
        {"shift on empty desk", [](DeskMouse& t) { t.a->m_selected = 1; }, 380, 20, MK_SHIFT, 3, "a",
         [](DeskMouse&) { return true; }, 0, ""},
    };
    // All cases share one fixture object, so each tears down and rebuilds before its own setup
    // runs.
    for (const PressCase& pc : cases) {
        SCOPED_TRACE(pc.name);
        TearDown();
        SetUp();
        pc.before(*this);
        Down(pc.x, pc.y, pc.flags);
        EXPECT_EQ(d.m_mouseMode, pc.mode);
        EXPECT_EQ(Selected(), pc.selected);
        EXPECT_TRUE(pc.check(*this));
        EXPECT_EQ(d.updates, pc.updates);
        EXPECT_EQ(theApp.GetAlertText(), pc.alert);
        // Each press that leaves a mode other than 0 has set a timer id, and each that leaves mode
        // 0 has not.
        EXPECT_EQ(d.m_timerId != 0, pc.mode != 0);
    }
}

TEST_F(DeskMouse, ConnectionsByDragByTwoClicksAndRefusedLoops)
{
    // Drag from an output onto an input.
    Down(90, 216);
    // The release on b's first input, not the press, makes the connection; the moves in between
    // follow a real drag.
    Move(200, 220);
    Move(260, 224);
    Up(260, 224);
    EXPECT_TRUE(bIn0->m_connections.count(aOut));
    EXPECT_EQ(d.m_selectedButton, nullptr);
    EXPECT_EQ(d.m_mouseMode, 0);
    EXPECT_EQ(d.updates, 1);

    // A release on the pressed button keeps it selected; a second click connects.
    Down(320, 216);   // b's output
    // A press and release on the same spot keep b's output selected, so the next press completes a
    // connection instead of starting a drag.
    Up(320, 216);
    EXPECT_EQ(d.m_selectedButton, bOut);
    Down(30, 216);        // a's input: b feeds back into a, a loop
    EXPECT_EQ(theApp.GetAlertText(), "That would create endless loop!  Watch status box for warnings.");
    theApp.ClearAlert();

    // The same loop dragged: refused at the release with its own words.
    d.m_selectedButton = nullptr;
    // With the selection cleared, this press starts a fresh drag from b's output instead of
    // completing a two-click connection.
    Down(328, 216);
    Move(30, 216);
    // Hovering over a's input during the drag already shows kDeskLoopStatus, before anything is
    // released.
    EXPECT_EQ(d.status, kDeskLoopStatus);
    Up(30, 216);
    // The drag's alert says "an endless loop" where the click's says "endless loop", so the text
    // tells the two paths apart.
    EXPECT_EQ(theApp.GetAlertText(), "That would create an endless loop!  Watch status box for warnings.");
    EXPECT_TRUE(aIn->m_connections.empty());
}

TEST_F(DeskMouse, CopyArrowDropsMakeANewInstance)
{
    bIn0->m_kind = COpButton::kindVinput;
    // An output dragged over the vinput, then onto its upper arrow.
    Down(90, 216);
    Move(260, 224);
    // Called by hand because no drawing runs here; until it runs, m_copyButtonDrag keeps its old
    // value and nothing can be dropped on the arrows.
    d.UpdateCopyArrowState();   // as the next drawing does
    ASSERT_EQ(d.m_copyButtonDrag, 1);
    // The arrow covers desk x 250 to 278 and y 232 to 248, just above b's body, so (255, 240) lies
    // inside it while m_mouseButton still names the vinput.
    Move(255, 240);             // the upper arrow: (250, 232, 28, 16)
    EXPECT_EQ(d.m_mouseButton, bIn0);
    Up(255, 240);
    // The drop puts a third input ahead of the vinput at index 0 and gives the copy the connection
    // from a's output. The vinput itself stays unconnected.
    ASSERT_EQ(b->m_inputs.size(), 3u);
    COpButton* copy = b->m_inputs[0];
    EXPECT_EQ(b->m_inputs[1], bIn0);
    EXPECT_TRUE(copy->m_connections.count(aOut));
    EXPECT_TRUE(bIn0->m_connections.empty());
    EXPECT_EQ(d.m_copyButtonDrag, 0);

    // A vinput released on its own lower arrow only copies itself.
    d.m_selectedButton = nullptr;
    // Without the cleared selection, the press on the vinput would try to complete a connection
    // instead of selecting it; the rectangles are desk coordinates and go through Down like any
    // point.
    const DeskRect r = b->GetButtonRect(bIn0);
    Down(r.x + 5, r.y + 5);
    const DeskRect below = d.GetCopyArrowRect(0);
    Move(below.x + 5, below.y + 5);
    Up(below.x + 5, below.y + 5);
    EXPECT_EQ(b->m_inputs.size(), 4u);
    EXPECT_EQ(d.m_selectedButton, bIn0);
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(DeskMouse, RubberBandsSelectOnlyWholeBoxes)
{
    // c spans (150, 50) to (230, 98).
    struct Band {
        float x0, y0, x1, y1;
        int flags;
        bool before, after;
    };
    // Corners may come in any order. A band whose far corner lies exactly on c's corner (230, 98)
    // leaves c unselected, so only a band reaching past a whole box takes it. Shift keeps c
    // selected, and control flips it either way.
    const std::vector<Band> bands = {
        {140, 40, 240, 110, 0, false, true},            // around c
        {240, 110, 140, 40, 0, false, true},            // right to left, top to bottom
        {140, 110, 240, 40, 0, false, true},
        {140, 40, 200, 110, 0, false, false},           // partly
        {140, 40, 230, 98, 0, false, false},            // far corner on the band's edge
        {140, 40, 240, 110, MK_SHIFT, true, true},      // adds: stays selected
        {140, 40, 240, 110, MK_CONTROL, true, false},   // toggles
        {140, 40, 240, 110, MK_CONTROL, false, true},
    };
    // The bands run one after another on the same desk without a rebuild, so each must end in mode
    // 0 with the timer stopped for the next one to start clean.
    for (const Band& band : bands) {
        SCOPED_TRACE(std::to_string(band.x1) + "," + std::to_string(band.y1) + " flags " + std::to_string(band.flags));
        c->m_selected = band.before;
        d.updates = 0;
        Down(band.x0, band.y0, band.flags);
        Move(band.x1, band.y1, MK_LBUTTON | band.flags);
        Up(band.x1, band.y1, band.flags);
        EXPECT_EQ(c->m_selected != 0, band.after);
        EXPECT_EQ(d.m_mouseMode, 0);
        EXPECT_FALSE(d.timerRunning);
    }
}

TEST_F(DeskMouse, DragsAutoScrollPanAndSkippedMoves)
{
    // Drag c by (+50, -30) pixels: its stored position moves (+50, +30).
    Move(190, 70, 0);
    // The hover before it records the point the drag measures from.
    Down(190, 70);
    d.status.clear();
    // Desk y 70 to 100 is client y 230 to 200, so the client moves (+50, -30) while c moves (+50,
    // +30) on the desk, from m_xyPos (190, 74) to (240, 104).
    Move(215, 85);
    Move(240, 100);
    EXPECT_FLOAT_EQ(c->m_xyPos.x, 190 + 50);
    EXPECT_FLOAT_EQ(c->m_xyPos.y, 74 + 30);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(d.status, "");   // no status texts while moving

    // Beyond the right edge: each tick scrolls 8 pixels, the box travels along.
    d.OnMouseMove(MK_LBUTTON, 450, Py(100));
    // Client x 450 lies past the 400-pixel width, so auto-scroll starts with an 8-pixel step to
    // the right and the recorded point is clamped to x 400.
    EXPECT_EQ(d.m_autoScroll, 1);
    EXPECT_FLOAT_EQ(d.m_scrollStep.x, 8);
    EXPECT_FLOAT_EQ(d.m_scrollStep.y, 0);
    EXPECT_EQ(d.m_lastPoint.x, 400);   // clamped into the client area
    const float x0 = c->m_xyPos.x, mouse0 = d.m_mousePos.x;
    // Each tick moves the offset by -8 and both the dragged box and the mouse position by +8 on
    // the desk, so the box stays under the pointer.
    d.OnTimer(1000);
    d.OnTimer(1000);
    EXPECT_FLOAT_EQ(doc.m_offsetXY[0], -16);
    EXPECT_FLOAT_EQ(c->m_xyPos.x, x0 + 16);
    EXPECT_FLOAT_EQ(d.m_mousePos.x, mouse0 + 16);
    Up(400, Py(100));
    EXPECT_EQ(d.m_autoScroll, 0);
    EXPECT_FALSE(d.timerRunning);
    // After the release the timer is stopped and m_autoScroll is 0, so a late tick leaves the
    // offset at -16.
    d.OnTimer(1000);
    EXPECT_FLOAT_EQ(doc.m_offsetXY[0], -16);

    // Middle-button pan; nothing on an empty desk.
    doc.m_offsetXY[0] = 0;
    // Moving from client (100, 100) to (110, 95) with the middle button shifts the offset by (+10,
    // +5), with the y sign flipped because client y runs down. Shift with the right button then
    // pans back 10 in x.
    d.OnMouseMove(0, 100, 100);
    d.OnMouseMove(MK_MBUTTON, 110, 95);
    EXPECT_FLOAT_EQ(doc.m_offsetXY[0], 10);
    EXPECT_FLOAT_EQ(doc.m_offsetXY[1], 5);
    d.OnMouseMove(MK_RBUTTON | MK_SHIFT, 100, 95);
    EXPECT_FLOAT_EQ(doc.m_offsetXY[0], 0);
    // With m_boxes emptied, a pan changes nothing; the boxes are swapped back so TearDown still
    // empties them.
    std::list<COpBox*> keep;
    keep.swap(doc.m_boxes);
    d.OnMouseMove(MK_MBUTTON, 150, 50);
    EXPECT_FLOAT_EQ(doc.m_offsetXY[0], 0);
    keep.swap(doc.m_boxes);

    // The move after a context menu only records the position.
    doc.m_offsetXY[0] = doc.m_offsetXY[1] = 0;
    // With the offset back at 0, c's m_deskX and m_deskY map straight to the client and give where
    // the drag left it.
    Move(c->m_deskX + 40, c->m_deskY + 20, 0);
    Down(c->m_deskX + 40, c->m_deskY + 20);   // c, selected, where it went
    ASSERT_EQ(d.m_mouseMode, 1);
    const float before = c->m_xyPos.x;
    // Set as after a context menu: the next move only updates m_mousePos and leaves the box where
    // it is.
    d.m_skipMouseMove = 1;
    Move(300, c->m_deskY + 20);
    EXPECT_FLOAT_EQ(c->m_xyPos.x, before);
    EXPECT_EQ(d.m_mousePos.x, 300);
    Up(300, c->m_deskY + 20);
}

TEST_F(DeskMouse, FloatingBoxesFollowTheMouseAndDropInFront)
{
    auto* f = Box("f", 0, 0);
    f->m_xyPos = {0, 0};
    f->m_deskX = -40;
    f->m_deskY = -24;
    d.m_floatingBoxes.push_back(f);
    d.m_floatingAttached = 0;
    // The box follows the mouse at once. Client (100, 100) is desk (100, 200), which puts m_xyPos
    // at (100, 184), one 16-pixel title height below, and sets m_floatingAttached to 1.
    d.OnMouseMove(0, 100, 100);   // desk (100, 200): the title bar under the mouse
    EXPECT_FLOAT_EQ(f->m_xyPos.x, 100);
    EXPECT_FLOAT_EQ(f->m_xyPos.y, 200 - 16);
    EXPECT_EQ(d.m_floatingAttached, 1);
    d.OnMouseMove(0, 110, 90);
    EXPECT_FLOAT_EQ(f->m_xyPos.x, 110);
    EXPECT_FLOAT_EQ(f->m_xyPos.y, 210 - 16);
    // The press drops the box: it leaves the floating list for the front of m_boxes, no mode
    // starts, and the other views update once.
    d.OnLButtonDown(MK_LBUTTON, 110, 90);
    EXPECT_TRUE(d.m_floatingBoxes.empty());
    EXPECT_EQ(doc.m_boxes.front(), f);
    EXPECT_EQ(d.m_mouseMode, 0);
    EXPECT_EQ(d.updates, 1);
}

TEST_F(DeskMouse, StatusTextsFollowTheMouse)
{
    // Hovers with no button held, over a's output, then a's body, then empty desk.
    Move(90, 216, 0);
    EXPECT_EQ(d.status, "aout help");
    Move(60, 210, 0);
    EXPECT_EQ(d.status, "a box help");
    Move(380, 20, 0);
    EXPECT_EQ(d.status, kDeskHintStatus);
    // The hint's layout is fixed: "Select" and its key columns start at index 6.
    EXPECT_EQ(std::string(kDeskHintStatus).find("Select        SHIFT+LEFT"), 6u);
}

TEST_F(DeskMouse, ScrollCodesMoveTheOffsetWithinTheRange)
{
    struct Case {
        int code, thumb;
        float zoom;
        float expectX, expectY;
    };
    // Horizontal -100 .. 500, page 400, at 0; vertical -300 .. 0, page 300, at -300.
    const std::vector<Case> cases = {
        {SB_LINEUP, 0, 1, 1, 0},         {SB_LINEDOWN, 0, 1, -1, 1},
        {SB_PAGEUP, 0, 1, 100, 0},       {SB_PAGEDOWN, 0, 1, -400, 300},
        {SB_THUMBPOSITION, 250, 1, -250, 300}, {SB_THUMBTRACK, 9999, 1, -500, 300},
        {SB_TOP, 0, 1, 100, 0},          {SB_BOTTOM, 0, 1, -500, 300},
        {SB_LINEDOWN, 0, 2, -2, 300 - 598}, {SB_ENDSCROLL, 0, 1, 77, 77},
    };
    // The expectations fit offset x = -zoom * pos and offset y = 300 + zoom * pos, with pos
    // clamped to the bar's range. For example, PAGEUP from 0 stops at -100 for an x offset of 100,
    // THUMBTRACK 9999 stops at 500, and at zoom 2 LINEDOWN takes the vertical pos from -300 to
    // -299 for 300 - 598.
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.code) + " zoom " + std::to_string(k.zoom));
        d.m_hScroll = DeskScroll{-100, 500, 400, 0};
        d.m_vScroll = DeskScroll{-300, 0, 300, -300};
        doc.m_zoomXYF[2] = k.zoom;
        // Starting at 77 shows that ENDSCROLL moves nothing.
        doc.m_offsetXY[0] = doc.m_offsetXY[1] = 77;
        d.OnHScroll(k.code, k.thumb);
        d.OnVScroll(k.code, k.thumb);
        EXPECT_FLOAT_EQ(doc.m_offsetXY[0], k.expectX);
        EXPECT_FLOAT_EQ(doc.m_offsetXY[1], k.expectY);
    }
}

} // namespace
