#pragma once
// CCustomizeToolBarDlg: edits the list of operators that the operator
// toolbar shows. Runs modally; after OK, m_names holds the new list.
#include <QDialog>

#include <string>
#include <vector>

#include "mainwnd/toolbarlist.h"

class QListWidget;
class QMenu;
class QPushButton;

class CCustomizeToolBarDlg : public QDialog {
    Q_OBJECT
public:
    explicit CCustomizeToolBarDlg(QWidget* parent = nullptr);
    void SetOperators(const std::vector<std::string>& names);

    void OnAdd();
    // An operator chosen from the Add menu (its command id).
    void OnOperatorCommand(int id);
    void OnDelete();
    void OnRaise();
    void OnLower();
    void OnSort();
    // The menu that Add pops up: the operator catalogue's popups; each
    // operator item carries its command id.
    QMenu* BuildOperatorMenu();

    QListWidget* m_list = nullptr;
    std::vector<std::string> m_names;
    QPushButton* m_addButton = nullptr;
    QPushButton* m_deleteButton = nullptr;
    QPushButton* m_raiseButton = nullptr;
    QPushButton* m_lowerButton = nullptr;
    QPushButton* m_sortButton = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    int Selection() const;
    // Shows the model's entries with the given selection.
    void Refill(int selection);
    CToolbarNameList m_model;
    bool m_centred = false;
};
