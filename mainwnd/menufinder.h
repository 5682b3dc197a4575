#pragma once
// CMenuFinder: the "Menu Finder" window. It lists every operator of the
// operator menu alphabetically under letter headings; choosing one inserts
// that operator on the desk, as its menu item does.
#include "mainwnd/listtoolwnd.h"

class CMenuFinder : public CListToolWindow {
    Q_OBJECT
public:
    explicit CMenuFinder(QWidget* parent = nullptr);

    // Rebuilds the list from the operator menu's names.
    void Refill();

protected:
    void OnChoose() override;
};

extern CMenuFinder* g_menuFinder;
