#include "ui/orders/tabako.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>
#include <algorithm>

#include "base/format.h"
#include "dbf/expr.h"
#include "logic/einvoice_data.h"
#include "logic/krs.h"
#include "logic/mail_log.h"
#include "logic/money.h"
#include "logic/open_items.h"
#include "logic/print.h"
#include "logic/rules.h"
#include "logic/texts.h"
#include "os/inifile.h"
#include "report/qt/pdf_maker.h"
#include "ui/orders/dlgkndauswahl.h"

namespace zentor::ui::orders {

using Kind = toolkit::SingleLineEdit::Kind;

namespace {

const char* const kOpenOrders = "!Deleted() .AND. TYPNR = 0";
const char* const kAllOrders = "!Deleted()";

// AUFTRAG is N(8,0).
constexpr uint32_t kHighestOrder = 99999999;

// The columns whose heading chooses the order, with their caption and search label.
struct SortColumn {
  const char* field;
  const char* caption;
  const char* searchLabel;
};
const SortColumn kSortColumns[] = {
    {"AUFTRAG", "Auftrag", "Suche Auftrag:"},
    {"TYPNR", "Nr", "Suche Nr:"},
    {"ZUNAME", "Zuname", "Suche Zuname:"},
};

// The value of the number a text begins with ("17", " 17x" -> 17; no digits -> 0), as the
// search reads what is typed.
double leadingNumber(const QString& text) {
  const QString t = text.trimmed();
  int end = 0;
  if (end < t.size() && (t[end] == QLatin1Char('-') || t[end] == QLatin1Char('+'))) ++end;
  while (end < t.size() && t[end].isDigit()) ++end;
  bool ok = false;
  const double n = t.left(end).toDouble(&ok);
  return ok ? n : 0;
}

QString trimmedField(const dbf::Table& t, const char* field) {
  return QString::fromStdString(t.getString(field)).trimmed();
}

// The invoice address comes with CR LF between its lines; the edit breaks lines at LF.
QString editLines(const QString& text) {
  QString s = text;
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return s;
}

// Gives an edit the width of `chars` characters of its font and one of air.
void fitChars(QWidget* edit, int chars) {
  const QFontMetrics fm = edit->fontMetrics();
  // The style's frame and margins: what the hint holds beyond its text.
  const int chrome = std::max(8, edit->sizeHint().width() - 17 * fm.horizontalAdvance(QLatin1Char('x')));
  edit->setFixedWidth(chrome + (chars + 1) * fm.averageCharWidth());
}

}  // namespace

TABAKO_FORM::TABAKO_FORM(const logic::Context& ctx, base::MessageService& messages, const OrderSetup& setup,
                         std::unique_ptr<data::DBAKO> table, QWidget* parent)
    : ui::shell::CodeTableForm(messages, nullptr, table ? std::move(table) : std::make_unique<data::DBAKO>(ctx.env),
                               parent),
      ctx_(ctx),
      setup_(setup) {
  setObjectName(QStringLiteral("TABAKO"));
  READR = new toolkit::MultiLineEdit(QStringLiteral("READR"), this);
  READR->setProperty("id", 101);
  READR->setReadOnly(true);
  LSADR1 = makeEdit(103, QStringLiteral("LSADR1"), Kind::kText, 28);
  LSADR2 = makeEdit(104, QStringLiteral("LSADR2"), Kind::kText, 28);
  LSADR3 = makeEdit(105, QStringLiteral("LSADR3"), Kind::kText, 28);
  LSADR4 = makeEdit(106, QStringLiteral("LSADR4"), Kind::kText, 28);
  TYP = new toolkit::DropDownList(QStringLiteral("TYP"), this);
  TYP->setProperty("id", 108);
  for (const auto& [name, code] : setup_.documentKinds) TYP->addEntry(name, code);
  TXTVERSAND = new QLabel(QStringLiteral("Lieferzeitr.:"), this);
  TXTVERSAND->setObjectName(QStringLiteral("TXTVERSAND"));
  TXTVERSAND->setProperty("id", 109);
  VERSAND = makeEdit(110, QStringLiteral("VERSAND"), Kind::kText, 25);
  TXTBEDURCH = new QLabel(QStringLiteral("Best.durch:"), this);
  TXTBEDURCH->setObjectName(QStringLiteral("TXTBEDURCH"));
  TXTBEDURCH->setProperty("id", 111);
  BEDURCH = makeEdit(112, QStringLiteral("BEDURCH"), Kind::kText, 25);
  BEDATUM = new toolkit::DateEdit(QStringLiteral("BEDATUM"), this);
  BEDATUM->setProperty("id", 114);
  BEDATUM->setMaxLength(10);
  RABATT = makeEdit(116, QStringLiteral("RABATT"), Kind::kNumber, 2, QStringLiteral("99"));
  MWST = makeEdit(118, QStringLiteral("MWST"), Kind::kNumber, 2, QStringLiteral("99"));
  NTOBTO = new toolkit::RadioGroup(QStringLiteral("NTOBTO"), QString(), this);
  NTOBTO->setProperty("id", 119);
  NTOBTO_N = NTOBTO->addButton(QStringLiteral("NTOBTO_N"), QStringLiteral("Netto"), QStringLiteral("N"));
  NTOBTO_N->setProperty("id", 120);
  NTOBTO_B = NTOBTO->addButton(QStringLiteral("NTOBTO_B"), QStringLiteral("Brutto"), QStringLiteral("B"));
  NTOBTO_B->setProperty("id", 121);
  CHKALLE = new toolkit::CheckBox(QStringLiteral("CHKALLE"), QStringLiteral("Alle Aufträge?"), this);
  CHKALLE->setProperty("id", 122);
  SLESUCHE = addSearch(123, QStringLiteral("Suche Auftrag:"), 124, 25);
  TXTSUCHE = searchLabel_;
  TXTSUCHE->setObjectName(QStringLiteral("TXTSUCHE"));
  setList(125, QStringLiteral("DLVAKO"));
  PSHKUNDE = new QPushButton(QStringLiteral("Kunde..."), this);
  PSHKUNDE->setObjectName(QStringLiteral("PSHKUNDE"));
  PSHKUNDE->setProperty("id", 126);
  PSHKUNDE->setAutoDefault(false);
  CHKENDG = new toolkit::CheckBox(QStringLiteral("CHKENDG"), QStringLiteral("Endgültig?"), this);
  CHKENDG->setProperty("id", 127);
  CHKKOMPLETT = new toolkit::CheckBox(QStringLiteral("CHKKOMPLETT"), QStringLiteral("Komplett?"), this);
  CHKKOMPLETT->setProperty("id", 128);
  PSHTYP = new QPushButton(QStringLiteral("Rechnung"), this);
  PSHTYP->setObjectName(QStringLiteral("PSHTYP"));
  PSHTYP->setProperty("id", 129);
  PSHLS = new QPushButton(QStringLiteral("Liefersch"), this);
  PSHLS->setObjectName(QStringLiteral("PSHLS"));
  PSHLS->setProperty("id", 130);
  PSHERECHNUNG = new QPushButton(QStringLiteral("E-Rechnung..."), this);
  PSHERECHNUNG->setObjectName(QStringLiteral("PSHERECHNUNG"));
  PSHERECHNUNG->setProperty("id", 136);
  PSHMAIL = new QPushButton(QStringLiteral("E-&Mail..."), this);
  PSHMAIL->setObjectName(QStringLiteral("PSHMAIL"));
  PSHMAIL->setProperty("id", 138);
  TXTVERSENDET = new QLabel(this);
  TXTVERSENDET->setObjectName(QStringLiteral("TXTVERSENDET"));
  TXTVERSENDET->setWordWrap(true);
  GRPDRUCK = new QGroupBox(QStringLiteral("Ausdruck"), this);
  GRPDRUCK->setObjectName(QStringLiteral("GRPDRUCK"));
  GRPDRUCK->setProperty("id", 131);
  addButtons(132, 133, QStringLiteral("&Abbrechen"));
  PSHCOPY = new QPushButton(QStringLiteral("&Kopieren"), this);
  PSHCOPY->setObjectName(QStringLiteral("PSHCOPY"));
  PSHCOPY->setProperty("id", 134);
  PSHCOPY->setAutoDefault(false);
  FIBU_DONE = new toolkit::CheckBox(QStringLiteral("FIBU_DONE"), QStringLiteral("In Fibu?"), this);
  FIBU_DONE->setProperty("id", 135);
  FIBU_DONE->setEnabled(false);
  GRPSUMME = new OrderTotalsBox(ctx, this);
  TXTRENR = new QLabel(QStringLiteral("Zu Rechnung:"), this);
  TXTRENR->setObjectName(QStringLiteral("TXTRENR"));
  CMBRENR = new toolkit::DropDownList(QStringLiteral("CMBRENR"), this);
  CMBRENR->setProperty("id", 137);
  TXTRENR->setBuddy(CMBRENR);
  CMBRENR->setEnabled(false);
  TXTSTEUERFALL = new QLabel(QStringLiteral("0 %-Fall:"), this);
  TXTSTEUERFALL->setObjectName(QStringLiteral("TXTSTEUERFALL"));
  CMBSTEUERFALL = new toolkit::DropDownList(QStringLiteral("CMBSTEUERFALL"), this);
  CMBSTEUERFALL->setProperty("id", 138);
  TXTSTEUERFALL->setBuddy(CMBSTEUERFALL);
  {
    std::vector<std::pair<QString, QVariant>> cases;
    for (logic::ZeroRateCase c :
         {logic::ZeroRateCase::kAuto, logic::ZeroRateCase::kExempt, logic::ZeroRateCase::kIntraCommunity,
          logic::ZeroRateCase::kExport, logic::ZeroRateCase::kReverseCharge}) {
      const std::string_view caption =
          c == logic::ZeroRateCase::kAuto ? std::string_view("(wie beim Kunden)") : logic::zeroRateCaption(c);
      cases.emplace_back(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())),
                         QVariant(QString::fromUtf8(logic::zeroRateCode(c).data(),
                                                    static_cast<qsizetype>(logic::zeroRateCode(c).size()))));
    }
    CMBSTEUERFALL->setEntries(cases);
  }
  CMBSTEUERFALL->setEnabled(false);
  TXTOFFEN = new QLabel(this);
  TXTOFFEN->setObjectName(QStringLiteral("TXTOFFEN"));
  for (QPushButton* b : {PSHTYP, PSHLS, PSHERECHNUNG, PSHMAIL, pshCancel_}) b->setAutoDefault(false);
  // A print button that comes and goes with the order keeps its place, so nothing jumps.
  for (QWidget* w : {static_cast<QWidget*>(CHKENDG), static_cast<QWidget*>(PSHTYP), static_cast<QWidget*>(PSHLS),
                     static_cast<QWidget*>(PSHERECHNUNG), static_cast<QWidget*>(PSHMAIL)}) {
    QSizePolicy p = w->sizePolicy();
    p.setRetainSizeWhenHidden(true);
    w->setSizePolicy(p);
  }

  // The controls bound to the order's fields, in their order on the form.
  inputs_ = {LSADR1, LSADR2, LSADR3, LSADR4, TYP, VERSAND, BEDURCH, BEDATUM, RABATT, MWST};
  displays_ = {FIBU_DONE};
  tag_ = "AUFTRAG";
  layOut();
}

