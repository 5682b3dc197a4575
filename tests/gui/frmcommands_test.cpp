// The main window's own commands: the status box, the update rules of the
// pass-through commands, the wallpaper, the online documentation and the
// operator commands.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolBar>
#include <QStatusBar>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "app/brapp.h"
#include "args/sliderdesk.h"
#include "desk/opdesk.h"
#include "desk/sgiimage.h"
#include "document/doc.h"
#include "mainwnd/mainfrm.h"
#include "mainwnd/toolwnds.h"
#include "opmodel/box.h"
#include "opmodel/button.h"
#include "opmodel/opmenu.h"
#include "platform/gui/framework.h"
#include "platform/gui/links.h"
#include "tests/gui/guitest.h"

namespace fs = std::filesystem;
using guitest::Install;
using guitest::Program;
using guitest::WaitFor;

namespace {

// The colour in the middle of the status box's text area.
QColor StatusBackground(CStatusBox& box)
{
    QImage img = box.GetEdit()->viewport()->grab().toImage();
    return img.pixelColor(img.width() - 3, img.height() / 2);
}

struct ScopedDialog {
    explicit ScopedDialog(FileDialogFn fn) : old(SetFileDialogHook(std::move(fn))) {}
    ~ScopedDialog() { SetFileDialogHook(old); }
    FileDialogFn old;
};

struct ScopedOpener {
    explicit ScopedOpener(OpenUrlFn fn) : old(SetOpenUrlHook(std::move(fn))) {}
    ~ScopedOpener() { SetOpenUrlHook(old); }
    OpenUrlFn old;
};

} // namespace

