/*
 * Lets the user pick an article or a text as the next position of a document and hands it to a
 * PositionTaker. DLGPOSAUSWAHL_FORM only builds the widgets, and DLGPOSAUSWAHL wires them. SETUP
 * must run before the dialog is used: it opens the article or text table for mode "A" or "T",
 * builds the columns and attaches the table to the list. Typing seeks in the table's index, and
 * Up/Down from other controls move the current record. Ok, Freie Position and Abbruch each call
 * the taker once. CLOSE releases the table and the hot keys on done and in the destructor.
 */
#include "ui/orders/dlgposauswahl.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "base/strings.h"
#include "data/tables.h"
#include "os/inifile.h"
#include "toolkit/dialog_units.h"
#include "ui/shell/app_icon.h"

namespace zentor::ui::orders {

DLGPOSAUSWAHL_FORM::DLGPOSAUSWAHL_FORM(QWidget* owner) : QDialog(owner) {
  setWindowTitle(QStringLiteral("Lumo-Zentor: Positionsauswahl"));
  setWindowIcon(ui::shell::APPICON());
  setFont(toolkit::layoutFont(10));
  setModal(true);
  RBGKZ = new toolkit::RadioGroup(QStringLiteral("RBGKZ"), QString(), this);
  RBGKZ->setProperty("id", 100);
  RDBKZ_A = RBGKZ->addButton(QStringLiteral("RDBKZ_A"), QStringLiteral("Artikel"), QStringLiteral("A"));
  RDBKZ_A->setProperty("id", 101);
  RDBKZ_T = RBGKZ->addButton(QStringLiteral("RDBKZ_T"), QStringLiteral("Texte"), QStringLiteral("T"));
  RDBKZ_T->setProperty("id", 102);
  TXTSUCHE = new QLabel(QStringLiteral("Suche Bezeichnung:"), this);
  TXTSUCHE->setProperty("id", 103);
  SLESUCHE = new toolkit::SingleLineEdit(QStringLiteral("SLESUCHE"), toolkit::SingleLineEdit::Kind::kText, this);
  SLESUCHE->setProperty("id", 104);
  // The search takes at most 20 characters.
  SLESUCHE->setTextLimit(20);
  TXTSUCHE->setBuddy(SLESUCHE);
  DLVDATA = new ui::shell::MYDATALISTVIEW(QStringLiteral("DLVDATA"), this);
  DLVDATA->setProperty("id", 105);
  PSHFREI = new QPushButton(QStringLiteral("&Freie Position"), this);
  PSHFREI->setObjectName(QStringLiteral("PSHFREI"));
  PSHFREI->setProperty("id", 108);
  PSHFREI->setAutoDefault(false);
  PSHOK = new QPushButton(QStringLiteral("&Ok"), this);
  PSHOK->setObjectName(QStringLiteral("PSHOK"));
  PSHOK->setProperty("id", 106);
  PSHOK->setDefault(true);
  PSHCANCEL = new QPushButton(QStringLiteral("&Abbruch"), this);
  PSHCANCEL->setObjectName(QStringLiteral("PSHCANCEL"));
  PSHCANCEL->setProperty("id", 107);
  PSHCANCEL->setAutoDefault(false);

  auto* outer = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(RBGKZ);
  auto* search = new QHBoxLayout;
  search->addWidget(TXTSUCHE);
  search->addWidget(SLESUCHE, 1);
  top->addSpacing(toolkit::dialogUnitsX(fontMetrics(), 8));
  top->addLayout(search, 1);
  // The search row sits at the bottom of the header, level with the radio group's buttons.
  top->setAlignment(search, Qt::AlignBottom);
  outer->addLayout(top);
  outer->addWidget(DLVDATA, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(PSHFREI);
  buttons->addStretch(1);
  buttons->addWidget(PSHOK);
  buttons->addWidget(PSHCANCEL);
  outer->addLayout(buttons);
}

DLGPOSAUSWAHL::DLGPOSAUSWAHL(const logic::Context& ctx, PositionTaker& taker, QWidget* owner)
    : DLGPOSAUSWAHL_FORM(owner), ctx_(ctx), taker_(taker) {
  connect(PSHOK, &QPushButton::clicked, this, [this] { PSHOK_CLICKED(); });
  connect(PSHCANCEL, &QPushButton::clicked, this, [this] { PSHCANCEL_CLICKED(); });
  connect(PSHFREI, &QPushButton::clicked, this, [this] { PSHFREI_CLICKED(); });
  connect(DLVDATA, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex&) { PSHOK_CLICKED(); });
  connect(SLESUCHE, &QLineEdit::textChanged, this, [this](const QString& text) { EDITCHANGE(text); });
  connect(RDBKZ_A, &QRadioButton::clicked, this, [this] { BUTTONCLICK(QStringLiteral("A")); });
  connect(RDBKZ_T, &QRadioButton::clicked, this, [this] { BUTTONCLICK(QStringLiteral("T")); });
  // Up and Down reach the list from every control but the list itself, which moves on its own.
  for (QWidget* w : findChildren<QWidget*>()) {
    if (w != DLVDATA && !DLVDATA->isAncestorOf(w)) w->installEventFilter(this);
  }
}

// CLOSE may have run already in done. closeListTable then finds db_ empty and does nothing.
DLGPOSAUSWAHL::~DLGPOSAUSWAHL() { CLOSE(); }

// Returns nullptr when no table is open or the open failed, and every caller checks for that.
dbf::Table* DLGPOSAUSWAHL::listTable() const { return db_ && db_->ok() ? &db_->table() : nullptr; }

void DLGPOSAUSWAHL::SETUP(const QString& mode, bool articlesAllowed) {
  articlesAllowed_ = articlesAllowed;
  // Only the first character counts. Only 'B' labels the price column "Vkp Bto", while a missing
  // or empty setting gives "Vkp Nto".
  const std::string btoNto = ctx_.ini ? ctx_.ini->GETSTRING("SONSTIGES", "BtoNto") : std::string();
  cBtoNto = btoNto.empty() ? QChar() : QChar::fromLatin1(btoNto[0]);
  cKz = mode;
  RBGKZ->setValue(mode);
  RBGKZ->setEnabled(articlesAllowed);
  // A free position has a price: a numbered invoice or credit note takes none.
  PSHFREI->setEnabled(articlesAllowed);
  // Switching mode closes the previous table before the new one opens, and clears the old columns.
  closeListTable();
  DLVDATA->clearColumns();
  std::string tag;
  // The texts show as much as the list has room for; the key and the numbers keep their widths.
  int textColumn = 1;
  if (mode == QLatin1String("T")) {
    DLVDATA->addColumn({.field = "TXTNR", .caption = QStringLiteral("Kürzel *"), .widthChars = 6});
    DLVDATA->addColumn({.field = "TXT", .caption = QStringLiteral("Text"), .widthChars = 50});
    db_ = std::make_unique<data::DBTXT>(ctx_.env);
    tag = "TXTNR";
  } else {
    DLVDATA->addColumn({.field = "TXT", .caption = QStringLiteral("Bezeichnung *"), .widthChars = 36});
    DLVDATA->addColumn({.field = "EINHEIT", .caption = QStringLiteral("Einh"), .widthChars = 4});
    DLVDATA->addColumn({.field = "VKP",
                        .caption = cBtoNto == QLatin1Char('B') ? QStringLiteral("Vkp Bto") : QStringLiteral("Vkp Nto"),
                        .widthChars = 9,
                        .alignment = Qt::AlignRight});
    db_ = std::make_unique<data::DBART>(ctx_.env);
    tag = "TXT";
    textColumn = 0;
  }
  if (dbf::Table* t = listTable()) {
    // Without its index the table is shown in record order; the search then finds nothing.
    t->selectTag(tag).ignoreError();
    t->goTop().ignoreError();
  }
  DLVDATA->attachTable(listTable());
  DLVDATA->horizontalHeader()->setSectionResizeMode(textColumn, QHeaderView::Stretch);
  // The list shows its columns whole; the dialog grows with it.
  DLVDATA->setMinimumWidth(DLVDATA->sizeHint().width());
  // The planned size is 260 by 200 dialog units, enlarged to the size hint if the columns need
  // more.
  const QSize planned = toolkit::dialogUnitsToPixels(fontMetrics(), 260, 200);
  resize(planned.expandedTo(sizeHint()));
  SLESUCHE->setFocus();
  REGISTERHOTKEYS();
}

void DLGPOSAUSWAHL::closeListTable() {
  if (db_) db_->close().ignoreError();
  db_.reset();
}

void DLGPOSAUSWAHL::BUTTONCLICK(const QVariant& mode) {
  // Clicking the current mode again keeps the open table and its position.
  if (mode.toString() == cKz) return;
  SETUP(mode.toString(), articlesAllowed_);
}

void DLGPOSAUSWAHL::EDITCHANGE(const QString& text) {
  dbf::Table* t = listTable();
  // Without a selected index there is nothing to seek in.
  if (!t || t->currentTag().empty()) return;
  // Upper-cased as the index keys are, letter by letter ("ß" stays one).
  t->seek(base::upperUtf8(text.toStdString()), true).ignoreError();
}

void DLGPOSAUSWAHL::PSHUP() {
  dbf::Table* t = listTable();
  if (!t) return;
  // Stepping back past the first row leaves the table at bof. goTop puts it back on the first row.
  if (t->skip(-1).ok() && t->bof()) t->goTop().ignoreError();
}

void DLGPOSAUSWAHL::PSHDOWN() {
  dbf::Table* t = listTable();
  if (!t || t->eof()) return;
  // Past the last row the list would show none and hand over nothing: it stays on the last.
  if (t->skip(1).ok() && t->eof()) t->goBottom().ignoreError();
}

void DLGPOSAUSWAHL::PSHOK_CLICKED() {
  // With no row (an empty list, a search past the last key) the fields read blank: article 0.
  dbf::Table* t = listTable();
  // Without a table every text field reads empty and every number reads 0.
  const auto text = [t](const char* field) { return t ? QString::fromStdString(t->getString(field)) : QString(); };
  const auto number = [t](const char* field) { return t ? t->getNumber(field) : 0.0; };
  if (cKz == QLatin1String("T")) {
    taker_.SETAPOTEXT(text("TXTNR"), text("TXT"), text("ZUSATZ"));
  } else {
    // ARTNR is read as a double and cast to uint32_t.
    taker_.SETAPOARTIKEL(static_cast<uint32_t>(number("ARTNR")), text("EINHEIT"), number("VKP"), number("RABATT"),
                         text("TXT"), text("ZUSATZ"));
  }
  accept();
}

void DLGPOSAUSWAHL::PSHFREI_CLICKED() {
  // Refuses when articles are not allowed, even if the button's disabled state is bypassed.
  if (!articlesAllowed_) return;
  taker_.SETAPOFREI();
  accept();
}

void DLGPOSAUSWAHL::PSHCANCEL_CLICKED() {
  // Cancelling still calls the taker, with three empty strings.
  taker_.SETAPOTEXT(QString(), QString(), QString());
  QDialog::reject();
}

// Escape and other rejects go through PSHCANCEL_CLICKED, so the taker also gets the empty text.
void DLGPOSAUSWAHL::reject() { PSHCANCEL_CLICKED(); }

void DLGPOSAUSWAHL::closeEvent(QCloseEvent* event) {
  // Closed by its frame: the form stays as it was.
  done(QDialog::Rejected);
  event->accept();
}

// The table and hot keys are released before the dialog ends, whatever the result.
void DLGPOSAUSWAHL::done(int result) {
  CLOSE();
  QDialog::done(result);
}

void DLGPOSAUSWAHL::CLOSE() {
  closeListTable();
  UNREGISTERHOTKEYS();
}

bool DLGPOSAUSWAHL::eventFilter(QObject* watched, QEvent* event) {
  if (hotKeys_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // The keypad flag is ignored so that keypad arrows work too. With any other modifier, the key
    // passes on unchanged.
    if ((key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      if (key->key() == Qt::Key_Up) {
        PSHUP();
        return true;
      }
      if (key->key() == Qt::Key_Down) {
        PSHDOWN();
        return true;
      }
    }
  }
  // All other events, and arrows while hotKeys_ is false, get the base class's handling.
  return DLGPOSAUSWAHL_FORM::eventFilter(watched, event);
}

}  // namespace zentor::ui::orders
