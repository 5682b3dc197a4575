// The Argument Editor: which inputs get rows and in which order, the rows
// writing through into the buttons, the slider panels and the saved file,
// its scroll bar and wheel, and how the window hides and shows.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QWheelEvent>

#include <functional>
#include <memory>

#include "app/brapp.h"
#include "args/argeditor.h"
#include "args/argscroll.h"
#include "args/sliderdesk.h"
#include "args/sliderpanel.h"
#include "document/doc.h"
#include "mainwnd/mainfrm.h"
#include "opmodel/box.h"
#include "opmodel/button.h"
#include "platform/gui/dlgunits.h"
#include "platform/gui/framework.h"
#include "platform/msgbox.h"
#include "tests/gui/guitest.h"
#include "tests/gui/samplewindow.h"

using guitest::Install;
using guitest::Program;

namespace {

COpButton* AddInput(COpBox& box, const std::string& name, int kind = COpButton::kindInput)
{
    auto* b = new COpButton(&box);
    b->m_kind = kind;
    b->m_name = name;
    box.m_inputs.push_back(b);
    return b;
}

std::unique_ptr<COpBox> MakeBox(const std::string& name, int wid)
{
    auto box = std::make_unique<COpBox>();
    box->m_name = name;
    box->m_wid = wid;
    return box;
}

COpButton* AddOutput(COpBox& box)
{
    auto* b = new COpButton(&box);
    b->m_kind = COpButton::kindOutput;
    box.m_outputs.push_back(b);
    return b;
}

std::vector<COpButton*> RowButtons(const CArgumentEditor& ed)
{
    std::vector<COpButton*> out;
    for (CArgumentRow* r : ed.m_rows)
        out.push_back(r->m_button);
    return out;
}

TEST(ArgumentEditorRows, FreeInputsOfEveryBoxInOrder)
{
    guitest::App();
    CArgumentEditor ed;
    // Rows are made for a shown window.
    ed.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ed, 30000));
    auto src = MakeBox("noise", 1);
    COpButton* out = AddOutput(*src);

    auto a = MakeBox("mix", 2);
    COpButton* free1 = AddInput(*a, "free1");
    COpButton* wired = AddInput(*a, "wired");
    wired->Connect(out);
    COpButton* free2 = AddInput(*a, "free2");
    COpButton* fixed = AddInput(*a, "fixed");
    fixed->m_fixedText = "P";
    COpButton* off = AddInput(*a, "off");
    off->m_disableArgFlag = 1;
    COpButton* offSet = AddInput(*a, "offset");
    offSet->m_disableArgFlag = 1;
    offSet->m_argFlag = 1;
    offSet->m_argName = "kept";

    auto b = std::make_unique<COpBox>();
    b->m_name = "layer";
    b->m_wid = 3;
    b->m_selected = 0;
    COpButton* v1 = AddInput(*b, "in", COpButton::kindVinput);
    COpButton* v2 = AddInput(*b, "in", COpButton::kindVinput);
    v2->m_instance = 2;

    ed.RebuildRows({a.get(), b.get(), src.get()});
    EXPECT_EQ(RowButtons(ed), (std::vector<COpButton*>{free1, free2, fixed, off, offSet, v1, v2}));
    EXPECT_EQ(ed.m_contentHeight, 7 * ed.m_rowHeight);
    for (std::size_t i = 0; i < ed.m_rows.size(); ++i) {
        EXPECT_EQ(ed.m_rows[i]->y(), static_cast<int>(i) * ed.m_rowHeight);
        EXPECT_EQ(ed.m_rows[i]->width(), ed.RowArea()->width());
        EXPECT_EQ(ed.m_rows[i]->m_commentEdit->geometry().right() + 1, ed.RowArea()->width());
        EXPECT_EQ(ed.FindRow(ed.m_rows[i]->m_button), ed.m_rows[i]);
    }
    EXPECT_EQ(ed.FindRow(wired), nullptr);
    EXPECT_EQ(ed.m_rows[0]->m_argCheck->text(), "mix_2_free1");
    EXPECT_EQ(ed.m_rows[6]->m_argCheck->text(), "layer_3_in2");
    EXPECT_EQ(ed.m_rows[0]->m_argCheck->layoutDirection(), Qt::RightToLeft);

    // Disable flag: the check box is off; the boxes follow the argument flag.
    CArgumentRow* rOff = ed.FindRow(off);
    CArgumentRow* rOffSet = ed.FindRow(offSet);
    EXPECT_TRUE(ed.FindRow(free1)->m_argCheck->isEnabled());
    EXPECT_FALSE(ed.FindRow(free1)->m_nameEdit->isEnabled());
    EXPECT_FALSE(rOff->m_argCheck->isEnabled());
    EXPECT_FALSE(rOff->m_nameEdit->isEnabled());
    EXPECT_FALSE(rOff->m_commentEdit->isEnabled());
    EXPECT_FALSE(rOffSet->m_argCheck->isEnabled());
    EXPECT_TRUE(rOffSet->m_argCheck->isChecked());
    EXPECT_TRUE(rOffSet->m_nameEdit->isEnabled());
    EXPECT_TRUE(rOffSet->m_commentEdit->isEnabled());
    EXPECT_EQ(rOffSet->m_nameEdit->text(), "kept");

    // Connecting an input drops its row; the others are reused.
    CArgumentRow* r1 = ed.FindRow(free1);
    free2->Connect(out);
    // Renumbered variable inputs show their new names.
    v1->m_instance = 2;
    v2->m_instance = 3;
    ed.RebuildRows({a.get(), b.get(), src.get()});
    EXPECT_EQ(RowButtons(ed), (std::vector<COpButton*>{free1, fixed, off, offSet, v1, v2}));
    EXPECT_EQ(ed.FindRow(free1), r1);
    EXPECT_EQ(ed.FindRow(free2), nullptr);
    EXPECT_EQ(ed.m_rows[4]->m_argCheck->text(), "layer_3_in2");
    EXPECT_EQ(ed.m_rows[5]->m_argCheck->text(), "layer_3_in3");

    // A deleted box's rows go before anything reads their buttons (the
    // sanitizer build catches a read of the deleted buttons).
    CArgumentRow* rv = ed.FindRow(v1);
    b.reset();
    ed.RebuildRows({a.get(), src.get()});
    EXPECT_EQ(RowButtons(ed), (std::vector<COpButton*>{free1, fixed, off, offSet}));
    EXPECT_EQ(rv->m_button, nullptr);
    EXPECT_FALSE(rv->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // A refresh reloads one row from its button; unknown buttons do nothing.
    free1->m_argFlag = 1;
    free1->m_comments = "from the panel";
    ed.RefreshArgument(free1);
    ed.RefreshArgument(wired);
    EXPECT_TRUE(r1->m_argCheck->isChecked());
    EXPECT_EQ(r1->m_commentEdit->text(), "from the panel");
    EXPECT_TRUE(r1->m_commentEdit->isEnabled());

    // No boxes: no rows, the bar stays visible but disabled.
    ed.RebuildRows({});
    EXPECT_TRUE(ed.m_rows.empty());
    EXPECT_EQ(ed.m_contentHeight, 0);
    EXPECT_FALSE(ed.ScrollBar()->isHidden());
    EXPECT_FALSE(ed.ScrollBar()->isEnabled());
}

