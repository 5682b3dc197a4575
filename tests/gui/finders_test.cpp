// The Box Finder, the Menu Finder, Render History and the Export Options
// window, with the window-free rules they rest on.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "app/brapp.h"
#include "document/doc.h"
#include "document/exportoptions.h"
#include "mainwnd/appinit.h"
#include "mainwnd/finderlogic.h"
#include "mainwnd/mainfrm.h"
#include "mainwnd/toolwnds.h"
#include "opmodel/opmenu.h"
#include "platform/gui/dlgunits.h"
#include "platform/gui/docmanager.h"
#include "platform/gui/framework.h"
#include "platform/gui/idle.h"
#include "platform/paths.h"
#include "tests/gui/guitest.h"

namespace fs = std::filesystem;
using guitest::Install;
using guitest::Program;
using guitest::FloatingOperators;
using guitest::WaitFor;
using Names = std::vector<std::string>;

namespace {

// ---- Window-free rules ----

TEST(FinderLogic, SortedListFoldsCaseAndPutsNewNamesAfterEqualOnes)
{
    // Each name goes in at the position SortedInsertPos gives, so the final order shows both the
    // case-folded sort and where a name equal to earlier ones is placed.
    Names list;
    for (const char* n : {"mix_9", "noise_3", "Mix_10", "MIX_9", "surface_1", "a", "mix_90"})
        list.insert(list.begin() + static_cast<long>(SortedInsertPos(list, n)), n);
    // Worked trace: "MIX_9" folds equal to "mix_9" and lands after it; "Mix_10" comes before
    // "mix_9" because '1' sorts before '9' at the fifth character; "mix_90" follows "mix_9" as the
    // longer string with the same prefix.
    EXPECT_EQ(list, (Names{"a", "Mix_10", "mix_9", "MIX_9", "mix_90", "noise_3", "surface_1"}));
    // The first equal entry, whatever its case; a missing one is npos.
    EXPECT_EQ(FindNoCase(list, "Mix_9"), 2u);
    EXPECT_EQ(FindNoCase(list, "SURFACE_1"), 6u);
    // "mix_1" is a prefix of "Mix_10" but does not match it, so a lookup needs the whole name
    // equal.
    EXPECT_EQ(FindNoCase(list, "mix_1"), std::string::npos);
    // An empty list also gives npos, so callers need no separate check for emptiness.
    EXPECT_EQ(FindNoCase({}, "x"), std::string::npos);
}

TEST(FinderLogic, MenuFinderHeadingsComeBeforeEachNewLetter)
{
    // The heading literals fix its exact text: a run of dashes on each side of the upper-cased
    // first letter.
    const std::string a = "------------ A -------------------------------";
    const std::string b = "------------ B -------------------------------";
    // The input order is beta, alpha, Beta, ALPHA. The result is sorted with case folded, "alpha"
    // stays ahead of "ALPHA" and "beta" ahead of "Beta" in order of arrival, and there is one
    // heading per first letter whatever its case.
    EXPECT_EQ(MenuFinderEntries({"beta", "alpha", "Beta", "ALPHA"}), (Names{a, "alpha", "ALPHA", b, "beta", "Beta"}))
        << "names equal but for case keep their order";
    // "Beta" and "beta2" share the B heading, because a heading appears only where the folded
    // first letter changes.
    EXPECT_EQ(MenuFinderEntries({"alpha", "Beta", "beta2"}), (Names{a, "alpha", b, "Beta", "beta2"}));
    // With no names there are no headings either.
    EXPECT_EQ(MenuFinderEntries({}), Names{});
    // Digits and punctuation are letters of their own; a UTF-8 letter stays whole.
    EXPECT_EQ(MenuFinderEntries({"2d", "_x", "\xc3\xa9t\xc3\xa9"}),
              (Names{MenuFinderHeading("2"), "2d", MenuFinderHeading("_"), "_x", MenuFinderHeading("\xc3\xa9"),
                     "\xc3\xa9t\xc3\xa9"}));
}

// HistoryLimit turns an optional float setting into an int limit.
TEST(FinderLogic, HistoryLimitTruncatesAndSaturates)
{
    struct Case { std::optional<float> setting; int limit; };
    // Worked values: 2.9 gives 2, -2.5 gives -2 and 0.5 gives 0, so fractions are cut toward zero.
    // A missing setting or NaN gives 100. Plus and minus 1e30 saturate to INT_MAX and INT_MIN
    // instead of overflowing the conversion.
    const Case cases[] = {
        {2.0f, 2}, {2.9f, 2}, {std::nullopt, 100}, {1e30f, INT_MAX}, {-1e30f, INT_MIN},
        {std::nanf(""), 100}, {0.5f, 0}, {-2.5f, -2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HistoryLimit(c.setting), c.limit) << (c.setting ? *c.setting : -999.0f);
}

TEST(FinderLogic, HistoryEntriesGiveTheirNumberAndName)
{
    struct Case { const char* entry; bool ok; int n; const char* name; };
    // An entry is a number, whitespace, then a name. Leading zeros ("03" gives 3), a sign ("-3")
    // and leading spaces or tabs are accepted. Only the first word after the number is the name
    // ("120 a b" gives "a"), and a bare number gives an empty name.
    const Case cases[] = {
        {"03 marble", true, 3, "marble"}, {"120 a b", true, 120, "a"}, {"-3 x", true, -3, "x"},
        {"  7\tspot", true, 7, "spot"}, {"5", true, 5, ""}, {"x 5", false, 0, ""}, {"", false, 0, ""},
        {"99999999999 big", false, 0, ""},
    };
    for (const Case& c : cases) {
        int n = 0;
        std::string name;
        // The refused entries are one that starts with a letter, an empty one, and one whose
        // number is too big for an int (99999999999 is above 2147483647).
        EXPECT_EQ(ParseHistoryEntry(c.entry, n, name), c.ok) << c.entry;
        // When parsing fails, n and name are not checked.
        if (c.ok) {
            EXPECT_EQ(n, c.n) << c.entry;
            EXPECT_EQ(name, c.name) << c.entry;
        }
    }
    // A history directory name must be all digits. "-3" is refused here even though
    // ParseHistoryEntry accepts -3 as a number, and an empty name is refused too.
    EXPECT_TRUE(IsHistoryDirName("12"));
    EXPECT_FALSE(IsHistoryDirName("-3"));
    EXPECT_FALSE(IsHistoryDirName(""));
}

TEST(FinderLogic, RebaseKeepsEachDirectoryAndTakesTheDocumentsName)
{
    // The five extensions are given in the order document, shader source, compiled shader, shader
    // interface, render interface, which is the order of the five path fields checked below.
    const ExportExtensions ext{".brd", ".dsl", ".dso", ".cus", ".rif"};
    struct Case { const char* dir; const char* title; const char* want; };
    // A directory ending in "/" keeps its whole text, and an empty one gives a bare name. The
    // title's own extension, if it has one, is dropped before each field's extension is added.
    const Case cases[] = {
        {"./", "leaf.brd", "./leaf"},
        {"./", "untitled.brd", "./untitled"},
        {"/out/old.dsl", "leaf.brd", "/out/leaf"},   // a re-based path keeps its folder
        {"/out/sub", "leaf", "/out/leaf"},           // no trailing "/": the last part is a file name
        {"", "leaf.brd", "leaf"},
    };
    for (const Case& c : cases) {
        CExportOptions o;
        // All five paths start from the same text, so each case checks one rule on every field at
        // once.
        o.m_documentPath = o.m_shaderSourcePath = o.m_compiledShaderPath = o.m_shaderInterfacePath =
            o.m_renderInterfacePath = c.dir;
        // The script and both switches get values that differ from the defaults, so the checks
        // below show that RebaseExportPaths leaves them alone.
        o.m_postSaveScript = "./after.brx";
        o.m_postSaveScriptOn = 1;
        o.m_compiledShaderOn = 2;
        RebaseExportPaths(o, c.title, ext);
        const std::string w = c.want;
        // Trace for "/out/old.dsl": the last part "old.dsl" is dropped, "leaf" is added after
        // "/out/" to give "/out/leaf", and ".brd" is then appended.
        EXPECT_EQ(o.m_documentPath, w + ".brd") << c.dir;
        EXPECT_EQ(o.m_shaderSourcePath, w + ".dsl") << c.dir;
        EXPECT_EQ(o.m_compiledShaderPath, w + ".dso") << c.dir;
        EXPECT_EQ(o.m_shaderInterfacePath, w + ".cus") << c.dir;
        EXPECT_EQ(o.m_renderInterfacePath, w + ".rif") << c.dir;
        // Only the five paths change; the script text and both switches come through as they were
        // set.
        EXPECT_EQ(o.m_postSaveScript, "./after.brx");
        EXPECT_EQ(o.m_postSaveScriptOn, 1);
        EXPECT_EQ(o.m_compiledShaderOn, 2);
    }
}

// ---- Windows ----

void DoubleClick(CListToolWindow* w, int row)
{
    // An ASSERT in a void helper returns only from the helper; the calling test goes on.
    QListWidgetItem* item = w->m_list->item(row);
    ASSERT_NE(item, nullptr);
    // Scrolling first puts the item's rectangle inside the viewport, so the clicks land on the row
    // itself.
    w->m_list->scrollToItem(item);
    const QPoint at = w->m_list->visualItemRect(item).center();
    // The single click makes the row current before the double-click, so the double-click handler
    // finds that row selected.
    QTest::mouseClick(w->m_list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(w->m_list->viewport(), Qt::LeftButton, {}, at);
}

QColor PixelAt(QWidget* w, QPoint p)
{
    // The widget is grabbed again on every call, so the colour read is what is painted at that
    // moment, background included.
    return w->grab().toImage().pixelColor(p);
}

void ExpectColour(QColor got, QColor want, const char* where)
{
    // A difference of up to 2 per channel passes; alpha is not compared.
    EXPECT_LE(std::abs(got.red() - want.red()), 2) << where;
    EXPECT_LE(std::abs(got.green() - want.green()), 2) << where;
    EXPECT_LE(std::abs(got.blue() - want.blue()), 2) << where;
}

TEST(ToolLists, CaptionsSizesAndColoursOfTheThreeLists)
{
    Install inst;
    // The program is started with the test library "lib" and no document.
    Program prog(inst.root, "lib", {}, inst.tmp, inst.home);
    ASSERT_TRUE(prog.started);
    struct Case { CListToolWindow* w; const char* caption; QColor bg; QColor text; };
    const Case cases[] = {
        {g_boxFinder, "Box Finder", QColor(190, 210, 210), QColor(0, 10, 0)},
        {g_menuFinder, "Menu Finder", QColor(250, 240, 240), QColor(0, 0, 0)},
        {g_renderHistory, "Render History [F6]", QColor(190, 190, 210), QColor(0, 20, 0)},
    };
    // Sizes are written in dialog units of 8-point MS Sans Serif. CDialogUnits converts them, so
    // 83 by 244 units are compared as the pixel size it gives for that font.
    const CDialogUnits du("MS Sans Serif", 8);
    for (const Case& c : cases) {
        ASSERT_NE(c.w, nullptr);
        EXPECT_FALSE(c.w->isVisible()) << c.caption << " starts hidden";
        EXPECT_EQ(Ss(c.w->windowTitle()), c.caption);
        EXPECT_EQ(c.w->size(), du.Size(83, 244)) << c.caption;
        c.w->show();
        // The resize below is only checked once the window is actually on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(c.w, 30000));
        // The list fills the window, also after a resize.
        c.w->resize(300, 200);
        // The result of the wait is not asserted; the EXPECT after it reports a layout that never
        // caught up, with the caption.
        WaitFor([&] { return c.w->m_list->geometry() == c.w->rect() && c.w->width() == 300; }, 30000);
        EXPECT_EQ(c.w->m_list->geometry(), c.w->rect()) << c.caption;
        QWidget* vp = c.w->m_list->viewport();
        // A pixel 5 in from the viewport's bottom-right corner is read as the list's background
        // colour.
        ExpectColour(PixelAt(vp, QPoint(vp->width() - 5, vp->height() - 5)), c.bg, c.caption);
        // The text colour comes from the palette, not from pixels.
        EXPECT_EQ(c.w->m_list->palette().color(QPalette::Text), c.text) << c.caption;
        c.w->hide();
    }
}

// An entry wider than the list (a Menu Finder heading in the list's own
// width) runs on to the list's edge and is cut there: the dashes reach the
// edge, with no ellipsis in front of it.
TEST(ToolLists, AnEntryWiderThanTheListIsCutAtItsEdge)
{
    Install inst;
    Program prog(inst.root, "lib", {}, inst.tmp, inst.home);
    ASSERT_TRUE(prog.started);
    // The heading for "A" serves as an entry wider than a narrowed list.
    const std::string heading = MenuFinderHeading("A");
    for (CListToolWindow* w : {static_cast<CListToolWindow*>(g_boxFinder), static_cast<CListToolWindow*>(g_menuFinder),
                               static_cast<CListToolWindow*>(g_renderHistory)}) {
        ASSERT_NE(w, nullptr);
        const std::string name = Ss(w->windowTitle());
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 30000)) << name;
        // The list is emptied, so row 0 is the heading alone.
        w->m_list->clear();
        w->m_list->addItem(Qs(heading));
        // A list narrower than the heading, as the finder's own list is once
        // its scroll bar shows.
        const int wide = w->m_list->fontMetrics().horizontalAdvance(Qs(heading));
        // The window shrinks to three quarters of wide, and the wait requires the viewport to be
        // under four fifths. With wide 400, for example, the window becomes 300 and the viewport
        // must drop below 320, so it is surely narrower than the heading.
        w->resize(wide * 3 / 4, w->height());
        QWidget* vp = w->m_list->viewport();
        ASSERT_TRUE(WaitFor([&] { return vp->width() < wide * 4 / 5; }, 30000)) << name;
        const QRect row = w->m_list->visualItemRect(w->m_list->item(0));
        const QImage img = vp->grab().toImage();
        // A pixel counts as ink when its grey value is below 128 of 255.
        auto dark = [&](int x, int y) { return qGray(img.pixel(x, y)) < 128; };
        // The line of the dashes: the pixel row of the entry with the most ink.
        int dashY = -1, most = 0;
        // Only pixel rows inside the entry's rectangle and inside the grabbed image are scanned.
        for (int y = row.top(); y <= row.bottom() && y < img.height(); ++y) {
            int n = 0;
            for (int x = 0; x < img.width(); ++x)
                n += dark(x, y);
            // The strict comparison means a tie keeps the upper pixel row.
            if (n > most)
                most = n, dashY = y;
        }
        ASSERT_GE(dashY, 0) << name;
        int last = -1;
        // last ends as the rightmost dark pixel on the dash line, or -1 if that line has none.
        for (int x = 0; x < img.width(); ++x)
            if (dark(x, dashY))
                last = x;
        // The dashes must reach within 2 pixels of the row's right edge, or of the image's last
        // column when the row runs past the viewport. An ellipsis or an early cut would leave them
        // short of that point.
        EXPECT_GE(last, std::min(row.right(), img.width() - 1) - 2) << name << ": the dashes end at " << last
                                                                      << " of " << row.right();
        w->hide();
    }
}

TEST(BoxFinder, KeepsTheDesksTitlesSortedAndFindsTheChosenOne)
{
    Install inst;
    // This program opens the sample document, unlike the list tests above.
    Program prog(inst.root, "lib", {inst.sample}, inst.tmp, inst.home);
    ASSERT_TRUE(prog.started);
    CMainFrame* f = prog.Frame();
    CBoxFinder* bf = g_boxFinder;
    // Reset empties the finder, so only the names added below are counted.
    bf->Reset();
    for (const char* n : {"mix_9", "noise_3", "Mix_10", "surface_1"})
        bf->AddName(n);
    // The finder keeps the case-folded order, with "Mix_10" ahead of "mix_9".
    EXPECT_EQ(bf->GetEntries(), (Names{"Mix_10", "mix_9", "noise_3", "surface_1"}));
    // The Box Finder has no headings, so its names and entries are the same list.
    EXPECT_EQ(bf->GetNames(), bf->GetEntries());
    bf->RemoveName("NOISE_3");   // another case
    bf->RemoveName("noise_4");   // not listed: nothing
    EXPECT_EQ(bf->GetEntries(), (Names{"Mix_10", "mix_9", "surface_1"}));
    // The hidden window's list holds no item until it shows.
    EXPECT_EQ(bf->m_list->count(), 0);

    // Double-click and Enter: the name is found, the window stays.
    f->OnCommand(ID_BOX_FINDER);
    // Showing the window fills the list from the entries it has kept, so the count goes from 0 to
    // 3.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(bf, 30000));
    EXPECT_EQ(bf->m_list->count(), 3);
    // While shown, titles go straight into the list.
    bf->AddName("add_4");
    // "add_4" sorts before "Mix_10", so it lands in row 0.
    EXPECT_EQ(bf->m_list->item(0)->text(), "add_4");
    bf->RemoveName("add_4");
    EXPECT_EQ(bf->GetEntries(), (Names{"Mix_10", "mix_9", "surface_1"}));
    // Row 1 is "mix_9" in the order Mix_10, mix_9, surface_1.
    DoubleClick(bf, 1);
    EXPECT_EQ(bf->GetCurrentName(), "mix_9");
    EXPECT_TRUE(bf->isVisible());
    bf->m_list->setCurrentRow(2);
    bf->m_list->setFocus();
    QTest::keyClick(bf->m_list, Qt::Key_Return);
    EXPECT_EQ(bf->GetCurrentName(), "surface_1");
    EXPECT_TRUE(bf->isVisible());
    // Nothing selected: nothing found.
    bf->m_list->clearSelection();
    QTest::keyClick(bf->m_list, Qt::Key_Return);
    EXPECT_EQ(bf->GetCurrentName(), "surface_1");

    // The menu command hides and keeps the highlight; so does Escape.
    f->OnCommand(ID_BOX_FINDER);
    // The same menu command that showed the window now hides it.
    EXPECT_FALSE(bf->isVisible());
    EXPECT_EQ(bf->GetCurrentName(), "surface_1");
    f->OnCommand(ID_BOX_FINDER);
    // Escape is sent to the list of the window that was just shown again.
    QTest::keyClick(bf->m_list, Qt::Key_Escape);
    EXPECT_FALSE(bf->isVisible());
    EXPECT_EQ(bf->GetCurrentName(), "surface_1");
    // The close box clears it.
    f->OnCommand(ID_BOX_FINDER);
    ASSERT_TRUE(bf->isVisible());
    // close() acts differently from the menu command and Escape: it also clears the found name.
    bf->close();
    EXPECT_FALSE(bf->isVisible());
    EXPECT_EQ(bf->GetCurrentName(), "");

    // The desk lock greys the two finder lists only.
    f->SetDeskLocked(true);
    // The lock disables each finder's list, while the finder windows themselves stay enabled.
    EXPECT_FALSE(bf->m_list->isEnabled());
    EXPECT_FALSE(g_menuFinder->m_list->isEnabled());
    EXPECT_TRUE(bf->isEnabled());
    EXPECT_TRUE(g_menuFinder->isEnabled());
    // Render History's list is not affected by the lock.
    EXPECT_TRUE(g_renderHistory->m_list->isEnabled());
    f->SetDeskLocked(false);
    EXPECT_TRUE(bf->m_list->isEnabled());
    EXPECT_TRUE(g_menuFinder->m_list->isEnabled());

    // Reset at the end leaves the finder empty again.
    bf->Reset();
    EXPECT_TRUE(bf->GetEntries().empty());
}

TEST(MenuFinder, ListsTheOperatorsUnderLetterHeadingsAndInsertsTheChosenOne)
{
    Install inst;
    Program prog(inst.root, "lib", {inst.sample}, inst.tmp, inst.home);
    ASSERT_TRUE(prog.started);
    CMainFrame* f = prog.Frame();
    CMenuFinder* mf = g_menuFinder;
    // Filled by the operator-menu build at start.
    EXPECT_EQ(mf->GetEntries(), (Names{MenuFinderHeading("M"), "mix", MenuFinderHeading("N"), "noise",
                                       MenuFinderHeading("S"), "surface"}));

    // The operator names are saved, so that the swap below can be undone. RebuildOperatorMenus
    // then brings the finder back to the library's list before the clicks.
    const Names saved = theOpMenu.m_names;
    theOpMenu.m_names = {"alpha", "Beta", "beta2"};
    // Refill reads theOpMenu.m_names again, so the finder shows the swapped names.
    mf->Refill();
    EXPECT_EQ(mf->GetEntries(), (Names{"------------ A -------------------------------", "alpha",
                                       "------------ B -------------------------------", "Beta", "beta2"}));
    theOpMenu.m_names = saved;
    f->RebuildOperatorMenus();

    // The list is read again on every call, so each check sees what has arrived by that time.
    auto inserted = [f] { return FloatingOperators(f); };
    f->OnCommand(ID_MENU_FINDER);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(mf, 30000));
    // A heading chooses nothing: what the operator chosen after it inserts
    // is all that arrives (a command of the heading would come first).
    DoubleClick(mf, 2);
    EXPECT_TRUE(inserted().empty());
    // An operator: its command reaches the main window once the handler is done.
    DoubleClick(mf, 3);
    EXPECT_TRUE(WaitFor([&] { return !inserted().empty(); }, 30000));
    // Exactly one name is expected, which shows that the heading clicked before sent nothing.
    EXPECT_EQ(inserted(), Names{"noise"});
    // Enter chooses too; the window stays.
    mf->m_list->setCurrentRow(1);
    // This uses the keypad Enter key, while the Box Finder test uses Return.
    QTest::keyClick(mf->m_list, Qt::Key_Enter);
    EXPECT_TRUE(WaitFor([&] { return inserted() == Names{"mix"}; }, 30000));
    EXPECT_TRUE(mf->isVisible());
}

