// `DLGRESET`: sets the five document counters and, as ticked, clears the sales statistics, undoes
// the accounting transfer, deletes every order and the yearly sales tables, for a fresh start
// after test entries. The dialog stays open after a run and shows "fertig ...".
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <array>

#include "base/messages.h"
#include "logic/context.h"
#include "toolkit/check_box.h"
#include "toolkit/single_line_edit.h"

namespace zentor::ui::admin {

class DLGRESET_FORM : public QDialog {
  Q_OBJECT
 public:
  explicit DLGRESET_FORM(QWidget* parent = nullptr);

  QLabel* TXTINTRO1;
  QLabel* TXTINTRO2;
  toolkit::SingleLineEdit* SLEAUNR;
  toolkit::SingleLineEdit* SLELSNR;
  toolkit::SingleLineEdit* SLEANNR;
  toolkit::SingleLineEdit* SLERENR;
  toolkit::SingleLineEdit* SLEGUNR;
  toolkit::CheckBox* CHKART;
  toolkit::CheckBox* CHKKND;
  toolkit::CheckBox* CHKFIBU;
  toolkit::CheckBox* CHKAKO;
  toolkit::CheckBox* CHKUMS;
  QLabel* TXTWORK;
  QPushButton* pshOk;      // PSHOK
  QPushButton* pshCancel;  // PSHCANCEL
};

class DLGRESET : public DLGRESET_FORM {
  Q_OBJECT
 public:
  DLGRESET(const logic::Context& ctx, base::MessageService& messages, QWidget* parent = nullptr);

  // The counters as they stand in KRS.
  void POSTINIT();
  // The reset run.
  void PSHOK();
  void PSHCANCEL();

 protected:
  // Escape and the close button wait while the run changes the tables.
  void reject() override;

 private:
  // The five edits in the order of logic::kResetCounters.
  std::array<toolkit::SingleLineEdit*, 5> edits() const { return {SLEAUNR, SLELSNR, SLEANNR, SLERENR, SLEGUNR}; }

  logic::Context ctx_;
  base::MessageService& messages_;
  bool running_ = false;
};

// Opens the dialog over `owner`, filled.
void openReset(const logic::Context& ctx, base::MessageService& messages, QWidget* owner);

}  // namespace zentor::ui::admin
