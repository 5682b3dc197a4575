#pragma once
// CRgbSlider and CRgbaSlider: the value editors of "rgb" and "rgba"
// arguments. For now they hold the place of the colour editors in a panel
// with their template sizes and no controls.
#include "args/valueeditor.h"

class CRgbSlider : public CValueEditor {
    Q_OBJECT
public:
    CRgbSlider(QWidget* panel, COpButton* button);

protected:
    bool DoDataExchange(bool) override { return true; }
};

class CRgbaSlider : public CValueEditor {
    Q_OBJECT
public:
    CRgbaSlider(QWidget* panel, COpButton* button);

protected:
    bool DoDataExchange(bool) override { return true; }
};
