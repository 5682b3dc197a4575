// The slider desk on the main window: panels follow the selection, pins and
// the freeze; the header toggles, comments and bulk commands; the number and
// text editors writing through into the document. Boxes are selected
// through the document, as the desk view would select them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>

#include "app/brapp.h"
#include "args/argeditor.h"
#include "args/colorpicker.h"
#include "args/floatslider.h"
#include "args/rgbslider.h"
#include "args/sliderdesk.h"
#include "args/sliderpanel.h"
#include "args/sliderrules.h"
#include "args/stringslider.h"
#include "args/xyzslider.h"
#include "document/doc.h"
#include "mainwnd/appinit.h"
#include "mainwnd/logwnd.h"
#include "mainwnd/mainfrm.h"
#include "mainwnd/toolwnds.h"
#include "opmodel/box.h"
#include "opmodel/button.h"
#include "opmodel/cast.h"
#include "platform/gui/dlgunits.h"
#include "platform/gui/framework.h"
#include "tests/gui/guitest.h"
#include "tests/gui/samplewindow.h"

namespace fs = std::filesystem;

namespace {

// Counts what the slider desk asks of the Argument Editor.
class SpyArgumentEditor : public CArgumentEditor {
public:
    void RebuildRows(const std::vector<COpBox*>& boxes) override { rebuilds.push_back(boxes.size()); }
    void RefreshArgument(COpButton* button) override { refreshed.push_back(button); }
    void SetScrollPosition(int position) override { scrolls.push_back(position); }
    std::vector<std::size_t> rebuilds;
    std::vector<COpButton*> refreshed;
    std::vector<int> scrolls;
};

class SliderDeskTest : public SampleWindowTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SampleWindowTest::SetUp());
        realEditor = g_argumentEditor;
        spyEditor = std::make_unique<SpyArgumentEditor>();
        g_argumentEditor = spyEditor.get();
    }
    void TearDown() override
    {
        g_argumentEditor = realEditor;
        SampleWindowTest::TearDown();
        spyEditor.reset();
    }

    // Selects exactly these boxes, as a click on the desk does.
    void Select(const std::set<std::string>& titles)
    {
        for (COpBox* b : doc->m_boxes)
            b->m_selected = titles.count(b->GetTitleWid()) ? 1 : 0;
        doc->UpdateAllViews(nullptr);
    }
    // "box.argument" of every panel, top to bottom.
    std::vector<std::string> Panels() const
    {
        std::vector<std::string> out;
        for (CSliderPanel* p : desk->m_panels)
            out.push_back(Ss(p->m_boxLabel->text()) + "." + Ss(p->m_buttonLabel->text()));
        return out;
    }
    CSliderPanel* Panel(const std::string& title, const std::string& name) const
    {
        CSliderPanel* p = desk->FindPanel(Input(title, name));
        EXPECT_NE(p, nullptr) << title << "." << name;
        return p;
    }
    static void Type(QLineEdit* e, const QString& text)
    {
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, text);
    }

    std::unique_ptr<SpyArgumentEditor> spyEditor;
    CArgumentEditor* realEditor = nullptr;
};

TEST_F(SliderDeskTest, PanelsFollowSelectionAndPins)
{
    // Opened: the pinned free inputs only, boxes in name order.
    EXPECT_EQ(Panels(), (std::vector<std::string>{"mix_5.in3", "noise_3.freq"}));
    EXPECT_FALSE(doc->IsModified());

    // Selecting boxes adds their free inputs; the connected colour input of
    // surface_7 and mix_5's connected instances get none.
    CSliderPanel* freq = Panel("noise_3", "freq");
    Select({"surface_7", "mix_5", "noise_12"});
    EXPECT_EQ(Panels(), (std::vector<std::string>{"mix_5.in3", "noise_12.freq", "noise_12.amp", "noise_3.freq",
                                                  "surface_7.texname", "surface_7.xform", "surface_7.extra",
                                                  "surface_7.opacity"}));
    // A rebuild reuses the panels it keeps.
    EXPECT_EQ(Panel("noise_3", "freq"), freq);
    EXPECT_FALSE(spyEditor->rebuilds.empty());
    EXPECT_EQ(spyEditor->rebuilds.back(), 4u);

    // Panels stack without gaps; the bar scrolls only when they overflow.
    int y = 0;
    for (CSliderPanel* p : desk->m_panels) {
        EXPECT_EQ(p->y(), y);
        EXPECT_TRUE(p->isVisible());
        y += p->height();
    }
    EXPECT_EQ(desk->m_contentHeight, y);
    EXPECT_EQ(desk->verticalScrollBar()->maximum(), std::max(0, y - desk->viewport()->height()));

    // Pin by clicking: no rebuild; deselecting keeps the pinned panel.
    CSliderPanel* opacity = Panel("surface_7", "opacity");
    QTest::mouseClick(opacity->m_pinButton, Qt::LeftButton);
    EXPECT_EQ(Input("surface_7", "opacity")->m_pin, 1);
    EXPECT_TRUE(doc->IsModified());
    Select({});
    EXPECT_EQ(Panels(), (std::vector<std::string>{"mix_5.in3", "noise_3.freq", "surface_7.opacity"}));
    EXPECT_EQ(Panel("surface_7", "opacity"), opacity);

    // Unpinning by click rebuilds at once: the panel goes.
    QTest::mouseClick(opacity->m_pinButton, Qt::LeftButton);
    EXPECT_EQ(Panels(), (std::vector<std::string>{"mix_5.in3", "noise_3.freq"}));

    // Unpin All empties the desk; the bulk commands are then disabled.
    EXPECT_TRUE(frame->OnUpdateCommand(ID_UNPIN_ALL).enabled);
    frame->OnCommand(ID_UNPIN_ALL);
    EXPECT_TRUE(Panels().empty());
    EXPECT_FALSE(frame->OnUpdateCommand(ID_UNPIN_ALL).enabled);
    EXPECT_FALSE(frame->OnUpdateCommand(ID_LOCK_ALL).enabled);
    EXPECT_EQ(Input("noise_3", "freq")->m_pin, 0);

    // Connecting a shown input drops its panel at the next rebuild; the
    // fixed text keeps an input off the desk.
    Select({"noise_12"});
    EXPECT_EQ(Panels(), (std::vector<std::string>{"noise_12.freq", "noise_12.amp"}));
    Input("noise_12", "freq")->m_fixedText = "P";
    Input("noise_12", "amp")->Connect(Box("noise_3")->m_outputs[0]);
    doc->UpdateAllViews(nullptr);
    EXPECT_TRUE(Panels().empty());
}

