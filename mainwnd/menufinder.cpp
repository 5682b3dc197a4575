#include "mainwnd/menufinder.h"

#include <QMetaObject>

#include "mainwnd/finderlogic.h"
#include "mainwnd/mainfrm.h"
#include "opmodel/opmenu.h"
#include "platform/gui/framework.h"

CMenuFinder* g_menuFinder = nullptr;

CMenuFinder::CMenuFinder(QWidget* parent)
    : CListToolWindow(parent, "MenuFinder", "Menu Finder", QColor(250, 240, 240), QColor(0, 0, 0), true)
{
}

void CMenuFinder::Refill()
{
    SetEntries(MenuFinderEntries(theOpMenu.m_names));
}

void CMenuFinder::OnChoose()
{
    std::string text;
    if (!SelectedText(text))
        return;
    // Headings are no operator names and choose nothing.
    COpMenuEntry* entry = theOpMenu.FindByName(text);
    if (!entry)
        return;
    // The command goes to the main window once this handler has returned,
    // as a posted command message would.
    const int id = entry->m_id;
    QMetaObject::invokeMethod(
        this,
        [id] {
            if (CMainFrame* f = GetMainFrame())
                f->OnCommand(id);
        },
        Qt::QueuedConnection);
}
