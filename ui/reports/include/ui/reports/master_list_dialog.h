// What the article and customer list dialogs (`DLGARTIKEL`, `DLGKUNDEN`) share: the frame of
// range options, the "Von" and "Bis" lists with their entries, and the print on "&Start" through
// the report object of the mode. The two dialogs differ only in texts, the postcode option and
// the modes they offer.
#pragma once

#include <QDialog>
#include <QPushButton>
#include <QRadioButton>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/messages.h"
#include "logic/context.h"
#include "logic/lists.h"
#include "report/rpreport.h"
#include "toolkit/drop_down_list.h"

class QGroupBox;
class QLabel;

namespace zentor::ui::reports {

// The texts that tell the two dialogs apart.
struct MasterListTexts {
  QString caption;         // "Lumo-Zentor: Ausdruck Artikel"
  QString byGroup;         // "nach Artikelgruppen"
  QString byName;          // "nach Bezeichnung"
  QString byPostcode;      // empty: no postcode option
  std::string errorTitle;  // "Ausdruck Artikel"
};

// The layout: controls named as in the dialog resource (RDBGRP, CMBVON, PSHOK, ...).
class MasterListForm : public QDialog {
  Q_OBJECT
 public:
  MasterListForm(const MasterListTexts& texts, QWidget* parent);

  QGroupBox* frame;               // 100
  QRadioButton* RDBGRP;           // 101
  QRadioButton* RDBTXT;           // 102
  QRadioButton* RDBPLZ;           // 109; nullptr without the postcode option
  QLabel* txtVon;                 // 107
  QLabel* txtBis;                 // 108
  toolkit::DropDownList* CMBVON;  // 103
  toolkit::DropDownList* CMBBIS;  // 104
  QPushButton* pshOk;             // PSHOK (105)
  QPushButton* pshCancel;         // PSHCANCEL (106)
};

// The behaviour both dialogs share.
class MasterListDialog : public MasterListForm {
  Q_OBJECT
 public:
  // Makes the report object for a print; tests hand in recording ones. The default makes a report
  // on the process's output for the lists, and the substitute objects for labels and mailing.
  using ReportMaker = std::function<std::unique_ptr<report::RpReport>(logic::ListMode)>;

  // `companyName` is what the lists print as the company (cFirma).
  MasterListDialog(logic::ListSubject subject, const MasterListTexts& texts, const logic::Context& ctx,
                   base::MessageService& messages, std::string companyName, QWidget* parent);

  // Keeps the mode (STAMMDATEN when empty or unknown), reads the group entries with pending
  // events between the records, and selects the group option through its focus.
  void SETUP(const std::string& mode = {});
  // Loads the entries of `option` into both lists: first entry in "Von", last in "Bis".
  void BUTTONCLICK(logic::ListOption option);
  // Prints the chosen range; the dialog stays open with its choices.
  void PSHOK();
  void PSHCANCEL();

  logic::ListMode mode() const { return mode_; }
  logic::ListOption option() const;
  ReportMaker makeReport;
  // Asks for the label the sheet starts on (the labels mode); the default shows DLGPOSITION.
  std::function<std::optional<int>(QWidget* owner)> askStartPosition;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void fill(const std::vector<logic::ListEntry>& entries);
  std::unique_ptr<report::RpReport> reportFor(logic::ListMode mode);
  void afterPrint(report::RpReport& rpt, logic::ListOutcome outcome);

  logic::ListSubject subject_;
  logic::Context ctx_;
  base::MessageService& messages_;
  std::string companyName_;
  std::string errorTitle_;
  logic::ListMode mode_ = logic::ListMode::kStammdaten;
  std::vector<logic::ListEntry> groups_;   // read once in SETUP
  std::vector<logic::ListEntry> entries_;  // of the option shown
};

// The name of the current company as the company registry of `ctx`'s program directory holds it:
// the entry whose data directory is ctx's (or the only one, with data in the program directory);
// empty when there is none.
std::string registeredCompanyName(const logic::Context& ctx);

}  // namespace zentor::ui::reports
