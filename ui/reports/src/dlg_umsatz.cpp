/*
 * Builds and runs the sales-list dialog. The form creates the year list, the two date edits, the
 * from/to lists with their captions, the loading notice and the buttons, and tags each control
 * with an "id" property. SETUP fills the years, picks the last entry, sets that year's first and
 * last dates, looks up the mode and fills the lists. A later year change resets the dates, and it
 * reloads the lists only when the mode ranges over orders. PSHOK validates the inputs and then
 * either writes the sales file or prints the mode's list through a report object, leaving the
 * dialog open.
 */
#include "ui/reports/dlg_umsatz.h"

#include <QAbstractItemView>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QStyle>
#include <QVBoxLayout>
#include <memory>

#include "exports/sales_file.h"
#include "toolkit/busy_cursor.h"
#include "toolkit/dialog_units.h"
#include "ui/shell/app_icon.h"

namespace zentor::ui::reports {

namespace {

// Setting the buddy makes the label's mnemonic, such as the J in "&Jahr:", move focus to the
// control it names.
QLabel* label(const QString& text, int id, QWidget* buddy, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setProperty("id", id);
  if (buddy) l->setBuddy(buddy);
  return l;
}

}  // namespace

DLGUMSATZ_FORM::DLGUMSATZ_FORM(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("DLGUMSATZ"));
  setWindowTitle(QStringLiteral("Lumo-Zentor: Ausdruck Umsätze"));
  setWindowIcon(ui::shell::APPICON());
  setFont(toolkit::layoutFont(10));

  CMBJAHR = new toolkit::DropDownList(QStringLiteral("CMBJAHR"), this);
  CMBJAHR->setProperty("id", 101);
  SLEVONDATUM = new toolkit::DateEdit(QStringLiteral("SLEVONDATUM"), this);
  SLEVONDATUM->setProperty("id", 103);
  SLEBISDATUM = new toolkit::DateEdit(QStringLiteral("SLEBISDATUM"), this);
  SLEBISDATUM->setProperty("id", 105);
  TXTVON = new QLabel(this);
  TXTVON->setObjectName(QStringLiteral("TXTVON"));
  TXTVON->setProperty("id", 106);
  CMBVON = new toolkit::DropDownList(QStringLiteral("CMBVON"), this);
  CMBVON->setProperty("id", 107);
  TXTVON->setBuddy(CMBVON);
  TXTBIS = new QLabel(this);
  TXTBIS->setObjectName(QStringLiteral("TXTBIS"));
  TXTBIS->setProperty("id", 108);
  CMBBIS = new toolkit::DropDownList(QStringLiteral("CMBBIS"), this);
  CMBBIS->setProperty("id", 109);
  TXTBIS->setBuddy(CMBBIS);
  TXTLADEN = new QLabel(QStringLiteral("Aufträge werden geladen ..."), this);
  TXTLADEN->setObjectName(QStringLiteral("TXTLADEN"));
  // Stays hidden until fillLists locks the inputs for an order-range load.
  TXTLADEN->setVisible(false);
  pshOk = new QPushButton(QStringLiteral("&Ok"), this);
  pshOk->setObjectName(QStringLiteral("PSHOK"));
  pshOk->setProperty("id", 110);
  pshOk->setDefault(true);
  pshCancel = new QPushButton(QStringLiteral("&Abbruch"), this);
  pshCancel->setObjectName(QStringLiteral("PSHCANCEL"));
  pshCancel->setProperty("id", 111);
  // With auto-default off, the cancel button does not become the default when it takes focus, so
  // Return keeps going to OK.
  pshCancel->setAutoDefault(false);

