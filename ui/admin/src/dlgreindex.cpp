/*
 * Shows the confirmation and progress dialog for rebuilding the data indexes, with one bar for the
 * current table and one for the whole run. The constructor refuses to set up the dialog while any
 * child window of the shell is still open, and openReindex only runs it when opened() allows.
 * PSHOK runs the whole reindex synchronously, feeding progress through callbacks that also process
 * pending events. running_ blocks a second start and every reject during that time, then the
 * dialog closes and reports the result.
 */
#include "ui/admin/dlgreindex.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "data/catalogue.h"
#include "toolkit/dialog_units.h"
#include "ui/shell/app_icon.h"
#include "ui/shell/standard_shell_window.h"

namespace zentor::ui::admin {
namespace {

QLabel* percentLabel(const char* name, QWidget* parent) {
  auto* l = new QLabel(QStringLiteral("0 %"), parent);
  l->setObjectName(QLatin1String(name));
  l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // "100 %" must fit without the bars moving when the figure grows a digit.
  l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("100 %")) + 2);
  return l;
}

QProgressBar* bar(const char* name, QWidget* parent) {
  auto* b = new QProgressBar(parent);
  b->setObjectName(QLatin1String(name));
  // The figure is shown by the label beside the bar, which is why the bar's own text is hidden.
  b->setRange(1, 100);
  b->setTextVisible(false);  // the figure stands in the label beside it
  return b;
}

}  // namespace

DLGREINDEX_FORM::DLGREINDEX_FORM(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("DLGREINDEX"));
  setWindowTitle(QStringLiteral("Lumo-Zentor: Reindex"));
  setWindowIcon(ui::shell::APPICON());
  setFont(toolkit::layoutFont(10));

  auto* question = new QLabel(QStringLiteral("Sollen die Daten neu indiziert werden ?"), this);
  question->setProperty("id", 100);
  question->setAlignment(Qt::AlignCenter);
  TXTINDEX = new QLabel(QStringLiteral("Index"), this);
  TXTINDEX->setObjectName(QStringLiteral("TXTINDEX"));
  TXTINDEX->setProperty("id", 101);
  // Wide enough for the longest table label, so the bars stay put while the labels change.
  int widest = TXTINDEX->fontMetrics().horizontalAdvance(TXTINDEX->text());
  for (const data::TableDef& def : data::catalogue())
    widest = std::max(widest, TXTINDEX->fontMetrics().horizontalAdvance(QString::fromStdString(def.label)));
  TXTINDEX->setMinimumWidth(widest + 2);
  auto* total = new QLabel(QStringLiteral("Gesamt"), this);
  total->setProperty("id", 102);
  pshOk = new QPushButton(QStringLiteral("&Ok"), this);
  pshOk->setObjectName(QStringLiteral("PSHOK"));
  pshOk->setProperty("id", 103);
  pshOk->setToolTip(QString::fromUtf8("Reindex durchführen"));
  pshOk->setStatusTip(pshOk->toolTip());
  pshOk->setAutoDefault(false);
  pshCancel = new QPushButton(QStringLiteral("&Abbruch"), this);
  pshCancel->setObjectName(QStringLiteral("PSHCANCEL"));
  pshCancel->setProperty("id", 104);
  pshCancel->setToolTip(QString::fromUtf8("Zurück ohne Reindex"));
  pshCancel->setStatusTip(pshCancel->toolTip());
  // Cancel is the default button, so pressing Enter does not start a reindex by accident.
  pshCancel->setDefault(true);
  BARINDEX = bar("BARINDEX", this);
  BARINDEX->setProperty("id", 105);
  BARGESAMT = bar("BARGESAMT", this);
  BARGESAMT->setProperty("id", 106);
  TXTPROZENTINDEX = percentLabel("TXTPROZENTINDEX", this);
  TXTPROZENTINDEX->setProperty("id", 107);
  TXTPROZENTGESAMT = percentLabel("TXTPROZENTGESAMT", this);
  TXTPROZENTGESAMT->setProperty("id", 108);

  auto* grid = new QGridLayout;
  grid->addWidget(TXTINDEX, 0, 0);
  grid->addWidget(BARINDEX, 0, 1);
  grid->addWidget(TXTPROZENTINDEX, 0, 2);
  grid->addWidget(total, 1, 0);
  grid->addWidget(BARGESAMT, 1, 1);
  grid->addWidget(TXTPROZENTGESAMT, 1, 2);
  grid->setColumnStretch(1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(pshOk);
  buttons->addWidget(pshCancel);
  auto* outer = new QVBoxLayout(this);
  outer->addWidget(question);
  outer->addSpacing(toolkit::dialogUnitsY(fontMetrics(), 4));
  outer->addLayout(grid);
  outer->addSpacing(toolkit::dialogUnitsY(fontMetrics(), 4));
  outer->addLayout(buttons);
  // The planned size is given in dialog units. The layout's own size hint wins in any direction
  // where it is larger.
  const QSize planned = toolkit::dialogUnitsToPixels(fontMetrics(), 186, 69);
  setMinimumSize(planned.expandedTo(outer->sizeHint()));
}