TEST_F(SliderDeskTest, FreezeKeepsThePanelsButDropsDeletedOnes)
{
    Select({"noise_12"});
    EXPECT_EQ(Panels(), (std::vector<std::string>{"mix_5.in3", "noise_12.freq", "noise_12.amp", "noise_3.freq"}));
    frame->OnCommand(ID_FREEZE_SLIDERS);
    EXPECT_EQ(desk->m_frozen, 1);
    EXPECT_TRUE(frame->OnUpdateCommand(ID_FREEZE_SLIDERS).checked);

    const std::size_t rebuilds = spyEditor->rebuilds.size();
    Select({"surface_7"});
    EXPECT_EQ(Panels(), (std::vector<std::string>{"mix_5.in3", "noise_12.freq", "noise_12.amp", "noise_3.freq"}));
    // The Argument Editor still follows every rebuild.
    EXPECT_EQ(spyEditor->rebuilds.size(), rebuilds + 1);

    // Deleting a box removes its panels even while frozen.
    COpBox* noise12 = Box("noise_12");
    doc->m_boxes.remove(noise12);
    delete noise12;
    doc->UpdateAllViews(nullptr);
    EXPECT_EQ(Panels(), (std::vector<std::string>{"mix_5.in3", "noise_3.freq"}));

    // Unfreezing shows the current selection at once.
    frame->OnCommand(ID_FREEZE_SLIDERS);
    EXPECT_EQ(desk->m_frozen, 0);
    EXPECT_FALSE(frame->OnUpdateCommand(ID_FREEZE_SLIDERS).checked);
    EXPECT_EQ(Panels(), (std::vector<std::string>{"mix_5.in3", "noise_3.freq", "surface_7.texname",
                                                  "surface_7.xform", "surface_7.extra", "surface_7.opacity"}));
    // Setting the same freeze again does nothing.
    const std::size_t after = spyEditor->rebuilds.size();
    desk->SetFreeze(0);
    EXPECT_EQ(spyEditor->rebuilds.size(), after);
}

