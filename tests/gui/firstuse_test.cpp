// What a user meets in the first minutes: saving over an existing file, a
// file that is no document, a start that ends early, the commands after a
// render, a misspelled library.
#include <gtest/gtest.h>

#include <QAction>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/brapp.h"
#include "document/doc.h"
#include "mainwnd/appinit.h"
#include "mainwnd/logwnd.h"
#include "mainwnd/mainfrm.h"
#include "platform/gui/docmanager.h"
#include "platform/gui/framework.h"
#include "platform/gui/idle.h"
#include "tests/gui/guitest.h"

namespace fs = std::filesystem;
using guitest::Install;
using guitest::Program;
using guitest::WaitFor;

namespace {

std::string WorkDirOf(const Install& inst)
{
    return inst.tmp + "/brnd." + std::to_string(::getpid());
}

// File dialogs answered from a list, one answer a call; cancel once it ends.
struct DialogScript {
    explicit DialogScript(std::vector<std::string> answers) : m_answers(std::move(answers))
    {
        m_old = SetFileDialogHook([this](const FileDialogRequest& r) {
            requests.push_back(r);
            FileDialogResult res;
            if (requests.size() <= m_answers.size()) {
                res.ok = true;
                res.path = m_answers[requests.size() - 1];
                res.filterIndex = 1;
            }
            return res;
        });
    }
    ~DialogScript() { SetFileDialogHook(m_old); }
    std::vector<FileDialogRequest> requests;

private:
    std::vector<std::string> m_answers;
    FileDialogFn m_old;
};

TEST(FirstUse, SaveAsOntoAnExistingFileAsksAndNoGoesBackToTheDialog)
{
    Install inst;
    Program prog(inst.root, "lib", {inst.sample}, inst.tmp, inst.home);
    ASSERT_TRUE(prog.started);
    CMainFrame* f = prog.Frame();
    const std::string victim = inst.root + "/victim.brd";
    const std::string precious = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + "picture bytes";
    brtest::WriteFile(victim, precious);

    // No: back to the dialog with the chosen name; cancelling there keeps
    // the file byte for byte and the document where it was.
    {
        DialogScript dlg({victim});
        prog.capture.answer = IDNO;
        f->OnCommand(ID_FILE_SAVE_AS);
        ASSERT_EQ(prog.capture.boxes.size(), 1u);
        const MessageBoxRequest& q = prog.capture.boxes[0];
        EXPECT_EQ(q.text, "victim.brd already exists.\nDo you want to replace it?");
        EXPECT_EQ(q.caption, "Save As");
        EXPECT_EQ(q.icon, MB_ICONWARNING);
        EXPECT_EQ(q.buttons, MB_YESNO);
        ASSERT_EQ(dlg.requests.size(), 2u);
        EXPECT_EQ(dlg.requests[1].fileName, victim);
        EXPECT_EQ(brtest::ReadFile(victim), precious);
        EXPECT_EQ(theApp.GetActiveDoc()->GetPathName(), inst.sample);
    }

    // Yes replaces it; a new name is saved without a question.
    {
        const std::string fresh = inst.root + "/fresh.brd";
        DialogScript dlg({victim});
        prog.capture.boxes.clear();
        prog.capture.answer = IDYES;
        f->OnCommand(ID_FILE_SAVE_AS);
        EXPECT_EQ(prog.capture.boxes.size(), 1u);
        EXPECT_EQ(brtest::ReadFile(victim).rfind("# Brnd file written at ", 0), 0u);
        EXPECT_EQ(theApp.GetActiveDoc()->GetPathName(), victim);

        DialogScript dlg2({fresh});
        f->OnCommand(ID_FILE_SAVE_AS);
        EXPECT_EQ(prog.capture.boxes.size(), 1u);
        EXPECT_TRUE(brtest::Exists(fresh));
    }

    // The Log's Save asks the same question.
    {
        const std::string logFile = inst.root + "/kept.txt";
        brtest::WriteFile(logFile, "kept\n");
        DialogScript dlg({logFile});
        prog.capture.boxes.clear();
        prog.capture.answer = IDNO;
        g_logWnd->OnSave();
        ASSERT_EQ(prog.capture.boxes.size(), 1u);
        EXPECT_EQ(prog.capture.boxes[0].text, "kept.txt already exists.\nDo you want to replace it?");
        EXPECT_EQ(prog.capture.boxes[0].caption, "Save Log");
        EXPECT_EQ(brtest::ReadFile(logFile), "kept\n");
    }

    // The single exports' file chooser asks too: No goes back to it, and
    // cancelling there exports nothing.
    {
        const std::string source = inst.root + "/kept.src";
        brtest::WriteFile(source, "kept source\n");
        DialogScript dlg({source});
        prog.capture.boxes.clear();
        prog.capture.answer = IDNO;
        f->OnCommand(ID_FILE_EXPORT_SHADER_SOURCE);
        ASSERT_EQ(prog.capture.boxes.size(), 1u);
        EXPECT_EQ(prog.capture.boxes[0].text, "kept.src already exists.\nDo you want to replace it?");
        EXPECT_EQ(prog.capture.boxes[0].caption, "Select File");
        ASSERT_EQ(dlg.requests.size(), 2u);
        EXPECT_EQ(dlg.requests[1].fileName, source);
        EXPECT_FALSE(theApp.IsJobRunning());
        EXPECT_EQ(brtest::ReadFile(source), "kept source\n");
    }
}

TEST(FirstUse, AFileThatIsNoDocumentOpensWithAWarningAndSaveAsksForAFile)
{
    Install inst;
    Program prog(inst.root, "lib", {}, inst.tmp, inst.home);
    ASSERT_TRUE(prog.started);
    CMainFrame* f = prog.Frame();
    struct Case { const char* name; std::string bytes; bool warned; };
    const Case cases[] = {
        {"picture.brd", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10", 20) + "\xff\xfe pixels", true},
        {"letter.brd", "Dear reader,\r\nthis is a letter, not a shader.\r\n", true},
        {"comment.brd", "# only a comment\n", true},
        {"sample.brd", brtest::ReadFile(inst.sample), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = inst.root + "/" + c.name;
        if (!brtest::Exists(path))
            brtest::WriteFile(path, c.bytes);
        g_logWnd->OnClear();
        CBrDoc* doc = theApp.OpenDocumentFile(path);
        ASSERT_NE(doc, nullptr);
        std::string log = g_logWnd->GetText();
        const std::string warning = "WARNING: " + path + " holds no Brindle document\n";
        EXPECT_EQ(log.find(warning) != std::string::npos, c.warned) << log;
        EXPECT_NE(log.find("opened " + path), std::string::npos);
        EXPECT_EQ(doc->IsLoadIncomplete(), c.warned);
        EXPECT_TRUE(prog.capture.boxes.empty());

        // Save: the file dialog first for a file that held no document;
        // cancelling it leaves the file as it was.
        DialogScript dlg({});
        doc->SetModifiedFlag(true);
        f->OnCommand(ID_FILE_SAVE);
        EXPECT_EQ(dlg.requests.size(), c.warned ? 1u : 0u);
        if (c.warned)
            EXPECT_EQ(brtest::ReadFile(path), c.bytes);
        doc->SetModifiedFlag(false);
    }
}

TEST(FirstUse, ADocumentNamedRelativeToTheStartFolderIsKnownByItsFullPath)
{
    Install inst;
    const fs::path before = fs::current_path();
    fs::current_path(inst.root);
    const std::string full = (fs::current_path() / "sample.brd").string();
    Program prog(inst.root, "lib", {".//./sample.brd"}, inst.tmp, inst.home);
    fs::current_path(before);
    ASSERT_TRUE(prog.started);
    CBrDoc* doc = theApp.GetActiveDoc();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetPathName(), full);
    EXPECT_FALSE(doc->m_boxes.empty());
    EXPECT_EQ(CDocManager::Instance().GetRecentFiles().front(), full);
    EXPECT_NE(g_logWnd->GetText().find("opened " + full + " at "), std::string::npos);
    EXPECT_TRUE(prog.Frame()->windowTitle().startsWith("sample.brd"));
}

TEST(FirstUse, AStartThatEndsEarlyLeavesNoWorkDirectory)
{
    // A document that does not exist: the message, no program, no folder.
    {
        Install inst;
        const std::string missing = inst.root + "/marbel.brd";
        Program prog(inst.root, "lib", {missing}, inst.tmp, inst.home);
        EXPECT_FALSE(prog.started);
        ASSERT_EQ(prog.capture.boxes.size(), 1u);
        EXPECT_EQ(prog.capture.boxes[0].text, "Unable to open the document " + missing + ".");
        EXPECT_FALSE(fs::exists(WorkDirOf(inst)));
    }
    // A fatal start-up check: the box, then the end, with the folder gone.
    {
        Install inst;
        std::string spaced = inst.root + "/my install";
        fs::create_directories(spaced);
        fs::copy(inst.lib, spaced + "/lib", fs::copy_options::recursive);
        Program prog(spaced, "lib", {}, inst.tmp, inst.home);
        ASSERT_TRUE(prog.started);
        EXPECT_TRUE(fs::is_directory(WorkDirOf(inst)));
        ASSERT_TRUE(WaitFor([&] { return prog.quitCode >= 0; }, 30000));
        EXPECT_EQ(prog.quitCode, 1);
        ASSERT_EQ(prog.capture.boxes.size(), 1u);
        EXPECT_EQ(prog.capture.boxes[0].caption, "Fatal Error");
        EXPECT_FALSE(fs::exists(WorkDirOf(inst)));
    }
}

TEST(FirstUse, TheEndOfAJobBringsRenderItBackWithoutInput)
{
    Install inst;
    Program prog(inst.root, "lib", {inst.sample}, inst.tmp, inst.home);
    ASSERT_TRUE(prog.started);
    CMainFrame* f = prog.Frame();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f, 30000));
    ASSERT_TRUE(WaitFor([] { return theApp.m_startupDone != 0; }, 30000));
    // One render at a time: Render It is grey while a job runs.
    f->m_multipleRenders = 0;
    QAction* render = f->FindAction(ID_RENDER_IT);
    QAction* stop = f->FindAction(ID_STOP_RENDER);
    ASSERT_NE(render, nullptr);
    ASSERT_NE(stop, nullptr);

