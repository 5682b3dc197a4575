// The Log window: line ends, progress lines, the size limit, Save Log.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QClipboard>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolBar>

#include "app/brapp.h"
#include "mainwnd/logwnd.h"
#include "platform/gui/framework.h"
#include "tests/gui/guitest.h"
#include "tests/support/planted.h"

namespace {

struct AppendCase {
    const char* name;
    std::vector<std::string> pieces;
    std::string expected;
};

TEST(LogWnd, AppendTextLineEndsAndProgressLines)
{
    guitest::App();
    const AppendCase cases[] = {
        {"lone CR drops the line", {"abc\rdef\n"}, "def\n"},
        {"CR LF is a line end", {"x\r\ny\n"}, "x\ny\n"},
        {"CR LF split between pieces", {"x\r", "\ny\n"}, "x\ny\n"},
        {"CR at a piece end, then text", {"50%\r", "60%\r", "done\n"}, "done\n"},
        {"BEL never shows", {"a\ab\a\n"}, "ab\n"},
        {"lone CR after earlier lines", {"keep\n10%\r20%\r\n"}, "keep\n20%\n"},
        {"empty pieces change nothing", {"", "a", "", "b\r\n"}, "ab\n"},
    };
    for (const AppendCase& c : cases) {
        CLogWnd log;
        for (const std::string& p : c.pieces)
            EXPECT_EQ(log.AppendText(p), 1) << c.name;
        EXPECT_EQ(log.GetText(), c.expected) << c.name;
    }
}

TEST(LogWnd, MakesRoomByWholeLinesFromTheTop)
{
    guitest::App();
    CLogWnd log;
    log.SetLimit(100);
    // 90 characters: nine lines of ten (nine characters and a line end).
    std::string start;
    for (int i = 0; i < 9; ++i)
        start += std::string(9, static_cast<char>('a' + i)) + "\n";
    log.AppendText(start);
    ASSERT_EQ(log.GetText().size(), 90u);
    // 30 more: the lines before the first line starting at offset 30 or
    // later go (three lines), never a part of a line.
    std::string more = std::string(29, 'z') + "\n";
    log.AppendText(more);
    std::string expect = start.substr(30) + more;
    EXPECT_EQ(log.GetText(), expect);
}

TEST(LogWnd, TextLongerThanTheLimitKeepsItsNewestLines)
{
    guitest::App();
    CLogWnd log;
    log.SetLimit(50);
    log.AppendText("old line\n");
    std::string big;
    for (int i = 0; i < 20; ++i)
        big += "line " + std::to_string(i) + "\n";
    big += "ERROR: the end of the run\n";
    log.AppendText(big);
    std::string text = log.GetText();
    EXPECT_LE(text.size(), 50u);
    EXPECT_NE(text.find("ERROR: the end of the run\n"), std::string::npos);
    EXPECT_EQ(text.find("old line"), std::string::npos);
    // It starts on a whole line.
    EXPECT_EQ(text.rfind("line ", 0), 0u);
}

TEST(LogWnd, SaveLogWritesTheTextAndReportsAFailedWrite)
{
    guitest::App();
    brtest::TempDir dir;
    brtest::Capture cap;
    CLogWnd log;
    log.AppendText("first\r\nsecond\r\n");
    std::string target = dir.File("log.txt");
    FileDialogRequest seen;
    brtest::ScopedHook<FileDialogFn> hook(SetFileDialogHook, [&](const FileDialogRequest& r) {
        seen = r;
        return FileDialogResult{true, target, 1};
    });
    log.OnSave();
    EXPECT_TRUE(seen.save);
    EXPECT_EQ(seen.title, "Save Log");
    EXPECT_EQ(brtest::ReadFile(target), "first\nsecond\n");
    EXPECT_TRUE(cap.boxes.empty());

    // A folder that does not exist: the error box, the log unchanged.
    target = dir.File("missing/log.txt");
    log.OnSave();
    ASSERT_EQ(cap.boxes.size(), 1u);
    EXPECT_EQ(cap.boxes[0].text, "unable to write to " + target);
    EXPECT_EQ(cap.boxes[0].caption, "Error");
    EXPECT_EQ(cap.boxes[0].icon, MB_ICONERROR);
    EXPECT_EQ(log.GetText(), "first\nsecond\n");

    // A full disk: the write itself fails.
    if (brtest::Exists("/dev/full")) {
        target = "/dev/full";
        log.OnSave();
        ASSERT_EQ(cap.boxes.size(), 2u);
        EXPECT_EQ(cap.boxes[1].text, "unable to write to /dev/full");
    }

    // Cancel: nothing.
    SetFileDialogHook([](const FileDialogRequest&) { return FileDialogResult{}; });
    log.OnSave();
    EXPECT_EQ(cap.boxes.size(), brtest::Exists("/dev/full") ? 2u : 1u);
}

// A path that ends in "/" (over a file, a folder or nothing) or names a
// folder: the error box, the reason in the Log, nothing made or replaced.
TEST(LogWnd, SaveLogRefusesAPathThatNamesAFolder)
{
    guitest::App();
    brtest::TempDir dir;
    const std::string file = dir.Write("out/log.txt", "old log");
    const std::string folder = dir.File("out/folder");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    CLogWnd log;
    log.AppendText("first\r\n");
    for (const std::string& target : {file + "/", folder + "/", dir.File("out/newname/"), folder}) {
        brtest::Capture cap;
        brtest::ScopedHook<FileDialogFn> hook(SetFileDialogHook, [&](const FileDialogRequest&) {
            return FileDialogResult{true, target, 1};
        });
        log.OnSave();
        ASSERT_EQ(cap.boxes.size(), 1u) << target;
        EXPECT_EQ(cap.boxes[0].text, "unable to write to " + target);
        EXPECT_EQ(cap.log, target + ": names a folder, not a file\r\n");
        EXPECT_EQ(brtest::ReadFile(file), "old log");
        EXPECT_FALSE(brtest::Exists(dir.File("out/newname")));
        EXPECT_FALSE(brtest::Exists(folder + "/log.txt"));
    }
}

// Save Log writes where the user chose as every writer does: never through
// a link or a hard link another user could have put there, never into a
// FIFO (with a reader or without, and never waiting) or a device: the
// error box, the reason in the Log, nothing changed. The user's own links
// are written through, and the user's own file in place.
TEST(LogWnd, SaveLogKeepsTheWritersRule)
{
    guitest::App();
    brtest::TempDir dir;
    brtest::PlantedPlaces places(dir);
    CLogWnd log;
    for (const brtest::PlantedCase& c : places.Cases()) {
        log.Clear();
        log.AppendText(c.what + "\n");
        // Yes to the dialog's question whether to replace a file there.
        brtest::Capture cap(IDYES);
        brtest::ScopedHook<FileDialogFn> hook(SetFileDialogHook, [&](const FileDialogRequest&) {
            return FileDialogResult{true, c.path, 1};
        });
        {
            brtest::FifoGuard guard(places.LoneFifo());
            log.OnSave();
            EXPECT_FALSE(guard.Released()) << c.what;
        }
        std::vector<std::string> errors;
        for (const MessageBoxRequest& box : cap.boxes)
            if (box.caption == "Error")
                errors.push_back(box.text);
        if (c.error.empty()) {
            EXPECT_EQ(errors, std::vector<std::string>{}) << c.what;
            EXPECT_EQ(brtest::ReadFile(c.lands), c.what + "\n");
        } else {
            EXPECT_EQ(errors, std::vector<std::string>{"unable to write to " + c.path}) << c.what;
            EXPECT_EQ(cap.log, c.error + "\r\n");
        }
        EXPECT_EQ(places.Damage(), "") << c.what;
    }
}

TEST(LogWnd, CommandsFollowTheEditableSwitchAndTheContents)
{
    guitest::App();
    CLogWnd log;
    if (log.IsEditable())
        log.OnEditable();
    EXPECT_FALSE(log.m_clearAction->isEnabled());
    EXPECT_FALSE(log.m_saveAction->isEnabled());
    log.AppendText("hello world\n");
    EXPECT_TRUE(log.m_clearAction->isEnabled());
    EXPECT_TRUE(log.m_saveAction->isEnabled());
    EXPECT_FALSE(log.m_copyAction->isEnabled());
    log.Edit()->selectAll();
    EXPECT_TRUE(log.m_copyAction->isEnabled());
    // Read-only: Delete and Cut do nothing.
    log.OnDelete();
    log.OnCut();
    EXPECT_EQ(log.GetText(), "hello world\n");
    log.OnEditable();
    EXPECT_FALSE(log.Edit()->isReadOnly());
    EXPECT_EQ(GetProfileInt("Settings", "Log.editable", -1), 1);
    log.Edit()->selectAll();
    log.OnDelete();
    EXPECT_EQ(log.GetText(), "");
    log.OnEditable();
    EXPECT_TRUE(log.Edit()->isReadOnly());
    EXPECT_EQ(GetProfileInt("Settings", "Log.editable", -1), 0);

    bool wrap = log.Edit()->GetWordWrap();
    log.OnWrap();
    EXPECT_EQ(log.Edit()->GetWordWrap(), !wrap);
    EXPECT_EQ(log.Edit()->lineWrapMode(), !wrap ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    EXPECT_EQ(GetProfileInt("Settings", "Log.wordwrap", -1), wrap ? 0 : 1);
    // A new Log window takes both switches from the profile.
    CLogWnd again;
    EXPECT_EQ(again.Edit()->GetWordWrap(), !wrap);
    log.OnWrap();

    log.AppendText("x\n");
    log.OnClear();
    EXPECT_TRUE(log.IsEmpty());
    EXPECT_FALSE(log.m_clearAction->isEnabled());
}

TEST(LogWnd, CloseBoxOnlyHides)
{
    guitest::App();
    CLogWnd log;
    log.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&log, 30000));
    log.close();
    EXPECT_FALSE(log.isVisible());
    log.AppendText("still here\n");
    EXPECT_EQ(log.GetText(), "still here\n");
}

} // namespace

