// The menu commands of the list dialogs: master-data lists, labels, mailing file, sales lists and
// the sales export.
#pragma once

#include <string>

#include "base/messages.h"
#include "logic/context.h"
#include "ui/shell/standard_shell_window.h"

namespace zentor::ui::reports {

// Registers the list commands on `shell`; each call opens its dialog modally over the company of
// `ctx`. `messages` must outlive the shell. `companyName` (gcFirma) heads the printed lists.
void registerReportCommands(ui::shell::STANDARDSHELLWINDOW& shell, const logic::Context& ctx,
                            base::MessageService& messages, const std::string& companyName = {});

}  // namespace zentor::ui::reports
