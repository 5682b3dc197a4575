// The main window's own commands: the status box, the update rules of the
// pass-through commands, the wallpaper, the online documentation and the
// operator commands.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QMenuBar>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolBar>
#include <QUrl>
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
#include "tests/desk/sgiwriter.h"
#include "tests/gui/guitest.h"

namespace fs = std::filesystem;
using guitest::Install;
using guitest::Program;
using guitest::WaitFor;

namespace {

// The colour in the middle of the status box's text area.
QColor StatusBackground(CStatusBox& box)
{
    // Grabs the rendered viewport rather than reading the palette, so the test sees the colour
    // that was actually painted.
    QImage img = box.GetEdit()->viewport()->grab().toImage();
    // Samples the pixel 3 pixels in from the right edge, at half the height. This reads the
    // background even where text covers the left side.
    return img.pixelColor(img.width() - 3, img.height() / 2);
}

// Installs a file-dialog hook for one scope. It keeps the value SetFileDialogHook returned and
// sets it back in the destructor, so an ASSERT that leaves the test early still restores the hook.
struct ScopedDialog {
    explicit ScopedDialog(FileDialogFn fn) : old(SetFileDialogHook(std::move(fn))) {}
    ~ScopedDialog() { SetFileDialogHook(old); }
    FileDialogFn old;
};

// Same pattern as ScopedDialog, for the URL opener hook. When scopes nest, they restore in reverse
// order.
struct ScopedOpener {
    explicit ScopedOpener(OpenUrlFn fn) : old(SetOpenUrlHook(std::move(fn))) {}
    ~ScopedOpener() { SetOpenUrlHook(old); }
    OpenUrlFn old;
};

} // namespace

// The program started on a scratch install with its sample document.
class MainFrameCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Stops the test at once if the program did not start. Otherwise f would stay null and
        // every later call through it would crash.
        ASSERT_TRUE(prog.started);
        f = prog.Frame();
    }
    // Declared before prog on purpose: members are built in declaration order, and prog's
    // initializer reads inst.root, inst.sample, inst.tmp and inst.home.
    Install inst;
    Program prog{inst.root, "lib", {inst.sample}, inst.tmp, inst.home};
    // Filled in by SetUp from the running program; stays null until then.
    CMainFrame* f = nullptr;
};

