// `DLGBESTAND`: how many records each table of the company holds, deleted ones included, with the
// sales table of a year chosen from those that exist. Changes nothing.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <vector>

#include "logic/context.h"

namespace zentor::ui::admin {

class DLGBESTAND_FORM : public QDialog {
  Q_OBJECT
 public:
  explicit DLGBESTAND_FORM(QWidget* parent = nullptr);

  // The label and the count box of each row, in the order KND, KGR, LND, ART, AGR, MWS, TXT,
  // AKO, APO, UMS (ids 100/101 to 118/119), then the e-invoice's KNDERE, LNDISO, EINHCODE (ids
  // 122/123 to 126/127).
  std::vector<QLabel*> labels;
  std::vector<QLineEdit*> counts;
  QComboBox* CMBJAHR;
  QPushButton* pshOk;  // PSHOK
};

class DLGBESTAND : public DLGBESTAND_FORM {
  Q_OBJECT
 public:
  DLGBESTAND(const logic::Context& ctx, QWidget* owner);

  // Fills the year list (its last year chosen) and every count.
  void POSTINIT();
  // Another year chosen: the sales count of that year.
  void LISTBOXSELECT();
  void PSHOK();

 private:
  logic::Context ctx_;
};

// Opens the dialog over `owner`, filled.
void openBestand(const logic::Context& ctx, QWidget* owner);

}  // namespace zentor::ui::admin
