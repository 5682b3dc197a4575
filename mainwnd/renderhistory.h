#pragma once
// CRenderHistory: the "Render History [F6]" window. It lists the rendered
// versions of the document, newest first ("<nn> <name>"), each with the
// copy of the document that Render It kept in the numbered directory of the
// work directory; a double-click reopens that copy.
#include <functional>
#include <string>

#include "mainwnd/listtoolwnd.h"

class CRenderHistory : public CListToolWindow {
    Q_OBJECT
public:
    explicit CRenderHistory(QWidget* parent = nullptr);

    // Adds an entry at the top. Past the limit the bottom entry goes, and
    // with it its render-history directory.
    void AddEntry(const std::string& text);

    // The number of entries kept ("maxhistory", else 100).
    int m_maxHistory = 100;

    // Opens the copy of the document kept for render `number` of the
    // document `name`. The application's own opening of history entries
    // goes here; until it is set the window opens the copy itself (see
    // OpenHistoryEntry below).
    std::function<void(const std::string& name, int number)> m_openHistoryEntry;

protected:
    void OnChoose() override;
};

// Opens "<work>/<number>/<name>.brd" as the document without entering it in
// the recent-file list, then names the document "<document folder>/<name>.brd"
// so that a later Save writes into the document folder, not the work
// directory.
void OpenHistoryEntry(const std::string& name, int number);

extern CRenderHistory* g_renderHistory;