TEST(StatusBox, ReplacesItsTextOnlyWhenItDiffers)
{
    // Makes sure a QApplication exists before any widget is built.
    guitest::App();
    // Clears application state left by earlier tests, such as theApp.m_settings, so the box is
    // built from defaults.
    brtest::ResetApp();
    CStatusBox box;
    // Without its window nothing is shown.
    box.SetText("early");
    // Before Create, SetText has nothing to write into, so the text reads back empty.
    EXPECT_EQ(box.GetText(), "");
    ASSERT_TRUE(box.Create(nullptr));
    box.SetText("line one\r\nline two");
    box.SetText("line one\r\nline two");
    // The second identical SetText must not rewrite the edit, so the count stays at 1 after two
    // calls.
    EXPECT_EQ(box.GetRewriteCount(), 1);
    // The CRLF pair comes back as a single newline, and the two lines become two text blocks.
    EXPECT_EQ(Ss(box.GetEdit()->toPlainText()), "line one\nline two");
    EXPECT_EQ(box.GetEdit()->document()->blockCount(), 2);
    // An empty string differs from the current text, so it counts as a second rewrite and clears
    // the edit.
    box.SetText("");
    EXPECT_EQ(box.GetRewriteCount(), 2);
    EXPECT_TRUE(box.GetEdit()->toPlainText().isEmpty());
    // Read-only, never focused, bold 11-pixel text in black.
    EXPECT_TRUE(box.GetEdit()->isReadOnly());
    EXPECT_TRUE(box.GetEdit()->isEnabled());
    // NoFocus together with read-only means a click cannot take keyboard focus away from the desk.
    EXPECT_EQ(box.GetEdit()->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(box.GetEdit()->font().pixelSize(), 11);
    EXPECT_TRUE(box.GetEdit()->font().bold());
    EXPECT_EQ(box.GetEdit()->palette().color(QPalette::Text), QColor(Qt::black));
}

TEST(StatusBox, BackgroundComesFromTheSetting)
{
    guitest::App();
    // One case of the setting: the raw string (or null for unset) and the colour expected in the
    // viewport.
    struct Row {
        const char* setting;   // null: not set
        QColor expect;
    };
    // Components are 0..1 fractions of 255. For example, 0.76 * 255 = 193.8 rounds to 194, the
    // same grey the unset default gives. In the last row, a non-number is expected to give 0 and
    // 1e30 to clamp to 255, which yields pure green.
    const Row rows[] = {
        {nullptr, QColor(194, 194, 194)},
        {"1 0 0", QColor(255, 0, 0)},
        {"0.76 0.76 0.76", QColor(194, 194, 194)},
        {"nan 1e30 0", QColor(0, 255, 0)},
    };
    for (const Row& row : rows) {
        // Reset on every pass, so a setting from the previous row cannot leak into an unset row.
        brtest::ResetApp();
        if (row.setting)
            theApp.m_settings["status.backgroundcolor"] = row.setting;
        CStatusBox box;
        ASSERT_TRUE(box.Create(nullptr));
        // Fixes the width at 300 pixels before showing, so the sampled pixel lies at a known spot
        // near the viewport's right edge.
        box.resize(300, box.height());
        box.show();
        // Only grabs after the window is exposed, so the background has been painted; the wait is
        // capped at 30 seconds.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box, 30000));
        // Compares rgb() so that alpha plays no part, and names the failing row's setting in the
        // message.
        EXPECT_EQ(StatusBackground(box).rgb(), row.expect.rgb()) << (row.setting ? row.setting : "default");
    }
    // Leaves the settings clean for later tests after the last row set one.
    brtest::ResetApp();
}

TEST_F(MainFrameCommands, StatusBarHidesTheBoxAndClicksLeaveTheFocusOnTheDesk)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f, 30000));
    // The status box starts visible in the started program.
    ASSERT_TRUE(g_statusBox->isVisible());
    // The box sits right above the status bar.
    const QPoint boxBottom = g_statusBox->mapTo(f, QPoint(0, g_statusBox->height()));
    // The box's bottom edge, mapped into frame coordinates, must not be below the status bar's top
    // edge.
    EXPECT_LE(boxBottom.y(), f->statusBar()->mapTo(f, QPoint(0, 0)).y());

    // Gives the desk focus first, so the click below can show whether the box steals it.
    f->GetOpDesk()->setFocus();
    QApplication::processEvents();
    QTest::mouseClick(g_statusBox->GetEdit()->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    QApplication::processEvents();
    // Clicking the read-only box must leave focus away from its edit.
    EXPECT_EQ(QApplication::focusWidget() == g_statusBox->GetEdit(), false);

    const int deskHeight = f->GetOpDesk()->height();
    // ID_STATUS_BOX toggles the box. Hiding it frees space that the desk takes, so the desk grows
    // taller.
    f->OnCommand(ID_STATUS_BOX);
    // Layout changes are applied through the event loop, so the test waits for the new height
    // instead of reading it at once.
    ASSERT_TRUE(WaitFor([&] { return f->GetOpDesk()->height() > deskHeight; }, 30000));
    EXPECT_FALSE(g_statusBox->isVisible());
    EXPECT_FALSE(f->OnUpdateCommand(ID_STATUS_BOX).checked);
    // Toggling again must return the desk to exactly its first height, and the update shows the
    // item checked again.
    f->OnCommand(ID_STATUS_BOX);
    ASSERT_TRUE(WaitFor([&] { return f->GetOpDesk()->height() == deskHeight; }, 30000));
    EXPECT_TRUE(f->OnUpdateCommand(ID_STATUS_BOX).checked);
}

TEST_F(MainFrameCommands, UpdateRulesFollowLockSelectionClipboardAndZoom)
{
    CBrDoc* doc = theApp.GetActiveDoc();
    ASSERT_NE(doc, nullptr);
    ASSERT_FALSE(doc->m_boxes.empty());
    COpDesk* desk = f->GetOpDesk();
    // The first box is the one whose selection each row sets.
    COpBox* box = doc->m_boxes.front();
    // A local box whose address is only pushed into the desk's lists, so that the lists are not
    // empty for the clipboard and floating rows.
    COpBox clipBox;
    COpButton* someButton = nullptr;
    // Finds the first input button of any box, for the selected-connections row.
    for (COpBox* b : doc->m_boxes)
        if (!someButton && !b->m_inputs.empty())
            someButton = b->m_inputs.front();
    ASSERT_NE(someButton, nullptr);

    // One case: the document lock, selection, clipboard, floating boxes, selected connections and
    // zoom to set, then the command and whether it should be enabled.
    struct Row {
        const char* what;
        bool locked, selected, clipboard, floating, connects;
        float zoom;
        int id;
        bool enabled;
    };
    // The lock disables the editing and zoom commands even when their own condition holds. Save
    // As, wallpaper and online documentation stay enabled under the lock. Zoom Reset is enabled
    // only when the zoom is not 1.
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
    // Every row sets all six inputs from scratch, so no row depends on the one before it.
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
        // Element 2 of m_zoomXYF holds the zoom factor that the Zoom Reset rows test.
        doc->m_zoomXYF[2] = row.zoom;
        EXPECT_EQ(f->OnUpdateCommand(row.id).enabled, row.enabled) << row.what;
    }
    // Puts the sample document and desk back to their normal state before the slider check and
    // teardown.
    doc->m_lock = 0;
    box->m_selected = false;
    desk->m_clipboard.clear();
    desk->m_floatingBoxes.clear();
    desk->m_selectedConnects.clear();
    doc->m_zoomXYF[2] = 1;

    // The slider commands follow the panels, not the lock.
    doc->m_lock = 1;
    // With the lock on, Stow All is enabled exactly when the slider panels are not empty, so the
    // lock has no say in it.
    EXPECT_EQ(f->OnUpdateCommand(ID_STOW_ALL).enabled, !f->AreSlidersEmpty());
    doc->m_lock = 0;
}

