// The program as a whole: start-up on a library, menus from the operator
// folders, a document from the command line, hot keys, placements across a
// restart, quitting.
#include <gtest/gtest.h>

#include <QMenu>
#include <QTimer>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QElapsedTimer>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <filesystem>
#include <thread>
#include <fstream>

#include <sys/stat.h>

#include "app/brapp.h"
#include "args/argeditor.h"
#include "args/sliderdesk.h"
#include "desk/opdesk.h"
#include "desk/sgiimage.h"
#include "document/doc.h"
#include "forms/roeditor.h"
#include "mainwnd/appinit.h"
#include "mainwnd/logwnd.h"
#include "mainwnd/mainfrm.h"
#include "mainwnd/splash.h"
#include "mainwnd/toolwnds.h"
#include "opmodel/opmenu.h"
#include "platform/env.h"
#include "platform/gui/docmanager.h"
#include "platform/gui/framework.h"
#include "platform/gui/idle.h"
#include "platform/paths.h"
#include "platform/uithread.h"
#include "tests/gui/guitest.h"

namespace fs = std::filesystem;
using guitest::Install;
using guitest::Program;
using guitest::WaitFor;

namespace {

// The bar's popups; the separator that puts the operator popups at the
// bar's right end is no item of its own.
QList<QAction*> BarItems(CMainFrame* f)
{
    QList<QAction*> out;
    for (QAction* a : f->menuBar()->actions())
        if (!a->isSeparator())
            out.push_back(a);
    return out;
}

std::vector<std::string> MenuTitles(CMainFrame* f)
{
    std::vector<std::string> out;
    for (QAction* a : BarItems(f))
        out.push_back(Ss(a->text()));
    return out;
}

std::vector<std::string> ItemTexts(QMenu* m)
{
    std::vector<std::string> out;
    for (QAction* a : m->actions())
        out.push_back(a->isSeparator() ? "-" : Ss(a->text()));
    return out;
}

TEST(MainFrame, StartsWithOperatorMenusAndTheDocumentFromTheCommandLine)
{
    Install inst;
    Program prog(inst.root, "lib", {inst.sample}, inst.tmp, inst.home);
    ASSERT_TRUE(prog.started);
    CMainFrame* f = prog.Frame();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f, 30000));

    // The seven standard popups, then one popup per operator folder.
    std::vector<std::string> expect = {"&File", "&Edit", "F&ind", "&View", "&Options", "&Render", "&Help",
                                       "Patterns", "Shading"};
    EXPECT_EQ(MenuTitles(f), expect);
    EXPECT_EQ(f->m_opMenuPos, 7);
    EXPECT_EQ(f->GetOperatorMenuCount(), 2);
    EXPECT_EQ(ItemTexts(f->GetOperatorMenu(0)), std::vector<std::string>{"noise"});
    EXPECT_EQ(ItemTexts(f->GetOperatorMenu(1)), (std::vector<std::string>{"mix", "surface"}));
    EXPECT_EQ(f->GetOperatorMenu(1)->actions()[1]->data().toInt(), ID_OPERATOR_FIRST + 4);

    // The document of the command line is open and named in the title.
    CBrDoc* doc = theApp.GetActiveDoc();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetPathName(), inst.sample);
    EXPECT_FALSE(doc->m_boxes.empty());
    EXPECT_TRUE(f->windowTitle().startsWith("sample.brd"));
    EXPECT_EQ(f->GetShaderName(), "sample");
    ASSERT_NE(g_logWnd, nullptr);
    EXPECT_NE(g_logWnd->GetText().find("opened " + inst.sample + " at "), std::string::npos);
    EXPECT_EQ(CDocManager::Instance().GetRecentFiles().front(), inst.sample);

    // The extension texts come from the library's settings.
    EXPECT_EQ(Ss(f->FindAction(ID_FILE_EXPORT_SHADER_SOURCE)->text()), "Shader Source (.dsl)");
    EXPECT_EQ(Ss(f->FindAction(ID_VIEW_SHADER_SOURCE)->text()), "View Shader Source (.dsl)\tF9");

    // The start-up checks run once the splash has had its time.
    ASSERT_TRUE(WaitFor([] { return theApp.m_startupDone != 0; }, 30000));
    EXPECT_EQ(g_splash, nullptr);
    EXPECT_TRUE(prog.capture.boxes.empty());

    // A screenshot of the main window on the sample document.
    fs::create_directories(fs::path(BRINDLE_BUILD_DIR) / "test-artifacts");
    std::string shot = (fs::path(BRINDLE_BUILD_DIR) / "test-artifacts" / "mainwindow.png").string();
    QPixmap pix = f->grab();
    EXPECT_FALSE(pix.isNull());
    EXPECT_TRUE(pix.save(Qs(shot)));
}

