#pragma once
// CXyzSlider: the value editor of an "xyz" argument: one Min/Max range for
// the three components, a box and a trackbar for each of x, y and z, and
// the Int check box.
#include "args/valueeditor.h"

class COpCastXyz;

class CXyzSlider : public CValueEditor {
    Q_OBJECT
public:
    CXyzSlider(QWidget* panel, COpButton* button);

    // A notification of a trackbar (a QAbstractSlider::SliderAction): its
    // position becomes its component's value, as in the float editor.
    void OnHScroll(QSlider* trackbar, int action) override;
    // Focus left a box: x, y and z are kept inside the range.
    void OnEditKillFocus() override;

    QSlider* m_zTrackbar = nullptr;
    QSlider* m_yTrackbar = nullptr;
    QSlider* m_xTrackbar = nullptr;
    COpCastXyz* m_cast = nullptr;
    QLineEdit* m_minEdit = nullptr;
    QLineEdit* m_maxEdit = nullptr;
    QLineEdit* m_xEdit = nullptr;
    QLineEdit* m_yEdit = nullptr;
    QLineEdit* m_zEdit = nullptr;
    QCheckBox* m_intCheck = nullptr;

protected:
    bool DoDataExchange(bool save) override;
};