TEST(RenderHistory, TheLimitComesFromTheSetting)
{
    Install inst;
    Program prog(inst.root, "lib", {}, inst.tmp, inst.home);
    ASSERT_TRUE(prog.started);
    // The test library names no limit.
    EXPECT_EQ(g_renderHistory->m_maxHistory, 100);
    struct Case { const char* value; int limit; };
    // Each case changes the setting and then builds a new window, so that window's limit shows
    // what its construction read.
    for (const Case& c : {Case{"2", 2}, Case{"2.9", 2}, Case{"1e30", INT_MAX}}) {
        theApp.m_settings["maxhistory"] = c.value;
        CRenderHistory w(prog.Frame());
        EXPECT_EQ(w.m_maxHistory, c.limit) << c.value;
    }
    // The setting is removed, so nothing later sees the last case's value.
    theApp.m_settings.erase("maxhistory");
}

TEST(RenderHistory, RendersOnTheShippedLibraryKeepTheNewestAndReopen)
{
    Install scratch;
    // The user's own settings file sets the limit.
    std::ofstream(scratch.home + "/brnd.def") << "maxhistory 2\n";
    const std::string install = BRINDLE_BUILD_DIR;
    const std::string sample = install + "/dudi/samples/marble.brd";
    // This program runs the build tree's "dudi" library and its marble sample; only the temp and
    // home folders come from the scratch install.
    Program prog(install, "dudi", {sample}, scratch.tmp, scratch.home);
    ASSERT_TRUE(prog.started);
    CMainFrame* f = prog.Frame();
    // The renders wait until start-up has finished.
    ASSERT_TRUE(WaitFor([] { return theApp.m_startupDone != 0; }, 30000));
    CRenderHistory* rh = g_renderHistory;
    EXPECT_EQ(rh->m_maxHistory, 2);
    CBrDoc* doc = theApp.GetActiveDoc();
    ASSERT_NE(doc, nullptr);
    doc->m_renderOptions["DUDI_RESOLUTION"] = "16 12";
    const std::string work = theApp.GetWorkDir();
    // Three renders with a limit of 2: the third one pushes out the first, whose entry and folder
    // "1" go away, leaving "03" and "02", newest first.
    for (int i = 1; i <= 3; ++i) {
        // The third render's copy is told apart by its help text.
        if (i == 3)
            doc->m_customShaderHelp = "third render";
        f->OnRenderShader();
        // Each render's job must end before the next begins, and any alert stops the test at once.
        ASSERT_TRUE(WaitFor([] { return !theApp.IsJobRunning(); }, 60000));
        ASSERT_EQ(theApp.GetAlertText(), "");
    }
    // Each entry is a two-digit, zero-padded render number followed by the document's name.
    EXPECT_EQ(rh->GetEntries(), (Names{"03 marble", "02 marble"}));
    // The directory of the dropped entry is deleted from the work folder, while the two kept
    // renders each hold a copy of the document.
    EXPECT_FALSE(fs::exists(work + "/1"));
    EXPECT_TRUE(fs::exists(work + "/2/marble.brd"));
    EXPECT_TRUE(fs::exists(work + "/3/marble.brd"));

    // Double-click: the copy opens, named in the document folder; the
    // recent-file list stays as it was.
    const Names recent = CDocManager::Instance().GetRecentFiles();
    // The live document gets different help text and is then marked unmodified, so the copy that
    // opens can be told apart by its text.
    doc->m_customShaderHelp = "changed since";
    doc->SetModifiedFlag(false);
    f->OnCommand(ID_RENDER_HISTORY);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(rh, 30000));
    // Row 0 is the newest entry, "03 marble", whose copy holds "third render".
    DoubleClick(rh, 0);
    doc = theApp.GetActiveDoc();
    // The expected path is the document browser folder, with a "/" added when it is missing,
    // followed by marble.brd.
    std::string folder = CBrApp::m_docBrowserDir;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    EXPECT_EQ(doc->GetPathName(), FullPath(folder + "marble.brd", false));
    EXPECT_EQ(doc->GetTitle(), "marble.brd");
    EXPECT_NE(Ss(f->windowTitle()).find("marble.brd"), std::string::npos);
    // A find result of 0 means the help text starts with "third render"; more text may follow it.
    EXPECT_EQ(doc->m_customShaderHelp.find("third render"), 0u) << doc->m_customShaderHelp;
    EXPECT_EQ(CDocManager::Instance().GetRecentFiles(), recent);
    // Enter does not open (double-click only) and the window stays.
    doc->m_customShaderHelp = "kept";
    // Row 1 is "02 marble"; Enter on it must not replace the document.
    rh->m_list->setCurrentRow(1);
    QTest::keyClick(rh->m_list, Qt::Key_Return);
    EXPECT_EQ(theApp.GetActiveDoc()->m_customShaderHelp, "kept");
    EXPECT_TRUE(rh->isVisible());

    // A bottom entry without an all-digit directory name alerts and removes nothing.
    fs::create_directories(work + "/-3");
    fs::create_directories(work + "/3");
    // The list is emptied and entries are added directly, without renders.
    rh->m_list->clear();
    rh->AddEntry("-3 x");
    rh->AddEntry("04 marble");
    // With a limit of 2, the third entry pushes out "-3 x". Its number fails IsHistoryDirName, so
    // an alert is raised and no folder is deleted; "3" stays too, so the parsed -3 is not turned
    // into another name.
    rh->AddEntry("05 marble");
    EXPECT_EQ(rh->GetEntries(), (Names{"05 marble", "04 marble"}));
    EXPECT_EQ(theApp.GetAlertText(), "unexpected render history directory name -3");
    EXPECT_TRUE(fs::exists(work + "/-3"));
    EXPECT_TRUE(fs::exists(work + "/3"));
    theApp.ClearAlert();
}

