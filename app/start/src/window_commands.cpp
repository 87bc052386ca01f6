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
  if (g.gaFarben.size() >= 2) {
    setup.netColour = QColor(g.gaFarben[0].r, g.gaFarben[0].g, g.gaFarben[0].b);
    setup.grossColour = QColor(g.gaFarben[1].r, g.gaFarben[1].g, g.gaFarben[1].b);
  }
  ui::masterdata::registerMasterDataCommands(shell, ctx, messages, setup);
}

}  // namespace zentor::app::start
