#include "window_commands.h"

#include "app/company.h"
#include "toolkit/event_pump.h"
#include "ui/masterdata/code_tables.h"

namespace zentor::app::start {

void registerWindowCommands(ui::shell::STANDARDSHELLWINDOW& shell, app::Globals& g, base::MessageService& messages) {
  const logic::Context ctx = app::logicContext(g, toolkit::qtEventPump());
  ui::masterdata::registerCodeTableCommands(shell, ctx, messages);
}

}  // namespace zentor::app::start
