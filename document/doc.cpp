// The document: defaults, desk-option commands, saving with a log line and
// the two graph queries of code generation.
#include "document/doc.h"

#include <algorithm>
#include <ctime>
#include <unordered_map>
#include <unordered_set>

#include "app/brapp.h"
#include "opmodel/box.h"
#include "opmodel/button.h"
#include "platform/strutil.h"

// The help text that a new or cleared document starts with; DeleteContents copies it into
// m_customShaderHelp. Its lines end in CR LF.
const char* const CBrDoc::kDefaultHelp =
    "    T I T L E   O F   S H A D E R\r\n"
    "    (c) Copyright 19XX COMPANY.  All rights reserved.\r\n"
    "\r\n"
    "VARIABLES\r\n"
    "    VARNAME1 - short description\r\n"
    "    VARNAME2 - another short description\r\n"
    "\r\n"
    "DESCRIPTION\r\n"
    "    Describe the shader here in as much depth as you like.\r\n"
    "    This text is saved as part of the shader's document file\r\n"
    "    so that others who use the shader can read it.\r\n"
    "\r\n"
    "AUTHOR\r\n"
    "    Your name and e-mail address here.\r\n";

CBrDoc::CBrDoc()
{
    // The qualified call runs this class's reset, so a new document starts from the same defaults
    // as one cleared for New or Open.
    CBrDoc::DeleteContents();
}

CBrDoc::~CBrDoc()
{
    // The reset deletes the boxes that the document owns.
    CBrDoc::DeleteContents();
}

void CBrDoc::DeleteContents()
{
    // The reset runs in this order: the boxes are deleted and the flags zeroed, then the
    // application's variables, export options and tool buttons are copied in, and last the stored
    // settings are applied over the zeroed flags.
    m_toolbar.clear();
    // Take the list first: a box's destructor must never find itself listed.
    std::list<COpBox*> boxes;
    boxes.swap(m_boxes);
    for (COpBox* box : boxes)
        delete box;

    m_showIconImages = 0;
    m_lineType = 0;
    m_drawLinesOverBoxes = 0;
    m_showVarNames = 0;
    m_lock = 0;
    m_offsetXY[0] = 0.0f;
    m_offsetXY[1] = 0.0f;
    m_zoomXYF[0] = 0.5f;
    m_zoomXYF[1] = 0.5f;
    m_zoomXYF[2] = 1.0f;

    // Cleared first, so variables that the application does not have do not carry over from the
    // previous document.
    m_renderOptions.clear();
    for (const auto& [name, value] : theApp.GetAppVariables())
        m_renderOptions[name] = value;

    m_exportOptions = *theApp.GetExportOptions();

    for (const std::string& op : theApp.GetToolButtons())
        m_toolbar.push_back(op);

    theApp.GetSettingInt("desk.showvarnames", m_showVarNames);
    theApp.GetSettingInt("desk.showiconimages", m_showIconImages);
    theApp.GetSettingInt("desk.lock", m_lock);
    std::string lineType;
    // A desk.linetype of "trace" selects line type 1; any other value keeps 0.
    if (theApp.GetSetting("desk.linetype", lineType) && lineType == "trace")
        m_lineType = 1;

    m_customShaderHelp = kDefaultHelp;

    // The base reset runs last, after this class has set its own state.
    CDocument::DeleteContents();
}

// "%I:%M %p" in English whatever the user's locale.
static std::string ClockTime()
{
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    // localtime_r fills the caller's struct, not shared static storage.
    localtime_r(&now, &tm);
    // Example: 13:05 gives "01:05 PM"; 00:30 has hour 0, shown as 12, which gives "12:30 AM".
    int hour = tm.tm_hour % 12;
    if (hour == 0)
        hour = 12;
    return StrFormat("%02d:%02d %s", hour, tm.tm_min, tm.tm_hour < 12 ? "AM" : "PM");
}

bool CBrDoc::DoSave(const std::string& path, bool replace)
{
    // The log line is written only after the base save succeeds; a failed save returns false and
    // logs nothing.
    if (!CDocument::DoSave(path, replace))
        return false;
    theApp.LogLine("saved %s at %s", GetPathName().c_str(), ClockTime().c_str());
    return true;
}

void CBrDoc::ReportSystemReason(const std::string& reason)
{
    theApp.LogLine("%s", reason.c_str());
}

