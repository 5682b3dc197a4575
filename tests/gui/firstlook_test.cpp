// What a user sees of the main window before doing anything: the toolbar's
// toggles pressed as their menu items are ticked, "Ready" in the status bar,
// the program's icon, tool windows that open over the desk and not over the
// menus, and a main toolbar that fits the window.
#include <gtest/gtest.h>

#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QToolButton>

#include <filesystem>
#include <string>
#include <vector>

#include "app/brapp.h"
#include "args/argeditor.h"
#include "args/sliderdesk.h"
#include "desk/opdesk.h"
#include "document/doc.h"
#include "forms/roeditor.h"
#include "mainwnd/exportoptions.h"
#include "mainwnd/helpeditor.h"
#include "mainwnd/logwnd.h"
#include "mainwnd/mainfrm.h"
#include "mainwnd/toolwnds.h"
#include "mainwnd/windowplace.h"
#include "platform/gui/framework.h"
#include "platform/gui/idle.h"
#include "tests/gui/guitest.h"

namespace fs = std::filesystem;
using guitest::Install;
using guitest::Program;
using guitest::WaitFor;

namespace {

const char* const kPlacements[] = {"MainWindow",          "RenderHistory",       "BoxFinder",  "MenuFinder",
                                   "ArgumentEditor",      "RenderOptionsEditor", "ExportOptionsEditor",
                                   "HelpEditor",          "Log"};

// A profile on which no window was ever placed (other tests of this program
// save placements).
void ForgetPlacements()
{
    for (const char* name : kPlacements) {
        for (const char* value : {".x", ".y", ".width", ".height", ".visible"})
            WriteProfileInt("Settings", std::string(name) + value, 0);
    }
    FlushProfile();
}

QRect ScreenRect(const QWidget* w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

QAction* ToolbarButton(CMainFrame* f, int id)
{
    for (QAction* a : f->GetToolBar()->actions())
        if (!a->isSeparator() && a->data().toInt() == id)
            return a;
    return nullptr;
}

} // namespace

TEST(CascadePosition, StepsOverTheAreaAndStartsAgainAtItsEdge)
{
    const QRect area(100, 80, 400, 300);
    struct Case {
        QSize size;
        int index;
        QPoint expect;
    };
    const Case cases[] = {
        {{200, 100}, 0, {100, 80}},    // the area's corner first
        {{200, 100}, 1, {124, 104}},   // a step down and right
        {{200, 100}, 8, {292, 272}},   // 8 steps down fit (200 / 24)
        {{200, 100}, 9, {124, 80}},    // again from the top, one step right
        {{200, 100}, 10, {148, 104}},
        {{390, 280}, 1, {100, 80}},    // no room for a step: the corner
        {{500, 100}, 1, {100, 104}},   // wider than the area: down only
        {{200, 400}, 1, {124, 80}},    // taller than the area: right only
    };
    for (const Case& c : cases) {
        const QPoint p = CascadePosition(area, c.size, c.index, 24);
        EXPECT_EQ(p, c.expect) << c.size.width() << "x" << c.size.height() << " #" << c.index;
        EXPECT_GE(p.y(), area.top()) << c.index;
        EXPECT_GE(p.x(), area.left()) << c.index;
    }
}

class FirstLook : public ::testing::Test {
protected:
    void SetUp() override
    {
        guitest::App();
        ForgetPlacements();
        prog = std::make_unique<Program>(inst.root, "lib", std::vector<std::string>{inst.sample}, inst.tmp, inst.home);
        ASSERT_TRUE(prog->started);
        f = prog->Frame();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(f, 30000));
    }
    void TearDown() override
    {
        for (QWidget* w : std::vector<QWidget*>{g_boxFinder, g_menuFinder, g_renderHistory, g_argumentEditor,
                                                 g_renderOptionsEditor, g_exportOptionsEditor, g_logWnd})
            if (w)
                w->hide();
        if (f && f->GetHelpEditor())
            f->GetHelpEditor()->hide();
        if (prog)
            EXPECT_TRUE(prog->Quit(IDNO));
        prog.reset();
        ForgetPlacements();
    }
    Install inst;
    std::unique_ptr<Program> prog;
    CMainFrame* f = nullptr;
};

