#include <QApplication>

#include "app/brapp.h"
#include "mainwnd/endsignal.h"
#include "mainwnd/mainfrm.h"
#include "platform/gui/framework.h"
#include "platform/uithread.h"

int main(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    PrepareApplication();
    InstallProgramEndSignals();
    if (!theApp.InitInstance())
        return 1;
    int rc = qapp.exec();
    // Job threads that still post output find no event loop from here on.
    SetUiPostHook(nullptr);
    delete GetMainFrame();
    return rc;
}