TEST(MainFrame, WithoutAFileStartsOnANewDocumentInTheDocumentFolder)
{
    Install inst;
    Program prog(inst.root, "lib", {}, inst.tmp, inst.home);
    ASSERT_TRUE(prog.started);
    CBrDoc* doc = theApp.GetActiveDoc();
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(doc->m_boxes.empty());
    EXPECT_EQ(doc->GetPathName(), FullPath(CBrApp::m_docBrowserDir + "/untitled.brd", false));
    // It was never saved: the recent list does not offer it.
    const auto& recent = CDocManager::Instance().GetRecentFiles();
    EXPECT_EQ(std::find(recent.begin(), recent.end(), doc->GetPathName()), recent.end());
    EXPECT_TRUE(prog.Frame()->IsDeskEmpty());
    EXPECT_EQ(Ss(prog.Frame()->windowTitle()), "untitled.brd");
    // Render It is greyed on the empty desk, yet F1 still reaches its
    // handler, which makes its own checks.
    CMainFrame* f = prog.Frame();
    EXPECT_FALSE(f->OnUpdateCommand(ID_RENDER_IT).enabled);
    int renders = 0;
    f->m_commands.SetHandler(ID_RENDER_IT, [&] { ++renders; });
    CIdleDriver::Instance().SetForceActive(true);
    f->OnActivateApp(true);
    QTest::keyClick(f, Qt::Key_F1);
    EXPECT_EQ(renders, 1);
    CIdleDriver::Instance().SetForceActive(false);
}

TEST(MainFrame, JobOutputReachesTheLogWhileAModalLoopRuns)
{
    Install inst;
    Program prog(inst.root, "lib", {}, inst.tmp, inst.home);
    ASSERT_TRUE(prog.started);
    // Output handed over from another thread while a nested loop (as a
    // message box runs) is going: it is shown at once, in order.
    bool done = false;
    QObject guard;   // the call below never outlives the test
    QTimer::singleShot(0, &guard, [&] {
        QEventLoop nested;
        std::thread worker([] {
            for (int i = 0; i < 50; ++i)
                PostToUiThread([i] { theApp.OnJobOutput("out " + std::to_string(i) + "\r\n"); });
        });
        worker.join();
        WaitFor([] { return g_logWnd->GetText().find("out 49\n") != std::string::npos; }, 30000);
        done = true;
    });
    ASSERT_TRUE(WaitFor([&] { return done; }, 30000));
    std::string text = g_logWnd->GetText();
    std::size_t first = text.find("out 0\n");
    ASSERT_NE(first, std::string::npos);
    std::string expect;
    for (int i = 0; i < 50; ++i)
        expect += "out " + std::to_string(i) + "\n";
    EXPECT_EQ(text.substr(first), expect);
}

TEST(MainFrame, AnUnreadableFileOnTheCommandLineEndsTheStart)
{
    Install inst;
    Program prog(inst.root, "lib", {inst.root + "/no-such.brd"}, inst.tmp, inst.home);
    EXPECT_FALSE(prog.started);
    EXPECT_EQ(prog.Frame(), nullptr);
}

TEST(MainFrame, HotKeysReachTheirHandlersWhileActive)
{
    Install inst;
    Program prog(inst.root, "lib", {inst.sample}, inst.tmp, inst.home);
    ASSERT_TRUE(prog.started);
    CMainFrame* f = prog.Frame();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f, 30000));
    CIdleDriver::Instance().SetForceActive(true);
    f->OnActivateApp(true);

    ASSERT_FALSE(g_logWnd->isVisible());
    QTest::keyClick(f, Qt::Key_F8);
    EXPECT_TRUE(WaitFor([] { return g_logWnd && g_logWnd->isVisible(); }));
    // A second F8 leaves it shown, from any window of the program.
    QTest::keyClick(g_logWnd, Qt::Key_F8);
    EXPECT_TRUE(g_logWnd->isVisible());

    // F2 and F5 toggle their windows; F6 the Render History.
    QTest::keyClick(f, Qt::Key_F2);
    EXPECT_TRUE(g_renderOptionsEditor->isVisible());
    QTest::keyClick(f, Qt::Key_F2);
    EXPECT_FALSE(g_renderOptionsEditor->isVisible());
    QTest::keyClick(f, Qt::Key_F5);
    EXPECT_TRUE(g_argumentEditor->isVisible());
    QTest::keyClick(f, Qt::Key_F6);
    EXPECT_TRUE(g_renderHistory->isVisible());
    // F3 freezes the slider desk even though nothing else is asked.
    int frozen = f->GetSliderDesk()->m_frozen;
    QTest::keyClick(f, Qt::Key_F3);
    EXPECT_NE(f->GetSliderDesk()->m_frozen, frozen);

    // Inactive: the keys do nothing.
    g_renderHistory->hide();
    f->OnActivateApp(false);
    QTest::keyClick(f, Qt::Key_F6);
    EXPECT_FALSE(g_renderHistory->isVisible());
    f->OnActivateApp(true);
    // With a modifier it is no hot key.
    QTest::keyClick(f, Qt::Key_F6, Qt::ControlModifier);
    EXPECT_FALSE(g_renderHistory->isVisible());
    CIdleDriver::Instance().SetForceActive(false);
}

