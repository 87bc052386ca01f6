/*
 * Shows the book of received invoices as a searchable list and opens the chosen entry's file in
 * the e-invoice viewer. reload reads all entries into entries_, and fill rebuilds the list from
 * them under the search text on every change of that text. Each row keeps its index into entries_,
 * so showChosen finds the right file even when the list is filtered. openIncomingBook reloads
 * before exec and does not show the dialog when the book cannot be read.
 */
#include "ui/admin/dlg_eingang.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include "base/format.h"
#include "base/strings.h"
#include "ui/admin/dlg_einvoice.h"

namespace zentor::ui::admin {
namespace {

QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// An empty date gives an empty cell rather than a zero date.
QString dateText(const dbf::Date& d) {
  if (d.empty()) return {};
  return QString::asprintf("%02d.%02d.%04d", d.day(), d.month(), d.year());
}

// Formats cents with dots between thousands and a comma before the cents: 123456789 gives
// "1.234.567,89", -5 gives "-0,05". The sign is taken off first so division and remainder work on
// a non-negative value.
QString money(int64_t cents) {
  const bool negative = cents < 0;
  const int64_t v = negative ? -cents : cents;
  std::string whole = std::to_string(v / 100), grouped;
  for (size_t i = 0; i < whole.size(); ++i) {
    // A dot goes before each digit whose count of digits still to come, itself included, is a
    // multiple of three; for "1234567" that is before the 2 and the 5.
    if (i > 0 && (whole.size() - i) % 3 == 0) grouped += '.';
    grouped += whole[i];
  }
  char frac[4];
  std::snprintf(frac, sizeof frac, "%02d", static_cast<int>(v % 100));
  return qs((negative ? "-" : "") + grouped + "," + frac);
}

}  // namespace

DLGEINGANG::DLGEINGANG(const logic::Context& ctx, base::MessageService& messages, QWidget* parent)
    : QDialog(parent), ctx_(ctx), messages_(messages) {
  setObjectName(QStringLiteral("DLGEINGANG"));
  setWindowTitle(QStringLiteral("Eingangsrechnungen"));
  auto* col = new QVBoxLayout(this);
  auto* searchRow = new QHBoxLayout();
  auto* label = new QLabel(QStringLiteral("&Suchen:"), this);
  SLESUCHE = new QLineEdit(this);
  SLESUCHE->setObjectName(QStringLiteral("SLESUCHE"));
  SLESUCHE->setPlaceholderText(QStringLiteral("Lieferant, Rechnungsnummer oder Datei"));
  label->setBuddy(SLESUCHE);
  searchRow->addWidget(label);
  searchRow->addWidget(SLESUCHE, 1);
  col->addLayout(searchRow);
  LVWDATA = new QTreeWidget(this);
  LVWDATA->setObjectName(QStringLiteral("LVWDATA"));
  LVWDATA->setRootIsDecorated(false);
  LVWDATA->setAlternatingRowColors(true);
  LVWDATA->setHeaderLabels({QStringLiteral("Lieferant"), QStringLiteral("Rechnungsnr."), QStringLiteral("Datum"),
                            QStringLiteral("Brutto"), QStringLiteral("Fällig"), QStringLiteral("Datei")});
  col->addWidget(LVWDATA, 1);
  auto* buttons = new QHBoxLayout();
  TXTANZAHL = new QLabel(this);
  TXTANZAHL->setObjectName(QStringLiteral("TXTANZAHL"));
  buttons->addWidget(TXTANZAHL, 1);
  PSHANZEIGEN = new QPushButton(QStringLiteral("&Anzeigen"), this);
  PSHANZEIGEN->setObjectName(QStringLiteral("PSHANZEIGEN"));
  PSHSCHLIESSEN = new QPushButton(QStringLiteral("S&chließen"), this);
  PSHSCHLIESSEN->setObjectName(QStringLiteral("PSHSCHLIESSEN"));
  buttons->addWidget(PSHANZEIGEN);
  buttons->addWidget(PSHSCHLIESSEN);
  col->addLayout(buttons);

  connect(SLESUCHE, &QLineEdit::textChanged, this, [this] { fill(); });
  connect(PSHANZEIGEN, &QPushButton::clicked, this, [this] { showChosen(); });
  connect(LVWDATA, &QTreeWidget::itemDoubleClicked, this, [this] { showChosen(); });
  connect(PSHSCHLIESSEN, &QPushButton::clicked, this, &QDialog::accept);
  resize(820, 460);
}

// On a failed read the error box comes first, then the list is emptied and redrawn so no earlier
// entries stay visible; false lets the caller skip exec.
bool DLGEINGANG::reload() {
  auto r = logic::listReceivedInvoices(ctx_);
  if (!r.ok()) {
    messages_.error("Das Eingangsbuch kann nicht gelesen werden (ERECHEIN): " + r.status().message(),
                    "Eingangsrechnungen", this);
    entries_.clear();
    fill();
    return false;
  }
  entries_ = std::move(r.value());
  fill();
  return true;
}

void DLGEINGANG::fill() {
  LVWDATA->clear();
  // Both the search text and the searched fields are lowered, so the match ignores case; an empty
  // or all-blank search shows every entry.
  const std::string needle = base::lowerUtf8(SLESUCHE->text().trimmed().toUtf8().toStdString());
  int shown = 0;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const auto& e = entries_[i];
    if (!needle.empty()) {
      // Supplier, number and file are joined with line breaks, so a search text without a line
      // break cannot match across two fields.
      const std::string hay = base::lowerUtf8(e.supplier + "\n" + e.number + "\n" + e.file);
      if (hay.find(needle) == std::string::npos) continue;
    }
    auto* item = new QTreeWidgetItem(
        LVWDATA, {qs(e.supplier), qs(e.number), dateText(e.date),
                  money(e.grossCents) + (e.currency.empty() ? "" : " " + qs(e.currency)), dateText(e.due), qs(e.file)});
    item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    // The index into entries_ is stored, not the row number, because filtering hides entries and
    // row numbers then differ from indices.
    item->setData(0, Qt::UserRole, static_cast<int>(i));
    ++shown;
  }
  for (int c = 0; c < LVWDATA->columnCount(); ++c) LVWDATA->resizeColumnToContents(c);
  // The first row is made current so that "Anzeigen" works at once without a click.
  if (LVWDATA->topLevelItemCount() > 0) LVWDATA->setCurrentItem(LVWDATA->topLevelItem(0));
  TXTANZAHL->setText(QString::number(shown) +
                     (shown == 1 ? QStringLiteral(" Rechnung") : QStringLiteral(" Rechnungen")));
  PSHANZEIGEN->setEnabled(shown > 0);
}

void DLGEINGANG::showChosen() {
  QTreeWidgetItem* item = LVWDATA->currentItem();
  if (item == nullptr) return;
  const int i = item->data(0, Qt::UserRole).toInt();
  // The stored index is checked against entries_ before it is used.
  if (i < 0 || static_cast<size_t>(i) >= entries_.size()) return;
  // The stored file name is relative to the company's incoming folder; onViewerOpen is handed on
  // so a hook can reach the viewer before it runs.
  openEInvoiceViewer(this, ctx_, messages_, logic::incomingFolder(ctx_) + entries_[static_cast<size_t>(i)].file,
                     onViewerOpen);
}

void openIncomingBook(QWidget* parent, const logic::Context& ctx, base::MessageService& messages) {
  DLGEINGANG dialog(ctx, messages, parent);
  if (!dialog.reload()) return;
  dialog.exec();
}

}  // namespace zentor::ui::admin
