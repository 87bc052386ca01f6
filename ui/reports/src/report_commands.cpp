#include "ui/reports/report_commands.h"

#include "ui/reports/dlg_umsatz.h"

namespace zentor::ui::reports {

void registerReportCommands(ui::shell::STANDARDSHELLWINDOW& shell, const logic::Context& ctx,
                            base::MessageService& messages, const std::string& companyName) {
  ui::shell::STANDARDSHELLWINDOW* s = &shell;
  base::MessageService* m = &messages;

  // The sales lists and the sales file: one dialog, the mode from the menu command. The order
  // lists' commands keep the menu's names (…AKO) while their mode is the report's (…AUF).
  const std::pair<const char*, const char*> sales[] = {
      {"MNUSHELL_VUMSAGR", "VUMSAGR"}, {"MNUSHELL_VUMSKGR", "VUMSKGR"}, {"MNUSHELL_VUMSART", "VUMSART"},
      {"MNUSHELL_VUMSKND", "VUMSKND"}, {"MNUSHELL_VUMSAKO", "VUMSAUF"}, {"MNUSHELL_DUMSAGR", "DUMSAGR"},
      {"MNUSHELL_DUMSKGR", "DUMSKGR"}, {"MNUSHELL_DUMSART", "DUMSART"}, {"MNUSHELL_DUMSKND", "DUMSKND"},
      {"MNUSHELL_DUMSAKO", "DUMSAUF"}, {"MNUSHELL_EXPORT", "EXCEL"},
  };
  for (const auto& [command, mode] : sales) {
    shell.setCommandHandler(command, [s, ctx, m, companyName, mode = std::string(mode)] {
      DLGUMSATZ dlg(ctx, *m, companyName, s);
      dlg.SETUP(mode);
      dlg.exec();
    });
  }
}

}  // namespace zentor::ui::reports
