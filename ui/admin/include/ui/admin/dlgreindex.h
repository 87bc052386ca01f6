// `DLGREINDEX`: deletes and rebuilds the company's index files, with one bar for the table being
// indexed and one for the whole run. Enter cancels: "&Abbruch" is the default button, since a
// rebuild of a large company keeps every workstation out for a while.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <optional>

#include "base/messages.h"
#include "logic/context.h"
#include "logic/reindex.h"

namespace zentor::ui::shell {
class STANDARDSHELLWINDOW;
}

namespace zentor::ui::admin {

class DLGREINDEX_FORM : public QDialog {
  Q_OBJECT
 public:
  explicit DLGREINDEX_FORM(QWidget* parent = nullptr);

  QLabel* TXTINDEX;
  QLabel* TXTPROZENTINDEX;
  QLabel* TXTPROZENTGESAMT;
  QProgressBar* BARINDEX;
  QProgressBar* BARGESAMT;
  QPushButton* pshOk;      // PSHOK
  QPushButton* pshCancel;  // PSHCANCEL
};

class DLGREINDEX : public DLGREINDEX_FORM {
  Q_OBJECT
 public:
  // Refuses while `shell` has data windows registered: the error box, and opened() is false (the
  // caller then destroys the dialog without showing it).
  DLGREINDEX(ui::shell::STANDARDSHELLWINDOW& shell, const logic::Context& ctx, base::MessageService& messages);

  bool opened() const { return opened_; }
  // The rebuild, with the busy pointer; closes the dialog when done. There is no stopping it.
  void PSHOK();
  void PSHCANCEL();

  // What the last rebuild did; empty before one ran.
  const std::optional<logic::ReindexResult>& lastRun() const { return result_; }

 protected:
  // Escape and the title bar's close button wait like the buttons while the rebuild runs.
  void reject() override;

 private:
  logic::Context ctx_;
  base::MessageService& messages_;
  bool opened_ = true;
  bool running_ = false;
  std::optional<logic::ReindexResult> result_;
};

// Opens the dialog over the shell, unless it refuses.
void openReindex(ui::shell::STANDARDSHELLWINDOW& shell, const logic::Context& ctx, base::MessageService& messages);

}  // namespace zentor::ui::admin
