#pragma once
// The main window's smaller tool windows: each has a header of its own,
// gathered here; the status box under the desk lives here.
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QToolBar>

#include "mainwnd/boxfinder.h"
#include "mainwnd/exportoptions.h"
#include "mainwnd/helpeditor.h"
#include "mainwnd/menufinder.h"
#include "mainwnd/optoolbar.h"
#include "mainwnd/renderhistory.h"
#include "mainwnd/splash.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

class CBrDoc;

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

extern CStatusBox* g_statusBox;