// ---- Export Options ----

struct ExportForm {
    // The global editor is read when the helper is built, so it must be built after the program
    // has started.
    CExportOptionsEditor* w = g_exportOptionsEditor;
    // Path returns the text of one row's line edit as a std::string.
    std::string Path(int row) const { return Ss(w->m_path[row]->text()); }
};

TEST(ExportOptions, FormFollowsTheDocumentAndStoresOnlyUserEdits)
{
    Install inst;
    // A second document whose script differs.
    std::string other = brtest::ReadFile(inst.sample);
    const std::string oldLine = "postsavescript 1 scripts/after save.brx";
    ASSERT_NE(other.find(oldLine), std::string::npos);
    // The copy switches its script off and points it somewhere else, so the form can be seen to
    // follow whichever document is active.
    other.replace(other.find(oldLine), oldLine.size(), "postsavescript 0 /opt/other.sh");
    const std::string otherPath = inst.root + "/leaf.brd";
    brtest::WriteFile(otherPath, other);

    Program prog(inst.root, "lib", {inst.sample}, inst.tmp, inst.home);
    ASSERT_TRUE(prog.started);
    CMainFrame* f = prog.Frame();
    CExportOptionsEditor* w = g_exportOptionsEditor;
    ASSERT_NE(w, nullptr);
    const CDialogUnits du("MS Sans Serif", 8);
    EXPECT_EQ(Ss(w->windowTitle()), "Export Options");
    EXPECT_EQ(w->size(), du.Size(363, 130));
    EXPECT_FALSE(w->isVisible());
    // Only the post-save script row can be typed in; the other paths change only through their
    // buttons or Reset Defaults.
    for (int r = 0; r < CExportOptionsEditor::kRows; ++r)
        EXPECT_EQ(w->m_path[r]->isReadOnly(), r != CExportOptionsEditor::kPostSaveScript) << r;

    CBrDoc* doc = theApp.GetActiveDoc();
    ASSERT_NE(doc, nullptr);
    EXPECT_FALSE(doc->IsModified());
    // Re-based on the document's name at set-up.
    EXPECT_EQ(doc->m_exportOptions.m_documentPath, "/tmp/exports/sample" + theApp.GetDocExt());
    EXPECT_EQ(doc->m_exportOptions.m_compiledShaderPath, "./shaders/sample" + theApp.GetCompiledShaderExt());
    ExportForm form;
    EXPECT_EQ(form.Path(CExportOptionsEditor::kCompiledShader), doc->m_exportOptions.m_compiledShaderPath);
    EXPECT_EQ(form.Path(CExportOptionsEditor::kPostSaveScript), "scripts/after save.brx");

    // Another document: its own script shows; it stays unmodified.
    ASSERT_NE(theApp.OpenDocumentFile(otherPath), nullptr);
    doc = theApp.GetActiveDoc();
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(form.Path(CExportOptionsEditor::kPostSaveScript), "/opt/other.sh");
    EXPECT_FALSE(w->m_check[CExportOptionsEditor::kPostSaveScript]->isChecked());
    // The shader source path shows the second document's name "leaf" with the shader source
    // extension.
    EXPECT_EQ(form.Path(CExportOptionsEditor::kShaderSource), "./leaf" + theApp.GetShaderSourceExt());

    f->OnCommand(ID_EXPORT_OPTIONS);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 30000));
    // A picture of the window is saved under test-artifacts in the build folder.
    fs::create_directories(fs::path(BRINDLE_BUILD_DIR) / "test-artifacts");
    w->grab().save(Qs((fs::path(BRINDLE_BUILD_DIR) / "test-artifacts" / "export-options.png").string()));
    // Typing marks the document at once.
    QTest::keyClicks(w->m_path[CExportOptionsEditor::kPostSaveScript], "x");
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->m_exportOptions.m_postSaveScript, "/opt/other.shx");
    // A check box click stores the form.
    doc->SetModifiedFlag(false);
    // The shader source switch starts off in this document, so one click stores 1.
    QTest::mouseClick(w->m_check[CExportOptionsEditor::kShaderSource], Qt::LeftButton);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->m_exportOptions.m_shaderSourceOn, 1);

    // "File..." of a path row: the chosen location is stored and saved.
    const std::string outDir = inst.root + "/out";
    fs::create_directories(outDir);
    // seen records every file-dialog request, and ok and answer decide what the hook returns.
    std::vector<FileDialogRequest> seen;
    std::string answer = outDir + "/leaf" + theApp.GetShaderSourceExt();
    bool ok = true;
    brtest::ScopedHook<FileDialogFn> hook(SetFileDialogHook, [&](const FileDialogRequest& r) {
        seen.push_back(r);
        FileDialogResult res;
        res.ok = ok;
        res.path = answer;
        return res;
    });
    doc->SetModifiedFlag(false);
    QTest::mouseClick(w->m_fileButton[CExportOptionsEditor::kShaderSource], Qt::LeftButton);
    ASSERT_EQ(seen.size(), 1u);
    // A path row asks for a location, and its suggested name is the file name alone, without a
    // folder.
    EXPECT_TRUE(seen[0].location);
    EXPECT_EQ(seen[0].owner, w);
    EXPECT_EQ(seen[0].fileName, "leaf" + theApp.GetShaderSourceExt());
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->m_exportOptions.m_shaderSourcePath, answer);
    EXPECT_EQ(form.Path(CExportOptionsEditor::kShaderSource), answer);
    const std::string saved = inst.root + "/saved.brd";
    ASSERT_TRUE(doc->OnSaveDocument(saved));
    // The saved file stores the chosen folder with a trailing "/" after the switch value 1, and
    // not the file name.
    EXPECT_NE(brtest::ReadFile(saved).find("    shadersourcedir 1 " + outDir + "/\n"), std::string::npos);

    // The script's "File...": an existing file; the same one again changes nothing.
    const std::string script = inst.root + "/post.sh";
    brtest::WriteFile(script, "true\n");
    answer = script;
    doc->SetModifiedFlag(false);
    QTest::mouseClick(w->m_fileButton[CExportOptionsEditor::kPostSaveScript], Qt::LeftButton);
    ASSERT_EQ(seen.size(), 2u);
    // The script's dialog asks for an existing file and starts from the current script text.
    EXPECT_EQ(seen[1].title, "Select File");
    EXPECT_TRUE(seen[1].mustExist);
    EXPECT_FALSE(seen[1].location);
    EXPECT_EQ(seen[1].fileName, "/opt/other.shx");
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->m_exportOptions.m_postSaveScript, script);
    EXPECT_EQ(form.Path(CExportOptionsEditor::kPostSaveScript), script);
    doc->SetModifiedFlag(false);
    // Choosing the same file again leaves the document unmodified.
    QTest::mouseClick(w->m_fileButton[CExportOptionsEditor::kPostSaveScript], Qt::LeftButton);
    EXPECT_FALSE(doc->IsModified());
    // Cancelled: nothing.
    ok = false;
    QTest::mouseClick(w->m_fileButton[CExportOptionsEditor::kDocument], Qt::LeftButton);
    EXPECT_FALSE(doc->IsModified());
    // The earlier hook is put back here, before Reset Defaults is clicked.
    SetFileDialogHook(hook.Old());

    // Reset Defaults: the application's record, re-based; modified even when equal.
    QTest::mouseClick(w->m_defaultButton, Qt::LeftButton);
    EXPECT_TRUE(doc->IsModified());
    CExportOptions want = *theApp.GetExportOptions();
    // The expected options are built the same way Reset Defaults is expected to build them: the
    // application's record, re-based on the document's title.
    RebaseExportPaths(want, doc->GetTitle(),
                      {theApp.GetDocExt(), theApp.GetShaderSourceExt(), theApp.GetCompiledShaderExt(),
                       theApp.GetShaderIfaceExt(), theApp.GetRenderInterfaceExt()});
    EXPECT_EQ(doc->m_exportOptions.m_shaderSourcePath, want.m_shaderSourcePath);
    EXPECT_EQ(doc->m_exportOptions.m_postSaveScript, want.m_postSaveScript);
    EXPECT_EQ(doc->m_exportOptions.m_shaderSourceOn, want.m_shaderSourceOn);
    EXPECT_EQ(form.Path(CExportOptionsEditor::kPostSaveScript), want.m_postSaveScript);
    doc->SetModifiedFlag(false);
    // A second Reset gives options equal to the current ones, but the document is still marked
    // modified.
    QTest::mouseClick(w->m_defaultButton, Qt::LeftButton);
    EXPECT_TRUE(doc->IsModified());
    doc->SetModifiedFlag(false);
}

