/*
 * Builds the shared list window. The constructor gives the dialog and its list the window's
 * colours, lays the list edge to edge with no margins, and sends a double-click to the subclass's
 * OnChoose. Enter reaches OnChoose only when chooseOnEnter is set and the list is enabled. Entries
 * go in and out as std::string through Qs and Ss.
 */
#include "mainwnd/listtoolwnd.h"

#include <QKeyEvent>
#include <QStringList>
#include <QVBoxLayout>

#include "platform/gui/dlgunits.h"
#include "platform/gui/framework.h"

CListToolWindow::CListToolWindow(QWidget* parent, const char* objectName, const char* caption, QColor background,
                                 QColor text, bool chooseOnEnter)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_brush(background), m_textColor(text), m_chooseOnEnter(chooseOnEnter)
{
    setObjectName(objectName);
    setWindowTitle(caption);
    setModal(false);
    setSizeGripEnabled(false);
    const CDialogUnits du("MS Sans Serif", 8);
    resize(du.Size(83, 244));

    // Window and list in the window's colours.
    QPalette pal = palette();
    // All three colour groups get the same colours, so the window keeps its colours when it is
    // inactive.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setBrush(g, QPalette::Window, m_brush);
        pal.setBrush(g, QPalette::Base, m_brush);
        pal.setColor(g, QPalette::Text, m_textColor);
        pal.setColor(g, QPalette::WindowText, m_textColor);
    }
    setPalette(pal);
    setAutoFillBackground(true);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    m_list = new QListWidget(this);
    m_list->setObjectName("List");
    m_list->setProperty("controlId", kListId);
    m_list->setPalette(pal);
    m_list->setAutoFillBackground(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setUniformItemSizes(true);
    // A list cuts its entries at its edge (the finder's headings are wider
    // than the window); no ellipsis is put in.
    m_list->setTextElideMode(Qt::ElideNone);
    lay->addWidget(m_list);
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) { OnChoose(); });
}

void CListToolWindow::SetListEnabled(bool on)
{
    m_list->setEnabled(on);
}

bool CListToolWindow::SelectedText(std::string& text) const
{
    QListWidgetItem* item = m_list->currentItem();
    // The current item can remain after its selection is cleared, so it must also be selected.
    // Otherwise text is left unchanged and false is returned.
    if (!item || !item->isSelected())
        return false;
    text = Ss(item->text());
    return true;
}

std::vector<std::string> CListToolWindow::GetEntries() const
{
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(m_list->count()));
    for (int i = 0; i < m_list->count(); ++i)
        out.push_back(Ss(m_list->item(i)->text()));
    return out;
}

void CListToolWindow::SetEntries(const std::vector<std::string>& texts)
{
    QStringList items;
    items.reserve(static_cast<int>(texts.size()));
    for (const std::string& t : texts)
        items.push_back(Qs(t));
    // Clearing first makes this a replacement rather than an append; an empty vector leaves the
    // list empty.
    m_list->clear();
    m_list->addItems(items);
}

void CListToolWindow::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Enter chooses (where the window wants it); the window stays.
        if (m_chooseOnEnter && m_list->isEnabled())
            OnChoose();
        // Enter is accepted even when it chooses nothing, so QDialog's own Enter handling never
        // runs.
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}
