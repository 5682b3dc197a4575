#pragma once
// Dialog units: the coordinates of the dialog templates. A template places
// its controls in units of its font: one horizontal unit is a quarter of the
// font's mean character width (A-Z a-z), one vertical unit an eighth of its
// height. Dialogs, form widgets and slider panels turn their template
// rectangles into pixels here.
#include <QFont>
#include <QRect>
#include <QSize>

struct DlgBaseUnits {
    int x = 0; // mean width of A-Z a-z, in pixels
    int y = 0; // font height, in pixels
};

// The template font "MS Sans Serif" at 8 points: the sans-serif face.
QFont DlgTemplateFont();
// Base units of a font (of the template font when none is given); the
// template font's are computed once.
DlgBaseUnits DlgBaseUnitsOf(const QFont& font);
DlgBaseUnits DlgTemplateUnits();

// Dialog units to pixels (rounded as the system rounds them).
int DlgToPixelsX(int du, const DlgBaseUnits& u = DlgTemplateUnits());
int DlgToPixelsY(int du, const DlgBaseUnits& u = DlgTemplateUnits());
QRect DlgRectToPixels(int x, int y, int w, int h, const DlgBaseUnits& u = DlgTemplateUnits());
QSize DlgSizeToPixels(int w, int h, const DlgBaseUnits& u = DlgTemplateUnits());
