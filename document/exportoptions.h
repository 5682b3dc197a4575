#pragma once
// Where an export puts its results: six destinations, each with an on/off
// flag and a path.
#include <string>

class CArchive;

class CExportOptions {
public:
    CExportOptions() = default;
    CExportOptions(const CExportOptions&) = default;
    CExportOptions& operator=(const CExportOptions&) = default;
    ~CExportOptions() = default;

    int m_documentOn = 0;
    int m_shaderSourceOn = 0;
    int m_compiledShaderOn = 0;
    int m_shaderInterfaceOn = 0;
    int m_renderInterfaceOn = 0;
    int m_postSaveScriptOn = 0;

    // Destinations 1-5 are directories ending in "/" (or, once re-based on a
    // document, full file paths); the post-save script is a file path.
    std::string m_documentPath = "./";
    std::string m_compiledShaderPath = "./";
    std::string m_shaderSourcePath = "./";
    std::string m_shaderInterfacePath = "./";
    std::string m_renderInterfacePath = "./";
    std::string m_postSaveScript;
    // The post-save script was read from a document file (not written):
    // it runs only once the user agreed. Whoever stores a script the user
    // typed clears it.
    bool m_postSaveScriptFromDocument = false;
};

// Writes opts as a whole "exportoptions" block: the keyword and the braces
// end in CR LF, each key line in a line feed alone; destinations 1-5 are
// written as their directory part.
void WriteExportOptionsBlock(CArchive& ar, const CExportOptions& opts);
