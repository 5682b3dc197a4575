/*
 * Fills theApp.m_actionHooks with lambdas that reach the windows. The main-window and Render
 * Options hooks look up their window at call time and do nothing when it does not exist, so
 * scripts may call them before those windows are made or after they are gone.
 */
#include "mainwnd/scripthost.h"

#include "app/brapp.h"
#include "forms/roeditor.h"
#include "mainwnd/appinit.h"
#include "mainwnd/mainfrm.h"
#include "platform/gui/eventwait.h"

void InstallActionHooks()
{
    CActionHooks& h = theApp.m_actionHooks;
    // Straight to the command entry: the handlers check their own conditions.
    h.sendCommand = [](int id) {
        if (CMainFrame* f = GetMainFrame())
            f->OnCommand(id);
    };
    h.closeMainWindow = [] {
        if (CMainFrame* f = GetMainFrame())
            f->close();
    };
    h.hideRenderOptions = [] {
        if (g_renderOptionsEditor)
            g_renderOptionsEditor->hide();
    };
    h.loadFormDefaults = [] {
        if (g_renderOptionsEditor)
            g_renderOptionsEditor->LoadDefaults();
    };
    h.openDocument = [](const std::string& path) { theApp.OpenDocumentFile(path); };
    h.runEvents = [](const std::function<bool()>& done, int limitMs) { return RunEventsUntil(done, limitMs); };
}
