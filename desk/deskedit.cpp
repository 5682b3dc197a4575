// The desk's editing operations: merging and inserting boxes, cut, copy,
// paste and delete, selection, zoom, centring, and the commands of the
// boxes' and buttons' context menus. Window-free: the view supplies the
// cursor and the Argument Editor through its seams.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "app/brapp.h"
#include "app/cmdids.h"
#include "desk/deskcore.h"
#include "document/doc.h"
#include "opmodel/box.h"
#include "opmodel/button.h"
#include "opmodel/opmenu.h"
#include "platform/archive.h"

using namespace deskconst;

namespace {

// Deletes copies that were never admitted (the clipboard's, id 0): they own
// no id and are not in the Box Finder.
void DeleteCopies(std::vector<COpBox*>& boxes)
{
    for (COpBox* box : boxes)
        delete box;
    // Leaves the vector empty, so the next CopyBoxes into the clipboard starts at index 0.
    boxes.clear();
}

} // namespace

// ---------------------------------------------------------------------------
// Merging and inserting

void COpDeskCore::MergeBoxes(std::list<COpBox*>& boxes)
{
    // The caller's list is emptied because FloatBoxes either floats or deletes every box it is
    // given, so no other holder may keep these pointers.
    std::vector<COpBox*> v(boxes.begin(), boxes.end());
    boxes.clear();
    MergeBoxes(v);
}

void COpDeskCore::MergeBoxes(std::vector<COpBox*>& boxes)
{
    if (boxes.empty() || !m_brDoc)
        return;
    ClearSelectionAndFloating();
    m_floatingAttached = 0;
    // Moves the group so its first box lands on the desk origin while the others keep their
    // offsets from it. For example, a first box at (120, 40) gives a shift of (-120, -40).
    FloatBoxes(boxes, -boxes.front()->m_xyPos.x, -boxes.front()->m_xyPos.y);
}

// Deleting the floating boxes here means a new float replaces any earlier one instead of adding to
// it.
void COpDeskCore::ClearSelectionAndFloating()
{
    ClearBoxSelection();
    m_selectedButton = nullptr;
    m_selectedConnects.clear();
    DeleteBoxes(m_floatingBoxes);
}

void COpDeskCore::FloatBoxes(std::vector<COpBox*>& boxes, float dx, float dy)
{
    // The boxes of each operator on the desk, counted in one pass at the
    // first box with a limit and kept up to date from then on, so a large
    // paste does not count the desk again for every box.
    std::unordered_map<std::string, int> onDesk;
    bool counted = false;
    for (COpBox* box : boxes) {
        // Every box is moved, even one the limit check then deletes.
        MoveBox(box, dx, dy);
        if (box->m_maxInstances != 0 && !counted) {
            for (const COpBox* b : m_brDoc->m_boxes)
                ++onDesk[b->m_name];
            // This also counts the boxes of this same call that were floated before the first
            // limited box, because they are already in m_floatingBoxes.
            for (const COpBox* b : m_floatingBoxes)
                ++onDesk[b->m_name];
            counted = true;
        }
        if (box->m_maxInstances != 0 && !WithinLimit(box, onDesk[box->m_name])) {
            delete box;   // never admitted: no id of its own, not in the finder
            continue;
        }
        EnterBox(box);
        m_floatingBoxes.push_back(box);
        // The map is kept up to date only once it exists. Boxes floated before the count are
        // picked up by the pass over m_floatingBoxes.
        if (counted)
            ++onDesk[box->m_name];
    }
    // Every box has now been floated or deleted, so the caller's vector holds nothing it owns.
    boxes.clear();
    m_brDoc->SetModifiedFlag(true);
    UpdateOtherViews();
    Invalidate();
    UpdateScrollBars();
}

