/*
 * Handles an operator box's lifetime and button lists. Each constructor registers the box in a
 * process-wide set and the destructor removes it, so IsLive can tell whether a pointer still names
 * a box. The box owns its input and output buttons as raw pointers and deletes them in
 * DeleteButtons and in the destructor. Copying a box deep-copies its buttons and points each copy
 * at the new box. Inputs are renumbered after each deletion or copy, and the rectangles come from
 * the m_desk and width/height fields.
 */
#include "opmodel/box.h"

#include <algorithm>

std::set<COpBox*>& COpBox::s_liveBoxes()
{
    // Never destroyed: boxes held by other static objects may still
    // unregister while the program exits.
    static std::set<COpBox*>* live = new std::set<COpBox*>;
    // The set is reached only through this reference, so it exists from the first call on,
    // whatever the order of static construction.
    return *live;
}

// Only the address is looked up, never dereferenced, so a pointer to a box already destroyed is
// safe to ask about. The const_cast is needed because the set holds non-const pointers.
int COpBox::IsLive(const COpBox* box) { return s_liveBoxes().count(const_cast<COpBox*>(box)) ? 1 : 0; }

COpBox::COpBox() { s_liveBoxes().insert(this); }

COpBox::COpBox(const COpBox& o)
    : m_name(o.m_name),
      m_wid(0),
      m_iconImg(o.m_iconImg),
      m_xyPos(o.m_xyPos),
      m_size(o.m_size),
      m_color(o.m_color),
      m_iconText(o.m_iconText),
      m_boxHelp(o.m_boxHelp),
      m_maxInstances(o.m_maxInstances),
      m_castLock(o.m_castLock),
      m_codeGen(o.m_codeGen)
{
    s_liveBoxes().insert(this);
    m_inputs.reserve(o.m_inputs.size());
    for (const COpButton* b : o.m_inputs) {
        COpButton* copy = new COpButton(*b);
        // A copied button would still name the original box as its owner.
        copy->m_box = this;
        m_inputs.push_back(copy);
    }
    m_outputs.reserve(o.m_outputs.size());
    for (const COpButton* b : o.m_outputs) {
        COpButton* copy = new COpButton(*b);
        copy->m_box = this;
        m_outputs.push_back(copy);
    }
}

COpBox::~COpBox()
{
    s_liveBoxes().erase(this);
    // Unregistering comes first, so IsLive already reports 0 while the buttons are being freed.
    DeleteButtons();
}

std::string COpBox::GetTitleWid() const { return m_name + "_" + std::to_string(m_wid); }

std::string COpBox::GetTitle() const { return m_name; }

void COpBox::DeleteButtons()
{
    for (COpButton* b : m_inputs)
        delete b;
    for (COpButton* b : m_outputs)
        delete b;
    m_inputs.clear();
    m_outputs.clear();
}

void COpBox::DeleteInput(COpButton* button)
{
    auto it = std::find(m_inputs.begin(), m_inputs.end(), button);
    if (it != m_inputs.end()) {
        m_inputs.erase(it);
        // A button that is not an input is not deleted, but the inputs are still renumbered.
        delete button;
    }
    RenumberInputs();
}

COpButton* COpBox::CopyInput(COpButton* button, int above)
{
    auto it = std::find(m_inputs.begin(), m_inputs.end(), button);
    if (it == m_inputs.end() || !button)
        return nullptr;
    COpButton* copy = new COpButton(*button);
    // A nonzero above inserts the copy before the original, so it takes the original's place in
    // the list.
    m_inputs.insert(above ? it : it + 1, copy);
    RenumberInputs();
    return copy;
}

COpButton* COpBox::FindButton(const std::string& displayName) const
{
    for (COpButton* b : m_inputs)
        if (b->GetDisplayName() == displayName)
            return b;
    for (COpButton* b : m_outputs)
        if (b->GetDisplayName() == displayName)
            return b;
    return nullptr;
}

void COpBox::RenumberInputs()
{
    for (std::size_t i = 0; i < m_inputs.size(); ++i) {
        // Instances count up within each run of equal consecutive names: names a, a, b, a get
        // instances 1, 2, 1, 1.
        if (i == 0 || m_inputs[i]->m_name != m_inputs[i - 1]->m_name)
            m_inputs[i]->m_instance = 1;
        else
            m_inputs[i]->m_instance = m_inputs[i - 1]->m_instance + 1;
    }
}

int COpBox::GetButtonIndex(const COpButton* button) const
{
    const std::vector<COpButton*>& side =
        button && button->m_kind == COpButton::kindOutput ? m_outputs : m_inputs;
    auto it = std::find(side.begin(), side.end(), button);
    // A button not found, null included, gives the side's size; null is looked up among the
    // inputs.
    return static_cast<int>(it - side.begin());
}

DeskRect COpBox::GetButtonRect(const COpButton* button) const
{
    const bool output = button && button->m_kind == COpButton::kindOutput;
    const int n = static_cast<int>(output ? m_outputs.size() : m_inputs.size());
    const int i = GetButtonIndex(button);
    DeskRect r;
    if (output) {
        r.x = m_deskX + m_width - m_outputWidth;
        r.width = m_outputWidth;
    } else {
        r.x = m_deskX;
        r.width = m_inputWidth;
    }
    // A side without buttons yields a zero-height rectangle at the box's bottom edge, which avoids
    // dividing by zero.
    if (n == 0) {
        r.y = m_deskY;
        r.height = 0;
        return r;
    }
    r.height = m_height / n;
    // Since y grows upward, index 0 is the top slot: with n = 3, m_height 30 and m_deskY 0, button
    // 0 gets y = 20 and button 2 gets y = 0, each 10 high.
    r.y = m_deskY + m_height * static_cast<float>(n - i - 1) / n;
    return r;
}

DeskRect COpBox::GetOutputRect() const { return DeskRect{m_deskX + m_width - m_outputWidth, m_deskY, m_outputWidth, m_height}; }

DeskRect COpBox::GetIconRect() const
{
    // The icon fills the middle, between the input column on the left and the output column on the
    // right.
    return DeskRect{m_deskX + m_inputWidth, m_deskY, m_width - m_inputWidth - m_outputWidth, m_height};
}