void TABAKO_FORM::layOut() {
  auto label = [this](int id, const QString& text, QWidget* buddy) {
    auto* l = new QLabel(text, this);
    l->setProperty("id", id);
    l->setBuddy(buddy);
    return l;
  };
  for (QLineEdit* e : {LSADR1, LSADR2, LSADR3, LSADR4}) fitChars(e, 28);
  fitChars(VERSAND, 25);
  fitChars(BEDURCH, 25);
  fitChars(BEDATUM, 10);
  fitChars(RABATT, 2);
  fitChars(MWST, 2);
  READR->setFixedWidth(LSADR1->width());
  // Six lines of the address, each as high as the edit lays it out (the font's height and its
  // leading), inside the document's margins and the frame.
  const QFontMetrics fm = READR->fontMetrics();
  const QMargins margins = READR->contentsMargins();
  READR->setFixedHeight(6 * std::max(fm.lineSpacing(), fm.height() + fm.leading() + 1) + margins.top() +
                        margins.bottom() + static_cast<int>(2 * READR->document()->documentMargin()) +
                        2 * READR->frameWidth());
  READR->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  READR->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  READR->setLineWrapMode(QPlainTextEdit::NoWrap);
  TXTVERSAND->setBuddy(VERSAND);
  TXTBEDURCH->setBuddy(BEDURCH);
  if (auto* box = qobject_cast<QBoxLayout*>(NTOBTO->layout())) box->setDirection(QBoxLayout::LeftToRight);
  NTOBTO->setFlat(true);

  // The form: labels in the first column, the fields left-aligned in the second.
  QGridLayout* form = grid_;
  int row = 0;
  auto* customerRow = new QHBoxLayout;
  customerRow->addWidget(label(100, QStringLiteral("Rechnungsadresse:"), READR));
  customerRow->addStretch(1);
  form->addLayout(customerRow, row, 0, 1, 2);
  form->addWidget(PSHKUNDE, row++, 1, Qt::AlignRight);
  // The print group beside the addresses, at the top of the form: below the form it lay outside
  // the program's default frame of 1024 x 640.
  auto* printColumn = new QVBoxLayout;
  printColumn->addWidget(GRPDRUCK);
  printColumn->addWidget(FIBU_DONE);
  printColumn->addWidget(TXTOFFEN);
  printColumn->addWidget(TXTVERSENDET);
  printColumn->addStretch(1);
  form->addLayout(printColumn, row, 1, 6, 1, Qt::AlignTop | Qt::AlignRight);
  form->addWidget(READR, row++, 0, Qt::AlignLeft);
  form->addWidget(label(102, QStringLiteral("Lieferadresse:"), LSADR1), row++, 0);
  for (QWidget* w : {LSADR1, LSADR2, LSADR3, LSADR4}) form->addWidget(w, row++, 0, Qt::AlignLeft);
  auto* details = new QGridLayout;
  int d = 0;
  details->addWidget(label(107, QStringLiteral("Auftragstyp:"), TYP), d, 0);
  details->addWidget(TYP, d++, 1, Qt::AlignLeft);
  details->addWidget(TXTVERSAND, d, 0);
  details->addWidget(VERSAND, d++, 1, Qt::AlignLeft);
  details->addWidget(TXTBEDURCH, d, 0);
  details->addWidget(BEDURCH, d++, 1, Qt::AlignLeft);
  details->addWidget(label(113, QStringLiteral("Best.Datum:"), BEDATUM), d, 0);
  details->addWidget(BEDATUM, d++, 1, Qt::AlignLeft);
  auto* rates = new QHBoxLayout;
  rates->addWidget(RABATT);
  rates->addSpacing(RABATT->fontMetrics().averageCharWidth() * 2);
  rates->addWidget(label(117, QStringLiteral("Mwst:"), MWST));
  rates->addWidget(MWST);
  // The price mode beside the rates: a row of its own would push the print group out of the
  // default frame.
  rates->addSpacing(RABATT->fontMetrics().averageCharWidth());
  rates->addWidget(NTOBTO);
  rates->addStretch(1);
  details->addWidget(label(115, QStringLiteral("Rabatt:"), RABATT), d, 0);
  details->addLayout(rates, d++, 1);
  details->addWidget(TXTSTEUERFALL, d, 0);
  details->addWidget(CMBSTEUERFALL, d++, 1, Qt::AlignLeft);
  CMBSTEUERFALL->setMinimumContentsLength(22);
  CMBSTEUERFALL->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  details->addWidget(TXTRENR, d, 0);
  details->addWidget(CMBRENR, d++, 1, Qt::AlignLeft);
  // The reference comes and goes with the kind; its row keeps its place so nothing jumps.
  for (QWidget* w : {static_cast<QWidget*>(TXTRENR), static_cast<QWidget*>(CMBRENR)}) {
    QSizePolicy p = w->sizePolicy();
    p.setRetainSizeWhenHidden(true);
    w->setSizePolicy(p);
  }
  CMBRENR->setMinimumContentsLength(22);
  CMBRENR->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  details->setColumnStretch(1, 1);
  form->addLayout(details, row++, 0, 1, 2);
  form->setColumnStretch(1, 1);

  auto* printGrid = new QVBoxLayout(GRPDRUCK);
  for (QWidget* w :
       {static_cast<QWidget*>(CHKENDG), static_cast<QWidget*>(CHKKOMPLETT), static_cast<QWidget*>(PSHTYP),
        static_cast<QWidget*>(PSHLS), static_cast<QWidget*>(PSHERECHNUNG), static_cast<QWidget*>(PSHMAIL)}) {
    printGrid->addWidget(w);
  }
  // The note is as wide as the print group: a long address breaks into lines instead of widening
  // the form.
  TXTVERSENDET->setMaximumWidth(GRPDRUCK->sizeHint().width());

  auto* side = new QVBoxLayout;
  side->addLayout(form);
  side->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(pshOk_);
  buttons->addWidget(pshCancel_);
  buttons->addStretch(1);
  buttons->addWidget(PSHCOPY);
  side->addLayout(buttons);

  auto* browse = new QVBoxLayout;
  browse->addWidget(CHKALLE);
  auto* searchRow = new QHBoxLayout;
  searchRow->addWidget(TXTSUCHE);
  searchRow->addWidget(SLESUCHE, 1);
  browse->addLayout(searchRow);
  browse->addWidget(list_, 1);
  // Under the list, which gives up a row for it: beside the form it would widen the window.
  browse->addWidget(GRPSUMME);

  auto* outer = new QHBoxLayout(this);
  outer->addLayout(browse, 1);
  outer->addLayout(side, 0);
  sizeDlu_ = QSize(400, 230);
}

