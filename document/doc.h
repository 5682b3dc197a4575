#pragma once
// CBrDoc: the application's document. The graph of operator boxes with their
// connections and argument values, the desk's display state, the render
// options, the export options, the operator toolbar list and the shader's
// help text. Other subsystems reach the open document through GetActiveDoc()
// and read or change its members directly.
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "document/exportoptions.h"
#include "platform/document.h"

class CArchive;
class COpBox;
class COpButton;

// Update hints sent to the document's views.
enum : long { HINT_NONE = 0, HINT_ARGUMENT = 1000, HINT_DESK_OPTIONS = 1001 };

// Desk-option command ids.
enum : int {
    ID_OPTIONS_DISPLAY_ICONS = 32787,
    ID_OPTIONS_STRAIGHT_TRACE_LINES = 32788,
    ID_OPTIONS_LINES_DRAW_OVER_BOXES = 32789,
    ID_OPTIONS_SHOW_VARNAMES = 32790,
    ID_OPTIONS_LOCK_DESK = 32800,
};

// What an update handler tells the menu item or toolbar button.
struct CmdUiState {
    bool enabled = true;
    bool checked = false;
};

class CBrDoc : public CDocument {
public:
    CBrDoc();
    ~CBrDoc() override;
    static CBrDoc* CreateObject() { return new CBrDoc; }

    // ---- Framework overrides ----
    void Serialize(CArchive& ar) override;
    void DeleteContents() override;
    bool DoSave(const std::string& path, bool replace = true) override;
    void ReportSystemReason(const std::string& reason) override;
    // Save As, then the document folder follows the path and the title is
    // renewed (also after a cancelled dialog). TRUE when it saved.
    bool OnFileSaveAs();

    // ---- Desk-option commands and their update handlers ----
    void OnOptionsDisplayIcons();
    void OnOptionsStraightTraceLines();
    void OnOptionsLinesDrawOverBoxes();
    void OnOptionsShowVarnames();
    void OnOptionsLockDesk();
    CmdUiState OnUpdateOptionsDisplayIcons() const;
    CmdUiState OnUpdateOptionsStraightTraceLines() const;
    CmdUiState OnUpdateOptionsLinesDrawOverBoxes() const;
    CmdUiState OnUpdateOptionsShowVarnames() const;
    CmdUiState OnUpdateOptionsLockDesk() const;
    // Routes one of the five command ids; FALSE for any other id.
    bool OnCommand(int id);
    bool OnUpdateCommand(int id, CmdUiState& state) const;

    // ---- Graph queries ----
    void SortBoxesByWid();
    // Every input and vinput instance without a connection, boxes in
    // instance-name order, buttons in input-list order.
    void GetUnconnectedInputs(std::vector<COpButton*>& out) const;
    // Boxes upstream first, starting from the sinks in instance-name order.
    // FALSE, with an alert, when the graph holds a loop; the list then holds
    // what was placed before the loop was found.
    bool GetEvaluationOrder(std::list<COpBox*>& out) const;

    // ---- Reading and writing (the document file) ----
    void WriteVersion(CArchive& ar);
    void WriteRenderer(CArchive& ar);
    void WriteToolbar(CArchive& ar);
    void WriteOpDesk(CArchive& ar);
    void WriteOpButton(CArchive& ar, COpButton* button);
    void WriteOpConnects(CArchive& ar);
    void WriteRenderOptions(CArchive& ar);
    void WriteExportOptions(CArchive& ar);
    void WriteCustomShaderHelp(CArchive& ar);

    int ReadToolbar(CArchive& ar);
    int ReadOpDesk(CArchive& ar);
    int ReadRenderOptions(CArchive& ar);
    int ReadExportOptions(CArchive& ar);
    int ReadCustomShaderHelp(CArchive& ar);
    int ReadOpBox(CArchive& ar);
    COpButton* ReadOpButtonHeader(CArchive& ar, const std::string& kind, COpBox* box, std::size_t& inputCursor,
                                  std::size_t& outputCursor);
    int ReadOpButtonBody(CArchive& ar, COpButton* button);
    int ReadOpConnects(CArchive& ar);
    // Reads only the desk section of another document file.
    int ReadOpDeskOnly(CArchive& ar);
    // The flat "setenv" file for the renderer library's tools.
    bool WriteRenderOptionsFile(const std::string& path);

    // ---- Members ----
    std::vector<std::string> m_toolbar;
    std::list<COpBox*> m_boxes;
    int m_showIconImages = 0;
    int m_lineType = 0;
    int m_drawLinesOverBoxes = 0;
    int m_showVarNames = 0;
    int m_lock = 0;
    float m_offsetXY[2] = {0.0f, 0.0f};
    float m_zoomXYF[3] = {0.5f, 0.5f, 1.0f};
    std::map<std::string, std::string> m_renderOptions;
    CExportOptions m_exportOptions;
    std::string m_customShaderHelp;

    // The help text a new document starts with.
    static const char* const kDefaultHelp;

private:
    void ToggleDeskFlag(int& flag);
    CmdUiState DeskFlagState(int flag) const;
    // Reads one token; FALSE (with "unexpected input") when the input ended.
    bool NextToken(CArchive& ar, std::string& token);
    // A load step failed: the framework must not save over this file.
    void LoadFailed() { SetLoadFailed(); }
    // TRUE when joining the output to the input would close a loop.
    static bool WouldCloseLoop(COpButton* output, COpButton* input);
};
