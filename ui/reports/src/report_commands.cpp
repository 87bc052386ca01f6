#include "ui/reports/report_commands.h"

#include "ui/reports/dlg_artikel.h"
#include "ui/reports/dlg_kunden.h"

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
                            base::MessageService& messages) {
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
}

}  // namespace zentor::ui::reports
