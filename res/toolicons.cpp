/*
 * Makes the toolbar icons from SVG files under the ":/icons/" resource prefix. A theme icon is
 * used instead when a theme name is given and the desktop theme has that icon.
 */
#include "res/toolicons.h"

#include <QString>

namespace brres {

QIcon ToolIcon(const char* own, const char* themeName)
{
    QIcon ours(QStringLiteral(":/icons/") + QString::fromLatin1(own) + QStringLiteral(".svg"));
    if (themeName && QIcon::hasThemeIcon(QString::fromLatin1(themeName)))
        return QIcon::fromTheme(QString::fromLatin1(themeName));
    return ours;
}

QIcon ProgramIcon()
{
    return QIcon(QStringLiteral(":/icons/brindle.svg"));
}

} // namespace brres
