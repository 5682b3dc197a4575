#include "args/sliderdesk.h"

#include <QApplication>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>
#include <unordered_map>

#include "args/argeditor.h"
#include "args/sliderpanel.h"
#include "args/sliderrules.h"
#include "document/doc.h"
#include "opmodel/box.h"
#include "opmodel/button.h"

CSliderDesk::CSliderDesk(QWidget* parent) : QScrollArea(parent)
{
    setObjectName("SliderDesk");
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    EnsureContent();
    verticalScrollBar()->setSingleStep(20);
    // A control of the desk that loses the focus to no other control while
    // the window is in use (Qt drops the focus of a control whose parent is
    // greyed) leaves it with the desk, so the keys typed next stay here.
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (!now && old && isAncestorOf(old) && isVisible() && window()->isActiveWindow())
            setFocus(Qt::OtherFocusReason);
    });
}

void CSliderDesk::EnsureContent()
{
    // Also after someone replaced the content widget (and so deleted the panels).
    if (m_content)
        return;
    m_content = new QWidget;
    m_content->setObjectName("SliderDeskContent");
    setWidget(m_content);
}

CSliderDesk::~CSliderDesk()
{
    disconnect(m_focusWatch);
    if (m_doc)
        m_doc->RemoveView(this);
    // The panels go with the content while the list still exists.
    m_panels.clear();
    delete takeWidget();
}

void CSliderDesk::SetDocument(CDocument* doc)
{
    if (m_doc == doc)
        return;
    if (m_doc)
        m_doc->RemoveView(this);
    m_doc = doc;
    if (m_doc)
        m_doc->AddView(this);
}

void CSliderDesk::OnInitialUpdate()
{
    // A new document may reuse a deleted button's address: no panel survives.
    for (CSliderPanel* p : m_panels)
        p->Discard();
    m_panels.clear();
    OnUpdate(nullptr, HINT_NONE, nullptr);
    verticalScrollBar()->setValue(0);
    if (g_argumentEditor)
        g_argumentEditor->SetScrollPosition(0);
}

void CSliderDesk::OnUpdate(CDocView*, long hint, void* hintObject)
{
    if (!m_doc || hint == HINT_DESK_OPTIONS)
        return;
    if (hintObject) {
        if (CSliderPanel* p = FindPanel(static_cast<const COpButton*>(hintObject)))
            p->UpdateData(false);
        return;
    }
    const std::vector<COpBox*> sorted = SortBoxes();
    RebuildPanels(sorted);
    LayoutPanels();
    UpdateScrollSizes();
    if (g_argumentEditor)
        g_argumentEditor->RebuildRows(sorted);
}

std::vector<COpBox*> CSliderDesk::SortBoxes() const
{
    std::vector<COpBox*> boxes;
    if (auto* doc = dynamic_cast<CBrDoc*>(m_doc))
        boxes.assign(doc->m_boxes.begin(), doc->m_boxes.end());
    sliders::SortBoxes(boxes);
    return boxes;
}

void CSliderDesk::Refresh()
{
    OnUpdate(nullptr, HINT_NONE, nullptr);
}

void CSliderDesk::SetFreeze(int frozen)
{
    if (frozen == m_frozen)
        return;
    m_frozen = frozen;
    if (!frozen)
        Refresh();
}

CSliderPanel* CSliderDesk::NewPanel(COpButton* button)
{
    EnsureContent();
    auto* panel = new CSliderPanel(m_content, button);
    connect(panel, &QObject::destroyed, this, [this, panel] { m_panels.remove(panel); });
    return panel;
}

void CSliderDesk::RebuildPanels(const std::vector<COpBox*>& sortedBoxes)
{
    // 1. Panels of deleted arguments go, frozen or not.
    for (auto it = m_panels.begin(); it != m_panels.end();) {
        if (!COpButton::IsLive((*it)->m_button)) {
            (*it)->Discard();
            it = m_panels.erase(it);
        } else {
            ++it;
        }
    }
    // 2. A frozen desk keeps its panels.
    if (m_frozen)
        return;
    // 3. The shown arguments, reusing their panels.
    std::unordered_map<const COpButton*, CSliderPanel*> existing;
    for (CSliderPanel* p : m_panels)
        existing.emplace(p->m_button, p);
    std::list<CSliderPanel*> fresh;
    for (COpButton* b : sliders::ShownButtons(sortedBoxes)) {
        auto it = existing.find(b);
        if (it != existing.end() && it->second) {
            fresh.push_back(it->second);
            it->second = nullptr;   // taken
        } else if (it == existing.end()) {
            fresh.push_back(NewPanel(b));
        }
    }
    // 4. Old panels not shown any more go.
    for (auto& [button, panel] : existing)
        if (panel)
            panel->Discard();
    // 5.
    m_panels.swap(fresh);
}

void CSliderDesk::LayoutPanels()
{
    int total = 0;
    for (CSliderPanel* p : m_panels)
        total += p->Layout(total);
    m_contentHeight = total;
    OrderTabs();
}

void CSliderDesk::OrderTabs()
{
    QWidget* previous = this;
    for (CSliderPanel* p : m_panels)
        for (QWidget* w : p->TabControls()) {
            setTabOrder(previous, w);
            previous = w;
        }
}

void CSliderDesk::UpdateScrollSizes()
{
    if (!m_content)
        return;
    const int h = viewport()->height();
    if (m_contentHeight > h) {
        m_content->resize(viewport()->width(), m_contentHeight);
    } else {
        // Everything fits: the bar stays but does not move.
        m_content->resize(viewport()->width(), h);
        verticalScrollBar()->setValue(0);
    }
}

void CSliderDesk::resizeEvent(QResizeEvent* e)
{
    QScrollArea::resizeEvent(e);
    UpdateScrollSizes();
}

CSliderPanel* CSliderDesk::FindPanel(const COpButton* button) const
{
    for (CSliderPanel* p : m_panels)
        if (p->m_button == button)
            return p;
    return nullptr;
}

void CSliderDesk::SetAll(void (CSliderPanel::*set)(int), int value)
{
    for (CSliderPanel* p : m_panels)
        (p->*set)(value);
}

void CSliderDesk::StowAll()
{
    SetAll(&CSliderPanel::SetStow, 1);
    Refresh();
}

void CSliderDesk::UnstowAll()
{
    SetAll(&CSliderPanel::SetStow, 0);
    Refresh();
}

void CSliderDesk::PinAll()
{
    SetAll(&CSliderPanel::SetPin, 1);
}

void CSliderDesk::UnpinAll()
{
    SetAll(&CSliderPanel::SetPin, 0);
    // Panels of unselected boxes disappear.
    Refresh();
}

void CSliderDesk::LockAll()
{
    SetAll(&CSliderPanel::SetLock, 1);
}

void CSliderDesk::UnlockAll()
{
    SetAll(&CSliderPanel::SetLock, 0);
}

void CSliderDesk::OnSetCursor(const QPoint& globalPos)
{
    for (CSliderPanel* p : m_panels) {
        if (p->IsDiscarded() || !p->isVisible())
            continue;
        const QRect r(p->mapToGlobal(QPoint(0, 0)), p->size());
        if (r.contains(globalPos)) {
            if (COpButton::IsLive(p->m_button) && m_statusTextHook)
                m_statusTextHook(p->m_button->m_help);
            return;
        }
    }
}
