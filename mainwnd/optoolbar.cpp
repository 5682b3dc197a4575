/*
 * Builds the operator toolbar as one row widget whose controls are placed by hand at fixed slot
 * positions: the shader-type list, RENDER, Customize..., then one button per operator. Every
 * button sends its command id to the main window's OnCommand, so the bar itself handles only its
 * list. The shader-type names are a static list shared by the class, so AddShaderType and
 * ClearShaderTypes work before any bar exists and refill g_opToolBar's list once it is set. Before
 * Create, LayOutSlots and SelectShaderType return without effect, and Rebuild's buttons are
 * parented to the bar itself.
 */
#include "mainwnd/optoolbar.h"

#include <QComboBox>
#include <QMainWindow>
#include <QPushButton>

#include <algorithm>

#include "app/brapp.h"
#include "mainwnd/mainfrm.h"
#include "mainwnd/toolwnds.h"
#include "opmodel/opmenu.h"
#include "platform/gui/framework.h"
#include "platform/strutil.h"

COpToolBar* g_opToolBar = nullptr;

std::vector<std::string> COpToolBar::m_shaderTypes;

namespace {

constexpr int kComboWidth = 75;
constexpr int kGapWidth = 6;
constexpr int kFixedButtonWidth = 100;
// The bar's standard button: a 100 by 14 image plus the frame's 7 pixels.
constexpr int kOpButtonWidth = 107;
constexpr int kOpButtonHeight = 21;
// Height of the open list.
constexpr int kListHeight = 200;

// The row of slots: it asks for the width of all its slots, and in a window
// too narrow for them it is cut at the window's edge (a toolbar never makes
// its window wider than its first item needs).
class CSlotRow : public QWidget {
public:
    using QWidget::QWidget;
    // The minimum width of 0 lets the toolbar shrink the row and cut it at the window's edge. The
    // maximum of the full row width keeps it from being stretched past its last slot.
    void SetRowSize(QSize size)
    {
        m_size = size;
        setFixedHeight(size.height());
        setMinimumWidth(0);
        setMaximumWidth(size.width());
        updateGeometry();
    }
    QSize sizeHint() const override { return m_size; }
    QSize minimumSizeHint() const override { return QSize(0, m_size.height()); }

private:
    QSize m_size;
};

} // namespace

COpToolBar::COpToolBar(QWidget* parent) : QToolBar(parent)
{
    setObjectName("OpToolBar");
    setWindowTitle("Operators");
    setMovable(false);
    setFloatable(false);
}

bool COpToolBar::Create(QMainWindow* frame)
{
    if (frame) {
        // The break starts a new row, so this bar sits below any toolbar already in the top area
        // rather than beside it.
        frame->addToolBarBreak(Qt::TopToolBarArea);
        frame->addToolBar(Qt::TopToolBarArea, this);
    }
    // A bold sans-serif font of 12 pixels.
    m_font = QFont("Sans Serif");
    m_font.setStyleHint(QFont::SansSerif);
    m_font.setPixelSize(12);
    m_font.setWeight(QFont::Bold);
    setFont(m_font);

    m_slots = new CSlotRow(this);
    m_slots->setObjectName("Slots");
    addWidget(m_slots);

    m_shaderTypeCombo = new QComboBox(m_slots);
    m_shaderTypeCombo->setObjectName("ShaderType");
    m_shaderTypeCombo->setFont(m_font);
    m_shaderTypeCombo->setFixedSize(kComboWidth, kOpButtonHeight);
    m_shaderTypeCombo->setEditable(false);
    // The open list shows as many rows as fit in 200 pixels, at least one. For example, a 15-pixel
    // font gives 200 / 15 = 13 rows.
    m_shaderTypeCombo->setMaxVisibleItems(std::max(1, kListHeight / std::max(1, m_shaderTypeCombo->fontMetrics().height())));
    FillCombo();
    connect(m_shaderTypeCombo, &QComboBox::activated, this, [this](int) { OnShaderTypeChange(); });
    m_renderButton = MakeButton("RENDER", ID_RENDER_IT, kFixedButtonWidth, kOpButtonHeight);
    m_customizeButton = MakeButton("Customize...", ID_CUSTOMIZE_TOOLBAR, kFixedButtonWidth, kOpButtonHeight);
    LayOutSlots();
    return true;
}

// Slots 0 to 5 are the list, a gap, RENDER, a gap, Customize and a gap, 293 pixels in all. Every
// slot from 6 on is one operator button 107 pixels wide.
int COpToolBar::SlotWidth(int slot)
{
    static const int fixed[6] = {kComboWidth, kGapWidth, kFixedButtonWidth, kGapWidth, kFixedButtonWidth, kGapWidth};
    return slot < 6 ? fixed[slot] : kOpButtonWidth;
}

// The fixed widths are summed for the first six slots, then 107 is added for each slot past 6. For
// example, slot 4 starts at 75 + 6 + 100 + 6 = 187, and slot 8 starts at 293 + 2 * 107 = 507.
int COpToolBar::SlotLeft(int slot)
{
    int x = 0;
    for (int i = 0; i < slot && i < 6; ++i)
        x += SlotWidth(i);
    if (slot > 6)
        x += (slot - 6) * kOpButtonWidth;
    return x;
}

