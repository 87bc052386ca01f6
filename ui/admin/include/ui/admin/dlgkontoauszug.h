// `DLGKONTOAUSZUG`, "Kontoauszug einlesen": reads the bank's statement file (CAMT.053, MT940 or a
// ZIP of them), lists every entry with the open item proposed for it and how certain the proposal
// is, and books as payments only the entries the user ticked. An entry's item can be changed in
// its row; debits and credits without an item are listed and left alone.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <functional>
#include <string>
#include <vector>

#include "base/messages.h"
#include "logic/bank.h"
#include "logic/context.h"

namespace zentor::ui::admin {

inline constexpr const char* kKontoauszugTitle = "Kontoauszug einlesen";

class DLGKONTOAUSZUG_FORM : public QDialog {
  Q_OBJECT
 public:
  explicit DLGKONTOAUSZUG_FORM(QWidget* parent = nullptr);

  QLineEdit* SLEDATEI;
  QPushButton* PSHDATEI;
  QLabel* TXTINFO;          // the files read, what was left out
  QTreeWidget* LVWBUCHUNG;  // one row per entry
  QLabel* TXTSUMME;         // how many are ticked, and their sum
  QPushButton* PSHBUCHEN;
  QPushButton* PSHSCHLIESSEN;
};

class DLGKONTOAUSZUG : public DLGKONTOAUSZUG_FORM {
  Q_OBJECT
 public:
  enum Column { kUebernehmen, kBuchung, kBetrag, kAuftraggeber, kZweck, kBeleg, kSicherheit, kStatus, kColumns };

  DLGKONTOAUSZUG(const logic::Context& ctx, base::MessageService& messages, QWidget* parent = nullptr);

  void POSTINIT();
  // The file dialog; a chosen file is read at once.
  void PSHDATEI_();
  // Reads the file and fills the list; a damaged file or unreadable open items give an error box
  // and an empty list. False then.
  bool load(const std::string& path);
  // Books the ticked entries, shows the outcome and marks each row.
  void PSHBUCHEN_();

  // What the rows hold, for tests and the sum line.
  const std::vector<logic::BankProposal>& proposals() const { return proposals_; }
  bool ticked(int row) const;
  void setTicked(int row, bool on);
  QComboBox* documentBox(int row) const;  // nullptr for a row that cannot be booked
  std::string chosenDocument(int row) const;
  void choose(int row, const std::string& document);

  // Replaceable for tests: the file dialog, the open items and the booking of one payment.
  std::function<QString(QWidget* parent)> chooseFile;
  std::function<base::Result<std::vector<logic::OpenItem>>()> openItems;
  logic::PaymentBooker book;

 private:
  void fill();
  void updateSum();
  void markRow(int row, const QString& status);

  logic::Context ctx_;
  base::MessageService& messages_;
  std::vector<logic::BankProposal> proposals_;
  std::vector<logic::OpenItem> items_;
  std::vector<bool> booked_;  // per row: booked by this dialog (or found booked before)
  bool filling_ = false;
};

}  // namespace zentor::ui::admin
