#pragma once
// Dialog units: the coordinates of the dialog templates, turned into pixels
// from the base units of the templates' font ("MS Sans Serif" 8 point, the
// sans-serif face fontconfig gives for it). One horizontal unit is a quarter
// of the mean width of the letters A-Z a-z, one vertical unit an eighth of
// the font height.
#include <QFont>
#include <QRect>
#include <QSize>

namespace dlgunits {

// The font of the dialog templates.
QFont TemplateFont();
// Base units of the template font: mean letter width and font height, in pixels.
QSize BaseUnits();
// A horizontal and a vertical length in dialog units as pixels (rounded).
int ToPixelsX(int du);
int ToPixelsY(int du);
// A template rectangle (x, y, width, height in dialog units) as pixels.
QRect ToPixels(const QRect& du);
QRect ToPixels(int x, int y, int w, int h);
QSize ToPixels(const QSize& du);

} // namespace dlgunits