// The document's post-save script asks before Export All runs it; one the
// user types or chooses in Export Options is the user's own and runs
// without a question.
TEST(ExportOptions, AScriptTheUserTypesOrChoosesIsTheUsersOwn)
{
    Install inst;
    const std::string script = inst.root + "/post.sh";
    brtest::WriteFile(script, "true\n");
    // The pipeline tests' library and document, with the script switched on.
    std::string text = brtest::ReadFile(brtest::Fixture("pipeline/spot.brd"));
    const std::string line = "postsavescript 0 scripts/after.brx";
    ASSERT_NE(text.find(line), std::string::npos);
    // The fixture's script line has the switch at 0; it is turned to 1 so that Export All runs the
    // script.
    text.replace(text.find(line), line.size(), "postsavescript 1 scripts/after.brx");
    const std::string sample = inst.root + "/spot.brd";
    brtest::WriteFile(sample, text);
    // This program runs the pipeline fixture folder with its library "plib" and the edited copy of
    // the document.
    Program prog(brtest::Fixture("pipeline"), "plib", {sample}, inst.tmp, inst.home);
    ASSERT_TRUE(prog.started);
    CMainFrame* f = prog.Frame();
    CExportOptionsEditor* w = g_exportOptionsEditor;
    CBrDoc* doc = theApp.GetActiveDoc();
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->m_exportOptions.m_postSaveScript, "scripts/after.brx");
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    // The questions about the post-save script an Export All asks.
    auto scriptQuestions = [&] {
        prog.capture.boxes.clear();
        f->OnCommand(ID_FILE_EXPORT_ALL);
        EXPECT_TRUE(WaitFor([] { return !theApp.IsJobRunning(); }, 30000));
        EXPECT_EQ(theApp.GetAlertText(), "");
        Names asked;
        for (const MessageBoxRequest& box : prog.capture.boxes)
            asked.push_back(box.text);
        return asked;
    };
    const Names documentsScript{"Run the post-save script scripts/after.brx named by this document?"};
    // The document's own script leads to exactly one question.
    EXPECT_EQ(scriptQuestions(), documentsScript);

    // After a typed edit the script belongs to the user, so Export All runs it without asking.
    QTest::keyClicks(w->m_path[CExportOptionsEditor::kPostSaveScript], "x");
    ASSERT_EQ(doc->m_exportOptions.m_postSaveScript, "scripts/after.brxx");
    EXPECT_EQ(scriptQuestions(), Names{});

    // The document again (its script asks again), then a script chosen.
    doc->SetModifiedFlag(false);
    // Reopening the file brings back the script as the file names it, and it asks again.
    ASSERT_NE(theApp.OpenDocumentFile(sample), nullptr);
    doc = theApp.GetActiveDoc();
    ASSERT_EQ(doc->m_exportOptions.m_postSaveScript, "scripts/after.brx");
    EXPECT_EQ(scriptQuestions(), documentsScript);
    // The hook returns the script path without showing a dialog. It is replaced only for the one
    // click and restored right after.
    FileDialogFn old = SetFileDialogHook([&](const FileDialogRequest&) {
        FileDialogResult res;
        res.ok = true;
        res.path = script;
        return res;
    });
    QTest::mouseClick(w->m_fileButton[CExportOptionsEditor::kPostSaveScript], Qt::LeftButton);
    SetFileDialogHook(old);
    ASSERT_EQ(doc->m_exportOptions.m_postSaveScript, script);
    EXPECT_EQ(scriptQuestions(), Names{});
    // A click on a check box leaves the document's script as it came.
    doc->SetModifiedFlag(false);
    ASSERT_NE(theApp.OpenDocumentFile(sample), nullptr);
    doc = theApp.GetActiveDoc();
    // Clicking a check box stores the form but leaves the script still counted as the document's
    // own.
    QTest::mouseClick(w->m_check[CExportOptionsEditor::kShaderSource], Qt::LeftButton);
    ASSERT_EQ(doc->m_exportOptions.m_shaderSourceOn, 1);
    EXPECT_EQ(scriptQuestions(), documentsScript);
    doc->SetModifiedFlag(false);
}