TABAKO::TABAKO(const logic::Context& ctx, base::MessageService& messages, const OrderSetup& setup,
               std::unique_ptr<data::DBAKO> table, QWidget* parent)
    : TABAKO_FORM(ctx, messages, setup, std::move(table), parent) {
  connect(list_, &QAbstractItemView::doubleClicked, this,
          [this](const QModelIndex&) { LISTVIEWMOUSEBUTTONDOUBLECLICK(); });
  connect(list_->dataModel(), &toolkit::DataListModel::tableFailed, this,
          [this](const dbf::Status& s) { reportFailure(s); });
  connect(list_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
    const auto& cols = list_->dataModel()->columns();
    if (section >= 0 && static_cast<size_t>(section) < cols.size()) sortBy(cols[static_cast<size_t>(section)].field);
  });
  connect(SLESUCHE, &QLineEdit::textChanged, this, [this](const QString& text) { searchOrder(text); });
  connect(CHKALLE, &QCheckBox::clicked, this, [this](bool all) { showAll(all); });
  connect(PSHKUNDE, &QPushButton::clicked, this, [this] { PSHKUNDECLICK(); });
  connect(PSHTYP, &QPushButton::clicked, this, [this] { print(false); });
  connect(PSHLS, &QPushButton::clicked, this, [this] { print(true); });
  connect(PSHCOPY, &QPushButton::clicked, this, [this] { PSHCOPYCLICK(); });
  connect(PSHERECHNUNG, &QPushButton::clicked, this, [this] { PSHERECHNUNGCLICK(); });
  connect(PSHMAIL, &QPushButton::clicked, this, [this] { PSHMAILCLICK(); });
  connect(FIBU_DONE, &QCheckBox::clicked, this, [this](bool done) { storeFibuDone(done); });
  // A kind changed while entering: a credit note offers the customer's invoices.
  connect(TYP, &QComboBox::currentIndexChanged, this, [this] {
    if (nRecNo != 0) offerInvoices();
  });
  routeKeys();
  // In browse state the form shows the current order.
  LINKFIELDS();
}

TABAKO::~TABAKO() {
  list_->attachTable(nullptr);
  if (knd_) knd_->close().ignoreError();
  if (lnd_) lnd_->close().ignoreError();
}

namespace {

// The kept table, opened read-only when it is not open; null when it cannot be.
template <class T>
dbf::Table* keptOpen(std::unique_ptr<T>& kept, const data::Env& env) {
  if (!kept || !kept->ok()) kept = std::make_unique<T>(env, true, true);
  return kept->ok() ? &kept->table() : nullptr;
}

}  // namespace

void TABAKO::reportFailure(const dbf::Status& s) {
  if (!s.ok()) messages().error("Die Tabelle kann nicht gelesen oder geschrieben werden:\n" + s.toString());
}

void TABAKO::closeTable() {
  CodeTableForm::closeTable();
  if (knd_) knd_->close().ignoreError();
  if (lnd_) lnd_->close().ignoreError();
  zeroRates_.reset();
  mailLog_.reset();
  openItems_.reset();
}

dbf::Table* TABAKO::customers() const { return knd_ && knd_->ok() ? &knd_->table() : nullptr; }

