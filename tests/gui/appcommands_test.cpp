// The application's commands as a user meets them: New, Open and the recent
// list, Merge with its freeze warning, Run and Halt Script, the Debug Mode
// and Sound Effects switches as the child programs see them, the commands
// greyed during a render, and reopening a render-history snapshot.
#include <gtest/gtest.h>

#include <QAction>
#include <QPointer>
#include <QTimer>

#include <sys/stat.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <functional>
#include <list>
#include <regex>
#include <set>

#include "app/brapp.h"
#include "app/cmdids.h"
#include "args/sliderdesk.h"
#include "args/sliderpanel.h"
#include "document/doc.h"
#include "mainwnd/appcommands.h"
#include "platform/paths.h"
#include "mainwnd/logwnd.h"
#include "mainwnd/mainfrm.h"
#include "desk/opdesk.h"
#include "opmodel/box.h"
#include "opmodel/button.h"
#include "opmodel/opmenu.h"
#include "platform/gui/docmanager.h"
#include "platform/gui/framework.h"
#include "tests/gui/guitest.h"

namespace fs = std::filesystem;
using guitest::Install;
using guitest::Program;
using guitest::WaitFor;

namespace {

// File dialogs answered by the test: each request is kept, the answer is the
// next of `answers` ("" cancels), with filter index `index`.
struct Dialogs {
    explicit Dialogs(std::vector<std::string> answers, int index = 1) : m_answers(std::move(answers)), m_index(index)
    {
        m_old = SetFileDialogHook([this](const FileDialogRequest& r) {
            requests.push_back(r);
            FileDialogResult res;
            res.filterIndex = m_index;
            if (requests.size() <= m_answers.size() && !m_answers[requests.size() - 1].empty()) {
                res.ok = true;
                res.path = m_answers[requests.size() - 1];
            }
            return res;
        });
    }
    ~Dialogs() { SetFileDialogHook(m_old); }
    std::vector<FileDialogRequest> requests;

private:
    std::vector<std::string> m_answers;
    int m_index;
    FileDialogFn m_old;
};

using Filters = std::vector<std::pair<std::string, std::string>>;
const Filters kDocFilters = {{"Brindle Documents (*.brd)", "*.brd"}, {"All Files (*.*)", "*"}};

std::string LogText() { return g_logWnd ? g_logWnd->GetText() : std::string(); }

std::string WriteText(const std::string& path, const std::string& text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// A program that appends the two variables the switches set to `out`.
std::string EnvRecorder(const std::string& dir, const std::string& out)
{
    std::string path = WriteText(dir + "/envrec.sh", "#!/bin/sh\necho \"$BRND_DEBUG $BRND_QUIET\" >> \"" + out + "\"\n");
    ::chmod(path.c_str(), 0755);
    return path;
}

bool Opened(const std::string& log, const std::string& path)
{
    std::string quoted = std::regex_replace(path, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
    return std::regex_search(log, std::regex("opened " + quoted + " at (0[1-9]|1[0-2]):[0-5][0-9] (AM|PM)\r?\n"));
}

// The program on the document tests' small library, started without a
// document.
class AppCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_prog = std::make_unique<Program>(m_inst.root, "lib", std::vector<std::string>{}, m_inst.tmp, m_inst.home);
        ASSERT_TRUE(m_prog->started);
        m_frame = m_prog->Frame();
    }
    void TearDown() override { m_prog.reset(); }
    const std::vector<std::string>& Recent() { return CDocManager::Instance().GetRecentFiles(); }

    Install m_inst;
    std::unique_ptr<Program> m_prog;
    CMainFrame* m_frame = nullptr;
};

TEST_F(AppCommands, NewAndOpenNameDocumentsAndKeepTheRecentList)
{
    // Start-up made a new document named after the document folder, by
    // its full path; the recent list holds only files that exist, so that
    // path is not in it.
    const std::string startPath = FullPath(JoinDirAndName(CBrApp::m_docBrowserDir, "untitled.brd"), false);
    ASSERT_NE(theApp.GetActiveDoc(), nullptr);
    EXPECT_EQ(theApp.GetActiveDoc()->GetPathName(), startPath);
    EXPECT_EQ(startPath[0], '/');
    EXPECT_EQ(std::count(Recent().begin(), Recent().end(), startPath), 0);

    // Open, cancelled: the folder stays, the chosen filter index is kept.
    const std::string folderBefore = CBrApp::m_docBrowserDir;
    {
        Dialogs dlg({""}, 2);
        theApp.m_openFilterIndex = 1;
        m_frame->OnCommand(ID_FILE_OPEN);
        ASSERT_EQ(dlg.requests.size(), 1u);
        const FileDialogRequest& r = dlg.requests[0];
        EXPECT_FALSE(r.save);
        EXPECT_EQ(r.defaultExt, ".brd");
        EXPECT_EQ(r.filters, kDocFilters);
        EXPECT_TRUE(r.mustExist);
        EXPECT_EQ(r.filterIndex, 1);
        EXPECT_EQ(r.initialDir, folderBefore);
    }
    EXPECT_EQ(theApp.m_openFilterIndex, 2);
    EXPECT_EQ(CBrApp::m_docBrowserDir, folderBefore);
    EXPECT_EQ(theApp.GetActiveDoc()->GetPathName(), startPath);

    // Open a document elsewhere: the folder follows it, the opening is
    // logged with a 12-hour time, the file heads the recent list.
    const std::string shaders = m_inst.root + "/shaders";
    const std::string a = shaders + "/a.brd";
    fs::create_directories(shaders);
    fs::copy_file(m_inst.sample, a);
    {
        Dialogs dlg({a}, 1);
        m_frame->OnCommand(ID_FILE_OPEN);
        ASSERT_EQ(dlg.requests.size(), 1u);
        EXPECT_EQ(dlg.requests[0].filterIndex, 2);
    }
    EXPECT_EQ(CBrApp::m_docBrowserDir, shaders + "/");
    EXPECT_EQ(theApp.GetActiveDoc()->GetPathName(), a);
    EXPECT_TRUE(Opened(LogText(), a)) << LogText();
    EXPECT_EQ(Recent()[0], a);

    // New after Open: the new document lives in the folder of a.brd; the
    // recent list keeps a.brd first until the new one is saved.
    m_frame->OnCommand(ID_FILE_NEW);
    EXPECT_EQ(theApp.GetActiveDoc()->GetPathName(), shaders + "/untitled.brd");
    EXPECT_EQ(Recent()[0], a);
    theApp.GetActiveDoc()->SetModifiedFlag();
    m_frame->OnCommand(ID_FILE_SAVE);
    EXPECT_EQ(Recent()[0], shaders + "/untitled.brd");
    EXPECT_EQ(Recent()[1], a);

    // New cancelled at the save-changes question keeps the path.
    fs::create_directories(m_inst.root + "/other");
    CBrApp::m_docBrowserDir = m_inst.root + "/other/";
    theApp.GetActiveDoc()->SetModifiedFlag();
    m_prog->capture.boxes.clear();
    m_prog->capture.answer = IDCANCEL;
    m_frame->OnCommand(ID_FILE_NEW);
    EXPECT_EQ(m_prog->capture.boxes.size(), 1u);
    EXPECT_EQ(theApp.GetActiveDoc()->GetPathName(), shaders + "/untitled.brd");
    theApp.GetActiveDoc()->SetModifiedFlag(false);
}

TEST_F(AppCommands, SavingANewDocumentAsksBeforeReplacingAnUntitledFileThere)
{
    const std::string untitled = FullPath(JoinDirAndName(CBrApp::m_docBrowserDir, "untitled.brd"), false);
    const std::string precious = "not to be lost\n";
    WriteText(untitled, precious);
    m_frame->OnCommand(ID_FILE_NEW);
    ASSERT_EQ(theApp.GetActiveDoc()->GetPathName(), untitled);
    theApp.GetActiveDoc()->SetModifiedFlag();
    {
        Dialogs dlg({""});
        m_frame->OnCommand(ID_FILE_SAVE);
        ASSERT_EQ(dlg.requests.size(), 1u) << "Save goes to Save As first";
        EXPECT_TRUE(dlg.requests[0].save);
    }
    EXPECT_EQ(brtest::ReadFile(untitled), precious);
    theApp.GetActiveDoc()->SetModifiedFlag(false);
}

// An open that fails or is cancelled leaves the current document as it was:
// floating boxes stay on the desk, the slider panels are not made anew,
// the name stays.
TEST_F(AppCommands, AnOpenThatFailsOrIsCancelledChangesNothing)
{
    // The recent list holds a file that goes away later.
    const std::string missing = m_inst.root + "/gone.brd";
    const std::string gone = m_inst.root + "/was-here.brd";
    fs::copy_file(m_inst.sample, gone);
    ASSERT_NE(theApp.OpenDocumentFile(gone), nullptr);
    ASSERT_NE(theApp.OpenDocumentFile(m_inst.sample), nullptr);
    CBrDoc* doc = theApp.GetActiveDoc();
    ASSERT_FALSE(doc->m_boxes.empty());
    doc->m_boxes.front()->m_selected = 1;
    doc->UpdateAllViews(nullptr);
    CSliderDesk* sliders = m_frame->GetSliderDesk();
    ASSERT_FALSE(sliders->m_panels.empty());
    QPointer<CSliderPanel> panel = sliders->m_panels.front();
    m_frame->OnCommand(ID_OPERATOR_FIRST);
    const std::vector<std::string> floating = guitest::FloatingOperators(m_frame);
    ASSERT_FALSE(floating.empty());
    doc->SetModifiedFlag(false);
    fs::remove(gone);
    const std::string other = m_inst.root + "/other.brd";
    fs::copy_file(m_inst.sample, other);

    const std::pair<const char*, std::function<void()>> opens[] = {
        {"File Open of a file that is gone", [&] {
             Dialogs dlg({missing});
             m_frame->OnCommand(ID_FILE_OPEN);
         }},
        {"a recent entry that is gone", [&] {
             const auto& recent = Recent();
             const auto it = std::find(recent.begin(), recent.end(), gone);
             ASSERT_NE(it, recent.end());
             m_frame->OnCommand(ID_FILE_MRU_FILE1 + static_cast<int>(it - recent.begin()));
         }},
        {"loadbrnd of a missing file", [&] { theApp.DoAction("form", "loadbrnd", missing); }},
        {"a missing render-history snapshot", [&] { theApp.OpenHistoryEntry("sample", 99); }},
        {"Cancel at the save-changes question", [&] {
             theApp.GetActiveDoc()->SetModifiedFlag();
             m_prog->capture.answer = IDCANCEL;
             Dialogs dlg({other});
             m_frame->OnCommand(ID_FILE_OPEN);
             m_prog->capture.answer = IDNO;
         }},
    };
    for (const auto& [what, open] : opens) {
        SCOPED_TRACE(what);
        m_prog->capture.boxes.clear();
        open();
        EXPECT_EQ(m_prog->capture.boxes.size(), 1u) << "one message: the failure or the question";
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(theApp.GetActiveDoc(), doc);
        EXPECT_EQ(doc->GetPathName(), m_inst.sample);
        EXPECT_EQ(guitest::FloatingOperators(m_frame), floating);
        EXPECT_FALSE(panel.isNull()) << "the slider panels were made anew";
        EXPECT_FALSE(sliders->m_panels.empty());
    }
    doc->SetModifiedFlag(false);
}

TEST_F(AppCommands, DebugModeAndSoundEffectsReachLaterChildren)
{
    const std::string out = m_inst.root + "/env.txt";
    const std::string rec = EnvRecorder(m_inst.root, out);
    const int quiet0 = theApp.m_quiet;
    const int debug0 = theApp.m_debugMode;
    ASSERT_EQ(debug0, 0);
    ASSERT_EQ(quiet0, 0);
    EXPECT_TRUE(m_frame->FindAction(ID_OPTIONS_SOUND_EFFECTS) != nullptr);
    struct Step {
        int command;
        bool debugChecked, soundChecked;
        const char* seen;
    };
    const Step steps[] = {
        {ID_OPTIONS_DEBUG_MODE, true, true, "1 "},    {ID_OPTIONS_DEBUG_MODE, false, true, "0 "},
        {ID_OPTIONS_SOUND_EFFECTS, false, false, "0 1"}, {ID_OPTIONS_SOUND_EFFECTS, false, true, "0 0"},
    };
    std::string expected;
    for (const Step& s : steps) {
        m_frame->OnCommand(s.command);
        EXPECT_EQ(m_frame->OnUpdateCommand(ID_OPTIONS_DEBUG_MODE).checked, s.debugChecked);
        EXPECT_EQ(m_frame->OnUpdateCommand(ID_OPTIONS_SOUND_EFFECTS).checked, s.soundChecked);
        ASSERT_TRUE(theApp.RunCommand(rec, true, SW_HIDE));
        expected += std::string(s.seen) + "\n";
    }
    // The first two lines were written before Sound Effects was touched, so
    // BRND_QUIET is whatever the test started with (unset here).
    EXPECT_EQ(brtest::ReadFile(out), expected);
    m_frame->UpdateCommandUi();
    EXPECT_TRUE(m_frame->FindAction(ID_OPTIONS_SOUND_EFFECTS)->isChecked());
    EXPECT_FALSE(m_frame->FindAction(ID_OPTIONS_DEBUG_MODE)->isChecked());
}

TEST_F(AppCommands, MergeWarnsOnceFreezesAndHandsTheBoxesToTheDesk)
{
    std::vector<std::size_t> merged;
    brtest::ScopedHook<MergeBoxesFn> hook(SetMergeBoxesHook, [&](std::list<COpBox*>& boxes) { merged.push_back(boxes.size()); });
    CSliderDesk* desk = m_frame->GetSliderDesk();
    ASSERT_NE(desk, nullptr);
    ASSERT_FALSE(desk->m_frozen);
    const std::string folder = CBrApp::m_docBrowserDir;

    // A file that cannot be opened: alert and Log, no warning, no freeze.
    const std::string missing = m_inst.root + "/gone/missing.brd";
    {
        Dialogs dlg({missing});
        m_prog->capture.boxes.clear();
        theApp.ClearAlert();
        m_frame->OnCommand(ID_FILE_MERGE);
        ASSERT_EQ(dlg.requests.size(), 1u);
        const FileDialogRequest& r = dlg.requests[0];
        EXPECT_EQ(r.title, "Merge");
        EXPECT_EQ(r.initialDir, folder);
        EXPECT_EQ(r.filters, kDocFilters);
        EXPECT_EQ(r.defaultExt, ".brd");
        EXPECT_TRUE(r.mustExist);
    }
    EXPECT_EQ(theApp.GetAlertText(), "unable to open " + missing + " for reading");
    EXPECT_NE(LogText().find("unable to open " + missing + " for reading"), std::string::npos) << LogText();
    EXPECT_TRUE(m_prog->capture.boxes.empty());
    EXPECT_FALSE(desk->m_frozen);
    EXPECT_TRUE(merged.empty());
    theApp.ClearAlert();

    // A file without a desk section: the warning once, frozen, nothing merged.
    const std::string nodesk = WriteText(m_inst.root + "/nodesk.brd", "brnd-version 1.0.0.1\n");
    {
        Dialogs dlg({nodesk});
        m_frame->OnCommand(ID_FILE_MERGE);
    }
    ASSERT_EQ(m_prog->capture.boxes.size(), 1u);
    EXPECT_EQ(m_prog->capture.boxes[0].text, "Freezing slider desk to prevent mass slider creation");
    EXPECT_EQ(m_prog->capture.boxes[0].caption, "Warning");
    EXPECT_EQ(m_prog->capture.boxes[0].buttons, MB_OK);
    EXPECT_TRUE(desk->m_frozen);
    EXPECT_TRUE(merged.empty());

    // A real document with the desk frozen: no warning, its boxes go over.
    m_prog->capture.boxes.clear();
    CBrDoc sample;
    {
        CArchive ar;
        ASSERT_TRUE(ar.OpenRead(m_inst.sample));
        ASSERT_TRUE(sample.ReadOpDeskOnly(ar));
    }
    ASSERT_FALSE(sample.m_boxes.empty());
    {
        Dialogs dlg({m_inst.sample});
        m_frame->OnCommand(ID_FILE_MERGE);
    }
    EXPECT_TRUE(m_prog->capture.boxes.empty());
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0], sample.m_boxes.size());
    EXPECT_EQ(CBrApp::m_docBrowserDir, folder) << "Merge leaves the document folder alone";
}

