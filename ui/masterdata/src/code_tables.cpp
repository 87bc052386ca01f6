#include "masterdata/code_tables.h"

namespace zentor::ui {

// ---- menu commands -----------------------------------------------------------------------------

namespace {

template <class Window>
void openWindow(STANDARDSHELLWINDOW& shell, const logic::Context& ctx, app::MessageService& messages) {
  auto* w = new Window(ctx, messages, &shell);
  shell.addMdiChild(w);
  w->POSTINIT();
}

}  // namespace

void registerCodeTableCommands(STANDARDSHELLWINDOW& shell, const logic::Context& ctx,
                               app::MessageService& messages) {
  STANDARDSHELLWINDOW* s = &shell;
  app::MessageService* m = &messages;
  shell.setCommandHandler("MNUSHELL_AGR", [s, ctx, m] { openWindow<DTAAGR>(*s, ctx, *m); });
  shell.setCommandHandler("MNUSHELL_KGR", [s, ctx, m] { openWindow<DTAKGR>(*s, ctx, *m); });
  shell.setCommandHandler("MNUSHELL_LND", [s, ctx, m] { openWindow<DTALND>(*s, ctx, *m); });
  shell.setCommandHandler("MNUSHELL_MWS", [s, ctx, m] { openWindow<DTAMWS>(*s, ctx, *m); });
  shell.setCommandHandler("MNUSHELL_TXT", [s, ctx, m] { openWindow<DTATXT>(*s, ctx, *m); });
}

}  // namespace zentor::ui