TEST(StatusBox, ReplacesItsTextOnlyWhenItDiffers)
{
    guitest::App();
    brtest::ResetApp();
    CStatusBox box;
    // Without its window nothing is shown.
    box.SetText("early");
    EXPECT_EQ(box.GetText(), "");
    ASSERT_TRUE(box.Create(nullptr));
    box.SetText("line one\r\nline two");
    box.SetText("line one\r\nline two");
    EXPECT_EQ(box.GetRewriteCount(), 1);
    EXPECT_EQ(Ss(box.GetEdit()->toPlainText()), "line one\nline two");
    EXPECT_EQ(box.GetEdit()->document()->blockCount(), 2);
    box.SetText("");
    EXPECT_EQ(box.GetRewriteCount(), 2);
    EXPECT_TRUE(box.GetEdit()->toPlainText().isEmpty());
    // Read-only, never focused, bold 11-pixel text in black.
    EXPECT_TRUE(box.GetEdit()->isReadOnly());
    EXPECT_TRUE(box.GetEdit()->isEnabled());
    EXPECT_EQ(box.GetEdit()->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(box.GetEdit()->font().pixelSize(), 11);
    EXPECT_TRUE(box.GetEdit()->font().bold());
    EXPECT_EQ(box.GetEdit()->palette().color(QPalette::Text), QColor(Qt::black));
}

TEST(StatusBox, BackgroundComesFromTheSetting)
{
    guitest::App();
    struct Row {
        const char* setting;   // null: not set
        QColor expect;
    };
    const Row rows[] = {
        {nullptr, QColor(194, 194, 194)},
        {"1 0 0", QColor(255, 0, 0)},
        {"0.76 0.76 0.76", QColor(194, 194, 194)},
        {"nan 1e30 0", QColor(0, 255, 0)},
    };
    for (const Row& row : rows) {
        brtest::ResetApp();
        if (row.setting)
            theApp.m_settings["status.backgroundcolor"] = row.setting;
        CStatusBox box;
        ASSERT_TRUE(box.Create(nullptr));
        box.resize(300, box.height());
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        EXPECT_EQ(StatusBackground(box).rgb(), row.expect.rgb()) << (row.setting ? row.setting : "default");
    }
    brtest::ResetApp();
}

TEST(MainFrameCommands, StatusBarHidesTheBoxAndClicksLeaveTheFocusOnTheDesk)
{
    Install inst;
    Program prog(inst.root, "lib", {inst.sample}, inst.tmp, inst.home);
    ASSERT_TRUE(prog.started);
    CMainFrame* f = prog.Frame();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
    ASSERT_TRUE(g_statusBox->isVisible());
    // The box sits right above the status bar.
    const QPoint boxBottom = g_statusBox->mapTo(f, QPoint(0, g_statusBox->height()));
    EXPECT_LE(boxBottom.y(), f->statusBar()->mapTo(f, QPoint(0, 0)).y());

    f->GetOpDesk()->setFocus();
    QApplication::processEvents();
    QTest::mouseClick(g_statusBox->GetEdit()->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget() == g_statusBox->GetEdit(), false);

    const int deskHeight = f->GetOpDesk()->height();
    f->OnCommand(ID_STATUS_BOX);
    ASSERT_TRUE(WaitFor([&] { return f->GetOpDesk()->height() > deskHeight; }, 3000));
    EXPECT_FALSE(g_statusBox->isVisible());
    EXPECT_FALSE(f->OnUpdateCommand(ID_STATUS_BOX).checked);
    f->OnCommand(ID_STATUS_BOX);
    ASSERT_TRUE(WaitFor([&] { return f->GetOpDesk()->height() == deskHeight; }, 3000));
    EXPECT_TRUE(f->OnUpdateCommand(ID_STATUS_BOX).checked);
}

TEST(MainFrameCommands, UpdateRulesFollowLockSelectionClipboardAndZoom)
{
    Install inst;
    Program prog(inst.root, "lib", {inst.sample}, inst.tmp, inst.home);
    ASSERT_TRUE(prog.started);
    CMainFrame* f = prog.Frame();
    CBrDoc* doc = theApp.GetActiveDoc();
    ASSERT_NE(doc, nullptr);
    ASSERT_FALSE(doc->m_boxes.empty());
    COpDesk* desk = f->GetOpDesk();
    COpBox* box = doc->m_boxes.front();
    COpBox clipBox;
    COpButton* someButton = nullptr;
    for (COpBox* b : doc->m_boxes)
        if (!someButton && !b->m_inputs.empty())
            someButton = b->m_inputs.front();
    ASSERT_NE(someButton, nullptr);

    struct Row {
        const char* what;
        bool locked, selected, clipboard, floating, connects;
        float zoom;
        int id;
        bool enabled;
    };
    const Row rows[] = {
        {"cut, nothing selected", false, false, false, false, false, 1, ID_EDIT_CUT, false},
        {"cut, selected", false, true, false, false, false, 1, ID_EDIT_CUT, true},
        {"copy, selected, locked", true, true, false, false, false, 1, ID_EDIT_COPY, false},
        {"paste, empty clipboard", false, false, false, false, false, 1, ID_EDIT_PASTE, false},
        {"paste, a box on the clipboard", false, false, true, false, false, 1, ID_EDIT_PASTE, true},
        {"paste, locked", true, false, true, false, false, 1, ID_EDIT_PASTE, false},
        {"delete, nothing", false, false, false, false, false, 1, ID_EDIT_DELETE, false},
        {"delete, floating boxes", false, false, false, true, false, 1, ID_EDIT_DELETE, true},
        {"delete, selected connections", false, false, false, false, true, 1, ID_EDIT_DELETE, true},
        {"delete, selected, locked", true, true, false, false, false, 1, ID_EDIT_DELETE, false},
        {"select all", false, false, false, false, false, 1, ID_SELECT_ALL, true},
        {"select all, locked", true, false, false, false, false, 1, ID_SELECT_ALL, false},
        {"unselect all, locked", true, false, false, false, false, 1, ID_UNSELECT_ALL, false},
        {"zoom in, locked", true, false, false, false, false, 1, ID_ZOOM_IN, false},
        {"zoom out", false, false, false, false, false, 1, ID_ZOOM_OUT, true},
        {"fit, locked", true, false, false, false, false, 1, ID_FIT_TO_WINDOW, false},
        {"zoom reset at 1.0", false, false, false, false, false, 1, ID_ZOOM_RESET, false},
        {"zoom reset at 2.0", false, false, false, false, false, 2, ID_ZOOM_RESET, true},
        {"zoom reset at 2.0, locked", true, false, false, false, false, 2, ID_ZOOM_RESET, false},
        {"save as", true, false, false, false, false, 1, ID_FILE_SAVE_AS, true},
        {"wallpaper", true, false, false, false, false, 1, ID_SET_WALLPAPER, true},
        {"online documentation", true, false, false, false, false, 1, ID_ONLINE_DOCS, true},
    };
    for (const Row& row : rows) {
        doc->m_lock = row.locked;
        box->m_selected = row.selected;
        desk->m_clipboard.clear();
        if (row.clipboard)
            desk->m_clipboard.push_back(&clipBox);
        desk->m_floatingBoxes.clear();
        if (row.floating)
            desk->m_floatingBoxes.push_back(&clipBox);
        desk->m_selectedConnects.clear();
        if (row.connects)
            desk->m_selectedConnects.insert(someButton);
        doc->m_zoomXYF[2] = row.zoom;
        EXPECT_EQ(f->OnUpdateCommand(row.id).enabled, row.enabled) << row.what;
    }
    doc->m_lock = 0;
    box->m_selected = false;
    desk->m_clipboard.clear();
    desk->m_floatingBoxes.clear();
    desk->m_selectedConnects.clear();
    doc->m_zoomXYF[2] = 1;

    // The slider commands follow the panels, not the lock.
    doc->m_lock = 1;
    EXPECT_EQ(f->OnUpdateCommand(ID_STOW_ALL).enabled, !f->AreSlidersEmpty());
    doc->m_lock = 0;
}

TEST(MainFrameCommands, WallpaperFlagsAndSetWallpaper)
{
    Install inst;
    Program prog(inst.root, "lib", {inst.sample}, inst.tmp, inst.home);
    ASSERT_TRUE(prog.started);
    CMainFrame* f = prog.Frame();
    COpDesk* desk = f->GetOpDesk();

    // Show and Tile invert the desk's flags and are ticked by them.
    const int shown = desk->m_showWallpaper, tiled = desk->m_tileWallpaper;
    f->OnCommand(ID_SHOW_WALLPAPER);
    f->OnCommand(ID_TILE_WALLPAPER);
    EXPECT_EQ(desk->m_showWallpaper, !shown);
    EXPECT_EQ(desk->m_tileWallpaper, !tiled);
    EXPECT_EQ(f->OnUpdateCommand(ID_SHOW_WALLPAPER).checked, !shown);
    EXPECT_EQ(f->OnUpdateCommand(ID_TILE_WALLPAPER).checked, !tiled);

    const std::string startDir = f->m_imageBrowserDir;
    FileDialogRequest seen;
    FileDialogResult answer;
    ScopedDialog dialog([&](const FileDialogRequest& req) {
        seen = req;
        return answer;
    });

    // Cancel: nothing changes.
    CSgiImage* before = desk->m_wallpaper;
    f->OnCommand(ID_SET_WALLPAPER);
    EXPECT_EQ(seen.title, "Select");
    ASSERT_EQ(seen.filters.size(), 1u);
    EXPECT_EQ(seen.filters[0].first, "SGI Images (*.sgi)");
    EXPECT_EQ(seen.filters[0].second, "*.sgi");
    EXPECT_EQ(seen.defaultExt, ".sgi");
    EXPECT_TRUE(seen.mustExist);
    EXPECT_EQ(seen.initialDir, startDir);
    EXPECT_EQ(f->m_imageBrowserDir, startDir);
    EXPECT_EQ(desk->m_wallpaper, before);

    // A broken file with a percent sign in its name: the folder moves, the
    // reader's text is alerted exactly, the wallpaper stays.
    fs::create_directories(inst.tmp + "/pics");
    const std::string bad = inst.tmp + "/pics/bad%d%s.sgi";
    std::ofstream(bad) << "not an image";
    const std::string expectText = CSgiImage(bad.c_str()).GetError();
    ASSERT_FALSE(expectText.empty());
    theApp.ClearAlert();
    answer = {true, bad, 1};
    f->OnCommand(ID_SET_WALLPAPER);
    EXPECT_EQ(f->m_imageBrowserDir, inst.tmp + "/pics/");
    EXPECT_EQ(theApp.GetAlertText(), expectText);
    EXPECT_EQ(desk->m_wallpaper, before);
    theApp.ClearAlert();

    // A good image replaces the wallpaper; the flags stay.
    const std::string good = std::string(BRINDLE_BUILD_DIR) + "/dudi/icons/constant.sgi";
    ASSERT_TRUE(fs::exists(good));
    answer = {true, good, 1};
    f->OnCommand(ID_SET_WALLPAPER);
    EXPECT_EQ(f->m_imageBrowserDir, std::string(BRINDLE_BUILD_DIR) + "/dudi/icons/");
    ASSERT_NE(desk->m_wallpaper, nullptr);
    EXPECT_NE(desk->m_wallpaper, before);
    EXPECT_TRUE(desk->m_wallpaper->HasPixels());
    EXPECT_EQ(desk->m_showWallpaper, !shown);
    EXPECT_EQ(desk->m_tileWallpaper, !tiled);
    EXPECT_TRUE(theApp.GetAlertText().empty());
}

TEST(MainFrameCommands, OnlineDocumentationAndUnknownOperators)
{
    Install inst;
    Program prog(inst.root, "lib", {inst.sample}, inst.tmp, inst.home);
    ASSERT_TRUE(prog.started);
    CMainFrame* f = prog.Frame();
    std::vector<std::string> opened;
    ScopedOpener opener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    const std::string primer = CBrApp::m_installDir + "/Primer.url";
    fs::remove(primer);

    theApp.ClearAlert();
    f->OnCommand(ID_ONLINE_DOCS);
    EXPECT_EQ(theApp.GetAlertText(), "unable to open " + primer);
    EXPECT_TRUE(opened.empty());

    std::ofstream(primer) << "[InternetShortcut]\r\nURL=file:///somewhere/README.txt\r\n";
    theApp.ClearAlert();
    f->OnCommand(ID_ONLINE_DOCS);
    EXPECT_EQ(opened, std::vector<std::string>{"file:///somewhere/README.txt"});
    EXPECT_TRUE(theApp.GetAlertText().empty());

    // A refused URL alerts as a missing file does.
    ScopedOpener refuse([](const std::string&) { return false; });
    f->OnCommand(ID_ONLINE_DOCS);
    EXPECT_EQ(theApp.GetAlertText(), "unable to open " + primer);
    theApp.ClearAlert();

    f->OnCommand(ID_OPERATOR_LAST);
    EXPECT_EQ(theApp.GetAlertText(), "WARNING: no operator found for ID 45056");
    theApp.ClearAlert();
}

TEST(MainFrameCommands, TheBuildInstallsThePrimerShortcut)
{
    std::ifstream in(std::string(BRINDLE_BUILD_DIR) + "/Primer.url");
    ASSERT_TRUE(in.good());
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.rfind("[InternetShortcut]\n", 0), 0u);
    EXPECT_NE(text.find("URL=file://" + std::string(BRINDLE_BUILD_DIR) + "/dudi/README.txt"), std::string::npos);
}

