#pragma once
// The main window's smaller tool windows. Each exists with its class, title
// and placement name; their contents come with their own work.
#include <QDialog>
#include <QLabel>
#include <QListWidget>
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

// The status box under the desk.
class CStatusBox : public QWidget {
    Q_OBJECT
public:
    explicit CStatusBox(QWidget* parent = nullptr);
    // Shows a text (CR LF as line breaks); the empty text clears the box.
    // The same text again rewrites nothing.
    void SetText(const std::string& text);
    const std::string& GetText() const { return m_text; }

private:
    std::string m_text;
    QLabel* m_label = nullptr;
};

extern CBoxFinder* g_boxFinder;
extern CMenuFinder* g_menuFinder;
extern CRenderHistory* g_renderHistory;
extern CExportOptionsEditor* g_exportOptionsEditor;
extern CStatusBox* g_statusBox;