TEST(ExportOptions, InfoButtonsTellWhatEachPathDoes)
{
    Install inst;
    Program prog(inst.root, "lib", {inst.sample}, inst.tmp, inst.home);
    ASSERT_TRUE(prog.started);
    CExportOptionsEditor* w = g_exportOptionsEditor;
    // The captions are listed in row order, so captions[r] belongs to row r.
    const char* const captions[] = {"Brindle File Field",     "Shader Source Field",    "Compiled Shader Field",
                                    "Shader Interface Field", "Render Interface Field", "Post Save Script Field"};
    for (int r = 0; r < CExportOptionsEditor::kRows; ++r) {
        prog.capture.boxes.clear();
        // Each info button must raise exactly one message box.
        w->m_infoButton[r]->click();
        ASSERT_EQ(prog.capture.boxes.size(), 1u) << r;
        const MessageBoxRequest& box = prog.capture.boxes[0];
        EXPECT_EQ(box.caption, captions[r]);
        // The box is a plain OK box with no icon, showing the row's InfoText.
        EXPECT_EQ(box.icon, MB_ICONNONE);
        EXPECT_EQ(box.buttons, MB_OK);
        EXPECT_EQ(box.text, CExportOptionsEditor::InfoText(r));
    }
    // Row 0's text has no trailing newline, while row 3's text ends with one.
    EXPECT_EQ(std::string(CExportOptionsEditor::InfoText(0)),
              "The path specified here affects:\n\n  1) where 'File->Export All' saves the .brd file");
    EXPECT_EQ(std::string(CExportOptionsEditor::InfoText(3)),
              "The path specified here affects:\n\n  1) where 'File->Export All' saves the shader interface "
              "file\n  2) the 'File->Export->Shader Interface' browser default\n");
    EXPECT_EQ(std::string(CExportOptionsEditor::InfoText(5)),
              "The path specified here is for an optional user-supplied\nprogram to execute when 'Export All' "
              "finishes generating\nall its files.  This can be used to update external programs\nto recognize "
              "your new changes.");
    // Reading the info boxes leaves the document unmodified.
    EXPECT_FALSE(theApp.GetActiveDoc()->IsModified());
}

TEST(ExportOptions, WithoutADocumentTheFormStoresNothing)
{
    // Only the application object is set up here, with no program window. ResetApp leaves no
    // active document, which the ASSERT below checks.
    guitest::App();
    brtest::ResetApp();
    // A separate editor, not the global one, is tested.
    CExportOptionsEditor w;
    ASSERT_EQ(theApp.GetActiveDoc(), nullptr);
    // The typed text has no document to go to.
    w.m_path[CExportOptionsEditor::kPostSaveScript]->setText("kept");
    w.m_check[0]->click();
    w.m_defaultButton->click();
    w.RebasePaths();
    // The text stays as it was typed: without a document, neither Reset Defaults nor RebasePaths
    // changes the form.
    EXPECT_EQ(Ss(w.m_path[CExportOptionsEditor::kPostSaveScript]->text()), "kept");
    // The application's own options stay unchanged too: clicking row 0's box leaves its switch at
    // 0.
    EXPECT_EQ(theApp.GetExportOptions()->m_documentOn, 0);
}

} // namespace
