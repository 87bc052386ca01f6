#include "ui/masterdata/dta_knd.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMdiSubWindow>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "base/strings.h"
#include "code_table_inputs.h"
#include "logic/einvoice_codes.h"
#include "logic/krs.h"
#include "logic/open_items.h"
#include "logic/rules.h"
#include "os/inifile.h"
#include "toolkit/dialog_units.h"
#include "ui/shell/standard_shell_window.h"

namespace zentor::ui::masterdata {

using namespace input;
using Kind = toolkit::SingleLineEdit::Kind;

namespace {

// The number a text starts with, as the settings and the postal codes are read: leading blanks
// skipped, 0 when no digit follows ("A-1010" is 0).
long leadingNumber(const QString& text) { return std::strtol(text.trimmed().toLatin1().constData(), nullptr, 10); }

// Narrows a control to about `chars` characters of its font, so short codes do not stretch
// across the form.
void fitChars(QWidget* w, int chars) {
  const int frame = w->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, w);
  w->setMaximumWidth(toolkit::averageCharWidth(w->fontMetrics()) * chars + 2 * frame + 8);
}

// The shell places a new child before it has its size; once it has, it is moved back into the
// visible area where it would stick out.
void keepInsideMdiArea(QWidget* w) {
  auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget());
  QWidget* area = sub ? sub->parentWidget() : nullptr;
  if (!area) return;
  QRect r = sub->geometry();
  r.moveLeft(std::max(0, std::min(r.left(), area->width() - r.width())));
  r.moveTop(std::max(0, std::min(r.top(), area->height() - r.height())));
  sub->move(r.topLeft());
}

}  // namespace

void DTAKND_FORM::placeStatisticsBeside(QWidget* firstShortRow) {
  // In one column the form is taller than the shell's window area on a common screen; the
  // statistics go beside the short fields (telephone to customer number) instead of under them.
  auto rowOf = [this](QWidget* w) {
    int row = -1, column = 0, rowSpan = 0, columnSpan = 0;
    if (const int at = grid_->indexOf(w); at >= 0) grid_->getItemPosition(at, &row, &column, &rowSpan, &columnSpan);
    return row;
  };
  auto* group = qobject_cast<QGroupBox*>(FIBU->parentWidget());
  const int firstRow = rowOf(firstShortRow), memoRow = rowOf(BEMERK), groupRow = group ? rowOf(group) : -1;
  if (firstRow < 0 || memoRow <= firstRow || groupRow < 0) return;
  QLayoutItem* statistics = grid_->itemAt(grid_->indexOf(group));
  QLayoutItem* memo = grid_->itemAt(grid_->indexOf(BEMERK));
  grid_->removeItem(statistics);
  grid_->removeItem(memo);
  for (int r = 0; r < firstRow; ++r) {
    if (QLayoutItem* field = grid_->itemAtPosition(r, 1)) {
      grid_->removeItem(field);
      grid_->addItem(field, r, 1, 1, 2);
    }
  }
  grid_->addItem(statistics, firstRow, 2, memoRow - firstRow, 1, Qt::AlignTop);
  grid_->addItem(memo, memoRow, 0, 1, 3);
  row_ = memoRow + 1;
}

