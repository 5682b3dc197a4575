// Keys go where the user types: with the focus in a control of any window
// (a slider panel, the Color Picker, a tool window) a key that the control
// uses reaches it and none of the main window's accelerators acts; on the
// desk the accelerators act.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QKeySequence>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>

#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include "args/argeditor.h"
#include "args/colorpicker.h"
#include "args/floatslider.h"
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
#include "opmodel/box.h"
#include "platform/gui/framework.h"
#include "tests/gui/guitest.h"
#include "tests/gui/samplewindow.h"

using guitest::WaitFor;

namespace {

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

    // Shows the control's window, makes it the active one and puts the
    // focus on the control, as a click would (a window shown a moment ago
    // may still take the activation for itself).
    static bool FocusOn(QWidget* w)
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
