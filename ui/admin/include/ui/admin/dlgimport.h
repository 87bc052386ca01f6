// `DLGIMPORT`, the customer import: picks the other program's customer file, empties the customers
// first when asked, and lists every customer it takes over while it runs. The start button turns
// into the stop button for the length of the run.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <functional>
#include <optional>

#include "base/messages.h"
#include "logic/context.h"
#include "logic/import.h"

namespace zentor::ui::admin {

class DLGIMPORT_FORM : public QDialog {
  Q_OBJECT
 public:
  explicit DLGIMPORT_FORM(QWidget* parent = nullptr);

  QTreeWidget* LVWDATA;
  QLineEdit* SLEKUNDEN;
  QPushButton* PSHKUNDEN;
  QCheckBox* CHKZAP;
  QPushButton* pshOk;    // PSHOK
  QLabel* TXTSICHERUNG;  // where the customers emptied by the run were copied to
};

class DLGIMPORT : public DLGIMPORT_FORM {
  Q_OBJECT
 public:
  DLGIMPORT(const logic::Context& ctx, base::MessageService& messages, QWidget* parent = nullptr);

  // The list's columns, the default file, "vorher löschen?" ticked, the customer group of the
  // settings file.
  void POSTINIT();
  // The system's file-open dialog; the chosen file replaces the path.
  void PSHKUNDEN_();
  // "Start" starts the import; "Abbruch" asks the running import to stop after its record.
  void PSHOK();

  bool running() const { return running_; }
  // What the last run did; empty before one ran or when it failed in the engine.
  const std::optional<logic::ImportResult>& lastRun() const { return result_; }

  // Shows the file-open dialog and gives the chosen path, empty when cancelled; tests replace it.
  std::function<QString(QWidget* parent)> chooseFile;
  // Called after each imported customer; tests press the stop button from here.
  std::function<void()> afterCustomer;

 protected:
  // Escape and the close button stop a running import first; the dialog closes once it ended.
  void reject() override;

 private:
  void addRow(const logic::ImportedCustomer& c);

  logic::Context ctx_;
  base::MessageService& messages_;
  int customerGroup_ = 0;
  bool running_ = false;
  bool stop_ = false;
  bool closeAfterRun_ = false;
  std::optional<logic::ImportResult> result_;
};

}  // namespace zentor::ui::admin
