/*
 * Lists the positions of the order the header currently holds and edits one position at a time in
 * a form below the list, with the order's totals under the list. followOrder reloads the list only
 * when the header's order number changes, so moving through the orders costs nothing while the
 * page is hidden. An edit starts in PSHNEW or PSHEDIT, which set the kind cKz ("A" as set by
 * SETAPOARTIKEL, "F" by SETAPOFREI, "T" by SETAPOTEXT) and nArtNr; SETFIELDS enables the edits
 * that kind takes, and PSHOK checks the values and writes them through putFields. Starting and
 * ending an edit are reported to the header through reportState, and orders for which
 * articlesAllowed is false keep the article values already stored.
 */
#include "ui/orders/tabapo.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>
#include <string>

#include "base/format.h"
#include "logic/valuation.h"
#include "os/inifile.h"
#include "toolkit/dialog_units.h"
#include "ui/orders/dlgposauswahl.h"

namespace zentor::ui::orders {
namespace {

using Kind = toolkit::SingleLineEdit::Kind;

// Index of the VKP entry in positionColumns; setOrderHeading renames this caption between net and
// gross.
constexpr int kPriceColumn = 3;  // VKP in the list

// Wide enough for `sample` and one character of air, whatever the style's frame takes.
void widthFor(QLineEdit* edit, const QString& sample) {
  // An edit's own hint is 17 "x" wide plus what the style adds around the text.
  const QFontMetrics fm(edit->font());
  // Example: a hint of 131 pixels with an "x" of 7 pixels leaves a frame of 131 - 119 = 12.
  const int frame = edit->sizeHint().width() - 17 * fm.horizontalAdvance(QLatin1Char('x'));
  // Continuing the example, "9999" at 7 pixels a digit gives 12 + 28 + 7 = 47 pixels.
  edit->setFixedWidth(frame + fm.horizontalAdvance(sample) + fm.averageCharWidth());
}

// Quantity, price and value as wide as the largest number their pictures hold: a cut number
// would read as another one.
std::vector<toolkit::ListColumn> positionColumns() {
  const auto right = Qt::AlignRight;
  // The value column is computed from quantity, price and discount for each row rather than read
  // from a stored field.
  auto value = [](const dbf::Table& row) {
    return QString::fromStdString(base::transformNumber(
        logic::GETAPOWERT(row.getNumber("MENGE"), row.getNumber("VKP"), row.getNumber("RABATT")), "@Z 9999999.99"));
  };
  // Index 3 must stay the price column, because kPriceColumn refers to it.
  std::vector<toolkit::ListColumn> c(7);
  c[0] = {
      .field = "SORT", .caption = QStringLiteral("Sort"), .widthChars = 4, .alignment = right, .picture = "@Z 9999"};
  c[1] = {.field = "MENGE",
          .caption = QStringLiteral("Menge"),
          .widthChars = 7,
          .alignment = right,
          .picture = "@Z 99999.9"};
  c[2] = {.field = "EINHEIT", .caption = QStringLiteral("Ein"), .widthChars = 3};
  c[3] = {
      .field = "VKP", .caption = QStringLiteral("Vkp"), .widthChars = 9, .alignment = right, .picture = "@Z 999999.99"};
  c[4] = {.field = "RABATT", .caption = QStringLiteral("Rab"), .widthChars = 4, .alignment = right, .picture = "@Z 99"};
  c[5] = {.field = "WERT", .caption = QStringLiteral("Wert"), .widthChars = 10, .alignment = right, .value = value};
  c[6] = {.field = "TXT", .caption = QStringLiteral("Bezeichnung"), .widthChars = 44};
  return c;
}

// Strips only trailing whitespace and keeps leading indentation, so "  abc \n" becomes "  abc".
QString trimmedRight(QString s) {
  while (!s.isEmpty() && s.back().isSpace()) s.chop(1);
  return s;
}

}  // namespace

TABAPO_FORM::TABAPO_FORM(const logic::Context& ctx, base::MessageService& messages, OrderHeader& header,
                         std::unique_ptr<data::DBAPO> table, QWidget* parent)
    : ui::shell::CodeTableForm(messages, nullptr, table ? std::move(table) : std::make_unique<data::DBAPO>(ctx.env),
                               parent),
      ctx_(ctx),
      header_(header) {
  TXTAUFTRAG = new QLabel(this);
  TXTAUFTRAG->setObjectName(QStringLiteral("TXTAUFTRAG"));
  TXTAUFTRAG->setProperty("id", 118);
  QFont captionFont = TXTAUFTRAG->font();
  captionFont.setBold(true);
  TXTAUFTRAG->setFont(captionFont);
  setList(100, QStringLiteral("DLVAPO"));

  auto label = [this](int id, const QString& text, const char* name = nullptr) {
    auto* l = new QLabel(text, this);
    l->setProperty("id", id);
    if (name) l->setObjectName(QString::fromLatin1(name));
    return l;
  };
  QLabel* txtSort = label(101, QStringLiteral("Sort"));
  SORT = makeEdit(102, QStringLiteral("SORT"), Kind::kNumber, 4, QStringLiteral("@Z 9999"));
  QLabel* txtMenge = label(103, QStringLiteral("Menge"));
  MENGE = makeEdit(104, QStringLiteral("MENGE"), Kind::kNumber, 7, QStringLiteral("99999.9"));
  TXTEINHEIT = label(105, QStringLiteral("Einh"), "TXTEINHEIT");
  EINHEIT = makeEdit(106, QStringLiteral("EINHEIT"), Kind::kText, 3);
  TXTVKP = label(107, QStringLiteral("Vkp Bto"), "TXTVKP");
  VKP = makeEdit(108, QStringLiteral("VKP"), Kind::kNumber, 9, QStringLiteral("999999.99"));
  QLabel* txtRabatt = label(109, QStringLiteral("Rab"));
  RABATT = makeEdit(110, QStringLiteral("RABATT"), Kind::kNumber, 2, QStringLiteral("@Z 99"));
  TXTWERT = label(111, QStringLiteral("Wert Bto"), "TXTWERT");
  WERT = makeEdit(112, QStringLiteral("WERT"), Kind::kNumber, 10, QStringLiteral("@Z 9999999.99"));
  WERT->setEnabled(false);
  TXTTXT = label(113, QStringLiteral("Bezeichnung"), "TXTTXT");
  TXT = makeEdit(114, QStringLiteral("TXT"), Kind::kText, 74);
  ZUSATZ = new toolkit::MultiLineEdit(QStringLiteral("ZUSATZ"), this);
  ZUSATZ->setProperty("id", 115);
  ZUSATZ->setTextLimit(300);
  addButtons(116, 117, QStringLiteral("&Abbrechen"));
  PSHPOSITION = new QPushButton(QStringLiteral("Artikel/Text"), this);
  PSHPOSITION->setObjectName(QStringLiteral("PSHPOSITION"));
  PSHPOSITION->setProperty("id", 119);
  PSHPOSITION->setAutoDefault(false);
  // GRPSUMME shows the totals of the header's order table, refreshed through showTotals.
  GRPSUMME = new OrderTotalsBox(ctx, this);
  // The bound controls, in the order the form is filled.
  inputs_ = {SORT, MENGE, EINHEIT, VKP, RABATT, TXT, ZUSATZ};
  txtSort->setBuddy(SORT);
  txtMenge->setBuddy(MENGE);
  TXTEINHEIT->setBuddy(EINHEIT);
  TXTVKP->setBuddy(VKP);
  txtRabatt->setBuddy(RABATT);
  TXTTXT->setBuddy(TXT);

  // The numbers as wide as the largest value their picture holds, the labels above them; the text
  // and the additional text take the width that is left.
  widthFor(SORT, QStringLiteral("9999"));
  // The samples carry a minus sign and a decimal comma so that negative values with decimals fit;
  // SORT, RABATT and EINHEIT have no sign.
  widthFor(MENGE, QStringLiteral("-99999,9"));
  widthFor(EINHEIT, QStringLiteral("MMM"));
  widthFor(VKP, QStringLiteral("-999999,99"));
  widthFor(RABATT, QStringLiteral("99"));
  widthFor(WERT, QStringLiteral("-9999999,99"));
  // Four text lines plus the frame on both sides and the document margin at top and bottom.
  ZUSATZ->setFixedHeight(ZUSATZ->fontMetrics().lineSpacing() * 4 + 2 * ZUSATZ->frameWidth() +
                         static_cast<int>(2 * ZUSATZ->document()->documentMargin()));

  auto* outer = new QVBoxLayout(this);
  outer->addWidget(TXTAUFTRAG);
  outer->addWidget(list_, 1);
  outer->addWidget(GRPSUMME);
  list_->horizontalHeader()->setStretchLastSection(true);
  auto* numbers = new QGridLayout;
  numbers->setHorizontalSpacing(toolkit::dialogUnitsX(fontMetrics(), 4));
  const std::pair<QLabel*, QWidget*> row[] = {{txtSort, SORT}, {txtMenge, MENGE},   {TXTEINHEIT, EINHEIT},
                                              {TXTVKP, VKP},   {txtRabatt, RABATT}, {TXTWERT, WERT}};
  // Labels go in row 0 and edits in row 1 of the same column; the stretch after the last column
  // packs them to the left.
  int column = 0;
  for (auto [l, edit] : row) {
    numbers->addWidget(l, 0, column, Qt::AlignLeft | Qt::AlignBottom);
    numbers->addWidget(edit, 1, column++, Qt::AlignLeft);
  }
  numbers->setColumnStretch(column, 1);
  outer->addLayout(numbers);
  outer->addWidget(TXTTXT);
  outer->addWidget(TXT);
  outer->addWidget(ZUSATZ);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(PSHPOSITION);
  buttons->addStretch(1);
  buttons->addWidget(pshOk_);
  buttons->addWidget(pshCancel_);
  outer->addLayout(buttons);

  tag_ = "AUFTRAG";
  columns_ = positionColumns();
  connect(PSHPOSITION, &QPushButton::clicked, this, [this] { PSHPOSITION_CLICKED(); });
  // Set before fitWindow, which sizes the window from it.
  sizeDlu_ = QSize(400, 250);
  fitWindow();
  connectBrowseControls(list_);
  routeKeys();
  LINKFIELDS();
}

void TABAPO::POSTINIT() {
  CodeTableForm::POSTINIT();
  // opened_ gates every later list reload, so followOrder and the column rebuild in
  // setOrderHeading do nothing before this point.
  opened_ = true;
  followOrder();
  showValue();
}

void TABAPO::setOrderHeading(const QString& caption, bool net, const QColor& colour) {
  TXTAUFTRAG->setText(caption);
  TXTVKP->setText(net ? QStringLiteral("Vkp Nto") : QStringLiteral("Vkp Bto"));
  TXTWERT->setText(net ? QStringLiteral("Wert Nto") : QStringLiteral("Wert Bto"));
  for (QLabel* l : {TXTVKP, TXTWERT}) {
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, colour);
    l->setPalette(p);
  }
  // Before POSTINIT only columns_ changes; once opened_ is set the list's columns are rebuilt so
  // the new caption shows.
  columns_[kPriceColumn].caption = net ? QStringLiteral("Vkp Nto") : QStringLiteral("Vkp Bto");
  if (opened_) {
    list_->clearColumns();
    for (const toolkit::ListColumn& c : columns_) list_->addColumn(c);
  }
}

