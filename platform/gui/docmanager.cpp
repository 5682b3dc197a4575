/*
 * Holds the program's one document, made by the factory on the first GetDocument and kept until
 * Reset; FileNew and OpenDocumentFile both ask the document's save-changes question before
 * touching it. The recent-file list is held newest first with at most kRecentMax paths, and each
 * change writes every slot to the profile and then calls m_recentChanged. The constructor routes
 * the framework's recent-file hook to AddToRecentFileList.
 */
#include "platform/gui/docmanager.h"

#include <system_error>

#include "platform/gui/framework.h"
#include "platform/paths.h"
#include "platform/strutil.h"

CDocManager& CDocManager::Instance()
{
    static CDocManager m;
    return m;
}

CDocManager::CDocManager()
{
    SetRecentFileHook([this](const std::string& p) { AddToRecentFileList(p); });
}

CDocument* CDocManager::GetDocument()
{
    if (!m_doc && m_factory)
        m_doc.reset(m_factory());
    return m_doc.get();
}

void CDocManager::Reset()
{
    m_doc.reset();
}

bool CDocManager::SaveModified()
{
    CDocument* doc = m_doc.get();
    // With no document made yet there is nothing to save, so the caller may go on.
    return !doc || doc->SaveModified();
}

bool CDocManager::FileNew()
{
    CDocument* doc = GetDocument();
    if (!doc || !doc->SaveModified())
        return false;
    return doc->OnNewDocument();
}

CDocument* CDocManager::OpenDocumentFile(const std::string& rawPath)
{
    // A document is known by its full path (title bar, recent-file list, the
    // Log), so a name given relative to the folder the program was started
    // in still names the same file from anywhere.
    std::string path = FullPath(ToSlashes(rawPath), false);
    CDocument* doc = GetDocument();
    if (!doc)
        return nullptr;
    if (!doc->SaveModified())
        return nullptr;
    if (!doc->OnOpenDocument(path))
        return nullptr;
    // The path is set only after OnOpenDocument has succeeded.
    doc->SetPathName(path, true);
    return doc;
}

void CDocManager::LoadRecentFileList()
{
    m_recent.clear();
    for (int i = 1; i <= kRecentMax; ++i) {
        std::string p = GetProfileString("Recent File List", "File" + std::to_string(i));
        if (!p.empty())
            m_recent.push_back(p);
    }
}

void CDocManager::SaveRecentFileList()
{
    for (int i = 1; i <= kRecentMax; ++i) {
        // Slots past the list's end are written empty, so a shorter list leaves nothing stale:
        // with 2 paths, File3 and File4 become empty.
        std::string p = i <= static_cast<int>(m_recent.size()) ? m_recent[i - 1] : std::string();
        WriteProfileString("Recent File List", "File" + std::to_string(i), p);
    }
    FlushProfile();
}

void CDocManager::AddToRecentFileList(const std::string& path)
{
    if (path.empty())
        return;
    // A path already listed moves to the front rather than appearing twice; a fifth distinct path
    // pushes the oldest off the end.
    for (auto it = m_recent.begin(); it != m_recent.end(); ++it) {
        if (*it == path) {
            m_recent.erase(it);
            break;
        }
    }
    m_recent.insert(m_recent.begin(), path);
    if (m_recent.size() > static_cast<std::size_t>(kRecentMax))
        m_recent.resize(kRecentMax);
    SaveRecentFileList();
    if (m_recentChanged)
        m_recentChanged();
}

void CDocManager::RemoveFromRecentFileList(int index)
{
    // An index outside the list changes nothing and saves nothing.
    if (index < 0 || index >= static_cast<int>(m_recent.size()))
        return;
    m_recent.erase(m_recent.begin() + index);
    SaveRecentFileList();
    if (m_recentChanged)
        m_recentChanged();
}
