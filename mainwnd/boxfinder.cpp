#include "mainwnd/boxfinder.h"

#include <QCloseEvent>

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
    const std::size_t at = SortedInsertPos(m_names, title);
    m_names.insert(m_names.begin() + static_cast<long>(at), title);
    m_list->insertItem(static_cast<int>(at), Qs(title));
}

void CBoxFinder::RemoveName(const std::string& title)
{
    const std::size_t at = FindNoCase(m_names, title);
    if (at == std::string::npos)
        return;
    m_names.erase(m_names.begin() + static_cast<long>(at));
    delete m_list->takeItem(static_cast<int>(at));
}

void CBoxFinder::Reset()
{
    m_names.clear();
    m_list->clear();
    m_currentName.clear();
}

void CBoxFinder::OnChoose()
{
    std::string text;
    if (!SelectedText(text))
        return;
    m_currentName = text;
    if (CMainFrame* f = GetMainFrame()) {
        f->FindBox(m_currentName);
        // The found box is drawn highlighted.
        if (COpDesk* desk = f->GetOpDesk())
            desk->Invalidate();
    }
}

void CBoxFinder::closeEvent(QCloseEvent* e)
{
    m_currentName.clear();
    if (CMainFrame* f = GetMainFrame()) {
        if (COpDesk* desk = f->GetOpDesk())
            desk->Invalidate();
    }
    CListToolWindow::closeEvent(e);
}
