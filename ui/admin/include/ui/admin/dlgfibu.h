// `DLGFIBU`, the accounting transfer: shows what the last posting file holds, asks for the cut-off
// date and runs the transfer, listing the documents it handed over.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

#include "base/messages.h"
#include "exports/fibu.h"
#include "logic/context.h"
#include "toolkit/date_edit.h"
#include "toolkit/drop_down_list.h"

namespace zentor::ui::admin {

class DLGFIBU_FORM : public QDialog {
  Q_OBJECT
 public:
  explicit DLGFIBU_FORM(QWidget* parent = nullptr);

  // The width the list's cell needs to show its text whole, by the style's measure.
  int cellWidth(int row, int column) const;

  QLabel* TXTINTRO2;
  QLabel* TXTINTRO3;
  toolkit::DateEdit* SLEDATUM;
  QPushButton* pshOk;      // PSHOK
  QPushButton* pshCancel;  // PSHCANCEL
  QTreeWidget* LVWDATA;
  QLabel* TXTMSG;
  QProgressBar* PRGFIBU;  // how far the run has come through the orders
  // Which files: "Standard" (Debitor.txt, Eurobu.txt), "DATEV" or "BMD"; the company's default
  // from its page "Steuerberater" when the dialog opens.
  toolkit::DropDownList* CMBFORMAT;
};

class DLGFIBU : public DLGFIBU_FORM {
  Q_OBJECT
 public:
  // `gnFirma` is the company number the archive copies are named with.
  DLGFIBU(const logic::Context& ctx, base::MessageService& messages, int gnFirma, QWidget* parent = nullptr);

  // The paths, today as cut-off date, the columns, and the documents of an existing posting file.
  void POSTINIT();
  // The transfer run.
  void PSHOK();
  void PSHCANCEL();
  // Escape, the close box and "&Abbruch" close the dialog only while no run is going: a run
  // closed unseen would finish without anyone seeing the documents it handed over.
  void reject() override;

 private:
  void addRow(const exports::FibuRow& row);
  logic::FibuFormat format() const;
  // The two path lines for the chosen format.
  void showPaths();
  bool running_ = false;

  logic::Context ctx_;
  base::MessageService& messages_;
  int gnFirma_;
};

}  // namespace zentor::ui::admin
