#include "ui/masterdata/dta_art.h"

#include <QGridLayout>
#include <algorithm>

#include "base/strings.h"
#include "code_table_inputs.h"
#include "logic/krs.h"
#include "logic/rules.h"
#include "logic/texts.h"
#include "os/inifile.h"

namespace zentor::ui::masterdata {

using namespace input;
using Kind = toolkit::SingleLineEdit::Kind;

namespace {

// ARTNR is N(5,0).
constexpr uint32_t kHighestArticle = 99999;

// The label a form row put beside `control`.
QLabel* labelOf(QWidget& form, QWidget* control) {
  for (QLabel* l : form.findChildren<QLabel*>()) {
    if (l->buddy() == control) return l;
  }
  return nullptr;
}

// Gives an edit the width of `sample` (one character of air beside it); a wider `sample` than
// the edit's own hint makes it a minimum, a narrower one a fixed width, left in its column.
void fitWidth(QLineEdit* edit, const QString& sample) {
  const QFontMetrics fm = edit->fontMetrics();
  // The hint is 17 "x" wide plus the frame and margins of the style.
  const int chrome = edit->sizeHint().width() - 17 * fm.horizontalAdvance(QLatin1Char('x'));
  const int width = chrome + fm.horizontalAdvance(sample) + fm.averageCharWidth();
  if (width > edit->sizeHint().width()) {
    edit->setMinimumWidth(width);
  } else {
    edit->setFixedWidth(width);
  }
}

}  // namespace

DTAART_FORM::DTAART_FORM(const logic::Context& ctx, base::MessageService& messages,
                         ui::shell::STANDARDSHELLWINDOW* shell, std::unique_ptr<data::DBART> table, QWidget* parent)
    : ui::shell::CodeTableForm(messages, shell, table ? std::move(table) : std::make_unique<data::DBART>(ctx.env),
                               parent),
      ctx_(ctx) {
  setWindowTitle(QStringLiteral("Lumo-Zentor: Artikel"));
  SLESUCHE = addSearch(101, QStringLiteral("Suche Bezeichnung:"), 102, 20);
  TXT = addEdit(103, QStringLiteral("Text:"), 104, QStringLiteral("TXT"), Kind::kText, 74);
  AGRNR = addCombo(105, QStringLiteral("Gruppe:"), 106, QStringLiteral("AGRNR"));
  EINHEIT = addEdit(107, QStringLiteral("Einheit:"), 108, QStringLiteral("EINHEIT"), Kind::kText, 3);
  MWST = addEdit(109, QStringLiteral("Mwst:"), 110, QStringLiteral("MWST"), Kind::kNumber, 2, QStringLiteral("99"));
  EKP = addEdit(111, QStringLiteral("Ekp:"), 112, QStringLiteral("EKP"), Kind::kNumber, 8, QStringLiteral("999999.99"));
  TXTEKP = labelOf(*this, EKP);
  TXTEKP->setObjectName(QStringLiteral("TXTEKP"));
  VKP = addEdit(113, QStringLiteral("Vkp:"), 114, QStringLiteral("VKP"), Kind::kNumber, 9, QStringLiteral("999999.99"));
  TXTVKP = labelOf(*this, VKP);
  TXTVKP->setObjectName(QStringLiteral("TXTVKP"));
  RABATT =
      addEdit(115, QStringLiteral("Rabatt:"), 116, QStringLiteral("RABATT"), Kind::kNumber, 2, QStringLiteral("99"));
  ZUSATZ = addMemo(117, QStringLiteral("ZUSATZ"), 300);
  addButtons(118, 119, QStringLiteral("&Abbrechen"));
  beginGroup(120, QStringLiteral("Statistik"));
  VKMENGE = addDisplay(121, QStringLiteral("VkMenge:"), 122, QStringLiteral("VKMENGE"), QStringLiteral("@Z 999999.9"));
  VKUMSNTO = addDisplay(123, QStringLiteral("VkUmsatz Netto:"), 124, QStringLiteral("VKUMSNTO"),
                        QStringLiteral("@Z 9999999.99"));
  ANLDAT = addDisplayDate(125, QStringLiteral("Anlagedatum:"), 126, QStringLiteral("ANLDAT"));
  LBWDAT = addDisplayDate(127, QStringLiteral("Letzte Bewegung:"), 128, QStringLiteral("LBWDAT"));
  endGroup();
  setList(100, QStringLiteral("DLVART"));
  fillGroups();
  tag_ = "TXT";
  columns_ = {{.field = "TXT", .caption = QStringLiteral("Bezeichnung *"), .widthChars = 19},
              {.field = "EINHEIT", .caption = QStringLiteral("Einh"), .widthChars = 4},
              {.field = "EKP", .caption = QStringLiteral("Ekp"), .widthChars = 9, .alignment = Qt::AlignRight},
              {.field = "VKP", .caption = QStringLiteral("Vkp"), .widthChars = 9, .alignment = Qt::AlignRight}};
  // Short fields as wide as what they hold; the text shows 40 characters before it scrolls.
  fitWidth(TXT, QString(40, QLatin1Char('x')));
  fitWidth(EINHEIT, QStringLiteral("MMM"));
  fitWidth(MWST, QStringLiteral("99"));
  for (toolkit::SingleLineEdit* price : {EKP, VKP}) fitWidth(price, QStringLiteral("999999,99"));
  fitWidth(RABATT, QStringLiteral("99"));
  fitWidth(VKMENGE, QStringLiteral("999999,9"));
  fitWidth(VKUMSNTO, QStringLiteral("9999999,99"));
  for (toolkit::DateEdit* date : {ANLDAT, LBWDAT}) fitWidth(date, QStringLiteral("99.99.9999"));
  // Narrowed fields stay at the start of their column, where the wider ones start, and the spare
  // width goes to the fields, not to the labels.
  grid_->setColumnStretch(1, 1);
  for (QWidget* w : {static_cast<QWidget*>(EINHEIT), static_cast<QWidget*>(MWST), static_cast<QWidget*>(EKP),
                     static_cast<QWidget*>(VKP), static_cast<QWidget*>(RABATT)}) {
    grid_->setAlignment(w, Qt::AlignLeft);
  }
  pshGrafik = new QPushButton(QStringLiteral("Umsatz&grafik..."), VKMENGE->parentWidget());
  pshGrafik->setObjectName(QStringLiteral("PSHGRAFIK"));
  pshGrafik->setAutoDefault(false);
  if (auto* statistics = qobject_cast<QGridLayout*>(VKMENGE->parentWidget()->layout())) {
    statistics->addWidget(pshGrafik, statistics->rowCount(), 1, Qt::AlignLeft);
    statistics->setColumnStretch(1, 1);
    for (QWidget* w : displays_) statistics->setAlignment(w, Qt::AlignLeft);
  }
  buildLayout(false, 330, 220);
}

void DTAART_FORM::fillGroups() {
  struct Group {
    QString text;
    int nr;
    std::string key;
  };
  std::vector<Group> groups;
  data::DBAGR agr(ctx_.env);
  if (agr.ok()) {
    dbf::Table& t = agr.table();
    t.setFilter("!Deleted()").ignoreError();
    for (dbf::Status s = t.goTop(); s.ok() && !t.eof(); s = t.skip(1)) {
      const QString text = QString::fromStdString(t.getString("TXT")).trimmed();
      groups.push_back({text, static_cast<int>(t.getNumber("AGRNR")), text.toStdString()});
    }
  }
  // The list is sorted here, not by an index tag: as German readers look a group up ("ß" as "ss").
  std::stable_sort(groups.begin(), groups.end(),
                   [](const Group& a, const Group& b) { return base::germanLess(a.key, b.key); });
  std::vector<std::pair<QString, QVariant>> entries;
  for (const Group& g : groups) entries.emplace_back(g.text, QVariant(g.nr));
  AGRNR->setEntries(entries);
  AGRNR->setCurrentIndex(-1);
}

void DTAART::setPriceColours(const QColor& net, const QColor& gross) {
  netColour_ = net;
  grossColour_ = gross;
  if (opened_) showPriceLabels();
}

void DTAART::POSTINIT() {
  // The defaults first, so that the window is complete when the base registers it with the shell.
  // A rate table that cannot be read permits no rate: every save is refused rather than checked
  // against half a list.
  if (auto rates = logic::GETMWSARR(ctx_); rates.ok()) permittedRates_ = std::move(rates.value());
  if (ctx_.ini) {
    defaultUnit_ = QString::fromStdString(ctx_.ini->GETSTRING("SONSTIGES", "Einheit"));
    netPrices_ = QString::fromStdString(ctx_.ini->GETSTRING("SONSTIGES", "BtoNto")).startsWith(QLatin1Char('N'));
  }
  opened_ = true;
  showPriceLabels();
  connect(pshGrafik, &QPushButton::clicked, this, [this] { PSHGRAFIK(); });
  CodeTableForm::POSTINIT();
  alignStatistics();
}

void DTAART::PSHGRAFIK() {
  if (!chart_) {
    chart_ = new DLGARTGRAFIK(ctx_, this);
    chart_->setAttribute(Qt::WA_DeleteOnClose);
  }
  followArticle();
  chart_->show();
  chart_->raise();
  chart_->activateWindow();
}

void DTAART::followArticle() {
  if (!chart_) return;
  dbf::Table* t = table();
  const bool onRecord = t && t->isOpen() && !t->eof();
  const auto artnr = onRecord ? static_cast<uint32_t>(t->getNumber("ARTNR")) : 0u;
  if (chart_->isVisible() && artnr == chart_->article()) return;
  chart_->SETUP(artnr, onRecord ? std::string(base::trim(t->getString("TXT"))) : std::string());
}

void DTAART::tableMoved(dbf::Table& t) {
  followArticle();
  DTAART_FORM::tableMoved(t);
}

void DTAART::alignStatistics() {
  // The statistics sit in a frame with labels of their own; their fields start where the fields
  // above them do. Measured once the window is laid out, since the frame's insets are the style's.
  if (!isVisible() || !layout()) return;
  QLabel* textLabel = labelOf(*this, TXT);
  for (int pass = 0; pass < 2; ++pass) {
    layout()->activate();
    const int dx = VKMENGE->mapTo(this, QPoint()).x() - TXT->mapTo(this, QPoint()).x();
    if (dx <= 0) break;
    grid_->setColumnMinimumWidth(0, textLabel->width() + dx);
    fitWindow();
  }
}

void DTAART::showPriceLabels() {
  TXTEKP->setText(netPrices_ ? QStringLiteral("Ekp Nto:") : QStringLiteral("Ekp Bto:"));
  TXTVKP->setText(netPrices_ ? QStringLiteral("Vkp Nto:") : QStringLiteral("Vkp Bto:"));
  for (QLabel* l : {TXTEKP, TXTVKP}) {
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, netPrices_ ? netColour_ : grossColour_);
    l->setPalette(p);
  }
}