// Render It, Stop Render, the exports and the views follow the background
// jobs, Allow Multiple Simultaneous Renders and the desk's emptiness.
TEST_F(MainFrameCommands, RenderRulesFollowJobsAndMultipleRenders)
{
    CBrDoc* doc = theApp.GetActiveDoc();
    ASSERT_NE(doc, nullptr);
    ASSERT_FALSE(doc->m_boxes.empty());
    // The rows are only read once startup has set m_startupDone.
    ASSERT_TRUE(WaitFor([] { return theApp.m_startupDone != 0; }, 30000));

    // One case: whether a job must be running, whether multiple renders are allowed, whether the
    // desk is emptied, then the command and its expected enabled state.
    struct Row {
        const char* what;
        bool job, multiple, empty;
        int id;
        bool enabled;
    };
    const Row rows[] = {
        {"render, job, one at a time", true, false, false, ID_RENDER_IT, false},
        {"render, job, multiple renders", true, true, false, ID_RENDER_IT, true},
        {"render, job, multiple renders, empty desk", true, true, true, ID_RENDER_IT, false},
        {"stop, job", true, false, false, ID_STOP_RENDER, true},
        {"export all, job", true, true, false, ID_FILE_EXPORT_ALL, false},
        {"export shader source, job", true, true, false, ID_FILE_EXPORT_SHADER_SOURCE, false},
        {"export shader interface, job", true, true, false, ID_FILE_EXPORT_SHADER_INTERFACE, false},
        {"view shader source, job", true, true, false, ID_VIEW_SHADER_SOURCE, false},
        {"view render interface, job", true, true, false, ID_VIEW_RENDER_INTERFACE, false},
        {"render, one at a time", false, false, false, ID_RENDER_IT, true},
        {"render, empty desk", false, false, true, ID_RENDER_IT, false},
        {"stop", false, true, false, ID_STOP_RENDER, false},
        {"export all, empty desk", false, false, true, ID_FILE_EXPORT_ALL, true},
        {"export compiled shader", false, false, false, ID_FILE_EXPORT_COMPILED_SHADER, true},
        {"export render interface", false, false, false, ID_FILE_EXPORT_RENDER_INTERFACE, true},
        {"view shader interface", false, false, false, ID_VIEW_SHADER_INTERFACE, true},
        {"view shader source, empty desk", false, false, true, ID_VIEW_SHADER_SOURCE, false},
    };
    // The rows with a job while one runs (as an Export All's would), then
    // the others once it has ended.
    theApp.StartJob("sleep 3");
    // Runs two passes over the table. The first pass, while the 3-second job runs, reads only the
    // rows marked job. It then waits for the job to end, and the second pass reads the remaining
    // rows.
    for (bool job : {true, false}) {
        // If the job ended before its rows were read, the rows would be checked in the wrong
        // state, so the test stops instead.
        ASSERT_EQ(theApp.IsJobRunning(), job) << "the job ended before its rows were read";
        for (const Row& row : rows) {
            if (row.job != job)
                continue;
            f->m_multipleRenders = row.multiple;
            // Copies the box list so that an emptied desk can be restored right after the row is
            // read.
            auto boxes = doc->m_boxes;
            if (row.empty)
                doc->m_boxes.clear();
            // For example, with a job running, Render It is enabled only when multiple renders are
            // allowed and the desk is not empty. Stop Render is enabled only while a job runs.
            EXPECT_EQ(f->OnUpdateCommand(row.id).enabled, row.enabled) << row.what;
            doc->m_boxes = boxes;
        }
        // In the second pass the job has already ended, so this wait returns at once.
        ASSERT_TRUE(WaitFor([] { return !theApp.IsJobRunning(); }, 30000));
    }
    // The switch itself is ticked by its flag and sent only.
    f->m_multipleRenders = 0;
    // ID_MULTIPLE_RENDERS flips the frame's flag from 0 to 1, and the update reports the item
    // checked.
    f->OnCommand(ID_MULTIPLE_RENDERS);
    EXPECT_EQ(f->m_multipleRenders, 1);
    EXPECT_TRUE(f->OnUpdateCommand(ID_MULTIPLE_RENDERS).checked);
}

