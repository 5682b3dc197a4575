// The main window's File menu: Save, Save As, Exit, Export Options and the
// exports. New, Open, Merge and the scripts are the application's.
#include "app/brapp.h"
#include "mainwnd/exportoptions.h"
#include "mainwnd/mainfrm.h"
#include "platform/gui/choosers.h"

void CMainFrame::AddFileCommands()
{
    auto activeDoc = [] { return theApp.GetActiveDoc(); };
    m_commands.Add(
        ID_FILE_SAVE,
        [activeDoc] {
            if (CBrDoc* doc = activeDoc())
                doc->DoFileSave();
            theApp.UpdateTitle();
        },
        EnabledWhen([activeDoc] { return activeDoc() && activeDoc()->IsModified(); }));
    m_commands.Add(ID_FILE_SAVE_AS, [activeDoc] {
        if (CBrDoc* doc = activeDoc())
            doc->OnFileSaveAs();
        theApp.UpdateTitle();
    });
    // Exit's rule is the application's.
    m_commands.Add(ID_APP_EXIT, [this] { close(); });
    m_commands.Add(ID_EXPORT_OPTIONS, [] { ToggleThreeWays(g_exportOptionsEditor); },
                   TickedWhen([] { return IsShown(g_exportOptionsEditor); }));

    // The exports, carried out by the shader pipeline while no job runs.
    const std::pair<int, void (CShaderPipeline::*)()> exports[] = {
        {ID_FILE_EXPORT_ALL, &CShaderPipeline::OnExportFull},
        {ID_FILE_EXPORT_SHADER_SOURCE, &CShaderPipeline::OnExportShaderSource},
        {ID_FILE_EXPORT_COMPILED_SHADER, &CShaderPipeline::OnExportCompiledShader},
        {ID_FILE_EXPORT_RENDER_INTERFACE, &CShaderPipeline::OnExportRenderInterface},
        {ID_FILE_EXPORT_SHADER_INTERFACE, &CShaderPipeline::OnExportShaderInterface},
    };
    for (const auto& [id, command] : exports)
        m_commands.Add(id, [this, command = command] { (m_pipeline.*command)(); },
                       EnabledWhen([] { return !theApp.IsJobRunning(); }));
    // The single exports ask for their file.
    m_pipeline.m_chooseFile = [this](std::string& path) { return ChooseFile(path, this); };
}

void CMainFrame::OnExportFull()
{
    m_commands.Execute(ID_FILE_EXPORT_ALL);
}
