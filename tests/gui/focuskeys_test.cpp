// Keys go where the user types: with the focus in a control of any window
// (a slider panel, the Color Picker, a tool window) a key that the control
// uses reaches it and none of the main window's accelerators acts; on the
// desk the accelerators act. The desk's own keys (its boxes and its zoom)
// act only while the desk has the focus, which a click on it gives it; its
// menu items act wherever the focus is.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QKeySequence>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include "args/argeditor.h"
#include "args/colorpicker.h"
#include "args/floatslider.h"
#include "args/pixelpicker.h"
#include "args/rgbslider.h"
#include "args/sliderdesk.h"
#include "args/sliderpanel.h"
#include "args/spinedit.h"
#include "args/xyzslider.h"
#include "desk/opdesk.h"
#include "document/doc.h"
#include "forms/roeditor.h"
#include "mainwnd/boxfinder.h"
#include "mainwnd/exportoptions.h"
#include "mainwnd/helpeditor.h"
#include "mainwnd/logwnd.h"
#include "mainwnd/mainfrm.h"
#include "mainwnd/menufinder.h"
#include "mainwnd/optoolbar.h"
#include "opmodel/box.h"
#include "platform/gui/framework.h"
#include "tests/gui/guitest.h"
#include "tests/gui/samplewindow.h"

using guitest::WaitFor;

namespace {

// Shows the control's window, makes it the active one and puts the focus on
// the control, as a click would (a window shown a moment ago may still take
// the activation for itself).
bool FocusOn(QWidget* w)
{
    QWidget* win = w->window();
    if (!win->isVisible()) {
        win->show();
        if (!QTest::qWaitForWindowExposed(win, 30000))
            return false;
    }
    return WaitFor(
        [w, win] {
            if (QApplication::activeWindow() == win && QApplication::focusWidget() == w)
                return true;
            win->raise();
            win->activateWindow();
            w->setFocus(Qt::MouseFocusReason);
            return false;
        },
        30000);
}

class FocusKeys : public SampleWindowTest {
protected:
    void SetUp() override
    {
        // The library's settings give the Render Options window a field.
        std::ofstream(inst.lib + "/brnd.def", std::ios::app) << "\nroe {\nxfield {\nenvname A\nvalue 1\n}\n}\n";
        ASSERT_NO_FATAL_FAILURE(SampleWindowTest::SetUp());
        // Every box selected: the slider desk shows a panel for each free input.
        for (COpBox* b : doc->m_boxes)
            b->m_selected = 1;
        doc->UpdateAllViews(nullptr);
        // The desk's editing commands only tell that they ran; the zoom is real.
        for (int id : {ID_EDIT_DELETE, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, ID_SELECT_ALL, ID_CLEAR_LOG})
            frame->m_commands.SetHandler(id, [this, id] { m_deskCommands.push_back(id); });
        frame->OnCommand(ID_ZOOM_IN);
        ASSERT_NE(Zoom(), 1.0f);
    }

    float Zoom() const { return doc->m_zoomXYF[2]; }

    // The first unlocked panel's editor of that kind, its panel unstowed.
    template <class Editor> Editor* FirstEditor(Editor* CSliderPanel::*member) const
    {
        for (CSliderPanel* p : frame->GetSliderDesk()->m_panels)
            if (Editor* e = p->*member; e && !p->m_button->m_lock) {
                p->SetStow(0);
                return e;
            }
        return nullptr;
    }

    std::vector<int> m_deskCommands;
};

} // namespace