TEST(MainFrame, PlacementsSurviveARestart)
{
    Install inst;
    guitest::App();
    QRect screen = QGuiApplication::primaryScreen()->virtualGeometry();
    {
        Program prog(inst.root, "lib", {inst.sample}, inst.tmp, inst.home);
        ASSERT_TRUE(prog.started);
        CMainFrame* f = prog.Frame();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(f, 30000));
        f->move(40, 30);
        f->resize(900, 640);
        g_logWnd->show();
        g_logWnd->move(200, 150);
        g_logWnd->resize(500, 300);
        g_boxFinder->show();
        g_boxFinder->move(5000, 60);   // beyond the screen's right edge
        // Shown and closed again: saved as hidden.
        g_renderHistory->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(g_renderHistory, 30000));
        g_renderHistory->hide();
        g_renderOptionsEditor->show();
        g_renderOptionsEditor->move(-50, 70);
        f->GetOpDesk()->SetShowScrollBars(0);
        // The window system has placed them.
        WaitFor([&] {
            return f->pos() == QPoint(40, 30) && f->size() == QSize(900, 640) && g_logWnd->pos() == QPoint(200, 150) &&
                   g_logWnd->size() == QSize(500, 300);
        }, 30000);
        ASSERT_TRUE(prog.Quit(IDNO));
    }
    EXPECT_EQ(GetProfileInt("Settings", "MainWindow.width", 0), 900);
    EXPECT_EQ(GetProfileInt("Settings", "Log.visible", 0), 1);
    EXPECT_EQ(GetProfileInt("Settings", "RenderHistory.visible", 1), 0);
    {
        Program prog(inst.root, "lib", {inst.sample}, inst.tmp, inst.home);
        ASSERT_TRUE(prog.started);
        CMainFrame* f = prog.Frame();
        EXPECT_EQ(f->pos(), QPoint(40, 30));
        // The splash stands centred on the restored frame.
        ASSERT_NE(g_splash, nullptr);
        EXPECT_LE((g_splash->frameGeometry().center() - f->frameGeometry().center()).manhattanLength(), 2);
        EXPECT_EQ(f->size(), QSize(900, 640));
        ASSERT_NE(g_logWnd, nullptr);
        EXPECT_TRUE(g_logWnd->isVisible());
        EXPECT_EQ(g_logWnd->size(), QSize(500, 300));
        EXPECT_EQ(g_logWnd->pos(), QPoint(200, 150));
        EXPECT_TRUE(g_boxFinder->isVisible());
        EXPECT_EQ(g_boxFinder->pos().x(), screen.width() - 100);
        EXPECT_FALSE(g_renderHistory->isVisible());
        EXPECT_TRUE(g_renderOptionsEditor->isVisible());
        EXPECT_EQ(g_renderOptionsEditor->pos().x(), -50);
        EXPECT_EQ(f->GetOpDesk()->GetShowScrollBars(), 0);
        g_logWnd->hide();
        g_boxFinder->hide();
        g_renderOptionsEditor->hide();
        f->GetOpDesk()->SetShowScrollBars(1);
        ASSERT_TRUE(prog.Quit(IDNO));
    }
}

TEST(MainFrame, QuitAsksAboutChangesBeforeTheWorkDirectoryGoes)
{
    Install inst;
    Program prog(inst.root, "lib", {inst.sample}, inst.tmp, inst.home);
    ASSERT_TRUE(prog.started);
    CMainFrame* f = prog.Frame();
    std::string work = theApp.GetWorkDir();
    ASSERT_FALSE(work.empty());
    ASSERT_TRUE(fs::is_directory(work));
    brtest::WriteFile(work + "/codegenfile", "x");
    CBrDoc* doc = theApp.GetActiveDoc();
    doc->SetModifiedFlag(true);
    std::string before = brtest::ReadFile(inst.sample);

    // Cancel: the window stays and so does the work directory.
    prog.capture.boxes.clear();
    EXPECT_FALSE(prog.Quit(IDCANCEL));
    ASSERT_EQ(prog.capture.boxes.size(), 1u);
    EXPECT_NE(prog.capture.boxes[0].text.find("Save changes to"), std::string::npos);
    EXPECT_FALSE(f->IsClosed());
    EXPECT_TRUE(fs::is_directory(work));
    EXPECT_TRUE(fs::exists(work + "/codegenfile"));

    // No: the document is not saved, the work directory is removed.
    EXPECT_EQ(prog.quitCode, -1);
    EXPECT_TRUE(prog.Quit(IDNO));
    EXPECT_TRUE(f->IsClosed());
    EXPECT_EQ(prog.quitCode, 0);
    EXPECT_FALSE(fs::exists(work));
    EXPECT_EQ(brtest::ReadFile(inst.sample), before);
    EXPECT_EQ(g_logWnd, nullptr);
}

TEST(MainFrame, QuitAsksWhenTheWorkDirectoryCannotBeRemoved)
{
    Install inst;
    Program prog(inst.root, "lib", {}, inst.tmp, inst.home);
    ASSERT_TRUE(prog.started);
    std::string work = theApp.GetWorkDir();
    // The removal leaves folders whose names begin with a dot.
    fs::create_directories(work + "/.held");
    prog.capture.boxes.clear();
    EXPECT_FALSE(prog.Quit(IDNO));
    ASSERT_EQ(prog.capture.boxes.size(), 1u);
    EXPECT_EQ(prog.capture.boxes[0].text,
              "An open editor or image window or an in-progress render prevent removal of work directory " + work +
                  ".  Quit anyway?");
    EXPECT_EQ(prog.capture.boxes[0].caption, "Warning");
    EXPECT_FALSE(prog.Frame()->IsClosed());
    EXPECT_TRUE(prog.Quit(IDYES));
    fs::remove_all(work);
}

