#include "platform/document.h"

#include <algorithm>
#include <cstdio>

#include "platform/archive.h"
#include "platform/failnote.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/strutil.h"

const char* const CDocument::kCaption = "Brindle";

static SaveAsDialogFn& SaveAsHook()
{
    static SaveAsDialogFn fn;
    return fn;
}

static RecentFileFn& RecentHook()
{
    static RecentFileFn fn;
    return fn;
}

SaveAsDialogFn SetSaveAsDialogHook(SaveAsDialogFn fn)
{
    SaveAsDialogFn old = SaveAsHook();
    SaveAsHook() = std::move(fn);
    return old;
}

RecentFileFn SetRecentFileHook(RecentFileFn fn)
{
    RecentFileFn old = RecentHook();
    RecentHook() = std::move(fn);
    return old;
}

void CDocument::SetPathName(const std::string& path, bool addToRecent)
{
    // A document is known by its full path, whatever the current folder is
    // later on.
    m_pathName = FullPath(ToSlashes(path), false);
    std::size_t slash = m_pathName.rfind('/');
    m_title = slash == std::string::npos ? m_pathName : m_pathName.substr(slash + 1);
    if (addToRecent && !m_pathName.empty() && RecentHook())
        RecentHook()(m_pathName);
}

bool CDocument::OnNewDocument()
{
    DeleteContents();
    m_pathName.clear();
    m_ownedPath.clear();
    m_title = "Untitled";
    m_loadFailed = false;
    m_loadIncomplete = false;
    SetModifiedFlag(false);
    return true;
}

bool CDocument::OnOpenDocument(const std::string& path)
{
    CArchive ar;
    if (!ar.OpenRead(path)) {
        BrMessageBox(StrFormat("Unable to open the document %s.", path.c_str()), kCaption, MB_ICONWARNING);
        return false;
    }
    DeleteContents();
    m_loadFailed = false;
    // An empty file is an empty document: the reader does not run.
    if (!ar.Data().empty())
        Serialize(ar);
    SetModifiedFlag(false);
    m_loadIncomplete = m_loadFailed;
    m_loadFailed = false;
    m_ownedPath = m_loadIncomplete ? std::string() : ToSlashes(path);
    SetPathName(path, true);
    return true;
}

void CDocument::SayUnableToSave(const std::string& path)
{
    BrMessageBox(StrFormat("Unable to save the document %s.", path.c_str()), kCaption, MB_ICONWARNING);
}

bool CDocument::OnSaveDocument(const std::string& path)
{
    CArchive ar;
    ar.OpenWrite(path, true);
    Serialize(ar);
    if (!ar.Close()) {
        SayUnableToSave(path);
        ReportSystemReason(ar.GetError());
        return false;
    }
    SetModifiedFlag(false);
    return true;
}

void CDocument::ReportSystemReason(const std::string& reason)
{
    std::fprintf(stderr, "%s\n", reason.c_str());
}

bool CDocument::DoSave(const std::string& path, bool replace)
{
    std::string target = path;
    // A save that fails on its way (no memory for the file dialog, or for
    // the text) fails as a save fails; the document stays as it was.
    const std::string shown = !path.empty() ? path : m_pathName.empty() ? m_title : m_pathName;
    FailureNote note([shown] { SayUnableToSave(shown); });
    if (target.empty()) {
        target = m_pathName.empty() ? m_title : m_pathName;
        if (!SaveAsHook() || !SaveAsHook()(*this, target) || target.empty())
            return false;
    }
    if (!OnSaveDocument(target))
        return false;
    // The document now lives in the file it was written to; a copy saved
    // elsewhere changes nothing about its own file.
    if (replace || ToSlashes(target) == m_pathName) {
        m_ownedPath = ToSlashes(target);
        m_loadIncomplete = false;
    }
    if (replace)
        SetPathName(target, true);
    return true;
}

bool CDocument::PathNeedsChoice() const
{
    if (m_pathName.empty() || m_loadIncomplete)
        return true;
    // A file that this document never read or wrote is not overwritten
    // without the user choosing it.
    return m_pathName != m_ownedPath && FileExists(m_pathName);
}

bool CDocument::DoFileSave()
{
    if (PathNeedsChoice())
        return DoSave(std::string(), true);
    return DoSave(m_pathName, true);
}

bool CDocument::SaveModified()
{
    if (!IsModified())
        return true;
    const std::string& name = m_pathName.empty() ? m_title : m_pathName;
    int answer = BrMessageBox(StrFormat("Save changes to %s?", name.c_str()), kCaption, MB_ICONWARNING, MB_YESNOCANCEL);
    if (answer == IDCANCEL)
        return false;
    if (answer == IDYES)
        return DoFileSave();
    return true;
}

void CDocument::AddView(CDocView* view)
{
    if (view && std::find(m_views.begin(), m_views.end(), view) == m_views.end())
        m_views.push_back(view);
}

void CDocument::RemoveView(CDocView* view)
{
    m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end());
}

void CDocument::UpdateAllViews(CDocView* sender, long hint, void* hintObject)
{
    // A view may leave the list while it is told; walk a copy.
    std::vector<CDocView*> views = m_views;
    for (CDocView* v : views) {
        if (v != sender && std::find(m_views.begin(), m_views.end(), v) != m_views.end())
            v->OnUpdate(sender, hint, hintObject);
    }
}