TEST_F(MainFrameCommands, WallpaperFlagsAndSetWallpaper)
{
    COpDesk* desk = f->GetOpDesk();

    // Show and Tile invert the desk's flags and are ticked by them.
    const int shown = desk->m_showWallpaper, tiled = desk->m_tileWallpaper;
    f->OnCommand(ID_SHOW_WALLPAPER);
    f->OnCommand(ID_TILE_WALLPAPER);
    EXPECT_EQ(desk->m_showWallpaper, !shown);
    EXPECT_EQ(desk->m_tileWallpaper, !tiled);
    EXPECT_EQ(f->OnUpdateCommand(ID_SHOW_WALLPAPER).checked, !shown);
    EXPECT_EQ(f->OnUpdateCommand(ID_TILE_WALLPAPER).checked, !tiled);

    // Kept so the test can check that a cancelled dialog leaves the browser folder where it was.
    const std::string startDir = f->m_imageBrowserDir;
    FileDialogRequest seen;
    FileDialogResult answer;
    // Replaces the real dialog: the hook records each request and returns whatever answer
    // currently holds. The first answer is default-built, which the test treats as a cancel.
    ScopedDialog dialog([&](const FileDialogRequest& req) {
        seen = req;
        return answer;
    });

    // Cancel: nothing changes.
    CSgiImage* before = desk->m_wallpaper;
    f->OnCommand(ID_SET_WALLPAPER);
    // The request asks for an existing .sgi file, starting in m_imageBrowserDir.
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
    // The name contains %d and %s. If the reader's message passed through printf-style formatting,
    // these would be altered, so the exact comparison below catches it.
    const std::string bad = inst.tmp + "/pics/bad%d%s.sgi";
    std::ofstream(bad) << "not an image";
    // Reads the same broken file directly, to get the error text the alert must match character
    // for character.
    const std::string expectText = CSgiImage(bad.c_str()).GetError();
    ASSERT_FALSE(expectText.empty());
    theApp.ClearAlert();
    // An accepted answer naming the broken file.
    answer = {true, bad, 1};
    f->OnCommand(ID_SET_WALLPAPER);
    // The folder is remembered, with a trailing slash, even though loading failed.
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
    // Loading a new image leaves the show and tile flags as the test left them.
    EXPECT_EQ(desk->m_showWallpaper, !shown);
    EXPECT_EQ(desk->m_tileWallpaper, !tiled);
    EXPECT_TRUE(theApp.GetAlertText().empty());

    // What the user sees: a red tiled wallpaper fills the desk's corner,
    // and the flags still decide.
    const std::string red = inst.tmp + "/pics/red.sgi";
    // Builds an 8x8, 3-channel image in which channel 0 is 255 and the others are 0, so every
    // pixel is pure red.
    std::ofstream(red, std::ios::binary) << sgitest::Image(8, 8, 3, [](int, int, int c) { return c == 0 ? 255 : 0; }).Build();
    answer = {true, red, 1};
    f->OnCommand(ID_SET_WALLPAPER);
    // Forces both flags on, whatever state the earlier toggles left them in.
    if (!desk->m_showWallpaper)
        f->OnCommand(ID_SHOW_WALLPAPER);
    if (!desk->m_tileWallpaper)
        f->OnCommand(ID_TILE_WALLPAPER);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f, 30000));
    // Reads the desk's GL framebuffer 3 pixels in from its bottom-right corner. Tiling is needed
    // for an 8x8 image to reach that far.
    auto corner = [desk] {
        const QImage img = desk->GetGLWidget()->grabFramebuffer();
        return img.pixelColor(img.width() - 3, img.height() - 3);
    };
    EXPECT_EQ(corner(), QColor(255, 0, 0));
    // Turning the wallpaper off must change that corner, which shows the show flag still governs
    // drawing.
    f->OnCommand(ID_SHOW_WALLPAPER);
    EXPECT_NE(corner(), QColor(255, 0, 0));
}