DLGREINDEX::DLGREINDEX(ui::shell::STANDARDSHELLWINDOW& shell, const logic::Context& ctx, base::MessageService& messages)
    : DLGREINDEX_FORM(&shell), ctx_(ctx), messages_(messages) {
  setModal(true);
  // opened_ stays as it was only while every tracked child window is null. A single window still
  // open clears it, so no buttons get connected.
  for (const auto& w : shell.childWindows()) opened_ = opened_ && w.isNull();
  if (!opened_) {
    messages_.error("Reindex nur möglich wenn alle Fenster geschlossen");
    return;
  }
  connect(pshOk, &QPushButton::clicked, this, [this] { PSHOK(); });
  connect(pshCancel, &QPushButton::clicked, this, [this] { PSHCANCEL(); });
}

void DLGREINDEX::PSHOK() {
  if (running_) return;
  running_ = true;
  pshOk->setEnabled(false);
  pshCancel->setEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The callbacks run in order: process pending events, show the current table label, update the
  // table bar and figure, update the total bar and figure. Processing events keeps the window
  // repainting but lets clicks through, which running_ and reject() absorb.
  logic::ReindexMeter meter({[] { QApplication::processEvents(); },
                             [this](const std::string& label) { TXTINDEX->setText(QString::fromStdString(label)); },
                             [this](int p) {
                               BARINDEX->setValue(p);
                               TXTPROZENTINDEX->setText(QString::number(p) + QStringLiteral(" %"));
                             },
                             [this](int p) {
                               BARGESAMT->setValue(p);
                               TXTPROZENTGESAMT->setText(QString::number(p) + QStringLiteral(" %"));
                             }});
  auto result = logic::runReindex(ctx_, meter);
  QApplication::restoreOverrideCursor();
  running_ = false;
  // The dialog closes before the outcome message is shown. The result is kept in result_ only on
  // success.
  accept();
  if (result.ok()) {
    result_ = result.value();
    // Tables another station kept open were left as they are: the user must hear which.
    if (const std::string notice = logic::reindexNotice(*result_); !notice.empty())
      messages_.information(notice, "Reindex");
  } else {
    messages_.error("Die Tabelle kann nicht gelesen oder geschrieben werden:\n" + result.status().toString());
  }
}

void DLGREINDEX::PSHCANCEL() { reject(); }

void DLGREINDEX::reject() {
  // Escape and the window close button also come here. They are ignored while a reindex runs,
  // because the run is still inside PSHOK.
  if (!running_) QDialog::reject();
}

void openReindex(ui::shell::STANDARDSHELLWINDOW& shell, const logic::Context& ctx, base::MessageService& messages) {
  DLGREINDEX dialog(shell, ctx, messages);
  if (dialog.opened()) dialog.exec();
}

}  // namespace zentor::ui::admin