TEST_F(FirstLook, ToggleButtonsShowTheirMenuItemsTicks)
{
    // Every button whose menu item carries a tick is a toggle button, and
    // only those.
    for (QAction* a : f->GetToolBar()->actions()) {
        if (a->isSeparator())
            continue;
        const int id = a->data().toInt();
        bool ticked = false;
        for (QAction* item : f->m_commands.Find(id)->actions)
            ticked = ticked || (item != a && item->isCheckable());
        EXPECT_EQ(a->isCheckable(), ticked) << Ss(a->toolTip());
    }

    // Each toggle: the button is pressed exactly when the rule ticks the
    // item, whether the button, the command or something else changed it.
    struct Toggle {
        int id;
        std::function<bool()> state;
    };
    const Toggle toggles[] = {
        {ID_OPTIONS_LOCK_DESK, [this] { return f->IsDeskLocked(); }},
        {ID_FREEZE_SLIDERS, [this] { return f->GetSliderDesk()->m_frozen != 0; }},
        {ID_OPTIONS_DISPLAY_ICONS, [] { return theApp.GetActiveDoc()->m_showIconImages != 0; }},
        {ID_BOX_FINDER, [] { return g_boxFinder->isVisible(); }},
        {ID_MENU_FINDER, [] { return g_menuFinder->isVisible(); }},
        {ID_RENDER_OPTIONS, [] { return g_renderOptionsEditor->isVisible(); }},
        {ID_ARGUMENT_EDITOR, [] { return g_argumentEditor->isVisible(); }},
        {ID_RENDER_HISTORY, [] { return g_renderHistory->isVisible(); }},
        {ID_EXPORT_OPTIONS, [] { return g_exportOptionsEditor->isVisible(); }},
        {ID_SHADER_HELP, [this] { return f->GetHelpEditor()->isVisible(); }},
    };
    for (const Toggle& t : toggles) {
        QAction* button = ToolbarButton(f, t.id);
        ASSERT_NE(button, nullptr) << t.id;
        auto* tool = qobject_cast<QToolButton*>(f->GetToolBar()->widgetForAction(button));
        ASSERT_NE(tool, nullptr) << t.id;
        auto follows = [&](bool on) {
            return t.state() == on && button->isChecked() == on && tool->isChecked() == on &&
                   f->FindAction(t.id)->isChecked() == on && f->OnUpdateCommand(t.id).checked == on;
        };
        const bool before = t.state();
        EXPECT_TRUE(WaitFor([&] { return follows(before); }, 30000)) << t.id;
        // A click on the button.
        QTest::mouseClick(tool, Qt::LeftButton);
        EXPECT_TRUE(WaitFor([&] { return follows(!before); }, 30000)) << t.id << " after a click";
        // The menu's command (chosen by the user's input, after which the
        // program is idle).
        f->OnCommand(t.id);
        CIdleDriver::Instance().Arm();
        EXPECT_TRUE(WaitFor([&] { return follows(before); }, 30000)) << t.id << " after the command";
    }
    // A window closed by other means leaves its button at the next idle.
    f->OnCommand(ID_BOX_FINDER);
    CIdleDriver::Instance().Arm();
    ASSERT_TRUE(WaitFor([&] { return ToolbarButton(f, ID_BOX_FINDER)->isChecked(); }, 30000));
    g_boxFinder->hide();
    EXPECT_TRUE(WaitFor([&] { return !ToolbarButton(f, ID_BOX_FINDER)->isChecked(); }, 30000));
}

TEST_F(FirstLook, TheStatusBarSaysReadyWhenNoPromptApplies)
{
    QStatusBar* bar = f->statusBar();
    EXPECT_EQ(Ss(bar->currentMessage()), "Ready");
    // Hovering a button shows its prompt; leaving it ends the prompt.
    QAction* save = ToolbarButton(f, ID_FILE_SAVE);
    QWidget* button = f->GetToolBar()->widgetForAction(save);
    for (int round = 0; round < 2; ++round) {
        QStatusTipEvent enter(save->statusTip());
        QApplication::sendEvent(button, &enter);
        EXPECT_EQ(Ss(bar->currentMessage()), "Save the shader");
        QStatusTipEvent leave{QString()};
        QApplication::sendEvent(button, &leave);
        EXPECT_EQ(Ss(bar->currentMessage()), "Ready") << round;
    }
    // A message cleared by other means also gives way to "Ready".
    bar->showMessage("Edit shader help");
    bar->clearMessage();
    EXPECT_EQ(Ss(bar->currentMessage()), "Ready");
}

TEST_F(FirstLook, WindowsCarryTheProgramsIcon)
{
    EXPECT_FALSE(f->windowIcon().isNull());
    EXPECT_FALSE(QApplication::windowIcon().isNull());
    ASSERT_NE(g_logWnd, nullptr);
    EXPECT_FALSE(g_logWnd->windowIcon().isNull());
    EXPECT_FALSE(g_boxFinder->windowIcon().isNull());
    // The icon file lies in the install tree where desktops look for it.
    EXPECT_TRUE(fs::is_regular_file(fs::path(BRINDLE_BUILD_DIR) / "share/icons/hicolor/scalable/apps/brindle.svg"));

    // The Log's buttons each show a picture of their own.
    f->OnCommand(ID_DISPLAY_LOG);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(g_logWnd, 30000));
    std::vector<QImage> pictures;
    for (QAction* a : {g_logWnd->m_saveAction, g_logWnd->m_copyAction, g_logWnd->m_clearAction,
                       g_logWnd->m_wrapAction, g_logWnd->m_editableAction}) {
        ASSERT_FALSE(a->icon().isNull()) << Ss(a->text());
        const QImage img = a->icon().pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
        for (const QImage& other : pictures)
            EXPECT_NE(img, other) << Ss(a->text());
        pictures.push_back(img);
    }
}

