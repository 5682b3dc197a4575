#pragma once
// CDocument: the window-free half of the program's single-document manager.
// It keeps the document's path, title and modified flag, runs New, Open,
// Save and Save As around the derived class's Serialize, asks the
// save-changes question, and tells the registered views about changes.
// The window layer supplies the file dialog of Save As (SetSaveAsDialogHook)
// and the recent-file list (SetRecentFileHook).
#include <functional>
#include <string>
#include <vector>

class CArchive;
class CDocument;

// A view of a document (the desk, the slider desk): told about changes.
class CDocView {
public:
    virtual ~CDocView() = default;
    // sender: the view that caused the change, or none; hint: what changed.
    virtual void OnUpdate(CDocView* sender, long hint, void* hintObject) = 0;
};

// Asks the user for the file to save the document in. `path` holds the
// proposal on entry (the current path, or the title) and the choice on
// return. FALSE when the user cancelled.
using SaveAsDialogFn = std::function<bool(CDocument& doc, std::string& path)>;
SaveAsDialogFn SetSaveAsDialogHook(SaveAsDialogFn fn);

// Receives every path that enters the recent-file list.
using RecentFileFn = std::function<void(const std::string& path)>;
RecentFileFn SetRecentFileHook(RecentFileFn fn);

class CDocument {
public:
    CDocument() = default;
    virtual ~CDocument() = default;
    CDocument(const CDocument&) = delete;
    CDocument& operator=(const CDocument&) = delete;

    // ---- Path and title ----
    const std::string& GetPathName() const { return m_pathName; }
    // Names the document after a file; the title becomes the file name.
    // The path also enters the recent-file list when addToRecent is set.
    // A path set here is not yet known to hold this document: while a file
    // exists there that this document neither read in full nor wrote, Save
    // asks for the file as Save As does.
    virtual void SetPathName(const std::string& path, bool addToRecent = true);
    const std::string& GetTitle() const { return m_title; }
    void SetTitle(const std::string& title) { m_title = title; }

    // ---- Modified flag ----
    bool IsModified() const { return m_modified; }
    void SetModifiedFlag(bool modified = true) { m_modified = modified; }

    // ---- Contents ----
    // Clears the contents to a new document's (the derived class's defaults).
    virtual void DeleteContents() {}
    // Reads or writes the whole document.
    virtual void Serialize(CArchive& ar) {}
    // A reader calls this when the file could not be read in full; the
    // document then never goes back over that file without the user
    // choosing it again.
    void SetLoadFailed() { m_loadFailed = true; }
    // TRUE after an open that read the file only in part, until the
    // document is saved or cleared for a new document.
    bool IsLoadIncomplete() const { return m_loadIncomplete; }

    // ---- The manager's steps ----
    // File New: clears the document, no path, not modified.
    virtual bool OnNewDocument();
    // File Open: reads the file (an empty file gives a cleared document).
    // FALSE with a message when the file cannot be read; the document then
    // keeps what it held. Even a file that was read only in part opens (not
    // modified); its path is set but Save then asks for the file.
    virtual bool OnOpenDocument(const std::string& path);
    // Writes the document to a file: beside it first, then renamed over it.
    // FALSE with a message when that fails; the old file is then untouched.
    // Only DoSave makes the file the document's own.
    virtual bool OnSaveDocument(const std::string& path);
    // The message box of a save to `path` that failed.
    static void SayUnableToSave(const std::string& path);
    // Says why a save failed (the file and the system's reason), after the
    // message box; the program's document puts it in its Log.
    virtual void ReportSystemReason(const std::string& reason);
    // Save As when path is empty (asks for the file), otherwise saves to
    // the path; with replace set the document takes the new path.
    virtual bool DoSave(const std::string& path, bool replace = true);
    // The Save command: saves to the document's path, or asks first when the
    // document has no path, was read only in part, or would overwrite a file
    // that it neither read nor wrote.
    bool DoFileSave();
    // The Save As command.
    bool OnFileSaveAs() { return DoSave(std::string(), true); }
    // The save-changes question before the document is closed or replaced:
    // TRUE when the caller may go on (saved, or the user chose No).
    virtual bool SaveModified();

    // ---- Views ----
    void AddView(CDocView* view);
    void RemoveView(CDocView* view);
    const std::vector<CDocView*>& GetViews() const { return m_views; }
    // Tells every view but the sender.
    void UpdateAllViews(CDocView* sender, long hint = 0, void* hintObject = nullptr);

    // Caption of the manager's message boxes.
    static const char* const kCaption;

private:
    bool PathNeedsChoice() const;

    std::string m_pathName;
    std::string m_title;
    bool m_modified = false;
    bool m_loadFailed = false;
    bool m_loadIncomplete = false;
    // The path whose file this document last read in full or wrote.
    std::string m_ownedPath;
    std::vector<CDocView*> m_views;
};
