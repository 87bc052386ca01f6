/*
 * Builds one logic context and the per-subsystem setups from the current company's globals. It
 * then registers the master-data, order, open-item, mail-log, report and admin commands on the
 * shell.
 */
#include "window_commands.h"

#include "app/company.h"
#include "toolkit/event_pump.h"
#include "toolkit/qt_printers.h"
#include "ui/admin/admin_commands.h"
#include "ui/masterdata/code_tables.h"
#include "ui/orders/dlgmaillog.h"
#include "ui/orders/dtaop.h"
#include "ui/orders/order_commands.h"
#include "ui/reports/report_commands.h"

namespace zentor::app::start {

void registerWindowCommands(ui::shell::STANDARDSHELLWINDOW& shell, app::Globals& g, base::MessageService& messages) {
  const logic::Context ctx = app::logicContext(g, toolkit::qtEventPump());
  // The system's printers, asked afresh whenever a window refreshes its list.
  static toolkit::QtPrinterSource printers;
  ui::masterdata::MasterDataSetup setup;
  setup.printers = &printers;
  // The setups store the address of g.gaDrucker, not a copy.
  setup.gaDrucker = &g.gaDrucker;
  // Colours come from the first two entries of gaFarben, net first and gross second. With fewer
  // entries, the setups keep the colours they were initialised with.
  if (g.gaFarben.size() >= 2) {
    setup.netColour = QColor(g.gaFarben[0].r, g.gaFarben[0].g, g.gaFarben[0].b);
    setup.grossColour = QColor(g.gaFarben[1].r, g.gaFarben[1].g, g.gaFarben[1].b);
  }
  ui::masterdata::registerMasterDataCommands(shell, ctx, messages, setup);
  ui::orders::OrderSetup orders;
  orders.gnFirma = g.gnFirma;
  orders.gnMandant = g.gnMandant;
  orders.companyName = g.gcFirma;
  orders.netColour = setup.netColour;
  orders.grossColour = setup.grossColour;
  // The document kinds are replaced by the globals' list only when that list is non-empty;
  // otherwise OrderSetup keeps its initial kinds.
  if (!g.gaBelegArten.empty()) {
    orders.documentKinds.clear();
    for (const app::BelegArt& kind : g.gaBelegArten) {
      orders.documentKinds.emplace_back(QString::fromStdString(kind.name), QString::fromStdString(kind.code));
    }
  }
  ui::orders::registerOrderCommands(shell, ctx, messages, orders);
  ui::orders::registerOpenItemCommands(shell, ctx, messages);
  ui::orders::registerMailLogCommand(shell, ctx, messages);
  ui::reports::registerReportCommands(shell, ctx, messages, g.gcFirma);
  ui::admin::BatchPrintSetup print;
  print.company = {g.gnMandant, g.gnFirma};
  print.printers = &printers;
  print.gaDrucker = &g.gaDrucker;
  print.sellerName = g.gcFirma;
  ui::admin::registerAdminCommands(shell, ctx, messages, g.gnFirma, print);
}

}  // namespace zentor::app::start
