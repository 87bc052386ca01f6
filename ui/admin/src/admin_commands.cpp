#include "ui/admin/admin_commands.h"

namespace zentor::ui::admin {

void registerAdminCommands(ui::shell::STANDARDSHELLWINDOW& shell, const logic::Context& ctx,
                           base::MessageService& messages) {
  (void)shell;
  (void)ctx;
  (void)messages;
}

}  // namespace zentor::ui::admin
