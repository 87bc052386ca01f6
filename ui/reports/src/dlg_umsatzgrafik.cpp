/*
 * Builds the modal sales overview: a year list with a from and to date, a net or gross choice, and
 * four tabs that each hold a chart beside its table of figures. DLGUMSATZGRAFIK_FORM only creates
 * and lays out the widgets, and DLGUMSATZGRAFIK connects them. SETUP fills the year list and shows
 * the last year. PSHANZEIGEN checks the inputs, computes the overview and keeps it in overview_,
 * then draw fills all four tabs from it. Printing and saving as PDF or PNG first compute the
 * overview if none is kept, then build a report document from it; the PNG holds only the visible
 * tab.
 */
#include "ui/reports/dlg_umsatzgrafik.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "logic/sales_lists.h"
#include "report/qt/chart.h"
#include "report/qt/qtrender.h"
#include "toolkit/busy_cursor.h"
#include "toolkit/dialog_units.h"
#include "ui/shell/app_icon.h"

namespace zentor::ui::reports {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Position i in these two arrays, charts[i], figures[i] and logic::kSalesChartKinds[i] all
// describe the same tab, so the four must stay in one order.
const char* const kTabTexts[] = {"&Monate", "&Artikelgruppen", "&Kundengruppen", "Kunde&n"};
const char* const kChartNames[] = {"GRAFIKMONATE", "GRAFIKAGR", "GRAFIKKGR", "GRAFIKKUNDEN"};

// Rebuilds the table from scratch. clear drops the old items and header labels, and the sizes then
// come from the heading and the row count. The last row is taken as the sum row and set in bold; a
// table with no rows has no sum row.
void fillTable(QTableWidget* table, const logic::FigureTable& t) {
  table->clear();
  table->setColumnCount(static_cast<int>(t.heading.size()));
  table->setRowCount(static_cast<int>(t.rows.size()));
  QStringList heading;
  for (const auto& h : t.heading) heading << qs(h);
  table->setHorizontalHeaderLabels(heading);
  for (size_t r = 0; r < t.rows.size(); ++r) {
    // True only for the last row. For example, with 5 rows only index 4 is bold.
    const bool sum = r + 1 == t.rows.size();
    for (size_t c = 0; c < t.rows[r].size(); ++c) {
      auto* item = new QTableWidgetItem(qs(t.rows[r][c]));
      // rightAligned is indexed by column, so it needs an entry for every column that any row
      // uses.
      item->setTextAlignment((t.rightAligned[c] ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
      if (sum) {
        QFont f = item->font();
        f.setBold(true);
        item->setFont(f);
      }
      table->setItem(static_cast<int>(r), static_cast<int>(c), item);
    }
  }
  // Runs after every item is set, so the widths fit the final texts.
  table->resizeColumnsToContents();
}

}  // namespace

DLGUMSATZGRAFIK_FORM::DLGUMSATZGRAFIK_FORM(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("DLGUMSATZGRAFIK"));
  setWindowTitle(QStringLiteral("Lumo-Zentor: Umsatzübersicht"));
  setWindowIcon(ui::shell::APPICON());
  setFont(toolkit::layoutFont(10));
  setSizeGripEnabled(true);

  CMBJAHR = new toolkit::DropDownList(QStringLiteral("CMBJAHR"), this);
  SLEVONDATUM = new toolkit::DateEdit(QStringLiteral("SLEVONDATUM"), this);
  SLEBISDATUM = new toolkit::DateEdit(QStringLiteral("SLEBISDATUM"), this);
  RDBNETTO = new QRadioButton(QStringLiteral("n&etto"), this);
  RDBNETTO->setObjectName(QStringLiteral("RDBNETTO"));
  // Net is checked at the start, so a request asks for net amounts until brutto is chosen.
  RDBNETTO->setChecked(true);
  RDBBRUTTO = new QRadioButton(QStringLiteral("b&rutto"), this);
  RDBBRUTTO->setObjectName(QStringLiteral("RDBBRUTTO"));
  pshAnzeigen = new QPushButton(QStringLiteral("An&zeigen"), this);
  pshAnzeigen->setObjectName(QStringLiteral("PSHANZEIGEN"));
  // As the default button, Enter runs the display; the other buttons below are kept from taking
  // that role when they get the focus.
  pshAnzeigen->setDefault(true);

  const QFontMetrics fm(font());
  for (auto* date : {SLEVONDATUM, SLEBISDATUM}) {
    // Both date fields get the width of a sample date text in the dialog's font, plus 16 pixels
    // for the frame.
    date->setFixedWidth(fm.horizontalAdvance(QStringLiteral("00.00.00000")) + 16);
  }
  CMBJAHR->setMinimumContentsLength(6);

  auto* choices = new QHBoxLayout;
  // The label's buddy makes its & mnemonic move the focus to the widget. Every pair is followed by
  // a gap of 6 horizontal dialog units.
  const auto addLabeled = [&](const QString& text, QWidget* w) {
    auto* l = new QLabel(text, this);
    l->setBuddy(w);
    choices->addWidget(l);
    choices->addWidget(w);
    choices->addSpacing(toolkit::dialogUnitsX(fm, 6));
  };
  addLabeled(QStringLiteral("&Jahr:"), CMBJAHR);
  addLabeled(QStringLiteral("&von Datum:"), SLEVONDATUM);
  addLabeled(QStringLiteral("b&is Datum:"), SLEBISDATUM);
  choices->addWidget(RDBNETTO);
  choices->addWidget(RDBBRUTTO);
  choices->addSpacing(toolkit::dialogUnitsX(fm, 6));
  choices->addWidget(pshAnzeigen);
  choices->addStretch(1);

  TABGRAFIK = new QTabWidget(this);
  TABGRAFIK->setObjectName(QStringLiteral("TABGRAFIK"));
  for (size_t i = 0; i < 4; ++i) {
    auto* page = new QSplitter(Qt::Horizontal, TABGRAFIK);
    // Created with an empty Chart; draw puts in the real chart once an overview exists.
    charts[i] = report::qt::makeChartView(report::Chart{}, page);
    charts[i]->setObjectName(QString::fromLatin1(kChartNames[i]));
    charts[i]->setMinimumSize(420, 300);
    figures[i] = new QTableWidget(page);
    figures[i]->setObjectName(QStringLiteral("TBLZAHLEN%1").arg(i + 1));
    figures[i]->setEditTriggers(QAbstractItemView::NoEditTriggers);
    figures[i]->verticalHeader()->setVisible(false);
    figures[i]->verticalHeader()->setDefaultSectionSize(fm.height() + 6);
    // The customers' figures whole: number, a long name, the amount and the share.
    figures[i]->setMinimumWidth(fm.horizontalAdvance(QLatin1Char('0')) * 52);
    page->addWidget(charts[i]);
    page->addWidget(figures[i]);
    // The chart gets three parts of the spare width and the table two; neither side can be dragged
    // down to nothing.
    page->setStretchFactor(0, 3);
    page->setStretchFactor(1, 2);
    page->setChildrenCollapsible(false);
    TABGRAFIK->addTab(page, QString::fromUtf8(kTabTexts[i]));
  }

  pshDrucken = new QPushButton(QStringLiteral("&Drucken..."), this);
  pshDrucken->setObjectName(QStringLiteral("PSHDRUCKEN"));
  pshPdf = new QPushButton(QStringLiteral("Als &PDF speichern..."), this);
  pshPdf->setObjectName(QStringLiteral("PSHPDF"));
  pshPng = new QPushButton(QStringLiteral("Als PN&G speichern..."), this);
  pshPng->setObjectName(QStringLiteral("PSHPNG"));
  pshClose = new QPushButton(QStringLiteral("&Schließen"), this);
  pshClose->setObjectName(QStringLiteral("PSHCLOSE"));
  for (auto* b : {pshDrucken, pshPdf, pshPng, pshClose}) b->setAutoDefault(false);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(pshDrucken);
  buttons->addWidget(pshPdf);
  buttons->addWidget(pshPng);
  buttons->addStretch(1);
  buttons->addWidget(pshClose);

  auto* outer = new QVBoxLayout(this);
  outer->addLayout(choices);
  outer->addWidget(TABGRAFIK, 1);
  outer->addLayout(buttons);
  // Fits a small office screen (1024 x 768) with the task bar.
  resize(980, 640);
}

// output_ may be null, in which case PSHDRUCKEN uses report::defaultOutput().
DLGUMSATZGRAFIK::DLGUMSATZGRAFIK(const logic::Context& ctx, base::MessageService& messages, std::string company,
                                 QWidget* parent, report::Output* output)
    : DLGUMSATZGRAFIK_FORM(parent), ctx_(ctx), messages_(messages), company_(std::move(company)), output_(output) {
  setModal(true);
  connect(pshAnzeigen, &QPushButton::clicked, this, [this] { PSHANZEIGEN(); });
  connect(pshDrucken, &QPushButton::clicked, this, [this] { PSHDRUCKEN(); });
  connect(pshPdf, &QPushButton::clicked, this, [this] { PSHPDF(); });
  connect(pshPng, &QPushButton::clicked, this, [this] { PSHPNG(); });
  connect(pshClose, &QPushButton::clicked, this, [this] { reject(); });
  // A new year resets both dates to that year's start and end and redraws at once. SETUP blocks
  // this signal while it fills the list.
  connect(CMBJAHR, &QComboBox::currentIndexChanged, this, [this] {
    SLEVONDATUM->setDateValue(logic::salesYearStart(year()));
    SLEBISDATUM->setDateValue(logic::salesYearEnd(year()));
    PSHANZEIGEN();
  });
  for (auto* r : {RDBNETTO, RDBBRUTTO}) {
    connect(r, &QRadioButton::toggled, this, [this](bool on) {
      // toggled fires for the button switched off as well as the one switched on; checking on
      // keeps it to one redraw. Nothing happens before a first overview has been shown.
      if (on && overview_) PSHANZEIGEN();
    });
  }
}

// Empty when the year list holds no entries.
std::string DLGUMSATZGRAFIK::year() const { return CMBJAHR->currentText().toStdString(); }

void DLGUMSATZGRAFIK::SETUP() {
  {
    // The blocker keeps clear, addEntry and setCurrentIndex from firing the year handler, which
    // would compute an overview for each entry. The block ends with this inner scope.
    const QSignalBlocker block(CMBJAHR);
    CMBJAHR->clear();
    std::vector<std::string> years = logic::salesYears(ctx_);
    std::sort(years.begin(), years.end());  // the directory lists them in any order
    for (const std::string& y : years) CMBJAHR->addEntry(qs(y), qs(y));
    // After the sort this is the highest year. With no years the index is -1, which means no
    // selection.
    CMBJAHR->setCurrentIndex(CMBJAHR->count() - 1);
  }
  SLEVONDATUM->setDateValue(logic::salesYearStart(year()));
  SLEBISDATUM->setDateValue(logic::salesYearEnd(year()));
  // Without years the display is skipped, so opening the dialog shows no error.
  if (CMBJAHR->count() > 0) PSHANZEIGEN();
}

// Returns true only when a new overview has been stored and drawn. The print and save paths stop
// when it returns false.
bool DLGUMSATZGRAFIK::PSHANZEIGEN() {
  const std::string title(kSalesChartWindowTitle);
  if (CMBJAHR->count() == 0) {
    messages_.error("Es gibt noch keine Umsätze: erst eine endgültig gedruckte Rechnung bucht welche.", title);
    return false;
  }
  const dbf::Date from = SLEVONDATUM->dateValue(), to = SLEBISDATUM->dateValue();
  const auto problem = logic::checkSalesInput(year(), from, to, true, true);
  if (problem != logic::SalesInputProblem::kNone) {
    messages_.error(logic::salesInputMessage(problem), title);
    (from.empty() || std::to_string(from.year()) != year() ? SLEVONDATUM : SLEBISDATUM)->setFocus();
    return false;
  }
  // Checked after checkSalesInput, for a period inside the year that runs backwards, such as
  // 10.05. to 02.05.
  if (to < from) {
    messages_.error("Das Ende des Zeitraums liegt vor seinem Anfang.", title);
    SLEBISDATUM->setFocus();
    return false;
  }
  // The busy cursor lasts until the function returns, so it also covers the drawing.
  toolkit::BusyCursor busy;
  const logic::SalesChartRequest request{
      year(), from, to, RDBBRUTTO->isChecked() ? logic::SalesAmount::kGross : logic::SalesAmount::kNet};
  auto o = logic::computeSalesOverview(ctx_, request);
  // On failure overview_ keeps the previous result, and the tabs keep showing it.
  if (!o.ok()) {
    messages_.error("Die Umsätze können nicht gelesen werden.\n" + o.status().toString(), title);
    return false;
  }
  overview_ = std::move(o.value());
  draw(*overview_);
  return true;
}

void DLGUMSATZGRAFIK::draw(const logic::SalesOverview& o) {
  for (size_t i = 0; i < 4; ++i) {
    const logic::SalesChartKind kind = logic::kSalesChartKinds[i];
    report::qt::setChartViewChart(charts[i], *logic::salesChart(o, kind));
    fillTable(figures[i], logic::salesChartFigures(o, kind));
  }
}

// Needs overview_ to be set; every caller computes it first. With currentOnly the chart kind of
// the visible tab is used, and an index of -1 (no tab) is clamped to 0.
report::Document DLGUMSATZGRAFIK::document(bool currentOnly) const {
  std::vector<logic::SalesChartKind> kinds;
  if (currentOnly) {
    kinds.push_back(logic::kSalesChartKinds[static_cast<size_t>(std::max(TABGRAFIK->currentIndex(), 0))]);
  } else {
    kinds.assign(std::begin(logic::kSalesChartKinds), std::end(logic::kSalesChartKinds));
  }
  return logic::salesChartDocument(*overview_, kinds, company_);
}

void DLGUMSATZGRAFIK::PSHDRUCKEN() {
  // Prints all four charts, not only the visible tab.
  if (!overview_ && !PSHANZEIGEN()) return;
  report::Output& out = output_ != nullptr ? *output_ : report::defaultOutput();
  const report::OutputTexts texts{"UMSGRAFIK", "UMSGRAFIK.PRN", std::string(kSalesChartWindowTitle),
                                  "Bericht in Bearbeitung..."};
  if (auto s = out.preview(static_cast<QWidget*>(this), document(false), texts); !s.ok()) {
    messages_.error("Die Übersicht konnte nicht ausgegeben werden.\n" + s.toString(),
                    std::string(kSalesChartWindowTitle));
  }
}

bool DLGUMSATZGRAFIK::savePdf(const std::string& path) {
  if (!overview_ && !PSHANZEIGEN()) return false;
  toolkit::BusyCursor busy;
  if (auto s = report::qt::writePdf(document(false), path, std::string(kSalesChartWindowTitle)); !s.ok()) {
    messages_.error("Die Datei " + path + " konnte nicht geschrieben werden.\n" + s.toString(),
                    std::string(kSalesChartWindowTitle));
    return false;
  }
  return true;
}

bool DLGUMSATZGRAFIK::savePng(const std::string& path) {
  if (!overview_ && !PSHANZEIGEN()) return false;
  toolkit::BusyCursor busy;
  // The document holds only the visible tab's kind, and page 0 of it is written as the image.
  if (auto s = report::qt::writePngPage(document(true), 0, path); !s.ok()) {
    messages_.error("Die Datei " + path + " konnte nicht geschrieben werden.\n" + s.toString(),
                    std::string(kSalesChartWindowTitle));
    return false;
  }
  return true;
}

void DLGUMSATZGRAFIK::PSHPDF() {
  // The suggested file name carries the chosen year.
  const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Umsatzübersicht als PDF speichern"),
                                                    QStringLiteral("Umsatzuebersicht-%1.pdf").arg(qs(year())),
                                                    QStringLiteral("PDF-Dateien (*.pdf)"));
  // An empty name means the file dialog was cancelled, and nothing is written.
  if (!file.isEmpty()) savePdf(file.toStdString());
}

void DLGUMSATZGRAFIK::PSHPNG() {
  const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Grafik als PNG speichern"),
                                                    QStringLiteral("Umsatzuebersicht-%1.png").arg(qs(year())),
                                                    QStringLiteral("PNG-Bilder (*.png)"));
  if (!file.isEmpty()) savePng(file.toStdString());
}

}  // namespace zentor::ui::reports
