// The desk's editing operations without a window, on a 400 x 300 desk:
// cut, copy and paste with the connections among the copies, deleting,
// selecting, zoom and fit, centring, merging, inserting (alerts) and the
// context-menu commands on boxes and buttons.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <unistd.h>

#include "app/brapp.h"
#include "desk/deskcore.h"
#include "document/doc.h"
#include "opmodel/box.h"
#include "opmodel/button.h"
#include "opmodel/cast.h"
#include "opmodel/opmenu.h"
#include "tests/support/deskbutton.h"
#include "tests/support/fixedmeasure.h"
#include "tests/support/testutil.h"

namespace {

// A window-free desk that counts other-view updates and repaints and remembers the last refreshed
// button. CursorInView reports cursorInside, and when the cursor is inside it first stores cursor
// in m_mousePos for placement code to read.
class EditDesk : public COpDeskCore {
public:
    EditDesk()
    {
        brtest::FixedMeasure m(5);
        LoadFontMetrics(m);
    }
    void UpdateOtherViews() override { ++otherUpdates; }
    void Invalidate() override { ++repaints; }
    bool CursorInView() override
    {
        if (cursorInside)
            m_mousePos = cursor;
        return cursorInside;
    }
    void RefreshArgument(COpButton* b) override { refreshed = b; }
    int otherUpdates = 0;
    int repaints = 0;
    bool cursorInside = false;
    DeskPoint cursor;
    COpButton* refreshed = nullptr;
};

COpButton* Add(COpBox* box, int kind, const std::string& name) { return brtest::AddButton(box, kind, name); }

// Makes a box with no buttons, to be filled in with Add.
COpBox* Box(const std::string& name, int wid, float x, float y)
{
    auto* box = new COpBox;
    box->m_name = name;
    box->m_wid = wid;
    box->m_xyPos = {x, y};
    return box;
}

class DeskEdit : public ::testing::Test {
public:
    void SetUp() override
    {
        brtest::ResetApp();
        theApp.ClearAlert();
        // a (out0, out1) -> b.in1 from a.out1; b.out -> c.in; c alone below.
        a = Box("a", 1, 0, 100);
        Add(a, COpButton::kindInput, "ain");
        aOut0 = Add(a, COpButton::kindOutput, "aout0");
        aOut1 = Add(a, COpButton::kindOutput, "aout1");
        b = Box("b", 2, 200, 80);
        Add(b, COpButton::kindInput, "bin0");
        bIn1 = Add(b, COpButton::kindInput, "bin1");
        bOut = Add(b, COpButton::kindOutput, "bout");
        c = Box("c", 4, 100, -50);
        cIn = Add(c, COpButton::kindInput, "cin");
        aOut1->Connect(bIn1);
        bOut->Connect(cIn);
        // The boxes a, b and c have ids 1, 2 and 4, so 3 is the lowest free id. a.out1 feeds
        // b.in1, and b.out feeds c.in.
        doc.m_boxes = {a, b, c};
        d.SetBrDoc(&doc);
        d.SetClientSize(400, 300);
        doc.m_offsetXY[0] = doc.m_offsetXY[1] = 0;
        doc.m_zoomXYF[2] = 1;
        d.TakeUpDocument();
        // Clears the flag after TakeUpDocument, so each test sees only the modifications it makes
        // itself.
        doc.SetModifiedFlag(false);
    }
    void TearDown() override
    {
        doc.DeleteContents();
        theApp.ClearAlert();
        theOpMenu.Clear();
        brtest::ResetApp();
    }
    std::vector<int> Ids(const std::vector<COpBox*>& boxes) const
    {
        std::vector<int> ids;
        for (const COpBox* box : boxes)
            ids.push_back(box->m_wid);
        return ids;
    }