bool TABAPO::hasPositions() const {
  if (!list_) return false;
  // Brings the list to the current order first, so the count answers for the order the header
  // shows and not the last one listed.
  if (opened_) const_cast<TABAPO*>(this)->followOrder();
  return list_->model()->rowCount() > 0;
}

void TABAPO::showEvent(QShowEvent* event) {
  TABAPO_FORM::showEvent(event);
  // Catches up on order moves that tableMoved skipped while the page was hidden.
  if (opened_) followOrder();
  showTotals();
}

void TABAPO::showTotals() { GRPSUMME->showOrder(header_.orderTable()); }

bool TABAPO::articlesAllowed() {
  const dbf::Table& order = header_.orderTable();
  // Articles may be added when TYPNR is 0 or TYP begins with 'A'; otherwise the order's article
  // positions count as already settled.
  return order.getNumber("TYPNR") == 0 || order.getString("TYP").starts_with('A');
}

bool TABAPO::keepsPostedValues() {
  const dbf::Table* t = table();
  // True only while an existing record is being edited (nRecNo > 0) in an order without articles
  // and the table stands on a record; putFields then leaves the article fields as stored.
  return nRecNo > 0 && !articlesAllowed() && t && t->isOpen() && !t->eof();
}

// Recomputed from the edits, not read from the record, so the value follows typing once the focus
// moves.
void TABAPO::showValue() { WERT->setNumber(logic::GETAPOWERT(MENGE->number(), VKP->number(), RABATT->number())); }