TEST_F(MainFrameCommands, OnlineDocumentationAndUnknownOperators)
{
    std::vector<std::string> opened;
    // Records every URL passed to the opener and reports success, so no browser is started.
    ScopedOpener opener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    const std::string primer = CBrApp::m_installDir + "/Primer.url";
    // Removes the shortcut so that the first command sees a missing file.
    fs::remove(primer);

    theApp.ClearAlert();
    f->OnCommand(ID_ONLINE_DOCS);
    // A missing shortcut alerts with its full path and opens nothing.
    EXPECT_EQ(theApp.GetAlertText(), "unable to open " + primer);
    EXPECT_TRUE(opened.empty());

    // The shortcut uses CRLF line ends; the URL is passed on unchanged.
    std::ofstream(primer) << "[InternetShortcut]\r\nURL=file:///somewhere/README.txt\r\n";
    theApp.ClearAlert();
    f->OnCommand(ID_ONLINE_DOCS);
    EXPECT_EQ(opened, std::vector<std::string>{"file:///somewhere/README.txt"});
    EXPECT_TRUE(theApp.GetAlertText().empty());

    // A URL without a scheme is taken from the install folder.
    opened.clear();
    // Truncates and rewrites the shortcut, this time with LF line ends and a URL without a scheme.
    std::ofstream(primer) << "[InternetShortcut]\nURL=dudi/README.txt\n";
    f->OnCommand(ID_ONLINE_DOCS);
    // The relative URL is resolved against the install folder and turned into a file URL by
    // QUrl::fromLocalFile.
    EXPECT_EQ(opened, std::vector<std::string>{
                          QUrl::fromLocalFile(QString::fromStdString(CBrApp::m_installDir + "/dudi/README.txt"))
                              .toString()
                              .toStdString()});

    // A refused URL alerts as a missing file does.
    ScopedOpener refuse([](const std::string&) { return false; });
    f->OnCommand(ID_ONLINE_DOCS);
    EXPECT_EQ(theApp.GetAlertText(), "unable to open " + primer);
    theApp.ClearAlert();

    // An operator command ID with no operator behind it gives a warning alert, not a crash.
    f->OnCommand(ID_OPERATOR_LAST);
    EXPECT_EQ(theApp.GetAlertText(), "WARNING: no operator found for ID 45056");
    theApp.ClearAlert();
}

TEST(MainFrameBuild, TheBuildInstallsThePrimerShortcut)
{
    // Reads the shortcut the build put into the build folder, not the scratch install.
    std::ifstream in(std::string(BRINDLE_BUILD_DIR) + "/Primer.url");
    ASSERT_TRUE(in.good());
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // rfind with position 0 only matches at the start, so the header must be the first line and
    // end in LF.
    EXPECT_EQ(text.rfind("[InternetShortcut]\n", 0), 0u);
    // Relative to the shortcut's folder: the build tree may be moved.
    EXPECT_NE(text.find("URL=dudi/README.txt\n"), std::string::npos);
    // The build folder's own path must not appear anywhere in the file.
    EXPECT_EQ(text.find(BRINDLE_BUILD_DIR), std::string::npos);
}

namespace {

// A menu as lines: "text id" ("+ check" when it can carry a check mark), "-"
// for a separator, "> title" and indented lines for a submenu, and one
// "<recent files>" for the recent-file list.
std::vector<std::string> Transcript(const QMenu* menu, const std::string& indent = "")
{
    // Lines for this menu. Submenus add their lines with two more spaces of indent.
    std::vector<std::string> lines;
    // Set once a recent-file item is seen, so the whole recent list becomes a single line.
    bool recent = false;
    for (QAction* a : menu->actions()) {
        // The command ID is carried in the action's data; non-command actions read as 0.
        const int id = a->data().toInt();
        if (a->isSeparator()) {
            lines.push_back(indent + "-");
        } else if (a->menu()) {
            lines.push_back(indent + "> " + Ss(a->text()));
            for (const std::string& l : Transcript(a->menu(), indent + "  "))
                lines.push_back(l);
        } else if (id >= ID_FILE_MRU_FILE1 && id < ID_FILE_MRU_FILE1 + 16) {
            if (!recent)
                lines.push_back(indent + "<recent files>");
            recent = true;
        } else {
            // For example, "&Save\tCtrl+S 57603": the text with its mnemonic and shortcut, then
            // the ID, then " + check" if the item is checkable.
            lines.push_back(indent + Ss(a->text()) + " " + std::to_string(id) + (a->isCheckable() ? " + check" : ""));
        }
    }
    return lines;
}

} // namespace

