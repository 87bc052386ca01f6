#include "ui/reports/report_commands.h"

#include "ui/reports/dlg_artikel.h"
#include "ui/reports/dlg_kunden.h"
#include "ui/reports/dlg_umsatz.h"
#include "ui/reports/dlg_umsatzgrafik.h"

namespace zentor::ui::reports {

namespace {

// The master-data list dialogs, modal over the shell, each opened in its mode.
template <class Dialog>
void openMasterList(ui::shell::STANDARDSHELLWINDOW* shell, const logic::Context& ctx, base::MessageService* m,
                    const char* mode) {
  Dialog dialog(ctx, *m, registeredCompanyName(ctx), shell);
  dialog.SETUP(mode);
  dialog.exec();
}

}  // namespace

void registerReportCommands(ui::shell::STANDARDSHELLWINDOW& shell, const logic::Context& ctx,
                            base::MessageService& messages, const std::string& companyName) {
  ui::shell::STANDARDSHELLWINDOW* s = &shell;
  base::MessageService* m = &messages;
  for (auto [command, mode] : {std::pair{"MNUSHELL_ART_STAMMDATEN", "STAMMDATEN"}, {"MNUSHELL_ART_UMSATZ", "UMSATZ"}}) {
    shell.setCommandHandler(command, [s, ctx, m, mode = mode] { openMasterList<DLGARTIKEL>(s, ctx, m, mode); });
  }
  for (auto [command, mode] : {std::pair{"MNUSHELL_KND_STAMMDATEN", "STAMMDATEN"},
                               {"MNUSHELL_KND_UMSATZ", "UMSATZ"},
                               {"MNUSHELL_KND_ETIKETTEN", "ETIKETTEN"},
                               {"MNUSHELL_KND_MAILING", "MAILING"}}) {
    shell.setCommandHandler(command, [s, ctx, m, mode = mode] { openMasterList<DLGKUNDEN>(s, ctx, m, mode); });
  }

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
  shell.setCommandHandler("MNUSHELL_UMSATZGRAFIK", [s, ctx, m, companyName] {
    DLGUMSATZGRAFIK dlg(ctx, *m, companyName, s);
    dlg.SETUP();
    dlg.exec();
  });
}

}  // namespace zentor::ui::reports