TEST(MainFrame, SettingsErrorShowsTheAlertEarlyAndOpensTheFile)
{
    Install inst;
    // A settings error in the library's brnd.def.
    {
        std::ofstream def(inst.lib + "/brnd.def", std::ios::app);
        def << "ext.shaderiface bogus\n";
    }
    // The editor is a recorder that notes its arguments.
    std::string record = inst.root + "/editor-args.txt";
    std::string recorder = inst.root + "/recorder.sh";
    brtest::WriteFile(recorder, "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + record + "\n");
    ::chmod(recorder.c_str(), 0755);

    bool shown = false;
    Program prog(inst.root, "lib", {}, inst.tmp, inst.home, {{"BRND_EDITORCMD", recorder}});
    // The splash is up now; the pending alert closes it at the first idle
    // moment instead of after its 2.5 s. The splash is kept looking freshly
    // shown until then, so only the alert can close it however slowly the
    // machine runs.
    ASSERT_NE(g_splash, nullptr);
    QObject guard;
    QTimer fresh(&guard);
    fresh.setInterval(5);
    QObject::connect(&fresh, &QTimer::timeout, &guard, [&] {
        if (g_splash && !shown)
            g_splash->m_startTick = CSplashDlg::TickCount();
    });
    g_splash->m_startTick = CSplashDlg::TickCount();
    fresh.start();
    brtest::ScopedHook<MessageBoxFn> boxes(SetMessageBoxHook, [&](const MessageBoxRequest& r) {
        shown = true;
        prog.capture.boxes.push_back(r);
        return IDOK;
    });
    ASSERT_TRUE(prog.started);
    ASSERT_TRUE(WaitFor([&] { return shown; }, 30000));
    fresh.stop();
    ASSERT_EQ(prog.capture.boxes.size(), 1u);
    EXPECT_EQ(prog.capture.boxes[0].caption, "Alert");
    EXPECT_NE(prog.capture.boxes[0].text.find("brnd.def near line"), std::string::npos);
    EXPECT_EQ(theApp.m_startupDone, 1);
    EXPECT_EQ(g_splash, nullptr);
    ASSERT_TRUE(WaitFor([&] { return brtest::Exists(record) && !brtest::ReadFile(record).empty(); }, 30000));
    EXPECT_EQ(brtest::ReadFile(record), inst.lib + "/brnd.def\n");
    EXPECT_NE(g_logWnd->GetText().find("ALERT: "), std::string::npos);
}

TEST(MainFrame, AnInstallDirectoryWithABlankIsFatalAfterTheSplash)
{
    Install inst;
    std::string spaced = inst.root + "/my install";
    fs::create_directories(spaced);
    fs::copy(inst.lib, spaced + "/lib", fs::copy_options::recursive);
    Program prog(spaced, "lib", {}, inst.tmp, inst.home);
    ASSERT_TRUE(prog.started);
    EXPECT_TRUE(prog.capture.boxes.empty());
    ASSERT_TRUE(WaitFor([&] { return !prog.capture.boxes.empty(); }, 30000));
    ASSERT_EQ(prog.capture.boxes.size(), 1u);
    EXPECT_EQ(prog.capture.boxes[0].caption, "Fatal Error");
    EXPECT_EQ(prog.capture.boxes[0].icon, MB_ICONERROR);
    EXPECT_EQ(prog.capture.boxes[0].text, "Brindle directory path \"" + spaced + "\" includes whitespace");
    EXPECT_EQ(theApp.m_startupDone, 1);
    // The program ends once the box is closed.
    EXPECT_EQ(prog.quitCode, 1);
}

TEST(MainFrame, LockingTheDeskGreysEveryOperatorMenu)
{
    Install inst;
    Program prog(inst.root, "lib", {inst.sample}, inst.tmp, inst.home);
    ASSERT_TRUE(prog.started);
    CMainFrame* f = prog.Frame();
    f->OnCommand(ID_OPTIONS_LOCK_DESK);
    ASSERT_TRUE(f->IsDeskLocked());
    QList<QAction*> bar = BarItems(f);
    ASSERT_EQ(bar.size(), 9);
    for (int i = 0; i < bar.size(); ++i)
        EXPECT_EQ(bar[i]->isEnabled(), i < 5) << Ss(bar[i]->text());
    EXPECT_FALSE(f->GetOpDesk()->isEnabled());
    EXPECT_TRUE(g_opToolBar->IsLocked());
    f->OnCommand(ID_OPTIONS_LOCK_DESK);
    for (QAction* a : f->menuBar()->actions())
        EXPECT_TRUE(a->isEnabled()) << Ss(a->text());
    EXPECT_TRUE(f->GetOpDesk()->isEnabled());
}

TEST(MainFrame, StartupChecksTellTheFirstFailure)
{
    brtest::TempDir dir;
    fs::create_directories(dir.File("with space"));
    struct Case { std::string install, temp, expect; };
    const Case cases[] = {
        {dir.Path(), dir.Path(), ""},
        {dir.File("with space"), dir.Path(), "Brindle directory path \"" + dir.File("with space") + "\" includes whitespace"},
        {dir.File("missing dir"), dir.Path(), "Brindle directory path \"" + dir.File("missing dir") + "\" includes whitespace"},
        {dir.Path(), dir.File("with space"), "Temporary directory path \"" + dir.File("with space") + "\" includes whitespace"},
        {dir.File("missing"), dir.Path(), "Brindle directory \"" + dir.File("missing") + "\" does not exist"},
    };
    for (const Case& c : cases) {
        ProcessEnv().Set("BRND_DIR", c.install);
        ProcessEnv().Set("BRND_TMPDIR", c.temp);
        EXPECT_EQ(theApp.CheckStartupDirs(), c.expect);
    }
    ProcessEnv().Reload();
}

} // namespace