TEST_F(MainFrameCommands, TheMenuBarFollowsTheResources)
{
    using Lines = std::vector<std::string>;
    // File extensions come from the application, so the expected item texts follow whatever it
    // reports.
    const std::string src = theApp.GetShaderSourceExt(), ri = theApp.GetRenderInterfaceExt(),
                      si = theApp.GetShaderIfaceExt(), cs = theApp.GetCompiledShaderExt();
    const Lines sliders = {"-", "Pin All Sliders 32846", "Unpin All Sliders 32847", "-", "Select All Boxes\tCtrl+A 32775",
                           "Unselect All Boxes 32776", "-", "Lock All Sliders 32848", "Unlock All Sliders 32849"};
    // Edit and View end with the same slider items and differ only in the Pin and Unpin texts.
    // This builds that shared tail after a menu's own head.
    auto withSliders = [&](Lines head, const char* pin, const char* unpin) {
        head.push_back("-");
        head.push_back("&Stow All Sliders 32844");
        head.push_back("&Unstow All Sliders 32845");
        for (const std::string& l : sliders)
            head.push_back(l == "Pin All Sliders 32846" ? std::string(pin) + " 32846"
                           : l == "Unpin All Sliders 32847" ? std::string(unpin) + " 32847" : l);
        return head;
    };
    const std::vector<std::pair<std::string, Lines>> expect = {
        {"&File",
         {"&New\tCtrl+N 57600", "&Open...\tCtrl+O 57601", "&Merge... 32771", "&Save\tCtrl+S 57603", "Save &As... 57604", "-",
          "Export Options... 32898 + check", "> Export", "  Shader Source (" + src + ") 32901",
          "  Compiled Shader (" + cs + ") 32902", "  Render Interface (" + ri + ") 32903",
          "  Shader Interface (" + si + ") 32904", "&Export All\tF7 32900", "-", "&Run Script 32915",
          "&Halt Script 32917", "-", "<recent files>", "-", "E&xit\tCtrl+Q 57665"}},
        {"&Edit",
         withSliders({"&Render History\tF6 32906 + check", "Cu&t\tCtrl+X 57635", "&Copy\tCtrl+C 57634",
                      "&Paste\tCtrl+V 57637", "&Delete\tDelete 32774"},
                     "Pin All Sliders", "Unpin All Sliders")},
        {"F&ind", {"&Box Finder...\tCtrl+B 32907 + check", "&Menu Finder...\tCtrl+M 32908 + check"}},
        {"&View",
         withSliders({"Fit to &Window\tCtrl+F 32777", "Zoom &Reset\tEscape 32778", "Zoom &In\tUp 32779",
                      "Zoom &Out\tDown 32780"},
                     "&Pin All Sliders", "U&npin All Sliders")},
        {"&Options",
         {"&Freeze Sliders\tF3 32864 + check", "Display &Icons 32787 + check", "Straight &Trace Lines\tCtrl+T 32788 + check",
          "Lines Draw Over Boxes 32789 + check", "Show &Varnames 32790 + check", "&Lock Desk\tCtrl+L 32800 + check",
          "&Status Bar 32795 + check", "Scroll &Bars 32861 + check", "Render History 32910 + check",
          "Sound Effects 32909 + check", "&Debug Mode 32860 + check", "-", "&Render Options...\tF2 32781 + check",
          "&Argument Editor...\tF5 32782 + check", "-", "Show &Wallpaper 32878 + check", "Tile Wallpaper 32877 + check",
          "Set Wallpaper... 32879"}},
        {"&Render",
         {"&Render It\tF1 32792", "Render &Options...\tF2 32781 + check", "&Stop Render\tF4 32793",
          "&Argument Editor...\tF5 32782 + check", "Render &History\tF6 32906 + check", "-", "&Display Log...\tF8 32889",
          "&Clear Log 32892", "-", "View Shader Source (" + src + ")\tF9 32794",
          "View Render Interface (" + ri + ")\tF10 32896", "View Shader Interface (" + si + ")\tF11 32897"}},
        {"&Help", {"&Shader Help 32797 + check", "&Online Documentation 32918", "&About Brindle... 57664"}},
    };
    const std::vector<QMenu*>& menus = f->GetBarMenus();
    // The frame's list of standard menus must match the seven expected menus, in order.
    ASSERT_EQ(menus.size(), expect.size());
    for (std::size_t i = 0; i < menus.size(); ++i) {
        EXPECT_EQ(Ss(menus[i]->title()), expect[i].first);
        // Each menu's transcript is compared whole, so an added, moved or renamed item fails with
        // the menu's title.
        EXPECT_EQ(Transcript(menus[i]), expect[i].second) << expect[i].first;
    }
    // The standard popups come first on the bar; the operator popups follow.
    const QList<QAction*> bar = f->menuBar()->actions();
    // The bar may also hold operator menus, so it needs at least as many entries as the standard
    // list.
    ASSERT_GE(bar.size(), static_cast<int>(menus.size()));
    for (std::size_t i = 0; i < menus.size(); ++i)
        EXPECT_EQ(bar[static_cast<int>(i)]->menu(), menus[i]);
    // Items and buttons of one command share its table entry.
    const CCommandTable::Entry* render = f->m_commands.Find(ID_RENDER_IT);
    ASSERT_NE(render, nullptr);
    EXPECT_EQ(render->actions.size(), 2u); // the Render menu's item, the toolbar's button
}

