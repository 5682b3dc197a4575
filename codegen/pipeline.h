#pragma once
// CShaderPipeline: what the main window's shader commands do, without any
// window. Save Shader generates the code of the active document into the
// work directory and runs the library's code filter on it; the exports and
// Render It then start a library tool as a background job; the three views
// run an interface tool, wait for it and open its result in the editor.
//
// The main frame owns one pipeline and forwards its commands to it. The
// windows the commands reach (the Render History list, the file chooser,
// the text editor) are reached through the hooks below, which the window
// layer fills.
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CBrDoc;
class CCodeGen;
class CExportOptions;

class CShaderPipeline {
public:
    CShaderPipeline();

    // ---- Helpers ----
    // The active document's file name without folder and extension;
    // "Untitled" when there is no document or it has no path.
    static std::string GetShaderName();
    // No active document, or one without boxes.
    static bool IsDeskEmpty();
    // TRUE when the text, trimmed at both ends, still holds a blank, a tab
    // or a line feed.
    static bool HasWhitespace(const std::string& text);
    // Appends the lines of text: lines end at line feeds, carriage returns
    // are dropped, a last line without line feed counts.
    static void SplitLines(const std::string& text, std::vector<std::string>& lines);
    // The argument information block of the active document.
    static void WriteArginfo(std::FILE* file);
    static void WriteArginfo(const CBrDoc& doc, std::string& out);

    // ---- Save Shader ----
    // Generates and writes the code, render-options and hint files, then
    // runs the code filter; TRUE only when the filter ran and exited with 0.
    bool SaveShader();
    // The generation part of Save Shader for the shader name given: the
    // code file, the render-options file and the hint file. FALSE (with
    // the alert) when the code or hint file cannot be written or the graph
    // holds a loop.
    bool WriteShaderFiles(const std::string& name);
    // Fills gen (a copy of the master) with the document's code under the
    // shader name; FALSE when the graph holds a loop.
    static bool GenerateCode(const CBrDoc& doc, const std::string& name, CCodeGen& gen);

    // ---- Exports ----
    void ExportShader(CExportOptions* options);
    // TRUE when the path's absolute form holds no whitespace (and no
    // double quote); else alerts and returns FALSE.
    bool CheckExportPath(const std::string& path);
    void OnExportFull();
    void OnExportShaderSource();
    void OnExportCompiledShader();
    void OnExportRenderInterface();
    void OnExportShaderInterface();

    // ---- Render It and Stop Render ----
    void OnRenderShader();
    void OnStopRender();

    // ---- Views ----
    void OnViewShaderSource();
    void OnViewRenderInterface();
    void OnViewShaderInterface();

    // ---- State (the main frame's members) ----
    // Render It may start while another background job runs.
    int m_multipleRenders = 1;
    // Render It keeps a copy of the document per render.
    int m_renderHistoryCopies = 0;
    // Number of the next render, from 1.
    int m_renderCount = 1;

    // ---- Hooks the window layer fills ----
    // Adds an entry to the Render History list.
    std::function<void(const std::string& entry)> m_addHistoryEntry;
    // The "Select File" dialog: path in and out, TRUE when a file was chosen.
    // Unset, every single export counts as cancelled.
    std::function<bool(std::string& path)> m_chooseFile;
    // Opens a file in the text editor (theApp.EditFile unless replaced).
    std::function<void(const std::string& path)> m_editFile;
    // A command failed before its job started (a view: before its result
    // opened): the reason is in the Log, or in an alert that reaches the
    // Log, and the Log is to be shown.
    std::function<void()> m_failed;

    // What the user agreed to in this run of the program, each for one
    // document (its path) only: post-save scripts that came from it, and
    // destinations it named outside its folder.
    static std::set<std::pair<std::string, std::string>> s_agreedScripts;
    static std::set<std::pair<std::string, std::string>> s_agreedDestinations;

private:
    // A single export: the row's path from the document, offered in the
    // file chooser; only that row is on.
    void SingleExport(std::string CExportOptions::*path, int CExportOptions::*on);
    // Save Shader for a view: FALSE, with the alert raised, when the desk
    // is empty or the shader could not be saved.
    bool SaveShaderToView();
    // Runs a waited interface tool and opens its result in the editor; an
    // exit code other than 0 is alerted as "<tool> returned <code>" instead
    // (one that could not be started has been alerted by RunCommand).
    void RunInterfaceTool(const std::string& cmd, const std::string& tool, const std::string& result);
    // Stores the document into path; FALSE, with the reason in `error`,
    // when the file cannot be created or written. The copy is written as
    // saves are (beside the old file, then renamed over it), so it is
    // whole or not there at all, and never through a link another user
    // owns or can replace.
    static bool WriteDocumentCopy(CBrDoc& doc, const std::string& path, std::string* error);
    // Save Shader without the Log window's reminder.
    bool SaveShaderFiles();
    // Calls m_failed.
    void Failed();
    // Whether an export may run the record's post-save script: a script that
    // came from an opened document runs only once the user agreed.
    bool MayRunPostSaveScript(const CBrDoc& doc, const CExportOptions& r);
    // Whether an export may write to a destination path that the document
    // named: at once inside the document's folder, elsewhere once the user
    // agreed.
    bool MayExportTo(const CBrDoc& doc, const std::string& path);
};
