/*
 * Asks for a cutoff date and whether quotations are included, then deletes billed orders through
 * logic::runOrderDelete while showing progress. DLGDELETE_FORM builds the widgets. DLGDELETE wires
 * the buttons and gives ctx_ a hook that processes pending events, and POSTINIT puts in the
 * default date. PSHOK sets running_ for the length of the run; while it is set, both PSHOK and
 * reject do nothing, so the dialog cannot be started twice or closed mid-run. A refused run
 * re-enables Start, while a failed or finished one leaves only Abbruch usable.
 */
#include "ui/admin/dlgdelete.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "toolkit/dialog_units.h"
#include "ui/shell/app_icon.h"

namespace zentor::ui::admin {
namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

QLabel* fixedText(const char* text, int id, QWidget* parent) {
  auto* l = new QLabel(QString::fromUtf8(text), parent);
  l->setProperty("id", id);
  return l;
}

}  // namespace

DLGDELETE_FORM::DLGDELETE_FORM(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("DLGDELETE"));
  setWindowTitle(QString::fromUtf8("Lumo-Zentor: Abgerechnete Aufträge löschen"));
  setWindowIcon(ui::shell::APPICON());
  setFont(toolkit::layoutFont(10));

  auto* line1 = fixedText("Diese Routine löscht alle abgerechneten und gebuchten Aufträge", 100, this);
  auto* line2 = fixedText("inkl. Positionen (die Umsätze sind davon nicht betroffen)", 101, this);
  auto* until = fixedText("bis einschließlich", 102, this);
  SLEDATUM = new toolkit::DateEdit(QStringLiteral("SLEDATUM"), this);
  SLEDATUM->setProperty("id", 103);
  SLEDATUM->setMaxLength(10);
  // Room for up to ten characters with a little spare, plus margin for the frame.
  SLEDATUM->setMinimumWidth(SLEDATUM->fontMetrics().horizontalAdvance(QStringLiteral("00.00.00000")) + 12);
  until->setBuddy(SLEDATUM);
  CHKAN = new QCheckBox(QStringLiteral("inkl. Angebote?"), this);
  CHKAN->setObjectName(QStringLiteral("CHKAN"));
  CHKAN->setProperty("id", 104);
  FIXEDTEXT4 = fixedText("Auf anderen PCs darf dabei nicht im Programm gearbeitet werden!", 105, this);
  FIXEDTEXT4->setObjectName(QStringLiteral("FIXEDTEXT4"));
  QPalette red = FIXEDTEXT4->palette();
  red.setColor(QPalette::WindowText, Qt::red);
  FIXEDTEXT4->setPalette(red);
  TXTWORK = new QLabel(this);
  TXTWORK->setObjectName(QStringLiteral("TXTWORK"));
  TXTWORK->setProperty("id", 106);
  // Room for the longest text it shows, so the dialog does not grow while it runs.
  TXTWORK->setMinimumWidth(TXTWORK->fontMetrics().horizontalAdvance(qs(logic::deleteDoneText(99999999))) + 4);
  TXTSICHERUNG = new QLabel(this);
  TXTSICHERUNG->setObjectName(QStringLiteral("TXTSICHERUNG"));
  TXTSICHERUNG->setTextInteractionFlags(Qt::TextSelectableByMouse);
  TXTSICHERUNG->hide();  // shown once there is a copy to name, so no empty line waits below the buttons
  pshOk = new QPushButton(QStringLiteral("&Start"), this);
  pshOk->setObjectName(QStringLiteral("PSHOK"));
  pshOk->setProperty("id", 107);
  pshOk->setDefault(true);
  pshCancel = new QPushButton(QStringLiteral("&Abbruch"), this);
  pshCancel->setObjectName(QStringLiteral("PSHCANCEL"));
  pshCancel->setProperty("id", 108);
  // Without this, Enter would press Abbruch whenever it has focus instead of the default Start.
  pshCancel->setAutoDefault(false);

  auto* date = new QHBoxLayout;
  date->addWidget(until);
  date->addWidget(SLEDATUM);
  date->addSpacing(toolkit::dialogUnitsX(fontMetrics(), 8));
  date->addWidget(CHKAN);
  date->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(TXTWORK, 1);
  buttons->addWidget(pshOk);
  buttons->addWidget(pshCancel);
  auto* outer = new QVBoxLayout(this);
  outer->addWidget(line1);
  outer->addWidget(line2);
  outer->addSpacing(toolkit::dialogUnitsY(fontMetrics(), 4));
  outer->addLayout(date);
  outer->addSpacing(toolkit::dialogUnitsY(fontMetrics(), 4));
  outer->addWidget(FIXEDTEXT4);
  outer->addSpacing(toolkit::dialogUnitsY(fontMetrics(), 4));
  outer->addLayout(buttons);
  outer->addWidget(TXTSICHERUNG);
}

