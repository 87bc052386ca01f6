// The shell as the program builds it, over a scratch company, with the administration commands
// registered: for the tests that open a dialog through its menu command.
#pragma once

#include <memory>

#include "base/messages.h"
#include "support/company.h"
#include "ui/admin/admin_commands.h"
#include "ui/shell/standard_shell_window.h"

namespace zentor::ui::admin::testing {

// `messages` must outlive the shell. Marker files (DORESET, ...) must lie in the program
// directory before the call: the shell decides its menu when it is built.
std::unique_ptr<shell::STANDARDSHELLWINDOW> adminShell(logic::testing::Company& company, base::MessageService& messages,
                                                       int gnFirma = 0, const BatchPrintSetup& print = {});

}  // namespace zentor::ui::admin::testing