int TABAPO::proposedSort() const {
  const QAbstractItemModel* m = list_->model();
  const int rows = m->rowCount();
  // Example: an empty list proposes 10, a last sort of 30 proposes 40, and a last sort of 9995
  // stays 9995, so the proposal never goes past 9999.
  if (rows == 0) return 10;
  const int last = m->index(rows - 1, 0).data().toString().trimmed().toInt();
  return last >= 9990 ? last : last + 10;
}

void TABAPO::followOrder() {
  dbf::Table& order = header_.orderTable();
  // A closed table or end of file counts as order -1, so losing the order also empties the list
  // once.
  const double shown = order.isOpen() && !order.eof() ? order.getNumber("AUFTRAG") : -1;
  // Same order as last time: the list is not reloaded, which keeps repeated calls from showEvent
  // and hasPositions cheap.
  if (shown == shownOrder_) return;
  shownOrder_ = shown;
  // The relation narrows the positions to the new order but tells only of a move; the list takes
  // its rows anew.
  list_->refresh();
}

void TABAPO::tableMoved(dbf::Table& t) {
  TABAPO_FORM::tableMoved(t);
  if (!opened_) return;
  // The positions of another order are taken when somebody looks: the page shown, or the header
  // asking whether there are any. A search through the orders moves the relation on every
  // keystroke, while this page is hidden.
  if (isVisible()) followOrder();
  // At the end the bound fields are empty, so the value is too; a form being filled keeps its own.
  if (!t.eof() || nRecNo == 0) showValue();
}

