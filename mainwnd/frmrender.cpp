// The main window's Render menu: Render It and Stop Render, the Render
// Options, Argument Editor and Render History windows, the Log and the
// views of the generated files.
#include "app/brapp.h"
#include "args/argeditor.h"
#include "forms/roeditor.h"
#include "mainwnd/logwnd.h"
#include "mainwnd/mainfrm.h"
#include "mainwnd/renderhistory.h"

void CMainFrame::AddRenderCommands()
{
    auto noJob = [] { return !theApp.IsJobRunning(); };
    // Render It works with the frame's own options and render number.
    m_commands.Add(
        ID_RENDER_IT,
        [this] {
            m_pipeline.m_multipleRenders = m_multipleRenders;
            m_pipeline.m_renderHistoryCopies = m_renderHistoryCopies;
            m_pipeline.m_renderCount = m_renderCount;
            m_pipeline.OnRenderShader();
            m_renderCount = m_pipeline.m_renderCount;
        },
        EnabledWhen([this, noJob] { return (m_multipleRenders || noJob()) && !IsDeskEmpty(); }));
    m_commands.Add(ID_STOP_RENDER, [this] { OnStopRender(); }, EnabledWhen([] { return theApp.IsJobRunning(); }));
    m_commands.Add(ID_RENDER_OPTIONS, [this] { OnRenderOptions(); },
                   TickedWhen([] { return IsShown(g_renderOptionsEditor); }));
    m_commands.Add(ID_ARGUMENT_EDITOR, [this] { OnArgumentEditor(); },
                   TickedWhen([] { return IsShown(g_argumentEditor); }));
    m_commands.Add(ID_RENDER_HISTORY, [this] { OnRenderHistory(); },
                   TickedWhen([] { return IsShown(g_renderHistory); }));
    m_commands.Add(ID_DISPLAY_LOG, [this] { OnDisplayLog(); });
    m_commands.Add(ID_CLEAR_LOG, [] {
        if (g_logWnd)
            g_logWnd->Clear();
    });

    // The views of the generated files.
    const std::pair<int, void (CShaderPipeline::*)()> views[] = {
        {ID_VIEW_SHADER_SOURCE, &CShaderPipeline::OnViewShaderSource},
        {ID_VIEW_RENDER_INTERFACE, &CShaderPipeline::OnViewRenderInterface},
        {ID_VIEW_SHADER_INTERFACE, &CShaderPipeline::OnViewShaderInterface},
    };
    for (const auto& [id, command] : views)
        m_commands.Add(id, [this, command = command] { (m_pipeline.*command)(); },
                       EnabledWhen([this, noJob] { return noJob() && !IsDeskEmpty(); }));

    // Render It lists its history copies in Render History.
    m_pipeline.m_addHistoryEntry = [](const std::string& entry) {
        if (g_renderHistory)
            g_renderHistory->AddEntry(entry);
    };
    // A command that failed before its job started gives its reason in the
    // Log (and an alert's text reaches it): show it.
    m_pipeline.m_failed = [this] {
        if (g_logWnd && (!g_logWnd->isVisible() || g_logWnd->isMinimized()))
            OnDisplayLog();
    };
    // A job whose tool crashed has said so in the Log: show it the same way.
    theApp.m_jobFailedHook = m_pipeline.m_failed;
}

void CMainFrame::OnRenderShader()
{
    m_commands.Execute(ID_RENDER_IT);
}

void CMainFrame::OnRenderOptions()
{
    ToggleThreeWays(g_renderOptionsEditor);
}

void CMainFrame::OnStopRender()
{
    theApp.KillJobs();
}

void CMainFrame::OnArgumentEditor()
{
    ToggleThreeWays(g_argumentEditor);
}

void CMainFrame::OnRenderHistory()
{
    ToggleTwoWays(g_renderHistory);
}

void CMainFrame::OnDisplayLog()
{
    if (!g_logWnd)
        return;
    if (g_logWnd->isMinimized())
        g_logWnd->showNormal();
    else
        g_logWnd->show();
    g_logWnd->raise();
}
