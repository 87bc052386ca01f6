// Writes the program's icon, drawn by the same code as the windows' icon, as PNG files for the
// desktop: DIR/zentor-<size>.png for every size given.
//   zentor_icon_export DIR SIZE...
#include <QApplication>
#include <QDir>
#include <cstdio>
#include <cstdlib>

#include "ui/shell/app_icon.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc < 3) {
    std::fputs("usage: zentor_icon_export DIR SIZE...\n", stderr);
    return 2;
  }
  const QDir dir(QString::fromLocal8Bit(argv[1]));
  if (!dir.mkpath(QStringLiteral("."))) {
    std::fprintf(stderr, "zentor_icon_export: cannot create %s\n", argv[1]);
    return 1;
  }
  for (int i = 2; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    const QString file = dir.filePath(QStringLiteral("zentor-%1.png").arg(size));
    if (size < 8 || size > 1024 || !zentor::ui::shell::APPICON::draw(size).save(file, "PNG")) {
      std::fprintf(stderr, "zentor_icon_export: cannot write %s\n", qPrintable(file));
      return 1;
    }
  }
  return 0;
}
