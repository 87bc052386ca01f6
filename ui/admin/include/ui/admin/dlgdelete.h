// `DLGDELETE`: removes the invoiced orders handed to the accounting up to a cut-off date, with their
// positions, and packs the order tables. There is no undoing it in the program (the copy taken
// first can be put back with `zentorctl backup restore`), so it runs once per opening.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <optional>

#include "base/messages.h"
#include "logic/context.h"
#include "logic/order_delete.h"
#include "toolkit/date_edit.h"

namespace zentor::ui::admin {

class DLGDELETE_FORM : public QDialog {
  Q_OBJECT
 public:
  explicit DLGDELETE_FORM(QWidget* parent = nullptr);

  toolkit::DateEdit* SLEDATUM;
  QCheckBox* CHKAN;
  QLabel* FIXEDTEXT4;
  QLabel* TXTWORK;
  QLabel* TXTSICHERUNG;    // where the tables were copied to before the run
  QPushButton* pshOk;      // PSHOK
  QPushButton* pshCancel;  // PSHCANCEL
};

class DLGDELETE : public DLGDELETE_FORM {
  Q_OBJECT
 public:
  DLGDELETE(const logic::Context& ctx, base::MessageService& messages, QWidget* parent = nullptr);

  // The cut-off date: 31 December three years back.
  void POSTINIT();
  // The deletion run; "&Start" stays disabled once it ran.
  void PSHOK();
  void PSHCANCEL();

  // What the last run did; empty before one ran or when it was refused.
  const std::optional<logic::DeleteResult>& lastRun() const { return result_; }

 protected:
  // The run cannot be stopped: Escape and the close button wait until it is done.
  void reject() override;

 private:
  logic::Context ctx_;
  base::MessageService& messages_;
  bool running_ = false;
  std::optional<logic::DeleteResult> result_;
};

}  // namespace zentor::ui::admin
