#include "platform/gui/dlgunits.h"

#include <QFontMetrics>

#include <cmath>

QFont DlgTemplateFont()
{
    QFont f("Sans Serif");
    f.setStyleHint(QFont::SansSerif);
    f.setPointSize(8);
    return f;
}

DlgBaseUnits DlgBaseUnitsOf(const QFont& font)
{
    QFontMetrics fm(font);
    static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    DlgBaseUnits u;
    // Mean width rounded half up, as the system computes it.
    u.x = (fm.horizontalAdvance(letters) / 26 + 1) / 2;
    u.y = fm.height();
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
int MulDiv(int a, int b, int c) { return static_cast<int>(std::lround(static_cast<double>(a) * b / c)); }
} // namespace

int DlgToPixelsX(int du, const DlgBaseUnits& u) { return MulDiv(du, u.x, 4); }
int DlgToPixelsY(int du, const DlgBaseUnits& u) { return MulDiv(du, u.y, 8); }

QRect DlgRectToPixels(int x, int y, int w, int h, const DlgBaseUnits& u)
{
    return QRect(DlgToPixelsX(x, u), DlgToPixelsY(y, u), DlgToPixelsX(w, u), DlgToPixelsY(h, u));
}

QSize DlgSizeToPixels(int w, int h, const DlgBaseUnits& u)
{
    return QSize(DlgToPixelsX(w, u), DlgToPixelsY(h, u));
}
