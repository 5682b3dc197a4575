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
    // document `name` (the application's OpenHistoryEntry; tests record).
    std::function<void(const std::string& name, int number)> m_openHistoryEntry;

protected:
    void OnChoose() override;
};

extern CRenderHistory* g_renderHistory;
