// The application's own commands: the documents (New, Open, Merge, the
// logged opening, render-history snapshots, the recent-file list), the
// scripts, the two options that reach the child programs, and About.
#include "mainwnd/appcommands.h"

#include <QApplication>

#include "app/brapp.h"
#include "app/clocktime.h"
#include "args/sliderdesk.h"
#include "document/doc.h"
#include "mainwnd/about.h"
#include "mainwnd/mainfrm.h"
#include "platform/archive.h"
#include "platform/env.h"
#include "platform/gui/docmanager.h"
#include "platform/gui/framework.h"
#include "platform/msgbox.h"
#include "platform/paths.h"

namespace {

MergeBoxesFn& MergeBoxesHook()
{
    static MergeBoxesFn hook;
    return hook;
}

// The Open and Merge choosers: an existing document from the document folder.
FileDialogRequest DocumentRequest(const char* title)
{
    FileDialogRequest req;
    req.title = title;
    req.defaultExt = ".brd";
    req.filters = {{"Brindle Documents (*.brd)", "*.brd"}, {"All Files (*.*)", "*"}};
    req.initialDir = CBrApp::m_docBrowserDir;
    req.mustExist = true;
    return req;
}

} // namespace

MergeBoxesFn SetMergeBoxesHook(MergeBoxesFn fn)
{
    MergeBoxesFn old = std::move(MergeBoxesHook());
    MergeBoxesHook() = std::move(fn);
    return old;
}

// ---- The table ----

bool CBrApp::OnCmdMsg(int id)
{
    switch (id) {
    case ID_APP_ABOUT: OnAppAbout(); return true;
    case ID_FILE_NEW: OnFileNew(); return true;
    case ID_FILE_OPEN: OnFileOpen(); return true;
    case ID_FILE_MERGE: OnFileMerge(); return true;
    case ID_FILE_RUN_SCRIPT: OnFileRunScript(); return true;
    case ID_FILE_HALT_SCRIPT: OnFileHaltScript(); return true;
    case ID_OPTIONS_DEBUG_MODE: OnOptionsDebugMode(); return true;
    case ID_OPTIONS_SOUND_EFFECTS: OnOptionsSoundEffects(); return true;
    default: return false;
    }
}

bool CBrApp::OnUpdateCmdUi(int id, CmdUiState& state)
{
    switch (id) {
    case ID_APP_EXIT: OnUpdateNotBusy(state); return true;
    case ID_FILE_HALT_SCRIPT: OnUpdateFileHaltScript(state); return true;
    case ID_FILE_RUN_SCRIPT: OnUpdateNotBusy(state); return true;
    case ID_OPTIONS_DEBUG_MODE: OnUpdateOptionsDebugMode(state); return true;
    case ID_OPTIONS_SOUND_EFFECTS: OnUpdateOptionsSoundEffects(state); return true;
    default: return false;
    }
}

// ---- Documents ----

void CBrApp::OnFileNew()
{
    CDocManager& dm = CDocManager::Instance();
    if (!dm.FileNew())
        return; // cancelled: the document keeps its path
    // The recent-file list holds only files that exist: the new document's
    // name enters it when the document is first saved.
    if (CDocument* doc = dm.GetDocument())
        doc->SetPathName(JoinDirAndName(m_docBrowserDir, "untitled.brd"), false);
    if (CMainFrame* f = GetMainFrame())
        f->OnDocumentChanged();
}

void CBrApp::OnFileOpen()
{
    FileDialogRequest req = DocumentRequest("Open");
    req.filterIndex = m_openFilterIndex;
    FileDialogResult res = BrFileDialog(req);
    m_openFilterIndex = res.filterIndex;
    if (!res.ok)
        return;
    m_docBrowserDir = GetPathDir(res.path);
    OpenDocumentFile(res.path);
}

