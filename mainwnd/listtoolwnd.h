#pragma once
// The design the Box Finder, the Menu Finder and Render History share: a
// small sizable window holding one list that fills it, in colours of its
// own, with a choose action on a double-click (and, where the window wants
// it, on Enter). Escape hides the window.
#include <QBrush>
#include <QColor>
#include <QDialog>
#include <QListWidget>

#include <string>
#include <vector>

class CListToolWindow : public QDialog {
    Q_OBJECT
public:
    // Control id of the list.
    static constexpr int kListId = 1002;

    CListToolWindow(QWidget* parent, const char* objectName, const char* caption, QColor background, QColor text,
                    bool chooseOnEnter);

    QListWidget* List() const { return m_list; }
    // The lock of the desk: only the list goes grey.
    void SetListEnabled(bool on);
    // The text of the selected entry; FALSE when none is selected.
    bool SelectedText(std::string& text) const;
    // The entries' texts, top to bottom.
    virtual std::vector<std::string> GetEntries() const;
    // Replaces every entry of the list by the texts, in order.
    void SetEntries(const std::vector<std::string>& texts);

    QListWidget* m_list = nullptr;
    // The background of the window and the list.
    QBrush m_brush;
    QColor m_textColor;

protected:
    // The window's choose action.
    virtual void OnChoose() = 0;
    void keyPressEvent(QKeyEvent* e) override;

private:
    bool m_chooseOnEnter;
};