void COpDeskCore::InsertOperator(const std::string& name)
{
    if (!m_brDoc)
        return;
    // 1.
    const bool hadSelection = AnyBoxSelected();
    // This runs before any check below can fail, so a failed insert still loses the selection and
    // any floating boxes.
    ClearSelectionAndFloating();
    // 2.
    COpMenuEntry* entry = theOpMenu.FindByName(name);
    if (!entry) {
        theApp.Alert("%s: unknown operator name", name.c_str());
        return;
    }
    // 3.-4.
    const std::string path = entry->GetPath();
    std::string token;
    {
        CArchive ar;
        if (!ar.OpenRead(path)) {
            theApp.Alert("unable to open %s for reading", path.c_str());
            return;
        }
        if (!CBrApp::ReadToken(ar, token)) {
            theApp.ParseError(ar, "unexpected input");
            return;
        }
    }
    // 5. A saved document: its desk is merged.
    if (token == "brnd-version") {
        // The file is opened again so that ReadOpDeskOnly starts at the beginning, including the
        // token already read.
        CArchive ar;
        if (!ar.OpenRead(path)) {
            theApp.Alert("unable to open %s for reading", path.c_str());
            return;
        }
        CBrDoc scratch;
        // A failed read merges nothing. On success the list overload of MergeBoxes leaves
        // scratch.m_boxes empty.
        if (scratch.ReadOpDeskOnly(ar))
            MergeBoxes(scratch.m_boxes);
        return;
    }
    // 6. An operator definition: one new box.
    auto* box = new COpBox;
    // A box that fails to load or is not admitted is deleted here and never floats.
    if (!box->LoadDefinition(name) || !AdmitBox(box)) {
        delete box;
        return;
    }
    m_floatingBoxes.push_back(box);
    m_floatingAttached = 0;
    Invalidate();
    if (hadSelection)
        UpdateOtherViews();
}

// ---------------------------------------------------------------------------
// Clipboard

void COpDeskCore::CopyBoxes(const std::vector<COpBox*>& source, std::vector<COpBox*>& dest)
{
    // Copies are appended after whatever dest already holds, so partners are found at first plus
    // their index in source.
    const std::size_t first = dest.size();
    std::unordered_map<const COpBox*, std::size_t> index;
    index.reserve(source.size());
    for (std::size_t j = 0; j < source.size(); ++j) {
        dest.push_back(new COpBox(*source[j]));
        index.emplace(source[j], j);
    }
    for (std::size_t j = 0; j < source.size(); ++j) {
        const COpBox* original = source[j];
        COpBox* copy = dest[first + j];
        // Only the first connection of each input is recreated, and only when its output belongs
        // to a box inside source. Connections to boxes outside the group are dropped. For example,
        // if A's input 0 takes B's output 2 and both are copied, A's copy's input 0 is connected
        // to B's copy's output 2.
        for (std::size_t k = 0; k < original->m_inputs.size() && k < copy->m_inputs.size(); ++k) {
            const COpButton* input = original->m_inputs[k];
            if (input->m_connections.empty())
                continue;
            const COpButton* output = *input->m_connections.begin();
            auto q = index.find(output->m_box);
            if (q == index.end())
                continue;
            COpBox* partner = dest[first + q->second];
            const int i = output->GetIndex();
            // An output index the copy does not have is skipped.
            if (i >= 0 && static_cast<std::size_t>(i) < partner->m_outputs.size())
                copy->m_inputs[k]->Connect(partner->m_outputs[static_cast<std::size_t>(i)]);
        }
    }
}

void COpDeskCore::Cut()
{
    if (!m_brDoc)
        return;
    // The old clipboard is dropped even when nothing is selected, so Cut with no selection leaves
    // Paste nothing to paste.
    DeleteCopies(m_clipboard);
    std::vector<COpBox*> cut;
    for (auto it = m_brDoc->m_boxes.begin(); it != m_brDoc->m_boxes.end();) {
        if ((*it)->m_selected) {
            cut.push_back(*it);
            it = m_brDoc->m_boxes.erase(it);
        } else {
            ++it;
        }
    }
    // CopyBoxes reads the originals' connections, so it has to run before DeleteBox.
    CopyBoxes(cut, m_clipboard);
    for (COpBox* box : cut)
        DeleteBox(box);
    // The document is marked changed and views are updated only when a box was actually cut.
    if (!cut.empty()) {
        m_brDoc->SetModifiedFlag(true);
        UpdateAllViews();
        UpdateScrollBars();
    }
}

