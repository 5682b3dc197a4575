#pragma once
// The main window's smaller tool windows: each has a header of its own,
// gathered here; the status box under the desk lives here.
#include <QPlainTextEdit>

#include "mainwnd/boxfinder.h"
#include "mainwnd/exportoptions.h"
#include "mainwnd/helpeditor.h"
#include "mainwnd/menufinder.h"
#include "mainwnd/optoolbar.h"
#include "mainwnd/renderhistory.h"
#include "mainwnd/splash.h"

#include <string>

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

extern CStatusBox* g_statusBox;
