/*
 * Lets the user pick a company from a list of text lines and returns the index of the chosen line.
 * DLGFIRMAUSWAHL_FORM only lays out the prompt, a read-only combo box and the OK and Cancel
 * buttons. DLGFIRMAUSWAHL fills the combo, wires the buttons and records the chosen index in
 * result_. choose runs the dialog modally and yields a value only when OK accepted it; cancelling
 * or closing the window gives no index.
 */
#include "ui/shell/dlg_firmauswahl.h"

#include <QComboBox>
#include <QFont>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "toolkit/dialog_units.h"
#include "ui/shell/app_icon.h"

namespace zentor::ui::shell {

namespace {

// Sets both the object name and an integer "id" property, so widgets can be found either way.
void name(QWidget* w, const char* objectName, int id) {
  w->setObjectName(QLatin1String(objectName));
  w->setProperty("id", id);
}

}  // namespace

DLGFIRMAUSWAHL_FORM::DLGFIRMAUSWAHL_FORM(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("DLGFIRMAUSWAHL"));
  setWindowTitle(QStringLiteral("Lumo-Zentor: Firmenauswahl"));
  setWindowIcon(APPICON());
  setModal(true);

  const QFont font = toolkit::layoutFont(10);
  setFont(font);

  TXTPROMPT = new QLabel(QString::fromUtf8("Bitte wählen Sie die gewünschte Firma"), this);
  name(TXTPROMPT, "TXTPROMPT", kIdTxtPrompt);
  TXTPROMPT->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);

  CMBFIRMA = new QComboBox(this);
  name(CMBFIRMA, "CMBFIRMA", kIdCmbFirma);
  CMBFIRMA->setEditable(false);
  CMBFIRMA->setInsertPolicy(QComboBox::NoInsert);

  PSHOK = new QPushButton(QStringLiteral("&Ok"), this);
  name(PSHOK, "PSHOK", kIdPshOk);
  PSHOK->setDefault(true);
  PSHOK->setAutoDefault(true);

  PSHCANCEL = new QPushButton(QStringLiteral("&Abbruch"), this);
  name(PSHCANCEL, "PSHCANCEL", kIdPshCancel);
  PSHCANCEL->setAutoDefault(false);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(PSHOK);
  buttons->addWidget(PSHCANCEL);
  buttons->addStretch(1);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(TXTPROMPT);
  layout->addWidget(CMBFIRMA);
  layout->addStretch(1);
  layout->addLayout(buttons);

  // The layout may still ask for more than planned where the font is wider.
  const QSize planned = toolkit::dialogUnitsToPixels(QFontMetrics(font), 149, 64);
  // Converts 149 by 64 dialog units with this font's metrics, then grows each side to the size
  // hint wherever that is larger. The result also becomes the minimum size.
  resize(planned.expandedTo(sizeHint()));
  setMinimumSize(size());
}

DLGFIRMAUSWAHL::DLGFIRMAUSWAHL(QWidget* owner, const std::vector<std::string>& lines) : DLGFIRMAUSWAHL_FORM(owner) {
  for (const std::string& line : lines) CMBFIRMA->addItem(QString::fromStdString(line));
  // With no lines nothing is selected and OK stays disabled, so the dialog can only be cancelled.
  CMBFIRMA->setCurrentIndex(lines.empty() ? -1 : 0);
  PSHOK->setEnabled(!lines.empty());
  connect(PSHOK, &QPushButton::clicked, this, &DLGFIRMAUSWAHL::PSHOK_CLICKED);
  connect(PSHCANCEL, &QPushButton::clicked, this, &DLGFIRMAUSWAHL::PSHCANCEL_CLICKED);
  CMBFIRMA->setFocus();
}

void DLGFIRMAUSWAHL::PSHOK_CLICKED() {
  const int index = CMBFIRMA->currentIndex();
  // Guards the -1 index of an empty combo; the dialog then stays open.
  if (index < 0) return;
  result_ = static_cast<size_t>(index);
  accept();
}

void DLGFIRMAUSWAHL::PSHCANCEL_CLICKED() {
  result_.reset();
  reject();
}

std::optional<size_t> DLGFIRMAUSWAHL::choose(QWidget* owner, const std::vector<std::string>& lines) {
  DLGFIRMAUSWAHL dialog(owner, lines);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.result();
}

}  // namespace zentor::ui::shell