std::vector<toolkit::ListColumn> TABAKO::listColumns() const {
  // The star marks the column whose order the list shows.
  auto caption = [this](const char* field) {
    for (const SortColumn& c : kSortColumns) {
      if (std::string(field) != c.field) continue;
      return QString::fromUtf8(c.caption) + (sortField_ == c.field ? QStringLiteral(" *") : QString());
    }
    return QString();
  };
  // The customer's street and town, read from the customer table the page keeps open; the exact
  // seek keeps customer 4 from showing customer 42.
  auto fromCustomer = [this](const char* field) -> toolkit::ListColumn::Value {
    return [this, field](const dbf::Table& row) {
      dbf::Table* knd = customers();
      if (!knd) return QString();
      // The street's cell has found the customer already when the town's is asked for.
      const double kndnr = row.getNumber("KNDNR");
      const bool there = knd->found() && !knd->eof() && knd->getNumber("KNDNR") == kndnr;
      if (!there && (!knd->seek(dbf::dbaseStr(kndnr, 5), false).ok() || !knd->found())) return QString();
      return trimmedField(*knd, field);
    };
  };
  return {
      {.field = "AUFTRAG", .caption = caption("AUFTRAG"), .widthChars = 6},
      {.field = "TYP", .caption = QStringLiteral("T"), .widthChars = 2},
      // Wide enough for an eight-digit document number, a firm's name, a street and a town.
      {.field = "TYPNR", .caption = caption("TYPNR"), .widthChars = 9, .picture = "@Z 99999999"},
      {.field = "ZUNAME", .caption = caption("ZUNAME"), .widthChars = 18},
      {.field = "STRASSE", .caption = QStringLiteral("Strasse"), .widthChars = 14, .value = fromCustomer("STRASSE")},
      {.field = "ORT", .caption = QStringLiteral("Ort"), .widthChars = 12, .value = fromCustomer("ORT")},
  };
}

void TABAKO::POSTINIT() {
  knd_ = std::make_unique<data::DBKND>(ctx_.env, true, true);
  if (knd_->ok()) knd_->table().selectTag("KNDNR").ignoreError();
  lnd_ = std::make_unique<data::DBLND>(ctx_.env, true, true);
  if (lnd_->ok() && !lnd_->table().selectTag("LAND").ok()) lnd_->close().ignoreError();
  // A rate table that cannot be read permits no rate: every save is refused rather than checked
  // against half a list.
  if (auto rates = logic::GETMWSARR(ctx_); rates.ok()) aMwst = std::move(rates.value());
  if (ctx_.ini) {
    const std::string mode = ctx_.ini->GETSTRING("SONSTIGES", "BtoNto");
    _cbToNto = mode.empty() ? 0 : mode[0];
  }
  columns_ = listColumns();
  CodeTableForm::POSTINIT();
  CHKALLE->setValue(false);
  showAll(false);
  if (setup_.gnMandant == 2) {
    TXTVERSAND->setText(QStringLiteral("Leistungsz.:"));
    TXTBEDURCH->setText(QStringLiteral("Betreff:"));
  } else {
    TXTVERSAND->setText(setup_.gnFirma == 1 ? QStringLiteral("Lieferzeitr.:") : QStringLiteral("Leistungsz.:"));
    TXTBEDURCH->setText(QStringLiteral("Best.durch:"));
  }
  fibuMarker_ = logic::markerFileExists(ctx_, "DOFIBU");
  FIBU_DONE->setEnabled(fibuMarker_);
  recordShown();
  list_->setFocus();
}

void TABAKO::showAll(bool all) {
  dbf::Table* t = table();
  if (!t || !t->isOpen()) return;
  dbf::Status s = t->setFilter(all ? kAllOrders : kOpenOrders);
  if (s.ok()) s = t->goTop();
  reportFailure(s);
  list_->refresh();
}

void TABAKO::sortBy(const std::string& field) {
  const SortColumn* chosen = nullptr;
  for (const SortColumn& c : kSortColumns) {
    if (field == c.field) chosen = &c;
  }
  dbf::Table* t = table();
  if (!chosen || !t || !t->isOpen() || nRecNo != 0) return;
  dbf::Status s = t->selectTag(chosen->field);
  if (s.ok()) s = t->goTop();
  reportFailure(s);
  sortField_ = chosen->field;
  TXTSUCHE->setText(QString::fromUtf8(chosen->searchLabel));
  list_->clearColumns();
  for (const toolkit::ListColumn& c : listColumns()) list_->addColumn(c);
  list_->refresh();
}

void TABAKO::searchOrder(const QString& text) {
  dbf::Table* t = table();
  if (!t || !t->isOpen() || t->currentTag().empty()) return;
  if (sortField_ == "ZUNAME") {
    EDITCHANGE(text);
    return;
  }
  const dbf::Status s = t->seek(dbf::dbaseStr(leadingNumber(text), 8), true);
  reportFailure(s);
}

bool TABAKO::oneOrderSelected() const {
  const dbf::Table* t = table();
  return t && t->isOpen() && !t->eof() && list_->selectionModel()->selectedRows().size() == 1;
}

void TABAKO::tableMoved(dbf::Table& t) {
  TABAKO_FORM::tableMoved(t);
  if (&t == table() && nRecNo == 0) recordShown();
}

void TABAKO::recordShown() {
  dbf::Table* t = table();
  if (!t || !t->isOpen()) return;
  NTOBTO->setValue(t->eof() ? QString() : trimmedField(*t, "NTOBTO"));
  SETREADRESSE();
  SETPRINTBUTTONS();
  showTotals();
  showReference();
  showZeroRate();
  showOpenItem();
  showSent();
  CHKENDG->setValue(false);
}

void TABAKO::showZeroRate() {
  dbf::Table* t = table();
  logic::ZeroRateCase c = logic::ZeroRateCase::kAuto;
  if (t && t->isOpen() && !t->eof()) {
    // Unreadable shows the customer's choice; the e-invoice and the print refuse on their own.
    const auto auftrag = static_cast<uint32_t>(t->getNumber("AUFTRAG"));
    dbf::Table* kept = keptOpen(zeroRates_, ctx_.env);
    if (auto r = kept ? logic::readOrderZeroRate(*kept, auftrag) : logic::readOrderZeroRate(ctx_, auftrag); r.ok())
      c = r.value();
  }
  const std::string_view code = logic::zeroRateCode(c);
  CMBSTEUERFALL->setValue(QVariant(QString::fromUtf8(code.data(), static_cast<qsizetype>(code.size()))));
}

void TABAKO::storeZeroRate() {
  dbf::Table* t = table();
  if (!t || !t->isOpen() || t->eof() || t->getNumber("TYPNR") != 0) return;
  const auto c = logic::zeroRateFromCode(CMBSTEUERFALL->value().toString().toStdString());
  const dbf::Status s = logic::writeOrderZeroRate(ctx_, static_cast<uint32_t>(t->getNumber("AUFTRAG")),
                                                  c.value_or(logic::ZeroRateCase::kAuto));
  if (!s.ok()) messages().error("Der 0 %-Fall des Auftrags konnte nicht gespeichert werden:\n" + s.toString());
}

