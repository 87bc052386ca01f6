// `DLGMAHNLAUF`: the dunning run. Shows the letters due on a day (one per customer and level, the
// items below each), lets items and customers be blocked from dunning or freed again, prints the
// letters through MAHNUNG.RPT to the preview, a printer or a PDF file, and once the user confirms
// that they came out, records their levels (logic/dunning.h).
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <functional>
#include <string>
#include <vector>

#include "base/messages.h"
#include "logic/context.h"
#include "logic/dunning.h"
#include "toolkit/drop_down_list.h"
#include "toolkit/radio_group.h"
#include "toolkit/single_line_edit.h"
#include "ui/admin/dlgdrucken.h"

namespace zentor::ui::admin {

class DLGMAHNLAUF_FORM : public QDialog {
  Q_OBJECT
 public:
  explicit DLGMAHNLAUF_FORM(QWidget* parent = nullptr);

  QLabel* TXTDATUM;
  toolkit::SingleLineEdit* SLEDATUM;  // the run's day, "TT.MM.JJJJ"
  QPushButton* PSHVORSCHLAG;          // proposes again for the day
  QTreeWidget* DLVMAHNUNG;            // letters, their items below
  QPushButton* PSHSPERREPOSTEN;       // blocks or frees the current item
  QPushButton* PSHSPERREKUNDE;        // blocks or frees the current letter's customer
  toolkit::RadioGroup* RBGAUSGABE;    // "V" preview, "D" printer, "P" PDF file
  toolkit::DropDownList* CMBDRUCKER;
  QLabel* TXTSUMME;
  QPushButton* pshOk;      // PSHOK: "Mahnungen &drucken"
  QPushButton* pshCancel;  // PSHCANCEL: "&Schließen"
};

class DLGMAHNLAUF : public DLGMAHNLAUF_FORM {
  Q_OBJECT
 public:
  DLGMAHNLAUF(const logic::Context& ctx, base::MessageService& messages, BatchPrintSetup setup,
              QWidget* parent = nullptr);

  // Today's date, the printers, the proposal.
  void POSTINIT();
  // Reads the open items, levels and blocks and shows the letters due on the day entered.
  void PSHVORSCHLAG_CLICKED();
  void PSHSPERREPOSTEN_CLICKED();
  void PSHSPERREKUNDE_CLICKED();
  // Prints the letters not blocked, asks whether they came out, then records the levels.
  void PSHOK();
  void PSHCANCEL() { reject(); }

  // The PDF file's name for output "P"; asked with the file dialog when empty (tests set it).
  std::function<std::string()> askPdfPath;
  // The letters of the last proposal that would be printed (blocked ones left out).
  const std::vector<logic::DunningLetter>& letters() const { return letters_; }

 private:
  void show();
  // The item or customer of the current row; false when no row is current.
  bool current(int64_t* customer, std::string* document) const;

  logic::Context ctx_;
  base::MessageService& messages_;
  BatchPrintSetup setup_;
  logic::DunningSettings settings_;
  logic::DunningBlocks blocks_;
  std::vector<logic::DunningLetter> all_;      // as if nothing were blocked
  std::vector<logic::DunningLetter> letters_;  // what the run prints
  dbf::Date date_;
};

void openDunningRun(const logic::Context& ctx, base::MessageService& messages, const BatchPrintSetup& setup,
                    QWidget* owner);

}  // namespace zentor::ui::admin
