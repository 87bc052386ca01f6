// The code-table windows: article groups `DTAAGR`, customer groups `DTAKGR`, countries `DTALND`,
// VAT rates `DTAMWS` and text blocks `DTATXT`, each a layout class (`..._FORM`) and a behaviour
// class. Their keys are typed in by the user; saving checks the input in a fixed order and
// stops at the first failure with an error box and the focus on the offending control.
//
// A window works on the table object handed in, or opens its own (shared). Build it, put it
// where it is shown (an MDI child), then call POSTINIT, which selects the order, shows the first
// record and registers the window with the shell.
#pragma once

#include <memory>

#include "appcore/messages.h"
#include "data/tables.h"
#include "logic/context.h"
#include "shell/code_table_form.h"

namespace zentor::ui {

class DTAAGR_FORM : public CodeTableForm {
  Q_OBJECT
 public:
  DTAAGR_FORM(const logic::Context& ctx, app::MessageService& messages, STANDARDSHELLWINDOW* shell,
              std::unique_ptr<data::DBAGR> table = nullptr, QWidget* parent = nullptr);
  toolkit::SingleLineEdit* AGRNR;
  toolkit::SingleLineEdit* TXT;

 protected:
  logic::Context ctx_;
};
class DTAAGR : public DTAAGR_FORM {
  Q_OBJECT
 public:
  using DTAAGR_FORM::DTAAGR_FORM;
  void PSHNEW() override;
  void PSHEDIT() override;
  void PSHDELETE() override;
  void PSHOK() override;
  void CLEARFIELDS() override;
};

class DTAKGR_FORM : public CodeTableForm {
  Q_OBJECT
 public:
  DTAKGR_FORM(const logic::Context& ctx, app::MessageService& messages, STANDARDSHELLWINDOW* shell,
              std::unique_ptr<data::DBKGR> table = nullptr, QWidget* parent = nullptr);
  toolkit::SingleLineEdit* KGRNR;
  toolkit::SingleLineEdit* TXT;

 protected:
  logic::Context ctx_;
};
class DTAKGR : public DTAKGR_FORM {
  Q_OBJECT
 public:
  using DTAKGR_FORM::DTAKGR_FORM;
  void PSHNEW() override;
  void PSHEDIT() override;
  void PSHDELETE() override;
  void PSHOK() override;
  void CLEARFIELDS() override;
};

class DTALND_FORM : public CodeTableForm {
  Q_OBJECT
 public:
  DTALND_FORM(const logic::Context& ctx, app::MessageService& messages, STANDARDSHELLWINDOW* shell,
              std::unique_ptr<data::DBLND> table = nullptr, QWidget* parent = nullptr);
  toolkit::SingleLineEdit* LAND;
  toolkit::SingleLineEdit* TXT;

 protected:
  logic::Context ctx_;
};
class DTALND : public DTALND_FORM {
  Q_OBJECT
 public:
  using DTALND_FORM::DTALND_FORM;
  void PSHNEW() override;
  void PSHEDIT() override;
  void PSHDELETE() override;
  void PSHOK() override;
  void CLEARFIELDS() override;
};

class DTAMWS_FORM : public CodeTableForm {
  Q_OBJECT
 public:
  DTAMWS_FORM(const logic::Context& ctx, app::MessageService& messages, STANDARDSHELLWINDOW* shell,
              std::unique_ptr<data::DBMWS> table = nullptr, QWidget* parent = nullptr);
  toolkit::SingleLineEdit* MWST;
  toolkit::SingleLineEdit* FIBU;
  toolkit::CheckBox* DEFAULT;
  toolkit::CheckBox* AKTIV;

 protected:
  logic::Context ctx_;
};
class DTAMWS : public DTAMWS_FORM {
  Q_OBJECT
 public:
  using DTAMWS_FORM::DTAMWS_FORM;
  void PSHNEW() override;
  void PSHEDIT() override;
  void PSHDELETE() override;
  void PSHOK() override;
  void CLEARFIELDS() override;
};

class DTATXT_FORM : public CodeTableForm {
  Q_OBJECT
 public:
  DTATXT_FORM(const logic::Context& ctx, app::MessageService& messages, STANDARDSHELLWINDOW* shell,
              std::unique_ptr<data::DBTXT> table = nullptr, QWidget* parent = nullptr);
  toolkit::SingleLineEdit* TXTNR;
  toolkit::SingleLineEdit* TXT;
  toolkit::MultiLineEdit* ZUSATZ;

 protected:
  logic::Context ctx_;
};
class DTATXT : public DTATXT_FORM {
  Q_OBJECT
 public:
  using DTATXT_FORM::DTATXT_FORM;
  void PSHNEW() override;
  void PSHEDIT() override;
  void PSHDELETE() override;
  void PSHOK() override;
  void CLEARFIELDS() override;
};

// Registers MNUSHELL_AGR, MNUSHELL_KGR, MNUSHELL_LND, MNUSHELL_MWS and MNUSHELL_TXT on `shell`:
// each opens a new window of its kind as an MDI child over the company of `ctx`. `messages`
// must outlive the shell.
void registerCodeTableCommands(STANDARDSHELLWINDOW& shell, const logic::Context& ctx,
                               app::MessageService& messages);

}  // namespace zentor::ui