TEST_F(AppCommands, MergedBoxesFloatKeepTheirConnectionsAndDropOnAClick)
{
    // The sample merged into the sample: its boxes float over the desk with
    // their connections among themselves, and a click drops them.
    ASSERT_TRUE(theApp.OpenDocumentFile(m_inst.sample));
    CBrDoc* doc = theApp.GetActiveDoc();
    ASSERT_NE(doc, nullptr);
    const std::size_t before = doc->m_boxes.size();
    ASSERT_GT(before, 1u);
    COpDesk* desk = m_frame->GetOpDesk();
    ASSERT_NE(desk, nullptr);
    {
        Dialogs dlg({m_inst.sample});
        m_frame->OnCommand(ID_FILE_MERGE);
    }
    ASSERT_EQ(desk->m_floatingBoxes.size(), before);
    std::set<COpBox*> floating(desk->m_floatingBoxes.begin(), desk->m_floatingBoxes.end());
    std::size_t links = 0;
    for (COpBox* box : desk->m_floatingBoxes)
        for (COpButton* in : box->m_inputs)
            for (COpButton* out : in->m_connections) {
                EXPECT_TRUE(floating.count(out->m_box)) << "a merged box is joined to a box of the desk";
                ++links;
            }
    EXPECT_GT(links, 0u);
    EXPECT_EQ(doc->m_boxes.size(), before);

    const int x = desk->ClientWidth() / 2, y = desk->ClientHeight() / 2;
    desk->OnMouseMove(0, x, y);
    desk->OnLButtonDown(MK_LBUTTON, x, y);
    desk->OnLButtonUp(0, x, y);
    EXPECT_TRUE(desk->m_floatingBoxes.empty());
    EXPECT_EQ(doc->m_boxes.size(), 2 * before);
}

