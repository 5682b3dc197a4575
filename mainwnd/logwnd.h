#pragma once
// The Log window: every line the program logs, tool output included.
#include <QMainWindow>
#include <QTextEdit>

#include <string>

class QAction;
class QToolBar;

// The text control of the Log window and the Help Editor.
class CRichEdit : public QTextEdit {
    Q_OBJECT
public:
    explicit CRichEdit(int dlgCode, QWidget* parent = nullptr);
    void SetWordWrap(bool on);
    bool GetWordWrap() const { return m_wordWrap; }
    int m_dlgCode;

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    // The fixed-pitch face is looked up when the control is first shown:
    // a control that is never shown never pays for the font match.
    void ApplyFont();
    bool m_wordWrap = false;
    bool m_fontApplied = false;
};

class CLogWnd : public QMainWindow {
    Q_OBJECT
public:
    CLogWnd();
    ~CLogWnd() override;

    // Appends tool or log text; 0 when the text control does not exist.
    int AppendText(const std::string& text);
    int AppendText(const char* text) { return AppendText(std::string(text ? text : "")); }
    void Clear();
    // The whole text as bytes, lines ended by LF.
    std::string GetText() const;
    bool IsEmpty() const;
    CRichEdit* Edit() const { return m_edit; }

    // The text limit of the control (characters).
    int GetLimit() const { return m_limit; }
    void SetLimit(int limit) { m_limit = limit; }

    void OnSave();
    void OnCopy();
    void OnCut();
    void OnPaste();
    void OnDelete();
    void OnClear();
    void OnWrap();
    void OnEditable();
    bool IsEditable() const { return m_editable != 0; }

    QAction* m_saveAction = nullptr;
    QAction* m_copyAction = nullptr;
    QAction* m_clearAction = nullptr;
    QAction* m_wrapAction = nullptr;
    QAction* m_editableAction = nullptr;

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    // The toolbar's icons are looked up and decoded when the window is
    // first shown; a hidden Log costs no image work at start-up.
    void LoadIcons();
    bool m_iconsLoaded = false;
    void UpdateCommands();
    void AppendPiece(const std::string& piece);
    void DeleteLastLine();
    int TextLength() const;

    CRichEdit* m_edit = nullptr;
    QToolBar* m_toolBar = nullptr;
    int m_editable = 0;
    int m_limit = 32767;
    // A CR that ended the last piece: whether it starts a CR LF is known
    // only when the next piece arrives.
    bool m_pendingCR = false;
    // The view shows the last line (the scroll bar stands at its end).
    bool m_atEnd = true;
};

// The one Log window while the main window exists; null before and after.
extern CLogWnd* g_logWnd;
