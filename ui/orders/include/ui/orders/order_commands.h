// The menu command of the order window: "A&uftrag" / "&Verwalten" opens a new order window.
#pragma once

#include "base/messages.h"
#include "logic/context.h"
#include "ui/orders/dtaako.h"
#include "ui/shell/standard_shell_window.h"

namespace zentor::ui::orders {

// Registers MNUSHELL_AKO_VERWALTEN on `shell`: each call opens a new `DTAAKO` as an MDI child over
// the company of `ctx`. `messages` must outlive the shell.
void registerOrderCommands(ui::shell::STANDARDSHELLWINDOW& shell, const logic::Context& ctx,
                           base::MessageService& messages, const OrderSetup& setup);

}  // namespace zentor::ui::orders