void COpDeskCore::Copy()
{
    if (!m_brDoc)
        return;
    // Copy leaves the document untouched and does not mark it modified.
    DeleteCopies(m_clipboard);
    std::vector<COpBox*> selected;
    for (COpBox* box : m_brDoc->m_boxes)
        if (box->m_selected)
            selected.push_back(box);
    CopyBoxes(selected, m_clipboard);
}

void COpDeskCore::Paste()
{
    if (m_clipboard.empty() || !m_brDoc)
        return;
    ClearSelectionAndFloating();
    std::vector<COpBox*> copies;
    // The clipboard itself is copied again, so it stays intact for repeated pastes.
    CopyBoxes(m_clipboard, copies);
    float dx = copies.front()->m_xyPos.x;
    float dy = copies.front()->m_xyPos.y;
    // When the cursor is in view, CursorInView stores its desk point in m_mousePos, and the first
    // copy lands there. For example, a first box at (200, 100) and the mouse at (50, 30) give a
    // shift of (-150, -70), which puts the box at (50, 30). Otherwise the first box lands on the
    // desk origin.
    if (CursorInView()) {
        m_floatingAttached = 1;
        dx -= m_mousePos.x;
        dy -= m_mousePos.y;
    } else {
        m_floatingAttached = 0;
    }
    FloatBoxes(copies, -dx, -dy);
}

void COpDeskCore::DeleteSelection()
{
    if (!m_brDoc)
        return;
    for (auto it = m_brDoc->m_boxes.begin(); it != m_brDoc->m_boxes.end();) {
        if ((*it)->m_selected) {
            COpBox* box = *it;
            it = m_brDoc->m_boxes.erase(it);
            DeleteBox(box);
            m_brDoc->SetModifiedFlag(true);
        } else {
            ++it;
        }
    }
    // All floating boxes are dropped too, whether or not any box was selected.
    DeleteBoxes(m_floatingBoxes);
    for (COpButton* input : m_selectedConnects) {
        // The stored inputs are checked with IsLive before use, because the boxes deleted just
        // above may have owned some of them.
        if (COpButton::IsLive(input)) {
            input->DisconnectAll();
            m_brDoc->SetModifiedFlag(true);
        }
    }
    m_selectedConnects.clear();
    UpdateAllViews();
    UpdateScrollBars();
}

void COpDeskCore::SelectAllBoxes()
{
    SetAllSelected(1);
}

void COpDeskCore::UnselectAllBoxes()
{
    SetAllSelected(0);
}

void COpDeskCore::SetAllSelected(int selected)
{
    if (!m_brDoc)
        return;
    bool changed = false;
    for (COpBox* box : m_brDoc->m_boxes)
        if ((box->m_selected != 0) != (selected != 0)) {
            box->m_selected = selected;
            changed = true;
        }
    if (changed)
        UpdateAllViews();
}

// ---------------------------------------------------------------------------
// Zoom and centring

namespace {

DeskPoint VisibleCentre(const DeskRect& v)
{
    return DeskPoint{v.x + v.width / 2, v.y + v.height / 2};
}

} // namespace

void COpDeskCore::SetZoomAndCentre(float zoom, float x, float y)
{
    // The zoom is stored before centring, so CenterOnPoint works at the new zoom. m_brDoc is not
    // checked here, so callers must check it.
    m_brDoc->m_zoomXYF[2] = zoom;
    // Centring marks the document changed and repaints.
    CenterOnPoint(x, y);
    UpdateScrollBars();
}

void COpDeskCore::ZoomIn()
{
    if (!m_brDoc || m_brDoc->m_boxes.empty())
        return;
    const float z = Zoom() * kZoomStep;
    // A step past the maximum is refused, not clamped: the zoom stays where it is. The centre of
    // the visible area is kept.
    if (z > m_settings.zoomMax)
        return;
    const DeskPoint c = VisibleCentre(GetVisibleRect());
    SetZoomAndCentre(z, c.x, c.y);
}

