// The menu commands of the administration dialogs: accounting transfer, customer import, deleting
// invoiced orders, data reset, batch printing, reindex and data stock.
#pragma once

#include "base/messages.h"
#include "logic/context.h"
#include "ui/shell/standard_shell_window.h"

namespace zentor::ui::admin {

// Registers the administration commands on `shell`; each call opens its dialog modally over the
// company of `ctx`. `messages` must outlive the shell.
void registerAdminCommands(ui::shell::STANDARDSHELLWINDOW& shell, const logic::Context& ctx,
                           base::MessageService& messages);

}  // namespace zentor::ui::admin
