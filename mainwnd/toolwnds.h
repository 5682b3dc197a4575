#pragma once
// The main window's smaller tool windows. Each exists with its class, title
// and placement name; their contents come with their own work.
#include <QDialog>
#include <QLabel>
#include <QToolBar>

#include "mainwnd/helpeditor.h"
#include "mainwnd/optoolbar.h"
#include "mainwnd/splash.h"

#include <chrono>
#include <cstdint>
#include <string>

class CBrDoc;

class CBoxFinder : public QDialog {
    Q_OBJECT
public:
    explicit CBoxFinder(QWidget* parent = nullptr);
    void SetListEnabled(bool on);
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
};

// The status box under the desk.
class CStatusBox : public QWidget {
    Q_OBJECT
public:
    explicit CStatusBox(QWidget* parent = nullptr);
    // Replaces the text when it differs; "" clears it.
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