// The program on the shipped library with its marble sample and a small
// render.
class ShippedAppCommands : public guitest::ShippedProgramTest {
protected:
    bool Enabled(int id)
    {
        m_frame->UpdateCommandUi();
        QAction* a = m_frame->FindAction(id);
        return a && a->isEnabled();
    }
};

TEST_F(ShippedAppCommands, ExitAndRunScriptAreGreyWhileARenderRuns)
{
    BigRender();
    EXPECT_TRUE(Enabled(ID_APP_EXIT));
    EXPECT_TRUE(Enabled(ID_FILE_RUN_SCRIPT));
    EXPECT_FALSE(Enabled(ID_FILE_HALT_SCRIPT));
    m_frame->OnCommand(ID_RENDER_IT);
    ASSERT_TRUE(theApp.IsJobRunning());
    EXPECT_FALSE(Enabled(ID_APP_EXIT));
    EXPECT_FALSE(Enabled(ID_FILE_RUN_SCRIPT));
    m_frame->OnCommand(ID_STOP_RENDER);
    ASSERT_TRUE(WaitFor([] { return !theApp.IsJobRunning(); }, 30000));
    EXPECT_TRUE(Enabled(ID_APP_EXIT));
    EXPECT_TRUE(Enabled(ID_FILE_RUN_SCRIPT));
}

