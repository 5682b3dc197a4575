/*
 * Turns template coordinates into pixels. TemplateFont maps a face name to the sans-serif or fixed
 * face, DlgBaseUnitsOf measures a font's mean letter width and its height, and the converters
 * scale by those units over 4 and 8 with rounding. CDialogUnits holds one font with its units; the
 * free functions default to the template font's units, measured once.
 */
#include "platform/gui/dlgunits.h"

#include <QFontDatabase>
#include <QFontMetrics>

#include <cstring>

QFont CDialogUnits::TemplateFont(const char* face, int points)
{
    QFont f;
    // Only the two Courier names pick the fixed face; any other name, null included, gives the
    // sans-serif face.
    if (face && (std::strcmp(face, "Courier New") == 0 || std::strcmp(face, "Courier") == 0)) {
        // The fixed face the setup installs: what fontconfig substitutes for
        // "Courier New" or "monospace" need not report a fixed pitch.
        f = QFont("DejaVu Sans Mono");
        f.setStyleHint(QFont::Monospace);
        f.setFixedPitch(true);
    } else {
        f = QFont("Sans Serif");
        f.setStyleHint(QFont::SansSerif);
    }
    f.setPointSize(points);
    return f;
}

CDialogUnits::CDialogUnits(const char* face, int points) : CDialogUnits(TemplateFont(face, points))
{
}

CDialogUnits::CDialogUnits(const QFont& font) : m_font(font), m_units(DlgBaseUnitsOf(font))
{
}

int CDialogUnits::X(int du) const { return DlgToPixelsX(du, m_units); }
int CDialogUnits::Y(int du) const { return DlgToPixelsY(du, m_units); }

QRect CDialogUnits::Rect(int x, int y, int width, int height) const
{
    return DlgRectToPixels(x, y, width, height, m_units);
}

QFont DlgTemplateFont() { return CDialogUnits::TemplateFont("MS Sans Serif", 8); }

DlgBaseUnits DlgBaseUnitsOf(const QFont& font)
{
    QFontMetrics fm(font);
    static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    DlgBaseUnits u;
    // Mean width rounded half up, as the system computes it.
    u.x = (fm.horizontalAdvance(letters) / 26 + 1) / 2;
    u.y = fm.height();
    // Never below 1 pixel, even for a font that measures nothing.
    if (u.x < 1)
        u.x = 1;
    if (u.y < 1)
        u.y = 1;
    return u;
}

DlgBaseUnits DlgTemplateUnits()
{
    static const DlgBaseUnits u = DlgBaseUnitsOf(DlgTemplateFont());
    return u;
}

namespace {
// a * b / c rounded half away from zero.
int MulDivRound(int a, int b, int c)
{
    // The product is taken in long long so that a large du times the unit cannot overflow int.
    long long p = static_cast<long long>(a) * b;
    // For example 3*6/4 = 4.5 gives (18+2)/4 = 5, and -3*6/4 gives -5.
    return static_cast<int>(p >= 0 ? (p + c / 2) / c : -((-p + c / 2) / c));
}
} // namespace

int DlgToPixelsX(int du, const DlgBaseUnits& u) { return MulDivRound(du, u.x, 4); }
int DlgToPixelsY(int du, const DlgBaseUnits& u) { return MulDivRound(du, u.y, 8); }

QRect DlgRectToPixels(int x, int y, int w, int h, const DlgBaseUnits& u)
{
    return QRect(DlgToPixelsX(x, u), DlgToPixelsY(y, u), DlgToPixelsX(w, u), DlgToPixelsY(h, u));
}

QSize DlgSizeToPixels(int w, int h, const DlgBaseUnits& u)
{
    return QSize(DlgToPixelsX(w, u), DlgToPixelsY(h, u));
}