namespace {

TEST(MainFrame, StartsOnTheShippedLibraryWithItsSample)
{
    Install scratch;   // only for its temporary and home folders
    std::string install = BRINDLE_BUILD_DIR;
    std::string sample = install + "/dudi/samples/marble.brd";
    ASSERT_TRUE(fs::exists(sample));
    Program prog(install, "dudi", {sample}, scratch.tmp, scratch.home);
    ASSERT_TRUE(prog.started);
    CMainFrame* f = prog.Frame();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f, 30000));
    std::vector<std::string> titles = MenuTitles(f);
    ASSERT_GE(titles.size(), 11u);
    // The library's operator folders, in their order, after Help; the
    // folder of "menudir.add extras" last.
    std::vector<std::string> ops(titles.begin() + 7, titles.end());
    EXPECT_EQ(ops, (std::vector<std::string>{"Values", "Patterns", "Math", "Shading", "Extras"}));
    EXPECT_EQ(ItemTexts(f->GetOperatorMenu(1)), (std::vector<std::string>{"noise", "texture"}));
    EXPECT_EQ(ItemTexts(f->GetOperatorMenu(3)), (std::vector<std::string>{"diffuse", "highlight", "-", "surface"}));
    CBrDoc* doc = theApp.GetActiveDoc();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetPathName(), sample);
    EXPECT_FALSE(doc->m_boxes.empty());
    EXPECT_EQ(Ss(f->FindAction(ID_FILE_EXPORT_SHADER_SOURCE)->text()), "Shader Source (.dsl)");
    ASSERT_TRUE(WaitFor([] { return theApp.m_startupDone != 0; }, 30000));
    // Start-up checks pass and no alert came up on the shipped library.
    EXPECT_TRUE(prog.capture.boxes.empty()) << (prog.capture.boxes.empty() ? "" : prog.capture.boxes[0].text);
    fs::create_directories(fs::path(BRINDLE_BUILD_DIR) / "test-artifacts");
    f->grab().save(Qs((fs::path(BRINDLE_BUILD_DIR) / "test-artifacts" / "mainwindow-dudi.png").string()));
}

// On a small screen the window goes down to 640 x 400: the toolbars fold or
// are cut, the slider desk and the desk stay side by side on their splitter,
// and none of the window's parts lies over another.
TEST(MainFrame, ShrinksTo640By400WithNothingOverlapping)
{
    Install scratch;   // only for its temporary and home folders
    const std::string install = BRINDLE_BUILD_DIR;
    Program prog(install, "dudi", {install + "/dudi/samples/marble.brd"}, scratch.tmp, scratch.home);
    ASSERT_TRUE(prog.started);
    CMainFrame* f = prog.Frame();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f, 30000));
    ASSERT_TRUE(WaitFor([] { return theApp.m_startupDone != 0; }, 30000));
    const QSize small(640, 400);
    f->resize(small);
    ASSERT_TRUE(WaitFor([&] { return f->size() == small; }, 30000)) << f->width() << "x" << f->height();

    // The window's parts, each where the frame puts it.
    QWidget* sliderDesk = f->GetSliderDesk();
    QWidget* desk = f->GetOpDesk();
    struct Part {
        const char* name;
        QWidget* w;
    };
    const Part parts[] = {{"menu bar", f->menuBar()},   {"main toolbar", f->GetToolBar()},
                          {"operator toolbar", g_opToolBar}, {"slider desk", sliderDesk},
                          {"desk", desk},                 {"status box", g_statusBox},
                          {"status bar", f->statusBar()}};
    for (const Part& p : parts)
        ASSERT_NE(p.w, nullptr) << p.name;
    // What is wrong with the layout: each part shown inside the window, over
    // no other, the slider desk at its column's width left of the desk.
    auto faults = [&] {
        std::vector<std::string> out;
        std::vector<std::pair<const char*, QRect>> shown;
        for (const Part& p : parts) {
            const std::string name = p.name;
            const QRect r(p.w->mapTo(f, QPoint(0, 0)), p.w->size());
            if (!p.w->isVisible())
                out.push_back(name + " is hidden");
            if (r.isEmpty())
                out.push_back(name + " is empty");
            if (!f->rect().contains(r))
                out.push_back(name + " lies outside the window");
            for (const auto& [other, o] : shown)
                if (r.intersects(o))
                    out.push_back(name + " lies over " + other);
            shown.emplace_back(p.name, r);
        }
        if (sliderDesk->width() != f->m_sliderDeskWidth)
            out.push_back("slider desk " + std::to_string(sliderDesk->width()) + " wide, not " +
                          std::to_string(f->m_sliderDeskWidth));
        if (desk->width() <= 0 || desk->height() <= 0)
            out.push_back("desk has no room");
        if (sliderDesk->mapTo(f, QPoint(0, 0)).x() >= desk->mapTo(f, QPoint(0, 0)).x())
            out.push_back("slider desk is not left of the desk");
        return out;
    };
    // The layouts settle at that size.
    WaitFor([&] { return faults().empty(); }, 30000);
    for (const std::string& fault : faults())
        ADD_FAILURE() << fault;
    fs::create_directories(fs::path(BRINDLE_BUILD_DIR) / "test-artifacts");
    f->grab().save(Qs((fs::path(BRINDLE_BUILD_DIR) / "test-artifacts" / "mainwindow-small.png").string()));
}

