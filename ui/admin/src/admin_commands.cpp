#include "ui/admin/admin_commands.h"

#include "ui/admin/dlgfibu.h"

namespace zentor::ui::admin {

void registerAdminCommands(ui::shell::STANDARDSHELLWINDOW& shell, const logic::Context& ctx,
                           base::MessageService& messages, int gnFirma) {
  ui::shell::STANDARDSHELLWINDOW* s = &shell;
  base::MessageService* m = &messages;
  shell.setCommandHandler("MNUSHELL_FIBU", [s, ctx, m, gnFirma] {
    DLGFIBU dialog(ctx, *m, gnFirma, s);
    dialog.POSTINIT();
    dialog.exec();
  });
}

}  // namespace zentor::ui::admin
