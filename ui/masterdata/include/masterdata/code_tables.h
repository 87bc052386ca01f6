// The code-table windows: article groups `DTAAGR`, customer groups `DTAKGR`, countries `DTALND`,
// VAT rates `DTAMWS` and text blocks `DTATXT`, each a layout class (`..._FORM`) and a behaviour
// class in a file of its own, and the menu commands that open them.
//
// A window works on the table object handed in, or opens its own (shared). Build it, put it
// where it is shown (an MDI child), then call POSTINIT, which selects the order, shows the first
// record and registers the window with the shell.
#pragma once

#include "appcore/messages.h"
#include "logic/context.h"
#include "masterdata/dta_agr.h"
#include "masterdata/dta_kgr.h"
#include "masterdata/dta_lnd.h"
#include "masterdata/dta_mws.h"
#include "masterdata/dta_txt.h"
#include "shell/standard_shell_window.h"

namespace zentor::ui {

// Registers MNUSHELL_AGR, MNUSHELL_KGR, MNUSHELL_LND, MNUSHELL_MWS and MNUSHELL_TXT on `shell`:
// each opens a new window of its kind as an MDI child over the company of `ctx`. `messages`
// must outlive the shell.
void registerCodeTableCommands(STANDARDSHELLWINDOW& shell, const logic::Context& ctx,
                               app::MessageService& messages);

}  // namespace zentor::ui
