/*
 * Shows one customer's sales postings for a chosen year, read only, with a chart of that
 * customer's last 24 months. The constructor strips the new, edit and delete commands. POSTINIT
 * fills the year list, opens the newest year through SERVEROPEN and sizes the window. SETUP then
 * limits the list to one customer and redraws the chart. A year chosen by the user reopens the
 * table and applies the same customer again. ums_ holds the open year table, art_ the article
 * table used for the article column, and kndnr_ the customer last set.
 */
#include "ui/masterdata/dta_umsatz.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>

#include "data/functions.h"
#include "dbf/expr.h"
#include "report/qt/chart.h"
#include "toolkit/dialog_units.h"
#include "ui/shell/app_icon.h"

namespace zentor::ui::masterdata {

namespace {

// The same three ids drive the menu removal in the constructor and the toolbar filter in
// mdiToolBarActions.
const int kRemovedCommands[] = {ui::shell::kCmdNew, ui::shell::kCmdEdit, ui::shell::kCmdDelete};

// Matches on the action's "id" property, not on the pointer.
bool removed(const QAction* a) {
  return std::any_of(std::begin(kRemovedCommands), std::end(kRemovedCommands),
                     [a](int id) { return a->property("id").toInt() == id; });
}

}  // namespace

DTAUMSATZ_FORM::DTAUMSATZ_FORM(const logic::Context& ctx, base::MessageService& messages,
                               ui::shell::STANDARDSHELLWINDOW* shell, QWidget* parent)
    : ui::shell::MYDATAWINDOW(messages, shell, parent), ctx_(ctx) {
  setWindowTitle(QStringLiteral("Lumo-Zentor: Anzeige Kundenumsätze"));
  setWindowIcon(ui::shell::APPICON());
  setFont(toolkit::layoutFont(10));
  auto* label = new QLabel(QStringLiteral("Jahr:"), this);
  label->setProperty("id", 100);
  CMBJAHR = new toolkit::DropDownList(QStringLiteral("CMBJAHR"), this);
  CMBJAHR->setProperty("id", 101);
  label->setBuddy(CMBJAHR);
  DLVUMS = new ui::shell::MYDATALISTVIEW(QStringLiteral("DLVUMS"), this);
  DLVUMS->setProperty("id", 102);
  DLVUMS->horizontalHeader()->setStretchLastSection(true);
  TXTGRAFIK = new QLabel(this);
  TXTGRAFIK->setObjectName(QStringLiteral("TXTGRAFIK"));
  GRAFIKUMSATZ = report::qt::makeChartView(report::Chart{}, this);
  GRAFIKUMSATZ->setObjectName(QStringLiteral("GRAFIKUMSATZ"));
  GRAFIKUMSATZ->setMinimumHeight(260);

  auto* outer = new QVBoxLayout(this);
  auto* yearRow = new QHBoxLayout;
  yearRow->addWidget(label);
  yearRow->addWidget(CMBJAHR);
  yearRow->addStretch(1);
  outer->addLayout(yearRow);
  auto* split = new QSplitter(Qt::Vertical, this);
  split->addWidget(DLVUMS);
  auto* chartBox = new QWidget(split);
  auto* chartLayout = new QVBoxLayout(chartBox);
  chartLayout->setContentsMargins(0, 0, 0, 0);
  chartLayout->addWidget(TXTGRAFIK);
  chartLayout->addWidget(GRAFIKUMSATZ, 1);
  split->addWidget(chartBox);
  split->setChildrenCollapsible(false);
  split->setStretchFactor(0, 1);
  split->setStretchFactor(1, 1);
  outer->addWidget(split, 1);
}

DTAUMSATZ::DTAUMSATZ(const logic::Context& ctx, base::MessageService& messages, ui::shell::STANDARDSHELLWINDOW* shell,
                     QWidget* parent)
    : DTAUMSATZ_FORM(ctx, messages, shell, parent) {
  art_ = std::make_unique<data::DBART>(ctx_.env);
  // Without the order the article texts stay empty; the postings themselves still show.
  if (art_->ok()) art_->table().selectTag("ARTNR").ignoreError();
  // The view only shows: its menu and keys offer no way to create, change or delete a posting.
  for (int id : kRemovedCommands) {
    QAction* a = command(id);
    for (QMenu* m : mdiMenus()) {
      const QList<QAction*> items = m->actions();
      const qsizetype at = items.indexOf(a);
      if (at < 0) continue;
      // The separator that opened the group goes with it.
      if (at > 0 && items[at - 1]->isSeparator()) m->removeAction(items[at - 1]);
      m->removeAction(a);
    }
    // Taking the action off the widget and disabling it also stops its shortcut from firing.
    removeAction(a);
    a->setEnabled(false);
  }
  // activated fires only on a user's choice, so setting the index in POSTINIT opens no table
  // through this path.
  connect(CMBJAHR, &QComboBox::activated, this, [this](int) { LISTBOXSELECT(); });
  connectBrowseControls(DLVUMS);
}

// Closes both tables, errors ignored.
DTAUMSATZ::~DTAUMSATZ() { closeTable(); }

void DTAUMSATZ::POSTINIT() {
  std::vector<std::string> years = data::GETUMSARR(ctx_.env);
  // A plain string sort, which for four-digit years is chronological, so the newest year comes
  // last.
  std::sort(years.begin(), years.end());
  std::vector<std::pair<QString, QVariant>> entries;
  for (const std::string& y : years) entries.emplace_back(QString::fromStdString(y), QString::fromStdString(y));
  CMBJAHR->setEntries(entries);
  // Selects the newest year; with no years the index is -1, the text stays empty and SERVEROPEN
  // falls back to the current year.
  CMBJAHR->setCurrentIndex(CMBJAHR->count() - 1);
  DOINIT();
  DLVUMS->addColumn({.field = "DATUM", .caption = QStringLiteral("Datum"), .widthChars = 7});
  DLVUMS->addColumn({.field = "ARTNR",
                     .caption = QStringLiteral("Artikel"),
                     .widthChars = 14,
                     .value = [this](const dbf::Table& row) { return articleText(row); }});
  DLVUMS->addColumn(
      {.field = "MENGE", .caption = QStringLiteral("Menge"), .widthChars = 5, .alignment = Qt::AlignRight});
  DLVUMS->addColumn(
      {.field = "UMSNTO", .caption = QStringLiteral("Ums Nto"), .widthChars = 7, .alignment = Qt::AlignRight});
  DLVUMS->addColumn({.field = "MWST", .caption = QStringLiteral("%"), .widthChars = 3, .alignment = Qt::AlignRight});
  DLVUMS->addColumn({.field = "AUFTRAG", .caption = QStringLiteral("Auftrag"), .widthChars = 7});
  DLVUMS->addColumn({.field = "TYPNR", .caption = QStringLiteral("Re/GuNr"), .widthChars = 7});
  // Opens the table only after the columns exist, so the list builds them on attach.
  SERVEROPEN(CMBJAHR->currentText());
  // Wide enough for every column, and the MDI frame with it.
  DLVUMS->setMinimumWidth(DLVUMS->sizeHint().width());
  // Activating the layout first makes sizeHint reflect the widened list.
  if (layout()) layout()->activate();
  // At least 300 dialog units high and no smaller than the contents.
  const QSize want = toolkit::dialogUnitsToPixels(fontMetrics(), 0, 300).expandedTo(sizeHint());
  // The sub-window gets the same size plus its frame, taken as the difference between its size and
  // the form's.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) sub->resize(want + (sub->size() - size()));
  resize(want);
  DLVUMS->setFocus();
  registerWithShell();
}

void DTAUMSATZ::SERVEROPEN(const QString& year) {
  // An empty year text means the year of the context's today.
  const std::string y = year.isEmpty() ? std::to_string(ctx_.today().year()) : year.toStdString();
  auto next = std::make_unique<data::DBUMS>(ctx_.env, true, false, nullptr, 0, y);
  dbf::Status s = next->status();
  // The customer tag must be set before SETUP can scope by customer number; goTop runs only if
  // selecting the tag succeeded.
  if (next->ok()) {
    s = next->table().selectTag("KNDNR");
    if (s.ok()) s = next->table().goTop();
  }
  // A failure is reported but the switch still happens; a table that is not ok is attached as
  // null, leaving the list empty.
  if (!s.ok()) messages().error("Die Tabelle kann nicht gelesen oder geschrieben werden:\n" + s.toString());
  // The table shown so far is not needed again: a change back to its year opens it anew.
  std::unique_ptr<data::DBUMS> previous = std::move(ums_);
  // The old table is closed only after the list and form point at the new one, so no view holds a
  // closed table.
  ums_ = std::move(next);
  dbf::Table* t = ums_->ok() ? &ums_->table() : nullptr;
  attachTable(t);
  DLVUMS->attachTable(t);
  // Attaching resets the column widths, so the value columns are widened again here.
  fitValueColumns();
  if (previous) previous->close().ignoreError();  // only read
}

void DTAUMSATZ::SETUP(uint32_t kndnr) {
  // Stored even when no table is open, so LISTBOXSELECT can apply it to the next year's table.
  kndnr_ = kndnr;
  if (!ums_ || !ums_->ok()) return;
  dbf::Table& t = ums_->table();
  // The customer number as five-character text, right aligned; a scope from that key to itself
  // keeps only that customer's postings.
  const std::string key = dbf::dbaseStr(kndnr, 5);
  dbf::Status s = t.setScope(key, key);
  if (s.ok()) s = t.goTop();
  if (!s.ok()) messages().error("Die Tabelle kann nicht gelesen oder geschrieben werden:\n" + s.toString());
  DLVUMS->refresh();
  // The chart does not depend on the chosen year: it always reaches back from today.
  drawChart();
}

// The chart follows every move in the customer list, so a failure shows in its caption, not in
// a box a move.
void DTAUMSATZ::drawChart() {
  months_.clear();
  QString caption = QStringLiteral("Umsatz netto der letzten 24 Monate");
  // Customer 0 means none chosen: months_ stays empty and the plain caption remains.
  if (kndnr_ != 0) {
    auto r = logic::customerMonths(ctx_, kndnr_, ctx_.today());
    if (r.ok()) {
      months_ = std::move(r.value());
      int64_t sum = 0;
      // The total is added in cents as a 64-bit integer, so no rounding builds up across months.
      for (const auto& m : months_) sum += m.cents;
      caption += QStringLiteral(": zusammen %1").arg(QString::fromStdString(logic::formatCents(sum)));
    } else {
      // On a read failure the caption shows the error and months_ stays empty, so the chart below
      // is drawn without data.
      caption = QStringLiteral("Die Umsätze können nicht gelesen werden: %1")
                    .arg(QString::fromStdString(r.status().toString()));
    }
  }
  TXTGRAFIK->setText(caption);
  report::qt::setChartViewChart(GRAFIKUMSATZ, *logic::monthHistoryChart(months_, false));
}

void DTAUMSATZ::LISTBOXSELECT() {
  SERVEROPEN(CMBJAHR->currentText());
  // A freshly opened table carries no scope, so the stored customer is applied again.
  SETUP(kndnr_);
  DLVUMS->setFocus();
}

void DTAUMSATZ::CLOSE() {
  // The tables close before the base window's CLOSE runs.
  closeTable();
  MYDATAWINDOW::CLOSE();
}

void DTAUMSATZ::closeTable() {
  if (art_) art_->close().ignoreError();  // only read
  if (ums_) ums_->close().ignoreError();
}

QList<QAction*> DTAUMSATZ::mdiToolBarActions() const {
  QList<QAction*> out;
  // Null entries in the base list are separators.
  for (QAction* a : MYDATAWINDOW::mdiToolBarActions()) {
    if (a && removed(a)) continue;
    // One separator between groups, none left where a whole group went.
    if (!a && (out.isEmpty() || !out.back())) continue;
    out.push_back(a);
  }
  return out;
}

// The columns of dates and numbers take their longest value whole; only the article text may be
// cut. The list sets its columns anew whenever it gets a table, so this follows each of those.
void DTAUMSATZ::fitValueColumns() {
  // Pairs of column index and widest expected text; column 1, the article text, is left out.
  const std::pair<int, const char*> widest[] = {{0, "00.00.0000"}, {2, "-9999,9"},  {3, "-999999,99"},
                                                {4, "99"},         {5, "99999999"}, {6, "99999999"}};
  const QFontMetrics fm = DLVUMS->fontMetrics();
  // Room of one digit plus 8 pixels on top of each text's width.
  const int air = fm.horizontalAdvance(QLatin1Char('0')) + 8;
  for (auto [column, text] : widest) {
    const int want = fm.horizontalAdvance(QString::fromLatin1(text)) + air;
    // Columns are only widened, never narrowed.
    if (DLVUMS->columnWidth(column) < want) DLVUMS->setColumnWidth(column, want);
  }
  DLVUMS->updateGeometry();
}

QString DTAUMSATZ::articleText(const dbf::Table& row) {
  if (!art_ || !art_->ok()) return {};
  dbf::Table& art = art_->table();
  // An exact seek on the five-character article number, using the ARTNR order set in the
  // constructor; no table, a failed seek or no match gives an empty cell.
  if (!art.seek(dbf::dbaseStr(row.getNumber("ARTNR"), 5), false).ok() || !art.found()) return {};
  QString text = QString::fromStdString(art.getString("TXT"));
  while (text.endsWith(QLatin1Char(' '))) text.chop(1);
  return text;
}

}  // namespace zentor::ui::masterdata