bool CBrDoc::OnFileSaveAs()
{
    bool saved = CDocument::OnFileSaveAs();
    // The folder is recorded whenever the document has a path, whatever Save As returned, and the
    // title is refreshed in both cases.
    if (!GetPathName().empty())
        CBrApp::m_docBrowserDir = CBrApp::GetPathDir(GetPathName());
    theApp.UpdateTitle();
    return saved;
}

// ---- Desk-option commands ----

void CBrDoc::ToggleDeskFlag(int& flag)
{
    // Any nonzero value becomes 0 and 0 becomes 1. Every toggle marks the document modified and
    // sends HINT_DESK_OPTIONS to all views.
    flag = flag == 0 ? 1 : 0;
    SetModifiedFlag();
    UpdateAllViews(nullptr, HINT_DESK_OPTIONS, nullptr);
}

CmdUiState CBrDoc::DeskFlagState(int flag) const
{
    CmdUiState s;
    s.checked = flag != 0;
    // A locked desk disables the other options, while their check marks still show.
    s.enabled = m_lock == 0;
    return s;
}

void CBrDoc::OnOptionsDisplayIcons() { ToggleDeskFlag(m_showIconImages); }
void CBrDoc::OnOptionsStraightTraceLines() { ToggleDeskFlag(m_lineType); }
void CBrDoc::OnOptionsLinesDrawOverBoxes() { ToggleDeskFlag(m_drawLinesOverBoxes); }
void CBrDoc::OnOptionsShowVarnames() { ToggleDeskFlag(m_showVarNames); }
void CBrDoc::OnOptionsLockDesk() { ToggleDeskFlag(m_lock); }

CmdUiState CBrDoc::OnUpdateOptionsDisplayIcons() const { return DeskFlagState(m_showIconImages); }
CmdUiState CBrDoc::OnUpdateOptionsStraightTraceLines() const { return DeskFlagState(m_lineType); }
CmdUiState CBrDoc::OnUpdateOptionsLinesDrawOverBoxes() const { return DeskFlagState(m_drawLinesOverBoxes); }
CmdUiState CBrDoc::OnUpdateOptionsShowVarnames() const { return DeskFlagState(m_showVarNames); }

// The lock command is always enabled, so a locked desk can be unlocked.
CmdUiState CBrDoc::OnUpdateOptionsLockDesk() const
{
    CmdUiState s;
    s.checked = m_lock != 0;
    s.enabled = true;
    return s;
}

// Returns true when the id is one of the five desk options handled here, and false for any other
// id.
bool CBrDoc::OnCommand(int id)
{
    switch (id) {
    case ID_OPTIONS_DISPLAY_ICONS: OnOptionsDisplayIcons(); return true;
    case ID_OPTIONS_LINES_DRAW_OVER_BOXES: OnOptionsLinesDrawOverBoxes(); return true;
    case ID_OPTIONS_LOCK_DESK: OnOptionsLockDesk(); return true;
    case ID_OPTIONS_SHOW_VARNAMES: OnOptionsShowVarnames(); return true;
    case ID_OPTIONS_STRAIGHT_TRACE_LINES: OnOptionsStraightTraceLines(); return true;
    default: return false;
    }
}

bool CBrDoc::OnUpdateCommand(int id, CmdUiState& state) const
{
    switch (id) {
    case ID_OPTIONS_DISPLAY_ICONS: state = OnUpdateOptionsDisplayIcons(); return true;
    case ID_OPTIONS_LINES_DRAW_OVER_BOXES: state = OnUpdateOptionsLinesDrawOverBoxes(); return true;
    case ID_OPTIONS_LOCK_DESK: state = OnUpdateOptionsLockDesk(); return true;
    case ID_OPTIONS_SHOW_VARNAMES: state = OnUpdateOptionsShowVarnames(); return true;
    case ID_OPTIONS_STRAIGHT_TRACE_LINES: state = OnUpdateOptionsStraightTraceLines(); return true;
    default: return false;
    }
}

// ---- Graph queries ----

void CBrDoc::SortBoxesByWid()
{
    std::vector<COpBox*> v(m_boxes.begin(), m_boxes.end());
    // stable_sort keeps boxes with equal m_wid in their previous list order; the list is then
    // rebuilt from the sorted vector.
    std::stable_sort(v.begin(), v.end(), [](const COpBox* a, const COpBox* b) { return a->m_wid < b->m_wid; });
    m_boxes.assign(v.begin(), v.end());
}