// A command goes to the desk view first, then the document, the frame's
// table and the application; every route reaches what it names.
TEST_F(MainFrameCommands, CommandsReachTheViewTheDocumentTheFrameAndTheApplication)
{
    CBrDoc* doc = theApp.GetActiveDoc();
    COpDesk* desk = f->GetOpDesk();
    ASSERT_TRUE(doc && desk);
    // At least two boxes, so copying all of them gives a count above one.
    ASSERT_GE(doc->m_boxes.size(), 2u);

    // The view: Ctrl+P's print is taken by the desk and does nothing.
    theApp.ClearAlert();
    const bool modified = doc->IsModified();
    // Print is taken by the desk view first and changes nothing: the modified flag and the alert
    // text are unchanged.
    f->OnCommand(ID_FILE_PRINT);
    EXPECT_EQ(doc->IsModified(), modified);
    EXPECT_EQ(theApp.GetAlertText(), "");
    // The document: its desk options.
    const int varnames = doc->m_showVarNames;
    // Show Varnames is handled by the document and flips its flag.
    f->OnCommand(ID_OPTIONS_SHOW_VARNAMES);
    EXPECT_EQ(doc->m_showVarNames, !varnames);
    // The frame's table: Select All, then Cut and Paste pass to the desk.
    const std::size_t count = doc->m_boxes.size();
    // Select All selects every box, so the copy that follows puts the whole desk on the desk's
    // clipboard.
    f->OnCommand(ID_SELECT_ALL);
    EXPECT_TRUE(f->AnyBoxSelected());
    f->OnCommand(ID_EDIT_COPY);
    EXPECT_EQ(desk->m_clipboard.size(), count);
    EXPECT_TRUE(f->OnUpdateCommand(ID_EDIT_PASTE).enabled);
    // Paste turns each clipboard entry into a floating box, and Delete then discards all of them.
    f->OnCommand(ID_EDIT_PASTE);
    EXPECT_EQ(desk->m_floatingBoxes.size(), count);
    f->OnCommand(ID_EDIT_DELETE);
    EXPECT_TRUE(desk->m_floatingBoxes.empty());
    // The application: its table's options.
    const int debug = theApp.m_debugMode;
    // Debug mode belongs to the application. The test toggles it, checks that the tick follows,
    // then toggles it back to leave the setting as it found it.
    f->OnCommand(ID_OPTIONS_DEBUG_MODE);
    EXPECT_EQ(theApp.m_debugMode, !debug);
    EXPECT_EQ(f->OnUpdateCommand(ID_OPTIONS_DEBUG_MODE).checked, theApp.m_debugMode != 0);
    f->OnCommand(ID_OPTIONS_DEBUG_MODE);
    // Undo has no handler anywhere: nothing happens.
    f->OnCommand(ID_EDIT_UNDO);
    EXPECT_EQ(doc->m_boxes.size(), count);
    EXPECT_EQ(theApp.GetAlertText(), "");
}

TEST_F(MainFrameCommands, ToolbarAndAcceleratorsFollowTheResources)
{

    // The buttons in order, 0 for a gap, with their tool tips and prompts.
    struct Btn {
        int id;
        const char* tip;
        const char* prompt;
    };
    // Lists the buttons in bar order, with {0} marking each gap.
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
    // The toolbar must hold exactly as many actions, separators included, as the table lists.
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
        // Asks for the 16x15 icon at device ratio 2.0. It must come back at least 32 pixels wide,
        // and it is converted to one format so the comparisons are fair.
        QImage img = a->icon().pixmap(QSize(16, 15), 2.0).toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_GE(img.width(), 32) << b.id;
        // Each image is compared with every earlier button's image, so no two buttons can share a
        // picture.
        for (const QImage& other : pictures)
            EXPECT_NE(img, other) << b.id;
        pictures.push_back(img);
    }

    // The accelerators: key -> id.
    std::map<std::string, int> keys;
    // Accelerators are frame actions named "Accelerator". The map is keyed by the shortcut text,
    // so a repeated key keeps the last ID.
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
    // Several keys share one ID; for example, Ctrl+X and Shift+Del both map to 57635.
    EXPECT_EQ(keys, expectKeys);
}