bool TABAPO::eventFilter(QObject* watched, QEvent* event) {
  if ((event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) &&
      (watched == MENGE || watched == VKP || watched == RABATT)) {
    // Refreshes the disabled value field when focus enters or leaves quantity, price or discount.
    showValue();
  }
  return TABAPO_FORM::eventFilter(watched, event);
}

void TABAPO::ENABLEFIELDS() {
  CodeTableForm::ENABLEFIELDS();
  PSHPOSITION->setEnabled(true);
  // SETFIELDS may later move the focus to TXT if quantity turns out to be disabled for this kind.
  MENGE->setFocus();
}

void TABAPO::DISABLEFIELDS() {
  CodeTableForm::DISABLEFIELDS();
  PSHPOSITION->setEnabled(false);
}

void TABAPO::CLEARFIELDS() {
  for (toolkit::SingleLineEdit* e : {SORT, MENGE, EINHEIT, VKP, RABATT, TXT, WERT}) e->setValue(QString());
  ZUSATZ->setValue(QString());
}

void TABAPO::SETFIELDS() {
  // Quantity, price and discount are editable only for article or free positions, and only when
  // the order allows articles.
  const bool article = cKz != QLatin1String("T") && articlesAllowed();
  for (QWidget* w : {static_cast<QWidget*>(MENGE), static_cast<QWidget*>(VKP), static_cast<QWidget*>(RABATT)}) {
    w->setEnabled(article);
  }
  if (article) {
    // An article brings its unit; a free position's is typed.
    EINHEIT->setEnabled(cKz == QLatin1String("F"));
    MENGE->setFocus();
  } else {
    TXT->setFocus();
  }
}

void TABAPO::PSHNEW() {
  nArtNr = 0;
  cKz = QStringLiteral("A");
  DONEW();
  SETFIELDS();
  // Tells the header an edit is in progress; PSHOK and PSHCANCEL report 0 when it ends.
  header_.reportState(nRecNo);
  SORT->setNumber(proposedSort());
  // Opens the chooser right away, so a new position starts with picking an article, a text or a
  // free line.
  PSHPOSITION_CLICKED();
}

