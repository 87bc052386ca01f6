// "E-Mail-Versand" (menu Auftrag): every document sent by e-mail, newest first, with its
// recipients and outcome, narrowed by a search text; the list `zentorctl mail-log` prints.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <vector>

#include "base/messages.h"
#include "logic/context.h"
#include "logic/mail_log.h"

namespace zentor::ui::shell {
class STANDARDSHELLWINDOW;
}

namespace zentor::ui::orders {

class DLGMAILLOG : public QDialog {
 public:
  DLGMAILLOG(const logic::Context& ctx, base::MessageService& messages, QWidget* parent = nullptr);

  // Reads the log again; false (with the message shown) when it cannot be read.
  bool reload();

  QLineEdit* SLESUCHE = nullptr;
  QTreeWidget* LVWDATA = nullptr;
  QLabel* TXTFEHLER = nullptr;  // the chosen line's failure, whole
  QLabel* TXTANZAHL = nullptr;
  QPushButton* PSHSCHLIESSEN = nullptr;

 private:
  void fill();

  logic::Context ctx_;
  base::MessageService& messages_;
  std::vector<logic::MailLogEntry> entries_;  // newest first
};

// Opens the window modally; says so and opens nothing when the log cannot be read.
void openMailLog(QWidget* parent, const logic::Context& ctx, base::MessageService& messages);

void registerMailLogCommand(ui::shell::STANDARDSHELLWINDOW& shell, const logic::Context& ctx,
                            base::MessageService& messages);

}  // namespace zentor::ui::orders