DTAKND_FORM::DTAKND_FORM(const logic::Context& ctx, base::MessageService& messages,
                         ui::shell::STANDARDSHELLWINDOW* shell, std::unique_ptr<data::DBKND> table, QWidget* parent)
    : ui::shell::CodeTableForm(messages, shell, table ? std::move(table) : std::make_unique<data::DBKND>(ctx.env),
                               parent),
      ctx_(ctx) {
  setWindowTitle(QStringLiteral("Lumo-Zentor: Kunden"));
  addSearch(101, QStringLiteral("Suche Zuname:"), 102, 20);
  ANREDE = addEdit(103, QStringLiteral("Anrede:"), 104, QStringLiteral("ANREDE"), Kind::kText, 25);
  TITEL = addEdit(105, QStringLiteral("Titel:"), 106, QStringLiteral("TITEL"), Kind::kText, 10);
  ZUNAME = addEdit(107, QStringLiteral("Zuname:"), 108, QStringLiteral("ZUNAME"), Kind::kText, 25);
  VORNAME = addEdit(109, QStringLiteral("Vorname:"), 110, QStringLiteral("VORNAME"), Kind::kText, 25);
  ZUSATZ = addEdit(111, QStringLiteral("Zusatz:"), 112, QStringLiteral("ZUSATZ"), Kind::kText, 25);
  STRASSE = addEdit(113, QStringLiteral("Strasse:"), 114, QStringLiteral("STRASSE"), Kind::kText, 25);
  LAND = makeEdit(116, QStringLiteral("LAND"), Kind::kText, 3, QStringLiteral("!!!"));
  PLZ = makeEdit(117, QStringLiteral("PLZ"), Kind::kText, 5, QStringLiteral("99999"));
  ORT = makeEdit(118, QStringLiteral("ORT"), Kind::kText, 20);
  fitChars(LAND, 4);
  fitChars(PLZ, 6);
  addRow(115, QStringLiteral("Land/Plz/Ort:"), {{LAND, 0}, {PLZ, 0}, {ORT, 1}});
  KGRNR = addCombo(119, QStringLiteral("Gruppe:"), 120, QStringLiteral("KGRNR"));
  TEL_BUERO = addEdit(121, QStringLiteral("Tel. Büro:"), 122, QStringLiteral("TEL_BUERO"), Kind::kText, 15);
  TEL_PRIVAT = addEdit(123, QStringLiteral("Tel. Privat:"), 124, QStringLiteral("TEL_PRIVAT"), Kind::kText, 15);
  FAX = addEdit(125, QStringLiteral("Fax:"), 126, QStringLiteral("FAX"), Kind::kText, 15);
  RABATT =
      addEdit(127, QStringLiteral("Rabatt:"), 128, QStringLiteral("RABATT"), Kind::kNumber, 2, QStringLiteral("99"));
  ZIEL = addEdit(129, QStringLiteral("Ziel (zB. 14/2/30):"), 130, QStringLiteral("ZIEL"), Kind::kText, 6,
                 QStringLiteral("99/9/999"));
  UIDNR = addEdit(131, QStringLiteral("UidNr:"), 132, QStringLiteral("UIDNR"), Kind::kText, 12,
                  QStringLiteral("!!!!!!!!!!!!"));
  GEBURT = addDate(133, QStringLiteral("Geburt:"), 134, QStringLiteral("GEBURT"));
  KNDNR = addDisplay(135, QStringLiteral("Kndnr:"), 136, QStringLiteral("KNDNR"), QString());
  KNDNR->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  BEMERK = addMemo(137, QStringLiteral("BEMERK"), 120);
  // Three lines show the whole remark of 120 characters at the form's width; the form keeps its
  // height for the rest, the e-invoice group's three rows among it.
  BEMERK->setFixedHeight(BEMERK->fontMetrics().lineSpacing() * 3 + 12);
  beginGroup(140, QStringLiteral("Statistik"));
  FIBU = addDisplay(141, QStringLiteral("Ktonr Fibu:"), 142, QStringLiteral("FIBU"), QStringLiteral("@Z 99999"));
  UMSBTO =
      addDisplay(143, QStringLiteral("Umsatz Brutto:"), 144, QStringLiteral("UMSBTO"), QStringLiteral("@Z 9999999.99"));
  ANLDAT = addDisplayDate(145, QStringLiteral("Anlagedatum:"), 146, QStringLiteral("ANLDAT"));
  LBWDAT = addDisplayDate(147, QStringLiteral("Letzte Bewegung:"), 148, QStringLiteral("LBWDAT"));
  pshUmsatz = new QPushButton(QStringLiteral("Umsätze..."), this);
  pshUmsatz->setObjectName(QStringLiteral("PSHUMSATZ"));
  pshUmsatz->setProperty("id", 149);
  pshUmsatz->setAutoDefault(false);
  PSHOP = new QPushButton(QStringLiteral("Offene Posten..."), this);
  PSHOP->setObjectName(QStringLiteral("PSHOP"));
  PSHOP->setAutoDefault(false);
  // One above the other: side by side they made the form wider than the shell's window area.
  auto* statisticButtons = new QVBoxLayout;
  statisticButtons->addWidget(pshUmsatz, 0, Qt::AlignRight);
  statisticButtons->addWidget(PSHOP, 0, Qt::AlignRight);
  grid_->addLayout(statisticButtons, row_++, 0, 1, 2);
  // The figures start where the inputs above them start, not at the group's right edge.
  grid_->setColumnStretch(1, 1);
  for (QWidget* w : {static_cast<QWidget*>(FIBU), static_cast<QWidget*>(UMSBTO), static_cast<QWidget*>(ANLDAT),
                     static_cast<QWidget*>(LBWDAT)}) {
    grid_->setAlignment(w, Qt::AlignLeft);
  }
  addBrowseOnly(pshUmsatz);
  addBrowseOnly(PSHOP);
  endGroup();
  placeStatisticsBeside(TEL_BUERO);
  beginGroup(150, QStringLiteral("E-Rechnung"));
  EREADRESSE = addEdit(151, QStringLiteral("E-Mail:"), 152, QStringLiteral("EREADRESSE"), Kind::kText, 80);
  EREREFERENZ =
      addEdit(153, QStringLiteral("Leitweg-ID/Referenz:"), 154, QStringLiteral("EREREFERENZ"), Kind::kText, 46);
  EREFORMAT = addCombo(155, QStringLiteral("Format:"), 156, QStringLiteral("EREFORMAT"));
  // The value of a line is the format's name as the buyer table stores it; none is no preference.
  EREFORMAT->setEntries({{QStringLiteral("(keine Vorgabe)"), QString()},
                         {QStringLiteral("XRechnung (CII)"), QStringLiteral("xrechnung-cii")},
                         {QStringLiteral("XRechnung (UBL)"), QStringLiteral("xrechnung-ubl")},
                         {QStringLiteral("ZUGFeRD (PDF mit XML)"), QStringLiteral("zugferd")},
                         {QStringLiteral("ebInterface (Österreich)"), QStringLiteral("ebinterface")}});
  // Two rows, the format beside the reference and the address across both: a third row would
  // make the form taller, the format beside the address wider than the shell's window area.
  if (auto* formatLabel = qobject_cast<QLabel*>(grid_->itemAtPosition(2, 0)->widget())) {
    grid_->removeWidget(formatLabel);
    grid_->removeWidget(EREFORMAT);
    grid_->removeWidget(EREADRESSE);
    grid_->addWidget(EREADRESSE, 0, 1, 1, 3);
    grid_->addWidget(formatLabel, 1, 2);
    grid_->addWidget(EREFORMAT, 1, 3);
  }
  EREFALL = addCombo(157, QStringLiteral("0 %-Fall:"), 158, QStringLiteral("EREFALL"));
  {
    std::vector<std::pair<QString, QVariant>> cases;
    for (logic::ZeroRateCase c :
         {logic::ZeroRateCase::kAuto, logic::ZeroRateCase::kExempt, logic::ZeroRateCase::kIntraCommunity,
          logic::ZeroRateCase::kExport, logic::ZeroRateCase::kReverseCharge}) {
      const std::string_view caption = logic::zeroRateCaption(c), code = logic::zeroRateCode(c);
      cases.emplace_back(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())),
                         QVariant(QString::fromUtf8(code.data(), static_cast<qsizetype>(code.size()))));
    }
    EREFALL->setEntries(cases);
  }
  ERELIEFNR = addEdit(159, QStringLiteral("Lief.-Nr.:"), 160, QStringLiteral("ERELIEFNR"), Kind::kText, 35);
  ERELIEFNR->setToolTip(QStringLiteral("Ihre Lieferantennummer beim Kunden (ebInterface)"));
  // Beside each other in the row the format's label left empty.
  const auto labelAt = [this](int row) -> QWidget* {
    QLayoutItem* item = grid_->itemAtPosition(row, 0);
    return item ? item->widget() : nullptr;
  };
  if (QWidget* caseLabel = labelAt(3)) {
    grid_->removeWidget(caseLabel);
    grid_->removeWidget(EREFALL);
    grid_->addWidget(caseLabel, 2, 0);
    grid_->addWidget(EREFALL, 2, 1);
  }
  if (QWidget* numberLabel = labelAt(4)) {
    grid_->removeWidget(numberLabel);
    grid_->removeWidget(ERELIEFNR);
    grid_->addWidget(numberLabel, 2, 2);
    grid_->addWidget(ERELIEFNR, 2, 3);
  }
  EREFALL->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  EREFALL->setMinimumContentsLength(8);
  EREFALL->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  fitChars(ERELIEFNR, 10);
  // The group must fit beside the list in the shell's window area: the closed box may shorten the
  // longest format names, its drop-down shows them whole.
  EREFORMAT->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  EREFORMAT->setMinimumContentsLength(10);
  EREFORMAT->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Their text limits would ask for far more room than the form has beside the list; the e-mail
  // address still shows an address of common length whole.
  fitChars(EREADRESSE, 34);
  EREADRESSE->setMinimumWidth(
      EREADRESSE->fontMetrics().horizontalAdvance(QStringLiteral("rechnung@mustermann-handel.at")) +
      2 * EREADRESSE->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, EREADRESSE) + 8);
  fitChars(EREREFERENZ, 20);
  grid_->setColumnStretch(1, 1);
  QWidget* einvoice = EREADRESSE->parentWidget();
  endGroup();
  // Across the whole form, as wide as the remark above it.
  grid_->removeWidget(einvoice);
  grid_->addWidget(einvoice, row_ - 1, 0, 1, 3);
  // Short fields as wide as their values, so the form beside the list fits the shell's window
  // area: amounts and dates have ten characters, telephone numbers fifteen.
  for (QWidget* w : displays_) fitChars(w, 11);
  for (QWidget* w : {TEL_BUERO, TEL_PRIVAT, FAX}) fitChars(w, 16);
  fitChars(UIDNR, 13);
  fitChars(KNDNR, 7);
  fitChars(RABATT, 7);
  fitChars(ZIEL, 11);
  fitChars(GEBURT, 11);
  addButtons(138, 139, QStringLiteral("&Abbrechen"));

  // The groups by their text; their numbers are what the customer stores.
  std::vector<std::pair<QString, QVariant>> groups;
  data::DBKGR kgr(ctx_.env);
  if (kgr.ok()) {
    const auto take = [&groups](dbf::Table& t) {
      QString text = QString::fromStdString(t.getString("TXT"));
      while (text.endsWith(QLatin1Char(' '))) text.chop(1);
      groups.emplace_back(text, QVariant(static_cast<int>(t.getNumber("KGRNR"))));
      return true;
    };
    kgr->eval(take).ignoreError();  // a group table that cannot be read offers what it could read
    kgr.close().ignoreError();      // only read
  }
  // Sorted as German readers look them up, whatever the desktop's language is set to.
  std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
    return base::germanLess(a.first.toStdString(), b.first.toStdString());
  });
  KGRNR->setEntries(groups);

  setList(100, QStringLiteral("DLVKND"));
  tag_ = "ZUNAME";
  columns_ = {{.field = "ZUNAME", .caption = QStringLiteral("Zuname *"), .widthChars = 12},
              {.field = "VORNAME", .caption = QStringLiteral("Vorname"), .widthChars = 9},
              {.field = "STRASSE", .caption = QStringLiteral("Strasse"), .widthChars = 14},
              {.field = "PLZ", .caption = QStringLiteral("Plz"), .widthChars = 5, .alignment = Qt::AlignRight},
              {.field = "ORT", .caption = QStringLiteral("Ort"), .widthChars = 11}};
  buildLayout(false, 460, 300);
  // The room the list has beyond its columns goes to the town, the longest of them.
  list_->horizontalHeader()->setStretchLastSection(true);
}