  const QFontMetrics fm(font());
  // A date and a four-digit year whole, with room for the frame and the arrow.
  // No wider either: a stretched date edit reads as a text field.
  for (auto* date : {SLEVONDATUM, SLEBISDATUM}) {
    date->setFixedWidth(fm.horizontalAdvance(QStringLiteral("00.00.00000")) + 16);
  }
  CMBJAHR->setMinimumContentsLength(6);
  // Article texts and surnames are long; their number and thirty characters show what tells them
  // apart without letting a 74-character article text stretch the dialog across the screen (the
  // open list shows them whole).
  for (auto* list : {CMBVON, CMBBIS}) {
    // The width follows the minimum contents length rather than the longest entry, so a long text
    // does not widen the closed list.
    list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    list->setMinimumContentsLength(36);
  }

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(toolkit::dialogUnitsX(fm, 6));
  grid->setVerticalSpacing(toolkit::dialogUnitsY(fm, 3));
  grid->addWidget(label(QStringLiteral("&Jahr:"), 100, CMBJAHR, this), 0, 0);
  grid->addWidget(CMBJAHR, 0, 1, Qt::AlignLeft);
  auto* dates = new QHBoxLayout;
  dates->addWidget(SLEVONDATUM);
  dates->addSpacing(toolkit::dialogUnitsX(fm, 8));
  dates->addWidget(label(QStringLiteral("b&is Datum:"), 104, SLEBISDATUM, this));
  dates->addSpacing(toolkit::dialogUnitsX(fm, 3));
  dates->addWidget(SLEBISDATUM);
  dates->addStretch(1);
  grid->addWidget(label(QStringLiteral("&von Datum:"), 102, SLEVONDATUM, this), 1, 0);
  grid->addLayout(dates, 1, 1);
  grid->addWidget(TXTVON, 2, 0, 1, 2);
  grid->addWidget(CMBVON, 3, 0, 1, 2);
  grid->addWidget(TXTBIS, 4, 0, 1, 2);
  grid->addWidget(CMBBIS, 5, 0, 1, 2);
  grid->setColumnStretch(1, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(TXTLADEN);
  buttons->addStretch(1);
  buttons->addWidget(pshOk);
  buttons->addWidget(pshCancel);
  auto* outer = new QVBoxLayout(this);
  outer->addLayout(grid);
  outer->addSpacing(toolkit::dialogUnitsY(fm, 4));
  outer->addLayout(buttons);
  // The dialog can grow but never shrinks below what the layout needs.
  outer->setSizeConstraint(QLayout::SetMinimumSize);
}

DLGUMSATZ::DLGUMSATZ(const logic::Context& ctx, base::MessageService& messages, std::string company, QWidget* parent,
                     report::ReportFactory reports)
    : DLGUMSATZ_FORM(parent),
      ctx_(ctx),
      messages_(messages),
      company_(std::move(company)),
      reports_(std::move(reports)) {
  setModal(true);
  connect(pshOk, &QPushButton::clicked, this, [this] { PSHOK(); });
  connect(pshCancel, &QPushButton::clicked, this, [this] { PSHCANCEL(); });
  // mode_ is empty until SETUP has run with a mode, so year changes before then, or with an empty
  // mode, do nothing.
  connect(CMBJAHR, &QComboBox::currentIndexChanged, this, [this] {
    if (!mode_.empty()) LISTBOXSELECT();
  });
}

// The year's text is what the logic functions receive; when the year list is empty it is an empty
// string.
std::string DLGUMSATZ::year() const { return CMBJAHR->currentText().toStdString(); }

logic::SalesEntry DLGUMSATZ::entry(const toolkit::DropDownList* list) const {
  const int i = list->currentIndex();
  // Index -1 (nothing chosen) or any index beyond entries_ yields a default-constructed entry
  // instead of reading out of range.
  return i >= 0 && i < static_cast<int>(entries_.size()) ? entries_[static_cast<size_t>(i)] : logic::SalesEntry{};
}

void DLGUMSATZ::SETUP(const std::string& mode) {
  const QSignalBlocker block(CMBJAHR);  // the dates and lists are set below, once
  CMBJAHR->clear();
  for (const std::string& y : logic::salesYears(ctx_)) {
    CMBJAHR->addEntry(QString::fromStdString(y), QString::fromStdString(y));
  }
  // Picks the last year entry; with no years the index becomes -1, and year() and the dates derive
  // from an empty string.
  CMBJAHR->setCurrentIndex(CMBJAHR->count() - 1);
  SLEVONDATUM->setDateValue(logic::salesYearStart(year()));
  SLEBISDATUM->setDateValue(logic::salesYearEnd(year()));
  mode_ = mode;
  // A null result for an unknown mode leaves the captions unchanged and makes fillLists produce
  // empty lists.
  salesMode_ = logic::findSalesMode(mode);
  if (salesMode_) {
    TXTVON->setText(
        QString::fromUtf8(salesMode_->fromCaption.data(), static_cast<int>(salesMode_->fromCaption.size())));
    TXTBIS->setText(QString::fromUtf8(salesMode_->toCaption.data(), static_cast<int>(salesMode_->toCaption.size())));
  }
  fillLists();
}

void DLGUMSATZ::fillLists() {
  // Counted on every call, including calls for an unknown mode, so tests can see each reload.
  ++fills_;
  std::vector<logic::SalesEntry> entries;
  if (salesMode_) {
    if (salesMode_->range == logic::SalesRange::kOrder) {
      // Reading a year's postings takes a while: the window events run after every record
      // (GETUMSAUFTRAEGE calls the context's hook), so nothing may act on the lists meanwhile.
      const auto lockInputs = [this](bool locked) {
        loading_ = locked;
        TXTLADEN->setVisible(locked);
        // The cancel button is left out of this list and stays usable while the lists load.
        for (QWidget* w :
             {static_cast<QWidget*>(CMBJAHR), static_cast<QWidget*>(SLEVONDATUM), static_cast<QWidget*>(SLEBISDATUM),
              static_cast<QWidget*>(CMBVON), static_cast<QWidget*>(CMBBIS), static_cast<QWidget*>(pshOk)}) {
          w->setEnabled(!locked);
        }
      };
      // The busy cursor lasts for this block, which covers the whole locked load.
      toolkit::BusyCursor busy;
      lockInputs(true);
      if (ctx_.pendingEvents) ctx_.pendingEvents();  // paint the notice before the first record
      // While loading_ is true, LISTBOXSELECT and PSHOK return at once, even if the pending-events
      // hook delivers clicks or a year change during the read.
      entries = logic::salesEntries(ctx_, *salesMode_, year());
      lockInputs(false);
    } else {
      entries = logic::salesEntries(ctx_, *salesMode_, year());
    }
  }
  // entries_ is replaced before the lists are refilled, so list index i and entries_[i] describe
  // the same entry when entry() is called.
  entries_ = std::move(entries);
  for (auto* list : {CMBVON, CMBBIS}) {
    // Signals are blocked so that clearing and refilling emit no selection changes halfway
    // through.
    const QSignalBlocker block(list);
    list->clear();
    for (const auto& e : entries_) list->addEntry(QString::fromStdString(e.text), e.value);
    QAbstractItemView* view = list->view();
    // The popup is widened to fit its widest text plus frame and scroll bar, so the open list
    // shows whole texts while the closed box stays narrow.
    view->setMinimumWidth(view->sizeHintForColumn(0) + 2 * view->frameWidth() +
                          view->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
  }
  // With five entries, Von selects index 0 and Bis index 4; with none, both become -1, which PSHOK
  // reports as nothing chosen.
  CMBVON->setCurrentIndex(entries_.empty() ? -1 : 0);
  CMBBIS->setCurrentIndex(static_cast<int>(entries_.size()) - 1);
}

void DLGUMSATZ::LISTBOXSELECT() {
  if (loading_) return;
  SLEVONDATUM->setDateValue(logic::salesYearStart(year()));
  SLEBISDATUM->setDateValue(logic::salesYearEnd(year()));
  // Lists for other ranges do not depend on the year, so only order ranges are read again.
  if (salesMode_ && salesMode_->range == logic::SalesRange::kOrder) fillLists();
}

void DLGUMSATZ::PSHOK() {
  if (loading_) return;
  const std::string title(logic::kSalesTitle);
  const bool fromChosen = CMBVON->currentIndex() >= 0, toChosen = CMBBIS->currentIndex() >= 0;
  const auto problem =
      logic::checkSalesInput(year(), SLEVONDATUM->dateValue(), SLEBISDATUM->dateValue(), fromChosen, toChosen);
  if (problem != logic::SalesInputProblem::kNone) {
    messages_.error(logic::salesInputMessage(problem), title);
    // The date in the wrong year takes the focus: for year 2023, a from date of 15.03.2022 focuses
    // the from edit, while a from date of 01.01.2023 with a to date of 05.01.2024 focuses the to
    // edit.
    if (problem == logic::SalesInputProblem::kPeriodOutsideYear) {
      const bool fromWrong =
          SLEVONDATUM->dateValue().empty() || std::to_string(SLEVONDATUM->dateValue().year()) != year();
      (fromWrong ? SLEVONDATUM : SLEBISDATUM)->setFocus();
    } else if (!fromChosen || !toChosen) {
      (fromChosen ? CMBBIS : CMBVON)->setFocus();
    } else {
      CMBJAHR->setFocus();  // no year to choose: no sales table at all
    }
    return;
  }

  dbf::Status indexStatus;
  const auto tables = logic::salesReportTables(ctx_, year(), &indexStatus);
  if (salesMode_->exportFile) {
    exports::SalesFileOptions o;
    o.year = year();
    o.from = SLEVONDATUM->dateValue();
    o.to = SLEBISDATUM->dateValue();
    // The chosen entries' values are passed as the first and last order numbers.
    o.fromOrder = static_cast<uint32_t>(entry(CMBVON).value);
    o.toOrder = static_cast<uint32_t>(entry(CMBBIS).value);
    toolkit::BusyCursor busy;
    auto r = exports::writeSalesFile(ctx_, o);
    if (!r.ok()) {
      // The status text follows on a new line after the fixed message.
      messages_.error("Die Datei UMSAETZE.DAT konnte nicht erstellt werden.\n" + r.status().toString(), "Umsatzexport");
      return;
    }
    messages_.information("Die Datei wurde als UMSAETZE.DAT erstellt", "Umsatzexport");
    // Returns without building a report; like a printed list, the dialog stays open.
    return;
  }

  // An injected factory takes precedence, so tests can record the output; otherwise a default
  // RpReport is created.
  std::unique_ptr<report::RpReport> rpt = reports_ ? reports_() : std::make_unique<report::RpReport>();
  const logic::SalesListRequest request{
      salesMode_, year(), SLEVONDATUM->dateValue(), SLEBISDATUM->dateValue(), entry(CMBVON), entry(CMBBIS), company_};
  const auto r = logic::printSalesList(*rpt, ctx_, static_cast<QWidget*>(this), request, tables);
  // Only a failed output produces a message here; every other outcome stays silent and the dialog
  // stays open.
  if (r.outcome == logic::SalesListResult::Outcome::kOutputFailed) {
    messages_.error("Die Liste konnte nicht ausgegeben werden.\n" + r.status.toString(), title);
  }
}

void DLGUMSATZ::PSHCANCEL() { reject(); }

}  // namespace zentor::ui::reports