TEST_F(ShippedAppCommands, RunScriptRemembersItsFolderAndHaltStopsTheWait)
{
    const std::string scripts = m_scratch.root + "/scripts";
    const std::string out = m_scratch.root + "/ran.txt";
    const std::string quick = WriteText(scripts + "/quick.brx", "form system " + EnvRecorder(m_scratch.root, out) + "\n");
    const std::string folder0 = CBrApp::m_scriptBrowserDir;
    {
        Dialogs dlg({quick});
        m_frame->OnCommand(ID_FILE_RUN_SCRIPT);
        ASSERT_EQ(dlg.requests.size(), 1u);
        const FileDialogRequest& r = dlg.requests[0];
        EXPECT_EQ(r.title, "Select");
        EXPECT_EQ(r.defaultExt, ".brx");
        EXPECT_EQ(r.filters, (Filters{{"Brindle Script (*.brx)", "*.brx"}, {"All Files (*.*)", "*"}}));
        EXPECT_EQ(r.initialDir, folder0);
        EXPECT_TRUE(r.mustExist);
    }
    EXPECT_TRUE(fs::exists(out)) << "the script ran before the command returned";
    EXPECT_EQ(CBrApp::m_scriptBrowserDir, scripts + "/");

    // A script waiting for a render: Halt Script is on, Run Script and Exit
    // are off, a second Run Script only alerts; Halt ends the wait.
    BigRender();
    fs::remove(out);
    const std::string slow =
        WriteText(scripts + "/slow.brx", "form render render\nform system " + EnvRecorder(m_scratch.root, out) + "\n");
    bool haltOn = false, runOff = false, exitOff = false;
    std::string secondAlert;
    std::size_t secondDialogs = 99;
    Dialogs dlg({slow, slow});
    When([] { return theApp.IsScriptRunning() && theApp.IsJobRunning(); },
         [&] {
             haltOn = Enabled(ID_FILE_HALT_SCRIPT);
             runOff = !Enabled(ID_FILE_RUN_SCRIPT);
             exitOff = !Enabled(ID_APP_EXIT);
             theApp.ClearAlert();
             m_frame->OnCommand(ID_FILE_RUN_SCRIPT);
             secondAlert = theApp.GetAlertText();
             secondDialogs = dlg.requests.size();
             theApp.ClearAlert();
             m_frame->OnCommand(ID_FILE_HALT_SCRIPT);
         });
    m_frame->OnCommand(ID_FILE_RUN_SCRIPT);
    ASSERT_EQ(dlg.requests.size(), 1u);
    EXPECT_EQ(dlg.requests[0].initialDir, scripts + "/");
    EXPECT_TRUE(haltOn);
    EXPECT_TRUE(runOff);
    EXPECT_TRUE(exitOff);
    EXPECT_EQ(secondAlert, "script already running");
    EXPECT_EQ(secondDialogs, 1u) << "no dialog for the refused second script";
    EXPECT_FALSE(theApp.IsScriptRunning());
    EXPECT_FALSE(fs::exists(out)) << "nothing ran after the halt";
}

