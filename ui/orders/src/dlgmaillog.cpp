/*
 * Shows the mail send log as a searchable list. reload reads the entries through
 * logic::readMailLog and reverses them, so the last entry read comes first. fill then rebuilds the
 * list from the search text. Choosing a line shows its full error text below the list. openMailLog
 * shows the dialog only when the log could be read, and registerMailLogCommand attaches it to a
 * shell menu command.
 */
#include "ui/orders/dlgmaillog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>
#include <algorithm>

#include "base/format.h"
#include "base/strings.h"
#include "exports/mail_settings.h"
#include "toolkit/dialog_units.h"
#include "ui/shell/standard_shell_window.h"

namespace zentor::ui::orders {
namespace {

constexpr const char* kTitle = "E-Mail-Versand";

// Uses the string's size rather than a terminating zero to read the UTF-8 bytes.
QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Appends the number only when it is nonzero, matching the title rule of the send dialog.
std::string documentText(const logic::MailLogEntry& e) {
  return exports::kindName(e.typ) + (e.number != 0 ? " " + std::to_string(e.number) : std::string());
}

}  // namespace

DLGMAILLOG::DLGMAILLOG(const logic::Context& ctx, base::MessageService& messages, QWidget* parent)
    : QDialog(parent), ctx_(ctx), messages_(messages) {
  setObjectName(QStringLiteral("DLGMAILLOG"));
  setWindowTitle(QStringLiteral("E-Mail-Versand"));
  auto* col = new QVBoxLayout(this);
  auto* searchRow = new QHBoxLayout();
  auto* label = new QLabel(QStringLiteral("&Suchen:"), this);
  SLESUCHE = new QLineEdit(this);
  SLESUCHE->setObjectName(QStringLiteral("SLESUCHE"));
  SLESUCHE->setPlaceholderText(QStringLiteral("Auftrag, Belegnummer oder Empfänger"));
  label->setBuddy(SLESUCHE);
  searchRow->addWidget(label);
  searchRow->addWidget(SLESUCHE, 1);
  col->addLayout(searchRow);
  LVWDATA = new QTreeWidget(this);
  LVWDATA->setObjectName(QStringLiteral("LVWDATA"));
  LVWDATA->setRootIsDecorated(false);
  LVWDATA->setAlternatingRowColors(true);
  LVWDATA->setSelectionMode(QAbstractItemView::SingleSelection);
  LVWDATA->setHeaderLabels({QStringLiteral("Datum"), QStringLiteral("Auftrag"), QStringLiteral("Beleg"),
                            QStringLiteral("Empfänger"), QStringLiteral("Status"), QStringLiteral("Fehler")});
  LVWDATA->header()->setStretchLastSection(true);
  col->addWidget(LVWDATA, 1);
  // A failure's reason is a sentence or two: shown whole for the chosen line, not cut in a column.
  TXTFEHLER = new QLabel(this);
  TXTFEHLER->setObjectName(QStringLiteral("TXTFEHLER"));
  TXTFEHLER->setWordWrap(true);
  TXTFEHLER->setTextInteractionFlags(Qt::TextSelectableByMouse);
  TXTFEHLER->setMinimumHeight(fontMetrics().lineSpacing() * 2);
  TXTFEHLER->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  col->addWidget(TXTFEHLER);
  auto* buttons = new QHBoxLayout();
  TXTANZAHL = new QLabel(this);
  TXTANZAHL->setObjectName(QStringLiteral("TXTANZAHL"));
  buttons->addWidget(TXTANZAHL, 1);
  PSHSCHLIESSEN = new QPushButton(QStringLiteral("S&chließen"), this);
  PSHSCHLIESSEN->setObjectName(QStringLiteral("PSHSCHLIESSEN"));
  PSHSCHLIESSEN->setDefault(true);
  buttons->addWidget(PSHSCHLIESSEN);
  col->addLayout(buttons);

  connect(SLESUCHE, &QLineEdit::textChanged, this, [this] { fill(); });
  // Column 5 is "Fehler". The label is cleared when the new current line has no error or there is
  // no current line.
  connect(LVWDATA, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    TXTFEHLER->setText(item && !item->text(5).isEmpty() ? QStringLiteral("Fehler: ") + item->text(5) : QString());
  });
  connect(PSHSCHLIESSEN, &QPushButton::clicked, this, &QDialog::accept);
  const QFontMetrics fm = fontMetrics();
  // The dialog opens about 130 average characters wide and 24 lines high.
  resize(toolkit::averageCharWidth(fm) * 130, fm.lineSpacing() * 24);
}

