/*
 * Runs the modal dialog that exports open bookings to a financial accounting transfer in one of
 * three formats. DLGFIBU_FORM creates and lays out the widgets, and DLGFIBU wires the buttons to
 * PSHOK and PSHCANCEL. POSTINIT has to run before the dialog is used: it selects the default
 * format, shows the target paths, sizes the list columns and lists the rows of a posting file left
 * by an earlier run. PSHOK checks the cut-off date, asks before overwriting existing files, runs
 * exports::runFibu with a progress callback and fills the list from the result. While running_ is
 * set, reject ignores every attempt to close.
 */
#include "ui/admin/dlgfibu.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "list_cells.h"
#include "logic/fibu.h"
#include "logic/fibu_run.h"
#include "toolkit/dialog_units.h"
#include "ui/shell/app_icon.h"

namespace zentor::ui::admin {
namespace {

// Reads the std::string as UTF-8, so umlauts in names and paths reach the widgets intact.
QString qs(const std::string& s) { return QString::fromStdString(s); }

// Nr, Belegnr, Art, Kunde, Brutto. Invoices and credit notes share their number range, so the
// kind tells them apart. The customer is surname, first name and town in one text, so it gets more
// than the 25 characters of a surname; the amount takes the ten characters it is formatted to.
constexpr ListColumn kColumns[] = {
    {"Nr", 4, true}, {"Belegnr", 8, true}, {"Art", 10, false}, {"Kunde", 36, false}, {"Brutto", 10, true}};
// Index of "Kunde" in kColumns; POSTINIT makes this the one column that stretches.
constexpr int kCustomerColumn = 3;

}  // namespace

DLGFIBU_FORM::DLGFIBU_FORM(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("DLGFIBU"));
  setWindowTitle(QStringLiteral("Lumo-Zentor: Fibuüberleitung"));
  setWindowIcon(ui::shell::APPICON());
  setFont(toolkit::layoutFont(10));
  auto* intro = new QLabel(QStringLiteral("Die offenen Buchungen werden wie folgt exportiert:"), this);
  intro->setProperty("id", 100);
  TXTINTRO2 = new QLabel(this);
  TXTINTRO2->setObjectName(QStringLiteral("TXTINTRO2"));
  TXTINTRO2->setProperty("id", 101);
  TXTINTRO3 = new QLabel(this);
  TXTINTRO3->setObjectName(QStringLiteral("TXTINTRO3"));
  TXTINTRO3->setProperty("id", 102);
  // A long data path is shown whole (it can be copied), never cut.
  for (QLabel* l : {TXTINTRO2, TXTINTRO3}) l->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* until = new QLabel(QStringLiteral("Übernahme bis einschließlich:"), this);
  until->setProperty("id", 103);
  SLEDATUM = new toolkit::DateEdit(QStringLiteral("SLEDATUM"), this);
  SLEDATUM->setProperty("id", 104);
  // Ten characters hold a date such as 31.12.2024. The minimum width below measures an
  // eleven-character digit pattern plus 12 pixels, one character more than the field accepts.
  SLEDATUM->setMaxLength(10);
  SLEDATUM->setMinimumWidth(SLEDATUM->fontMetrics().horizontalAdvance(QStringLiteral("00.00.00000")) + 12);
  until->setBuddy(SLEDATUM);
  pshOk = new QPushButton(QStringLiteral("&Start"), this);
  pshOk->setObjectName(QStringLiteral("PSHOK"));
  pshOk->setProperty("id", 105);
  // Start is the default button, so Enter in the date field starts the run; Cancel never takes
  // over that role when it gets focus.
  pshOk->setDefault(true);
  pshCancel = new QPushButton(QStringLiteral("&Abbruch"), this);
  pshCancel->setObjectName(QStringLiteral("PSHCANCEL"));
  pshCancel->setProperty("id", 106);
  pshCancel->setAutoDefault(false);
  LVWDATA = new QTreeWidget(this);
  LVWDATA->setObjectName(QStringLiteral("LVWDATA"));
  LVWDATA->setProperty("id", 107);
  LVWDATA->setRootIsDecorated(false);
  LVWDATA->setUniformRowHeights(true);
  LVWDATA->setItemDelegate(new PaddedCells(LVWDATA));
  LVWDATA->setSelectionMode(QAbstractItemView::SingleSelection);
  TXTMSG = new QLabel(this);
  TXTMSG->setObjectName(QStringLiteral("TXTMSG"));
  TXTMSG->setProperty("id", 108);
  // The palette's WindowText is set to red, so every status or warning text in TXTMSG is drawn in
  // red.
  QPalette red = TXTMSG->palette();
  red.setColor(QPalette::WindowText, Qt::red);
  TXTMSG->setPalette(red);
  PRGFIBU = new QProgressBar(this);
  PRGFIBU->setObjectName(QStringLiteral("PRGFIBU"));
  // Range 0 to 100 matches the percentage that the progress callback in PSHOK computes.
  PRGFIBU->setRange(0, 100);
  PRGFIBU->setValue(0);
  auto* formatLabel = new QLabel(QStringLiteral("&Format:"), this);
  CMBFORMAT = new toolkit::DropDownList(QStringLiteral("CMBFORMAT"), this);
  for (logic::FibuFormat f : {logic::FibuFormat::kStandard, logic::FibuFormat::kDatev, logic::FibuFormat::kBmd}) {
    // Each entry carries the enum value as an int, and format() casts that value straight back.
    CMBFORMAT->addEntry(QString::fromUtf8(logic::fibuFormatName(f).data()), static_cast<int>(f));
  }
  formatLabel->setBuddy(CMBFORMAT);

