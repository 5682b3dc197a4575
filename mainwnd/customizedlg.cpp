/*
 * Edits a list of operator names through a CToolbarNameList model, which is shown in a
 * single-selection list widget. SetOperators copies the names and fills the model, passing a test
 * of whether the operator catalogue finds each name. Each button asks the model to change the list
 * at the current row, then Refill rebuilds the widget and reselects that row. Add pops up a menu
 * built from the catalogue and passes the chosen command id on. Only accept copies the model back
 * into m_names, so Cancel leaves the names as they were given.
 */
#include "mainwnd/customizedlg.h"

#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>

#include "opmodel/opmenu.h"
#include "platform/gui/dlgunits.h"
#include "platform/gui/framework.h"

CCustomizeToolBarDlg::CCustomizeToolBarDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("CustomizeToolBar");
    setWindowTitle("Customize Operator Toolbar");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);
    const CDialogUnits du("Helv", 8);
    setFont(du.Font());
    setFixedSize(du.Size(180, 142));

    m_list = new QListWidget(this);
    m_list->setObjectName("List");
    m_list->setGeometry(du.Rect(3, 3, 88, 134));
    m_list->setSortingEnabled(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);

    // The side buttons share one x position and size. The lambda captures du by reference and is
    // used only while the constructor runs.
    auto button = [&](const char* text, int y, void (CCustomizeToolBarDlg::*handler)()) {
        auto* b = new QPushButton(text, this);
        b->setGeometry(du.Rect(108, y, 55, 13));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, handler);
        return b;
    };
    m_addButton = button("&Add...", 10, &CCustomizeToolBarDlg::OnAdd);
    m_deleteButton = button("&Delete", 32, &CCustomizeToolBarDlg::OnDelete);
    m_raiseButton = button("&Raise", 52, &CCustomizeToolBarDlg::OnRaise);
    m_lowerButton = button("&Lower", 73, &CCustomizeToolBarDlg::OnLower);
    m_sortButton = button("&Sort", 95, &CCustomizeToolBarDlg::OnSort);
    m_okButton = new QPushButton("OK", this);
    m_okButton->setGeometry(du.Rect(98, 121, 36, 13));
    m_okButton->setDefault(true);
    connect(m_okButton, &QPushButton::clicked, this, &CCustomizeToolBarDlg::accept);
    m_cancelButton = new QPushButton("Cancel", this);
    m_cancelButton->setGeometry(du.Rect(139, 121, 36, 13));
    m_cancelButton->setAutoDefault(false);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // The model is still empty here, so the list shows nothing and has no selection until
    // SetOperators is called.
    Refill(-1);
}

void CCustomizeToolBarDlg::SetOperators(const std::vector<std::string>& names)
{
    m_names = names;
    m_model.Fill(m_names, [](const std::string& n) { return theOpMenu.FindByName(n) != nullptr; });
    Refill(-1);
}

void CCustomizeToolBarDlg::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // The box is centred on its first show only, so a position the user chooses is kept on later
    // shows.
    if (m_centred)
        return;
    m_centred = true;
    // Centred over the owner window.
    if (QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr) {
        QRect o = owner->frameGeometry();
        // For example, an owner frame centred at (500, 400) and a dialog frame of 300 by 200 move
        // the dialog to (350, 300).
        move(o.center().x() - frameGeometry().width() / 2, o.center().y() - frameGeometry().height() / 2);
    }
}

int CCustomizeToolBarDlg::Selection() const
{
    QList<QListWidgetItem*> sel = m_list->selectedItems();
    // Returns -1 when no row is selected, and the model methods receive that value unchanged.
    return sel.isEmpty() ? -1 : m_list->row(sel.first());
}

void CCustomizeToolBarDlg::Refill(int selection)
{
    m_list->clear();
    for (const std::string& n : m_model.Entries())
        m_list->addItem(Qs(n));
    m_list->clearSelection();
    // An index out of range leaves no row current. For example, deleting row 4 of five rows leaves
    // four rows, so Refill(4) selects nothing.
    if (selection >= 0 && selection < m_list->count()) {
        m_list->setCurrentRow(selection);
        m_list->item(selection)->setSelected(true);
    } else {
        m_list->setCurrentRow(-1);
    }
}

QMenu* CCustomizeToolBarDlg::BuildOperatorMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName("AddMenu");
    // The std::function lets the lambda call itself for nested popups. A popup with no sub-menu is
    // skipped.
    std::function<void(QMenu*, const CMenu*)> fill = [&](QMenu* m, const CMenu* data) {
        for (const CMenu::Item& item : data->GetItems()) {
            switch (item.kind) {
            case CMenu::Item::separator: m->addSeparator(); break;
            case CMenu::Item::popup:
                if (item.subMenu)
                    fill(m->addMenu(Qs(item.text)), item.subMenu);
                break;
            // The command id is stored in the action's data, and OnAdd reads it back from there.
            case CMenu::Item::command: m->addAction(Qs(item.text))->setData(item.id); break;
            }
        }
    };
    fill(menu, theOpMenu.GetTopPopup());
    return menu;
}

void CCustomizeToolBarDlg::OnAdd()
{
    QMenu* menu = BuildOperatorMenu();
    // At the top-right corner of the Add button, left-aligned.
    QAction* chosen = menu->exec(m_addButton->mapToGlobal(QPoint(m_addButton->width(), 0)));
    // A dismissed menu returns null, which gives an id of 0.
    const int id = chosen ? chosen->data().toInt() : 0;
    // The menu is freed later by the event loop, after exec has returned.
    menu->deleteLater();
    if (id >= ID_OPERATOR_FIRST && id <= ID_OPERATOR_LAST)
        OnOperatorCommand(id);
}

void CCustomizeToolBarDlg::OnOperatorCommand(int id)
{
    COpMenuEntry* entry = theOpMenu.FindById(id);
    if (!entry)
        return;
    int sel = Selection();
    // When the model refuses the name, a beep sounds and the list is left as it was.
    if (!m_model.Add(entry->GetName(), sel)) {
        BrBeep();
        return;
    }
    // The list is rebuilt with the same row index selected.
    Refill(sel);
}

void CCustomizeToolBarDlg::OnDelete()
{
    int sel = Selection();
    if (m_model.Delete(sel))
        Refill(sel);
}

void CCustomizeToolBarDlg::OnRaise()
{
    int sel = Selection();
    if (m_model.Raise(sel))
        Refill(sel);
}

void CCustomizeToolBarDlg::OnLower()
{
    int sel = Selection();
    if (m_model.Lower(sel))
        Refill(sel);
}

void CCustomizeToolBarDlg::OnSort()
{
    int sel = Selection();
    // The list is rebuilt after every sort, whatever the sort did.
    m_model.Sort(sel);
    Refill(sel);
}

void CCustomizeToolBarDlg::accept()
{
    // The names are copied back only on OK, before the dialog closes.
    m_names = m_model.Names();
    QDialog::accept();
}