TEST_F(MainFrameCommands, TextFieldsKeepTheirEditingKeys)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f, 30000));
    std::vector<int> desk;
    // Replaces the handlers with recorders, so the test sees which commands fire without changing
    // the document.
    for (int id : {ID_EDIT_DELETE, ID_EDIT_COPY, ID_EDIT_PASTE, ID_ZOOM_IN, ID_ZOOM_OUT, ID_ZOOM_RESET, ID_SELECT_ALL})
        f->m_commands.SetHandler(id, [&desk, id] { desk.push_back(id); });
    CBrDoc* doc = theApp.GetActiveDoc();
    // All boxes selected and zoom 2 keep Delete, Copy and Zoom Reset enabled, per the update
    // rules. A key that reached the desk would therefore fire its command.
    for (COpBox* box : doc->m_boxes)
        box->m_selected = 1;
    doc->m_zoomXYF[2] = 2;

    // A text field of the window (as a slider panel's edit).
    auto* edit = new QLineEdit(f->GetSliderDesk());
    edit->setText("0.25");
    edit->show();
    f->activateWindow();
    // Key clicks go to the focus widget, so the test waits until the window is active and the
    // field has focus.
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == f; }, 30000));
    edit->setFocus();
    ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == edit; }, 30000));
    // Puts "9" on the clipboard. If Ctrl+C did not reach the field, Ctrl+V would paste "9" instead
    // of "0.25".
    QApplication::clipboard()->setText("9");
    edit->selectAll();
    // With all text selected, Ctrl+C copies "0.25" and Delete clears the field; Ctrl+V then brings
    // back exactly "0.25".
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    EXPECT_EQ(Ss(edit->text()), "");
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Ss(edit->text()), "0.25");
    QTest::keyClick(edit, Qt::Key_Up);
    QTest::keyClick(edit, Qt::Key_Down);
    QTest::keyClick(edit, Qt::Key_Escape);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    // None of the desk's recorders fired while the field had focus.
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
    // On the desk, the five keys fire their commands in the order sent.
    EXPECT_EQ(desk, (std::vector<int>{ID_EDIT_DELETE, ID_EDIT_COPY, ID_ZOOM_IN, ID_ZOOM_OUT, ID_ZOOM_RESET}));
}

// The single exports' chooser opens where the export path points, a
// relative one taken from the folder the program was started in (as Export
// All writes it), whichever folder an earlier chooser showed.
TEST_F(MainFrameCommands, SingleExportChooserStartsInTheFolderOfTheExportPath)
{
    const std::string start = inst.root + "/start";
    const std::string docs = inst.root + "/docs";
    fs::create_directories(start + "/out");
    fs::create_directories(docs);
    // The current folder is changed for this test. Back restores it when the scope ends, even if
    // an ASSERT leaves early.
    const fs::path oldCwd = fs::current_path();
    fs::current_path(start);
    struct Back {
        fs::path dir;
        ~Back() { fs::current_path(dir); }
    } back{oldCwd};
    // A relative export path, resolved from the start folder, so the chooser should open in
    // start/out.
    theApp.GetActiveDoc()->m_exportOptions.m_shaderSourcePath = "out/mine.src";
    // The Open chooser starts here, a different folder from the export path's.
    CBrApp::m_docBrowserDir = docs + "/";

    // A real chooser each time; the test reads it and cancels it.
    auto cancelChooser = [this](const char* title, std::string& dirSeen, std::string& nameSeen) {
        guitest::RunWhen(
            f,
            [title] {
                auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                return d && d->isVisible() && d->windowTitle() == title;
            },
            [&] {
                auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                dirSeen = Ss(d->directory().absolutePath());
                // The name field is looked up by object name and may be absent, so nameSeen is
                // only set when it is found.
                if (auto* name = d->findChild<QLineEdit*>("fileNameEdit"))
                    nameSeen = Ss(name->text());
                d->reject();
            });
    };
    std::string dir, name;
    cancelChooser("Open", dir, name);
    f->OnCommand(ID_FILE_OPEN);
    // absolutePath has no trailing slash, so the comparison is against docs without one.
    EXPECT_EQ(dir, docs);

    cancelChooser("Select File", dir, name);
    // After Open showed docs, the export chooser still opens in start/out and proposes mine.src.
    f->OnCommand(ID_FILE_EXPORT_SHADER_SOURCE);
    EXPECT_EQ(dir, start + "/out");
    EXPECT_EQ(name, "mine.src");
}