void TABAKO::showOpenItem() {
  dbf::Table* t = table();
  const bool document =
      t && t->isOpen() && !t->eof() && t->getNumber("TYPNR") != 0 && !t->getString("TYP").starts_with('A');
  if (!document) {
    TXTOFFEN->clear();
    return;
  }
  if (!openItems_) openItems_ = std::make_unique<logic::OpenItemReader>(ctx_);
  auto item = openItems_->itemOfOrder(static_cast<uint32_t>(t->getNumber("AUFTRAG")));
  if (!item.ok()) {
    TXTOFFEN->setText(QStringLiteral("Offener Posten: nicht lesbar"));
    TXTOFFEN->setToolTip(QString::fromStdString(item.status().toString()));
    return;
  }
  TXTOFFEN->setToolTip(QString());
  if (!item.value()) {
    TXTOFFEN->clear();
    return;
  }
  const logic::OpenItem& it = *item.value();
  TXTOFFEN->setText(QStringLiteral("Offen: ") +
                    QString::fromStdString(base::formatNumber(logic::fromCents(it.openCents), 2, true)) +
                    QStringLiteral(" EUR (") + QString::fromStdString(logic::stateText(it)) + QStringLiteral(")"));
}

namespace {

QString referenceLine(const logic::InvoiceReference& r) {
  QString text = QString::number(r.number);
  if (!r.date.empty()) text += QStringLiteral(" vom ") + QString::fromStdString(base::formatDate(r.date));
  return text;
}

}  // namespace

void TABAKO::showReference() {
  dbf::Table* t = table();
  const bool creditNote = t && t->isOpen() && !t->eof() && t->getString("TYP").starts_with('G');
  if (TXTRENR->isHidden() == creditNote) {
    TXTRENR->setVisible(creditNote);
    CMBRENR->setVisible(creditNote);
  }
  if (!creditNote) return;
  std::vector<std::pair<QString, QVariant>> lines = {{QStringLiteral("(keine)"), QVariant(0u)}};
  auto ref = logic::readInvoiceReference(ctx_, static_cast<uint32_t>(t->getNumber("AUFTRAG")));
  if (!ref.ok()) {
    lines = {{QStringLiteral("(nicht lesbar)"), QVariant(0u)}};
  } else if (ref.value()) {
    lines.emplace_back(referenceLine(*ref.value()), QVariant(ref.value()->number));
  }
  invoices_.clear();
  if (ref.ok() && ref.value()) invoices_.push_back(*ref.value());
  CMBRENR->setEntries(lines);
  CMBRENR->setValue(QVariant(ref.ok() && ref.value() ? ref.value()->number : 0u));
}

void TABAKO::offerInvoices() {
  const bool creditNote = TYP->value().toString() == QLatin1String("G");
  TXTRENR->setVisible(creditNote);
  CMBRENR->setVisible(creditNote);
  // A numbered credit note keeps the invoice it was printed with.
  const bool open = !numbered();
  CMBRENR->setEnabled(creditNote && open);
  if (!creditNote || !open) return;
  const QVariant chosen = CMBRENR->value();
  std::vector<std::pair<QString, QVariant>> lines = {{QStringLiteral("(keine)"), QVariant(0u)}};
  const std::vector<logic::InvoiceReference> stored = invoices_;
  invoices_.clear();
  if (nKndNr != 0) {
    auto found = logic::customerInvoices(ctx_, nKndNr);
    if (!found.ok()) {
      messages().error("Die Rechnungen des Kunden können nicht gelesen werden:\n" + found.status().toString());
    } else {
      invoices_ = found.value();
    }
  }
  // An invoice deleted since (with the invoiced orders) stays the one this credit note names.
  for (const logic::InvoiceReference& r : stored) {
    if (std::find(invoices_.begin(), invoices_.end(), r) == invoices_.end()) invoices_.push_back(r);
  }
  for (const logic::InvoiceReference& r : invoices_) lines.emplace_back(referenceLine(r), QVariant(r.number));
  CMBRENR->setEntries(lines);
  if (chosen.isValid()) CMBRENR->setValue(chosen);
}

void TABAKO::storeReference() {
  dbf::Table* t = table();
  if (!t || !t->isOpen() || t->eof() || t->getNumber("TYPNR") != 0) return;
  std::optional<logic::InvoiceReference> ref;
  if (t->getString("TYP").starts_with('G')) {
    const uint32_t number = CMBRENR->value().toUInt();
    for (const logic::InvoiceReference& r : invoices_) {
      if (r.number == number && number != 0) ref = r;
    }
  }
  const dbf::Status s = logic::writeInvoiceReference(ctx_, static_cast<uint32_t>(t->getNumber("AUFTRAG")), ref);
  if (!s.ok()) messages().error("Der Rechnungsbezug der Gutschrift konnte nicht gespeichert werden:\n" + s.toString());
}

void TABAKO::showTotals() {
  if (dbf::Table* t = table(); t && t->isOpen()) GRPSUMME->showOrder(*t);
}

void TABAKO::SETREADRESSE() {
  // Worked out first and shown once: emptied and refilled, the box would be laid out twice on
  // every move of a search.
  QString address;
  dbf::Table* t = table();
  dbf::Table* knd = customers();
  if (t && t->isOpen() && !t->eof() && knd && knd->seek(dbf::dbaseStr(t->getNumber("KNDNR"), 5), false).ok() &&
      knd->found()) {
    const auto lines = lnd_ && lnd_->ok() ? logic::GETREADR(*knd, lnd_->table()) : logic::GETREADR(ctx_, *knd);
    // Shown as unread rather than without its country line.
    address = lines.ok() ? editLines(QString::fromStdString(lines.value()))
                         : QString::fromStdString(logic::tableUnreadableText("LND"));
  }
  READR->setValue(address);
}

void TABAKO::SETPRINTBUTTONS() {
  CHKKOMPLETT->setValue(false);
  bool showTyp = false, showLs = false, showEndg = false, showEInvoice = false;
  QString caption = PSHTYP->text();
  if (dbf::Table* t = table(); t && t->isOpen() && !t->eof()) {
    const QString kind = trimmedField(*t, "TYP");
    if (kind == QLatin1String("R")) {
      caption = QStringLiteral("Rechnung");
      showLs = true;
    } else if (kind == QLatin1String("G")) {
      caption = QStringLiteral("Gutschrift");
    } else if (kind == QLatin1String("A")) {
      caption = QStringLiteral("Angebot");
    }
    showTyp = kind == QLatin1String("R") || kind == QLatin1String("G") || kind == QLatin1String("A");
    showEndg = showTyp && t->getNumber("TYPNR") == 0;
    // Quotations and documents without a number are never e-invoices.
    showEInvoice = (kind == QLatin1String("R") || kind == QLatin1String("G")) && t->getNumber("TYPNR") != 0;
  }
  // Hidden and shown again on every move of a search, the print group would be laid out and
  // painted anew each time; only what changes is touched.
  if (PSHTYP->text() != caption) PSHTYP->setText(caption);
  PSHLS->setText(QStringLiteral("Liefersch"));
  for (auto [w, shown] : {std::pair<QWidget*, bool>{PSHTYP, showTyp},
                          {PSHLS, showLs},
                          {CHKENDG, showEndg},
                          {PSHERECHNUNG, showEInvoice},
                          {PSHMAIL, showTyp}}) {
    if (w->isHidden() == shown) w->setVisible(shown);
  }
}

