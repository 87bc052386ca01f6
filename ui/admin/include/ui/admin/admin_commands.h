// The menu commands of the administration dialogs: accounting transfer, customer import, deleting
// invoiced orders, data reset, batch printing, reindex and data stock.
#pragma once

#include "base/messages.h"
#include "logic/context.h"
#include "ui/admin/dlgdrucken.h"
#include "ui/shell/standard_shell_window.h"

namespace zentor::ui::admin {

// Registers the administration commands on `shell`; each call opens its dialog modally over the
// company of `ctx` (`gnFirma` its number, which names the accounting archive copies). `messages` must
// outlive the shell, and so must the printer source and list of `print`.
void registerAdminCommands(ui::shell::STANDARDSHELLWINDOW& shell, const logic::Context& ctx,
                           base::MessageService& messages, int gnFirma = 0, const BatchPrintSetup& print = {});

}  // namespace zentor::ui::admin