void COpDeskCore::ZoomOut()
{
    if (!m_brDoc || m_brDoc->m_boxes.empty())
        return;
    const float z = Zoom() / kZoomStep;
    // Likewise, a step below the minimum leaves the zoom unchanged.
    if (z < m_settings.zoomMin)
        return;
    const DeskPoint c = VisibleCentre(GetVisibleRect());
    SetZoomAndCentre(z, c.x, c.y);
}

void COpDeskCore::ZoomReset()
{
    // An exact comparison, so any zoom other than 1 is reset.
    if (!m_brDoc || Zoom() == 1.0f)
        return;
    const DeskPoint c = VisibleCentre(GetVisibleRect());
    SetZoomAndCentre(1.0f, c.x, c.y);
}

void COpDeskCore::FitToWindow()
{
    if (!m_brDoc || m_brDoc->m_boxes.empty())
        return;
    // A hidden or not yet laid out desk has no size to fit into.
    if (ClientWidth() <= 0 || ClientHeight() <= 0)
        return;
    const DeskRect b = GetDeskBounds();
    float cw = static_cast<float>(ClientWidth());
    float ch = static_cast<float>(ClientHeight());
    // Starts at 1 and only ever zooms out, never in. Each step grows the fitting area by kZoomStep
    // and divides the zoom by it, so after n steps the zoom is 1 / kZoomStep^n. It stops at the
    // first step where the bounds fit.
    float z = 1.0f;
    // Bounds that are not finite would never fit.
    if (std::isfinite(b.width) && std::isfinite(b.height))
        while (b.width > cw || b.height > ch) {
            cw *= kZoomStep;
            ch *= kZoomStep;
            z /= kZoomStep;
        }
    // The desk's bounding box is centred, whether or not a step was taken.
    SetZoomAndCentre(z, b.x + b.width / 2, b.y + b.height / 2);
}

void COpDeskCore::CenterOnBox(const std::string& title)
{
    if (!m_brDoc)
        return;
    // Only the first box whose title matches is centred. If no box matches, nothing happens.
    for (COpBox* box : m_brDoc->m_boxes)
        if (box->GetTitleWid() == title) {
            const DeskRect r = WholeBox(box);
            CenterOnPoint(r.x + r.width / 2, r.y + r.height / 2);
            UpdateScrollBars();
            return;
        }
}

// ---------------------------------------------------------------------------
// Context-menu commands

void COpDeskCore::OnBoxCopy()
{
    if (!m_brDoc || !m_mouseBox)
        return;
    ClearBoxSelection();
    // The copy is placed straight on the desk, offset by (16, -16), and not floated. It goes to
    // the front of the list once admitted.
    auto* copy = new COpBox(*m_mouseBox);
    MoveBox(copy, 16.0f, -16.0f);
    if (AdmitBox(copy)) {
        m_brDoc->m_boxes.push_front(copy);
        m_brDoc->SetModifiedFlag(true);
        UpdateAllViews();
        UpdateScrollBars();
    } else {
        delete copy;
    }
}

void COpDeskCore::OnBoxDelete()
{
    if (!m_brDoc || !m_mouseBox)
        return;
    // m_mouseBox is only compared until it is found in the document's list, so a box no longer on
    // the desk is ignored.
    auto it = std::find(m_brDoc->m_boxes.begin(), m_brDoc->m_boxes.end(), m_mouseBox);
    if (it == m_brDoc->m_boxes.end())
        return;
    COpBox* box = *it;
    m_brDoc->m_boxes.erase(it);
    DeleteBox(box);
    m_brDoc->SetModifiedFlag(true);
    UpdateAllViews();
    UpdateScrollBars();
}

