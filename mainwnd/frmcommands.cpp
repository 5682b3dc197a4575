// How the main window routes a command from a menu, toolbar button,
// accelerator, operator popup or action: to the desk view, then the
// document, then the frame's command table (filled by menu in frmfile.cpp,
// frmedit.cpp, frmoptions.cpp, frmrender.cpp and frmhelp.cpp), then the
// application. Also the operator commands and the keys that text fields
// keep.
#include <QAction>

#include "app/brapp.h"
#include "desk/opdesk.h"
#include "mainwnd/mainfrm.h"
#include "opmodel/opmenu.h"
#include "platform/gui/docmanager.h"

void CMainFrame::AddCommands()
{
    AddFileCommands();
    AddEditCommands();
    AddOptionsCommands();
    AddRenderCommands();
    AddHelpCommands();
}

void CMainFrame::OnCommand(int id)
{
    if (id >= ID_OPERATOR_FIRST && id <= ID_OPERATOR_LAST) {
        OnOperatorCommand(id);
        return;
    }
    if (id >= ID_FILE_MRU_FILE1 && id < ID_FILE_MRU_FILE1 + CDocManager::kRecentMax) {
        const auto& recent = CDocManager::Instance().GetRecentFiles();
        std::size_t i = static_cast<std::size_t>(id - ID_FILE_MRU_FILE1);
        if (i < recent.size()) {
            // An entry that no longer opens leaves the list.
            std::string path = recent[i];
            if (!theApp.OpenDocumentFile(path))
                CDocManager::Instance().RemoveFromRecentFileList(static_cast<int>(i));
        }
        return;
    }
    if (m_opDesk && m_opDesk->OnCmdMsg(id))
        return;
    if (CBrDoc* doc = theApp.GetActiveDoc(); doc && doc->OnCommand(id)) {
        if (id == ID_OPTIONS_LOCK_DESK)
            SetDeskLocked(doc->m_lock != 0);
        if (m_opDesk)
            m_opDesk->update();
        return;
    }
    if (!m_commands.Execute(id))
        theApp.OnCmdMsg(id);
}

CmdUiState CMainFrame::OnUpdateCommand(int id) const
{
    CmdUiState s;
    CBrDoc* doc = theApp.GetActiveDoc();
    if (doc && doc->OnUpdateCommand(id, s))
        return s;
    if (!m_commands.Update(id, s))
        theApp.OnUpdateCmdUi(id, s);
    return s;
}

void CMainFrame::UpdateCommandUi()
{
    for (const auto& [id, entry] : m_commands.GetEntries()) {
        if (entry.actions.empty())
            continue;
        const CmdUiState s = OnUpdateCommand(id);
        for (QAction* a : entry.actions) {
            if (a->isEnabled() != s.enabled)
                a->setEnabled(s.enabled);
            if (a->isCheckable() && a->isChecked() != s.checked)
                a->setChecked(s.checked);
        }
    }
}

void CMainFrame::OnOperatorCommand(int id)
{
    COpMenuEntry* entry = theOpMenu.FindById(id);
    if (!entry) {
        theApp.Alert("WARNING: no operator found for ID %d", id);
        return;
    }
    if (m_opDesk)
        m_opDesk->InsertOperator(entry->GetName());
}

bool CMainFrame::IsShown(const QWidget* w)
{
    return w && w->isVisible() && !w->isMinimized();
}

void CMainFrame::ToggleTwoWays(QWidget* w)
{
    if (!w)
        return;
    if (w->isVisible()) {
        w->hide();
    } else {
        w->show();
        w->raise();
    }
}

void CMainFrame::ToggleThreeWays(QWidget* w)
{
    if (!w)
        return;
    if (w->isVisible() && !w->isMinimized())
        w->hide();
    else if (w->isMinimized())
        w->showNormal();
    else {
        w->show();
        w->raise();
    }
}