  auto* date = new QHBoxLayout;
  date->addWidget(until);
  date->addWidget(SLEDATUM);
  date->addSpacing(toolkit::dialogUnitsX(fontMetrics(), 8));
  date->addWidget(formatLabel);
  date->addWidget(CMBFORMAT);
  // The stretch pushes Start and Abbruch to the right edge of the date row.
  date->addStretch(1);
  date->addWidget(pshOk);
  date->addWidget(pshCancel);
  auto* status = new QHBoxLayout;
  status->addWidget(TXTMSG, 1);
  status->addWidget(PRGFIBU);
  auto* outer = new QVBoxLayout(this);
  outer->addWidget(intro);
  outer->addWidget(TXTINTRO2);
  outer->addWidget(TXTINTRO3);
  outer->addSpacing(toolkit::dialogUnitsY(fontMetrics(), 4));
  outer->addLayout(date);
  outer->addWidget(LVWDATA, 1);
  outer->addLayout(status);
}

// Asks the list's own delegate for the size hint of the cell at row and column, so the result
// includes the padding that PaddedCells draws. The row must already exist, which is why POSTINIT
// inserts a sample item before calling this.
int DLGFIBU_FORM::cellWidth(int row, int column) const {
  QStyleOptionViewItem option;
  option.initFrom(LVWDATA);
  option.font = LVWDATA->font();
  option.fontMetrics = LVWDATA->fontMetrics();
  const QModelIndex index = LVWDATA->model()->index(row, column);
  return LVWDATA->itemDelegate()->sizeHint(option, index).width();
}

DLGFIBU::DLGFIBU(const logic::Context& ctx, base::MessageService& messages, int gnFirma, QWidget* parent)
    : DLGFIBU_FORM(parent), ctx_(ctx), messages_(messages), gnFirma_(gnFirma) {
  // Both buttons go through member slots; PSHCANCEL ends up in the overridden reject, so Abbruch
  // obeys the same running_ check as Escape.
  setModal(true);
  connect(pshOk, &QPushButton::clicked, this, [this] { PSHOK(); });
  connect(pshCancel, &QPushButton::clicked, this, [this] { PSHCANCEL(); });
}

// Depends on the combo data written in the constructor, where each entry holds
// static_cast<int>(f).
logic::FibuFormat DLGFIBU::format() const { return static_cast<logic::FibuFormat>(CMBFORMAT->value().toInt()); }