    CBrDoc doc;
    EditDesk d;
    COpBox *a, *b, *c;
    COpButton *aOut0, *aOut1, *bIn1, *bOut, *cIn;
};

TEST_F(DeskEdit, CopyWithNothingSelectedEmptiesTheClipboard)
{
    a->m_selected = 1;
    d.Copy();
    ASSERT_EQ(d.m_clipboard.size(), 1u);
    EXPECT_FALSE(doc.IsModified());
    a->m_selected = 0;
    d.Copy();
    // Copy never modifies the document. With nothing selected it empties the clipboard, so the
    // following Paste creates nothing.
    EXPECT_TRUE(d.m_clipboard.empty());
    d.Paste();
    EXPECT_TRUE(d.m_floatingBoxes.empty());
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(DeskEdit, CutAndPasteKeepOnlyConnectionsAmongTheCopies)
{
    a->m_selected = b->m_selected = 1;
    d.Cut();
    ASSERT_EQ(doc.m_boxes.size(), 1u);
    EXPECT_EQ(doc.m_boxes.front(), c);
    // c stays, but its input loses the connection from the cut box b.
    EXPECT_TRUE(cIn->m_connections.empty());
    EXPECT_TRUE(doc.IsModified());
    ASSERT_EQ(d.m_clipboard.size(), 2u);
    // The clipboard copies have id 0 until they are admitted again.
    EXPECT_EQ(Ids(d.m_clipboard), (std::vector<int>{0, 0}));

    // Pasted with the cursor outside: the first copy at the origin, the
    // other at its old distance, the connection by output index kept.
    d.Paste();
    ASSERT_EQ(d.m_floatingBoxes.size(), 2u);
    COpBox* pa = d.m_floatingBoxes[0];
    COpBox* pb = d.m_floatingBoxes[1];
    EXPECT_EQ(d.m_floatingAttached, 0);
    EXPECT_FLOAT_EQ(pa->m_xyPos.x, 0);
    EXPECT_FLOAT_EQ(pa->m_xyPos.y, 0);
    EXPECT_FLOAT_EQ(pb->m_xyPos.x, 200);
    // b's copy keeps b's offset from a: (200 − 0, 80 − 100) = (200, −20).
    EXPECT_FLOAT_EQ(pb->m_xyPos.y, -20);
    ASSERT_EQ(pb->m_inputs[1]->m_connections.size(), 1u);
    EXPECT_EQ(*pb->m_inputs[1]->m_connections.begin(), pa->m_outputs[1]);
    EXPECT_TRUE(pb->m_inputs[0]->m_connections.empty());
    // b.out fed c, which was not cut, so that connection is not carried over.
    EXPECT_TRUE(pb->m_outputs[0]->m_connections.empty());
    // Cut released ids 1 and 2, so the pasted copies take them.
    EXPECT_EQ(Ids(d.m_floatingBoxes), (std::vector<int>{1, 2}));
    // The clipboard stays as it was.
    EXPECT_TRUE(d.m_clipboard[1]->m_inputs[1]->m_connections.size() == 1);

    // A second paste replaces the still floating boxes.
    const std::size_t live = COpBox::s_liveBoxes().size();
    d.Paste();
    // The live count is unchanged, so the earlier floating copies were destroyed and their ids 1
    // and 2 reused.
    EXPECT_EQ(COpBox::s_liveBoxes().size(), live);
    ASSERT_EQ(d.m_floatingBoxes.size(), 2u);
    EXPECT_EQ(Ids(d.m_floatingBoxes), (std::vector<int>{1, 2}));
}

TEST_F(DeskEdit, PasteUnderTheCursor)
{
    a->m_selected = b->m_selected = 1;
    d.Copy();
    d.cursorInside = true;
    d.cursor = {150, 60};
    d.Paste();
    ASSERT_EQ(d.m_floatingBoxes.size(), 2u);
    // With the cursor inside the view, the first copy lands on it and m_floatingAttached is 1. The
    // second copy follows at +200, −20, giving (350, 40).
    EXPECT_EQ(d.m_floatingAttached, 1);
    EXPECT_FLOAT_EQ(d.m_floatingBoxes[0]->m_xyPos.x, 150);
    EXPECT_FLOAT_EQ(d.m_floatingBoxes[0]->m_xyPos.y, 60);
    EXPECT_FLOAT_EQ(d.m_floatingBoxes[1]->m_xyPos.x, 350);
    EXPECT_FLOAT_EQ(d.m_floatingBoxes[1]->m_xyPos.y, 40);
    // The originals stay, unselected, with ids 1, 2, 4: the copies get 3, 5.
    EXPECT_EQ(Ids(d.m_floatingBoxes), (std::vector<int>{3, 5}));
    EXPECT_FALSE(d.AnyBoxSelected());
    EXPECT_EQ(doc.m_boxes.size(), 3u);
}

TEST_F(DeskEdit, PastePastTheBoxLimitInsertsTheAdmittedCopies)
{
    c->m_maxInstances = 1;
    a->m_selected = c->m_selected = 1;
    d.Copy();
    d.Paste();
    ASSERT_EQ(d.m_floatingBoxes.size(), 1u);
    EXPECT_EQ(d.m_floatingBoxes[0]->m_name, "a");
    // c already reached its limit of 1 on the desk, so only a's copy floats and an alert reports
    // the refusal.
    EXPECT_EQ(theApp.GetAlertText(), "WARNING: not creating \"c\" (only 1 allowed on desk)");
}

TEST_F(DeskEdit, DeleteSelectionTakesBoxesFloatingBoxesAndConnections)
{
    a->m_selected = 1;
    d.Copy();
    d.Paste();
    ASSERT_EQ(d.m_floatingBoxes.size(), 1u);
    a->m_selected = 1;
    d.m_selectedConnects.insert(cIn);
    doc.SetModifiedFlag(false);
    // Removes the selected box a (and its connection into b), the floating copy and the selected
    // connection into c. The selected set is then cleared.
    d.DeleteSelection();
    EXPECT_EQ(doc.m_boxes, (std::list<COpBox*>{b, c}));
    EXPECT_TRUE(d.m_floatingBoxes.empty());
    EXPECT_TRUE(cIn->m_connections.empty());
    EXPECT_TRUE(bIn1->m_connections.empty());
    EXPECT_TRUE(d.m_selectedConnects.empty());
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(DeskEdit, SelectionUpdatesOnlyOnAChange)
{
    d.otherUpdates = 0;
    // Nothing was selected, so UnselectAllBoxes does not notify the other views. Each real change
    // notifies them once.
    d.UnselectAllBoxes();
    EXPECT_EQ(d.otherUpdates, 0);
    d.SelectAllBoxes();
    EXPECT_EQ(d.otherUpdates, 1);
    EXPECT_TRUE(a->m_selected && b->m_selected && c->m_selected);
    d.SelectAllBoxes();
    EXPECT_EQ(d.otherUpdates, 1);
    d.UnselectAllBoxes();
    EXPECT_EQ(d.otherUpdates, 2);
    EXPECT_FALSE(d.AnyBoxSelected());
}

TEST_F(DeskEdit, ZoomStepsWithinTheLimitsAboutTheVisibleCentre)
{
    const DeskRect v0 = d.GetVisibleRect();
    int steps = 0;
    for (int i = 0; i < 30; ++i) {
        const float before = d.Zoom();
        d.ZoomIn();
        steps += d.Zoom() != before;
    }
    // Each step multiplies the zoom by 1.1. 1.1^24 ≈ 9.85 stays within the maximum of 10, while
    // 1.1^25 ≈ 10.8 would exceed it, so 24 steps take effect.
    EXPECT_EQ(steps, 24);
    EXPECT_NEAR(d.Zoom(), std::pow(1.1, 24), 1e-3);
    const DeskRect v = d.GetVisibleRect();
    // Zooming keeps the centre of the visible rectangle where it was.
    EXPECT_NEAR(v.x + v.width / 2, v0.x + v0.width / 2, 1e-2);
    EXPECT_NEAR(v.y + v.height / 2, v0.y + v0.height / 2, 1e-2);
    EXPECT_TRUE(doc.IsModified());

    d.ZoomReset();
    EXPECT_EQ(d.Zoom(), 1.0f);
    doc.SetModifiedFlag(false);
    // Resetting when the zoom is already 1 leaves the document unmodified.
    d.ZoomReset();
    EXPECT_FALSE(doc.IsModified());

    steps = 0;
    for (int i = 0; i < 30; ++i) {
        const float before = d.Zoom();
        d.ZoomOut();
        steps += d.Zoom() != before;
    }
    EXPECT_GE(d.Zoom(), d.m_settings.zoomMin);
    EXPECT_LT(d.Zoom() / 1.1f, d.m_settings.zoomMin);
    // 1.1^−24 ≈ 0.1015 stays at or above the minimum of 0.1, so the zoom also stops after 24
    // steps.
    EXPECT_EQ(steps, 24);
}

TEST_F(DeskEdit, EmptyDeskZoomAndFitDoNothing)
{
    doc.DeleteContents();
    doc.m_zoomXYF[2] = 1;
    doc.SetModifiedFlag(false);
    d.ZoomIn();
    d.ZoomOut();
    d.FitToWindow();
    EXPECT_EQ(d.Zoom(), 1.0f);
    EXPECT_FALSE(doc.IsModified());
    // Reset works on an empty desk too.
    doc.m_zoomXYF[2] = 2;
    d.ZoomReset();
    EXPECT_EQ(d.Zoom(), 1.0f);
}

TEST_F(DeskEdit, FitToWindow)
{
    // A desk that fits: zoom exactly 1, the bounds centred.
    doc.m_zoomXYF[2] = 0.5f;
    d.LayoutAll();
    d.FitToWindow();
    // A desk that already fits is not enlarged: the zoom stays at 1 even from 0.5.
    EXPECT_EQ(d.Zoom(), 1.0f);
    const DeskRect bnd = d.GetDeskBounds();
    const DeskRect v = d.GetVisibleRect();
    EXPECT_NEAR(v.x + v.width / 2, bnd.x + bnd.width / 2, 1e-3);
    EXPECT_NEAR(v.y + v.height / 2, bnd.y + bnd.height / 2, 1e-3);

    // A desk too wide: the zoom falls below 1, past the lower limit too.
    d.MoveBox(b, 20000, 0);
    d.FitToWindow();
    // Fitting ignores zoomMin and shrinks as far as needed, until the bounds' width times the zoom
    // is at most 400.
    EXPECT_LT(d.Zoom(), d.m_settings.zoomMin);
    const DeskRect wide = d.GetDeskBounds();
    EXPECT_LE(wide.width * d.Zoom(), 400.0f * 1.001f);

    // No client size: nothing happens (and it ends).
    d.SetClientSize(0, 0);
    doc.m_zoomXYF[2] = 1;
    doc.SetModifiedFlag(false);
    d.FitToWindow();
    EXPECT_EQ(d.Zoom(), 1.0f);
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(DeskEdit, CenterOnBoxByExactTitle)
{
    // Titles are matched exactly and case-sensitively. "B_2" finds nothing and leaves the document
    // unmodified.
    d.CenterOnBox("B_2");
    EXPECT_FALSE(doc.IsModified());
    d.CenterOnBox("b_2");
    const DeskRect v = d.GetVisibleRect();
    EXPECT_NEAR(v.x + v.width / 2, b->m_deskX + b->m_width / 2, 1e-3);
    EXPECT_NEAR(v.y + v.height / 2, b->m_deskY + (b->m_height + b->m_titleHeight) / 2, 1e-3);
}

TEST_F(DeskEdit, MergeFloatsTheBoxesFromTheOrigin)
{
    COpBox* m1 = Box("m", 7, 50, 60);
    Add(m1, COpButton::kindInput, "min");
    COpBox* m2 = Box("n", 9, 80, 20);
    COpButton* out = Add(m2, COpButton::kindOutput, "nout");
    out->Connect(m1->m_inputs[0]);
    COpBox* refused = Box("lim", 1, 0, 0);
    refused->m_maxInstances = 1;
    COpBox* first = Box("lim", 2, 0, 0);
    first->m_maxInstances = 1;
    doc.m_boxes.push_back(first);
    std::vector<COpBox*> list{m1, m2, refused};
    a->m_selected = 1;
    // MergeBoxes empties the list it is given and clears the existing selection. "lim" is refused
    // because first already fills the limit of 1.
    d.MergeBoxes(list);
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(a->m_selected);
    ASSERT_EQ(d.m_floatingBoxes.size(), 2u);
    EXPECT_FLOAT_EQ(m1->m_xyPos.x, 0);
    EXPECT_FLOAT_EQ(m1->m_xyPos.y, 0);
    EXPECT_FLOAT_EQ(m2->m_xyPos.x, 30);
    // m1 lands at the origin, and m2 keeps its offset from m1: (80 − 50, 20 − 60) = (30, −40). The
    // connection between the two is kept.
    EXPECT_FLOAT_EQ(m2->m_xyPos.y, -40);
    EXPECT_EQ(*out->m_connections.begin(), m1->m_inputs[0]);
    // The merged boxes take the free ids 3 and 5, after 1, 2 and 4.
    EXPECT_EQ(Ids(d.m_floatingBoxes), (std::vector<int>{3, 5}));
    EXPECT_EQ(d.m_floatingAttached, 0);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(theApp.GetAlertText(), "WARNING: not creating \"lim\" (only 1 allowed on desk)");
}

TEST_F(DeskEdit, InsertOperatorAlerts)
{
    brtest::TempDir dir;
    dir.Write("menu/0100.empty", "  \n");
    const std::string gone = dir.Write("menu/0200.gone", "x");
    theOpMenu.Clear();
    theOpMenu.AddDirectory(dir.Path() + "/menu");
    // The catalogue still lists "gone" after its file is removed, so inserting it reaches the
    // failing open.
    std::remove(gone.c_str());

    d.InsertOperator("nosuch");
    EXPECT_EQ(theApp.GetAlertText(), "nosuch: unknown operator name");
    theApp.ClearAlert();
    d.InsertOperator("gone");
    EXPECT_EQ(theApp.GetAlertText(), "unable to open " + gone + " for reading");
    theApp.ClearAlert();
    d.InsertOperator("empty");
    // A definition holding only whitespace fails to parse, and the alert names the file.
    EXPECT_NE(theApp.GetAlertText().find("unexpected input"), std::string::npos) << theApp.GetAlertText();
    EXPECT_NE(theApp.GetAlertText().find("0100.empty"), std::string::npos) << theApp.GetAlertText();
    EXPECT_TRUE(d.m_floatingBoxes.empty());
    EXPECT_EQ(doc.m_boxes.size(), 3u);
}

TEST_F(DeskEdit, BoxCopyCommand)
{
    b->m_selected = 1;
    d.m_mouseBox = a;
    d.OnBoxCopy();
    ASSERT_EQ(doc.m_boxes.size(), 4u);
    // Copies the box under the mouse, not the selection. The copy goes to the front of the
    // document with the next free id 3, is selected alone, is placed 16 right and 16 down, and has
    // no connections.
    COpBox* copy = doc.m_boxes.front();
    EXPECT_NE(copy, a);
    EXPECT_EQ(copy->m_wid, 3);
    EXPECT_EQ(copy->m_selected, 1);
    EXPECT_FALSE(b->m_selected);
    EXPECT_FLOAT_EQ(copy->m_xyPos.x, a->m_xyPos.x + 16);
    EXPECT_FLOAT_EQ(copy->m_xyPos.y, a->m_xyPos.y - 16);
    EXPECT_TRUE(copy->m_outputs[1]->m_connections.empty());
    EXPECT_TRUE(doc.IsModified());

    d.OnBoxDelete();   // m_mouseBox is still a
    EXPECT_EQ(doc.m_boxes.size(), 3u);
    // OnBoxDelete deletes the box under the mouse and clears m_mouseBox.
    EXPECT_FALSE(COpBox::IsLive(a));
    EXPECT_EQ(d.m_mouseBox, nullptr);
}

TEST_F(DeskEdit, ButtonCommands)
{
    // Delete Button only for a vinput instance; the box shortens.
    COpButton* v1 = Add(c, COpButton::kindVinput, "v");
    COpButton* v2 = Add(c, COpButton::kindVinput, "v");
    c->RenumberInputs();
    d.LayoutBox(c);
    const float h = c->m_height;
    d.m_mouseBox = c;
    d.m_mouseButton = cIn;
    // cIn is an ordinary input, so nothing is deleted.
    d.OnDeleteButton();
    EXPECT_EQ(c->m_inputs.size(), 3u);
    d.m_mouseButton = v1;
    d.m_selectedButton = v1;
    d.OnDeleteButton();
    // Removing a vinput instance also clears the mouse and selection pointers and shortens the box
    // on the next layout.
    EXPECT_EQ(c->m_inputs, (std::vector<COpButton*>{cIn, v2}));
    EXPECT_LT(c->m_height, h);
    EXPECT_EQ(d.m_mouseButton, nullptr);
    EXPECT_EQ(d.m_selectedButton, nullptr);

    // Delete Connections of an output: its inputs leave the selected set.
    d.m_selectedConnects = {cIn, bIn1};
    d.m_mouseBox = b;
    d.m_mouseButton = bOut;
    d.OnDeleteConnections();
    EXPECT_TRUE(bOut->m_connections.empty());
    // Clearing an output's connections removes its inputs from the selected set. Clearing from an
    // input, next, removes the connection arriving at it.
    EXPECT_EQ(d.m_selectedConnects, (std::set<COpButton*>{bIn1}));
    d.m_mouseButton = bIn1;
    d.OnDeleteConnections();
    EXPECT_TRUE(aOut1->m_connections.empty());
    EXPECT_TRUE(d.m_selectedConnects.empty());

    // Argument toggles the flag and refreshes the editor's row.
    d.m_mouseButton = bIn1;
    d.OnDeskCommand(ID_DESK_BUTTON_ARGUMENT);
    EXPECT_EQ(bIn1->m_argFlag, 1);
    EXPECT_EQ(d.refreshed, bIn1);
    d.OnDeskCommand(ID_DESK_BUTTON_ARGUMENT);
    EXPECT_EQ(bIn1->m_argFlag, 0);
}

TEST_F(DeskEdit, CastChoiceCarriesToTheLockedPartners)
{
    COpButton* in = b->m_inputs[0];
    for (const char* name : {"float", "xyz", "rgb", "rgba"}) {
        in->m_casts.push_back(COpCast::Create(name));
        bOut->m_casts.push_back(COpCast::Create(name));
    }
    // The lock pairs bin0 with bout, so choosing a cast on bin0 sets the same index on bout.
    b->m_castLock.emplace("bin0", "bout");
    d.m_mouseBox = b;
    d.m_mouseButton = in;
    EXPECT_TRUE(d.OnDeskCommand(ID_DESK_FIRST_CAST + 2));
    EXPECT_EQ(in->m_currentCast, 2);
    EXPECT_EQ(bOut->m_currentCast, 2);
    EXPECT_TRUE(doc.IsModified());
    // An id past the button's casts changes nothing.
    d.OnDeskCommand(ID_DESK_FIRST_CAST + 9);
    EXPECT_EQ(in->m_currentCast, 2);
    // A cast id past the button's casts changes nothing, and an id past the cast range is not
    // handled at all.
    EXPECT_FALSE(d.OnDeskCommand(ID_DESK_LAST_CAST + 1));
}

TEST_F(DeskEdit, EditFileGivesThePathAsOneArgument)
{
    brtest::TempDir dir;
    const std::string def = dir.Write("my ops/0100.probe", "output out { float out }\n");
    const std::string out = dir.Path() + "/args.txt";
    const std::string script =
        dir.Write("editor.sh", "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"" + out + ".part\"\n"
                               "mv \"" + out + ".part\" \"" + out + "\"\n");
    theOpMenu.Clear();
    theOpMenu.AddDirectory(dir.Path() + "/my ops");
    const std::string oldCmd = CBrApp::m_editorCmd;
    CBrApp::m_editorCmd = "/bin/sh " + script;
    COpBox* probe = Box("probe", 9, 0, 0);
    doc.m_boxes.push_back(probe);
    d.m_mouseBox = probe;
    d.OnDeskCommand(ID_DESK_EDIT_FILE);
    std::string text;
    for (int i = 0; i < 3000 && !CBrApp::ReadTextFile(out, text); ++i)
        ::usleep(10000);
    CBrApp::m_editorCmd = oldCmd;
    // The directory name contains a space, yet the definition's path arrives as one argument.
    EXPECT_EQ(text.substr(0, text.find_first_of("\r\n")), "[" + def + "]");
    EXPECT_EQ(std::count(text.begin(), text.end(), '['), 1);

    // An operator the catalogue does not list runs nothing.
    ::unlink(out.c_str());
    d.m_mouseBox = a;
    CBrApp::m_editorCmd = "/bin/sh " + script;
    // Operator a has no entry in this catalogue, so no editor runs and, after 200 ms, no file
    // exists.
    d.OnEditFile();
    CBrApp::m_editorCmd = oldCmd;
    ::usleep(200000);
    EXPECT_FALSE(CBrApp::ReadTextFile(out, text));
}

} // namespace