TEST(ArgumentEditorRows, AHiddenWindowMakesItsRowsWhenItShows)
{
    guitest::App();
    CArgumentEditor ed;
    auto src = MakeBox("noise", 1);
    COpButton* out = AddOutput(*src);
    auto a = MakeBox("mix", 2);
    COpButton* in1 = AddInput(*a, "in1");
    COpButton* in2 = AddInput(*a, "in2");
    COpButton* in3 = AddInput(*a, "in3");
    auto gone = MakeBox("gone", 3);
    AddInput(*gone, "in");

    // Hidden: no row is made, whatever the rebuilds.
    ed.RebuildRows({a.get(), gone.get(), src.get()});
    in2->Connect(out);
    ed.RebuildRows({a.get(), gone.get(), src.get()});
    EXPECT_TRUE(ed.m_rows.empty());
    EXPECT_TRUE(ed.RowsPending());
    EXPECT_TRUE(ed.RowArea()->findChildren<CArgumentRow*>().empty());
    // A box deleted after the last rebuild gets no row.
    gone.reset();

    // Shown: the rows of the inputs listed last, in order, laid out.
    ed.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ed, 30000));
    EXPECT_FALSE(ed.RowsPending());
    EXPECT_EQ(RowButtons(ed), (std::vector<COpButton*>{in1, in3}));
    EXPECT_EQ(ed.m_rows[1]->m_argCheck->text(), "mix_2_in3");
    EXPECT_EQ(ed.m_rows[1]->y(), ed.m_rowHeight);
    EXPECT_TRUE(ed.m_rows[1]->isVisible());
    CArgumentRow* row1 = ed.FindRow(in1);

    // Hidden again: a row whose input is wired goes at once, the others
    // stay as they are; a new input waits for the next show.
    ed.hide();
    in3->Connect(out);
    COpButton* in4 = AddInput(*a, "in4");
    ed.RebuildRows({a.get(), src.get()});
    EXPECT_EQ(RowButtons(ed), (std::vector<COpButton*>{in1}));
    EXPECT_EQ(ed.FindRow(in3), nullptr);
    EXPECT_EQ(ed.FindRow(in4), nullptr);
    ed.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ed, 30000));
    EXPECT_EQ(RowButtons(ed), (std::vector<COpButton*>{in1, in4}));
    EXPECT_EQ(ed.FindRow(in1), row1);
    EXPECT_EQ(ed.m_rows[1]->m_argCheck->text(), "mix_2_in4");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(ArgumentEditorRows, ScrollBarAndWheel)
{
    guitest::App();
    CArgumentEditor ed;
    ed.m_rowHeight = 20;
    ed.resize(ed.width(), 100);
    ed.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ed, 30000));
    ASSERT_EQ(ed.ClientHeight(), 100);
    COpBox box;
    box.m_name = "many";
    box.m_wid = 1;
    for (int i = 0; i < 10; ++i)
        AddInput(box, "in" + std::to_string(i));
    ed.RebuildRows({&box});
    QScrollBar* bar = ed.ScrollBar();
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(bar->pageStep(), 100);
    EXPECT_EQ(bar->singleStep(), 20);
    EXPECT_TRUE(bar->isEnabled());

    // Bottom: the rows move up 100, the last one ends at the bottom.
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(ed.m_scrollPos, 100);
    EXPECT_EQ(bar->value(), 100);
    EXPECT_EQ(ed.m_rows.front()->y(), -100);
    EXPECT_EQ(ed.m_rows.back()->y() + 20, 100);
    // A line down changes nothing; a rebuild keeps the position.
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(ed.m_scrollPos, 100);
    EXPECT_EQ(ed.m_rows.front()->y(), -100);
    ed.RebuildRows({&box});
    EXPECT_EQ(ed.m_scrollPos, 100);
    EXPECT_EQ(ed.m_rows.front()->y(), -100);

    // Line up, page up, thumb.
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(ed.m_scrollPos, 80);
    EXPECT_EQ(ed.m_rows.front()->y(), -80);
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(ed.m_scrollPos, 0);
    EXPECT_EQ(ed.m_rows.front()->y(), 0);
    bar->setSliderPosition(45);
    EXPECT_EQ(ed.m_scrollPos, 45);
    EXPECT_EQ(ed.m_rows[1]->y(), 20 - 45);
    ed.SetScrollPosition(0);
    EXPECT_EQ(bar->value(), 0);

    // The wheel: one line per event, whatever its size; sideways nothing.
    auto wheel = [&ed](QPoint delta) {
        QWheelEvent e(QPointF(10, 10), ed.mapToGlobal(QPointF(10, 10)), QPoint(), delta, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&ed, &e);
    };
    wheel(QPoint(0, -360));
    EXPECT_EQ(ed.m_scrollPos, 20);
    EXPECT_EQ(ed.m_rows.front()->y(), -20);
    wheel(QPoint(-360, 0));
    EXPECT_EQ(ed.m_scrollPos, 20);
    wheel(QPoint(0, 120));
    EXPECT_EQ(ed.m_scrollPos, 0);
    EXPECT_EQ(bar->value(), 0);

    // Three rows fit: the position clamps to 0 and the bar is disabled.
    ed.SetScrollPosition(60);
    EXPECT_EQ(ed.m_scrollPos, 60);
    COpBox few;
    few.m_name = "few";
    few.m_wid = 2;
    for (int i = 0; i < 3; ++i)
        AddInput(few, "in" + std::to_string(i));
    ed.RebuildRows({&few});
    EXPECT_EQ(ed.m_scrollPos, 0);
    EXPECT_EQ(ed.m_rows.front()->y(), 0);
    EXPECT_FALSE(bar->isEnabled());

    // No rows: requests do nothing.
    ed.RebuildRows({});
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    ed.OnVScroll(argscroll::LINE_DOWN, 0);
    EXPECT_EQ(ed.m_scrollPos, 0);
    EXPECT_FALSE(bar->isHidden());
    EXPECT_FALSE(bar->isEnabled());
}

} // namespace

