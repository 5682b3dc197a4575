/*
 * Edits an xyz cast through Min and Max boxes, an Int check box, and a box and trackbar for each
 * of x, y and z, all writing straight into the cast found at construction. The range is bound
 * once, so the trackbars follow the cast's own Min, Max and Int. Typing saves every box, leaving a
 * box clamps x, y and z into the range, and a trackbar changes only its own component.
 */
#include "args/xyzslider.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSlider>

#include "opmodel/button.h"
#include "opmodel/cast.h"
#include "platform/gui/framework.h"

CXyzSlider::CXyzSlider(QWidget* panel, COpButton* button) : CValueEditor(panel, button, 89, 83)
{
    setObjectName("XyzSlider");
    if (COpCast* c = button ? button->GetCast("xyz") : nullptr)
        m_cast = c->AsXyz();
    // The range is bound before the controls are built, so the first UpdateData can already place
    // the thumbs.
    BindNumberRange(m_cast);

    AddLabel("Min", 2, 3, 14, 9);
    m_minEdit = AddNumberEdit(17, 1, 26, 11);
    AddLabel("Max", 46, 3, 15, 9);
    m_maxEdit = AddNumberEdit(61, 1, 26, 11);
    AddLabel("X", 2, 16, 8, 9);
    m_xEdit = AddNumberEdit(11, 14, 44, 11);
    m_intCheck = AddCheck("Int", 60, 15, 26, 10);
    m_xTrackbar = AddTrackbar(0, 26, 89, 10);
    AddLabel("Y", 2, 39, 8, 9);
    m_yEdit = AddNumberEdit(11, 37, 44, 11);
    m_yTrackbar = AddTrackbar(0, 49, 89, 10);
    AddLabel("Z", 2, 62, 8, 9);
    m_zEdit = AddNumberEdit(11, 60, 44, 11);
    m_zTrackbar = AddTrackbar(0, 72, 89, 10);

    connect(m_intCheck, &QCheckBox::clicked, this, [this] { OnControlChange(); });
    UpdateData(false);
}

bool CXyzSlider::DoDataExchange(bool save)
{
    if (!m_cast)
        return false;
    if (save) {
        // The boxes are read in this order and the first unreadable one stops the save; boxes read
        // before it are already stored in the cast.
        if (!ReadFloat(m_maxEdit, m_cast->m_max) || !ReadFloat(m_minEdit, m_cast->m_min) ||
            !ReadFloat(m_xEdit, m_cast->m_x) || !ReadFloat(m_yEdit, m_cast->m_y) || !ReadFloat(m_zEdit, m_cast->m_z))
            return false;
        m_cast->m_isInt = m_intCheck->isChecked() ? 1 : 0;
    } else {
        ShowNumber(m_maxEdit, m_cast->m_max);
        ShowNumber(m_minEdit, m_cast->m_min);
        ShowNumber(m_xEdit, m_cast->m_x);
        ShowNumber(m_yEdit, m_cast->m_y);
        ShowNumber(m_zEdit, m_cast->m_z);
        m_intCheck->setChecked(m_cast->m_isInt != 0);
    }
    // The thumbs are placed after a save as well as a load, so typed values move them too.
    ShowOnTrackbar(m_xTrackbar, m_cast->m_x);
    ShowOnTrackbar(m_yTrackbar, m_cast->m_y);
    ShowOnTrackbar(m_zTrackbar, m_cast->m_z);
    if (save)
        MarkModified();
    return true;
}

void CXyzSlider::OnHScroll(QSlider* trackbar, int action)
{
    if (!m_cast)
        return;
    // Any trackbar other than the x or y one is taken as z.
    float& component = trackbar == m_xTrackbar ? m_cast->m_x : trackbar == m_yTrackbar ? m_cast->m_y : m_cast->m_z;
    StoreFromTrackbar(trackbar, action, component);
}

void CXyzSlider::OnEditKillFocus()
{
    // Clamping waits for focus to leave so that typing can pass through out-of-range text: typing
    // 15 into the range 10..20 shows 1 first, which would otherwise become 10.
    if (IsUsable() && m_cast)
        KeepInRange({&m_cast->m_x, &m_cast->m_y, &m_cast->m_z}, m_cast->m_min, m_cast->m_max);
}
