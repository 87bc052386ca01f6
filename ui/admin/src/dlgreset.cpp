/*
 * Builds the dialog that resets the document number counters and optionally clears turnover
 * figures, the accounting transfer, orders and yearly sales files. POSTINIT fills the five number
 * edits from the first record of the counter table, in the order of logic::kResetCounters. PSHOK
 * copies the edits and check boxes into ResetOptions and runs the reset synchronously. The run
 * shows each step's name in TXTWORK and reports failed steps as it goes, and PSHOK turns the
 * outcome into messages. Unlike the reindex dialog it stays open afterwards, so it can be run
 * again.
 */
#include "ui/admin/dlgreset.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "data/tables.h"
#include "logic/reset.h"
#include "toolkit/dialog_units.h"
#include "ui/shell/app_icon.h"

namespace zentor::ui::admin {
namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Only the text colour changes. The palette is copied from the label so its other colours are
// kept.
void makeRed(QLabel* l) {
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, Qt::red);
  l->setPalette(p);
}

}  // namespace

DLGRESET_FORM::DLGRESET_FORM(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("DLGRESET"));
  setWindowTitle(QStringLiteral("Lumo-Zentor: Daten rücksetzen"));
  setWindowIcon(ui::shell::APPICON());
  setFont(toolkit::layoutFont(10));

  TXTINTRO1 = new QLabel(QStringLiteral("Auf anderen PCs darf dabei nicht im Programm"), this);
  TXTINTRO1->setObjectName(QStringLiteral("TXTINTRO1"));
  TXTINTRO1->setProperty("id", 100);
  TXTINTRO2 = new QLabel(QStringLiteral("gearbeitet werden!"), this);
  TXTINTRO2->setObjectName(QStringLiteral("TXTINTRO2"));
  TXTINTRO2->setProperty("id", 101);
  for (QLabel* l : {TXTINTRO1, TXTINTRO2}) {
    makeRed(l);
    l->setAlignment(Qt::AlignCenter);
  }

  auto* grid = new QGridLayout;
  const int editWidth = fontMetrics().horizontalAdvance(QStringLiteral("0000000000")) + 12;
  // Adds one caption and number edit pair to the given grid row. The caption's name replaces the
  // first three letters of the edit's name, so "SLEAUNR" gives "TXTAUNR". The caption takes id and
  // the edit id + 1, so the ids come in pairs from 102 to 111.
  const auto counter = [&](int row, const char* caption, const char* name, int id) {
    auto* label = new QLabel(QString::fromUtf8(caption), this);
    label->setObjectName(QStringLiteral("TXT") + QString::fromLatin1(name + 3));
    label->setProperty("id", id);
    auto* edit = new toolkit::SingleLineEdit(QLatin1String(name), toolkit::SingleLineEdit::Kind::kNumber, this);
    edit->setProperty("id", id + 1);
    edit->setTextLimit(8);
    edit->setPicture(QStringLiteral("99999999"));
    edit->setFixedWidth(editWidth);
    label->setBuddy(edit);
    grid->addWidget(label, row, 0);
    grid->addWidget(edit, row, 1);
    return edit;
  };
  // The order of these five edits must match edits() and logic::kResetCounters, because values are
  // copied between them by index.
  SLEAUNR = counter(0, "letzte Auftragsnummer", "SLEAUNR", 102);
  SLELSNR = counter(1, "letzte Lieferscheinnummer", "SLELSNR", 104);
  SLEANNR = counter(2, "letzte Angebotsnummer", "SLEANNR", 106);
  SLERENR = counter(3, "letzte Rechnungsnummer", "SLERENR", 108);
  SLEGUNR = counter(4, "letzte Gutschriftennummer", "SLEGUNR", 110);
  grid->setColumnStretch(2, 1);

  const auto check = [&](const char* name, const char* text, int id) {
    auto* box = new toolkit::CheckBox(QLatin1String(name), QString::fromUtf8(text), this);
    box->setProperty("id", id);
    return box;
  };
  CHKART = check("CHKART", "Artikelumsätze rücksetzen?", 112);
  CHKKND = check("CHKKND", "Kundenumsätze rücksetzen?", 113);
  CHKFIBU = check("CHKFIBU", "Fibuüberleitung rücksetzen?", 114);
  CHKAKO = check("CHKAKO", "Aufträge und Positionen löschen?", 115);
  CHKUMS = check("CHKUMS", "Jahresumsatzdateien löschen?", 116);

  TXTWORK = new QLabel(this);
  TXTWORK->setObjectName(QStringLiteral("TXTWORK"));
  TXTWORK->setProperty("id", 117);
  makeRed(TXTWORK);
  // The longest step name fits, so the line does not jump while the run goes through them.
  TXTWORK->setMinimumWidth(TXTWORK->fontMetrics().horizontalAdvance(QStringLiteral("Aufträge und Positionen")) + 4);
  TXTWORK->setMinimumHeight(TXTWORK->fontMetrics().height());

  pshOk = new QPushButton(QStringLiteral("&Start"), this);
  pshOk->setObjectName(QStringLiteral("PSHOK"));
  pshOk->setProperty("id", 118);
  pshOk->setDefault(true);
  pshCancel = new QPushButton(QStringLiteral("&Abbruch"), this);
  pshCancel->setObjectName(QStringLiteral("PSHCANCEL"));
  pshCancel->setProperty("id", 119);
  pshCancel->setAutoDefault(false);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(TXTWORK, 1);
  buttons->addWidget(pshOk);
  buttons->addWidget(pshCancel);
  auto* outer = new QVBoxLayout(this);
  outer->addWidget(TXTINTRO1);
  outer->addWidget(TXTINTRO2);
  outer->addSpacing(toolkit::dialogUnitsY(fontMetrics(), 6));
  outer->addLayout(grid);
  outer->addSpacing(toolkit::dialogUnitsY(fontMetrics(), 4));
  for (QCheckBox* b : {CHKART, CHKKND, CHKFIBU, CHKAKO, CHKUMS}) outer->addWidget(b);
  outer->addSpacing(toolkit::dialogUnitsY(fontMetrics(), 6));
  outer->addLayout(buttons);
}

