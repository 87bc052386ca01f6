// Toolbar images: the desktop's icon theme where it has the image, else the style's own.
#pragma once

#include <QIcon>
#include <QStyle>

class QWidget;

namespace zentor::toolkit {

// The theme's icon named `themeName` (a freedesktop icon name), or the standard image `fallback`
// of `widget`'s style (the application style without a widget). Never a null icon.
QIcon stockIcon(const char* themeName, QStyle::StandardPixmap fallback, const QWidget* widget = nullptr);

}  // namespace zentor::toolkit