void TABAPO::PSHEDIT() {
  dbf::Table* t = table();
  if (!t || !t->isOpen() || t->eof()) return;
  nArtNr = static_cast<uint32_t>(t->getNumber("ARTNR"));
  const bool priced = t->getNumber("MENGE") != 0 || t->getNumber("VKP") != 0;
  // Example: ARTNR 0 with MENGE 2 gives "F"; ARTNR 0 with MENGE and VKP both 0 gives "T".
  cKz = nArtNr != 0 ? QStringLiteral("A") : priced ? QStringLiteral("F") : QStringLiteral("T");
  DOEDIT();
  // DOEDIT leaves nRecNo at 0 when it cannot lock the record, and the form stays read-only.
  if (nRecNo == 0) return;  // the lock was refused and said so
  SETFIELDS();
  header_.reportState(nRecNo);
}

void TABAPO::PSHDELETE() {
  dbf::Table* t = table();
  // Refused only for article positions of orders that no longer allow articles; text and free
  // positions can still be deleted.
  if (t && t->isOpen() && !t->eof() && !articlesAllowed() && t->getNumber("ARTNR") != 0) {
    // Its article positions are posted in the sales and statistics.
    messages().error("Der Auftrag ist bereits abgerechnet");
    return;
  }
  DODELETE();
  // The list and totals are reloaded because the deleted position no longer counts in the order.
  list_->refresh();
  showTotals();
}

void TABAPO::PSHCANCEL() {
  CodeTableForm::PSHCANCEL();
  header_.reportState(0);
}

void TABAPO::PSHPOSITION_CLICKED() {
  // The dialog receives this form, whose SETAPO methods fill the edits for the chosen kind.
  DLGPOSAUSWAHL dialog(ctx_, *this, this);
  // Without articles the chooser is set up with "T" and false, so such orders get text positions
  // here.
  if (articlesAllowed()) {
    dialog.SETUP(QStringLiteral("A"), true);
  } else {
    dialog.SETUP(QStringLiteral("T"), false);
  }
  dialog.exec();
  if (cKz != QLatin1String("T")) {
    MENGE->setFocus();
  } else {
    TXT->setFocus();
  }
}

void TABAPO::SETAPOARTIKEL(uint32_t artnr, const QString& einheit, double vkp, double rabatt, const QString& txt,
                           const QString& zusatz) {
  const dbf::Table& order = header_.orderTable();
  nArtNr = artnr;
  cKz = QStringLiteral("A");
  MENGE->setNumber(1);
  EINHEIT->setValue(einheit);
  const std::string mode = order.getString("NTOBTO");
  // The price comes from the article price, the header's price mode, the order's net/gross flag (a
  // space when empty) and its VAT rate; with no price returned, VKP keeps what it showed.
  if (const auto price = logic::articlePriceForOrder(vkp, header_.articlePriceMode(), mode.empty() ? ' ' : mode[0],
                                                     order.getNumber("MWST"))) {
    VKP->setNumber(*price);
  }
  RABATT->setNumber(logic::discountForNewPosition(order.getNumber("RABATT"), rabatt));
  TXT->setValue(txt);
  ZUSATZ->setValue(trimmedRight(zusatz));
  SETFIELDS();
  showValue();
}

void TABAPO::SETAPOTEXT(const QString&, const QString& txt, const QString& zusatz) {
  if (keepsPostedValues() && nArtNr != 0) {
    // A text block replaces the posted article position's texts; a cancelled choice leaves it.
    if (txt.isEmpty() && zusatz.isEmpty()) return;
    TXT->setValue(txt);
    ZUSATZ->setValue(trimmedRight(zusatz));
    return;
  }
  // Anything else turns the position into a text position and drops its article number.
  nArtNr = 0;
  cKz = QStringLiteral("T");
  TXT->setValue(txt);
  ZUSATZ->setValue(trimmedRight(zusatz));
  SETFIELDS();
  // Emptied once disabled: a number edit losing the focus to the disabling would show 0 again.
  for (toolkit::SingleLineEdit* e : {MENGE, EINHEIT, VKP, RABATT}) e->setValue(QString());
  showValue();
}

void TABAPO::SETAPOFREI() {
  const dbf::Table& order = header_.orderTable();
  nArtNr = 0;
  cKz = QStringLiteral("F");
  MENGE->setNumber(1);
  // Free positions take their default unit from the ini file's SONSTIGES/Einheit setting, or none
  // when no ini is loaded.
  EINHEIT->setValue(ctx_.ini ? QString::fromStdString(ctx_.ini->GETSTRING("SONSTIGES", "Einheit")).trimmed()
                             : QString());
  VKP->setValue(QString());
  RABATT->setNumber(logic::discountForNewPosition(order.getNumber("RABATT"), 0));
  SETFIELDS();
  showValue();
}

