#pragma once
// CBoxFinder: the "Box Finder" window. It lists the titles of the boxes on
// the desk in sorted order; choosing one centres the desk on that box, which
// the desk then draws highlighted until the window is closed.
#include <string>
#include <vector>

#include "mainwnd/listtoolwnd.h"

class CBoxFinder : public CListToolWindow {
    Q_OBJECT
public:
    explicit CBoxFinder(QWidget* parent = nullptr);

    // A box entered the desk: its title goes into the list in sorted order
    // (ASCII case folded; after equal titles).
    void AddName(const std::string& title);
    // A box left the desk: the first entry equal to the title without
    // regard to case goes; nothing when there is none.
    void RemoveName(const std::string& title);
    // Empties the list and forgets the current name.
    void Reset();
    // The entries the list shows (a hidden window fills its list only when
    // it shows).
    std::vector<std::string> GetEntries() const override;
    // The title of the box last found (highlighted on the desk).
    std::string GetCurrentName() const { return m_currentName; }
    // The listed titles, in list order.
    const std::vector<std::string>& GetNames() const { return m_names; }

    std::string m_currentName;

protected:
    void OnChoose() override;
    // The close box: no box stays highlighted.
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    // The list's texts, kept beside the list for the sorted search.
    std::vector<std::string> m_names;
    // The list does not show m_names yet.
    bool m_listStale = false;
};

extern CBoxFinder* g_boxFinder;