TEST(MainFrame, DroppedFilesAndRecentFilesOpenDocuments)
{
    Install inst;
    Program prog(inst.root, "lib", {}, inst.tmp, inst.home);
    ASSERT_TRUE(prog.started);
    CMainFrame* f = prog.Frame();
    std::string untitled = theApp.GetActiveDoc()->GetPathName();

    f->OnDropFiles({inst.sample});
    EXPECT_EQ(theApp.GetActiveDoc()->GetPathName(), inst.sample);
    const auto& recent = CDocManager::Instance().GetRecentFiles();
    ASSERT_GE(recent.size(), 1u);
    EXPECT_EQ(recent[0], inst.sample);
    EXPECT_EQ(std::find(recent.begin(), recent.end(), untitled), recent.end()) << "never saved";
    EXPECT_EQ(GetProfileString("Recent File List", "File1"), inst.sample);

    // Opening the second recent file through its menu command.
    std::string second = inst.root + "/second.brd";
    fs::copy_file(inst.sample, second);
    f->OnDropFiles({second});
    EXPECT_EQ(theApp.GetActiveDoc()->GetPathName(), second);
    f->OnCommand(ID_FILE_MRU_FILE1 + 1);
    EXPECT_EQ(theApp.GetActiveDoc()->GetPathName(), inst.sample);
    EXPECT_EQ(CDocManager::Instance().GetRecentFiles()[0], inst.sample);
    // An entry whose file is gone leaves the list when chosen.
    fs::remove(second);
    ASSERT_EQ(CDocManager::Instance().GetRecentFiles()[1], second);
    f->OnCommand(ID_FILE_MRU_FILE1 + 1);
    EXPECT_EQ(theApp.GetActiveDoc()->GetPathName(), inst.sample);
    EXPECT_NE(CDocManager::Instance().GetRecentFiles()[1], second);

    // File Open moves the document folder; File New then names the new
    // document there.
    brtest::ScopedHook<FileDialogFn> dialogHook(SetFileDialogHook, [&](const FileDialogRequest& r) {
        EXPECT_FALSE(r.save);
        EXPECT_TRUE(r.mustExist);
        return FileDialogResult{true, inst.sample, 2};
    });
    f->OnCommand(ID_FILE_OPEN);
    SetFileDialogHook(dialogHook.Old());
    EXPECT_EQ(theApp.m_openFilterIndex, 2);
    EXPECT_EQ(CBrApp::m_docBrowserDir, inst.root + "/");
    f->OnCommand(ID_FILE_NEW);
    EXPECT_EQ(theApp.GetActiveDoc()->GetPathName(), inst.root + "/untitled.brd");
    EXPECT_TRUE(theApp.GetActiveDoc()->m_boxes.empty());
    EXPECT_EQ(Ss(f->windowTitle()), "untitled.brd");

    // Never more than four entries.
    for (int i = 0; i < 6; ++i)
        CDocManager::Instance().AddToRecentFileList(inst.root + "/doc" + std::to_string(i) + ".brd");
    EXPECT_EQ(CDocManager::Instance().GetRecentFiles().size(), 4u);
    EXPECT_EQ(CDocManager::Instance().GetRecentFiles()[0], inst.root + "/doc5.brd");
}

TEST(IdleDriver, TimerTicksDoNotRestartIdleButOtherEventsDo)
{
    guitest::App();
    // The rule itself.
    EXPECT_TRUE(theApp.IsIdleMessage(IDLE_EVENT_OTHER));
    EXPECT_FALSE(theApp.IsIdleMessage(IDLE_EVENT_TIMER));
    EXPECT_FALSE(theApp.IsIdleMessage(IDLE_EVENT_MOUSEMOVE));
    EXPECT_FALSE(theApp.IsIdleMessage(IDLE_EVENT_MOVING));

    CIdleDriver& idle = CIdleDriver::Instance();
    idle.Install();
    std::vector<long> counts;
    idle.SetIdleHandler([&](long c) {
        counts.push_back(c);
        return false;
    });
    idle.SetIsIdleMessage([](int kind) { return theApp.IsIdleMessage(kind); });
    idle.Arm();
    ASSERT_TRUE(WaitFor([&] { return !counts.empty(); }, 30000));
    // Settle, then let a timer tick many times: no idle call.
    WaitFor([] { return false; }, 100);
    counts.clear();
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(2);
    WaitFor([&] { return ticks >= 20; }, 30000);
    timer.stop();
    EXPECT_TRUE(counts.empty());
    // Any other event: one idle call with count 0.
    QWidget w;
    QCoreApplication::postEvent(&w, new QEvent(QEvent::User));
    ASSERT_TRUE(WaitFor([&] { return !counts.empty(); }, 30000));
    EXPECT_EQ(counts[0], 0);
    // A handler that wants more is called again with rising counts.
    counts.clear();
    idle.SetIdleHandler([&](long c) {
        counts.push_back(c);
        return c < 3;
    });
    idle.Arm();
    ASSERT_TRUE(WaitFor([&] { return counts.size() >= 4; }, 30000));
    EXPECT_EQ(counts[0], 0);
    EXPECT_EQ(counts[3], 3);
    // A message box inside the handler does not run it again from its loop.
    counts.clear();
    int depth = 0, maxDepth = 0;
    idle.SetIdleHandler([&](long c) {
        counts.push_back(c);
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        if (counts.size() == 1) {
            QEventLoop nested;
            QTimer::singleShot(50, &nested, &QEventLoop::quit);
            QCoreApplication::postEvent(&w, new QEvent(QEvent::User));
            nested.exec();
        }
        --depth;
        return false;
    });
    idle.Arm();
    ASSERT_TRUE(WaitFor([&] { return counts.size() >= 2; }, 30000));
    EXPECT_EQ(maxDepth, 1);
    idle.SetIdleHandler([](long c) { return theApp.OnIdle(c); });
}

} // namespace