    // A short job without output; no key, click or mouse move from here on.
    theApp.StartJob("sleep 1");
    ASSERT_TRUE(theApp.IsJobRunning());
    f->UpdateCommandUi();
    EXPECT_FALSE(render->isEnabled());
    EXPECT_TRUE(stop->isEnabled());
    // Let the idle passes that the start caused run out.
    WaitFor([] { return false; }, 200);
    ASSERT_TRUE(WaitFor([] { return !theApp.IsJobRunning(); }, 30000));
    EXPECT_TRUE(WaitFor([&] { return render->isEnabled() && !stop->isEnabled(); }, 30000));
}

TEST(FirstUse, AMisspelledLibraryIsNamedInTheLog)
{
    struct Case {
        std::string libArg;
        std::vector<std::pair<std::string, std::string>> env;
        std::string warning;
    };
    Install inst;
    const std::string missing = "WARNING: renderer library nosuchlib not found in " + inst.root + "\n";
    const Case cases[] = {
        {"nosuchlib", {}, missing}, // BRND_LIB=<install>/nosuchlib
        // A bare name selects no library, even the one of that name.
        {"", {{"BRND_LIB", "nosuchlib"}}, "WARNING: invalid BRND_LIB value: nosuchlib (a path is needed, such as ./nosuchlib); no renderer library selected\n"},
        {"", {{"BRND_LIB", "lib"}}, "WARNING: invalid BRND_LIB value: lib (a path is needed, such as ./lib); no renderer library selected\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.libArg + (c.env.empty() ? "" : c.env[0].second));
        Program prog(inst.root, c.libArg, {}, inst.tmp, inst.home, c.env);
        ASSERT_TRUE(prog.started);
        ASSERT_NE(g_logWnd, nullptr);
        EXPECT_NE(g_logWnd->GetText().find(c.warning), std::string::npos) << g_logWnd->GetText();
    }
    // The library that is there gives no warning.
    Program prog(inst.root, "lib", {}, inst.tmp, inst.home);
    ASSERT_TRUE(prog.started);
    EXPECT_EQ(g_logWnd->GetText().find("WARNING: renderer library"), std::string::npos);
}

} // namespace
