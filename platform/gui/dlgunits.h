#pragma once
// Dialog units of a dialog template turned into pixels. The base units come
// from the template's font: x is the mean width of the letters A-Z and a-z,
// y the font's height; a horizontal dialog unit is a quarter of x, a vertical
// one an eighth of y (rounded to the nearest pixel, as the templates expect).
#include <QFont>
#include <QRect>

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
    int BaseX() const { return m_baseX; }
    int BaseY() const { return m_baseY; }

private:
    QFont m_font;
    int m_baseX = 0;
    int m_baseY = 0;
};
