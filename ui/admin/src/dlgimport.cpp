/*
 * Runs the modal dialog that imports customers from a KUNDEN.DAT file through logic::runImport and
 * lists each customer as it arrives. DLGIMPORT_FORM builds the widgets. POSTINIT sizes the columns
 * and sets the default file, the delete option and the customer group. The one Start button
 * toggles: when idle it starts the run and changes into "Abbruch", and during the run a second
 * click or an attempt to close only sets stop_, which the import polls through stopRequested.
 * chooseFile and afterCustomer are function members; chooseFile defaults to the system file
 * dialog.
 */
#include "ui/admin/dlgimport.h"

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QStyle>
#include <QVBoxLayout>

#include "list_cells.h"
#include "toolkit/dialog_units.h"
#include "ui/shell/app_icon.h"

namespace zentor::ui::admin {
namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

constexpr ListColumn kColumns[] = {{"KndNr", 5, true},  {"Anrede", 10, false},  {"Vorname", 10, false},
                                   {"Name", 16, false}, {"Strasse", 15, false}, {"Ort", 13, false}};

// The constructor sizes the button for kStop, and PSHOK switches between the two captions.
const QString kStart = QStringLiteral("Start");
const QString kStop = QStringLiteral("Abbruch");

QString chooseWithSystemDialog(QWidget* parent) {
  // The dialog suggests a default path and filters for files named KUNDEN.DAT.
  return QFileDialog::getOpenFileName(parent, QString::fromUtf8("Kundendatei öffnen ..."),
                                      QStringLiteral("c:\\kelmo\\kunden\\KUNDEN.DAT"),
                                      QStringLiteral("Kundendatei KUNDEN.DAT (KUNDEN.DAT)"));
}

}  // namespace

DLGIMPORT_FORM::DLGIMPORT_FORM(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("DLGIMPORT"));
  setWindowTitle(QStringLiteral("Lumo-Zentor: Import Kunden"));
  setWindowIcon(ui::shell::APPICON());
  setFont(toolkit::layoutFont(10));

  LVWDATA = new QTreeWidget(this);
  LVWDATA->setObjectName(QStringLiteral("LVWDATA"));
  LVWDATA->setProperty("id", 100);
  LVWDATA->setRootIsDecorated(false);
  LVWDATA->setUniformRowHeights(true);
  LVWDATA->setItemDelegate(new PaddedCells(LVWDATA));
  LVWDATA->setSelectionMode(QAbstractItemView::SingleSelection);
  auto* fileLabel = new QLabel(QStringLiteral("Kundendatei:"), this);
  fileLabel->setProperty("id", 101);
  SLEKUNDEN = new QLineEdit(this);
  SLEKUNDEN->setObjectName(QStringLiteral("SLEKUNDEN"));
  SLEKUNDEN->setProperty("id", 102);
  // The field is disabled, so the path changes only through the "..." button, yet PSHOK still
  // reads its text.
  SLEKUNDEN->setEnabled(false);
  fileLabel->setBuddy(SLEKUNDEN);
  PSHKUNDEN = new QPushButton(QStringLiteral("..."), this);
  PSHKUNDEN->setObjectName(QStringLiteral("PSHKUNDEN"));
  PSHKUNDEN->setProperty("id", 103);
  PSHKUNDEN->setAutoDefault(false);
  // The button is capped at the width of four dots plus 24 pixels, so the path field gets the rest
  // of the row.
  PSHKUNDEN->setMaximumWidth(PSHKUNDEN->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 24);
  CHKZAP = new QCheckBox(QString::fromUtf8("vorher löschen?"), this);
  CHKZAP->setObjectName(QStringLiteral("CHKZAP"));
  CHKZAP->setProperty("id", 104);
  pshOk = new QPushButton(kStart, this);
  pshOk->setObjectName(QStringLiteral("PSHOK"));
  pshOk->setProperty("id", 105);
  pshOk->setDefault(true);
  // Wide enough for either caption, so the button does not jump when it turns into "Abbruch".
  pshOk->setMinimumWidth(pshOk->fontMetrics().horizontalAdvance(kStop) + 32);
  TXTSICHERUNG = new QLabel(this);
  TXTSICHERUNG->setObjectName(QStringLiteral("TXTSICHERUNG"));
  TXTSICHERUNG->setTextInteractionFlags(Qt::TextSelectableByMouse);
  TXTSICHERUNG->hide();  // shown once there is a copy to name, so no empty line waits below the button

  auto* file = new QHBoxLayout;
  file->addWidget(fileLabel);
  file->addWidget(SLEKUNDEN, 1);
  file->addWidget(PSHKUNDEN);
  auto* start = new QHBoxLayout;
  start->addWidget(CHKZAP);
  start->addStretch(1);
  start->addWidget(pshOk);
  auto* outer = new QVBoxLayout(this);
  outer->addWidget(LVWDATA, 1);
  outer->addLayout(file);
  outer->addLayout(start);
  outer->addWidget(TXTSICHERUNG);
}

DLGIMPORT::DLGIMPORT(const logic::Context& ctx, base::MessageService& messages, QWidget* parent)
    : DLGIMPORT_FORM(parent), chooseFile(chooseWithSystemDialog), ctx_(ctx), messages_(messages) {
  setModal(true);
  // The click on "Abbruch" has to get through while the import runs.
  ctx_.pendingEvents = [] { QApplication::processEvents(); };
  connect(pshOk, &QPushButton::clicked, this, [this] { PSHOK(); });
  connect(PSHKUNDEN, &QPushButton::clicked, this, [this] { PSHKUNDEN_(); });
}