TEST_F(SliderDeskTest, NewDocumentDropsEveryPanelAndResetsScrolling)
{
    ASSERT_FALSE(desk->m_panels.empty());
    desk->SetFreeze(1);
    QPointer<CSliderPanel> old = desk->m_panels.front();
    spyEditor->scrolls.clear();
    theApp.OnFileNew();
    // Frozen or not, a new document keeps none of the old panels.
    EXPECT_TRUE(desk->m_panels.empty());
    EXPECT_EQ(spyEditor->scrolls, std::vector<int>{0});
    EXPECT_EQ(desk->verticalScrollBar()->value(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
    desk->SetFreeze(0);
}

TEST_F(SliderDeskTest, CastChangeSwitchesTheEditorInTheSamePanel)
{
    COpButton* freq = Input("noise_3", "freq");
    CSliderPanel* panel = Panel("noise_3", "freq");
    ASSERT_NE(panel->m_xyzEditor, nullptr);
    CValueEditor* xyz = panel->m_editor;
    EXPECT_EQ(xyz, panel->m_xyzEditor);
    EXPECT_EQ(xyz->height(), DlgToPixelsY(83));

    freq->SelectCast(freq->FindCastIndex("float"));
    doc->UpdateAllViews(nullptr);
    EXPECT_EQ(Panel("noise_3", "freq"), panel);
    ASSERT_NE(panel->m_floatEditor, nullptr);
    EXPECT_EQ(panel->m_editor, panel->m_floatEditor);
    EXPECT_FALSE(xyz->isVisible());
    EXPECT_TRUE(panel->m_floatEditor->isVisible());
    EXPECT_EQ(panel->height(), panel->m_headerHeight + 2 * panel->m_border + DlgToPixelsY(40));

    freq->SelectCast(freq->FindCastIndex("xyz"));
    doc->UpdateAllViews(nullptr);
    EXPECT_EQ(panel->m_editor, xyz);
    EXPECT_TRUE(xyz->isVisible());
    EXPECT_FALSE(panel->m_floatEditor->isVisible());

    // The colour editors hold their template sizes.
    CSliderPanel* in3 = Panel("mix_5", "in3");
    ASSERT_NE(in3->m_rgbEditor, nullptr);
    EXPECT_EQ(in3->m_rgbEditor->height(), DlgToPixelsY(67));
    EXPECT_EQ(in3->m_rgbEditor->width(), in3->m_clientWidth);

    // Stow All: headers only; Unstow All shows the editors again.
    frame->OnCommand(ID_STOW_ALL);
    for (CSliderPanel* p : desk->m_panels) {
        EXPECT_EQ(p->height(), p->m_headerHeight + 2 * p->m_border);
        EXPECT_FALSE(p->m_editor->isVisible());
        EXPECT_TRUE(p->m_stowButton->isChecked());
    }
    EXPECT_EQ(freq->m_stow, 1);
    frame->OnCommand(ID_UNSTOW_ALL);
    EXPECT_EQ(freq->m_stow, 0);
    EXPECT_TRUE(xyz->isVisible());
    EXPECT_EQ(panel->height(), panel->m_headerHeight + 2 * panel->m_border + xyz->height());

    // The generic editor follows the current generic cast.
    Select({"surface_7"});
    CSliderPanel* xform = Panel("surface_7", "xform");
    auto* generic = xform->m_genericEditor;
    ASSERT_NE(generic, nullptr);
    EXPECT_EQ(Ss(generic->m_edit->text()), Input("surface_7", "xform")->GetCast("generic")->AsGeneric()->m_value);
    Type(generic->m_edit, "rot()");
    EXPECT_EQ(Input("surface_7", "xform")->GetCurrentCast()->AsGeneric()->m_value, "rot()");
}

TEST_F(SliderDeskTest, HeaderCommentsAndLocks)
{
    COpButton* freq = Input("noise_3", "freq");
    CSliderPanel* panel = Panel("noise_3", "freq");
    EXPECT_EQ(panel->m_commentEdit->text(), "a \"quoted\" comment # not a comment");
    EXPECT_TRUE(panel->m_pinButton->isChecked());
    EXPECT_EQ(panel->m_stowButton->toolTip(), "Stow");

    // Every keystroke reaches the button, the modified flag and the
    // Argument Editor's row.
    spyEditor->refreshed.clear();
    panel->m_commentEdit->setFocus();
    panel->m_commentEdit->clear();
    QTest::keyClicks(panel->m_commentEdit, "hi");
    EXPECT_EQ(freq->m_comments, "hi");
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(spyEditor->refreshed, (std::vector<COpButton*>{freq, freq}));

    // Return saves the panel (and its editor); Escape changes nothing.
    panel->m_commentEdit->setText("typed");   // as if the change notice got lost
    QTest::keyClick(panel->m_commentEdit, Qt::Key_Escape);
    EXPECT_EQ(freq->m_comments, "hi");
    QTest::keyClick(panel->m_commentEdit, Qt::Key_Return);
    EXPECT_EQ(freq->m_comments, "typed");
    EXPECT_TRUE(panel->isVisible());

    // An update naming the argument reloads only its panel.
    freq->m_comments = "from elsewhere";
    doc->UpdateAllViews(nullptr, HINT_ARGUMENT, freq);
    EXPECT_EQ(panel->m_commentEdit->text(), "from elsewhere");
    // A comment longer than its field shows its beginning, as it does when
    // the panel is made; the user's cursor stays put while the text does
    // not change.
    freq->m_comments = "How many veins there are per unit of the pattern";
    doc->UpdateAllViews(nullptr, HINT_ARGUMENT, freq);
    EXPECT_EQ(panel->m_commentEdit->cursorPosition(), 0);
    panel->m_commentEdit->setCursorPosition(5);
    doc->UpdateAllViews(nullptr, HINT_ARGUMENT, freq);
    EXPECT_EQ(panel->m_commentEdit->cursorPosition(), 5);
    // Display-option updates leave the desk alone.
    const std::size_t rebuilds = spyEditor->rebuilds.size();
    doc->UpdateAllViews(nullptr, HINT_DESK_OPTIONS);
    EXPECT_EQ(spyEditor->rebuilds.size(), rebuilds);

    // Lock: the editor is disabled, the header stays usable.
    QTest::mouseClick(panel->m_lockButton, Qt::LeftButton);
    EXPECT_EQ(freq->m_lock, 1);
    EXPECT_FALSE(panel->m_editor->isEnabled());
    EXPECT_TRUE(panel->m_commentEdit->isEnabled());
    EXPECT_TRUE(panel->m_lockButton->isEnabled());
    frame->OnCommand(ID_UNLOCK_ALL);
    EXPECT_EQ(freq->m_lock, 0);
    EXPECT_TRUE(panel->m_editor->isEnabled());
    frame->OnCommand(ID_LOCK_ALL);
    for (CSliderPanel* p : desk->m_panels) {
        EXPECT_FALSE(p->m_editor->isEnabled());
        EXPECT_TRUE(p->m_lockButton->isChecked());
    }
    frame->OnCommand(ID_UNLOCK_ALL);

    // An argument saved locked shows a disabled editor from the start.
    Select({"noise_3"});
    CSliderPanel* amp = Panel("noise_3", "amp");
    EXPECT_TRUE(amp->m_lockButton->isChecked());
    EXPECT_FALSE(amp->m_editor->isEnabled());
    // It is saved stowed too: header only.
    EXPECT_EQ(amp->height(), amp->m_headerHeight + 2 * amp->m_border);
}

TEST_F(SliderDeskTest, FloatEditorWritesThroughAndClampsOnLeaving)
{
    Select({"noise_3"});
    COpButton* ampButton = Input("noise_3", "amp");
    CSliderPanel* amp = Panel("noise_3", "amp");
    frame->OnCommand(ID_UNLOCK_ALL);
    amp->SetStow(0);
    desk->Refresh();
    auto* fs = amp->m_floatEditor;
    ASSERT_NE(fs, nullptr);
    auto* cast = fs->m_cast;
    EXPECT_EQ(fs->m_valueEdit->text(), "0.125");
    EXPECT_EQ(fs->m_trackbar->value(), 12);
    prog->capture.boxes.clear();

    // "-" stores nothing; "-2" stores -2 at once; no message.
    Type(fs->m_valueEdit, "-");
    EXPECT_FLOAT_EQ(cast->m_value, 0.125f);
    QTest::keyClick(fs->m_valueEdit, Qt::Key_2);
    EXPECT_FLOAT_EQ(cast->m_value, -2.0f);
    EXPECT_EQ(fs->m_trackbar->value(), 0);
    // Leaving the box brings the value into the range (the Int flag is not
    // applied).
    fs->m_maxEdit->setFocus();
    EXPECT_FLOAT_EQ(cast->m_value, 0.0f);
    EXPECT_EQ(fs->m_valueEdit->text(), "0");

    // The Int flag is not applied on leaving: a typed 2.5 stays 2.5.
    Type(fs->m_maxEdit, "10");
    QTest::mouseClick(fs->m_intCheck, Qt::LeftButton);
    EXPECT_EQ(cast->m_isInt, 1);
    Type(fs->m_valueEdit, "2.5");
    fs->m_minEdit->setFocus();
    EXPECT_FLOAT_EQ(cast->m_value, 2.5f);

    // A reversed range 5..1: 7 becomes 5, 0 becomes 1.
    Type(fs->m_minEdit, "5");
    Type(fs->m_maxEdit, "1");
    Type(fs->m_valueEdit, "7");
    fs->m_minEdit->setFocus();
    EXPECT_FLOAT_EQ(cast->m_value, 5.0f);
    Type(fs->m_valueEdit, "0");
    fs->m_minEdit->setFocus();
    EXPECT_FLOAT_EQ(cast->m_value, 1.0f);
    EXPECT_FLOAT_EQ(cast->m_min, 5.0f);
    EXPECT_FLOAT_EQ(cast->m_max, 1.0f);
    EXPECT_EQ(fs->m_trackbar->value(), 100);

    // Not a number: one message after the keystroke, the old value kept.
    EXPECT_TRUE(prog->capture.boxes.empty());
    Type(fs->m_valueEdit, "x");
    EXPECT_FLOAT_EQ(cast->m_value, 1.0f);
    EXPECT_TRUE(prog->capture.boxes.empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(prog->capture.boxes.size(), 1u);
    EXPECT_EQ(prog->capture.boxes[0].text, "Please enter a number.");
    // "1e" is only the start of a number.
    Type(fs->m_valueEdit, "1e");
    QCoreApplication::processEvents();
    EXPECT_EQ(prog->capture.boxes.size(), 1u);

    // Dragging the trackbar: 0..10 with Int, position 37 stores 3.
    Type(fs->m_minEdit, "0");
    Type(fs->m_maxEdit, "10");
    fs->m_trackbar->setSliderDown(true);
    fs->m_trackbar->setSliderPosition(37);
    fs->m_trackbar->setSliderDown(false);
    EXPECT_FLOAT_EQ(cast->m_value, 3.0f);
    EXPECT_EQ(fs->m_valueEdit->text(), "3");
    EXPECT_EQ(fs->m_trackbar->value(), 30);
    // Without Int, and in 0..1 a computed third is stored as shown.
    QTest::mouseClick(fs->m_intCheck, Qt::LeftButton);
    EXPECT_EQ(cast->m_isInt, 0);
    fs->m_trackbar->setFocus();
    QTest::keyClick(fs->m_trackbar, Qt::Key_Right);   // 30 -> 31
    EXPECT_FLOAT_EQ(cast->m_value, 3.1f);
    Type(fs->m_maxEdit, "1");
    fs->m_trackbar->setSliderDown(true);
    fs->m_trackbar->setSliderPosition(33);
    fs->m_trackbar->setSliderDown(false);
    EXPECT_EQ(cast->m_value, 0.33f);
    EXPECT_EQ(ampButton->GetCurrentCast(), cast);
}

TEST_F(SliderDeskTest, XyzTrackbarMovesOnlyItsComponent)
{
    CSliderPanel* panel = Panel("noise_3", "freq");
    auto* xyz = panel->m_xyzEditor;
    ASSERT_NE(xyz, nullptr);
    COpCastXyz* cast = xyz->m_cast;
    // Saved as 1e-05 -2 3.25 in 0..10 with Int.
    EXPECT_EQ(xyz->m_xEdit->text(), "1e-05");
    EXPECT_TRUE(xyz->m_intCheck->isChecked());
    xyz->m_yTrackbar->setSliderDown(true);
    xyz->m_yTrackbar->setSliderPosition(37);
    xyz->m_yTrackbar->setSliderDown(false);
    EXPECT_FLOAT_EQ(cast->m_y, 3.0f);
    EXPECT_FLOAT_EQ(cast->m_x, 1e-05f);
    EXPECT_FLOAT_EQ(cast->m_z, 3.25f);
    EXPECT_TRUE(doc->IsModified());
    // Leaving a box clamps every component.
    Type(xyz->m_zEdit, "12");
    EXPECT_FLOAT_EQ(cast->m_z, 12.0f);
    EXPECT_EQ(xyz->m_zTrackbar->value(), 100);
    xyz->m_xEdit->setFocus();
    EXPECT_FLOAT_EQ(cast->m_z, 10.0f);
    EXPECT_FLOAT_EQ(cast->m_y, 3.0f);
}

// One value of a number editor as the user sees it: its box and its
// trackbar, the editor's range and Int boxes, and the value in the cast.
struct TrackedValue {
    std::string name;
    QLineEdit* minEdit;
    QLineEdit* maxEdit;
    QCheckBox* intCheck;
    QLineEdit* edit;
    QSlider* trackbar;
    const float* value;
};

// A range as typed into the Min and Max boxes, with the Int box.
struct TrackRange {
    const char* min;
    const char* max;
    bool isInt;
};

class NumberTrackbarTest : public SliderDeskTest {
protected:
    // The float editor's value and the xyz editor's three components, on
    // open unlocked panels.
    std::vector<TrackedValue> Values()
    {
        Select({"noise_3"});
        frame->OnCommand(ID_UNLOCK_ALL);
        frame->OnCommand(ID_UNSTOW_ALL);
        desk->Refresh();
        CFloatSlider* fs = Panel("noise_3", "amp")->m_floatEditor;
        CXyzSlider* xyz = Panel("noise_3", "freq")->m_xyzEditor;
        if (!fs || !xyz || !fs->m_cast || !xyz->m_cast) {
            ADD_FAILURE() << "no float or xyz editor";
            return {};
        }
        return {
            {"float", fs->m_minEdit, fs->m_maxEdit, fs->m_intCheck, fs->m_valueEdit, fs->m_trackbar, &fs->m_cast->m_value},
            {"x", xyz->m_minEdit, xyz->m_maxEdit, xyz->m_intCheck, xyz->m_xEdit, xyz->m_xTrackbar, &xyz->m_cast->m_x},
            {"y", xyz->m_minEdit, xyz->m_maxEdit, xyz->m_intCheck, xyz->m_yEdit, xyz->m_yTrackbar, &xyz->m_cast->m_y},
            {"z", xyz->m_minEdit, xyz->m_maxEdit, xyz->m_intCheck, xyz->m_zEdit, xyz->m_zTrackbar, &xyz->m_cast->m_z},
        };
    }
    // Types the range, sets the Int box as a user does, and puts the value
    // at the minimum (the thumb at the left end).
    void SetRange(const TrackedValue& v, const TrackRange& r)
    {
        Type(v.minEdit, r.min);
        Type(v.maxEdit, r.max);
        if (v.intCheck->isChecked() != r.isInt)
            QTest::mouseClick(v.intCheck, Qt::LeftButton);
        Type(v.edit, r.min);
        ASSERT_EQ(v.trackbar->value(), 0);
    }
    // The centre of the trackbar's thumb standing at a position.
    static QPoint ThumbAt(QSlider* t, int position)
    {
        QStyleOptionSlider opt;
        opt.initFrom(t);
        opt.orientation = t->orientation();
        opt.minimum = t->minimum();
        opt.maximum = t->maximum();
        opt.sliderPosition = position;
        opt.sliderValue = position;
        opt.singleStep = t->singleStep();
        opt.pageStep = t->pageStep();
        opt.upsideDown = t->invertedAppearance() != (t->layoutDirection() == Qt::RightToLeft);
        opt.subControls = QStyle::SC_All;
        return t->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, t).center();
    }
};

TEST_F(NumberTrackbarTest, ValueShownWhileDraggingIsKeptWhenLetGo)
{
    struct Case {
        TrackRange range;
        std::vector<std::pair<int, const char*>> drags;   // position, value shown
    } cases[] = {
        {{"1", "8", true}, {{60, "5"}, {20, "2"}, {86, "7"}, {100, "8"}}},
        {{"0", "32", false}, {{52, "16.64"}, {13, "4.16"}, {87, "27.84"}}},
        {{"-1", "1", false}, {{71, "0.42"}, {29, "-0.42"}, {3, "-0.94"}}},
        {{"0", "1", false}, {{33, "0.33"}, {37, "0.37"}, {71, "0.71"}}},
        {{"0", "10", true}, {{37, "3"}, {71, "7"}, {99, "9"}}},
        {{"0", "10", false}, {{37, "3.7"}, {71, "7.1"}, {99, "9.9"}}},
        // -0.5 truncated is 0, never "-0".
        {{"-10", "0", true}, {{95, "0"}, {37, "-6"}, {100, "0"}}},
    };
    const std::vector<TrackedValue> values = Values();
    ASSERT_FALSE(values.empty());
    for (const TrackedValue& v : values)
        for (const Case& c : cases)
            for (const auto& [position, shown] : c.drags) {
                SCOPED_TRACE(v.name + " in " + c.range.min + ".." + c.range.max + (c.range.isInt ? " Int" : "") +
                             " at " + std::to_string(position));
                ASSERT_NO_FATAL_FAILURE(SetRange(v, c.range));
                v.trackbar->setSliderDown(true);
                v.trackbar->setSliderPosition(position);
                EXPECT_EQ(Ss(v.edit->text()), shown);
                EXPECT_TRUE(doc->IsModified());
                // Letting go at the thumb's place changes nothing.
                doc->SetModifiedFlag(false);
                v.trackbar->setSliderDown(false);
                EXPECT_EQ(Ss(v.edit->text()), shown);
                EXPECT_EQ(sliders::FormatNumber(*v.value), shown);
                EXPECT_FALSE(doc->IsModified());
            }
}

TEST_F(NumberTrackbarTest, MouseDragOfTheThumbKeepsTheValueShown)
{
    const TrackRange ranges[] = {{"1", "8", true}, {"0", "32", false}, {"-1", "1", false}, {"0", "10", false}};
    const std::vector<TrackedValue> values = Values();
    ASSERT_FALSE(values.empty());
    for (const TrackedValue& v : values)
        for (const TrackRange& r : ranges)
            for (int target : {60, 52, 71, 29}) {
                SCOPED_TRACE(v.name + " in " + r.min + ".." + r.max + " to " + std::to_string(target));
                ASSERT_NO_FATAL_FAILURE(SetRange(v, r));
                QSlider* t = v.trackbar;
                const QPoint from = ThumbAt(t, 0);
                const QPoint to = ThumbAt(t, target);
                QTest::mousePress(t, Qt::LeftButton, Qt::NoModifier, from);
                ASSERT_TRUE(t->isSliderDown());
                for (int i = 1; i <= 4; ++i)
                    QTest::mouseMove(t, from + (to - from) * i / 4);
                const std::string shown = Ss(v.edit->text());
                EXPECT_NE(shown, r.min);
                QTest::mouseRelease(t, Qt::LeftButton, Qt::NoModifier, to);
                EXPECT_FALSE(t->isSliderDown());
                EXPECT_EQ(Ss(v.edit->text()), shown);
                EXPECT_EQ(sliders::FormatNumber(*v.value), shown);
            }
}

TEST_F(NumberTrackbarTest, ADragInsideOneWholeNumberChangesNothing)
{
    const std::vector<TrackedValue> values = Values();
    ASSERT_FALSE(values.empty());
    for (const TrackedValue& v : values) {
        SCOPED_TRACE(v.name);
        ASSERT_NO_FATAL_FAILURE(SetRange(v, {"1", "8", true}));
        Type(v.edit, "4");
        QSlider* t = v.trackbar;
        const int at = t->value();
        doc->SetModifiedFlag(false);
        // Positions 43 to 57 all give 4: the thumb taken there and back, and
        // let go inside them.
        QTest::mousePress(t, Qt::LeftButton, Qt::NoModifier, ThumbAt(t, at));
        ASSERT_TRUE(t->isSliderDown());
        for (int position : {47, 55, 45})
            QTest::mouseMove(t, ThumbAt(t, position));
        QTest::mouseRelease(t, Qt::LeftButton, Qt::NoModifier, ThumbAt(t, 45));
        EXPECT_EQ(*v.value, 4.0f);
        EXPECT_EQ(Ss(v.edit->text()), "4");
        EXPECT_EQ(t->value(), at);
        EXPECT_FALSE(doc->IsModified());
    }
}

TEST_F(NumberTrackbarTest, KeysStepAnIntSliderThroughEveryWholeNumber)
{
    const std::vector<TrackedValue> values = Values();
    ASSERT_FALSE(values.empty());
    // Presses a key until the value stops moving; the values it went through.
    const auto walk = [this](const TrackedValue& v, Qt::Key key) {
        std::vector<std::string> seen;
        for (int i = 0; i < 20; ++i) {
            const float before = *v.value;
            doc->SetModifiedFlag(false);
            QTest::keyClick(v.trackbar, key);
            if (*v.value == before) {
                // The end: nothing stored.
                EXPECT_FALSE(doc->IsModified()) << key;
                EXPECT_EQ(v.trackbar->value(), sliders::TrackbarPosition(before, 1, 8, true)) << key;
                break;
            }
            EXPECT_TRUE(doc->IsModified()) << key;
            EXPECT_EQ(Ss(v.edit->text()), sliders::FormatNumber(*v.value));
            seen.push_back(sliders::FormatNumber(*v.value));
        }
        return seen;
    };
    using Seen = std::vector<std::string>;
    for (const TrackedValue& v : values) {
        SCOPED_TRACE(v.name);
        ASSERT_NO_FATAL_FAILURE(SetRange(v, {"1", "8", true}));
        // (Up and Down are the main window's zoom keys.)
        v.trackbar->setFocus();
        EXPECT_EQ(walk(v, Qt::Key_Right), (Seen{"2", "3", "4", "5", "6", "7", "8"}));
        EXPECT_EQ(walk(v, Qt::Key_Left), (Seen{"7", "6", "5", "4", "3", "2", "1"}));
        // A page is 20 positions, 1.4 in this range, from the thumb's place.
        EXPECT_EQ(walk(v, Qt::Key_PageUp), (Seen{"2", "3", "4", "5", "6", "7", "8"}));
        EXPECT_EQ(walk(v, Qt::Key_PageDown), (Seen{"6", "4", "2", "1"}));
        EXPECT_EQ(walk(v, Qt::Key_End), (Seen{"8"}));
        EXPECT_EQ(walk(v, Qt::Key_Home), (Seen{"1"}));
    }
}

TEST_F(NumberTrackbarTest, EachKeyLandsOnTheNextValue)
{
    using Keys = std::vector<std::pair<Qt::Key, const char*>>;
    // Ten Right keys from 0 and ten Left keys back: every hundredth.
    const char* const hundredths[] = {"0",    "0.01", "0.02", "0.03", "0.04", "0.05",
                                      "0.06", "0.07", "0.08", "0.09", "0.1"};
    Keys there_and_back;
    for (int i = 1; i <= 10; ++i)
        there_and_back.push_back({Qt::Key_Right, hundredths[i]});
    for (int i = 9; i >= 0; --i)
        there_and_back.push_back({Qt::Key_Left, hundredths[i]});
    struct Case {
        TrackRange range;
        const char* start;
        Keys keys;   // a key and the value shown after it
    } cases[] = {
        {{"0", "1", false}, "0", there_and_back},
        {{"0", "1", false}, "0.29", {{Qt::Key_Left, "0.28"}, {Qt::Key_Right, "0.29"}, {Qt::Key_Right, "0.3"}}},
        // A page is 20 positions.
        {{"0", "1", false}, "0.5", {{Qt::Key_PageUp, "0.7"}, {Qt::Key_PageDown, "0.5"}, {Qt::Key_PageDown, "0.3"}}},
        {{"0", "1", false}, "0.95", {{Qt::Key_PageUp, "1"}, {Qt::Key_Right, "1"}, {Qt::Key_End, "1"}}},
        {{"0", "32", false}, "16.64", {{Qt::Key_Left, "16.32"}, {Qt::Key_Right, "16.64"}}},
        {{"0", "32", false}, "0.96", {{Qt::Key_Left, "0.64"}, {Qt::Key_Left, "0.32"}, {Qt::Key_Home, "0"}}},
        {{"0", "32", false}, "0.32", {{Qt::Key_Home, "0"}, {Qt::Key_End, "32"}, {Qt::Key_Left, "31.68"}}},
        {{"-10", "10", false}, "-9.8", {{Qt::Key_Home, "-10"}, {Qt::Key_Left, "-10"}, {Qt::Key_Right, "-9.8"}}},
        {{"-10", "10", false}, "-9.8", {{Qt::Key_Left, "-10"}}},
        {{"-10", "10", false}, "-9.6", {{Qt::Key_Left, "-9.8"}, {Qt::Key_Left, "-10"}}},
    };
    const std::vector<TrackedValue> values = Values();
    ASSERT_FALSE(values.empty());
    for (const TrackedValue& v : values)
        for (const Case& c : cases) {
            SCOPED_TRACE(v.name + " in " + c.range.min + ".." + c.range.max + " from " + c.start);
            ASSERT_NO_FATAL_FAILURE(SetRange(v, c.range));
            Type(v.edit, c.start);
            // (Up and Down are the main window's zoom keys.)
            v.trackbar->setFocus();
            const float min = std::stof(c.range.min), max = std::stof(c.range.max);
            for (const auto& [key, shown] : c.keys) {
                SCOPED_TRACE(QKeySequence(key).toString().toStdString() + " to " + shown);
                const std::string before = Ss(v.edit->text());
                doc->SetModifiedFlag(false);
                QTest::keyClick(v.trackbar, key);
                EXPECT_EQ(Ss(v.edit->text()), shown);
                EXPECT_EQ(sliders::FormatNumber(*v.value), shown);
                // Only a change marks the document.
                EXPECT_EQ(doc->IsModified(), before != shown);
                // The thumb stands where the value is.
                const double share = (*v.value - min) / (max - min);
                EXPECT_EQ(v.trackbar->value(), std::lround(share * 100));
            }
        }
}

TEST_F(SliderDeskTest, StringEditorOptionsAndFileChooser)
{
    COpButton* tex = Input("surface_7", "texname");
    COpCastString* cast = tex->GetCast("string")->AsString();
    cast->m_options = {"a", "_SEPARATOR_", "b"};
    cast->m_fileFlag = 1;
    Select({"surface_7"});
    auto* ed = Panel("surface_7", "texname")->m_stringEditor;
    ASSERT_NE(ed, nullptr);
    EXPECT_TRUE(ed->m_optionsButton->isEnabled());
    EXPECT_TRUE(ed->m_fileButton->isEnabled());
    EXPECT_EQ(Ss(ed->m_edit->text()), cast->m_value);

    // Options...: two items around a separator; choosing b stores b.
    std::vector<std::string> items;
    QObject guard;   // the poll below ends with the test
    guitest::RunWhen(&guard, [] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        for (QAction* a : menu->actions())
            items.push_back(a->isSeparator() ? "-" : Ss(a->text()) + "=" + std::to_string(a->data().toInt()));
        menu->setActiveAction(menu->actions().back());
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QTest::mouseClick(ed->m_optionsButton, Qt::LeftButton);
    EXPECT_EQ(items, (std::vector<std::string>{"a=1", "-", "b=3"}));
    EXPECT_EQ(cast->m_value, "b");
    EXPECT_EQ(ed->m_edit->text(), "b");
    EXPECT_TRUE(doc->IsModified());

    // File...: the folder of the value when it exists, else the setting
    // "stringbrowser_dir" against the library; "\" turned into "/".
    brtest::TempDir tmp;
    fs::create_directories(tmp.Path() + "/maps");
    cast->m_value = tmp.Path() + "/maps/wood.pic";
    std::vector<FileDialogRequest> asked;
    brtest::ScopedHook<FileDialogFn> hook(SetFileDialogHook, [&](const FileDialogRequest& r) {
        asked.push_back(r);
        FileDialogResult res;
        res.ok = asked.size() == 1;
        res.path = "/tex\\stone.sgi";
        res.filterIndex = 3;
        return res;
    });
    QTest::mouseClick(ed->m_fileButton, Qt::LeftButton);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Select");
    EXPECT_TRUE(asked[0].mustExist);
    EXPECT_EQ(asked[0].fileName, "wood.pic");
    EXPECT_EQ(asked[0].initialDir, tmp.Path() + "/maps/");
    EXPECT_EQ(asked[0].filterIndex, 0);
    ASSERT_EQ(asked[0].filters.size(), 4u);
    EXPECT_EQ(asked[0].filters[0], (std::pair<std::string, std::string>{"All Files (*.*)", "*.*"}));
    EXPECT_EQ(asked[0].filters[3].second, "*.bmp");
    EXPECT_EQ(cast->m_value, "/tex/stone.sgi");
    EXPECT_EQ(ed->m_edit->text(), "/tex/stone.sgi");

    // No folder part: the setting's folder (absent here: the library);
    // a cancel keeps the filter chosen.
    cast->m_value = "stone.sgi";
    QTest::mouseClick(ed->m_fileButton, Qt::LeftButton);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].filterIndex, 3);
    EXPECT_EQ(asked[1].initialDir, CBrApp::ResolvePath("", CBrApp::m_libPath));
    EXPECT_EQ(cast->m_value, "stone.sgi");
    EXPECT_EQ(ed->m_filterIndex, 3);
    SetFileDialogHook(hook.Old());

    // No-edit: the box stays disabled.
    COpCastString* other = tex->GetCast("string")->AsString();
    other->m_noEdit = 1;
    COpBox* copy = new COpBox(*Box("surface_7"));
    copy->m_wid = 99;
    copy->m_selected = 1;
    doc->m_boxes.push_back(copy);
    doc->UpdateAllViews(nullptr);
    CSliderPanel* p = desk->FindPanel(copy->FindButton("texname"));
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->m_stringEditor->m_edit->isEnabled());
}