DLGDELETE::DLGDELETE(const logic::Context& ctx, base::MessageService& messages, QWidget* parent)
    : DLGDELETE_FORM(parent), ctx_(ctx), messages_(messages) {
  setModal(true);
  // Keeps the progress line painted while the run goes through the orders.
  ctx_.pendingEvents = [] { QApplication::processEvents(); };
  connect(pshOk, &QPushButton::clicked, this, [this] { PSHOK(); });
  connect(pshCancel, &QPushButton::clicked, this, [this] { PSHCANCEL(); });
}

void DLGDELETE::POSTINIT() {
  // The suggested cutoff is derived from ctx_.today() by logic::deleteDefaultCutoff.
  SLEDATUM->setDateValue(logic::deleteDefaultCutoff(ctx_.today()));
  // The dialog is sized to its content before focus is set, so the first paint already has its
  // final size.
  adjustSize();
  SLEDATUM->setFocus();
}

void DLGDELETE::PSHOK() {
  if (running_) return;
  // The date is checked before anything is disabled, so a bad entry just returns the user to the
  // field.
  if (SLEDATUM->isEmptyDate() || !SLEDATUM->date().isValid()) {
    messages_.error(logic::kDeleteBadDate, logic::kDeleteTitle);
    SLEDATUM->setFocus();
    return;
  }
  // From here until the run returns, reject (Escape, the close box) and a second click on Start
  // are ignored.
  running_ = true;
  pshOk->setEnabled(false);
  pshCancel->setEnabled(false);
  logic::DeleteOptions options;
  options.until = SLEDATUM->dateValue();
  options.withQuotations = CHKAN->isChecked();
  // Called with each order number the run reaches. The label is repainted through the
  // pendingEvents hook set in the constructor.
  options.deleting = [this](uint32_t auftrag) { TXTWORK->setText(qs(logic::deleteWorkText(auftrag))); };
  // The cursor is restored right after the run, before any message box can appear.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  auto result = logic::runOrderDelete(ctx_, options);
  QApplication::restoreOverrideCursor();
  running_ = false;
  // Abbruch comes back in every outcome. Start stays disabled except after a refusal.
  pshCancel->setEnabled(true);
  if (!result.ok()) {
    messages_.error("Die Aufträge können nicht gelesen oder geschrieben werden:\n" + result.status().toString(),
                    logic::kDeleteTitle);
    return;  // part of the run may be done: "&Start" stays disabled
  }
  if (const std::string refusal = logic::deleteRefusal(result.value()); !refusal.empty()) {
    // Nothing was changed: the user may close the other windows and try again.
    pshOk->setEnabled(true);
    messages_.error(refusal, logic::kDeleteTitle);
    return;
  }
  // Kept in result_ so that the dialog's owner can read what was deleted.
  result_ = result.value();
  TXTWORK->setText(qs(logic::deleteDoneText(result.value().orders)));
  // A notice line is shown only when the run reports a backup.
  if (result.value().backup) {
    TXTSICHERUNG->setText(qs(logic::backupNotice(*result.value().backup)));
    TXTSICHERUNG->show();
    adjustSize();  // a long program directory widens the dialog rather than being cut
  }
  // Start is still disabled after a finished run, so Abbruch is the only button left to take
  // focus.
  pshCancel->setFocus();
}

void DLGDELETE::PSHCANCEL() { reject(); }

// Also catches Escape and the window's close box, which Qt routes through reject.
void DLGDELETE::reject() {
  if (!running_) QDialog::reject();
}

}  // namespace zentor::ui::admin
