#include "window_commands.h"

#include "app/company.h"
#include "toolkit/event_pump.h"
#include "toolkit/qt_printers.h"
#include "ui/masterdata/code_tables.h"

namespace zentor::app::start {

void registerWindowCommands(ui::shell::STANDARDSHELLWINDOW& shell, app::Globals& g, base::MessageService& messages) {
  const logic::Context ctx = app::logicContext(g, toolkit::qtEventPump());
  // The system's printers, asked afresh whenever a window refreshes its list.
  static toolkit::QtPrinterSource printers;
  ui::masterdata::MasterDataSetup setup;
  setup.printers = &printers;
  setup.gaDrucker = &g.gaDrucker;
  ui::masterdata::registerMasterDataCommands(shell, ctx, messages, setup);
}

}  // namespace zentor::app::start