DTAKND::DTAKND(const logic::Context& ctx, base::MessageService& messages, ui::shell::STANDARDSHELLWINDOW* shell,
               std::unique_ptr<data::DBKND> table, QWidget* parent)
    : DTAKND_FORM(ctx, messages, shell, std::move(table), parent) {
  PLZ->installEventFilter(this);
  connect(pshUmsatz, &QPushButton::clicked, this, [this] { PSHUMSATZ(); });
  connect(PSHOP, &QPushButton::clicked, this, [this] { PSHOPCLICK(); });
}

DTAKND::~DTAKND() {
  // A view shown on its own (no shell) belongs to nobody else; one in the shell goes with its frame.
  if (salesView_ && !salesView_->parentWidget()) delete salesView_.data();
}

void DTAKND::POSTINIT() {
  if (ctx_.ini) {
    const long group = leadingNumber(QString::fromStdString(ctx_.ini->GETSTRING("SONSTIGES", "Kundengruppe")));
    defaultGroup_ = group > 0 && group <= 0xFFFF ? static_cast<uint16_t>(group) : 0;
    defaultTerms_ = QString::fromStdString(ctx_.ini->GETSTRING("SONSTIGES", "Ziel")).trimmed();
  }
  DTAKND_FORM::POSTINIT();
}