void DTAART::PSHNEW() { DONEW(); }

void DTAART::PSHEDIT() { DOEDIT(); }

void DTAART::PSHDELETE() {
  // Sales of a deleted article would vanish from its statistics; any amount, even a credit,
  // keeps it.
  DODELETE([](const dbf::Table& t) {
    return t.getNumber("VKUMSNTO") != 0 ? std::string("Dieser Artikel kann nicht gelöscht werden (UMSATZ)")
                                        : std::string();
  });
  list_->refresh();
}

void DTAART::PSHOK() {
  if (blank(TXT->value())) return (void)refuse("Der Text muß eingegeben werden", TXT);
  if (!AGRNR->value().isValid()) return (void)refuse("Die Artikelgruppe muß ausgewählt werden", AGRNR);
  if (blank(EINHEIT->value())) return (void)refuse("Die Einheit muß eingegeben werden", EINHEIT);
  const double rate = MWST->number();
  if (std::find(permittedRates_.begin(), permittedRates_.end(), rate) == permittedRates_.end()) {
    return (void)refuse(logic::vatRateRefusal(permittedRates_).c_str(), MWST);
  }
  if (EKP->number() < 0) return (void)refuse("Der Ekp muß positiv sein", EKP);
  if (VKP->number() < 0) return (void)refuse("Der Vkp muß positiv sein", VKP);
  if (RABATT->number() < 0) return (void)refuse("Der Rabatt muß positiv sein", RABATT);
  if (nRecNo == -1) return saveNew();
  if (!positionForSave(TXT, TXT)) return;
  finishSave(putFields());
}

