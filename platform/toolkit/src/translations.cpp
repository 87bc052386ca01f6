#include "toolkit/translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace zentor::toolkit {

QString installGermanTranslations() {
  auto* app = QCoreApplication::instance();
  if (!app) return {};
  const QString places[] = {QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
  for (const QString& dir : places) {
    // Owned by the application: the catalogue is needed for as long as any window lives.
    auto* translator = new QTranslator(app);
    if (translator->load(QStringLiteral("qtbase_de"), dir) && QCoreApplication::installTranslator(translator)) {
      return translator->filePath();
    }
    delete translator;
  }
  return {};
}

}  // namespace zentor::toolkit
