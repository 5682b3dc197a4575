#pragma once
// CFloatSlider: the value editor of a "float" argument: Min, Max and Value
// boxes, the Int check box and a trackbar over the range.
#include "args/valueeditor.h"

class COpCastFloat;

class CFloatSlider : public CValueEditor {
    Q_OBJECT
public:
    CFloatSlider(QWidget* panel, COpButton* button);

    // A notification of the trackbar: its position becomes the value, as
    // the number trackbars' shared handling says.
    void OnHScroll(QSlider* trackbar, int action) override;
    // Focus left one of the boxes: the value is kept inside the range.
    void OnEditKillFocus() override;

    QSlider* m_trackbar = nullptr;
    COpCastFloat* m_cast = nullptr;
    QLineEdit* m_minEdit = nullptr;
    QLineEdit* m_maxEdit = nullptr;
    QLineEdit* m_valueEdit = nullptr;
    QCheckBox* m_intCheck = nullptr;

protected:
    bool DoDataExchange(bool save) override;
};