void COpToolBar::LayOutSlots()
{
    if (!m_slots)
        return;
    m_shaderTypeCombo->move(SlotLeft(0), 0);
    m_renderButton->move(SlotLeft(2), 0);
    m_customizeButton->move(SlotLeft(4), 0);
    for (std::size_t j = 0; j < m_opButtons.size(); ++j) {
        m_opButtons[j]->move(SlotLeft(6 + static_cast<int>(j)), 0);
        m_opButtons[j]->show();
    }
    // The row is as wide as the left edge of the slot after the last button. For example, three
    // operators give 293 + 3 * 107 = 614 pixels.
    static_cast<CSlotRow*>(m_slots)->SetRowSize(QSize(SlotLeft(6 + static_cast<int>(m_opButtons.size())), kOpButtonHeight));
}

QPushButton* COpToolBar::MakeButton(const std::string& text, int id, int width, int height)
{
    auto* b = new QPushButton(Qs(text), m_slots ? m_slots : this);
    b->setFont(m_font);
    b->setFixedSize(width, height);
    b->setFocusPolicy(Qt::NoFocus);
    b->setProperty("commandId", id);
    connect(b, &QPushButton::clicked, this, [this, id] { SendCommand(id); });
    return b;
}

void COpToolBar::SendCommand(int id)
{
    // The bar handles only its list; every other command goes to its owner.
    if (CMainFrame* f = GetMainFrame())
        f->OnCommand(id);
}

void COpToolBar::FillCombo()
{
    if (!m_shaderTypeCombo)
        return;
    // The current text is noted so that a refill can reselect it. On the very first fill, with the
    // list still empty, the first item is chosen instead.
    const QString kept = m_shaderTypeCombo->currentText();
    const bool wasFilled = m_shaderTypeCombo->count() > 0;
    // A sorted list, as a sorted list box orders: case does not matter.
    std::vector<std::string> items = m_shaderTypes;
    std::stable_sort(items.begin(), items.end(), LessNoCase());
    // Signals are blocked while the items are replaced, so clearing and refilling reach no
    // listener.
    QSignalBlocker block(m_shaderTypeCombo);
    m_shaderTypeCombo->clear();
    for (const std::string& s : items)
        m_shaderTypeCombo->addItem(Qs(s));
    int at = wasFilled ? m_shaderTypeCombo->findText(kept, Qt::MatchExactly) : -1;
    // If the kept text is gone, the first item is selected, or none when the list is empty.
    m_shaderTypeCombo->setCurrentIndex(at >= 0 ? at : (m_shaderTypeCombo->count() > 0 ? 0 : -1));
}

void COpToolBar::AddShaderType(const std::string& name)
{
    m_shaderTypes.push_back(name);
    if (g_opToolBar)
        g_opToolBar->FillCombo();
}

void COpToolBar::ClearShaderTypes()
{
    m_shaderTypes.clear();
    if (g_opToolBar)
        g_opToolBar->FillCombo();
}

void COpToolBar::SelectShaderType(const std::string& name)
{
    if (!m_shaderTypeCombo)
        return;
    for (int i = 0; i < m_shaderTypeCombo->count(); ++i) {
        const std::string item = Ss(m_shaderTypeCombo->itemText(i));
        // The match is a case-blind prefix test. For example, "surf" selects "Surface". An empty
        // name selects the first item, and no match leaves the selection unchanged.
        if (item.size() >= name.size() && EqualNoCase(item.substr(0, name.size()), name)) {
            QSignalBlocker block(m_shaderTypeCombo);
            m_shaderTypeCombo->setCurrentIndex(i);
            return;
        }
    }
}

void COpToolBar::OnShaderTypeChange()
{
    if (!m_shaderTypeCombo || m_shaderTypeCombo->currentIndex() < 0)
        return;
    theApp.SetVariable("BRND_SHADER_TYPE", Ss(m_shaderTypeCombo->currentText()), true);
}

void COpToolBar::Rebuild(const std::vector<std::string>& names)
{
    // The old operator buttons are deleted before the new ones are made, so each rebuild starts
    // from a list with no buttons.
    for (QPushButton* b : m_opButtons)
        delete b;
    m_opButtons.clear();

    std::vector<COpMenuEntry*> kept;
    for (const std::string& name : names) {
        if (COpMenuEntry* entry = theOpMenu.FindByName(name))
            kept.push_back(entry);
        else
            theApp.LogLine("WARNING: operator %s undefined", name.c_str());
    }
    for (COpMenuEntry* entry : kept) {
        QPushButton* b = MakeButton(entry->GetName(), entry->m_id, kOpButtonWidth, kOpButtonHeight);
        b->setObjectName(Qs("Op_" + entry->GetName()));
        // New buttons follow the lock in force, so a rebuild while the desk is locked makes greyed
        // buttons.
        b->setEnabled(!m_locked);
        m_opButtons.push_back(b);
    }
    LayOutSlots();
}

void COpToolBar::SetLocked(bool locked)
{
    const int flag = locked ? 1 : 0;
    // An unchanged state returns early, so the status box text is set only when the lock actually
    // changes. Unlocking clears that text.
    if (flag == m_locked)
        return;
    if (g_statusBox)
        g_statusBox->SetText(locked ? "The desk is locked.  Use Lock Desk under Options to unlock it." : "");
    m_locked = flag;
    if (m_shaderTypeCombo)
        m_shaderTypeCombo->setEnabled(!locked);
    if (m_customizeButton)
        m_customizeButton->setEnabled(!locked);
    for (QPushButton* b : m_opButtons)
        b->setEnabled(!locked);
    // Disabling the bar itself greys every child, RENDER included, which is not disabled on its
    // own.
    setEnabled(!locked);
}
