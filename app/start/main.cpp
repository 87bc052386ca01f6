// The program zentor: the windowed invoicing program. See main/app_start.h for what happens.
#include <QApplication>
#include <cstdio>
#include <string>
#include <vector>

#include "app/start/app_start.h"
#include "report/qt/qtoutput.h"
#include "toolkit/program_style.h"
#include "toolkit/qt_message_service.h"
#include "toolkit/translations.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);  // takes Qt's own options out of argv
  QApplication::setApplicationName(QStringLiteral("Lumo-Zentor"));
  zentor::toolkit::installProgramStyle();
  // Qt's own buttons and dialogs (Ja/Nein, the file dialog) in the program's language.
  zentor::toolkit::installGermanTranslations();

  std::vector<std::string> args(argv + 1, argv + argc);
  const zentor::app::start::CommandLine cl = zentor::app::start::parseCommandLine(args);
  if (!cl.error.empty()) {
    std::fprintf(stderr, "zentor: %s\n%s", cl.error.c_str(), zentor::app::start::usageText().c_str());
    return zentor::app::start::kExitUsage;
  }
  if (cl.help) {
    std::fputs(zentor::app::start::usageText().c_str(), stdout);
    return zentor::app::start::kExitOk;
  }

  zentor::report::qt::installQtReportOutput();
  zentor::toolkit::QtMessageService messages;
  zentor::app::start::StartPieces pieces;
  pieces.messages = &messages;
  if (cl.home) pieces.programDir = *cl.home;
  zentor::app::start::APP app(std::move(pieces));
  return app.START();
}