namespace {

TEST(LogWnd, ToolBarShowsShortTipsAndLongPrompts)
{
    guitest::App();
    CLogWnd log;
    auto* bar = log.findChild<QToolBar*>("LogToolBar");
    ASSERT_NE(bar, nullptr);
    struct Case { QAction* action; const char* tip; const char* prompt; };
    const Case cases[] = {
        {log.m_saveAction, "Save", "Save log contents to file"},
        {log.m_copyAction, "Copy", "Copy selected text"},
        {log.m_clearAction, "Clear", "Clear text"},
        {log.m_wrapAction, "Wrap", "Line wrap on"},
        {log.m_editableAction, "Editable", "Make editable"},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.action, nullptr) << c.tip;
        EXPECT_EQ(Ss(c.action->toolTip()), c.tip);
        EXPECT_EQ(Ss(c.action->statusTip()), c.prompt);
        QWidget* button = bar->widgetForAction(c.action);
        ASSERT_NE(button, nullptr) << c.tip;
        EXPECT_EQ(Ss(button->toolTip()), c.tip);
    }
}

TEST(LogWnd, ScrollBarsShowOnlyWhenTheTextNeedsThem)
{
    guitest::App();
    CLogWnd log;
    if (log.Edit()->GetWordWrap())
        log.OnWrap();
    log.resize(400, 300);
    log.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&log, 30000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(log.Edit()->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(log.Edit()->verticalScrollBar()->isVisible());
    // A line wider than the window and more lines than it holds.
    std::string text = std::string(400, 'w') + "\n";
    for (int i = 0; i < 200; ++i)
        text += "line " + std::to_string(i) + "\n";
    log.AppendText(text);
    EXPECT_TRUE(guitest::WaitFor([&] {
        return log.Edit()->horizontalScrollBar()->isVisible() && log.Edit()->verticalScrollBar()->isVisible();
    }, 30000));
    log.Clear();
    EXPECT_TRUE(guitest::WaitFor([&] {
        return !log.Edit()->horizontalScrollBar()->isVisible() && !log.Edit()->verticalScrollBar()->isVisible();
    }, 30000));
    log.hide();
}

TEST(LogWnd, LongLinesReachTheSidewaysBarWhateverCameFirst)
{
    guitest::App();
    CLogWnd log;
    if (log.Edit()->GetWordWrap())
        log.OnWrap();
    log.resize(400, 300);
    // Text that came while the window was hidden.
    log.AppendText(std::string(400, 'w') + "\nshort\n");
    log.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&log, 30000));
    QScrollBar* hbar = log.Edit()->horizontalScrollBar();
    auto sideways = [&] { return hbar->isVisible() && hbar->maximum() > 0; };
    EXPECT_TRUE(guitest::WaitFor(sideways, 20000)) << "text appended while hidden";
    // Wrapping on: no sideways bar; off again: the bar is back.
    log.OnWrap();
    EXPECT_TRUE(guitest::WaitFor([&] { return !hbar->isVisible() || hbar->maximum() == 0; }, 20000));
    log.OnWrap();
    EXPECT_TRUE(guitest::WaitFor(sideways, 20000)) << "wrapping switched off";
    // At the bar's end the long line's end shows.
    hbar->setValue(hbar->maximum());
    QTextCursor lineEnd(log.Edit()->document()->findBlockByNumber(0));
    lineEnd.movePosition(QTextCursor::EndOfBlock);
    const QRect caret = log.Edit()->cursorRect(lineEnd);
    EXPECT_GE(caret.left(), 0);
    EXPECT_LE(caret.right(), log.Edit()->viewport()->width());
    log.hide();
}