TEST_F(FirstLook, WindowsWithoutAPlacementOpenOverTheDesk)
{
    const QRect menus = ScreenRect(f->menuBar());
    const QRect toolbar = ScreenRect(f->GetToolBar());
    const QRect desk = f->DeskScreenRect();
    ASSERT_FALSE(menus.isEmpty());
    struct Shown {
        const char* name;
        std::function<void()> show;
        std::function<QWidget*()> window;
    };
    const Shown windows[] = {
        {"Box Finder", [this] { f->OnCommand(ID_BOX_FINDER); }, [] { return g_boxFinder; }},
        {"Menu Finder", [this] { f->OnCommand(ID_MENU_FINDER); }, [] { return g_menuFinder; }},
        {"Help Editor", [this] { f->OnCommand(ID_SHADER_HELP); }, [this] { return f->GetHelpEditor(); }},
        {"Log", [this] { f->OnCommand(ID_DISPLAY_LOG); }, [] { return g_logWnd; }},
        {"Render History", [this] { f->OnCommand(ID_RENDER_HISTORY); }, [] { return g_renderHistory; }},
        {"Argument Editor", [this] { f->OnCommand(ID_ARGUMENT_EDITOR); }, [] { return g_argumentEditor; }},
        {"Render Options", [this] { f->OnCommand(ID_RENDER_OPTIONS); }, [] { return g_renderOptionsEditor; }},
        {"Export Options", [this] { f->OnCommand(ID_EXPORT_OPTIONS); }, [] { return g_exportOptionsEditor; }},
    };
    std::vector<QPoint> corners;
    for (const Shown& s : windows) {
        s.show();
        QWidget* w = s.window();
        ASSERT_NE(w, nullptr) << s.name;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 30000)) << s.name;
        const QRect r = w->frameGeometry();
        EXPECT_FALSE(r.intersects(menus)) << s.name << " covers the menu bar";
        EXPECT_FALSE(r.intersects(toolbar)) << s.name << " covers the main toolbar";
        EXPECT_GE(r.top(), desk.top()) << s.name;
        EXPECT_GE(r.left(), desk.left()) << s.name;
        // Cascaded: no two stand on the same corner.
        for (const QPoint& c : corners)
            EXPECT_NE(r.topLeft(), c) << s.name;
        corners.push_back(r.topLeft());
    }
    // A window the user moved keeps its place when shown again.
    g_boxFinder->hide();
    g_boxFinder->move(desk.topLeft() + QPoint(200, 100));
    const QPoint moved = g_boxFinder->pos();
    f->OnCommand(ID_BOX_FINDER);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(g_boxFinder, 30000));
    EXPECT_EQ(g_boxFinder->pos(), moved);
}

TEST_F(FirstLook, TheMainToolbarFitsTheDefaultWindowAndTheOperatorMenusStandAtTheRight)
{
    QToolBar* bar = f->GetToolBar();
    ASSERT_TRUE(WaitFor([&] { return bar->isVisible() && bar->width() > 0; }, 30000));
    // The default window fits a 1280-pixel screen.
    EXPECT_LE(f->frameGeometry().width(), 1280);
    // Every button shows inside the bar; no "»" hides any.
    for (QAction* a : bar->actions()) {
        if (a->isSeparator())
            continue;
        QWidget* w = bar->widgetForAction(a);
        ASSERT_NE(w, nullptr) << Ss(a->toolTip());
        EXPECT_TRUE(w->isVisible()) << Ss(a->toolTip());
        EXPECT_TRUE(bar->rect().contains(w->geometry())) << Ss(a->toolTip());
    }
    for (QToolButton* b : bar->findChildren<QToolButton*>())
        if (b->objectName() == "qt_toolbar_ext_button")
            EXPECT_FALSE(b->isVisible()) << "the toolbar shows its extension";

    // The operator popups stand at the right end of the menu bar, after a
    // gap that follows Help.
    QMenuBar* menus = f->menuBar();
    ASSERT_GE(f->GetOperatorMenuCount(), 1);
    QAction* help = menus->actions()[f->m_opMenuPos - 1];
    ASSERT_EQ(help->menu(), f->GetBarMenus().back());
    QAction* lastOp = nullptr;
    QAction* firstOp = nullptr;
    for (QAction* a : menus->actions()) {
        if (a->menu() && a->menu() == f->GetOperatorMenu(0))
            firstOp = a;
        if (a->menu() && a->menu() == f->GetOperatorMenu(f->GetOperatorMenuCount() - 1))
            lastOp = a;
    }
    ASSERT_NE(firstOp, nullptr);
    ASSERT_NE(lastOp, nullptr);
    const QRect helpRect = menus->actionGeometry(help);
    const QRect firstRect = menus->actionGeometry(firstOp);
    const QRect lastRect = menus->actionGeometry(lastOp);
    EXPECT_GT(firstRect.left(), helpRect.right() + helpRect.width()) << "no gap after Help";
    EXPECT_GE(lastRect.right(), menus->width() - 12) << "the last popup is not at the right end";
    EXPECT_EQ(firstRect.top(), helpRect.top()) << "the popups wrapped to a second row";
}