// A value that names its folders with "\" opens the chooser in that folder.
TEST_F(SliderDeskTest, StringEditorFileChooserFindsAFolderNamedWithBackslashes)
{
    COpButton* tex = Input("surface_7", "texname");
    COpCastString* cast = tex->GetCast("string")->AsString();
    cast->m_fileFlag = 1;
    Select({"surface_7"});
    auto* ed = Panel("surface_7", "texname")->m_stringEditor;
    ASSERT_NE(ed, nullptr);
    brtest::TempDir tmp;
    fs::create_directories(tmp.Path() + "/maps/sub");
    fs::create_directories(tmp.Path() + "/images");
    // A library's own folder for string files, as the shipped one has.
    theApp.m_settings["stringbrowser_dir"] = tmp.Path() + "/images";
    cast->m_value = tmp.Path() + "\\maps\\sub\\wood.pic";
    std::vector<FileDialogRequest> asked;
    {
        brtest::ScopedHook<FileDialogFn> hook(SetFileDialogHook, [&](const FileDialogRequest& r) {
            asked.push_back(r);
            return FileDialogResult{};
        });
        QTest::mouseClick(ed->m_fileButton, Qt::LeftButton);
    }
    theApp.m_settings.erase("stringbrowser_dir");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].initialDir, tmp.Path() + "/maps/sub/");
    EXPECT_EQ(asked[0].fileName, "wood.pic");
    EXPECT_EQ(cast->m_value, tmp.Path() + "\\maps\\sub\\wood.pic") << "a cancel changes nothing";
}