TEST(LogWnd, KeepsItsEndInViewWhenResized)
{
    guitest::App();
    for (bool wrap : {false, true}) {
        CLogWnd log;
        if (log.Edit()->GetWordWrap() != wrap)
            log.OnWrap();
        log.resize(500, 400);
        log.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&log, 30000));
        std::string text;
        for (int i = 0; i < 300; ++i)
            text += "line " + std::to_string(i) + " of the render's output, long enough to wrap when narrow\n";
        log.AppendText(text);
        QScrollBar* vbar = log.Edit()->verticalScrollBar();
        auto atEnd = [&] { return vbar->maximum() > 0 && vbar->value() == vbar->maximum(); };
        ASSERT_TRUE(guitest::WaitFor(atEnd, 20000)) << wrap;
        // Smaller, narrower, larger: the end stays in view each time.
        for (QSize size : {QSize(500, 200), QSize(250, 200), QSize(700, 600)}) {
            log.resize(size);
            EXPECT_TRUE(guitest::WaitFor([&] { return log.Edit()->size().height() < size.height() && atEnd(); }, 20000))
                << wrap << " " << size.width() << "x" << size.height();
        }
        // A view the user scrolled away from the end stays where it is.
        vbar->setValue(vbar->maximum() / 3);
        const int kept = vbar->value();
        log.resize(500, 300);
        EXPECT_TRUE(guitest::WaitFor([&] { return log.Edit()->size().height() < 300; }, 20000));
        QCoreApplication::processEvents();
        EXPECT_LE(vbar->value(), kept) << wrap;
        EXPECT_LT(vbar->value(), vbar->maximum()) << wrap;
        log.hide();
    }
}

} // namespace

