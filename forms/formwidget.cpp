/*
 * CFormWidget gives each form element the dialog template font, finds child controls by a numeric
 * id kept as their object name, and offers helpers that store a named render option, send an
 * action to a non-empty target and show the help text. CFormFrame keeps its children as guarded
 * pointers in the order they were added. Its Layout places each surviving child from its current
 * size through the grid computation, then sizes the group box and itself. Variable changes,
 * default loading and clearing all go to the surviving children.
 */
#include "forms/formwidget.h"

#include <QGroupBox>

#include "app/brapp.h"
#include "forms/core/gridlayout.h"
#include "platform/gui/dlgunits.h"
#include "platform/msgbox.h"
#include "platform/strutil.h"

CFormWidget::CFormWidget(QWidget* parent) : QWidget(parent)
{
    setFont(DlgTemplateFont());
}

CFormWidget::~CFormWidget() = default;

void CFormWidget::SetControlId(QWidget* w, int id)
{
    // Control looks up this decimal name among direct children only.
    w->setObjectName(QString::number(id));
}

QWidget* CFormWidget::Control(int id) const
{
    return findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

void CFormWidget::Store(const std::string& envName, const std::string& value)
{
    // With an empty name nothing is stored, so unbound widgets can call this freely.
    if (!envName.empty())
        theApp.SetVariable(envName, value, false);
}

void CFormWidget::SendAction(const std::string& to, const std::string& msg, const std::string& arg)
{
    if (!to.empty())
        theApp.DoAction(to, msg, arg);
}

void CFormWidget::ShowInfo(const std::string& caption) const
{
    // Help lines are joined with CR LF; a CR LF is one line break here.
    BrMessageBox(CrLfToLf(m_help), caption, MB_ICONNONE, MB_OK);
}

// ---- CFormFrame ----

CFormFrame::CFormFrame() : CFormWidget(nullptr) {}

CFormFrame::~CFormFrame() = default;

void CFormFrame::Create(QWidget* parent)
{
    setParent(parent);
    resize(DlgSizeToPixels(356, 272));
    m_groupBox = new QGroupBox(this);
    SetControlId(m_groupBox, 1121);
    m_groupBox->setGeometry(DlgRectToPixels(26, 8, 324, 235));
    // Lowering puts the group box beneath the children added later, so it draws behind them.
    m_groupBox->lower();
}

void CFormFrame::AddChild(CFormWidget* child)
{
    // A QPointer turns null when its widget is deleted elsewhere; Layout and the forwarding loops
    // skip those entries.
    m_children.emplace_back(child);
}

void CFormFrame::Layout()
{
    std::vector<CFormWidget*> live;
    std::vector<FormSize> sizes;
    for (const auto& c : m_children)
        if (c) {
            // live and sizes grow together, so positions[i] of the grid result belongs to live[i].
            live.push_back(c);
            sizes.push_back({c->width(), c->height()});
        }
    // With no live children, the frame, its size and the group box are left as they were.
    if (live.empty())
        return;
    FormGridResult r = FormGridLayout(m_orientation, m_count, m_margin, m_spacing, sizes);
    for (std::size_t i = 0; i < live.size(); ++i)
        live[i]->move(r.positions[i].x, r.positions[i].y);
    m_width = r.width;
    m_height = r.height;
    if (m_groupBox)
        m_groupBox->setGeometry(0, 0, m_width, m_height);
    PlaceFrame();
}

void CFormFrame::PlaceFrame()
{
    // A child window has no frame of its own: its client area is its size.
    move(0, 0);
    resize(m_width, m_height);
}

void CFormFrame::OnVariableChanged(const std::string& name, const std::string& value)
{
    // A copy: a widget's reaction may not change the list, but a guard costs nothing.
    auto children = m_children;
    for (const auto& c : children)
        if (c)
            c->OnVariableChanged(name, value);
}

void CFormFrame::LoadDefaults()
{
    auto children = m_children;
    for (const auto& c : children)
        if (c)
            c->LoadDefaults();
}

void CFormFrame::ClearAll()
{
    // The list is moved out first, so it is already empty while the children are being deleted.
    auto children = std::move(m_children);
    m_children.clear();
    // A child deleted elsewhere yields null here, and deleting null does nothing.
    for (auto& c : children)
        delete c.data();
}
