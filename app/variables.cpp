// Render-option variables: the one setter, the application's own table used
// while no document is active, the names documents do not store, and the
// shader-type special case.
#include <algorithm>

#include "app/brapp.h"
#include "document/doc.h"

void CBrApp::SetVariable(const std::string& name, const std::string& value, bool notify)
{
    // Without an active document the value goes only into the application's table: no modified
    // flag, no hook and no shader-type update.
    CBrDoc* doc = GetActiveDoc();
    if (!doc) {
        SetAppVariable(name, value);
        return;
    }
    // The document is written and marked modified only when the name is missing or its value
    // differs, so setting the same value again leaves the modified flag alone.
    auto it = doc->m_renderOptions.find(name);
    if (it == doc->m_renderOptions.end() || it->second != value) {
        doc->m_renderOptions[name] = value;
        doc->SetModifiedFlag();
    }
    // The hook runs on every call with notify set, whether or not the value changed.
    if (notify && m_variableChangedHook)
        m_variableChangedHook(name, value);
    if (name == "BRND_SHADER_TYPE")
        UpdateShaderType();
}

void CBrApp::UpdateShaderType()
{
    if (CBrDoc* doc = GetActiveDoc()) {
        // Reset on each call, so a type with no entry in m_shaderIfaceExts, or no type at all,
        // falls back to ".cus".
        m_shaderIfaceExt = ".cus";
        auto it = doc->m_renderOptions.find("BRND_SHADER_TYPE");
        if (it != doc->m_renderOptions.end()) {
            if (m_selectShaderTypeHook)
                m_selectShaderTypeHook(it->second);
            auto ext = m_shaderIfaceExts.find(it->second);
            if (ext != m_shaderIfaceExts.end())
                m_shaderIfaceExt = ext->second;
        }
        if (m_extensionsChangedHook)
            m_extensionsChangedHook();
    }
    // Runs with or without an active document.
    UpdateTitle();
}

void CBrApp::UpdateTitle()
{
    // The title hook is installed only while the main window exists.
    if (m_setTitleHook) {
        std::string title = "Untitled.brd";
        if (CBrDoc* doc = GetActiveDoc()) {
            title = doc->GetTitle();
            auto it = doc->m_renderOptions.find("BRND_SHADER_TYPE");
            // A document titled a.brd with the option set to X shows "a.brd [X]".
            if (it != doc->m_renderOptions.end())
                title += " [" + it->second + "]";
        }
        m_setTitleHook(title);
    }
    // Runs even when no title hook is installed.
    if (m_rebaseExportPathsHook)
        m_rebaseExportPathsHook();
}

void CBrApp::SetAppVariable(const std::string& name, const std::string& value)
{
    m_variables[name] = value;
}

std::string CBrApp::GetAppVariable(const std::string& name) const
{
    auto it = m_variables.find(name);
    // A missing name and an empty value both give an empty string.
    return it == m_variables.end() ? std::string() : it->second;
}

void CBrApp::AddNoSaveVariable(const std::string& name)
{
    // Duplicates are kept, and the linear search in IsNoSaveVariable gives the same answer with
    // them.
    m_noSaveVariables.push_back(name);
}

bool CBrApp::IsNoSaveVariable(const std::string& name) const
{
    return std::find(m_noSaveVariables.begin(), m_noSaveVariables.end(), name) != m_noSaveVariables.end();
}