TEST_F(SliderDeskTest, HoverHelpColumnWidthAndSavedFile)
{
    // The column is one panel and a scroll bar wide.
    CSliderPanel* panel = Panel("noise_3", "freq");
    EXPECT_EQ(panel->width(), DlgToPixelsX(92) + 2 * panel->m_border);
    EXPECT_EQ(frame->m_sliderDeskWidth, panel->width() + frame->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    EXPECT_EQ(desk->width(), frame->m_sliderDeskWidth);

    // Hovering a panel shows its argument's help in the status box.
    g_statusBox->SetText("before");
    desk->OnSetCursor(panel->mapToGlobal(QPoint(3, 3)));
    EXPECT_EQ(g_statusBox->GetText(), Input("noise_3", "freq")->m_help);
    EXPECT_NE(g_statusBox->GetText().find("Frequency of the noise."), std::string::npos);
    g_statusBox->SetText("outside");
    desk->OnSetCursor(desk->mapToGlobal(QPoint(3, desk->height() - 3)));
    EXPECT_EQ(g_statusBox->GetText(), "outside");

    // What the panels write reaches the saved file.
    panel->m_commentEdit->setFocus();
    panel->m_commentEdit->clear();
    QTest::keyClicks(panel->m_commentEdit, "set here");
    QTest::mouseClick(panel->m_stowButton, Qt::LeftButton);
    Select({"noise_3"});
    CSliderPanel* amp = Panel("noise_3", "amp");
    QTest::mouseClick(amp->m_lockButton, Qt::LeftButton);
    QTest::mouseClick(amp->m_stowButton, Qt::LeftButton);
    Type(amp->m_floatEditor->m_valueEdit, "0.75");
    const std::string path = inst.root + "/saved.brd";
    ASSERT_TRUE(doc->DoSave(path));
    const std::string text = brtest::ReadFile(path);
    EXPECT_NE(text.find("comments \"set here\""), std::string::npos);
    EXPECT_NE(text.find("                    pin 1\r\n                    stow 1\r\n                    lock 0"),
              std::string::npos);
    EXPECT_NE(text.find("                    pin 0\r\n                    stow 0\r\n                    lock 0\r\n"
                        "                    arg 0\r\n                    argname \"\"\r\n"
                        "                    comments \"\"\r\n                    float 0.75 0 1 0"),
              std::string::npos)
        << text;
}

} // namespace

