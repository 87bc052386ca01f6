/*
 * Registers the menu command that opens a new DTAAKO window as an MDI child of the shell, and
 * calls POSTINIT on it only after it has been added.
 */
#include "ui/orders/order_commands.h"

namespace zentor::ui::orders {

void registerOrderCommands(ui::shell::STANDARDSHELLWINDOW& shell, const logic::Context& ctx,
                           base::MessageService& messages, const OrderSetup& setup) {
  ui::shell::STANDARDSHELLWINDOW* s = &shell;
  base::MessageService* m = &messages;
  shell.setCommandHandler("MNUSHELL_AKO_VERWALTEN", [s, ctx, m, setup] {
    auto* w = new DTAAKO(ctx, *m, s, setup);
    s->addMdiChild(w);
    w->POSTINIT();
  });
}

}  // namespace zentor::ui::orders
