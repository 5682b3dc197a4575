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
    // The post-save script was read from a document file (or a settings
    // file other than the library's), not given by the user: it runs only
    // once the user agreed. Whoever stores a script the user typed or chose
    // clears it.
    bool m_postSaveScriptFromDocument = false;
    // The destinations whose path an opened document named (in the order
    // of the flags: document copy, shader source, compiled shader, shader
    // interface, render interface): an export asks before it writes to one
    // of them outside the document's folder. Whoever stores a path the user
    // chose clears its entry.
    bool m_pathFromDocument[5] = {};
};

// The keys of an "exportoptions" block that named a path (or script),
// in the order the block is written.
struct ExportKeysNamed {
    bool path[6] = {};
};
// After a document's block was read into opts (which started as a copy of
// `defaults`): marks each destination the block named as the document's,
// unless it names the folder the defaults name (the document then only
// repeats them), and a script it named as the document's.
void MarkNamedByDocument(CExportOptions& opts, const ExportKeysNamed& named, const CExportOptions& defaults);

// Writes opts as a whole "exportoptions" block: the keyword and the braces
// end in CR LF, each key line in a line feed alone; destinations 1-5 are
// written as their directory part.
void WriteExportOptionsBlock(CArchive& ar, const CExportOptions& opts);