bool TABAKO::numbered() const {
  const dbf::Table* t = table();
  return nRecNo != -1 && t && t->isOpen() && !t->eof() && t->getNumber("TYPNR") != 0;
}

void TABAKO::reportState() {
  if (window_) window_->reportState(nRecNo);
}

void TABAKO::PSHNEW() {
  nKndNr = 0;
  cZuname.clear();
  DONEW();
  LSADR1->setFocus();
  reportState();
  PSHKUNDECLICK();
}

void TABAKO::PSHEDIT() {
  dbf::Table* t = table();
  if (!t || !t->isOpen() || t->eof()) return;
  DOEDIT();
  if (nRecNo == 0) return;
  // Taken from the order as the lock read it again: what the list showed may be another station's
  // past, and the save writes these back.
  nKndNr = static_cast<uint32_t>(t->getNumber("KNDNR"));
  cZuname = trimmedField(*t, "ZUNAME");
  NTOBTO->setValue(trimmedField(*t, "NTOBTO"));
  // The invoices on offer are those of the customer as read under the lock.
  offerInvoices();
  LSADR1->setFocus();
  reportState();
}

void TABAKO::PSHCANCEL() {
  CodeTableForm::PSHCANCEL();
  reportState();
}

void TABAKO::PSHDELETE() {
  dbf::Table* t = table();
  if (nRecNo != 0 || !t || !t->isOpen() || t->eof()) return;
  if (t->getNumber("TYPNR") != 0) {
    messages().error("Der Auftrag ist bereits abgerechnet");
    return;
  }
  // Positions that could not be looked for may be there: the order stays.
  const auto referenced = logic::CHKDELETEAUFTRAG(ctx_, static_cast<uint32_t>(t->getNumber("AUFTRAG")));
  if (!referenced.ok()) return (void)refuseUnread("APO", referenced.status(), nullptr);
  if (referenced.value()) {
    messages().error("Dieser Auftrag kann nicht gelöscht werden (APO)");
    return;
  }
  DODELETE();
  list_->refresh();
}

void TABAKO::ENABLEFIELDS() {
  for (QWidget* w : {LSADR1, LSADR2, LSADR3, LSADR4, VERSAND, BEDURCH}) w->setEnabled(true);
  BEDATUM->setEnabled(true);
  const bool open = !numbered();
  for (QWidget* w :
       std::initializer_list<QWidget*>{TYP, PSHKUNDE, RABATT, MWST, NTOBTO, NTOBTO_N, NTOBTO_B, CMBSTEUERFALL}) {
    w->setEnabled(open);
  }
  for (QWidget* w : std::initializer_list<QWidget*>{PSHTYP, PSHLS, PSHERECHNUNG, PSHMAIL, CHKENDG, CHKKOMPLETT,
                                                    GRPDRUCK, SLESUCHE, CHKALLE, list_, PSHCOPY, FIBU_DONE}) {
    w->setEnabled(false);
  }
  offerInvoices();
  DISABLEMENUITEMS();
  pshOk_->setEnabled(true);
  pshCancel_->setEnabled(true);
  LSADR1->setFocus();
}

void TABAKO::DISABLEFIELDS() {
  for (QWidget* w :
       std::initializer_list<QWidget*>{LSADR1, LSADR2, LSADR3, LSADR4, TYP, VERSAND, BEDURCH, BEDATUM, RABATT, MWST,
                                       NTOBTO, NTOBTO_N, NTOBTO_B, PSHKUNDE, CMBRENR, CMBSTEUERFALL}) {
    w->setEnabled(false);
  }
  for (QWidget* w : std::initializer_list<QWidget*>{PSHTYP, PSHLS, PSHERECHNUNG, PSHMAIL, CHKENDG, CHKKOMPLETT,
                                                    GRPDRUCK, SLESUCHE, CHKALLE, list_, PSHCOPY}) {
    w->setEnabled(true);
  }
  FIBU_DONE->setEnabled(fibuMarker_);
  ENABLEMENUITEMS();
  pshOk_->setEnabled(false);
  pshCancel_->setEnabled(false);
}

void TABAKO::LINKFIELDS() {
  CodeTableForm::LINKFIELDS();
  if (dbf::Table* t = table(); t && t->isOpen()) NTOBTO->setValue(t->eof() ? QString() : trimmedField(*t, "NTOBTO"));
}

void TABAKO::UNLINKFIELDS() { CodeTableForm::UNLINKFIELDS(); }

void TABAKO::CLEARFIELDS() {
  for (toolkit::SingleLineEdit* e : {LSADR1, LSADR2, LSADR3, LSADR4, VERSAND, BEDURCH, RABATT}) e->setValue(QString());
  TYP->setValue(QStringLiteral("R"));
  BEDATUM->setDate(QDate());
  MWST->setNumber(aMwst.empty() ? 0 : aMwst.front());
  NTOBTO->setValue(_cbToNto ? QString(QChar::fromLatin1(_cbToNto)) : QString());
  READR->setValue(QString());
  FIBU_DONE->setValue(false);
  CMBSTEUERFALL->setValue(QVariant(QString()));
}

void TABAKO::SETKUNDE(uint32_t kndnr, const QString& zuname, double rabatt, const QString& readr) {
  nKndNr = kndnr;
  cZuname = zuname;
  READR->setValue(editLines(readr));
  RABATT->setNumber(rabatt);
  if (nRecNo != 0) offerInvoices();
}

void TABAKO::PSHKUNDECLICK() {
  DLGKNDAUSWAHL dialog(ctx_, messages(), *this, this);
  dialog.POSTINIT();
  dialog.exec();
  LSADR1->setFocus();
}

base::Result<bool> TABAKO::orderHasPositions() const {
  if (hasPositions_) return hasPositions_();
  const dbf::Table* t = table();
  if (!t || !t->isOpen() || t->eof()) return false;
  return logic::CHKDELETEAUFTRAG(ctx_, static_cast<uint32_t>(t->getNumber("AUFTRAG")));
}

