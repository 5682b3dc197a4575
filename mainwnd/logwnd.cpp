#include "mainwnd/logwnd.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolBar>

#include "app/brapp.h"
#include "platform/writers.h"
#include "platform/gui/framework.h"
#include "platform/msgbox.h"
#include "platform/strutil.h"
#include "res/toolicons.h"

CLogWnd* g_logWnd = nullptr;

// ---- CRichEdit ----

CRichEdit::CRichEdit(int dlgCode, QWidget* parent) : QTextEdit(parent), m_dlgCode(dlgCode)
{
    setAcceptRichText(false);
    SetWordWrap(false);
    setTabChangesFocus(false);
}

void CRichEdit::ApplyFont()
{
    if (m_fontApplied)
        return;
    m_fontApplied = true;
    QFont f("Courier New");
    f.setStyleHint(QFont::Monospace);
    document()->setDefaultFont(f);
}

void CRichEdit::showEvent(QShowEvent* e)
{
    ApplyFont();
    QTextEdit::showEvent(e);
}

void CRichEdit::keyPressEvent(QKeyEvent* e)
{
    // Ctrl+Y redoes, as in the text fields of every desktop, also where the
    // platform's own redo key is another.
    if (e->key() == Qt::Key_Y && (e->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier &&
        isUndoRedoEnabled() && !isReadOnly()) {
        redo();
        e->accept();
        return;
    }
    QTextEdit::keyPressEvent(e);
}

void CRichEdit::SetWordWrap(bool on)
{
    m_wordWrap = on;
    setLineWrapMode(on ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
}

// ---- CLogWnd ----

CLogWnd::CLogWnd() : QMainWindow(nullptr)
{
    setObjectName("Log");
    setWindowTitle("Log [F8]");
    setWindowIcon(brres::ProgramIcon());
    resize(640, 400);

    m_toolBar = addToolBar("Log");
    m_toolBar->setObjectName("LogToolBar");
    m_toolBar->setIconSize(QSize(16, 16));
    m_toolBar->setMovable(false);
    // Each button has a short tool tip (its name) and a longer prompt; its
    // icon comes with the first show (LoadIcons).
    auto add = [this](const char* text, const char* prompt) {
        QAction* a = m_toolBar->addAction(text);
        a->setToolTip(text);
        a->setStatusTip(prompt);
        return a;
    };
    m_saveAction = add("Save", "Save log contents to file");
    m_copyAction = add("Copy", "Copy selected text");
    m_clearAction = add("Clear", "Clear text");
    m_wrapAction = add("Wrap", "Line wrap on");
    m_editableAction = add("Editable", "Make editable");
    m_wrapAction->setCheckable(true);
    m_editableAction->setCheckable(true);
    connect(m_saveAction, &QAction::triggered, this, &CLogWnd::OnSave);
    connect(m_copyAction, &QAction::triggered, this, &CLogWnd::OnCopy);
    connect(m_clearAction, &QAction::triggered, this, &CLogWnd::OnClear);
    connect(m_wrapAction, &QAction::triggered, this, &CLogWnd::OnWrap);
    connect(m_editableAction, &QAction::triggered, this, &CLogWnd::OnEditable);

    m_edit = new CRichEdit(4, this);
    m_edit->setObjectName("LogText");
    // The Log keeps no undo: every line logged would stay in it.
    m_edit->setUndoRedoEnabled(false);
    m_edit->setFrameShape(QFrame::StyledPanel);
    m_edit->setFrameShadow(QFrame::Sunken);
    // Both scroll bars, each shown when the text needs it.
    m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QPalette pal = m_edit->palette();
    pal.setColor(QPalette::Base, Qt::black);
    pal.setColor(QPalette::Text, Qt::white);
    m_edit->setPalette(pal);
    m_edit->setTextColor(Qt::white);
    setCentralWidget(m_edit);

    m_editable = GetProfileInt("Settings", "Log.editable", 0);
    m_edit->setReadOnly(!m_editable);
    m_edit->SetWordWrap(GetProfileInt("Settings", "Log.wordwrap", 0) != 0);

    // The view that shows the log's end keeps showing it when the window's
    // size or the wrapping changes the text's height.
    QScrollBar* vbar = m_edit->verticalScrollBar();
    connect(vbar, &QScrollBar::valueChanged, this, [this, vbar](int value) { m_atEnd = value >= vbar->maximum(); });
    connect(vbar, &QScrollBar::rangeChanged, this, [this, vbar](int, int max) {
        if (m_atEnd)
            vbar->setValue(max);
    });
    connect(m_edit, &QTextEdit::textChanged, this, &CLogWnd::UpdateCommands);
    connect(m_edit, &QTextEdit::selectionChanged, this, &CLogWnd::UpdateCommands);
    UpdateCommands();
}

CLogWnd::~CLogWnd()
{
    if (g_logWnd == this)
        g_logWnd = nullptr;
}

void CLogWnd::LoadIcons()
{
    if (m_iconsLoaded)
        return;
    m_iconsLoaded = true;
    // Our pictures, or the desktop theme's for the standard actions.
    struct Icon { QAction* action; const char* own; const char* theme; };
    const Icon icons[] = {
        {m_saveAction, "save", "document-save"}, {m_copyAction, "copy", "edit-copy"},
        {m_clearAction, "clearlog", "edit-clear"}, {m_wrapAction, "wrap", nullptr},
        {m_editableAction, "editable", nullptr},
    };
    for (const Icon& icon : icons)
        icon.action->setIcon(brres::ToolIcon(icon.own, icon.theme));
}

void CLogWnd::showEvent(QShowEvent* e)
{
    LoadIcons();
    QMainWindow::showEvent(e);
}

void CLogWnd::closeEvent(QCloseEvent* e)
{
    // The close box only hides the window.
    e->ignore();
    hide();
}

void CLogWnd::UpdateCommands()
{
    bool empty = IsEmpty();
    m_saveAction->setEnabled(!empty);
    m_clearAction->setEnabled(!empty);
    m_copyAction->setEnabled(m_edit->textCursor().hasSelection());
    m_wrapAction->setChecked(m_edit->GetWordWrap());
    m_editableAction->setChecked(m_editable != 0);
}

int CLogWnd::TextLength() const
{
    return m_edit->document()->characterCount() - 1;
}

bool CLogWnd::IsEmpty() const
{
    return !m_edit || TextLength() <= 0;
}

std::string CLogWnd::GetText() const
{
    return m_edit ? Ss(m_edit->toPlainText()) : std::string();
}

// CR LF is a line end like LF.
static QString LogQs(const std::string& piece)
{
    return Qs(CrLfToLf(piece));
}

void CLogWnd::AppendPiece(const std::string& piece)
{
    if (piece.empty())
        return;
    QTextCursor c(m_edit->document());
    c.movePosition(QTextCursor::End);
    QTextCharFormat fmt;
    fmt.setForeground(Qt::white);
    c.insertText(LogQs(piece), fmt);
}

void CLogWnd::DeleteLastLine()
{
    int n = TextLength();
    if (n <= 0)
        return;
    QTextDocument* doc = m_edit->document();
    QTextBlock b = doc->findBlock(n - 1);
    QTextCursor c(doc);
    c.setPosition(b.position());
    c.setPosition(n, QTextCursor::KeepAnchor);
    c.removeSelectedText();
}

int CLogWnd::AppendText(const std::string& text)
{
    if (!m_edit)
        return 0;
    std::string t = text;
    if (m_pendingCR) {
        t.insert(t.begin(), '\r');
        m_pendingCR = false;
    }
    if (!t.empty() && t.back() == '\r') {
        t.pop_back();
        m_pendingCR = true;
    }
    if (t.empty())
        return 1;

    // Make room. Text longer than the whole limit keeps its newest part,
    // from the first line start that fits.
    int len = static_cast<int>(LogQs(t).size());
    if (len > m_limit) {
        QString q = LogQs(t);
        int from = static_cast<int>(q.size()) - m_limit;
        int nl = static_cast<int>(q.indexOf('\n', from - 1));
        if (nl >= 0 && nl + 1 < q.size() && nl + 1 >= from)
            from = nl + 1;
        t = Ss(q.mid(from));
        len = static_cast<int>(q.size()) - from;
        Clear();
    }
    int n = TextLength();
    if (n + len > m_limit) {
        QTextDocument* doc = m_edit->document();
        int cut = -1;
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
            if (b.position() >= len && b.position() <= n) {
                cut = b.position();
                break;
            }
        }
        QTextCursor c(doc);
        c.setPosition(0);
        c.setPosition(cut >= 0 ? cut : n, QTextCursor::KeepAnchor);
        c.removeSelectedText();
    }

    std::string piece;
    for (std::size_t i = 0; i < t.size(); ++i) {
        char ch = t[i];
        if (ch == 7) {
            BrBeep();
            AppendPiece(piece);
            piece.clear();
        } else if (ch == '\r' && (i + 1 >= t.size() || t[i + 1] != '\n')) {
            AppendPiece(piece);
            piece.clear();
            DeleteLastLine();
        } else {
            piece += ch;
        }
    }
    AppendPiece(piece);
    m_edit->moveCursor(QTextCursor::End);
    m_edit->ensureCursorVisible();
    return 1;
}

void CLogWnd::Clear()
{
    if (!m_edit)
        return;
    m_edit->clear();
    m_pendingCR = false;
    // What is logged next starts the Log's first line.
    theApp.m_logLineOpen = false;
}

void CLogWnd::OnClear()
{
    Clear();
}

void CLogWnd::OnCopy()
{
    m_edit->copy();
}

void CLogWnd::OnCut()
{
    if (m_editable)
        m_edit->cut();
}

void CLogWnd::OnPaste()
{
    if (m_editable)
        m_edit->paste();
}

void CLogWnd::OnDelete()
{
    if (m_editable)
        m_edit->textCursor().removeSelectedText();
}

void CLogWnd::OnWrap()
{
    m_edit->SetWordWrap(!m_edit->GetWordWrap());
    WriteProfileInt("Settings", "Log.wordwrap", m_edit->GetWordWrap() ? 1 : 0);
    UpdateCommands();
}

void CLogWnd::OnEditable()
{
    m_editable = !m_editable;
    m_edit->setReadOnly(!m_editable);
    WriteProfileInt("Settings", "Log.editable", m_editable);
    UpdateCommands();
}

void CLogWnd::OnSave()
{
    FileDialogRequest req;
    req.save = true;
    req.title = "Save Log";
    req.filters = {{"*.txt", "*.txt"}, {"*.*", "*.*"}};
    req.defaultExt = "txt";
    req.owner = this;
    FileDialogResult res = BrFileDialog(req);
    if (!res.ok)
        return;
    // The file is written in place, as every writer walks a path: never
    // through a link or a hard link another user could have put there, never
    // into a folder, a device, a FIFO or a socket. The reason for a refusal
    // follows the box in the Log.
    std::string why;
    if (WriteFileInPlace(res.path, GetText(), &why))
        return;
    BrMessageBox("unable to write to " + res.path, "Error", MB_ICONERROR, MB_OK, true);
    theApp.LogLine("%s", why.c_str());
}
