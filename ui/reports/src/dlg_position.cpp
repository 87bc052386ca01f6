/*
 * Lays out twenty-four numbered check boxes in a three-column grid with the OK and cancel buttons
 * beside it. The dialog tracks a single chosen label number: SETUP checks box 1, and each click
 * unchecks the previously chosen box and records the new number. done drops the choice on any
 * close other than accept, so ask returns either the label number or nullopt.
 */
#include "ui/reports/dlg_position.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "toolkit/dialog_units.h"
#include "ui/shell/app_icon.h"

namespace zentor::ui::reports {

DLGPOSITION_FORM::DLGPOSITION_FORM(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Auswahl Startposition"));
  setWindowIcon(ui::shell::APPICON());
  setFont(toolkit::layoutFont(10));
  const QFontMetrics fm(font());

  frame = new QGroupBox(this);
  frame->setObjectName(QStringLiteral("GRP100"));
  auto* grid = new QGridLayout(frame);
  grid->setHorizontalSpacing(toolkit::dialogUnitsX(fm, 14));
  grid->setVerticalSpacing(toolkit::dialogUnitsY(fm, 3));
  // Row i / 3 and column i % 3: box 5 (i = 4) lands in row 1, column 1, the middle of the second
  // row, like label 5 on the sheet.
  for (int i = 0; i < 24; ++i) {
    CHK[static_cast<size_t>(i)] = new QCheckBox(QString::number(i + 1), frame);
    CHK[static_cast<size_t>(i)]->setObjectName(QStringLiteral("CHK%1").arg(i + 1));
    grid->addWidget(CHK[static_cast<size_t>(i)], i / 3, i % 3);
  }

  pshOk = new QPushButton(QStringLiteral("&Ok"), this);
  pshOk->setObjectName(QStringLiteral("PSHOK"));
  pshOk->setDefault(true);
  pshCancel = new QPushButton(QStringLiteral("&Abbruch"), this);
  pshCancel->setObjectName(QStringLiteral("PSHCANCEL"));

  auto* buttons = new QVBoxLayout;
  buttons->addWidget(pshOk);
  buttons->addWidget(pshCancel);
  buttons->addStretch();
  auto* top = new QHBoxLayout(this);
  top->addWidget(frame);
  top->addSpacing(toolkit::dialogUnitsX(fm, 4));
  top->addLayout(buttons);
  // A fixed-size constraint keeps the dialog at its layout size; it cannot be resized.
  top->setSizeConstraint(QLayout::SetFixedSize);
}

DLGPOSITION::DLGPOSITION(QWidget* parent) : DLGPOSITION_FORM(parent) {
  for (int n = 1; n <= 24; ++n) {
    // `n` is captured by value, so each box reports its own 1-based number.
    connect(CHK[static_cast<size_t>(n - 1)], &QCheckBox::clicked, this, [this, n] { BUTTONCLICK(n); });
  }
  connect(pshOk, &QPushButton::clicked, this, &DLGPOSITION::PSHOK);
  connect(pshCancel, &QPushButton::clicked, this, &DLGPOSITION::PSHCANCEL);
}

void DLGPOSITION::SETUP() {
  CHK[0]->setChecked(true);
  choice_ = 1;
}

void DLGPOSITION::BUTTONCLICK(int n) {
  // After choosing box 3, a click on box 7 unchecks box 3 and makes 7 the choice, so only one box
  // stays checked.
  if (choice_) CHK[static_cast<size_t>(*choice_ - 1)]->setChecked(false);
  choice_ = n;
}

void DLGPOSITION::PSHOK() { accept(); }

void DLGPOSITION::PSHCANCEL() { reject(); }

void DLGPOSITION::done(int result) {
  // Escape, the window's close button and PSHCANCEL all arrive here with a result other than
  // Accepted, so each of them clears the choice.
  if (result != QDialog::Accepted) choice_.reset();
  DLGPOSITION_FORM::done(result);
}

std::optional<int> DLGPOSITION::ask(QWidget* owner) {
  DLGPOSITION dialog(owner);
  dialog.SETUP();
  // The result of exec is not needed, because choice_ already reflects how the dialog closed.
  dialog.exec();
  return dialog.choice();
}

}  // namespace zentor::ui::reports