void TABAKO::PSHOK() {
  if (nRecNo == 0) return;
  if (nKndNr == 0) return (void)refuse("Noch kein Kunde ausgewählt", PSHKUNDE);
  if (!TYP->value().isValid() || TYP->value().toString().isEmpty()) {
    return (void)refuse("Der Auftragstyp muß ausgewählt werden", TYP);
  }
  if (!datesValid()) return;
  if (RABATT->number() < 0) return (void)refuse("Der Rabatt muß positiv sein", RABATT);
  const double rate = MWST->number();
  // A numbered order keeps the rate it was posted with, even one deactivated since: only a rate
  // the user can still change is checked.
  if (!numbered()) {
    if (rate < 0) return (void)refuse("Die Mwst muß positiv sein", MWST);
    if (std::find(aMwst.begin(), aMwst.end(), rate) == aMwst.end()) {
      return (void)refuse(logic::vatRateRefusal(aMwst).c_str(), MWST);
    }
  }
  dbf::Table& t = db_->table();
  dbf::Status puts;
  if (nRecNo == -1) {
    dbf::Status why;
    const uint32_t number = logic::GETNEXTNUMMER(ctx_, logic::Counter::AUNR, &why);
    // A number range that could not be read is no exhausted one: the user is told which table.
    if (number == 0 && !why.ok()) return (void)refuseUnread("KRS", why, LSADR1);
    if (number == 0 || number > kHighestOrder) return (void)refuse("Keine Aufträge mehr anlegbar", LSADR1);
    if (!positionForSave(LSADR1, LSADR1)) return;
    puts = t.put("AUFTRAG", number);
    if (puts.ok()) puts = t.put("FIBU_DONE", dbf::Value::logical(false));
    if (puts.ok()) puts = t.put("LSNR", 0);
    if (puts.ok()) puts = t.put("TYPNR", 0);
    if (puts.ok()) puts = t.put("LSDATUM", dbf::Date());
    if (puts.ok()) puts = t.put("TYPDATUM", dbf::Date());
  } else {
    if (!positionForSave(LSADR1, LSADR1)) return;
    // The positions keep the prices they were given; the user is told to look at them.
    const bool changed = t.getNumber("MWST") != rate || trimmedField(t, "NTOBTO") != NTOBTO->value().toString() ||
                         t.getNumber("RABATT") != RABATT->number();
    // Positions that could not be looked for may be there: the hint is given all the same.
    const auto positions = changed ? orderHasPositions() : base::Result<bool>(false);
    if (!positions.ok() || positions.value()) {
      messages().information("Bitte Preise auf Positionen kontrollieren!", "Nachträgliche Änderung Mwst/NtoBto");
    }
  }
  if (puts.ok()) puts = putFields();
  finishSave(puts);
  if (nRecNo == 0) {
    storeReference();
    storeZeroRate();
    recordShown();
    list_->setFocus();
    reportState();
  }
}

dbf::Status TABAKO::putFields() {
  dbf::Table& t = db_->table();
  dbf::Status s = t.put("KNDNR", nKndNr);
  if (s.ok()) s = t.put("ZUNAME", cZuname.toStdString());
  const std::pair<const char*, toolkit::SingleLineEdit*> texts[] = {
      {"LSADR1", LSADR1}, {"LSADR2", LSADR2}, {"LSADR3", LSADR3}, {"LSADR4", LSADR4}};
  for (const auto& [field, edit] : texts) {
    if (s.ok()) s = t.put(field, edit->value().toStdString());
  }
  if (s.ok()) s = t.put("TYP", TYP->value().toString().toStdString());
  if (s.ok()) s = t.put("VERSAND", VERSAND->value().toStdString());
  if (s.ok()) s = t.put("BEDATUM", BEDATUM->dateValue());
  if (s.ok()) s = t.put("BEDURCH", BEDURCH->value().toStdString());
  if (s.ok()) s = t.put("MWST", MWST->number());
  if (s.ok()) s = t.put("RABATT", RABATT->number());
  if (s.ok()) s = t.put("NTOBTO", NTOBTO->value().toString().toStdString());
  return s;
}

void TABAKO::print(bool deliveryNote) {
  dbf::Table* t = table();
  if (nRecNo != 0 || !t || !t->isOpen() || t->eof()) return;
  // Refused for want of positions, or because they could not be looked at.
  const auto refusedForPositions = [&](const base::Result<bool>& has) {
    if (!has.ok()) {
      refuseUnread("APO", has.status(), nullptr);
    } else {
      messages().error("Keine Positionen vorhanden");
    }
    CHKENDG->setValue(false);
  };
  const uint32_t order = static_cast<uint32_t>(t->getNumber("AUFTRAG"));
  // Asked of the file, not of the positions page's list, which may be older than what another
  // station added or removed; before the question, so nobody confirms a print that cannot be.
  if (const auto has = logic::CHKDELETEAUFTRAG(ctx_, order); !has.ok() || !has.value()) {
    return refusedForPositions(has);
  }
  // A final print gives the number and posts the document for good: asked once, before the lock,
  // so no other station waits while the user reads.
  if (CHKENDG->value() && t->getNumber(deliveryNote ? "LSNR" : "TYPNR") == 0 &&
      !messages().question(finalPrintQuestion(deliveryNote), "Auftrag drucken", this)) {
    CHKENDG->setValue(false);
    return;
  }
  const uint32_t printed = t->recno();
  if (!t->tryLock().ok()) {
    messages().error("Auftrag kann nicht gesperrt werden", "Auftrag drucken");
    CHKENDG->setValue(false);
    return;
  }
  // Asked again under the order's lock, which keeps every other station away from its positions.
  if (const auto has = logic::CHKDELETEAUFTRAG(ctx_, order); !has.ok() || !has.value()) {
    t->unlock().ignoreError();
    return refusedForPositions(has);
  }
  const logic::PrintResult result =
      logic::DOAUFTRAGPRINT(ctx_, logic::CompanyValues{setup_.gnMandant, setup_.gnFirma}, this, *t, CHKENDG->value(),
                            CHKKOMPLETT->value(), std::string(), deliveryNote);
  t->unlock().ignoreError();
  if (!result.message.empty()) messages().error(result.message, "Auftrag drucken");
  if (!deliveryNote) {
    // A document that now has its number would leave the list of open orders and the list would
    // jump to another customer's order: all orders are shown instead, the printed one selected,
    // ready for its delivery note or e-invoice.
    if (!CHKALLE->value() && t->getNumber("TYPNR") != 0) {
      CHKALLE->setValue(true);
      showAll(true);
    } else {
      list_->refresh();
    }
    if (const dbf::Status s = t->go(printed); !s.ok()) reportFailure(s);
    SETPRINTBUTTONS();
  }
  CHKENDG->setValue(false);
}

std::string TABAKO::finalPrintQuestion(bool deliveryNote) {
  const dbf::Table* t = table();
  const QString kind = deliveryNote ? QStringLiteral("Lieferschein") : PSHTYP->text();
  const std::optional<logic::OrderTotals> totals = GRPSUMME->showOrder(*t);
  const std::string gross = totals ? base::formatNumber(totals->gross, 2, true) + " EUR" : std::string("? EUR");
  // Invoices and credit notes are posted; quotations and delivery notes only get their number.
  const bool posted = !deliveryNote && (kind == QLatin1String("Rechnung") || kind == QLatin1String("Gutschrift"));
  return kind.toStdString() + " über " + gross + " endgültig drucken? Die Nummer wird vergeben" +
         (posted ? " und gebucht." : ".");
}

std::string TABAKO::PSHERECHNUNGCLICK() {
  dbf::Table* t = table();
  if (nRecNo != 0 || !t || !t->isOpen() || t->eof()) return {};
  EInvoiceRequest request;
  request.owner = this;
  request.ctx = &ctx_;
  request.messages = &messages();
  request.gnMandant = setup_.gnMandant;
  request.gnFirma = setup_.gnFirma;
  request.sellerName = setup_.companyName;
  request.ako = t;
  request.choose = chooseEInvoice;
  return writeOrderEInvoice(request);
}