void DTAKND::PSHNEW() { DONEW(); }

void DTAKND::PSHEDIT() { DOEDIT(); }

void DTAKND::PSHDELETE() {
  uint32_t kndnr = 0;
  const bool deleted = DODELETE([this, &kndnr](const dbf::Table& t) -> std::string {
    if (t.getNumber("UMSBTO") != 0.0) return "Dieser Kunde kann nicht gelöscht werden (UMSATZ)";
    // Its orders would print, post and transfer without a customer, and its number stays given.
    const auto orders = logic::CHKDELETEKNDNR(ctx_, static_cast<uint32_t>(t.getNumber("KNDNR")));
    if (!orders.ok()) return "Die Aufträge (AKO) können nicht gelesen werden:\n" + orders.status().toString();
    if (orders.value()) return "Der Kunde hat noch Aufträge";
    kndnr = static_cast<uint32_t>(t.getNumber("KNDNR"));
    return {};
  });
  if (deleted && kndnr != 0) {
    // A leftover record would hand a future customer of a recycled number someone else's data.
    if (auto s = logic::deleteBuyer(ctx_, kndnr); !s.ok()) {
      messages().error("Die E-Rechnungsdaten des Kunden konnten nicht gelöscht werden:\n" + s.toString());
    }
  }
  list_->refresh();
  showBuyer();
}

