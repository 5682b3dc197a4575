/*
 * Builds the float argument's editor and moves the cast's Min, Max, Value and Int between it and
 * the boxes. Each exchange that gets through refreshes the trackbar, and leaving a box pulls the
 * value back into the range.
 */
#include "args/floatslider.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSlider>

#include "opmodel/button.h"
#include "opmodel/cast.h"
#include "platform/gui/framework.h"

CFloatSlider::CFloatSlider(QWidget* panel, COpButton* button) : CValueEditor(panel, button, 89, 40)
{
    setObjectName("FloatSlider");
    if (COpCast* c = button ? button->GetCast("float") : nullptr)
        m_cast = c->AsFloat();
    // m_cast is still null here when the button is null or has no "float" cast.
    BindNumberRange(m_cast);

    AddLabel("Min", 2, 3, 14, 9);
    m_minEdit = AddNumberEdit(17, 1, 26, 12);
    AddLabel("Max", 46, 3, 15, 9);
    m_maxEdit = AddNumberEdit(61, 1, 26, 12);
    AddLabel("Value", 2, 16, 19, 9);
    m_valueEdit = AddNumberEdit(21, 14, 36, 12);
    m_intCheck = AddCheck("Int", 60, 15, 26, 10);
    m_trackbar = AddTrackbar(0, 27, 89, 12);

    connect(m_intCheck, &QCheckBox::clicked, this, [this] { OnControlChange(); });
    UpdateData(false);
}

bool CFloatSlider::DoDataExchange(bool save)
{
    if (!m_cast)
        return false;
    if (save) {
        // Reading stops at the first box that fails, so the Int flag, the trackbar and
        // MarkModified are skipped.
        if (!ReadFloat(m_maxEdit, m_cast->m_max) || !ReadFloat(m_minEdit, m_cast->m_min) ||
            !ReadFloat(m_valueEdit, m_cast->m_value))
            return false;
        m_cast->m_isInt = m_intCheck->isChecked() ? 1 : 0;
    } else {
        ShowNumber(m_maxEdit, m_cast->m_max);
        ShowNumber(m_minEdit, m_cast->m_min);
        ShowNumber(m_valueEdit, m_cast->m_value);
        m_intCheck->setChecked(m_cast->m_isInt != 0);
    }
    // The trackbar follows the value after a load as well as after a save.
    ShowOnTrackbar(m_trackbar, m_cast->m_value);
    if (save)
        MarkModified();
    return true;
}

void CFloatSlider::OnHScroll(QSlider* trackbar, int action)
{
    if (m_cast)
        StoreFromTrackbar(trackbar, action, m_cast->m_value);
}

void CFloatSlider::OnEditKillFocus()
{
    if (IsUsable() && m_cast)
        KeepInRange({&m_cast->m_value}, m_cast->m_min, m_cast->m_max);
}
