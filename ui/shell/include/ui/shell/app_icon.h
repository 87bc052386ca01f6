// `APPICON`: the program's icon "AppIcon", drawn in code in the sizes the window system asks for
// (the program carries no icon resource).
#pragma once

#include <QIcon>
#include <QPixmap>

namespace zentor::ui::shell {

class APPICON : public QIcon {
 public:
  APPICON();
  // The icon drawn at `size` pixels square (the desktop's icon files are made from it).
  static QPixmap draw(int size);
};

}  // namespace zentor::ui::shell