void TABAKO::showSent() {
  QString note;
  const dbf::Table* t = table();
  if (t && t->isOpen() && !t->eof() && nRecNo == 0) {
    // A log that cannot be read says nothing here; the send itself refuses then.
    const auto auftrag = static_cast<uint32_t>(t->getNumber("AUFTRAG"));
    dbf::Table* kept = keptOpen(mailLog_, ctx_.env);
    auto last = kept ? logic::lastSent(*kept, auftrag) : logic::lastSent(ctx_, auftrag);
    if (last.ok() && last.value()) note = QString::fromStdString(logic::sentNote(*last.value()));
  }
  if (TXTVERSENDET->text() != note) TXTVERSENDET->setText(note);
}

void TABAKO::PSHMAILCLICK() {
  dbf::Table* t = table();
  if (nRecNo != 0 || !t || !t->isOpen() || t->eof()) return;
  const uint32_t order = static_cast<uint32_t>(t->getNumber("AUFTRAG"));
  if (const auto has = logic::CHKDELETEAUFTRAG(ctx_, order); !has.ok() || !has.value()) {
    if (!has.ok()) {
      refuseUnread("APO", has.status(), nullptr);
    } else {
      messages().error("Keine Positionen vorhanden", "E-Mail senden");
    }
    return;
  }
  if (!ctx_.ini) return;
  const exports::MailSettings settings = exports::readMailSettings(*ctx_.ini);
  exports::DocumentMailRequest request;
  request.order = order;
  request.sellerName = setup_.companyName;
  request.company = {setup_.gnMandant, setup_.gnFirma};
  std::unique_ptr<report::PdfMaker> pdf = newPdfMaker ? newPdfMaker() : std::make_unique<report::qt::QtPdfMaker>();
  std::unique_ptr<mail::MailTransport> transport = newMailTransport ? newMailTransport() : mail::newSmtpTransport();
  auto draft = exports::draftDocumentMail(ctx_, settings, request, pdf.get());
  if (!draft.ok()) {
    messages().error("Die E-Mail kann nicht vorbereitet werden:\n" + draft.status().toString(), "E-Mail senden");
    return;
  }
  DLGMAIL dialog(this, ctx_, messages(), settings, request, draft.value(), *transport, *pdf);
  if (runMailDialog) {
    runMailDialog(dialog);
  } else {
    dialog.exec();
  }
  // A first send numbered the document: the list and the buttons follow, as after a final print.
  const uint32_t shown = t->recno();
  if (t->skip(0).ok() && t->getNumber("TYPNR") != 0 && !CHKALLE->value()) {
    CHKALLE->setValue(true);
    showAll(true);
  } else {
    list_->refresh();
  }
  if (const dbf::Status s = t->go(shown); !s.ok()) reportFailure(s);
  SETPRINTBUTTONS();
  showSent();
}

void TABAKO::storeFibuDone(bool done) {
  dbf::Table* t = table();
  if (nRecNo != 0 || !t || !t->isOpen() || t->eof()) return;
  if (t->tryLock().ok()) {
    dbf::Status s = t->put("FIBU_DONE", dbf::Value::logical(done));
    if (s.ok()) s = t->commit();
    t->unlock().ignoreError();
    if (s.ok()) return;
    messages().error("Der Datensatz kann nicht gespeichert werden:\n" + s.toString());
  }
  // Nothing stored: the box shows what the order holds.
  FIBU_DONE->setValue(t->getLogical("FIBU_DONE"));
}

void TABAKO::PSHCOPYCLICK() {
  if (nRecNo != 0 || list_->model()->rowCount() == 0 || !oneOrderSelected()) return;
  if (!messages().question("Soll der markierte Auftrag wirklich als neuer Auftrag kopiert werden?",
                           windowTitle().toStdString(), this)) {
    return;
  }
  copyOrder();
}

void TABAKO::copyOrder() {
  dbf::Table& t = db_->table();
  const double source = t.getNumber("AUFTRAG");
  const std::string sourceKey = dbf::dbaseStr(source, 8);
  data::DBAKO from(ctx_.env);
  if (!from.ok()) return (void)refuseUnread("AKO", from.status(), nullptr);
  if (dbf::Status s = from->selectTag("AUFTRAG"); s.ok()) {
    s = from->seek(sourceKey, false);
    if (!s.ok()) return (void)refuseUnread("AKO", s, nullptr);
  } else {
    return (void)refuseUnread("AKO", s, nullptr);
  }
  if (!from->found()) return;
  // The positions are read and written before anything of the copy exists: a copy without its
  // positions would pass for a copy of an order that has none.
  data::DBAPO positions(ctx_.env);
  data::DBAPO copies(ctx_.env);
  for (data::DBAPO* apo : {&positions, &copies}) {
    if (!apo->ok()) return (void)refuseUnread("APO", apo->status(), nullptr);
    if (!apo->indexStatus().ok()) return (void)refuseUnread("APO", apo->indexStatus(), nullptr);
  }
  if (dbf::Status s = positions->selectTag("AUFTRAG"); !s.ok()) return (void)refuseUnread("APO", s, nullptr);
  dbf::Status why;
  const uint32_t number = logic::GETNEXTNUMMER(ctx_, logic::Counter::AUNR, &why);
  if (number == 0 && !why.ok()) return (void)refuseUnread("KRS", why, nullptr);
  if (number == 0 || number > kHighestOrder) {
    messages().error("Keine Aufträge mehr anlegbar");
    return;
  }
  if (!db_->APPENDRECYCLE()) {
    messages().error("Fehler beim Einfügen eines Datensatzes");
    return;
  }
  // The copy is an open order: no document, no delivery note, not transferred.
  dbf::Status s;
  for (int i = 0; s.ok() && i < from->fieldCount(); ++i) {
    const std::string& name = from->fields()[static_cast<size_t>(i)].name;
    dbf::Value v = from->get(i);
    if (name == "AUFTRAG") {
      v = dbf::Value(static_cast<double>(number));
    } else if (name == "LSNR" || name == "TYPNR") {
      v = dbf::Value(0.0);
    } else if (name == "LSDATUM" || name == "TYPDATUM") {
      v = dbf::Value(dbf::Date());
    } else if (name == "FIBU_DONE") {
      v = dbf::Value::logical(false);
    }
    s = t.put(i, v);
  }
  from.close().ignoreError();
  if (s.ok()) s = t.commit();
  if (!s.ok()) {
    // Given back as a deleted record, which the next new order recycles.
    t.deleteRecord().ignoreError();
    t.commit().ignoreError();
    t.unlock().ignoreError();
    messages().error("Der Datensatz kann nicht gespeichert werden:\n" + s.toString());
    list_->refresh();
    return;
  }
  t.unlock().ignoreError();
  t.goBottom().ignoreError();

  s = positions->seek(sourceKey, false);
  {
    for (; s.ok() && !positions->eof() && positions->getNumber("AUFTRAG") == source; s = positions->skip(1)) {
      s = copies->append();
      for (int i = 0; s.ok() && i < positions->fieldCount(); ++i) {
        const std::string& name = positions->fields()[static_cast<size_t>(i)].name;
        s = copies->put(i, name == "AUFTRAG" ? dbf::Value(static_cast<double>(number)) : positions->get(i));
      }
      if (s.ok()) s = copies->commit();
    }
    copies->unlock().ignoreError();
  }
  if (!s.ok()) messages().error("Die Positionen können nicht kopiert werden:\n" + s.toString());
  list_->refresh();
}

}  // namespace zentor::ui::orders
