#include "platform/gui/dlgunits.h"

#include <QFontDatabase>
#include <QFontMetrics>

#include <cstring>

QFont CDialogUnits::TemplateFont(const char* face, int points)
{
    QFont f;
    if (face && (std::strcmp(face, "Courier New") == 0 || std::strcmp(face, "Courier") == 0)) {
        f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        f.setFamily("Courier New");
        f.setStyleHint(QFont::Monospace);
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

CDialogUnits::CDialogUnits(const QFont& font) : m_font(font)
{
    QFontMetrics fm(font);
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    const int width = fm.horizontalAdvance(QString::fromLatin1(letters));
    m_baseX = (width / 26 + 1) / 2;
    m_baseY = fm.height();
    if (m_baseX <= 0)
        m_baseX = 1;
    if (m_baseY <= 0)
        m_baseY = 1;
}

static int MulDivRound(int a, int b, int c)
{
    long long p = static_cast<long long>(a) * b;
    return static_cast<int>(p >= 0 ? (p + c / 2) / c : -((-p + c / 2) / c));
}

int CDialogUnits::X(int du) const
{
    return MulDivRound(du, m_baseX, 4);
}

int CDialogUnits::Y(int du) const
{
    return MulDivRound(du, m_baseY, 8);
}

QRect CDialogUnits::Rect(int x, int y, int width, int height) const
{
    return QRect(X(x), Y(y), X(width), Y(height));
}
