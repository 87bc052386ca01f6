#include "ui/reports/report_commands.h"

namespace zentor::ui::reports {

void registerReportCommands(ui::shell::STANDARDSHELLWINDOW& shell, const logic::Context& ctx,
                            base::MessageService& messages) {
  (void)shell;
  (void)ctx;
  (void)messages;
}

}  // namespace zentor::ui::reports