namespace {

// Waits for the started program's window and start-up, then makes it the
// active application; its frame and active document.
void ShowActive(Program& prog, CMainFrame** frame, CBrDoc** doc)
{
    ASSERT_TRUE(prog.started);
    CMainFrame* f = prog.Frame();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f, 30000));
    ASSERT_TRUE(WaitFor([] { return theApp.m_startupDone != 0; }, 30000));
    CIdleDriver::Instance().SetForceActive(true);
    f->OnActivateApp(true);
    *frame = f;
    *doc = theApp.GetActiveDoc();
}

TEST(MainFrame, F1RendersTheSampleIntoTheLogAndF4StopsIt)
{
    Install scratch;
    std::string install = BRINDLE_BUILD_DIR;
    std::string sample = install + "/dudi/samples/marble.brd";
    Program prog(install, "dudi", {sample}, scratch.tmp, scratch.home);
    CMainFrame* f = nullptr;
    CBrDoc* doc = nullptr;
    ASSERT_NO_FATAL_FAILURE(ShowActive(prog, &f, &doc));
    ASSERT_NE(doc, nullptr);
    doc->m_renderOptions["DUDI_RESOLUTION"] = "64 48";

    // F1: Render It; the render tool's output ends in the Log.
    QTest::keyClick(f, Qt::Key_F1);
    ASSERT_TRUE(WaitFor([] { return g_logWnd->GetText().find("shotcall: marble [1] done") != std::string::npos; },
                        60000))
        << g_logWnd->GetText() << (prog.capture.boxes.empty() ? "" : prog.capture.boxes.back().text);
    EXPECT_NE(g_logWnd->GetText().find("shotcall: rendering"), std::string::npos);
    ASSERT_TRUE(WaitFor([] { return !theApp.IsJobRunning(); }, 30000));

    // A long render, stopped by F4.
    doc->m_renderOptions["DUDI_RESOLUTION"] = "4000 4000";
    doc->m_renderOptions["DUDI_SAMPLES"] = "64";
    QTest::keyClick(f, Qt::Key_F1);
    ASSERT_TRUE(WaitFor([] { return g_logWnd->GetText().find("marble [2]") != std::string::npos ||
                                    g_logWnd->GetText().find("render 2:") != std::string::npos; },
                        60000))
        << g_logWnd->GetText();
    ASSERT_TRUE(theApp.IsJobRunning());
    QTest::keyClick(f, Qt::Key_F4);
    ASSERT_TRUE(WaitFor([] { return !theApp.IsJobRunning(); }, 30000));
    EXPECT_TRUE(WaitFor([] { return g_logWnd->GetText().find("shotcall: marble [2] stopped") != std::string::npos; },
                        30000))
        << g_logWnd->GetText();
    EXPECT_EQ(g_logWnd->GetText().find("marble [2] done"), std::string::npos);
    CIdleDriver::Instance().SetForceActive(false);
}

// F1 on each sample document, at the sample's own render options in a small
// size: the picture that lands in the work directory is the one of the
// render tool's reference set (made by the library's first renderer).
TEST(MainFrame, F1RendersEachSampleAsTheReferencePicture)
{
    for (const char* name : {"marble", "tiles"}) {
        SCOPED_TRACE(name);
        Install scratch;
        std::string install = BRINDLE_BUILD_DIR;
        Program prog(install, "dudi", {install + "/dudi/samples/" + name + ".brd"}, scratch.tmp, scratch.home);
        CMainFrame* f = nullptr;
        CBrDoc* doc = nullptr;
        ASSERT_NO_FATAL_FAILURE(ShowActive(prog, &f, &doc));
        ASSERT_NE(doc, nullptr);
        doc->m_renderOptions["DUDI_RESOLUTION"] = "80,60";
        QTest::keyClick(f, Qt::Key_F1);
        const std::string done = std::string("shotcall: ") + name + " [1] done";
        ASSERT_TRUE(WaitFor([&] { return g_logWnd->GetText().find(done) != std::string::npos; }, 60000))
            << g_logWnd->GetText();
        ASSERT_TRUE(WaitFor([] { return !theApp.IsJobRunning(); }, 20000));
        CSgiImage got((theApp.GetWorkDir() + "/" + name + ".1.sgi").c_str());
        CSgiImage want((std::string(BRINDLE_SOURCE_DIR) + "/tests/fixtures/render/pictures/sample_" + name + ".sgi").c_str());
        ASSERT_TRUE(got.HasPixels()) << got.GetError();
        ASSERT_TRUE(want.HasPixels()) << want.GetError();
        ASSERT_EQ(got.m_width, want.m_width);
        ASSERT_EQ(got.m_height, want.m_height);
        int worst = 0;
        for (size_t i = 0; i < size_t(got.m_width) * got.m_height * 4; ++i)
            worst = std::max(worst, std::abs(int(got.m_pixels[i]) - int(want.m_pixels[i])));
        EXPECT_LE(worst, 1);
        CIdleDriver::Instance().SetForceActive(false);
    }
}

} // namespace