void DTAART::saveNew() {
  enum class Refusal { kNone, kNoNumber, kExhausted, kAppend };
  Refusal refusal = Refusal::kNone;
  dbf::Status written;
  dbf::Status drawn;
  // Messages wait until the number-range lock is given back: a box the user leaves open must not
  // hold up the other stations' numbers.
  const auto result = logic::storeWithNextNumber(
      ctx_,
      [&]() -> base::Result<uint32_t> {
        auto n = logic::GETNEXTARTNR(ctx_);
        if (!n.ok()) drawn = n.status();
        return n;
      },
      [&](uint32_t n) {
        if (!drawn.ok()) {
          refusal = Refusal::kNoNumber;
          return false;
        }
        if (n > kHighestArticle) {
          refusal = Refusal::kExhausted;
          return false;
        }
        if (!db_ || !db_->ok() || !db_->APPENDRECYCLE()) {
          refusal = Refusal::kAppend;
          return false;
        }
        dbf::Table& t = db_->table();
        written = t.put("ANLDAT", ctx_.today());
        if (written.ok()) written = t.put("ARTNR", n);
        // A reused record still holds the deleted article's statistics; a new article has sold
        // nothing yet.
        if (written.ok()) written = t.put("VKMENGE", 0);
        if (written.ok()) written = t.put("VKUMSNTO", 0);
        if (written.ok()) written = t.put("LBWDAT", dbf::Date());
        if (written.ok()) written = putFields();
        // Stored before the lock goes, or the next station would derive the same number.
        if (written.ok()) written = t.commit();
        return written.ok();
      });
  // No number from a table nobody could read (it may be another article's), nor without the
  // number-range lock.
  if (!drawn.ok()) return (void)refuse(logic::nextNumberRefusal(drawn, true).c_str(), TXT);
  if (!result.ok()) {
    messages().error("Die neue Artikelnummer kann nicht vergeben werden:\n" + result.status().toString());
    TXT->setFocus();
    return;
  }
  switch (refusal) {
    case Refusal::kNoNumber:
      refuse(logic::nextNumberRefusal(drawn, true).c_str(), TXT);
      return;
    case Refusal::kExhausted:
      refuse("Keine Artikel mehr anlegbar (ARTNR)", TXT);
      return;
    case Refusal::kAppend:
      refuse("Fehler beim Einfügen eines Datensatzes", TXT);
      return;
    case Refusal::kNone:
      finishSave(written);
      return;
  }
}