// If the read fails, the entries are cleared and the list is still filled, so the list and the
// counter show nothing. It then returns false.
bool DLGMAILLOG::reload() {
  auto r = logic::readMailLog(ctx_);
  if (!r.ok()) {
    messages_.error("Das Versandprotokoll kann nicht gelesen werden (AKOMAIL): " + r.status().message(), kTitle, this);
    entries_.clear();
    fill();
    return false;
  }
  entries_ = std::move(r.value());
  // The reversal puts the last entry read at the top, where fill makes it the current line.
  std::reverse(entries_.begin(), entries_.end());
  fill();
  return true;
}

void DLGMAILLOG::fill() {
  LVWDATA->clear();
  // The search text is trimmed and lower-cased, and empty text shows every entry.
  const std::string needle = base::lowerUtf8(SLESUCHE->text().trimmed().toUtf8().toStdString());
  int shown = 0;
  for (const logic::MailLogEntry& e : entries_) {
    const std::string document = documentText(e);
    if (!needle.empty()) {
      // A hit in any of the three fields shows the line. For example, the needle "12" matches
      // order 4120. The newlines keep a match from running across two fields.
      const std::string hay = base::lowerUtf8(std::to_string(e.auftrag) + "\n" + document + "\n" + e.recipients);
      if (hay.find(needle) == std::string::npos) continue;
    }
    // Only the first five characters of the time are kept, for example "14:05:33" becomes "14:05".
    // A shorter time is left out.
    const std::string when = base::formatDate(e.date) + (e.time.size() >= 5 ? " " + e.time.substr(0, 5) : "");
    auto* item = new QTreeWidgetItem(LVWDATA, {qs(when), QString::number(e.auftrag), qs(document), qs(e.recipients),
                                               qs(logic::mailStatusName(e.status)), qs(e.error)});
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    if (!e.error.empty()) item->setToolTip(5, qs(e.error));
    if (e.status == logic::MailStatus::kUnderWay)
      item->setToolTip(4, QStringLiteral("Das Senden wurde begonnen, aber nicht abgeschlossen (das Programm wurde "
                                         "beendet). Ob die E-Mail angekommen ist, ist offen."));
    // Any status other than sent is shown in red.
    if (e.status != logic::MailStatus::kSent) item->setForeground(4, QColor(0xb0, 0, 0));
    ++shown;
  }
  // Every column except the last is sized to its content, and the last takes the rest of the
  // width.
  for (int c = 0; c + 1 < LVWDATA->columnCount(); ++c) LVWDATA->resizeColumnToContents(c);
  if (LVWDATA->topLevelItemCount() > 0) {
    // Making the top line current fills TXTFEHLER through the currentItemChanged handler.
    LVWDATA->setCurrentItem(LVWDATA->topLevelItem(0));
  } else {
    TXTFEHLER->clear();
  }
  // The label reads "1 Sendung" and otherwise "n Sendungen", including 0.
  TXTANZAHL->setText(QString::number(shown) + (shown == 1 ? QStringLiteral(" Sendung") : QStringLiteral(" Sendungen")));
}

void openMailLog(QWidget* parent, const logic::Context& ctx, base::MessageService& messages) {
  DLGMAILLOG dialog(ctx, messages, parent);
  // The read error has already been shown, so the dialog does not open.
  if (!dialog.reload()) return;
  dialog.exec();
}

void registerMailLogCommand(ui::shell::STANDARDSHELLWINDOW& shell, const logic::Context& ctx,
                            base::MessageService& messages) {
  // The handler keeps the shell and the message service as pointers, so both must outlive the
  // command. ctx is captured by copy.
  ui::shell::STANDARDSHELLWINDOW* s = &shell;
  base::MessageService* m = &messages;
  shell.setCommandHandler("MNUSHELL_MAILLOG", [s, ctx, m] { openMailLog(s, ctx, *m); });
}

}  // namespace zentor::ui::orders