void CBrApp::OnFileMerge()
{
    FileDialogRequest req = DocumentRequest("Merge");
    FileDialogResult res = BrFileDialog(req);
    if (!res.ok)
        return;

    CArchive ar;
    if (!ar.OpenRead(res.path)) {
        Alert("unable to open %s for reading", res.path.c_str());
        LogLine("unable to open %s for reading", res.path.c_str());
        return;
    }

    // Without the freeze every merged box would get slider panels at once.
    CMainFrame* frame = GetMainFrame();
    if (CSliderDesk* desk = frame ? frame->GetSliderDesk() : nullptr; desk && !desk->m_frozen) {
        BrMessageBox("Freezing slider desk to prevent mass slider creation", "Warning", MB_ICONNONE, MB_OK, true);
        desk->SetFreeze(1);
    }

    // A scratch document reads the desk; whatever the desk does not take
    // over goes with it.
    CBrDoc scratch;
    if (scratch.ReadOpDeskOnly(ar) && MergeBoxesHook())
        MergeBoxesHook()(scratch.m_boxes);
}

CBrDoc* CBrApp::OpenDocumentFile(const std::string& path)
{
    auto* doc = static_cast<CBrDoc*>(CDocManager::Instance().OpenDocumentFile(path));
    // A document that did not open leaves the current one as it was (its
    // floating boxes, selections and editors); only its name may have
    // changed, when the save-changes question saved it under a new one.
    if (CMainFrame* f = GetMainFrame()) {
        if (doc)
            f->OnDocumentChanged();
        else
            UpdateTitle();
    }
    if (doc)
        LogLine("opened %s at %s", doc->GetPathName().c_str(), ClockTimeNow().c_str());
    return doc;
}

void CBrApp::AddToRecentFileList(const std::string& path)
{
    if (m_noMru)
        return;
    CDocManager::Instance().AddToRecentFileList(path);
}

CBrDoc* CBrApp::OpenHistoryEntry(const std::string& name, int number)
{
    std::string path = JoinDirAndName(JoinDirAndName(m_workDir, std::to_string(number)), name + ".brd");
    m_noMru = 1;
    CBrDoc* doc = OpenDocumentFile(path);
    if (doc) {
        // A later Save goes to the document folder, not into the work
        // directory (and asks first when a file stands there).
        doc->SetPathName(JoinDirAndName(m_docBrowserDir, name + ".brd"), false);
        if (GetMainFrame())
            UpdateTitle();
    }
    m_noMru = 0;
    return doc;
}

// ---- Scripts ----

void CBrApp::OnFileRunScript()
{
    if (IsScriptRunning()) {
        Alert("script already running");
        return;
    }
    FileDialogRequest req;
    req.title = "Select";
    req.defaultExt = ".brx";
    req.filters = {{"Brindle Script (*.brx)", "*.brx"}, {"All Files (*.*)", "*"}};
    req.initialDir = m_scriptBrowserDir;
    req.mustExist = true;
    FileDialogResult res = BrFileDialog(req);
    if (!res.ok)
        return;
    m_scriptBrowserDir = GetPathDir(res.path);
    RunScript(res.path);
}

void CBrApp::OnFileHaltScript()
{
    HaltScript();
}

// ---- Options for the child programs ----

void CBrApp::OnOptionsDebugMode()
{
    m_debugMode = !m_debugMode;
    ProcessEnv().Set("BRND_DEBUG", m_debugMode ? "1" : "0");
}

void CBrApp::OnOptionsSoundEffects()
{
    m_quiet = !m_quiet;
    ProcessEnv().Set("BRND_QUIET", m_quiet ? "1" : "0");
}

// ---- Update handlers ----

void CBrApp::OnUpdateNotBusy(CmdUiState& state)
{
    state.enabled = !IsScriptRunning() && !IsJobRunning();
}

void CBrApp::OnUpdateFileHaltScript(CmdUiState& state)
{
    state.enabled = IsScriptRunning();
}

void CBrApp::OnUpdateOptionsDebugMode(CmdUiState& state)
{
    state.checked = m_debugMode != 0;
}

void CBrApp::OnUpdateOptionsSoundEffects(CmdUiState& state)
{
    state.checked = m_quiet == 0;
}

// ---- About ----

void CBrApp::OnAppAbout()
{
    CAboutDlg dlg("Brindle for Linux\nVersion " + GetShortVersion(), GetMainFrame());
    dlg.exec();
}
