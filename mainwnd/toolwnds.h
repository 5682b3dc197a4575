#pragma once
// The main window's smaller tool windows. Each exists with its class, title
// and placement name; their contents come with their own work.
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QToolBar>

#include "mainwnd/helpeditor.h"
#include "mainwnd/optoolbar.h"
#include "mainwnd/splash.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

class CBrDoc;

class CBoxFinder : public QDialog {
    Q_OBJECT
public:
    explicit CBoxFinder(QWidget* parent = nullptr);
    void SetListEnabled(bool on);
    // The titles of the boxes on the desk, kept sorted without regard to case.
    void AddName(const std::string& title);
    // Takes out the first title equal to this one without regard to case.
    void RemoveName(const std::string& title);
    void Reset();
    std::string GetCurrentName() const { return m_currentName; }
    const std::vector<std::string>& GetNames() const { return m_names; }

private:
    std::vector<std::string> m_names;
    std::string m_currentName;
    QListWidget* m_list = nullptr;
};

class CMenuFinder : public QDialog {
    Q_OBJECT
public:
    explicit CMenuFinder(QWidget* parent = nullptr);
    void Refill();
    void SetListEnabled(bool on);
};

class CRenderHistory : public QDialog {
    Q_OBJECT
public:
    explicit CRenderHistory(QWidget* parent = nullptr);
};

class CExportOptionsEditor : public QDialog {
    Q_OBJECT
public:
    explicit CExportOptionsEditor(QWidget* parent = nullptr);
    // Shows the paths of the new document (nothing to show yet).
    void RebasePaths() {}
};

// The status box: a strip above the status bar in which the desk, the
// slider desk and the operator toolbar show help texts and warnings. Its one
// read-only text (control 1012) fills it; it takes no mouse or keyboard
// input and never takes the focus.
class CStatusBox : public QWidget {
    Q_OBJECT
public:
    explicit CStatusBox(QWidget* parent = nullptr);
    // Builds the strip (template 150): bold 11-pixel text on the colour of
    // "status.backgroundcolor". TRUE on success.
    bool Create(QWidget* parent);
    // Shows a text (CR LF as line breaks); the empty text clears the box.
    // The text is replaced only when it differs byte for byte from the
    // shown one; nothing happens before Create.
    void SetText(const std::string& text);
    const std::string& GetText() const { return m_text; }
    QPlainTextEdit* GetEdit() const { return m_edit; }
    // How many times the shown text was replaced.
    int GetRewriteCount() const { return m_rewrites; }

    QFont m_font;

private:
    std::string m_text;
    QPlainTextEdit* m_edit = nullptr;
    int m_rewrites = 0;
};

extern CBoxFinder* g_boxFinder;
extern CMenuFinder* g_menuFinder;
extern CRenderHistory* g_renderHistory;
extern CExportOptionsEditor* g_exportOptionsEditor;
extern CStatusBox* g_statusBox;
