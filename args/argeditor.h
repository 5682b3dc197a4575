#pragma once
// CArgumentEditor: the Argument Editor tool window. One row per input with no
// connection, for every box the slider desk lists: whether the input is an
// argument of the shader, the argument's name and its comment. Every click
// and keystroke is written into the input's button at once.
#include <QDialog>

#include <unordered_map>
#include <vector>

#include "platform/wheel.h"

class QCheckBox;
class QLineEdit;
class QScrollBar;
class COpBox;
class COpButton;
class CArgumentEditor;

// One line of the editor: check box (text on the left) for the argument
// flag, a box for the argument's name and one for its comment.
class CArgumentRow : public QWidget {
    Q_OBJECT
public:
    // A hidden row of `editor`'s row area for the button (not owned; may be
    // null for a row that only measures itself).
    CArgumentRow(CArgumentEditor* editor, COpButton* button);

    void OnInitDialog();
    // Loads the controls from the button (save false) or stores them into
    // it, marks the document modified and tells the views (save true).
    void DoDataExchange(bool save);
    void OnControlChange() { DoDataExchange(true); }
    // Full width of the row area; the comment box reaches its right edge.
    void FitToParent();
    // Sets the check box's text when it differs.
    void SetCaption(const QString& text);
    // The row leaves the editor: it no longer touches its button, hides and
    // is deleted once control returns to the event loop.
    void Discard();

    QSize sizeHint() const override;

    COpButton* m_button = nullptr;
    QCheckBox* m_argCheck = nullptr;     // argument flag, text = variable name
    QLineEdit* m_nameEdit = nullptr;     // argument name
    QLineEdit* m_commentEdit = nullptr;  // comment

protected:
    // Enter and Escape in any of the row's controls hide the editor.
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    CArgumentEditor* m_editor = nullptr;
};

class CArgumentEditor : public QDialog {
    Q_OBJECT
public:
    explicit CArgumentEditor(QWidget* parent = nullptr);

    // Rebuilds the rows from the boxes (sorted by the slider desk). While
    // the window is hidden only the list of inputs is kept (and rows of
    // inputs no longer listed go); the rows are made when it shows.
    virtual void RebuildRows(const std::vector<COpBox*>& boxes);
    // Whether rows wait to be made at the next show.
    bool RowsPending() const { return m_rowsPending; }
    // Reloads the row of an argument, when it has one.
    virtual void RefreshArgument(COpButton* button);
    // Scrolls the rows to a position.
    virtual void SetScrollPosition(int position);

    void OnInitDialog();
    CArgumentRow* FindRow(COpButton* button) const;
    void LayoutRows();
    void UpdateScrollInfo();
    // A request of argscroll::Request; `thumb` for the thumb requests.
    void OnVScroll(int request, int thumb);

    // The area the rows live in (the client area left of the scroll bar).
    QWidget* RowArea() const { return m_rowArea; }
    QScrollBar* ScrollBar() const { return m_scrollBar; }
    int ClientHeight() const;

    int m_rowHeight = 0;
    int m_scrollPos = 0;
    int m_contentHeight = 0;
    std::vector<CArgumentRow*> m_rows;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void OnSize();
    void OnBarAction(int action);
    void DropRow(CArgumentRow* row);
    // Makes the rows of the listed inputs, reusing rows by button.
    void BuildRows();

    QWidget* m_rowArea = nullptr;
    QScrollBar* m_scrollBar = nullptr;
    std::unordered_map<COpButton*, CArgumentRow*> m_rowIndex;
    // The free inputs the last rebuild listed, in row order.
    std::vector<COpButton*> m_listed;
    bool m_rowsPending = false;
    CWheelSteps m_wheel;
};

extern CArgumentEditor* g_argumentEditor;