namespace {

// Records what the document tells its views.
struct HintRecorder : CDocView {
    void OnUpdate(CDocView*, long hint, void* object) override { hints.emplace_back(hint, object); }
    std::vector<std::pair<long, void*>> hints;
};

class ArgumentEditorTest : public SampleWindowTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SampleWindowTest::SetUp());
        ed = g_argumentEditor;
        ASSERT_NE(ed, nullptr);
    }
    void TearDown() override
    {
        if (doc && recording)
            doc->RemoveView(&recorder);
        SampleWindowTest::TearDown();
    }
    // Types into a box, one key at a time, checking `after` after each key.
    static void TypeEach(QLineEdit* e, const QString& text, const std::function<void(const QString&)>& after)
    {
        e->setFocus();
        e->selectAll();
        QString typed;
        for (QChar c : text) {
            QTest::keyClick(e, c.toLatin1());
            typed += c;
            after(typed);
        }
    }

    CArgumentEditor* ed = nullptr;
    HintRecorder recorder;
    bool recording = false;
};

TEST_F(ArgumentEditorTest, RowsWriteThroughToPanelsAndTheSavedFile)
{
    // Hidden at start, with no row made yet; F5 shows it.
    EXPECT_FALSE(ed->isVisible());
    EXPECT_TRUE(ed->m_rows.empty());
    EXPECT_EQ(ed->windowTitle(), "Argument Editor [F5]");
    EXPECT_TRUE(ed->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(ed->windowFlags() & Qt::WindowMinimizeButtonHint);
    QTest::keyClick(frame, Qt::Key_F5);
    ASSERT_TRUE(ed->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ed, 30000));
    ed->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(ed, 30000));

    // Every box's free inputs are listed, selected or not.
    COpButton* freq = Input("noise_3", "freq");
    COpButton* amp = Input("noise_12", "amp");
    ASSERT_NE(ed->FindRow(amp), nullptr);
    CArgumentRow* row = ed->FindRow(freq);
    ASSERT_NE(row, nullptr);
    CSliderPanel* panel = desk->FindPanel(freq);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(row->m_argCheck->text(), "noise_3_freq");
    // The sample has it as an argument: start from a plain input.
    EXPECT_TRUE(row->m_argCheck->isChecked());
    freq->m_argFlag = 0;
    ed->RefreshArgument(freq);
    EXPECT_FALSE(row->m_argCheck->isChecked());
    EXPECT_FALSE(row->m_nameEdit->isEnabled());
    EXPECT_FALSE(doc->IsModified());
    doc->AddView(&recorder);
    recording = true;

    // Ticking enables both boxes, stores the flag, marks the document and
    // tells the views which argument changed.
    row->m_argCheck->setFocus();
    QTest::keyClick(row->m_argCheck, Qt::Key_Space);
    EXPECT_EQ(freq->m_argFlag, 1);
    EXPECT_TRUE(row->m_nameEdit->isEnabled());
    EXPECT_TRUE(row->m_commentEdit->isEnabled());
    EXPECT_TRUE(doc->IsModified());
    ASSERT_EQ(recorder.hints.size(), 1u);
    EXPECT_EQ(recorder.hints[0], std::make_pair(static_cast<long>(HINT_ARGUMENT), static_cast<void*>(freq)));

    // Every keystroke reaches the button and the panel, one update each.
    recorder.hints.clear();
    TypeEach(row->m_nameEdit, "sun", [&](const QString& t) { EXPECT_EQ(freq->m_argName, Ss(t)); });
    TypeEach(row->m_commentEdit, "sky", [&](const QString& t) {
        EXPECT_EQ(freq->m_comments, Ss(t));
        EXPECT_EQ(panel->m_commentEdit->text(), t);
    });
    EXPECT_EQ(recorder.hints.size(), 6u);

    // Typing in the panel shows in the row; the row does not save it back.
    recorder.hints.clear();
    TypeEach(panel->m_commentEdit, "sea", [&](const QString& t) { EXPECT_EQ(row->m_commentEdit->text(), t); });
    EXPECT_TRUE(recorder.hints.empty());
    EXPECT_EQ(freq->m_comments, "sea");

    // Unticking disables the boxes and keeps their texts.
    row->m_argCheck->click();
    EXPECT_EQ(freq->m_argFlag, 0);
    EXPECT_FALSE(row->m_nameEdit->isEnabled());
    EXPECT_FALSE(row->m_commentEdit->isEnabled());
    EXPECT_EQ(row->m_nameEdit->text(), "sun");
    EXPECT_EQ(freq->m_argName, "sun");
    row->m_argCheck->click();
    TypeEach(row->m_commentEdit, "sky", [](const QString&) {});

    const std::string path = inst.root + "/args.brd";
    ASSERT_TRUE(doc->DoSave(path));
    const std::string text = brtest::ReadFile(path);
    const auto at = text.find("argname \"sun\"");
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_NE(text.rfind("arg 1", at), std::string::npos);
    EXPECT_EQ(text.find("comments \"sky\"", at), text.find("comments", at));

    // Enter and Escape in a row hide the window; F5 shows it again.
    QTest::keyClick(row->m_nameEdit, Qt::Key_Return);
    EXPECT_FALSE(ed->isVisible());
    QTest::keyClick(frame, Qt::Key_F5);
    EXPECT_TRUE(ed->isVisible());
    ed->activateWindow();
    (void)QTest::qWaitForWindowActive(ed, 30000);
    QTest::keyClick(row->m_commentEdit, Qt::Key_Escape);
    EXPECT_FALSE(ed->isVisible());
    EXPECT_NE(ed->FindRow(freq), nullptr);

    // Connecting an input removes its row at the next rebuild.
    amp->Connect(Input("noise_3", "freq")->m_box->m_outputs.at(0));
    doc->UpdateAllViews(nullptr);
    EXPECT_EQ(ed->FindRow(amp), nullptr);
}

} // namespace