void DTAKND::showBuyer() {
  dbf::Table* t = table();
  logic::BuyerData b;
  if (t && t->isOpen() && !t->eof()) {
    // Read at every move through the list: the two tables stay open for it (see BuyerReader).
    if (!buyers_) buyers_ = std::make_unique<logic::BuyerReader>(ctx_);
    if (auto r = buyers_->read(static_cast<uint32_t>(t->getNumber("KNDNR"))); r.ok()) b = r.value();
  }
  EREADRESSE->setValue(QString::fromStdString(b.electronicAddress));
  EREREFERENZ->setValue(QString::fromStdString(b.buyerReference));
  EREFORMAT->setValue(b.preferred ? QString::fromUtf8(logic::formatName(*b.preferred).data(),
                                                      static_cast<qsizetype>(logic::formatName(*b.preferred).size()))
                                  : QString());
  const std::string_view code = logic::zeroRateCode(b.zeroRate);
  EREFALL->setValue(QVariant(QString::fromUtf8(code.data(), static_cast<qsizetype>(code.size()))));
  ERELIEFNR->setValue(QString::fromStdString(b.billerId));
}

logic::BuyerData DTAKND::buyerFromControls(uint32_t kndnr) const {
  logic::BuyerData b;
  b.kndnr = kndnr;
  b.electronicAddress = EREADRESSE->value().trimmed().toStdString();
  b.buyerReference = EREREFERENZ->value().trimmed().toStdString();
  b.preferred = logic::formatFromName(EREFORMAT->value().toString().toStdString());
  b.zeroRate = logic::zeroRateFromCode(EREFALL->value().toString().toStdString()).value_or(logic::ZeroRateCase::kAuto);
  b.billerId = ERELIEFNR->value().trimmed().toStdString();
  return b;
}

bool DTAKND::saveBuyer(const logic::BuyerData& buyer) {
  const dbf::Status s = logic::writeBuyer(ctx_, buyer);
  if (s.ok()) return true;
  messages().error("Die E-Rechnungsdaten des Kunden konnten nicht gespeichert werden:\n" + s.toString());
  return false;
}

