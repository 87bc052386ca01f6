// The code-table windows: article groups `DTAAGR`, customer groups `DTAKGR`, countries `DTALND`,
// VAT rates `DTAMWS`, text blocks `DTATXT` and the e-invoice's code mappings `DTALNDISO` (country
// codes) and `DTAEINHCODE` (unit codes), each a layout class (`..._FORM`) and a behaviour
// class in a file of its own, and the menu commands that open them.
//
// A window works on the table object handed in, or opens its own (shared). Build it, put it
// where it is shown (an MDI child), then call POSTINIT, which selects the order, shows the first
// record and registers the window with the shell.
#pragma once

#include <QColor>
#include <string>
#include <vector>

#include "base/messages.h"
#include "logic/context.h"
#include "os/printers.h"
#include "ui/masterdata/dta_agr.h"
#include "ui/masterdata/dta_art.h"
#include "ui/masterdata/dta_einhcode.h"
#include "ui/masterdata/dta_kgr.h"
#include "ui/masterdata/dta_knd.h"
#include "ui/masterdata/dta_lnd.h"
#include "ui/masterdata/dta_lndiso.h"
#include "ui/masterdata/dta_mws.h"
#include "ui/masterdata/dta_txt.h"
#include "ui/shell/standard_shell_window.h"

namespace zentor::ui::masterdata {

// Registers MNUSHELL_AGR, MNUSHELL_KGR, MNUSHELL_LND, MNUSHELL_MWS, MNUSHELL_TXT, MNUSHELL_LNDISO
// and MNUSHELL_EINHCODE on `shell`:
// each opens a new window of its kind as an MDI child over the company of `ctx`. `messages`
// must outlive the shell.
void registerCodeTableCommands(ui::shell::STANDARDSHELLWINDOW& shell, const logic::Context& ctx,
                               base::MessageService& messages);

// What the windows beyond the code tables take from the program-wide values.
struct MasterDataSetup {
  os::PrinterSource* printers = nullptr;          // GETPRINTERS for the company data window
  std::vector<std::string>* gaDrucker = nullptr;  // refilled by the company data window
  // gaFarben: the text colours of net and gross prices.
  QColor netColour = Qt::black;
  QColor grossColour = Qt::red;
};

// Registers every master-data command on `shell`: the code tables as above, MNUSHELL_FDT
// (company data, modal over the shell), MNUSHELL_ART (articles) and MNUSHELL_KND (customers).
void registerMasterDataCommands(ui::shell::STANDARDSHELLWINDOW& shell, const logic::Context& ctx,
                                base::MessageService& messages, const MasterDataSetup& setup);

}  // namespace zentor::ui::masterdata