TEST_F(ShippedAppCommands, HistorySnapshotOpensWithoutTouchingTheRecentList)
{
    m_frame->OnCommand(ID_RENDER_IT);
    ASSERT_TRUE(WaitFor([] { return !theApp.IsJobRunning(); }, 30000));
    const std::string snapshot = theApp.GetWorkDir() + "/1/marble.brd";
    ASSERT_TRUE(fs::exists(snapshot));
    const std::vector<std::string> recentBefore = CDocManager::Instance().GetRecentFiles();

    CBrDoc* doc = theApp.OpenHistoryEntry("marble", 1);
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(Opened(LogText(), snapshot)) << LogText();
    EXPECT_EQ(CDocManager::Instance().GetRecentFiles(), recentBefore);
    EXPECT_EQ(doc->GetPathName(), FullPath(JoinDirAndName(CBrApp::m_docBrowserDir, "marble.brd"), false));
    EXPECT_EQ(theApp.m_noMru, 0);

    // A snapshot that is not there: no log line, the document keeps its path.
    const std::string logBefore = LogText();
    m_prog->capture.boxes.clear();
    EXPECT_EQ(theApp.OpenHistoryEntry("marble", 99), nullptr);
    EXPECT_EQ(LogText().find("opened", logBefore.size() > 10 ? logBefore.size() - 10 : 0), std::string::npos);
    EXPECT_EQ(theApp.GetActiveDoc()->GetPathName(), FullPath(JoinDirAndName(CBrApp::m_docBrowserDir, "marble.brd"), false));
    EXPECT_EQ(CDocManager::Instance().GetRecentFiles(), recentBefore);
    EXPECT_EQ(theApp.m_noMru, 0);
}

} // namespace
