/*
 * Binds the shell's menu commands to the admin dialogs. Five handlers build their dialog when the
 * command fires, fill it with POSTINIT and run it modally over the shell; the others go through
 * their open functions. Each handler captures the shell and the message service by pointer and the
 * context and print setup by copy, so the shell and the message service must outlive every handler
 * registered here.
 */
#include "ui/admin/admin_commands.h"

#include "ui/admin/dlg_eingang.h"
#include "ui/admin/dlg_einvoice.h"
#include "ui/admin/dlgbestand.h"
#include "ui/admin/dlgdelete.h"
#include "ui/admin/dlgfibu.h"
#include "ui/admin/dlgimport.h"
#include "ui/admin/dlgkontoauszug.h"
#include "ui/admin/dlgmahnlauf.h"
#include "ui/admin/dlgreindex.h"
#include "ui/admin/dlgreset.h"

namespace zentor::ui::admin {

void registerAdminCommands(ui::shell::STANDARDSHELLWINDOW& shell, const logic::Context& ctx,
                           base::MessageService& messages, int gnFirma, const BatchPrintSetup& print) {
  // Plain pointers are captured so the lambdas can copy them; nothing keeps the shell or the
  // message service alive for the handlers.
  ui::shell::STANDARDSHELLWINDOW* s = &shell;
  base::MessageService* m = &messages;
  // The dialog lives on the handler's stack: POSTINIT runs between construction and exec, and the
  // dialog is destroyed when exec returns.
  shell.setCommandHandler("MNUSHELL_FIBU", [s, ctx, m, gnFirma] {
    DLGFIBU dialog(ctx, *m, gnFirma, s);
    dialog.POSTINIT();
    dialog.exec();
  });
  shell.setCommandHandler("DLGREINDEX", [s, ctx, m] { openReindex(*s, ctx, *m); });
  shell.setCommandHandler("DLGBESTAND", [s, ctx] { openBestand(ctx, s); });
  shell.setCommandHandler("MNUSHELL_IMPORT", [s, ctx, m] {
    DLGIMPORT dialog(ctx, *m, s);
    dialog.POSTINIT();
    dialog.exec();
  });
  shell.setCommandHandler("MNUSHELL_AKO_DELETE", [s, ctx, m] {
    DLGDELETE dialog(ctx, *m, s);
    dialog.POSTINIT();
    dialog.exec();
  });
  shell.setCommandHandler("MNUSHELL_KONTOAUSZUG", [s, ctx, m] {
    DLGKONTOAUSZUG dialog(ctx, *m, s);
    dialog.POSTINIT();
    dialog.exec();
  });
  shell.setCommandHandler("MNUSHELL_RESET", [s, ctx, m] { openReset(ctx, *m, s); });
  shell.setCommandHandler("MNUSHELL_ERECHNUNG", [s, ctx, m] { openEInvoiceViewer(s, ctx, *m); });
  shell.setCommandHandler("MNUSHELL_EINGANG", [s, ctx, m] { openIncomingBook(s, ctx, *m); });
  // Both lambdas keep their own copy of `print`, so later changes to the caller's setup do not
  // reach them.
  shell.setCommandHandler("MNUSHELL_AKO_DRUCKEN", [s, ctx, m, print] { openBatchPrint(ctx, *m, print, s); });
  shell.setCommandHandler("MNUSHELL_MAHNLAUF", [s, ctx, m, print] { openDunningRun(ctx, *m, print, s); });
}

}  // namespace zentor::ui::admin