namespace {

TEST(LogWnd, KeysCopyAlwaysAndEditOnlyWhenEditable)
{
    guitest::App();
    CLogWnd log;
    if (log.IsEditable())
        log.OnEditable();
    log.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&log, 30000));
    log.AppendText("alpha beta\n");
    log.Edit()->setFocus();
    log.Edit()->selectAll();
    QApplication::clipboard()->setText("before");
    QTest::keyClick(log.Edit(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(Ss(QApplication::clipboard()->text()), "alpha beta\n");
    // Read-only: cut, paste and delete keys change nothing.
    QTest::keyClick(log.Edit(), Qt::Key_X, Qt::ControlModifier);
    QTest::keyClick(log.Edit(), Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(log.Edit(), Qt::Key_Delete);
    EXPECT_EQ(log.GetText(), "alpha beta\n");
    // Editable: Ctrl+X cuts the selection.
    log.OnEditable();
    log.Edit()->selectAll();
    QTest::keyClick(log.Edit(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(log.GetText(), "");
    QTest::keyClick(log.Edit(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(log.GetText(), "alpha beta\n");
    log.OnEditable();
    log.hide();
}

} // namespace

// A line logged after output that was cut in the middle of a line starts a
// line of its own; after Clear it starts the Log's first line.
TEST(LogWnd, ALineAfterCutOutputStartsALineOfItsOwn)
{
    guitest::App();
    CLogWnd log;
    theApp.m_logSink = [&](const std::string& t) { log.AppendText(t); };
    struct Unsink {
        ~Unsink() { theApp.m_logSink = nullptr; }
    } unsink;
    theApp.LogText("flood floo");
    theApp.StartLogLine();
    theApp.LogText("job 1: output could not be kept; stopped\r\n");
    theApp.StartLogLine();
    theApp.LogLine("job 1 did not stop; ended");
    EXPECT_EQ(log.GetText(), "flood floo\njob 1: output could not be kept; stopped\njob 1 did not stop; ended\n");
    theApp.LogText("cut");
    log.Clear();
    theApp.StartLogLine();
    theApp.LogText("next\r\n");
    EXPECT_EQ(log.GetText(), "next\n");
}
