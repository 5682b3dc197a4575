#include "platform/gui/dlgunits.h"

#include <QFontMetrics>

namespace dlgunits {

namespace {

// Rounded a * b / c for the small non-negative and negative values of
// templates (rounding half away from zero, as MulDiv does).
int MulDiv(int a, int b, int c)
{
    long long p = static_cast<long long>(a) * b;
    long long q = p >= 0 ? (p + c / 2) / c : -((-p + c / 2) / c);
    return static_cast<int>(q);
}

} // namespace

QFont TemplateFont()
{
    QFont f("MS Sans Serif");
    f.setStyleHint(QFont::SansSerif);
    f.setPointSize(8);
    return f;
}

QSize BaseUnits()
{
    static const QSize units = [] {
        QFontMetrics fm(TemplateFont());
        const int all = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
        const int x = (all / 26 + 1) / 2;
        return QSize(x > 0 ? x : 1, fm.height() > 0 ? fm.height() : 1);
    }();
    return units;
}

int ToPixelsX(int du) { return MulDiv(du, BaseUnits().width(), 4); }
int ToPixelsY(int du) { return MulDiv(du, BaseUnits().height(), 8); }

QRect ToPixels(int x, int y, int w, int h)
{
    // Edges are mapped, not sizes, so neighbouring controls meet exactly.
    const int left = ToPixelsX(x), top = ToPixelsY(y);
    return QRect(left, top, ToPixelsX(x + w) - left, ToPixelsY(y + h) - top);
}

QRect ToPixels(const QRect& du) { return ToPixels(du.x(), du.y(), du.width(), du.height()); }

QSize ToPixels(const QSize& du) { return QSize(ToPixelsX(du.width()), ToPixelsY(du.height())); }

} // namespace dlgunits
