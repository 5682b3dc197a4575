#include "args/rgbslider.h"

CRgbSlider::CRgbSlider(QWidget* panel, COpButton* button) : CValueEditor(panel, button, 89, 67)
{
    setObjectName("RgbSlider");
}

CRgbaSlider::CRgbaSlider(QWidget* panel, COpButton* button) : CValueEditor(panel, button, 89, 90)
{
    setObjectName("RgbaSlider");
}
