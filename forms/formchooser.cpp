// CFormChooser: a drop-down list that sets its variable to the chosen item
// and sends an action; the list bound to BRND_SHADER_TYPE also fills the
// operator toolbar's shader types.
#include <QFontMetrics>
#include <QSignalBlocker>

#include "app/brapp.h"
#include "forms/core/formvalues.h"
#include "forms/formwidgets.h"
#include "mainwnd/optoolbar.h"
#include "platform/gui/dlgunits.h"
#include "platform/gui/framework.h"

namespace {
const char* const kShaderType = "BRND_SHADER_TYPE";
}

CFormChooser::CFormChooser(QWidget* parent) : CFormWidget(parent)
{
    resize(DlgSizeToPixels(85, 15));
    m_combo = formctl::MakeList(this, 1127, 1, 2, 82, 120);
    connect(m_combo, &QComboBox::activated, this, [this](int i) { OnSelChange(i); });
}

CFormChooser::~CFormChooser()
{
    if (m_envName == kShaderType)
        COpToolBar::ClearShaderTypes();
}

void CFormChooser::AddItem(const std::string& line)
{
    if (line == "_SEPARATOR_")
        return;
    QSignalBlocker block(m_combo);
    // A list chooses its first item when it gets one; the chooser shows an
    // item only when its value names one.
    const int chosen = m_combo->currentIndex();
    m_combo->addItem(Qs(line));
    m_combo->setCurrentIndex(chosen);
    if (m_envName == kShaderType)
        COpToolBar::AddShaderType(line);
}

int CFormChooser::FindValue(const std::string& text) const
{
    if (text.empty())
        return -1;
    std::vector<std::string> items;
    for (int i = 0; i < m_combo->count(); ++i)
        items.push_back(Ss(m_combo->itemText(i)));
    return formvalues::MatchItem(items, text);
}

void CFormChooser::SelectValue(const std::string& text)
{
    int i = FindValue(text);
    if (i < 0)
        return;
    {
        QSignalBlocker block(m_combo);
        m_combo->setCurrentIndex(i);
    }
    Store(m_envName, text);
}

void CFormChooser::Layout()
{
    if (m_resize) {
        QFontMetrics fm(font());
        int widest = 0;
        for (int i = 0; i < m_combo->count(); ++i)
            widest = std::max(widest, fm.horizontalAdvance(m_combo->itemText(i)));
        m_combo->resize(widest + 30, m_combo->height());
    }
    m_combo->move(0, 0);
    resize(m_combo->size());
}

void CFormChooser::OnVariableChanged(const std::string& name, const std::string& value)
{
    if (name != m_envName)
        return;
    // A value that names no item (an empty one too) shows no item chosen:
    // the list never shows an item the variable does not hold.
    QSignalBlocker block(m_combo);
    m_combo->setCurrentIndex(FindValue(value));
}

void CFormChooser::LoadDefaults() { SelectValue(theApp.GetAppVariable(m_envName)); }

void CFormChooser::OnSelChange(int index)
{
    if (index < 0)
        return;
    // The user's choice keeps its item and stores the item's text.
    std::string text = Ss(m_combo->itemText(index));
    Store(m_envName, text);
    SendAction(m_actionTo, m_actionMsg, text);
}