namespace {

// A widget that counts its paint events.
class PaintCounter : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

TEST(IdleDriver, PaintingDoesNotRestartIdle)
{
    guitest::App();
    CIdleDriver& idle = CIdleDriver::Instance();
    idle.Install();
    idle.SetIsIdleMessage([](int kind) { return theApp.IsIdleMessage(kind); });
    PaintCounter w;
    w.resize(200, 100);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, 30000));

    // An idle handler that repaints is called once, not again and again.
    std::vector<long> counts;
    int paintsAtCall = 0;
    idle.SetIdleHandler([&](long c) {
        counts.push_back(c);
        paintsAtCall = w.paints;
        w.update();
        return false;
    });
    idle.Arm();
    ASSERT_TRUE(WaitFor([&] { return !counts.empty(); }, 30000));
    EXPECT_TRUE(WaitFor([&] { return w.paints > paintsAtCall; }, 30000));
    WaitFor([] { return false; }, 200);
    // (A window of another program on the same display may add a call or
    // two; a repaint that restarted idle processing would add thousands.)
    EXPECT_LT(counts.size(), 4u);

    // Repainting from outside does not restart it either.
    idle.SetIdleHandler([&](long c) {
        counts.push_back(c);
        return false;
    });
    counts.clear();
    for (int i = 0; i < 20; ++i) {
        w.repaint();
        // The loop runs (and waits) before the next paint comes.
        int before = w.paints;
        w.update();
        WaitFor([&] { return w.paints > before; }, 500);
    }
    WaitFor([] { return false; }, 100);
    EXPECT_LT(counts.size(), 4u);
    // Any other event still does.
    QCoreApplication::postEvent(&w, new QEvent(QEvent::User));
    ASSERT_TRUE(WaitFor([&] { return !counts.empty(); }, 30000));
    EXPECT_EQ(counts[0], 0);
    w.hide();
    idle.SetIdleHandler([](long c) { return theApp.OnIdle(c); });
}

} // namespace

namespace {

TEST(MainFrame, QuitWhileAScriptRunsAsksFirstAndHaltsItBeforeTheWorkDirectoryGoes)
{
    Install inst;
    Program prog(inst.root, "lib", {inst.sample}, inst.tmp, inst.home);
    ASSERT_TRUE(prog.started);
    std::string work = theApp.GetWorkDir();
    ASSERT_TRUE(fs::is_directory(work));
    // A script in the middle of its run (its interpreter is waiting
    // elsewhere), with a job that stops once its kill file exists.
    std::string watcher = inst.root + "/watch.sh";
    std::ofstream(watcher) << "i=0; while [ ! -e \"$BRND_KILLFILE\" ] && [ $i -lt 500 ]; do sleep 0.02; i=$((i+1)); done\n";
    theApp.StartJob("sh " + watcher);
    ASSERT_TRUE(theApp.IsJobRunning());
    auto stream = std::make_shared<CScriptFile>();
    theApp.m_scriptFile = stream;

    // No: nothing stops, nothing is removed.
    prog.capture.boxes.clear();
    EXPECT_FALSE(prog.Quit(IDNO));
    ASSERT_EQ(prog.capture.boxes.size(), 1u);
    EXPECT_EQ(prog.capture.boxes[0].text, "Running script.  Quit anyway?");
    EXPECT_EQ(prog.capture.boxes[0].caption, "Warning");
    EXPECT_EQ(prog.capture.boxes[0].icon, MB_ICONWARNING);
    EXPECT_EQ(prog.capture.boxes[0].buttons, MB_YESNO);
    EXPECT_TRUE(theApp.IsScriptRunning());
    EXPECT_TRUE(theApp.IsJobRunning());
    EXPECT_FALSE(prog.Frame()->IsClosed());
    EXPECT_TRUE(fs::is_directory(work));

    // Yes: the script is halted (its jobs asked to stop), then the program
    // quits and the work directory goes.
    EXPECT_TRUE(prog.Quit(IDYES));
    EXPECT_FALSE(theApp.IsScriptRunning());
    EXPECT_FALSE(theApp.IsJobRunning());
    EXPECT_FALSE(fs::exists(work));
}

} // namespace

namespace {

TEST(MainFrame, QuitWithoutAWorkDirectoryPathRemovesNothingAndAsksNothing)
{
    Install inst;
    Program prog(inst.root, "lib", {}, inst.tmp, inst.home);
    ASSERT_TRUE(prog.started);
    std::string work = theApp.GetWorkDir();
    ASSERT_TRUE(fs::is_directory(work));
    CBrApp::m_workDir.clear();
    prog.capture.boxes.clear();
    EXPECT_TRUE(prog.Quit(IDNO));
    EXPECT_TRUE(prog.capture.boxes.empty());
    EXPECT_TRUE(fs::is_directory(work));
    fs::remove_all(work);
}

} // namespace