TEST_F(FocusKeys, AKeyTheFocusedControlUsesReachesItAndLeavesTheDesk)
{
    CFloatSlider* number = FirstEditor(&CSliderPanel::m_floatEditor);
    CXyzSlider* xyz = FirstEditor(&CSliderPanel::m_xyzEditor);
    CRgbSlider* colour = FirstEditor(&CSliderPanel::m_rgbEditor);
    ASSERT_TRUE(number && xyz && colour);
    frame->GetSliderDesk()->Refresh();
    QTest::mouseClick(colour->m_hsvButton, Qt::LeftButton);
    ASSERT_TRUE(colour->m_picker && colour->m_picker->isVisible());
    CColorPicker* picker = colour->m_picker;
    picker->SetColor(0.5f, 0.25f, 1, 0);

    // Tool windows shown with something in their fields.
    for (int id : {ID_ARGUMENT_EDITOR, ID_EXPORT_OPTIONS, ID_SHADER_HELP, ID_BOX_FINDER, ID_MENU_FINDER, ID_RENDER_OPTIONS,
                   ID_DISPLAY_LOG})
        frame->OnCommand(id);
    for (QWidget* w : std::initializer_list<QWidget*>{g_argumentEditor, g_exportOptionsEditor, frame->GetHelpEditor(),
                                                      g_boxFinder, g_menuFinder, g_renderOptionsEditor, g_logWnd})
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 30000)) << w->metaObject()->className();
    ASSERT_TRUE(WaitFor([] { return !g_argumentEditor->RowsPending() && !g_argumentEditor->m_rows.empty(); }));
    QLineEdit* comment = g_argumentEditor->m_rows[0]->m_commentEdit;
    comment->setText("comment");
    QLineEdit* exportPath = g_exportOptionsEditor->m_path[CExportOptionsEditor::kPostSaveScript];
    exportPath->setText("after.scr");
    CRichEdit* help = frame->GetHelpEditor()->m_edit;
    help->setPlainText("one\ntwo\nthree");
    QLineEdit* roField = nullptr;
    for (QLineEdit* e : g_renderOptionsEditor->findChildren<QLineEdit*>())
        if (e->isVisible() && e->isEnabled() && !e->isReadOnly() && !e->text().isEmpty()) {
            roField = e;
            break;
        }
    ASSERT_NE(roField, nullptr);
    for (int i = 0; i < 200; ++i)
        g_logWnd->AppendText("line\r\n");
    for (QListWidget* list : {g_boxFinder->m_list, g_menuFinder->m_list}) {
        ASSERT_GE(list->count(), 2);
        list->setCurrentRow(0);
    }

    auto text = [](QLineEdit* e) { return [e] { return e->text(); }; };
    // A trackbar's steps are counted: how far a step goes is the editor's.
    auto steps = [](QSlider* s) {
        auto count = std::make_shared<int>(0);
        QObject::connect(s, &QSlider::actionTriggered, s, [count] { ++*count; });
        return [count] { return QString::number(*count); };
    };
    const auto numberSteps = steps(number->m_trackbar);
    const auto xyzSteps = steps(xyz->m_xTrackbar);
    auto shown = [](QWidget* w) { return [w] { return QString::number(w->isVisible()); }; };
    auto row = [](QListWidget* l) { return [l] { return QString::number(l->currentRow()); }; };
    struct Row {
        const char* where;
        QWidget* control;
        int key;
        Qt::KeyboardModifiers mods;
        std::function<QString()> seen;   // what the user sees of the control
    };
    const Row rows[] = {
        {"number trackbar", number->m_trackbar, Qt::Key_Up, {}, numberSteps},
        {"number trackbar", number->m_trackbar, Qt::Key_Down, {}, numberSteps},
        {"xyz trackbar", xyz->m_xTrackbar, Qt::Key_Down, {}, xyzSteps},
        {"xyz trackbar", xyz->m_xTrackbar, Qt::Key_Up, {}, xyzSteps},
        {"picker spin edit", picker->m_rSpin->m_edit, Qt::Key_Down, {}, text(picker->m_rSpin->m_edit)},
        {"picker spin edit", picker->m_rSpin->m_edit, Qt::Key_Up, {}, text(picker->m_rSpin->m_edit)},
        {"picker spin edit", picker->m_gSpin->m_edit, Qt::Key_Escape, {}, shown(picker)},
        {"argument comment", comment, Qt::Key_Delete, {}, text(comment)},
        {"argument comment", comment, Qt::Key_Escape, {}, shown(g_argumentEditor)},
        {"post-save script", exportPath, Qt::Key_Delete, {}, text(exportPath)},
        {"post-save script", exportPath, Qt::Key_Escape, {}, shown(g_exportOptionsEditor)},
        {"help text", help, Qt::Key_Down, {}, [help] { return QString::number(help->textCursor().blockNumber()); }},
        {"box finder", g_boxFinder->m_list, Qt::Key_Down, {}, row(g_boxFinder->m_list)},
        {"box finder", g_boxFinder->m_list, Qt::Key_Escape, {}, shown(g_boxFinder)},
        {"menu finder", g_menuFinder->m_list, Qt::Key_Down, {}, row(g_menuFinder->m_list)},
        {"render options", roField, Qt::Key_Delete, {}, text(roField)},
        {"render options", roField, Qt::Key_Escape, {}, shown(g_renderOptionsEditor)},
        {"log", g_logWnd->Edit(), Qt::Key_Up, {}, [] { return QString::number(g_logWnd->Edit()->verticalScrollBar()->value()); }},
        {"log", g_logWnd->Edit(), Qt::Key_A, Qt::ControlModifier,
         [] { return g_logWnd->Edit()->textCursor().selectedText().left(4); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.where);
        const float zoom = Zoom();
        m_deskCommands.clear();
        const std::string key = Ss(QKeySequence(r.key | r.mods).toString());
        ASSERT_TRUE(FocusOn(r.control)) << key;
        if (auto* e = qobject_cast<QLineEdit*>(r.control))
            e->setCursorPosition(0);
        const QString before = r.seen();
        QTest::keyClick(r.control, static_cast<Qt::Key>(r.key), r.mods);
        EXPECT_NE(r.seen(), before) << key;
        EXPECT_EQ(Zoom(), zoom) << key;
        EXPECT_TRUE(m_deskCommands.empty()) << key;
    }
}

