#pragma once
#include <QIcon>
#include <QString>

// One of our icons, from its embedded SVG (":/app-icon.svg"). At the sizes a desktop asks a
// window icon for and a button shows one at (16 to 64 px) the pixels drawn at build time are used
// when the icon has them (cmake/IconPixels.cmake); every other size, and an icon without them, is
// drawn from the SVG.
QIcon SvgIcon(const QString& path);