DLGRESET::DLGRESET(const logic::Context& ctx, base::MessageService& messages, QWidget* parent)
    : DLGRESET_FORM(parent), ctx_(ctx), messages_(messages) {
  setModal(true);
  connect(pshOk, &QPushButton::clicked, this, [this] { PSHOK(); });
  connect(pshCancel, &QPushButton::clicked, this, [this] { PSHCANCEL(); });
}

void DLGRESET::POSTINIT() {
  data::DBKRS krs(ctx_.env);
  // Only the first record of the counter table is read. If the table does not open or has no
  // readable first record, every edit shows 0.
  const bool read = krs.ok() && krs->goTop().ok();
  const auto e = edits();
  // Edit i shows the field of counter i in kResetCounters, which is why both lists must stay in
  // the same order.
  for (size_t i = 0; i < e.size(); ++i)
    e[i]->setNumber(read ? krs->getNumber(logic::counterField(logic::kResetCounters[i])) : 0);
  krs.close().ignoreError();  // only read
  if (!read)
    messages_.error("Die Nummernkreise können nicht gelesen werden:\n" + krs.status().toString(), logic::kResetTitle);
  SLEAUNR->setFocus();
}

void DLGRESET::PSHOK() {
  if (running_) return;
  logic::ResetOptions options;
  const auto e = edits();
  // Copies back by the same index as POSTINIT, as 64-bit values.
  for (size_t i = 0; i < e.size(); ++i) options.counters[i] = static_cast<int64_t>(e[i]->number());
  options.articles = CHKART->value();
  options.customers = CHKKND->value();
  options.fibu = CHKFIBU->value();
  options.orders = CHKAKO->value();
  options.salesFiles = CHKUMS->value();
  options.stepStarted = [this](logic::ResetStep step) { TXTWORK->setText(qs(logic::resetStepText(step))); };
  // A failed step is reported as information while the run continues to its end.
  options.stepFailed = [this](logic::ResetStep step) {
    messages_.information(logic::resetFailureText(step), logic::kResetTitle, this);
  };

  running_ = true;
  pshOk->setEnabled(false);
  pshCancel->setEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  auto result = logic::runReset(ctx_, options);
  QApplication::restoreOverrideCursor();
  running_ = false;
  // Re-enabled after every outcome, so the user can correct the input and start again without
  // reopening the dialog.
  pshOk->setEnabled(true);
  pshCancel->setEnabled(true);

  using Outcome = logic::ResetResult::Outcome;
  // Rejected counters are reported before the general failure check, and the caret goes to the
  // delivery note number.
  if (result.ok() && result.value().outcome == Outcome::kBadCounters) {
    messages_.error(logic::kResetBadCounters, logic::kResetTitle);
    SLELSNR->setFocus();
  } else if (!result.ok()) {
    messages_.error("Die Nummernkreise können nicht gespeichert werden:\n" + result.status().toString(),
                    logic::kResetTitle);
  } else if (result.value().outcome == Outcome::kBackupFailed) {
    messages_.error(logic::backupFailure(result.value().status), logic::kResetTitle);
  } else if (result.value().outcome == Outcome::kTablesBusy) {
    messages_.error(logic::kResetTablesBusy, logic::kResetTitle);
  }
  // The done text is set whatever the outcome was, replacing the last step name.
  TXTWORK->setText(QString::fromUtf8(logic::kResetDoneText));
  // A backup is announced whenever the run produced one, even after a reported outcome such as
  // busy tables.
  if (result.ok() && result.value().backup) {
    messages_.information(logic::backupNotice(*result.value().backup), logic::kResetTitle, this);
  }
}

void DLGRESET::PSHCANCEL() { reject(); }

void DLGRESET::reject() {
  // Ignored while a reset runs, like the disabled cancel button.
  if (!running_) QDialog::reject();
}

void openReset(const logic::Context& ctx, base::MessageService& messages, QWidget* owner) {
  DLGRESET dialog(ctx, messages, owner);
  dialog.POSTINIT();
  dialog.exec();
}

}  // namespace zentor::ui::admin