TEST(MainFrameCommands, ToolbarAndAcceleratorsFollowTheResources)
{
    Install inst;
    Program prog(inst.root, "lib", {inst.sample}, inst.tmp, inst.home);
    ASSERT_TRUE(prog.started);
    CMainFrame* f = prog.Frame();

    // The buttons in order, 0 for a gap, with their tool tips and prompts.
    struct Btn {
        int id;
        const char* tip;
        const char* prompt;
    };
    const Btn expect[] = {
        {ID_FILE_NEW, "New", nullptr}, {ID_FILE_OPEN, "Open", nullptr}, {ID_FILE_SAVE, "Save", "Save the shader"}, {0},
        {ID_EXPORT_OPTIONS, "Export Options", "Specify export file names"},
        {ID_FILE_EXPORT_ALL, "Export All", "Export all shader files"}, {0},
        {ID_EDIT_CUT, "Cut", "Cut the selection and put it on the Clipboard"},
        {ID_EDIT_COPY, "Copy", "Copy the selection and put it on the Clipboard"},
        {ID_EDIT_PASTE, "Paste", "Insert Clipboard contents"}, {0},
        {ID_SELECT_ALL, "Select All", "Select All Boxes"}, {ID_UNSELECT_ALL, "Unselect All", "Unselect all boxes"}, {0},
        {ID_STOW_ALL, "Stow All", "Stow all sliders"}, {ID_UNSTOW_ALL, "Unstow All", "Unstow all sliders"}, {0},
        {ID_PIN_ALL, "Pin All", "Pin all sliders"}, {ID_UNPIN_ALL, "Unpin All", "Unpin all sliders"}, {0},
        {ID_LOCK_ALL, "Lock All", "Lock all sliders"}, {ID_UNLOCK_ALL, "Unlock All", "Unlock all sliders"}, {0},
        {ID_MENU_FINDER, "Menu Finder", "Find op menu item"}, {ID_BOX_FINDER, "Box Finder", "Find box on desk"}, {0},
        {ID_FIT_TO_WINDOW, "Fit to Window", "Fit to window"}, {ID_ZOOM_RESET, "Zoom Reset", "Zoom Reset"},
        {ID_ZOOM_IN, "Zoom In", "Zoom In"}, {ID_ZOOM_OUT, "Zoom Out", "Zoom out"}, {0},
        {ID_FREEZE_SLIDERS, "Freeze", "Freeze Sliders"}, {ID_OPTIONS_DISPLAY_ICONS, nullptr, nullptr},
        {ID_OPTIONS_STRAIGHT_TRACE_LINES, nullptr, nullptr}, {ID_OPTIONS_LINES_DRAW_OVER_BOXES, nullptr, nullptr},
        {ID_OPTIONS_SHOW_VARNAMES, nullptr, nullptr}, {ID_OPTIONS_LOCK_DESK, nullptr, nullptr}, {0},
        {ID_RENDER_IT, "Render", "Render the current shader"}, {ID_STOP_RENDER, "Stop", "Stop the render"}, {0},
        {ID_RENDER_OPTIONS, "Render Options", "View Render Options Editor"},
        {ID_ARGUMENT_EDITOR, "Arguments", "View Argument Editor"},
        {ID_RENDER_HISTORY, "Render History", "Show render history list"}, {ID_VIEW_SHADER_SOURCE, "Shader", "View shader"},
        {0}, {ID_DISPLAY_LOG, "Log", "Display log window"}, {ID_CLEAR_LOG, "Clear Log", "Clear Log"}, {0},
        {ID_SHADER_HELP, "Shader Help", "Edit shader help"}, {ID_APP_ABOUT, nullptr, nullptr},
    };
    const QList<QAction*> actions = f->GetToolBar()->actions();
    ASSERT_EQ(actions.size(), static_cast<int>(std::size(expect)));
    std::vector<QImage> pictures;
    for (int i = 0; i < actions.size(); ++i) {
        const Btn& b = expect[i];
        QAction* a = actions[i];
        if (!b.id) {
            EXPECT_TRUE(a->isSeparator()) << i;
            continue;
        }
        EXPECT_EQ(a->data().toInt(), b.id) << i;
        if (b.tip)
            EXPECT_EQ(Ss(a->toolTip()), b.tip) << i;
        if (b.prompt)
            EXPECT_EQ(Ss(a->statusTip()), b.prompt) << i;
        // Every button shows a picture of its own, sharp at twice the size.
        ASSERT_FALSE(a->icon().isNull()) << b.id;
        QImage img = a->icon().pixmap(QSize(16, 15), 2.0).toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_GE(img.width(), 32) << b.id;
        for (const QImage& other : pictures)
            EXPECT_NE(img, other) << b.id;
        pictures.push_back(img);
    }

    // The accelerators: key -> id.
    std::map<std::string, int> keys;
    for (QAction* a : f->actions())
        if (a->objectName() == "Accelerator")
            keys[Ss(a->shortcut().toString())] = a->data().toInt();
    const std::map<std::string, int> expectKeys = {
        {"Ctrl+A", 32775}, {"Ctrl+B", 32907}, {"Ctrl+C", 57634}, {"Ctrl+F", 32777}, {"Ctrl+L", 32800},
        {"Ctrl+M", 32908}, {"Ctrl+N", 57600}, {"Ctrl+O", 57601}, {"Ctrl+P", 57607}, {"Ctrl+Q", 57665},
        {"Ctrl+S", 57603}, {"Ctrl+T", 32788}, {"Ctrl+V", 57637}, {"Ctrl+X", 57635}, {"Alt+Backspace", 57643},
        {"Del", 32774}, {"Ctrl+Del", 32892}, {"Shift+Del", 57635}, {"Shift+Ins", 57637}, {"Up", 32779},
        {"Down", 32780}, {"Esc", 32778}, {"F9", 32794}, {"F10", 32896}, {"F11", 32897},
    };
    EXPECT_EQ(keys, expectKeys);
}