namespace {

// The colour editors inside their panels.
class ColorEditorTest : public SliderDeskTest {};

TEST_F(ColorEditorTest, RgbEditorWritesThroughAndLogsItsSwatch)
{
    COpButton* in3 = Input("mix_5", "in3");
    CSliderPanel* panel = Panel("mix_5", "in3");
    auto* ed = panel->m_rgbEditor;
    ASSERT_NE(ed, nullptr);
    COpCastRgb* cast = ed->m_cast;
    ASSERT_NE(cast, nullptr);
    cast->m_r = 0;
    cast->m_g = 0.25f;
    cast->m_b = 1;
    ed->UpdateData(false);
    EXPECT_EQ(ed->m_blueTrackbar->value(), 100);
    prog->capture.boxes.clear();

    // Dragging red to 50 stores 0.5 and repaints the swatch.
    ed->m_redTrackbar->setSliderDown(true);
    ed->m_redTrackbar->setSliderPosition(50);
    ed->m_redTrackbar->setSliderDown(false);
    EXPECT_FLOAT_EQ(cast->m_r, 0.5f);
    EXPECT_EQ(ed->m_redEdit->text(), "0.5");
    EXPECT_TRUE(doc->IsModified());
    QCoreApplication::processEvents();
    const QImage shot = ed->grab().toImage();
    const QRgb swatch = shot.pixel(ed->m_swatchRect.center());
    EXPECT_EQ(qRed(swatch), 127);
    EXPECT_EQ(qGreen(swatch), 63);
    EXPECT_EQ(qBlue(swatch), 255);
    // A click in the channel leaves the colour, and the thumb shows it.
    ed->m_greenTrackbar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_FLOAT_EQ(cast->m_g, 0.25f);
    EXPECT_EQ(ed->m_greenTrackbar->value(), 25);

    // Typing: 1.5 is refused with one message and the old value comes back;
    // "." stores nothing; another box's value is never checked.
    cast->m_b = 7;   // a document value outside 0..1
    ed->UpdateData(false);
    Type(ed->m_greenEdit, "1.5");
    EXPECT_FLOAT_EQ(cast->m_g, 1.0f);   // the "1" was stored
    QCoreApplication::processEvents();
    ASSERT_EQ(prog->capture.boxes.size(), 1u);
    EXPECT_EQ(prog->capture.boxes[0].text, "Please enter a number between 0 and 1.");
    EXPECT_EQ(ed->m_greenEdit->text(), "1");
    Type(ed->m_greenEdit, ".");
    EXPECT_FLOAT_EQ(cast->m_g, 1.0f);
    QTest::keyClicks(ed->m_greenEdit, "25");
    EXPECT_FLOAT_EQ(cast->m_g, 0.25f);
    EXPECT_FLOAT_EQ(cast->m_b, 7.0f);
    cast->m_b = 1;
    ed->UpdateData(false);

    // A swatch click logs the colour, with the comment when there is one.
    in3->m_comments = "sky";
    g_logWnd->Clear();
    QTest::mouseClick(ed, Qt::LeftButton, {}, ed->m_swatchRect.center());
    EXPECT_NE(g_logWnd->GetText().find(in3->GetVarName() + " (sky) Rgb: 0.5, 0.25, 1"), std::string::npos)
        << g_logWnd->GetText();
    in3->m_comments.clear();
    g_logWnd->Clear();
    QTest::mouseClick(ed, Qt::LeftButton, {}, ed->m_swatchRect.center());
    EXPECT_NE(g_logWnd->GetText().find(in3->GetVarName() + " Rgb: 0.5, 0.25, 1"), std::string::npos)
        << g_logWnd->GetText();
    g_logWnd->Clear();
    QTest::mouseClick(ed, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(g_logWnd->GetText(), "");

    // HSV: a picker titled by the trimmed comment, made once.
    in3->m_comments = "  sky  ";
    QTest::mouseClick(ed->m_hsvButton, Qt::LeftButton);
    ASSERT_NE(ed->m_picker, nullptr);
    EXPECT_TRUE(ed->m_picker->isVisible());
    EXPECT_EQ(ed->m_picker->windowTitle(), "sky");
    EXPECT_FLOAT_EQ(ed->m_picker->m_r, 0.5f);
    // A third from the picker is stored as 0.333.
    ed->m_picker->SetColor(1.0f / 3.0f, 0.25f, 1, 1);
    EXPECT_FLOAT_EQ(cast->m_r, 0.333f);
    EXPECT_EQ(ed->m_redEdit->text(), "0.333");
    // The same colour again marks nothing modified.
    doc->SetModifiedFlag(false);
    ed->m_picker->SetColor(0.3334f, 0.25f, 1, 1);
    EXPECT_FALSE(doc->IsModified());
    // OK hides it; HSV shows it again with the same title.
    QTest::mouseClick(ed->m_picker->m_okButton, Qt::LeftButton);
    EXPECT_FALSE(ed->m_picker->isVisible());
    in3->m_comments = "other";
    QTest::mouseClick(ed->m_hsvButton, Qt::LeftButton);
    EXPECT_TRUE(ed->m_picker->isVisible());
    EXPECT_EQ(ed->m_picker->windowTitle(), "sky");

    // Locked, the editor is disabled but the open picker still works.
    panel->SetLock(1);
    EXPECT_FALSE(ed->isEnabled());
    EXPECT_TRUE(ed->m_picker->isEnabled());
    ed->m_picker->SetColor(0.1f, 0.2f, 0.3f, 1);
    EXPECT_FLOAT_EQ(cast->m_g, 0.2f);
}

TEST_F(ColorEditorTest, ColourTrackbarThumbShowsTheColour)
{
    CSliderPanel* panel = Panel("mix_5", "in3");
    auto* ed = panel->m_rgbEditor;
    ASSERT_NE(ed, nullptr);
    COpCastRgb* cast = ed->m_cast;
    ASSERT_NE(cast, nullptr);
    QSlider* red = ed->m_redTrackbar;
    Type(ed->m_redEdit, "0.67");
    ASSERT_FLOAT_EQ(cast->m_r, 0.67f);
    ASSERT_EQ(red->value(), 67);
    // Keys leave the colour alone, and the thumb stays with it.
    red->setFocus();
    doc->SetModifiedFlag(false);
    for (Qt::Key key : {Qt::Key_Home, Qt::Key_End, Qt::Key_Left, Qt::Key_Right, Qt::Key_PageUp, Qt::Key_PageDown}) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        QTest::keyClick(red, key);
        EXPECT_FLOAT_EQ(cast->m_r, 0.67f);
        EXPECT_EQ(ed->m_redEdit->text(), "0.67");
        EXPECT_EQ(red->value(), 67);
    }
    // So does a click in the groove, far from the thumb.
    QTest::mouseClick(red, Qt::LeftButton, {}, QPoint(3, red->height() / 2));
    EXPECT_FALSE(red->isSliderDown());
    EXPECT_FLOAT_EQ(cast->m_r, 0.67f);
    EXPECT_EQ(red->value(), 67);
    EXPECT_FALSE(doc->IsModified());
    // A drag sets the colour and leaves the thumb where it was let go,
    // also where the colour's float lies below the hundredth.
    for (int position : {29, 57, 58}) {
        red->setSliderDown(true);
        red->setSliderPosition(position);
        red->setSliderDown(false);
        EXPECT_EQ(Ss(ed->m_redEdit->text()), sliders::FormatNumber(position / 100.0)) << position;
        EXPECT_EQ(red->value(), position);
    }
    // A typed "-0.5" is refused and the box shows 0, not "-0".
    Type(ed->m_greenEdit, "-0.5");
    QCoreApplication::processEvents();
    EXPECT_EQ(ed->m_greenEdit->text(), "0");
    EXPECT_FALSE(std::signbit(cast->m_g));
}

TEST_F(ColorEditorTest, RgbaEditorKeepsAlphaForThePickers)
{
    COpButton* color = Input("surface_7", "color");
    color->DisconnectAll();
    Select({"surface_7"});
    CSliderPanel* panel = Panel("surface_7", "color");
    auto* ed = panel->m_rgbaEditor;
    ASSERT_NE(ed, nullptr);
    EXPECT_EQ(ed->height(), DlgToPixelsY(90));
    COpCastRgba* cast = ed->m_cast;
    cast->m_r = 0.5f;
    cast->m_g = 0.25f;
    cast->m_b = 1;
    cast->m_a = 0.75f;
    ed->UpdateData(false);
    QCoreApplication::processEvents();
    const QImage shot = ed->grab().toImage();
    EXPECT_EQ(qRed(shot.pixel(ed->m_alphaSwatchRect.center())), 191);
    EXPECT_EQ(qBlue(shot.pixel(ed->m_alphaSwatchRect.center())), 191);

    // The alpha swatch logs the four values.
    color->m_comments.clear();
    g_logWnd->Clear();
    QTest::mouseClick(ed, Qt::LeftButton, {}, ed->m_alphaSwatchRect.center());
    EXPECT_NE(g_logWnd->GetText().find(color->GetVarName() + " RGBA: 0.5, 0.25, 1, 0.75"), std::string::npos)
        << g_logWnd->GetText();

    // No comment: the picker is titled by the variable name.
    QTest::mouseClick(ed->m_hsvButton, Qt::LeftButton);
    ASSERT_NE(ed->m_picker, nullptr);
    EXPECT_EQ(Ss(ed->m_picker->windowTitle()), color->GetVarName() + " Color");
    ed->m_picker->SetColor(0.1f, 0.2f, 0.3f, 1);
    EXPECT_FLOAT_EQ(cast->m_r, 0.1f);
    EXPECT_FLOAT_EQ(cast->m_a, 0.75f);
    // A picked pixel: colour only, and the picker follows.
    ed->OnPixelPicked(0.502f, 0.251f, 0);
    EXPECT_FLOAT_EQ(cast->m_r, 0.502f);
    EXPECT_FLOAT_EQ(cast->m_a, 0.75f);
    EXPECT_FLOAT_EQ(ed->m_picker->m_r, 0.502f);
    // Typing alpha works through its own box.
    Type(ed->m_alphaEdit, "0.5");
    EXPECT_FLOAT_EQ(cast->m_a, 0.5f);
    ed->m_alphaTrackbar->setSliderDown(true);
    ed->m_alphaTrackbar->setSliderPosition(20);
    ed->m_alphaTrackbar->setSliderDown(false);
    EXPECT_FLOAT_EQ(cast->m_a, 0.2f);
    EXPECT_FLOAT_EQ(cast->m_r, 0.502f);
}

} // namespace

namespace {

TEST_F(SliderDeskTest, WheelOverATrackbarIsLeftToTheDesk)
{
    Select({"noise_3", "noise_12", "surface_7", "mix_5"});
    frame->OnCommand(ID_UNSTOW_ALL);
    CSliderPanel* panel = Panel("noise_12", "freq");
    auto* fs = panel->m_floatEditor;
    ASSERT_NE(fs, nullptr);
    const float before = fs->m_cast->m_value;
    const int position = fs->m_trackbar->value();
    QScrollBar* bar = desk->verticalScrollBar();
    bar->setValue(0);
    const QPointF at(fs->m_trackbar->width() / 2.0, fs->m_trackbar->height() / 2.0);
    QWheelEvent ev(at, fs->m_trackbar->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(fs->m_trackbar, &ev);
    EXPECT_EQ(fs->m_cast->m_value, before);
    EXPECT_EQ(fs->m_trackbar->value(), position);
    // Ignored, so the (spontaneous) event of a real wheel goes on up to the
    // desk's viewport, where the splitter scrolls the desk.
    EXPECT_FALSE(ev.isAccepted());
    EXPECT_EQ(bar->value(), 0);
}

} // namespace