TEST_F(FocusKeys, UpDownAndEscapeOnTheDeskZoom)
{
    COpDesk* desk = frame->GetOpDesk();
    ASSERT_TRUE(FocusOn(desk));
    float zoom = Zoom();
    QTest::keyClick(desk, Qt::Key_Up);
    EXPECT_GT(Zoom(), zoom);
    zoom = Zoom();
    QTest::keyClick(desk, Qt::Key_Down);
    EXPECT_LT(Zoom(), zoom);
    QTest::keyClick(desk, Qt::Key_Escape);
    EXPECT_EQ(Zoom(), 1.0f);
    QTest::keyClick(desk, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(m_deskCommands, std::vector<int>{ID_SELECT_ALL});
}

namespace {

// The desk's own commands running for real on the sample.
class DeskKeys : public SampleWindowTest {
protected:
    // Selects every box but the last (none left out when `all`).
    void SelectBoxes(bool all)
    {
        for (COpBox* b : doc->m_boxes)
            b->m_selected = all || b != doc->m_boxes.back() ? 1 : 0;
        doc->UpdateAllViews(nullptr);
    }
    std::vector<int> Selection() const
    {
        std::vector<int> out;
        for (COpBox* b : doc->m_boxes)
            out.push_back(b->m_selected);
        return out;
    }
    // A point of the desk's surface with no box and no connection under it.
    QPoint EmptyDeskPoint() const
    {
        COpDesk* view = frame->GetOpDesk();
        QWidget* gl = view->GetGLWidget();
        const qreal dpr = gl->devicePixelRatioF();
        for (int y = 8; y < gl->height() - 8; y += 16)
            for (int x = 8; x < gl->width() - 8; x += 16) {
                const DeskPoint d = view->ClientToDesk(static_cast<int>(x * dpr), static_cast<int>(y * dpr));
                if (!view->BoxAt(d.x, d.y) && !view->ConnectionAt(d.x, d.y))
                    return QPoint(x, y);
            }
        ADD_FAILURE() << "no empty place on the desk";
        return QPoint();
    }
    // The first unlocked float editor's panel, unstowed.
    CFloatSlider* FloatEditor() const
    {
        for (CSliderPanel* p : desk->m_panels)
            if (p->m_floatEditor && !p->m_button->m_lock) {
                p->SetStow(0);
                return p->m_floatEditor;
            }
        ADD_FAILURE() << "no float editor";
        return nullptr;
    }
};

TEST_F(DeskKeys, AClickOnTheDeskGivesItTheFocusAndItsKeys)
{
    COpDesk* view = frame->GetOpDesk();
    ASSERT_TRUE(WaitFor([view] { return view->GetGLWidget() && view->ClientHeight() > 0; }));
    // The shader-type list with a choice above and below its entry.
    const std::vector<std::string> types = COpToolBar::m_shaderTypes;
    struct Restore {
        std::vector<std::string> types;
        ~Restore()
        {
            COpToolBar::ClearShaderTypes();
            for (const std::string& t : types)
                COpToolBar::AddShaderType(t);
        }
    } restore{types};
    COpToolBar::ClearShaderTypes();
    for (const char* t : {"imager", "light", "surface", "volume"})
        COpToolBar::AddShaderType(t);
    QComboBox* list = g_opToolBar->m_shaderTypeCombo;
    list->setCurrentIndex(2);
    const std::string shaderType = doc->m_renderOptions["BRND_SHADER_TYPE"];
    SelectBoxes(false);
    ASSERT_TRUE(FocusOn(list));

    QTest::mouseClick(view->GetGLWidget(), Qt::LeftButton, {}, EmptyDeskPoint());
    ASSERT_TRUE(WaitFor([view] { return QApplication::focusWidget() == view; }));
    const float zoom = doc->m_zoomXYF[2];
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_GT(doc->m_zoomXYF[2], zoom);
    EXPECT_EQ(list->currentText(), "surface");
    EXPECT_EQ(doc->m_renderOptions["BRND_SHADER_TYPE"], shaderType);

    // Its editing keys act on it: every box selected, then deleted.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(Selection(), std::vector<int>(doc->m_boxes.size(), 1));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    EXPECT_TRUE(doc->m_boxes.empty());
}

TEST_F(DeskKeys, KeysTypedOnAnotherControlLeaveTheDeskAlone)
{
    COpDesk* view = frame->GetOpDesk();
    // Every box but one selected, something to paste, the zoom not at 1:
    // each of the desk's keys would change what is checked.
    SelectBoxes(false);
    frame->OnCommand(ID_EDIT_COPY);
    ASSERT_FALSE(view->m_clipboard.empty());
    frame->OnCommand(ID_ZOOM_IN);
    CFloatSlider* number = FloatEditor();
    ASSERT_NE(number, nullptr);
    desk->Refresh();
    CSliderPanel* panel = desk->FindPanel(number->m_button);
    ASSERT_NE(panel, nullptr);

    struct Key {
        int key;
        Qt::KeyboardModifiers mods;
    };
    const Key keys[] = {
        {Qt::Key_Delete, {}},         {Qt::Key_Delete, Qt::ShiftModifier}, {Qt::Key_X, Qt::ControlModifier},
        {Qt::Key_C, Qt::ControlModifier}, {Qt::Key_V, Qt::ControlModifier},  {Qt::Key_Insert, Qt::ShiftModifier},
        {Qt::Key_A, Qt::ControlModifier}, {Qt::Key_Up, {}},                  {Qt::Key_Down, {}},
        {Qt::Key_Escape, {}},
    };
    const std::pair<const char*, QWidget*> controls[] = {
        {"trackbar", number->m_trackbar},
        {"Int check box", number->m_intCheck},
        {"panel's Stow button", panel->m_stowButton},
        {"slider desk", desk},
        {"shader-type list", g_opToolBar->m_shaderTypeCombo},
    };
    const std::size_t boxes = doc->m_boxes.size();
    const std::vector<int> selection = Selection();
    const float zoom = doc->m_zoomXYF[2];
    const COpBox* copied = view->m_clipboard.front();
    for (const auto& [where, control] : controls)
        for (const Key& k : keys) {
            const std::string key = Ss(QKeySequence(k.key | k.mods).toString());
            SCOPED_TRACE(std::string(where) + " " + key);
            ASSERT_TRUE(FocusOn(control));
            QTest::keyClick(control, static_cast<Qt::Key>(k.key), k.mods);
            EXPECT_EQ(doc->m_boxes.size(), boxes);
            EXPECT_EQ(Selection(), selection);
            EXPECT_EQ(doc->m_zoomXYF[2], zoom);
            EXPECT_TRUE(view->m_floatingBoxes.empty());
            ASSERT_FALSE(view->m_clipboard.empty());
            EXPECT_EQ(view->m_clipboard.front(), copied);
        }

    // The Edit menu's Delete deletes the selected boxes wherever the focus
    // is.
    SelectBoxes(true);
    ASSERT_TRUE(FocusOn(number->m_intCheck));
    QMenu* edit = frame->GetBarMenus()[1];
    QAction* del = nullptr;
    for (QAction* a : edit->actions())
        if (a->data().toInt() == ID_EDIT_DELETE)
            del = a;
    ASSERT_NE(del, nullptr);
    del->trigger();
    EXPECT_TRUE(doc->m_boxes.empty());
}

// The user types in a slider panel's control, then a toolbar command greys,
// hides or deletes it: the focus stays in the slider desk and the desk's keys
// typed next change nothing on the desk. A click on the desk gives them back.
TEST_F(DeskKeys, AControlThatGoesWithTheFocusLeavesItInTheSliderDesk)
{
    COpDesk* view = frame->GetOpDesk();
    QToolBar* bar = frame->GetToolBar();
    // A click on a toolbar button, as the user clicks it.
    auto click = [bar](int id) {
        QAction* action = nullptr;
        for (QAction* a : bar->actions())
            if (a->data().toInt() == id)
                action = a;
        ASSERT_NE(action, nullptr) << id;
        ASSERT_TRUE(WaitFor([action] { return action->isEnabled(); })) << id;
        QTest::mouseClick(bar->widgetForAction(action), Qt::LeftButton);
    };
    // Typed where the user's keys go: the control with the focus, else the window.
    auto type = [this](int key, Qt::KeyboardModifiers mods) {
        QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : frame;
        QTest::keyClick(to, static_cast<Qt::Key>(key), mods);
    };
    frame->OnCommand(ID_ZOOM_IN);

    struct Going {
        const char* what;
        int command;
        int undo;   // 0: the box is gone for good
    };
    const Going goings[] = {
        {"Lock All", ID_LOCK_ALL, ID_UNLOCK_ALL},
        {"Stow All", ID_STOW_ALL, ID_UNSTOW_ALL},
        {"Cut of the panel's box", ID_EDIT_CUT, 0},
    };
    const std::pair<const char*, std::function<QWidget*(CFloatSlider*)>> controls[] = {
        {"trackbar", [](CFloatSlider* e) { return e->m_trackbar; }},
        {"value field", [](CFloatSlider* e) { return e->m_valueEdit; }},
    };
    struct Key {
        int key;
        Qt::KeyboardModifiers mods;
    };
    const Key keys[] = {{Qt::Key_Delete, {}}, {Qt::Key_X, Qt::ControlModifier}, {Qt::Key_Up, {}}, {Qt::Key_Escape, {}}};
    for (const Going& going : goings)
        for (const auto& [where, controlOf] : controls) {
            SCOPED_TRACE(std::string(going.what) + ", focus on the " + where);
            SelectBoxes(true);
            CFloatSlider* number = FloatEditor();
            ASSERT_NE(number, nullptr);
            COpBox* box = number->m_button->m_box;
            // Only the box to cut is selected when it is cut.
            if (!going.undo) {
                for (COpBox* b : doc->m_boxes)
                    b->m_selected = b == box ? 1 : 0;
                doc->UpdateAllViews(nullptr);
            }
            desk->Refresh();
            QWidget* control = controlOf(number);
            ASSERT_TRUE(FocusOn(control));
            type(Qt::Key_End, {});

            click(going.command);
            if (!going.undo) {
                ASSERT_EQ(std::count(doc->m_boxes.begin(), doc->m_boxes.end(), box), 0);
                SelectBoxes(true);
            }
            QWidget* focus = QApplication::focusWidget();
            EXPECT_TRUE(focus && (focus == desk || desk->isAncestorOf(focus)))
                << (focus ? focus->metaObject()->className() : "no control has the focus");

            const std::size_t boxes = doc->m_boxes.size();
            const std::vector<int> selection = Selection();
            const float zoom = doc->m_zoomXYF[2];
            const std::vector<COpBox*> clipboard = view->m_clipboard;
            // The keys, and again after the command is undone.
            for (int undone = 0; undone < 2; ++undone) {
                if (undone && !going.undo)
                    break;
                if (undone)
                    click(going.undo);
                for (const Key& k : keys) {
                    SCOPED_TRACE(Ss(QKeySequence(k.key | k.mods).toString()) + (undone ? " after the undo" : ""));
                    type(k.key, k.mods);
                    EXPECT_EQ(doc->m_boxes.size(), boxes);
                    EXPECT_EQ(Selection(), selection);
                    EXPECT_EQ(doc->m_zoomXYF[2], zoom);
                    EXPECT_EQ(view->m_clipboard, clipboard);
                }
            }
        }

    // A click on the desk gives it its keys again.
    ASSERT_TRUE(WaitFor([view] { return view->GetGLWidget() && view->ClientHeight() > 0; }));
    SelectBoxes(false);
    QTest::mouseClick(view->GetGLWidget(), Qt::LeftButton, {}, EmptyDeskPoint());
    ASSERT_TRUE(WaitFor([view] { return QApplication::focusWidget() == view; }));
    type(Qt::Key_A, Qt::ControlModifier);
    type(Qt::Key_Delete, {});
    EXPECT_TRUE(doc->m_boxes.empty());
}

// An arrow key typed on a button of the slider desk moves the focus as far
// as the next control (Tab's order), but never onto the desk: the desk's
// keys typed next must not act where the user never put the focus.
TEST_F(DeskKeys, AnArrowOnAButtonNeverCarriesTheFocusOntoTheDesk)
{
    COpDesk* view = frame->GetOpDesk();
    SelectBoxes(true);
    desk->Refresh();
    // The desk comes next after a colour panel's pixel picker in Tab's
    // order, as it does where that panel is the slider desk's last one (a
    // box whose free inputs are all colours).
    CPixelPicker* picker = desk->findChild<CPixelPicker*>();
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(picker->isEnabled() && picker->isVisibleTo(frame));
    QWidget::setTabOrder(picker, view);
    ASSERT_EQ(picker->nextInFocusChain(), view);

    const std::size_t boxes = doc->m_boxes.size();
    const float zoom = doc->m_zoomXYF[2];
    std::vector<QAbstractButton*> buttons;
    for (QAbstractButton* b : desk->findChildren<QAbstractButton*>())
        if ((b->focusPolicy() & Qt::TabFocus) && b->isEnabled() && b->isVisibleTo(frame))
            buttons.push_back(b);
    ASSERT_FALSE(buttons.empty());
    for (QAbstractButton* b : buttons)
        for (Qt::Key key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right}) {
            SCOPED_TRACE(std::string(b->metaObject()->className()) + " " + Ss(b->text()) + " " + Ss(QKeySequence(key).toString()));
            ASSERT_TRUE(FocusOn(b));
            QTest::keyClick(b, key);
            QWidget* focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            EXPECT_FALSE(focus == view || view->isAncestorOf(focus)) << focus->metaObject()->className();
            EXPECT_EQ(doc->m_boxes.size(), boxes);
            EXPECT_EQ(doc->m_zoomXYF[2], zoom);
        }
}

// With a document just opened, and nothing clicked since, the desk's keys
// act on the desk, wherever the focus was before.
TEST_F(DeskKeys, TheDeskOfADocumentJustOpenedTakesItsKeys)
{
    auto selectAll = [this] {
        QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : frame;
        QTest::keyClick(to, Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(Selection(), std::vector<int>(doc->m_boxes.size(), 1));
    };
    SelectBoxes(false);
    selectAll();

    CFloatSlider* number = FloatEditor();
    ASSERT_NE(number, nullptr);
    desk->Refresh();
    ASSERT_TRUE(FocusOn(number->m_valueEdit));
    doc->SetModifiedFlag(false);
    ASSERT_NE(theApp.OpenDocumentFile(inst.sample), nullptr);
    doc = GetActiveDoc();
    ASSERT_GE(doc->m_boxes.size(), 2u);
    SelectBoxes(false);
    selectAll();
}

// Tab and Shift+Tab walk one slider panel's controls, in the order they
// stand, before the next panel's, however the panels came and went.
TEST_F(DeskKeys, TabWalksTheSliderDeskOnePanelAtATime)
{
    struct Change {
        const char* what;
        std::function<void()> make;
    };
    const Change changes[] = {
        {"as first shown", [] {}},
        {"after the panels went and came back",
         [this] {
             for (COpBox* b : doc->m_boxes)
                 b->m_selected = 0;
             doc->UpdateAllViews(nullptr);
             SelectBoxes(true);
         }},
        {"after every panel was stowed and unstowed",
         [this] {
             desk->StowAll();
             desk->UnstowAll();
         }},
        {"after the panels above it went",
         [this] {
             Box("mix_5")->m_selected = 0;
             doc->UpdateAllViews(nullptr);
         }},
        {"after the panels above it moved",
         [this] {
             for (CSliderPanel* p : desk->m_panels)
                 if (!p->m_floatEditor)
                     p->SetStow(1);
         }},
    };
    SelectBoxes(true);
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        change.make();
        // An unlocked float argument's panel with another panel below it.
        CSliderPanel* panel = nullptr;
        CSliderPanel* next = nullptr;
        for (auto it = desk->m_panels.begin(); !panel && std::next(it) != desk->m_panels.end(); ++it)
            if ((*it)->m_floatEditor && (*it)->m_editor == (*it)->m_floatEditor && !(*it)->m_button->m_lock) {
                panel = *it;
                next = *std::next(it);
            }
        ASSERT_NE(panel, nullptr);
        panel->SetStow(0);
        desk->Refresh();
        CFloatSlider* number = panel->m_floatEditor;

        ASSERT_TRUE(FocusOn(panel->m_stowButton));
        std::vector<QWidget*> seen;
        while (seen.size() < 20 && panel->isAncestorOf(QApplication::focusWidget())) {
            seen.push_back(QApplication::focusWidget());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        const std::vector<QWidget*> order = {panel->m_stowButton, panel->m_pinButton, panel->m_lockButton,
                                             panel->m_commentEdit, number->m_minEdit,  number->m_maxEdit,
                                             number->m_valueEdit,  number->m_intCheck, number->m_trackbar};
        EXPECT_EQ(seen, order);
        EXPECT_EQ(QApplication::focusWidget(), next->m_stowButton);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), number->m_trackbar);
    }
}

} // namespace