// Starts from the paths that fibuFiles returns, which stand for the standard format. For DATEV and
// BMD it shows name patterns in the data directory instead, with the angle-bracket placeholders
// displayed as they are.
void DLGFIBU::showPaths() {
  const exports::FibuFiles files = exports::fibuFiles(ctx_.env);
  std::string debtor = files.debtor;
  std::string posting = files.posting;
  if (format() == logic::FibuFormat::kDatev) {
    debtor = ctx_.env.dataDir + "EXTF_Debitoren_Kreditoren_<Datum>.csv";
    posting = ctx_.env.dataDir + "EXTF_Buchungsstapel_<Von>_<Bis>.csv";
  } else if (format() == logic::FibuFormat::kBmd) {
    debtor = ctx_.env.dataDir + "BMD_Personenkonten_<Datum>.csv";
    posting = ctx_.env.dataDir + "BMD_Buchungen_<Von>_<Bis>.csv";
  }
  TXTINTRO2->setText(QStringLiteral("DEBITOREN: <PATH>").replace(QStringLiteral("<PATH>"), qs(debtor)));
  TXTINTRO3->setText(QStringLiteral("BUCHUNGEN: <PATH>").replace(QStringLiteral("<PATH>"), qs(posting)));
}

void DLGFIBU::POSTINIT() {
  // files.posting is the file checked at the end of POSTINIT, whichever format the combo ends up
  // showing.
  const exports::FibuFiles files = exports::fibuFiles(ctx_.env);
  // The default format is set and the paths shown before the change signal is connected, so the
  // first display happens once and only later user changes go through the connection.
  CMBFORMAT->setValue(static_cast<int>(exports::defaultFibuFormat(ctx_)));
  showPaths();
  connect(CMBFORMAT, &QComboBox::currentIndexChanged, this, [this] { showPaths(); });
  SLEDATUM->setDateValue(ctx_.today());

  QStringList captions;
  for (const ListColumn& c : kColumns) captions << QString::fromUtf8(c.caption);
  LVWDATA->setHeaderLabels(captions);
  QHeaderView* header = LVWDATA->header();
  header->setStretchLastSection(false);
  const QFontMetrics fm = LVWDATA->fontMetrics();
  // Twice the header margin plus 8 pixels is added to each caption width, so no header caption
  // gets cut off.
  const int margin = 2 * LVWDATA->style()->pixelMetric(QStyle::PM_HeaderMargin) + 8;
  // The widths come from the style's own measure of a row of digits as wide as each column's
  // content, so the margins it draws around a cell are always counted.
  auto* sample = new QTreeWidgetItem(LVWDATA);
  for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i)
    sample->setText(i, QString(kColumns[i].widthChars, '0'));
  int total = 0;
  for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i) {
    const ListColumn& c = kColumns[i];
    // Each column takes the larger of the delegate's width for its sample cell and its caption
    // width plus margin. A narrow column such as Nr can therefore be sized by its caption.
    const int width = std::max(cellWidth(0, i), header->fontMetrics().horizontalAdvance(captions[i]) + margin);
    LVWDATA->setColumnWidth(i, width);
    LVWDATA->headerItem()->setTextAlignment(i, columnAlignment(c));
    total += width;
  }
  // Deleting the item removes it from the tree again, so it is never shown once the widths are
  // fixed.
  delete sample;
  // The customer takes what the window has over, so the amount stays at the right edge.
  header->setSectionResizeMode(kCustomerColumn, QHeaderView::Stretch);
  // The minimum width is the column sum plus both frame edges, a vertical scrollbar and 4 pixels,
  // so every column still fits while the scrollbar is visible.
  LVWDATA->setMinimumWidth(total + 2 * LVWDATA->frameWidth() +
                           LVWDATA->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4);
  LVWDATA->setMinimumHeight(fm.height() * 14);

  // A read failure is only reported. The dialog still opens, with the note shown and an empty
  // list.
  if (std::filesystem::exists(files.posting)) {
    TXTMSG->setText(QStringLiteral("Exportdateien mit folgendem Inhalt bereits vorhanden"));
    auto rows = exports::readPostingFile(ctx_);
    if (rows.ok()) {
      for (const auto& row : rows.value()) addRow(row);
    } else {
      messages_.error("Die Buchungsdatei kann nicht gelesen werden:\n" + rows.status().toString(), logic::kFibuTitle);
    }
  }
  adjustSize();
  SLEDATUM->setFocus();
}

// The number and amount are trimmed of the padding they carry, so the column alignment alone
// places them.
void DLGFIBU::addRow(const exports::FibuRow& row) {
  const QString cells[] = {QString::number(row.count), qs(row.number).trimmed(),
                           row.creditNote ? QStringLiteral("Gutschrift") : QStringLiteral("Rechnung"), qs(row.customer),
                           qs(row.gross).trimmed()};
  addListRow(LVWDATA, kColumns, cells);
}

