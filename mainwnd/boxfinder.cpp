/*
 * Keeps a sorted vector of box titles beside the tool window's list widget. Each insertion or
 * removal is copied into the widget only while the window is visible and the widget matches the
 * vector. While hidden, a change marks the list stale; showEvent then rebuilds the widget from the
 * vector, and GetEntries reads the vector instead. Choosing an entry records its title and asks
 * the main frame to find that box.
 */
#include "mainwnd/boxfinder.h"

#include <QCloseEvent>
#include <QShowEvent>

#include "desk/opdesk.h"
#include "mainwnd/finderlogic.h"
#include "mainwnd/mainfrm.h"
#include "platform/gui/framework.h"

CBoxFinder* g_boxFinder = nullptr;

CBoxFinder::CBoxFinder(QWidget* parent)
    : CListToolWindow(parent, "BoxFinder", "Box Finder", QColor(190, 210, 210), QColor(0, 10, 0), true)
{
}

void CBoxFinder::AddName(const std::string& title)
{
    // The index found in m_names is reused for the widget, because while the list is not stale
    // both hold the same texts in the same order.
    const std::size_t at = SortedInsertPos(m_names, title);
    m_names.insert(m_names.begin() + static_cast<long>(at), title);
    // A hidden window's list is filled when it shows.
    if (m_listStale || !isVisible())
        m_listStale = true;
    else
        m_list->insertItem(static_cast<int>(at), Qs(title));
}

void CBoxFinder::RemoveName(const std::string& title)
{
    const std::size_t at = FindNoCase(m_names, title);
    if (at == std::string::npos)
        return;
    m_names.erase(m_names.begin() + static_cast<long>(at));
    if (m_listStale || !isVisible())
        m_listStale = true;
    else
        delete m_list->takeItem(static_cast<int>(at));
}

void CBoxFinder::Reset()
{
    m_names.clear();
    m_list->clear();
    m_listStale = false;
    m_currentName.clear();
}

std::vector<std::string> CBoxFinder::GetEntries() const
{
    return m_listStale ? m_names : CListToolWindow::GetEntries();
}

void CBoxFinder::showEvent(QShowEvent* e)
{
    if (m_listStale) {
        // The widget is rebuilt before the base show runs, so the window never appears with an
        // out-of-date list.
        SetEntries(m_names);
        m_listStale = false;
    }
    CListToolWindow::showEvent(e);
}

void CBoxFinder::OnChoose()
{
    std::string text;
    if (!SelectedText(text))
        return;
    m_currentName = text;
    if (CMainFrame* f = GetMainFrame()) {
        // The desk is redrawn after the find, so the newly current title is highlighted.
        f->FindBox(m_currentName);
        // The found box is drawn highlighted.
        if (COpDesk* desk = f->GetOpDesk())
            desk->Invalidate();
    }
}

void CBoxFinder::closeEvent(QCloseEvent* e)
{
    // The name is cleared before the desk is redrawn, so the redraw shows no highlight.
    m_currentName.clear();
    if (CMainFrame* f = GetMainFrame()) {
        if (COpDesk* desk = f->GetOpDesk())
            desk->Invalidate();
    }
    CListToolWindow::closeEvent(e);
}
