// The single-document manager's steps around a document: opening, saving
// beside and renaming, the save-changes question, a path the user never
// chose, and the renderer library a document names.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iterator>

#include <filesystem>
#include <string>
#include <vector>

#include "opmodel/opmenu.h"
#include "platform/env.h"
#include "platform/strutil.h"
#include "tests/document/doc_util.h"

namespace {

using doctest::DocTest;
namespace fs = std::filesystem;

// Answers Save As with a fixed path (or cancels when empty) and counts.
struct SaveAsAnswer {
    explicit SaveAsAnswer(std::string path) : answer(std::move(path))
    {
        old = SetSaveAsDialogHook([this](CDocument&, std::string& p) {
            proposals.push_back(p);
            if (answer.empty())
                return false;
            p = answer;
            return true;
        });
    }
    ~SaveAsAnswer() { SetSaveAsDialogHook(old); }
    std::string answer;
    std::vector<std::string> proposals;
    SaveAsDialogFn old;
};

TEST_F(DocTest, SaveWritesBesideAndRenamesOver)
{
    brtest::Capture cap;
    CBrDoc doc;
    doc.m_boxes.push_back(NewBox("noise", 1));
    std::string path = m_tmp.File("a.brd");
    ASSERT_TRUE(doc.DoSave(path));
    std::string first = brtest::ReadFile(path);
    EXPECT_NE(first.find("filename noise"), std::string::npos);
    // Nothing is left beside the file.
    int files = 0;
    for (const auto& e : fs::directory_iterator(m_tmp.Path()))
        if (e.is_regular_file())
            ++files;
    EXPECT_EQ(files, 1);

    // A save that cannot be written leaves the old file alone and says so.
    cap.log.clear();
    EXPECT_FALSE(doc.DoSave(m_tmp.File("missing/dir/a.brd")));
    ASSERT_EQ(cap.boxes.size(), 1u);
    EXPECT_NE(cap.boxes[0].text.find("missing/dir/a.brd"), std::string::npos);
    // The system's reason follows in the Log, for the first name missing.
    EXPECT_EQ(cap.log, m_tmp.File("missing") + ": No such file or directory\r\n");
    EXPECT_EQ(doc.GetPathName(), path);
    EXPECT_EQ(brtest::ReadFile(path), first);
}

// Save As through links: another user's link in a sticky shared folder is
// never written through (the save fails, the box names the path, the Log
// says why, the file it points at is unchanged); our own link in our
// folder and in the sticky folder is followed and stays a link; a hard link
// planted at the name hands on no mode.
TEST_F(DocTest, SaveAsNeverWritesThroughALinkAnotherUserPlanted)
{
    brtest::UmaskScope mask(022);
    CBrDoc doc;
    doc.m_boxes.push_back(NewBox("noise", 1));
    const std::string priv = m_tmp.File("private");
    ASSERT_EQ(::mkdir(priv.c_str(), 0700), 0);
    const std::string notes = m_tmp.Write("private/notes", "my private notes\n");
    const std::string shared = m_tmp.File("shared");
    ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    auto saveAs = [&doc](const std::string& path) {
        SaveAsAnswer choose(path);
        return doc.DoSave(std::string());
    };
    auto isLink = [](const std::string& path) { return fs::is_symlink(fs::symlink_status(path)); };

    if (::geteuid() == 0) {
        const std::string planted = shared + "/doc.brd";
        ASSERT_TRUE(brtest::AsOtherUser([&] { return ::symlink(notes.c_str(), planted.c_str()) == 0; }));
        brtest::Capture cap;
        EXPECT_FALSE(saveAs(planted));
        ASSERT_EQ(cap.boxes.size(), 1u);
        EXPECT_EQ(cap.boxes[0].text, "Unable to save the document " + planted + ".");
        EXPECT_EQ(cap.log, planted + ": a link another user owns or can replace; not written through\r\n");
        EXPECT_EQ(brtest::ReadFile(notes), "my private notes\n");
        EXPECT_TRUE(isLink(planted));
        EXPECT_TRUE(doc.GetPathName().empty());
    }

    // Our own links: in our folder to a document elsewhere, and in the
    // shared folder.
    const std::string real = m_tmp.Write("elsewhere/real.brd", "old");
    const std::string inOurs = m_tmp.File("ours.brd");
    const std::string inShared = shared + "/mine.brd";
    for (const std::string& link : {inOurs, inShared}) {
        ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
        brtest::Capture cap;
        ASSERT_TRUE(saveAs(link)) << cap.log;
        EXPECT_TRUE(isLink(link));
        EXPECT_NE(brtest::ReadFile(real).find("filename noise"), std::string::npos);
        std::remove(real.c_str());
        EXPECT_EQ(doc.GetPathName(), link);
    }

    // A second name of a loose file of ours (as root: one another user
    // made) at the document's name.
    const std::string loose = m_tmp.Write("loose", "loose");
    ASSERT_EQ(::chmod(loose.c_str(), 0666), 0);
    const std::string hard = shared + "/hard.brd";
    if (::geteuid() == 0)
        ASSERT_TRUE(brtest::AsOtherUser([&] { return ::link(loose.c_str(), hard.c_str()) == 0; }));
    else
        ASSERT_EQ(::link(loose.c_str(), hard.c_str()), 0);
    brtest::Capture cap;
    ASSERT_TRUE(saveAs(hard)) << cap.log;
    struct stat st {};
    ASSERT_EQ(::stat(hard.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_EQ(brtest::ReadFile(loose), "loose");
    if (::geteuid() == 0)
        EXPECT_TRUE(brtest::AsOtherUser([&] { return ::open(hard.c_str(), O_WRONLY) < 0 && errno == EACCES; }));
}

// A save to a path that ends in "/" (over a file, a folder or nothing) or
// names a folder is refused with that reason, and nothing is made or
// replaced.
TEST_F(DocTest, SaveToAPathThatNamesAFolderIsRefused)
{
    CBrDoc doc;
    doc.m_boxes.push_back(NewBox("noise", 1));
    const std::string file = m_tmp.Write("out/file.brd", "old file");
    const std::string folder = m_tmp.File("out/folder");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    for (const std::string& path : {file + "/", folder + "/", m_tmp.File("out/newname/"), folder}) {
        brtest::Capture cap;
        EXPECT_FALSE(doc.DoSave(path)) << path;
        ASSERT_EQ(cap.boxes.size(), 1u);
        EXPECT_EQ(cap.boxes[0].text, "Unable to save the document " + path + ".");
        EXPECT_EQ(cap.log, path + ": names a folder, not a file\r\n");
        EXPECT_EQ(brtest::ReadFile(file), "old file");
        EXPECT_TRUE(fs::is_empty(folder));
        EXPECT_EQ(std::distance(fs::directory_iterator(m_tmp.File("out")), fs::directory_iterator()), 2);
    }
}

TEST_F(DocTest, OpeningAFileThatCannotBeReadKeepsTheDocument)
{
    brtest::Capture cap;
    CBrDoc doc;
    doc.m_boxes.push_back(NewBox("noise", 1));
    doc.SetPathName(m_tmp.File("kept.brd"), false);
    EXPECT_FALSE(doc.OnOpenDocument(m_tmp.File("absent.brd")));
    EXPECT_EQ(doc.m_boxes.size(), 1u);
    EXPECT_EQ(doc.GetPathName(), m_tmp.File("kept.brd"));
    ASSERT_EQ(cap.boxes.size(), 1u);

    // An empty file opens as a cleared document.
    EXPECT_TRUE(doc.OnOpenDocument(m_tmp.Write("empty.brd", "")));
    EXPECT_TRUE(doc.m_boxes.empty());
    EXPECT_FALSE(doc.IsLoadIncomplete());
}

TEST_F(DocTest, SaveNeverOverwritesAFileTheUserDidNotChoose)
{
    brtest::Capture cap;
    // File New names the document after the document folder; a file of
    // that name is already there.
    std::string untitled = m_tmp.Write("untitled.brd", "someone else's file\n");
    CBrDoc doc;
    doc.OnNewDocument();
    doc.SetPathName(untitled);
    doc.SetModifiedFlag();
    {
        SaveAsAnswer cancel("");
        EXPECT_FALSE(doc.DoFileSave());
        ASSERT_EQ(cancel.proposals.size(), 1u);
        EXPECT_EQ(cancel.proposals[0], untitled);
    }
    EXPECT_EQ(brtest::ReadFile(untitled), "someone else's file\n");
    EXPECT_TRUE(doc.IsModified());

    // Chosen in the dialog, it is written; after that Save asks no more.
    {
        SaveAsAnswer choose(untitled);
        EXPECT_TRUE(doc.DoFileSave());
        EXPECT_EQ(choose.proposals.size(), 1u);
        EXPECT_NE(brtest::ReadFile(untitled).find("opdesk"), std::string::npos);
        doc.SetModifiedFlag();
        EXPECT_TRUE(doc.DoFileSave());
        EXPECT_EQ(choose.proposals.size(), 1u);
    }

    // Where no file is in the way, the proposed path is simply used.
    CBrDoc fresh;
    fresh.OnNewDocument();
    fresh.SetPathName(m_tmp.File("new.brd"));
    {
        SaveAsAnswer cancel("");
        EXPECT_TRUE(fresh.DoFileSave());
        EXPECT_TRUE(cancel.proposals.empty());
    }
    // A document opened from a file saves back to it without asking.
    CBrDoc opened;
    ASSERT_TRUE(opened.OnOpenDocument(m_tmp.File("new.brd")));
    {
        SaveAsAnswer cancel("");
        EXPECT_TRUE(opened.DoFileSave());
        EXPECT_TRUE(cancel.proposals.empty());
    }
    // A copy saved elsewhere (Export All) does not make Save ask.
    {
        SaveAsAnswer cancel("");
        EXPECT_TRUE(opened.DoSave(m_tmp.File("copy.brd"), false));
        EXPECT_EQ(opened.GetPathName(), m_tmp.File("new.brd"));
        EXPECT_TRUE(opened.DoFileSave());
        EXPECT_TRUE(cancel.proposals.empty());
    }
    // Without a path Save asks, proposing the title.
    CBrDoc untitledDoc;
    untitledDoc.OnNewDocument();
    {
        SaveAsAnswer cancel("");
        EXPECT_FALSE(untitledDoc.DoFileSave());
        ASSERT_EQ(cancel.proposals.size(), 1u);
        EXPECT_EQ(cancel.proposals[0], "Untitled");
    }
}

TEST_F(DocTest, SaveChangesQuestion)
{
    struct Case {
        int answer;
        bool modified;
        bool goOn;
        bool written;
        std::size_t asked;
    };
    const Case cases[] = {
        {IDYES, true, true, true, 1},
        {IDNO, true, true, false, 1},
        {IDCANCEL, true, false, false, 1},
        {IDYES, false, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        brtest::Capture cap(c.answer);
        std::string path = m_tmp.File("q.brd");
        std::remove(path.c_str());
        CBrDoc doc;
        doc.SetPathName(path, false);
        doc.SetModifiedFlag(c.modified);
        EXPECT_EQ(doc.SaveModified(), c.goOn);
        ASSERT_EQ(cap.boxes.size(), c.asked);
        if (c.asked) {
            EXPECT_EQ(cap.boxes[0].text, "Save changes to " + path + "?");
            EXPECT_EQ(cap.boxes[0].buttons, MB_YESNOCANCEL);
        }
        EXPECT_EQ(brtest::Exists(path), c.written);
    }
}

TEST_F(DocTest, SaveAsMovesTheDocumentFolderAndTitle)
{
    brtest::Capture cap;
    std::vector<std::string> titles;
    theApp.m_setTitleHook = [&](const std::string& t) { titles.push_back(t); };
    CBrDoc doc;
    theApp.m_activeDocHook = [&doc] { return &doc; };
    doc.m_renderOptions["BRND_SHADER_TYPE"] = "surface";
    {
        SaveAsAnswer choose(m_tmp.File("sub/../wood.brd"));
        ::mkdir(m_tmp.File("sub").c_str(), 0700);
        EXPECT_TRUE(doc.OnFileSaveAs());
    }
    EXPECT_EQ(CBrApp::m_docBrowserDir, m_tmp.File("sub/../"));
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles.back(), "wood.brd [surface]");
    // A cancelled dialog still renews the title.
    titles.clear();
    {
        SaveAsAnswer cancel("");
        EXPECT_FALSE(doc.OnFileSaveAs());
    }
    EXPECT_EQ(titles.size(), 1u);
    theApp.m_setTitleHook = nullptr;
}

// ---- The renderer library a document names ----

class RendererTest : public DocTest {
protected:
    void SetUp() override
    {
        DocTest::SetUp();
        m_install = m_tmp.Path() + "/install";
        fs::create_directories(m_install);
        fs::copy(brtest::Fixture("document/lib"), m_install + "/lib", fs::copy_options::recursive);
        fs::copy(brtest::Fixture("document/lib"), m_install + "/lib2", fs::copy_options::recursive);
        m_evil = m_tmp.Path() + "/evil";
        fs::copy(brtest::Fixture("document/hostile/evil"), m_evil, fs::copy_options::recursive);
        brtest::ResetApp(m_install, "lib");
        CBrApp::m_workDir = m_work;
        theApp.m_menuDirs = {"menu"};
        theApp.ReloadOpMenu();
        theApp.ClearAlert();
    }
    std::string Marker() const { return m_tmp.Path() + "/MARKER"; }

    std::string m_install;
    std::string m_evil;
};

TEST_F(RendererTest, OnlyALibraryFolderOfTheInstallIsTaken)
{
    const std::string names[] = {
        "../evil", m_evil, "..\\\\evil", ".", "..", "evil", "\"../evil\"", "lib/../../evil", "",
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        theApp.ClearAlert();
        std::string doc = "brnd-renderer " + (name.empty() ? std::string("\"\"") : name) +
                          "\nopdesk { opbox { filename noise wid 1 } }\n";
        std::string path = m_tmp.Write("hostile.brd", doc);
        CBrDoc d;
        ASSERT_TRUE(d.OnOpenDocument(path));
        EXPECT_TRUE(StartsWith(theApp.GetAlertText(), path + " near line 1: unknown renderer library "))
            << theApp.GetAlertText();
        EXPECT_TRUE(d.IsLoadIncomplete());
        EXPECT_TRUE(d.m_boxes.empty());
        EXPECT_EQ(CBrApp::m_libName, "lib");
        EXPECT_EQ(CBrApp::m_libPath, m_install + "/lib");
        EXPECT_EQ(ProcessEnv().Get("BRND_LIB").value_or(""), m_install + "/lib");
        EXPECT_FALSE(brtest::Exists(Marker()));
    }
    // The hostile library's tools would have left the marker had they run.
    EXPECT_FALSE(brtest::Exists(Marker()));
}

// Only a folder holding a settings file "brnd.def" is a library: the
// install's "bin" and other folders are not.
TEST_F(RendererTest, AFolderWithoutASettingsFileIsNoLibrary)
{
    fs::create_directories(m_install + "/bin");
    brtest::WriteFile(m_install + "/bin/tool", "x");
    fs::create_directories(m_install + "/lib3");
    fs::copy(brtest::Fixture("document/lib/menu"), m_install + "/lib3/menu", fs::copy_options::recursive);
    for (const std::string name : {"bin", "lib3"}) {
        SCOPED_TRACE(name);
        theApp.ClearAlert();
        std::string path = m_tmp.Write("other.brd", "brnd-renderer " + name + "\nopdesk { opbox { filename noise wid 1 } }\n");
        CBrDoc d;
        ASSERT_TRUE(d.OnOpenDocument(path));
        EXPECT_EQ(theApp.GetAlertText(), path + " near line 1: unknown renderer library " + name);
        EXPECT_EQ(CBrApp::m_libName, "lib");
        EXPECT_FALSE(theOpMenu.FindByName("noise") == nullptr) << "the catalogue stays";
    }
}

TEST_F(RendererTest, ALibraryOfTheInstallIsSwitchedTo)
{
    // The second library has one more operator, which only its catalogue knows.
    brtest::WriteFile(m_install + "/lib2/menu/0400.extra", "output out {\n    float out\n}\n");
    std::string path =
        m_tmp.Write("other.brd", "brnd-renderer lib2\r\nopdesk { opbox { filename extra wid 1 } }\r\n");
    CBrDoc d;
    ASSERT_TRUE(d.OnOpenDocument(path));
    EXPECT_EQ(theApp.GetAlertText(), "");
    EXPECT_EQ(CBrApp::m_libName, "lib2");
    EXPECT_EQ(CBrApp::m_libPath, m_install + "/lib2");
    ASSERT_EQ(d.m_boxes.size(), 1u);
    EXPECT_EQ(d.m_boxes.front()->m_name, "extra");
    // The switch outlives the document and shows in what is written.
    d.DeleteContents();
    EXPECT_EQ(CBrApp::m_libName, "lib2");
    EXPECT_NE(Store(d).find("\r\nbrnd-renderer lib2\r\n"), std::string::npos);
}

} // namespace