dbf::Status DTAART::putFields() {
  dbf::Table& t = db_->table();
  dbf::Status s = t.put("TXT", textOf(TXT));
  if (s.ok()) s = t.put("AGRNR", AGRNR->value().toInt());
  if (s.ok()) s = t.put("EINHEIT", textOf(EINHEIT));
  if (s.ok()) s = t.put("MWST", MWST->number());
  if (s.ok()) s = t.put("EKP", EKP->number());
  if (s.ok()) s = t.put("VKP", VKP->number());
  if (s.ok()) s = t.put("RABATT", RABATT->number());
  if (s.ok()) s = t.put("ZUSATZ", ZUSATZ->value().toStdString());
  return s;
}

void DTAART::CLEARFIELDS() {
  TXT->setValue(QString());
  ZUSATZ->setValue(QString());
  AGRNR->setCurrentIndex(-1);
  EINHEIT->setValue(defaultUnit_);
  MWST->setNumber(permittedRates_.empty() ? 0 : permittedRates_.front());
  for (toolkit::SingleLineEdit* e : {EKP, VKP, RABATT, VKMENGE, VKUMSNTO}) e->setValue(QString());
  ANLDAT->setDate(QDate());
  LBWDAT->setDate(QDate());
}

}  // namespace zentor::ui::masterdata
