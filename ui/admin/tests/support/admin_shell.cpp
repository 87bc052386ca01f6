/*
 * Makes sure the application object exists, then builds a shell window over the scratch company's
 * program and data directories. The shell gets a fixed company name and data version, sends its
 * messages to the given service, and returns false for every URL it is asked to open. The
 * administration commands are then registered with `gnFirma` and the print setup.
 */
#include "support/admin_shell.h"

#include <QUrl>
#include <filesystem>

#include "support/qt_app.h"

namespace zentor::ui::admin::testing {

std::unique_ptr<shell::STANDARDSHELLWINDOW> adminShell(logic::testing::Company& company, base::MessageService& messages,
                                                       int gnFirma, const BatchPrintSetup& print) {
  zentor::testing::ensureApplication();
  shell::ShellSetup setup;
  setup.programDir = company.install.programDir;
  setup.dataDir = company.install.dataDir;
  setup.markerIcon = std::filesystem::path(company.install.programDir) / "no-marker" / "LUMO.ICO";
  setup.companyName = QStringLiteral("Muster GmbH");
  setup.dataVersion = [] { return QStringLiteral("1.5"); };
  setup.messages = &messages;
  setup.openUrl = [](const QUrl&) { return false; };
  auto window = std::make_unique<shell::STANDARDSHELLWINDOW>(setup);
  registerAdminCommands(*window, company.ctx, messages, gnFirma, print);
  return window;
}

}  // namespace zentor::ui::admin::testing
