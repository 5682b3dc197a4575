#pragma once
// The single-document manager: one document object for the program's life,
// reused by New and Open, with the save-changes question before either, the
// Save and Save As commands, and the recent-file list of 4 paths kept in the
// profile ("Recent File List", "File1".."File4").
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/document.h"

class CDocManager {
public:
    using Factory = std::function<CDocument*()>;
    static constexpr int kRecentMax = 4;

    static CDocManager& Instance();

    // The document class; the document is made on first use.
    void SetFactory(Factory f) { m_factory = std::move(f); }
    CDocument* GetDocument();
    // The document when one has been made, without making one.
    CDocument* PeekDocument() const { return m_doc.get(); }
    // Drops the document (the main window is gone).
    void Reset();

    // File New: asks about unsaved changes, clears the document. FALSE when
    // the user cancelled (the document stays as it is).
    bool FileNew();
    // Opens a file into the document after the save-changes question; the
    // document, or none when cancelled or unreadable.
    CDocument* OpenDocumentFile(const std::string& path);
    // The save-changes question; TRUE when the caller may go on.
    bool SaveModified();

    // ---- Recent files ----
    void LoadRecentFileList();
    void SaveRecentFileList();
    void AddToRecentFileList(const std::string& path);
    void RemoveFromRecentFileList(int index);
    const std::vector<std::string>& GetRecentFiles() const { return m_recent; }
    // Told after every change of the list.
    std::function<void()> m_recentChanged;

private:
    CDocManager();
    Factory m_factory;
    std::unique_ptr<CDocument> m_doc;
    std::vector<std::string> m_recent;
};
