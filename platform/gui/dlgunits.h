#pragma once
// Dialog units: the coordinates of the dialog templates. A template places
// its controls in units of its font: one horizontal unit is a quarter of the
// font's mean character width (A-Z a-z), one vertical unit an eighth of its
// height, rounded to the nearest pixel. Dialogs, form widgets and slider
// panels turn their template rectangles into pixels here.
#include <QFont>
#include <QRect>
#include <QSize>

struct DlgBaseUnits {
    int x = 0; // mean width of A-Z a-z, in pixels
    int y = 0; // font height, in pixels
};

class CDialogUnits {
public:
    // The template font: `face` at `points` ("Helv" and "MS Sans Serif" mean
    // the sans-serif face, "Courier New" the fixed face).
    CDialogUnits(const char* face, int points);
    explicit CDialogUnits(const QFont& font);

    static QFont TemplateFont(const char* face, int points);

    int X(int du) const;
    int Y(int du) const;
    QRect Rect(int x, int y, int width, int height) const;
    QSize Size(int width, int height) const { return QSize(X(width), Y(height)); }
    const QFont& Font() const { return m_font; }
    int BaseX() const { return m_units.x; }
    int BaseY() const { return m_units.y; }

private:
    QFont m_font;
    DlgBaseUnits m_units;
};

// The template font "MS Sans Serif" at 8 points: the sans-serif face.
QFont DlgTemplateFont();
// Base units of a font; the template font's are computed once.
DlgBaseUnits DlgBaseUnitsOf(const QFont& font);
DlgBaseUnits DlgTemplateUnits();

// Dialog units to pixels.
int DlgToPixelsX(int du, const DlgBaseUnits& u = DlgTemplateUnits());
int DlgToPixelsY(int du, const DlgBaseUnits& u = DlgTemplateUnits());
QRect DlgRectToPixels(int x, int y, int w, int h, const DlgBaseUnits& u = DlgTemplateUnits());
QSize DlgSizeToPixels(int w, int h, const DlgBaseUnits& u = DlgTemplateUnits());
inline QRect DlgRectToPixels(const QRect& du) { return DlgRectToPixels(du.x(), du.y(), du.width(), du.height()); }
inline QSize DlgSizeToPixels(const QSize& du) { return DlgSizeToPixels(du.width(), du.height()); }