void DLGFIBU::PSHOK() {
  // An empty or unparseable date stops here, before any button is disabled or anything is cleared.
  if (SLEDATUM->isEmptyDate() || !SLEDATUM->date().isValid()) {
    messages_.error("Bitte korrektes Datum eingeben", logic::kFibuTitle);
    SLEDATUM->setFocus();
    return;
  }
  pshOk->setEnabled(false);
  pshCancel->setEnabled(false);
  // Every early return below calls this, so the dialog never stays with both buttons dead.
  const auto enableBoth = [this] {
    pshOk->setEnabled(true);
    pshCancel->setEnabled(true);
  };
  // When export files for the chosen format already exist and the user does not confirm, nothing
  // is cleared and no run starts.
  if (exports::fibuFilesExist(ctx_.env, format()) &&
      !messages_.ask(
          {base::MessageKind::kQuestion, logic::kFibuTitle, logic::kFibuFilesExist, base::MessageIcon::kError, this})) {
    enableBoth();
    return;
  }
  // The list, message and bar are cleared only once the run is certain to start.
  LVWDATA->clear();
  TXTMSG->clear();
  PRGFIBU->setValue(0);

  exports::FibuOptions options;
  options.until = SLEDATUM->dateValue();
  options.format = format();
  options.companyNumber = gnFirma_;
  options.progress = [this](size_t done, size_t total) {
    // A total of zero counts as done. For example, 3 of 8 gives 300 / 8 = 37. The bar is updated
    // only when the percentage changes.
    const int percent = total == 0 ? 100 : static_cast<int>(done * 100 / total);
    if (percent != PRGFIBU->value()) PRGFIBU->setValue(percent);
    // When set, pendingEvents lets the window repaint and handle input during the long run; the
    // disabled buttons and running_ keep that input from starting or closing anything.
    if (ctx_.pendingEvents) ctx_.pendingEvents();
  };
  running_ = true;
  auto result = exports::runFibu(ctx_, options);
  running_ = false;
  // A failed run, a busy or full outcome and a settings problem each end with a message, restored
  // buttons and an empty list.
  if (!result.ok()) {
    messages_.error("Die Fibuüberleitung ist fehlgeschlagen:\n" + result.status().toString(), logic::kFibuTitle);
    enableBoth();
    return;
  }
  if (result.value().outcome == exports::FibuResult::Outcome::kBusy ||
      result.value().outcome == exports::FibuResult::Outcome::kAccountsFull) {
    messages_.error(
        result.value().outcome == exports::FibuResult::Outcome::kBusy ? logic::kFibuBusy : logic::kFibuAccountsFull,
        logic::kFibuTitle);
    enableBoth();
    return;
  }
  if (result.value().outcome == exports::FibuResult::Outcome::kSettings) {
    // Dereferences settingsProblem on the precondition that runFibu fills it whenever the outcome
    // is kSettings.
    messages_.error(logic::taxAdviserRunMessage(*result.value().settingsProblem, format()), logic::kFibuTitle);
    enableBoth();
    return;
  }
  for (const auto& row : result.value().rows) addRow(row);
  // Forces 100, since the last callback may have left the bar lower.
  PRGFIBU->setValue(100);
  const bool completed = result.value().outcome == exports::FibuResult::Outcome::kCompleted;
  TXTMSG->setText(completed ? QStringLiteral("Unterbrochene Überleitung abgeschlossen, mit folgenden Buchungen")
                            : QStringLiteral("Exportdateien wurden mit folgenden Buchungen erstellt"));
  // A completed interrupted run is not the run asked for: Start stays available for newer documents.
  pshOk->setEnabled(completed);
  // After a normal run Start stays disabled and only Abbruch is offered, with focus on it.
  pshCancel->setEnabled(true);
  pshCancel->setFocus();
  // Documents that could not be marked are reported even though the files were written.
  if (!result.value().unmarked.empty()) {
    messages_.error(logic::fibuUnmarkedMessage(result.value().unmarked), logic::kFibuTitle);
  }
  if (completed) messages_.information(logic::kFibuCompletedAfterInterruption, logic::kFibuTitle);
}

void DLGFIBU::PSHCANCEL() { reject(); }

// Because reject is overridden, Escape, the window's close button and Abbruch are all ignored
// while runFibu is running.
void DLGFIBU::reject() {
  if (!running_) QDialog::reject();
}

}  // namespace zentor::ui::admin
