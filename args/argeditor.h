#pragma once
// CArgumentEditor: the Argument Editor tool window. Its rows come later; the
// slider desk already calls the three operations it offers.
#include <QDialog>

#include <vector>

class COpBox;
class COpButton;

class CArgumentEditor : public QDialog {
    Q_OBJECT
public:
    explicit CArgumentEditor(QWidget* parent = nullptr);

    // Rebuilds the rows from the boxes (sorted by the slider desk).
    virtual void RebuildRows(const std::vector<COpBox*>& boxes) {}
    // Reloads the row of an argument, when it has one.
    virtual void RefreshArgument(COpButton* button) {}
    // Scrolls the rows to a position.
    virtual void SetScrollPosition(int position) {}
};

extern CArgumentEditor* g_argumentEditor;