void COpDeskCore::OnButtonArgument()
{
    if (!m_brDoc || !m_mouseButton)
        return;
    // Toggles the flag and has the Argument Editor show the change.
    m_mouseButton->m_argFlag = !m_mouseButton->m_argFlag;
    RefreshArgument(m_mouseButton);
    m_brDoc->SetModifiedFlag(true);
    UpdateAllViews();
}

void COpDeskCore::OnDeleteButton()
{
    // Only variable inputs can be deleted. Any other button kind does nothing.
    if (!m_brDoc || !m_mouseBox || !m_mouseButton || m_mouseButton->m_kind != COpButton::kindVinput)
        return;
    COpButton* button = m_mouseButton;
    COpBox* box = m_mouseBox;
    // Every reference the desk keeps to the button is cleared before the box deletes it. The box
    // is then laid out again to close the gap.
    m_mouseButton = nullptr;
    m_selectedButton = nullptr;
    m_selectedConnects.erase(button);
    box->DeleteInput(button);
    LayoutBox(box);
    m_brDoc->SetModifiedFlag(true);
    UpdateAllViews();
}

void COpDeskCore::OnDeleteConnections()
{
    if (!m_brDoc || !m_mouseButton || m_mouseButton->m_connections.empty())
        return;
    // m_selectedConnects holds inputs. For an output, each connected input is dropped from it.
    // This has to happen before DisconnectAll empties m_connections.
    if (m_mouseButton->m_kind == COpButton::kindOutput) {
        for (COpButton* input : m_mouseButton->m_connections)
            m_selectedConnects.erase(input);
    } else {
        m_selectedConnects.erase(m_mouseButton);
    }
    m_mouseButton->DisconnectAll();
    m_brDoc->SetModifiedFlag(true);
    UpdateAllViews();
}

void COpDeskCore::OnEditFile()
{
    if (!m_mouseBox)
        return;
    // Only an operator listed in the operator menu has a file to edit. No document is needed.
    if (COpMenuEntry* entry = theOpMenu.FindByName(m_mouseBox->m_name))
        theApp.EditFile(entry->GetPath());
}

void COpDeskCore::OnCast(int id)
{
    if (!m_brDoc || !m_mouseButton)
        return;
    // Cast commands are numbered from ID_DESK_FIRST_CAST, so ID_DESK_FIRST_CAST + 2 selects cast
    // 2. An index outside the button's casts is ignored.
    const int index = id - ID_DESK_FIRST_CAST;
    if (index < 0 || static_cast<std::size_t>(index) >= m_mouseButton->m_casts.size())
        return;
    m_mouseButton->SelectCast(index);
    m_brDoc->SetModifiedFlag(true);
    UpdateAllViews();
}

// Returns true when the id is a desk command, even if the command itself then does nothing.
bool COpDeskCore::OnDeskCommand(int id)
{
    switch (id) {
    case ID_DESK_BOX_COPY: OnBoxCopy(); return true;
    case ID_DESK_BOX_DELETE: OnBoxDelete(); return true;
    case ID_DESK_COPY_BUTTON_ABOVE: OnCopyButtonAbove(); return true;
    case ID_DESK_COPY_BUTTON_BELOW: OnCopyButtonBelow(); return true;
    case ID_DESK_DELETE_BUTTON: OnDeleteButton(); return true;
    case ID_DESK_DELETE_CONNECTIONS: OnDeleteConnections(); return true;
    case ID_DESK_EDIT_FILE: OnEditFile(); return true;
    case ID_DESK_BUTTON_ARGUMENT: OnButtonArgument(); return true;
    default: break;
    }
    if (id >= ID_DESK_FIRST_CAST && id <= ID_DESK_LAST_CAST) {
        OnCast(id);
        return true;
    }
    return false;
}

bool COpDeskCore::OnCmdMsg(int id)
{
    // Every id from ID_FILE_PRINT through ID_FILE_PRINT_PREVIEW is reported as handled, with no
    // action taken.
    if (id >= ID_FILE_PRINT && id <= ID_FILE_PRINT_PREVIEW)
        return true;
    return OnDeskCommand(id);
}