// The boxes in instance-name order ("noise_12" before "noise_3": the order
// is textual, letters folded to lower case).
static std::vector<COpBox*> BoxesByInstanceName(const std::list<COpBox*>& boxes)
{
    std::vector<std::pair<std::string, COpBox*>> named;
    named.reserve(boxes.size());
    for (COpBox* box : boxes)
        named.emplace_back(box->GetTitleWid(), box);
    // The sort is stable, so boxes whose names compare equal keep their document order.
    std::stable_sort(named.begin(), named.end(),
                     [](const auto& a, const auto& b) { return CompareNoCase(a.first, b.first) < 0; });
    std::vector<COpBox*> out;
    out.reserve(named.size());
    for (auto& n : named)
        out.push_back(n.second);
    return out;
}

// out is cleared first. Inputs come box by box in name order, and within a box in m_inputs order.
// An input is listed only when nothing connects to it.
void CBrDoc::GetUnconnectedInputs(std::vector<COpButton*>& out) const
{
    out.clear();
    for (COpBox* box : BoxesByInstanceName(m_boxes))
        for (COpButton* in : box->m_inputs)
            if (in->m_connections.empty())
                out.push_back(in);
}

// Lists boxes upstream first. A depth-first walk from each sink, a box whose outputs have no
// connections, appends a box only after all of its sources. Boxes already in out on entry count as
// placed and are not added again. Example: A feeds B and B feeds C; from sink C the walk descends
// to B and then A, and appends A, B, C.
bool CBrDoc::GetEvaluationOrder(std::list<COpBox*>& out) const
{
    // Each box is placed once: 1 while its upstream boxes are being placed,
    // 2 once it is in the list. Meeting a box in state 1 again means the
    // graph feeds back into itself.
    std::unordered_map<const COpBox*, int> state;
    state.reserve(m_boxes.size() + out.size());
    for (COpBox* box : out)
        state[box] = 2;
    // On failure out is cut back to this length, so the caller's entries survive and nothing from
    // this call stays.
    const std::size_t entrySize = out.size();

    struct Frame {
        COpBox* box;
        std::vector<COpBox*> upstream;
        std::size_t next = 0;
    };

    auto upstreamOf = [](COpBox* box) {
        std::vector<COpBox*> up;
        for (COpButton* in : box->m_inputs)
            for (COpButton* src : in->m_connections)
                if (src && src->m_box)
                    up.push_back(src->m_box);
        return up;
    };

    for (COpBox* sink : BoxesByInstanceName(m_boxes)) {
        std::size_t connections = 0;
        for (COpButton* o : sink->m_outputs)
            connections += o->m_connections.size();
        // state[sink] inserts 0 for a box not seen yet.
        if (connections != 0 || state[sink] == 2)
            continue;

        std::vector<Frame> stack;
        state[sink] = 1;
        stack.push_back(Frame{sink, upstreamOf(sink)});
        while (!stack.empty()) {
            // top is a reference into the stack, and push_back can move the frames. So each branch
            // that pushes continues the loop before top is used again.
            Frame& top = stack.back();
            if (top.next < top.upstream.size()) {
                COpBox* up = top.upstream[top.next++];
                int& st = state[up];
                if (st == 2)
                    continue;
                // A box still in state 1 is on the current path, so reaching it again closes a
                // loop.
                if (st == 1) {
                    theApp.Alert("box %s is part of an endless loop: the shader cannot be evaluated",
                                 up->GetTitleWid().c_str());
                    while (out.size() > entrySize)
                        out.pop_back();
                    return false;
                }
                st = 1;
                stack.push_back(Frame{up, upstreamOf(up)});
                continue;
            }
            // All of the box's sources are placed, so the box follows them in out.
            state[top.box] = 2;
            out.push_back(top.box);
            stack.pop_back();
        }
    }
    // Without loops every box reaches a sink; a box that reaches none sits
    // on a loop or feeds into one. The first such box by instance name is
    // reported, so the boxes are sorted only when there is one.
    bool allPlaced = true;
    // A box the walk never reached has no entry and counts as not placed. Example: A feeding B and
    // B feeding A, with nothing else, has no sink, so both are caught here.
    for (COpBox* box : m_boxes) {
        auto it = state.find(box);
        if (it == state.end() || it->second != 2) {
            allPlaced = false;
            break;
        }
    }
    if (allPlaced)
        return true;
    // Name order makes the reported box the same, whatever order m_boxes holds.
    for (COpBox* box : BoxesByInstanceName(m_boxes)) {
        if (state[box] != 2) {
            theApp.Alert("box %s is part of an endless loop: the shader cannot be evaluated",
                         box->GetTitleWid().c_str());
            while (out.size() > entrySize)
                out.pop_back();
            return false;
        }
    }
    return true;
}
