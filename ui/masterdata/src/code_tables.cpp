/*
 * Turns menu commands into windows: each handler registered here opens its window as a fresh MDI
 * child of the shell. The master-data registration adds the code-table commands, the company data
 * dialog, the articles and the customers. The handlers hold the shell and the message service by
 * pointer, so both must outlive the shell's command table; the context and the setup are copied
 * into each handler when it is registered.
 */
#include "ui/masterdata/code_tables.h"

#include "ui/masterdata/dta_fdt.h"

namespace zentor::ui::masterdata {

// ---- menu commands -----------------------------------------------------------------------------

namespace {

// Each call makes a new window: choosing a command twice opens two. POSTINIT runs only after the
// window has been added to the shell.
template <class Window>
void openWindow(ui::shell::STANDARDSHELLWINDOW& shell, const logic::Context& ctx, base::MessageService& messages) {
  auto* w = new Window(ctx, messages, &shell);
  shell.addMdiChild(w);
  w->POSTINIT();
}

}  // namespace

void registerCodeTableCommands(ui::shell::STANDARDSHELLWINDOW& shell, const logic::Context& ctx,
                               base::MessageService& messages) {
  ui::shell::STANDARDSHELLWINDOW* s = &shell;
  base::MessageService* m = &messages;
  // `ctx` is captured by value, so a handler keeps the context as it was at registration.
  shell.setCommandHandler("MNUSHELL_AGR", [s, ctx, m] { openWindow<DTAAGR>(*s, ctx, *m); });
  shell.setCommandHandler("MNUSHELL_KGR", [s, ctx, m] { openWindow<DTAKGR>(*s, ctx, *m); });
  shell.setCommandHandler("MNUSHELL_LND", [s, ctx, m] { openWindow<DTALND>(*s, ctx, *m); });
  shell.setCommandHandler("MNUSHELL_LNDISO", [s, ctx, m] { openWindow<DTALNDISO>(*s, ctx, *m); });
  shell.setCommandHandler("MNUSHELL_EINHCODE", [s, ctx, m] { openWindow<DTAEINHCODE>(*s, ctx, *m); });
  shell.setCommandHandler("MNUSHELL_MWS", [s, ctx, m] { openWindow<DTAMWS>(*s, ctx, *m); });
  shell.setCommandHandler("MNUSHELL_TXT", [s, ctx, m] { openWindow<DTATXT>(*s, ctx, *m); });
}

void registerMasterDataCommands(ui::shell::STANDARDSHELLWINDOW& shell, const logic::Context& ctx,
                                base::MessageService& messages, const MasterDataSetup& setup) {
  registerCodeTableCommands(shell, ctx, messages);
  ui::shell::STANDARDSHELLWINDOW* s = &shell;
  base::MessageService* m = &messages;
  // The company data is a modal dialog, not an MDI child; `setup` lends it the printer source and
  // printer list, which may be null.
  shell.setCommandHandler("MNUSHELL_FDT",
                          [s, ctx, m, setup] { openCompanyData(s, ctx, *m, setup.printers, setup.gaDrucker); });
  shell.setCommandHandler("MNUSHELL_ART", [s, ctx, m, setup] {
    auto* w = new DTAART(ctx, *m, s);
    // The colours go in before POSTINIT, which is what labels the prices.
    w->setPriceColours(setup.netColour, setup.grossColour);
    s->addMdiChild(w);
    w->POSTINIT();
  });
  shell.setCommandHandler("MNUSHELL_KND", [s, ctx, m] { openWindow<DTAKND>(*s, ctx, *m); });
}

}  // namespace zentor::ui::masterdata
