#include "app/brapp.h"
#include "mainwnd/endsignal.h"
#include "mainwnd/mainfrm.h"
#include "platform/gui/framework.h"
#include "platform/gui/guardedapp.h"
#include "platform/uithread.h"

int main(int argc, char** argv)
{
    BrApplication qapp(argc, argv);
    // However main ends, the hook that hands job threads' calls to the
    // application is taken away before the application is destroyed; taking
    // it away waits for the calls under way, so no post reaches an
    // application being destroyed. Job threads that still post then find
    // no event loop, and their calls wait unrun.
    struct RemovePostHook {
        ~RemovePostHook() { SetUiPostHook(nullptr); }
    } removePostHook;
    PrepareApplication();
    InstallProgramEndSignals();
    if (!theApp.InitInstance())
        return 1;
    int rc = qapp.exec();
    SetUiPostHook(nullptr);
    delete GetMainFrame();
    return rc;
}
