/*
 * Keeps the render-history list, newest at the top. Once the list is past m_maxHistory, AddEntry
 * drops the bottom entry and deletes that entry's numbered work directory. Choosing an entry
 * parses it as "<n> <name>" and passes both to m_openHistoryEntry, which the constructor sets to
 * OpenHistoryEntry.
 */
#include "mainwnd/renderhistory.h"

#include <optional>

#include "app/brapp.h"
#include "document/doc.h"
#include "mainwnd/appinit.h"
#include "mainwnd/finderlogic.h"
#include "platform/gui/framework.h"
#include "platform/strutil.h"

CRenderHistory* g_renderHistory = nullptr;

CRenderHistory::CRenderHistory(QWidget* parent)
    : CListToolWindow(parent, "RenderHistory", "Render History [F6]", QColor(190, 190, 210), QColor(0, 20, 0), false)
{
    float setting = 0;
    // The "maxhistory" setting is passed to HistoryLimit only when it could be read. Otherwise
    // HistoryLimit gets an empty optional.
    m_maxHistory = HistoryLimit(theApp.GetSettingFloat("maxhistory", setting) ? std::optional<float>(setting)
                                                                              : std::nullopt);
    m_openHistoryEntry = &OpenHistoryEntry;
}

void CRenderHistory::AddEntry(const std::string& text)
{
    m_list->insertItem(0, Qs(text));
    // With a limit of 100, the 101st entry makes the bottom one go, so the list stays at 100
    // entries.
    if (m_list->count() <= m_maxHistory)
        return;
    QListWidgetItem* last = m_list->takeItem(m_list->count() - 1);
    const std::string dropped = Ss(last->text());
    delete last;
    int n = 0;
    std::string name;
    const bool numbered = ParseHistoryEntry(dropped, n, name);
    const std::string dir = numbered ? StrFormat("%s/%d", theApp.GetWorkDir().c_str(), n) : std::string();
    const std::string component = numbered ? CBrApp::GetPathFileName(dir) : std::string();
    // The tree is removed only when its last path component passes IsHistoryDirName. Otherwise an
    // alert is shown and nothing is deleted.
    if (IsHistoryDirName(component))
        theApp.RemoveTree(dir);
    else
        theApp.Alert("unexpected render history directory name %s", component.c_str());
}

void CRenderHistory::OnChoose()
{
    std::string text;
    if (!SelectedText(text))
        return;
    int n = 0;
    std::string name;
    if (!ParseHistoryEntry(text, n, name))
        return;
    if (m_openHistoryEntry)
        m_openHistoryEntry(name, n);
}

void OpenHistoryEntry(const std::string& name, int number)
{
    const std::string snapshot = StrFormat("%s/%d/%s.brd", theApp.GetWorkDir().c_str(), number, name.c_str());
    // The recent-file list is suppressed only for this open and restored whether or not the open
    // succeeds.
    theApp.m_noMru = 1;
    if (CBrDoc* doc = BrOpenDocumentFile(snapshot)) {
        std::string folder = CBrApp::m_docBrowserDir;
        if (!folder.empty() && folder.back() != '/')
            folder += '/';
        // For example, name "vase" with document folder "docs" gives "docs/vase.brd".
        doc->SetPathName(folder + name + ".brd", false);
        theApp.UpdateTitle();
    }
    theApp.m_noMru = 0;
}
