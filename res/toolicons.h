#pragma once
// The pictures of the main toolbar's buttons: SVG drawings of our own under
// res/icons, sharp at any device pixel ratio.
#include <QIcon>

namespace brres {

// The picture named `own` (res/icons/<own>.svg). With a freedesktop icon
// name the desktop theme's icon is taken when the theme has one, ours
// otherwise.
QIcon ToolIcon(const char* own, const char* themeName = nullptr);

// The program's own icon (res/icons/brindle.svg): the windows' icon.
QIcon ProgramIcon();

} // namespace brres
