#include "args/sliderdesk.h"

CSliderDesk::CSliderDesk(QWidget* parent) : QScrollArea(parent)
{
    setObjectName("SliderDesk");
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}