namespace {

TEST(ArgumentEditorWindow, PlacementSurvivesARestart)
{
    Install inst;
    guitest::App();
    {
        Program prog(inst.root, "lib", {inst.sample}, inst.tmp, inst.home);
        ASSERT_TRUE(prog.started);
        CMainFrame* f = prog.Frame();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(f, 30000));
        // Starts at 397 x 116 dialog units.
        EXPECT_EQ(g_argumentEditor->size(), DlgSizeToPixels(397, 116));
        g_argumentEditor->show();
        g_argumentEditor->move(120, 90);
        g_argumentEditor->resize(640, 260);
        // The window system has placed them.
        guitest::WaitFor([] {
            return g_argumentEditor->pos() == QPoint(120, 90) && g_argumentEditor->size() == QSize(640, 260);
        }, 30000);
        ASSERT_TRUE(prog.Quit(IDNO));
    }
    Program prog(inst.root, "lib", {inst.sample}, inst.tmp, inst.home);
    ASSERT_TRUE(prog.started);
    ASSERT_NE(g_argumentEditor, nullptr);
    EXPECT_TRUE(g_argumentEditor->isVisible());
    EXPECT_EQ(g_argumentEditor->pos(), QPoint(120, 90));
    EXPECT_EQ(g_argumentEditor->size(), QSize(640, 260));
    // The rows follow the new width; the comment box reaches the bar.
    ASSERT_FALSE(g_argumentEditor->m_rows.empty());
    CArgumentRow* row = g_argumentEditor->m_rows.front();
    EXPECT_EQ(row->width(), g_argumentEditor->RowArea()->width());
    EXPECT_EQ(row->m_commentEdit->geometry().right() + 1, g_argumentEditor->ScrollBar()->x());
    g_argumentEditor->hide();
    ASSERT_TRUE(prog.Quit(IDNO));
}

} // namespace
