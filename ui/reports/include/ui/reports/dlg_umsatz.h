// `DLGUMSATZ`, "Ausdruck Umsätze": the ten sales lists of a year and the sales file, one mode
// per menu command. The dialog stays open after printing, so several lists can be printed in a
// row with the same choices.
//
// Loading the order numbers of a year reads the whole sales table; the dialog lets the window
// events run meanwhile (through the context's pending-events hook), says that it is loading and
// keeps its inputs disabled until the lists are filled, so a click cannot act on half a list.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <string>
#include <vector>

#include "base/messages.h"
#include "logic/context.h"
#include "logic/sales_lists.h"
#include "report/rpreport.h"
#include "toolkit/date_edit.h"
#include "toolkit/drop_down_list.h"

namespace zentor::ui::reports {

class DLGUMSATZ_FORM : public QDialog {
  Q_OBJECT
 public:
  explicit DLGUMSATZ_FORM(QWidget* parent = nullptr);

  toolkit::DropDownList* CMBJAHR;
  toolkit::DateEdit* SLEVONDATUM;
  toolkit::DateEdit* SLEBISDATUM;
  QLabel* TXTVON;
  toolkit::DropDownList* CMBVON;
  QLabel* TXTBIS;
  toolkit::DropDownList* CMBBIS;
  QLabel* TXTLADEN;  // "Aufträge werden geladen ...", shown while the order list loads
  QPushButton* pshOk;
  QPushButton* pshCancel;
};

class DLGUMSATZ : public DLGUMSATZ_FORM {
  Q_OBJECT
 public:
  // `company` is gcFirma for the lists' headings; `reports` makes the report object of a list
  // (default: one on the program's preview).
  DLGUMSATZ(const logic::Context& ctx, base::MessageService& messages, std::string company, QWidget* parent = nullptr,
            report::ReportFactory reports = {});

  // Years, dates and the mode's lists; an unknown mode leaves both lists empty.
  void SETUP(const std::string& mode);
  // The year list's selection changed: dates of the new year; the order lists load anew.
  void LISTBOXSELECT();
  // Checks the inputs, then prints the mode's list or writes the sales file; stays open.
  void PSHOK();
  void PSHCANCEL();

  const std::string& mode() const { return mode_; }
  // How many times the from/to lists were filled (SETUP and each reload), for tests.
  int fills() const { return fills_; }

 private:
  void fillLists();
  std::string year() const;
  logic::SalesEntry entry(const toolkit::DropDownList* list) const;

  logic::Context ctx_;
  base::MessageService& messages_;
  std::string company_;
  report::ReportFactory reports_;
  std::string mode_;
  const logic::SalesMode* salesMode_ = nullptr;
  std::vector<logic::SalesEntry> entries_;
  bool loading_ = false;
  int fills_ = 0;
};

}  // namespace zentor::ui::reports