void DTAKND::PSHOK() {
  if (blank(ZUNAME->value())) return (void)refuse("Der Zuname muß eingegeben werden", ZUNAME);
  if (!KGRNR->value().isValid()) return (void)refuse("Die Kundengruppe muß ausgewählt werden", KGRNR);
  const QString land = upper(LAND->value());
  const auto known = logic::CHKEXISTLAND(ctx_, padded(land, 3), 0);
  if (!known.ok()) return (void)refuseUnread("LND", known.status(), LAND);
  if (!known.value()) return (void)refuse("Das Länderkürzel ist nicht angelegt", LAND);
  if (!datesValid()) return;
  if (const QString address = EREADRESSE->value().trimmed();
      !address.isEmpty() && !address.contains(QLatin1Char('@'))) {
    return (void)refuse("Die E-Mail für E-Rechnungen ist keine E-Mail-Adresse (z. B. rechnung@kunde.de)", EREADRESSE);
  }
  if (auto why = logic::leitwegIdProblem(EREREFERENZ->value().trimmed().toStdString())) {
    return (void)refuse(why->c_str(), EREREFERENZ);
  }
  if (blank(STRASSE->value()) || blank(land) || leadingNumber(PLZ->value()) <= 0 || blank(ORT->value())) {
    messages().information("Haben Sie ev. Strasse, Land, Plz oder Ort vergessen?", "Kundenstammdaten");
  }

  // The fields the user typed, in the order they are written.
  const auto writeInputs = [this, &land](dbf::Table& t, dbf::Status& s) {
    const auto put = [&t, &s](const char* field, const dbf::Value& v) {
      if (s.ok()) s = t.put(field, v);
    };
    put("ANREDE", textOf(ANREDE));
    put("TITEL", textOf(TITEL));
    put("ZUNAME", textOf(ZUNAME));
    put("VORNAME", textOf(VORNAME));
    put("ZUSATZ", textOf(ZUSATZ));
    put("STRASSE", textOf(STRASSE));
    put("LAND", land.toStdString());
    put("PLZ", textOf(PLZ));
    put("ORT", textOf(ORT));
    put("KGRNR", dbf::Value(static_cast<double>(KGRNR->value().toInt())));
    put("TEL_BUERO", textOf(TEL_BUERO));
    put("TEL_PRIVAT", textOf(TEL_PRIVAT));
    put("FAX", textOf(FAX));
    put("UIDNR", upper(UIDNR->value()).toStdString());
    put("GEBURT", dbf::Value(GEBURT->dateValue()));
    put("RABATT", dbf::Value(RABATT->number()));
    put("ZIEL", textOf(ZIEL));
    put("BEMERK", BEMERK->value().toStdString());
  };

  if (nRecNo != -1) {
    if (!positionForSave(ANREDE, ANREDE)) return;
    dbf::Status s;
    writeInputs(db_->table(), s);
    // Taken from the controls before the save ends the edit (which shows the stored data again),
    // written only once the customer is: a refused save leaves the e-invoice data as they were.
    const logic::BuyerData buyer = buyerFromControls(static_cast<uint32_t>(db_->table().getNumber("KNDNR")));
    finishSave(s);
    if (nRecNo == 0 && saveBuyer(buyer)) showBuyer();
    return;
  }

  // A refusal is shown only once the number-range lock is given back, so no other station waits
  // for this one's user to read a message.
  std::string refusal;
  dbf::Status s;
  dbf::Status drawn;
  uint32_t stored = 0;
  const auto result = logic::storeWithNextNumber(
      ctx_,
      [&]() -> base::Result<uint32_t> {
        auto n = logic::GETNEXTKNDNR(ctx_);
        if (!n.ok()) drawn = n.status();
        return n;
      },
      [&](uint32_t n) {
        if (!drawn.ok()) {
          refusal = logic::nextNumberRefusal(drawn, false);
          return false;
        }
        if (n > 99999) {
          refusal = "Keine Kunden mehr anlegbar (KNDNR)";
          return false;
        }
        if (!db_->ok() || !db_->APPENDRECYCLE()) {
          refusal = "Fehler beim Einfügen eines Datensatzes";
          return false;
        }
        dbf::Table& t = db_->table();
        s = t.put("ANLDAT", dbf::Value(ctx_.today()));
        if (s.ok()) s = t.put("KNDNR", dbf::Value(static_cast<double>(n)));
        writeInputs(t, s);
        // A recycled record still holds the statistics of the customer deleted there; the new
        // customer has neither an account, nor sales, nor a last movement yet.
        if (s.ok()) s = t.put("FIBU", dbf::Value(0.0));
        if (s.ok()) s = t.put("UMSBTO", dbf::Value(0.0));
        if (s.ok()) s = t.put("LBWDAT", dbf::Value(dbf::Date()));
        if (s.ok()) s = t.commit();
        if (s.ok()) stored = n;
        return s.ok();
      });
  if (!drawn.ok()) refusal = logic::nextNumberRefusal(drawn, false);
  if (!refusal.empty()) return (void)refuse(refusal.c_str(), ANREDE);
  // No number without the number-range lock.
  if (!result.ok()) {
    messages().error("Die neue Kundennummer kann nicht vergeben werden:\n" + result.status().toString());
    ANREDE->setFocus();
    return;
  }
  if (stored != 0) saveBuyer(buyerFromControls(stored));  // after the number range is free again
  finishSave(s);
}