void DLGIMPORT::POSTINIT() {
  QStringList captions;
  for (const ListColumn& c : kColumns) captions << QString::fromUtf8(c.caption);
  LVWDATA->setHeaderLabels(captions);
  QHeaderView* header = LVWDATA->header();
  // The last column, Ort, takes whatever width the window has to spare.
  header->setStretchLastSection(true);
  // The header's own margins, and the blank the cells keep on either side.
  const int margin = 2 * LVWDATA->style()->pixelMetric(QStyle::PM_HeaderMargin) + 8 +
                     2 * LVWDATA->fontMetrics().horizontalAdvance(QLatin1Char(' '));
  // Width is the larger of widthChars times the average character width and the caption width,
  // plus the margin. With a 7-pixel average, KndNr gets max(35, caption) + margin.
  const int charWidth = toolkit::averageCharWidth(LVWDATA->fontMetrics());
  int total = 0;
  for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i) {
    const ListColumn& c = kColumns[i];
    const int width = std::max(c.widthChars * charWidth, header->fontMetrics().horizontalAdvance(captions[i])) + margin;
    LVWDATA->setColumnWidth(i, width);
    LVWDATA->headerItem()->setTextAlignment(i, columnAlignment(c));
    total += width;
  }
  LVWDATA->setMinimumWidth(total + 2 * LVWDATA->frameWidth() +
                           LVWDATA->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4);
  LVWDATA->setMinimumHeight(LVWDATA->fontMetrics().height() * 14);
  SLEKUNDEN->setText(QStringLiteral("c:\\kelmo\\kunden\\kunden.dat"));
  CHKZAP->setChecked(true);
  // The group is fetched once here and handed to every later run.
  customerGroup_ = logic::importCustomerGroup(ctx_);
  adjustSize();
}

void DLGIMPORT::PSHKUNDEN_() {
  // When no chooser is set or the dialog is cancelled, the result is empty and the current path
  // stays.
  const QString chosen = chooseFile ? chooseFile(this) : QString();
  if (!chosen.isEmpty()) SLEKUNDEN->setText(chosen);
}

void DLGIMPORT::addRow(const logic::ImportedCustomer& c) {
  const QString cells[] = {
      QString::number(c.kndnr).rightJustified(5), qs(c.anrede), qs(c.vorname), qs(c.zuname), qs(c.strasse), qs(c.ort)};
  // Scrolls to each new row, so the latest imported customer stays in view.
  LVWDATA->scrollToItem(addListRow(LVWDATA, kColumns, cells));
}

void DLGIMPORT::PSHOK() {
  // pendingEvents can deliver a click while runImport is still running inside an earlier call of
  // PSHOK. That nested call only requests the stop and returns at once.
  if (running_) {
    stop_ = true;
    return;
  }
  running_ = true;
  stop_ = false;
  pshOk->setText(kStop);
  PSHKUNDEN->setEnabled(false);
  CHKZAP->setEnabled(false);

  logic::ImportOptions options;
  options.file = SLEKUNDEN->text().toStdString();
  options.zap = CHKZAP->isChecked();
  options.customerGroup = customerGroup_;
  // The list and backup notice are cleared only when runImport calls opened, not when Start is
  // clicked.
  options.opened = [this] {
    LVWDATA->clear();
    TXTSICHERUNG->clear();
    TXTSICHERUNG->hide();
  };
  options.imported = [this](const logic::ImportedCustomer& c) {
    addRow(c);
    if (afterCustomer) afterCustomer();
  };
  options.stopRequested = [this] { return stop_; };
  // Blocks until the import ends. Each customer reaches the list through imported, and stop_ is
  // read back through stopRequested.
  auto result = logic::runImport(ctx_, options);
  if (result.ok()) {
    result_ = result.value();
    if (result.value().backup) {
      TXTSICHERUNG->setText(qs(logic::backupNotice(*result.value().backup)));
      TXTSICHERUNG->show();
      adjustSize();  // a long program directory widens the dialog rather than being cut
    }
    // A non-empty summary from importMessage is shown as an error even after a successful run.
    if (const std::string text = logic::importMessage(result.value()); !text.empty())
      messages_.error(text, logic::kImportTitle);
  } else {
    // After a failure result_ is empty, so no stale result from an earlier run is left.
    result_.reset();
    messages_.error("Die Kundendatei kann nicht gelesen oder geschrieben werden:\n" + result.status().toString(),
                    logic::kImportTitle);
  }

  pshOk->setText(kStart);
  PSHKUNDEN->setEnabled(true);
  CHKZAP->setEnabled(true);
  running_ = false;
  stop_ = false;
  // A close requested during the run is carried out only now, through QDialog::reject, which
  // bypasses the override.
  if (closeAfterRun_) QDialog::reject();
}

// While running, closing only requests the stop and marks the close for the end of PSHOK.
void DLGIMPORT::reject() {
  if (!running_) {
    QDialog::reject();
    return;
  }
  stop_ = true;
  closeAfterRun_ = true;
}

}  // namespace zentor::ui::admin
