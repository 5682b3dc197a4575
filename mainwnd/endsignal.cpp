#include "mainwnd/endsignal.h"

#include "app/brapp.h"
#include "mainwnd/mainfrm.h"
#include "platform/gui/endsignals.h"
#include "platform/gui/framework.h"

void EndProgramOnSignal(int)
{
    static bool ending = false;
    if (ending)
        return;
    ending = true;
    CMainFrame* frame = GetMainFrame();
    if (frame && !frame->IsClosed()) {
        frame->EndWithoutQuestions();
    } else if (!frame) {
        // Before the main window (or without one): the same steps.
        theApp.EndJobs();
        if (!theApp.GetWorkDir().empty())
            theApp.RemoveTree(theApp.GetWorkDir());
    }
    // Inside a dialog or another nested loop, the code that opened it would
    // go on once the loops end, with its windows closing or gone under it
    // (a dialog of the Log window would be freed twice): with everything
    // cleaned up, the program ends here.
    if (InNestedEventLoop())
        BrEndProcess(0);
    BrPostQuit(0);
    ending = false;
}

void InstallProgramEndSignals()
{
    InstallEndSignals(EndProgramOnSignal);
}
