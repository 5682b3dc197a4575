// A command of the user interface that fails (no memory, above all) ends
// alone: it is reported as failed and the program goes on.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>

#include <new>
#include <string>

#include "app/brapp.h"
#include "document/doc.h"
#include "mainwnd/logwnd.h"
#include "mainwnd/mainfrm.h"
#include "platform/gui/framework.h"
#include "tests/desk/allocmeter.h"
#include "tests/gui/guitest.h"

using guitest::Install;
using guitest::Program;
using guitest::WaitFor;

namespace {

// Runs `fn` from the event loop, as a command arrives.
void Dispatch(std::function<void()> fn)
{
    QMetaObject::invokeMethod(qApp, std::move(fn), Qt::QueuedConnection);
}

// The real file dialogs for as long as it lives.
struct RealFileDialogs {
    FileDialogFn old = SetFileDialogHook(nullptr);
    ~RealFileDialogs() { SetFileDialogHook(old); }
};

} // namespace

// Save As whose file dialog finds no memory (its first allocation of more
// than a few hundred bytes fails) fails as a save fails: the message box of
// a failed save, the document open, modified and where it was. A later
// Save As saves it.
TEST(CommandFailure, ASaveAsWhoseDialogHasNoMemoryFailsAsASaveFails)
{
    Install inst;
    Program prog(inst.root, "lib", {inst.sample}, inst.tmp, inst.home);
    ASSERT_TRUE(prog.started);
    CMainFrame* f = prog.Frame();
    CBrDoc* doc = theApp.GetActiveDoc();
    ASSERT_NE(doc, nullptr);
    const std::string path = doc->GetPathName();
    doc->SetModifiedFlag(true);
    RealFileDialogs real;

    bool ran = false, failed = false;
    Dispatch([&] {
        allocmeter::FailFirstLargerThan fail(300);
        ran = true;
        struct Note {
            bool& failed;
            ~Note() { failed = allocmeter::FailFirstLargerThan::Failed(); }
        } note{failed};
        f->OnCommand(ID_FILE_SAVE_AS);
    });
    ASSERT_TRUE(WaitFor([&] { return ran && !prog.capture.boxes.empty(); }));
    EXPECT_TRUE(failed);
    ASSERT_EQ(prog.capture.boxes.size(), 1u);
    EXPECT_EQ(prog.capture.boxes[0].text, "Unable to save the document " + path + ".");
    EXPECT_EQ(prog.capture.boxes[0].caption, "Brindle");
    EXPECT_EQ(prog.capture.boxes[0].icon, MB_ICONWARNING);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(theApp.GetActiveDoc(), doc);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->GetPathName(), path);

    // The same dialog, with memory to spare, is answered and saves.
    const std::string saved = inst.root + "/saved.brd";
    guitest::RunWhen(
        f,
        [] {
            auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            return d && d->isVisible() && d->windowTitle() == "Save As";
        },
        [&] {
            auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            d->selectFile(Qs(saved));
            static_cast<QDialog*>(d)->accept();
        });
    bool done = false;
    Dispatch([&] {
        f->OnCommand(ID_FILE_SAVE_AS);
        done = true;
    });
    ASSERT_TRUE(WaitFor([&] { return done; }, 30000));
    EXPECT_EQ(prog.capture.boxes.size(), 1u);
    EXPECT_EQ(brtest::ReadFile(saved).rfind("# Brnd file written at ", 0), 0u);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->GetPathName(), saved);
}

// A command that fails with nothing of its own to say is named in the Log;
// the commands after it run as ever.
TEST(CommandFailure, ACommandThatFailsIsNamedInTheLogAndTheNextRuns)
{
    Install inst;
    Program prog(inst.root, "lib", {inst.sample}, inst.tmp, inst.home);
    ASSERT_TRUE(prog.started);
    bool next = false;
    Dispatch([] { throw std::bad_alloc(); });
    Dispatch([&] { next = true; });
    ASSERT_TRUE(WaitFor([&] { return next; }));
    ASSERT_NE(g_logWnd, nullptr);
    EXPECT_NE(g_logWnd->GetText().find("command failed: std::bad_alloc\n"), std::string::npos) << g_logWnd->GetText();
    EXPECT_TRUE(prog.capture.boxes.empty());
}