TEST(MainFrameCommands, TextFieldsKeepTheirEditingKeys)
{
    Install inst;
    Program prog(inst.root, "lib", {inst.sample}, inst.tmp, inst.home);
    ASSERT_TRUE(prog.started);
    CMainFrame* f = prog.Frame();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
    std::vector<int> desk;
    for (int id : {ID_EDIT_DELETE, ID_EDIT_COPY, ID_EDIT_PASTE, ID_ZOOM_IN, ID_ZOOM_OUT, ID_ZOOM_RESET, ID_SELECT_ALL})
        f->m_commands.SetHandler(id, [&desk, id] { desk.push_back(id); });
    CBrDoc* doc = theApp.GetActiveDoc();
    for (COpBox* box : doc->m_boxes)
        box->m_selected = 1;
    doc->m_zoomXYF[2] = 2;

    // A text field of the window (as a slider panel's edit).
    auto* edit = new QLineEdit(f->GetSliderDesk());
    edit->setText("0.25");
    edit->show();
    f->activateWindow();
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == f; }, 3000));
    edit->setFocus();
    ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == edit; }, 3000));
    QApplication::clipboard()->setText("9");
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    EXPECT_EQ(Ss(edit->text()), "");
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Ss(edit->text()), "0.25");
    QTest::keyClick(edit, Qt::Key_Up);
    QTest::keyClick(edit, Qt::Key_Down);
    QTest::keyClick(edit, Qt::Key_Escape);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(desk.empty());

    // On the desk the same keys act.
    delete edit;
    edit = nullptr;
    f->activateWindow();
    f->GetOpDesk()->setFocus();
    QApplication::processEvents();
    QTest::keyClick(f->GetOpDesk(), Qt::Key_Delete);
    QTest::keyClick(f->GetOpDesk(), Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(f->GetOpDesk(), Qt::Key_Up);
    QTest::keyClick(f->GetOpDesk(), Qt::Key_Down);
    QTest::keyClick(f->GetOpDesk(), Qt::Key_Escape);
    EXPECT_EQ(desk, (std::vector<int>{ID_EDIT_DELETE, ID_EDIT_COPY, ID_ZOOM_IN, ID_ZOOM_OUT, ID_ZOOM_RESET}));
}