void TABAPO::PSHOK() {
  const bool free = cKz == QLatin1String("F");
  // The checks of a price hold for articles and free positions alike.
  const bool article = cKz == QLatin1String("A") || free;
  // Articles and free lines are priced alike, so the price checks below cover both.
  if (SORT->number() < 0) return (void)refuse("Sort von 0-9999", SORT);
  if (!free && article && nArtNr == 0) return (void)refuse("Noch kein Artikel ausgewählt", PSHPOSITION);
  if (free && TXT->value().trimmed().isEmpty()) return (void)refuse("Die Bezeichnung muß eingegeben werden", TXT);
  // The e-invoices name every sold line's unit.
  if (free && EINHEIT->value().trimmed().isEmpty()) return (void)refuse("Die Einheit muß eingegeben werden", EINHEIT);
  // One negative factor is accepted; quantity and price both negative are refused.
  if (article && VKP->number() < 0 && MENGE->number() < 0) {
    return (void)refuse("Menge UND Vkp negativ nicht erlaubt", MENGE);
  }
  if (article && RABATT->number() < 0) return (void)refuse("Der Rabatt muß positiv sein", RABATT);
  if (!db_ || !db_->ok()) {
    messages().error("Fehler beim Einfügen eines Datensatzes");
    // Returning through SETFIELDS keeps the form in edit mode with the kind's fields enabled, so
    // the entry is not lost.
    return SETFIELDS();
  }
  dbf::Table& t = db_->table();
  dbf::Status puts;
  // nRecNo -1 marks a new position; a positive value is the record being edited, which is reread
  // and locked before writing.
  if (nRecNo == -1) {
    // Positions are appended, never put on a deleted one: deleted positions leave the file when the
    // positions table is compacted.
    if (!t.append().ok()) {
      messages().error("Fehler beim Einfügen eines Datensatzes");
      return SETFIELDS();
    }
    // A new position is tied to the header's current order through its AUFTRAG field.
    puts = t.put("AUFTRAG", header_.orderTable().getNumber("AUFTRAG"));
  } else if (!t.go(static_cast<uint32_t>(nRecNo)).ok() || !t.lock()) {
    messages().error("Datensatz kann nicht gesperrt werden");
    return SETFIELDS();
  }
  // In the edit branch puts keeps its initial value, and putFields runs whenever that reports ok.
  if (puts.ok()) puts = putFields();
  finishSave(puts);
  // nRecNo back at 0 means finishSave ended the edit; otherwise the form stays open with its
  // fields enabled again.
  if (nRecNo == 0) {
    header_.reportState(0);
    showTotals();
  } else {
    SETFIELDS();
  }
}

dbf::Status TABAPO::putFields() {
  dbf::Table& t = db_->table();
  // Only an "A" position with an article number stores ARTNR; free positions store quantity, price
  // and discount with ARTNR 0.
  const bool article = nArtNr != 0 && cKz == QLatin1String("A");
  const bool priced = article || cKz == QLatin1String("F");
  // The record was read again under its lock: a posted position keeps what it holds there.
  const bool posted = keepsPostedValues();
  // Each put runs only while the earlier ones succeeded, so the first failing status is what
  // finishSave receives.
  dbf::Status s = t.put("SORT", SORT->number());
  if (!posted) {
    if (s.ok()) s = t.put("ARTNR", article ? nArtNr : 0u);
    // Text positions write zeros, so a position that changed kind drops its old quantity, price
    // and discount.
    if (s.ok()) s = t.put("MENGE", priced ? MENGE->number() : 0.0);
    if (s.ok()) s = t.put("VKP", priced ? VKP->number() : 0.0);
    if (s.ok()) s = t.put("RABATT", priced ? RABATT->number() : 0.0);
  }
  // Unit and texts are written even for posted positions, which lets SETAPOTEXT replace their
  // wording.
  if (s.ok()) s = t.put("EINHEIT", EINHEIT->value().toStdString());
  if (s.ok()) s = t.put("TXT", TXT->value().toStdString());
  if (s.ok()) s = t.put("ZUSATZ", ZUSATZ->value().toStdString());
  return s;
}

}  // namespace zentor::ui::orders