void DTAKND::CLEARFIELDS() {
  for (toolkit::SingleLineEdit* e :
       {ANREDE, TITEL, ZUNAME, VORNAME, ZUSATZ, STRASSE, PLZ, ORT, TEL_BUERO, TEL_PRIVAT, FAX, UIDNR}) {
    e->setValue(QString());
  }
  BEMERK->setValue(QString());
  LAND->setValue(QStringLiteral("A"));
  // A default group that does not exist selects none, so the save asks for one.
  KGRNR->setValue(QVariant(static_cast<int>(defaultGroup_)));
  GEBURT->setDate(QDate());
  RABATT->setValue(QString());
  ZIEL->setValue(defaultTerms_);
  KNDNR->setValue(QString());
  ANLDAT->setDate(QDate());
  LBWDAT->setDate(QDate());
  UMSBTO->setValue(QString());
  EREADRESSE->setValue(QString());
  EREREFERENZ->setValue(QString());
  EREFORMAT->setValue(QString());
  EREFALL->setValue(QVariant(QString()));
  ERELIEFNR->setValue(QString());
}

void DTAKND::LINKFIELDS() {
  DTAKND_FORM::LINKFIELDS();
  showBuyer();
}

void DTAKND::UNLINKFIELDS() {
  // The account number keeps showing the current record's, in every state.
  for (QWidget* w : inputs_) unlinkField(w);
  for (QWidget* w : displays_) {
    if (w != FIBU) unlinkField(w);
  }
}

void DTAKND::EDITFOCUSCHANGE() {
  if (nRecNo == 0 || !blank(ORT->value()) || leadingNumber(PLZ->value()) == 0) return;
  QString town;
  data::DBKND byPlz(ctx_.env);
  if (byPlz.ok() && byPlz->selectTag("PLZ").ok() && byPlz->seek(padded(PLZ->value(), 5), false).ok() &&
      byPlz->found()) {
    town = QString::fromStdString(byPlz->getString("ORT"));
  }
  byPlz.close().ignoreError();  // only read
  ORT->setValue(town);
}

void DTAKND::PSHUMSATZ() {
  auto* view = new DTAUMSATZ(ctx_, messages(), shell());
  if (shell()) {
    shell()->addMdiChild(view);
  } else {
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->show();
  }
  view->POSTINIT();
  keepInsideMdiArea(view);
  salesView_ = view;
  followCustomer();
}

void DTAKND::PSHOPCLICK() {
  dbf::Table* t = table();
  if (!t || !t->isOpen() || t->eof()) return;
  const auto kndnr = static_cast<int64_t>(t->getNumber("KNDNR"));
  logic::OpenItemFilter filter;
  filter.customer = kndnr;
  auto items = logic::listOpenItems(ctx_, filter);
  if (!items.ok()) {
    messages().error("Die offenen Posten können nicht ermittelt werden: " + items.status().toString(), "Offene Posten");
    return;
  }
  messages().information(logic::customerOpenItemsText(kndnr, items.value()), "Offene Posten");
}

void DTAKND::CLOSE() {
  DTAKND_FORM::CLOSE();
  if (salesView_) salesView_->PSHCLOSE();
  buyers_.reset();
}

void DTAKND::followCustomer() {
  if (!salesView_) return;
  dbf::Table* t = table();
  const bool onRecord = t && t->isOpen() && !t->eof();
  salesView_->SETUP(onRecord ? static_cast<uint32_t>(t->getNumber("KNDNR")) : 0);
}

void DTAKND::tableMoved(dbf::Table& t) {
  followCustomer();
  if (nRecNo == 0) showBuyer();
  DTAKND_FORM::tableMoved(t);
}

// An append with recycling tells its move only as a refresh.
void DTAKND::tableRefreshed(dbf::Table& t) {
  followCustomer();
  if (nRecNo == 0) showBuyer();
  DTAKND_FORM::tableRefreshed(t);
}

bool DTAKND::eventFilter(QObject* watched, QEvent* event) {
  if (watched == PLZ && event->type() == QEvent::FocusOut) EDITFOCUSCHANGE();
  return DTAKND_FORM::eventFilter(watched, event);
}

}  // namespace zentor::ui::masterdata
