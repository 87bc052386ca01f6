#include "ui/orders/dlgkndauswahl.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "base/strings.h"
#include "logic/rules.h"
#include "toolkit/dialog_units.h"
#include "ui/shell/app_icon.h"

namespace zentor::ui::orders {

DLGKNDAUSWAHL_FORM::DLGKNDAUSWAHL_FORM(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("DLGKNDAUSWAHL"));
  setWindowTitle(QStringLiteral("Lumo-Zentor: Kundenauswahl"));
  setWindowIcon(ui::shell::APPICON());
  setFont(toolkit::layoutFont(10));
  auto* label = new QLabel(QStringLiteral("Suche Zuname:"), this);
  label->setProperty("id", 100);
  SLESUCHE = new toolkit::SingleLineEdit(QStringLiteral("SLESUCHE"), toolkit::SingleLineEdit::Kind::kText, this);
  SLESUCHE->setProperty("id", 101);
  SLESUCHE->setTextLimit(20);
  label->setBuddy(SLESUCHE);
  DLVKND = new ui::shell::MYDATALISTVIEW(QStringLiteral("DLVKND"), this);
  DLVKND->setProperty("id", 102);
  pshOk = new QPushButton(QStringLiteral("&Ok"), this);
  pshOk->setObjectName(QStringLiteral("PSHOK"));
  pshOk->setProperty("id", 103);
  pshOk->setDefault(true);
  pshCancel = new QPushButton(QStringLiteral("&Abbruch"), this);
  pshCancel->setObjectName(QStringLiteral("PSHCANCEL"));
  pshCancel->setProperty("id", 104);
  pshCancel->setAutoDefault(false);

  auto* search = new QHBoxLayout;
  search->addWidget(label);
  // As wide as the twenty characters it takes, and no wider: the list needs the room.
  SLESUCHE->setMinimumWidth(SLESUCHE->fontMetrics().averageCharWidth() * 21 + 12);
  search->addWidget(SLESUCHE);
  search->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(pshOk);
  buttons->addWidget(pshCancel);
  auto* outer = new QVBoxLayout(this);
  outer->addLayout(search);
  outer->addWidget(DLVKND, 1);
  outer->addLayout(buttons);
}

DLGKNDAUSWAHL::DLGKNDAUSWAHL(const logic::Context& ctx, base::MessageService& messages, CustomerTaker& owner,
                             QWidget* parent)
    : DLGKNDAUSWAHL_FORM(parent), ctx_(ctx), messages_(messages), owner_(owner) {
  setModal(true);
  connect(pshOk, &QPushButton::clicked, this, [this] { PSHOK(); });
  connect(pshCancel, &QPushButton::clicked, this, [this] { PSHCANCEL(); });
  connect(DLVKND, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex&) { PSHOK(); });
  connect(SLESUCHE, &QLineEdit::textChanged, this, [this](const QString& text) { EDITCHANGE(text); });
  connect(DLVKND->dataModel(), &toolkit::DataListModel::tableFailed, this, [this](const dbf::Status& s) { report(s); });
  SLESUCHE->installEventFilter(this);
}

DLGKNDAUSWAHL::~DLGKNDAUSWAHL() {
  if (knd_) knd_->close().ignoreError();
}

dbf::Table* DLGKNDAUSWAHL::table() const { return knd_ && knd_->ok() ? &knd_->table() : nullptr; }

void DLGKNDAUSWAHL::POSTINIT() {
  // Firms' names and double surnames are common; twelve characters cut them short, fifteen cut a
  // street with its house number.
  DLVKND->addColumn({.field = "ZUNAME", .caption = QStringLiteral("Zuname *"), .widthChars = 22});
  DLVKND->addColumn({.field = "VORNAME", .caption = QStringLiteral("Vorname"), .widthChars = 13});
  DLVKND->addColumn({.field = "STRASSE", .caption = QStringLiteral("Strasse"), .widthChars = 18});
  DLVKND->addColumn({.field = "PLZ", .caption = QStringLiteral("Plz"), .widthChars = 5});
  DLVKND->addColumn({.field = "ORT", .caption = QStringLiteral("Ort"), .widthChars = 13});
  knd_ = std::make_unique<data::DBKND>(ctx_.env);
  if (dbf::Table* t = table()) {
    dbf::Status s = t->selectTag("ZUNAME");
    if (s.ok()) s = t->setFilter("!Deleted()");
    if (s.ok()) s = t->goTop();
    report(s);
    DLVKND->attachTable(t);
  } else {
    messages_.error("Die Kunden können nicht geöffnet werden:\n" + knd_->status().toString());
  }
  // Room for every column and a dozen customers; what is left over goes to the town, which the
  // narrow column cut short most often.
  DLVKND->horizontalHeader()->setStretchLastSection(true);
  DLVKND->setMinimumWidth(DLVKND->sizeHint().width() + 8 * DLVKND->fontMetrics().averageCharWidth());
  DLVKND->setMinimumHeight(DLVKND->verticalHeader()->defaultSectionSize() * 12);
  adjustSize();
  SLESUCHE->setFocus();
}

void DLGKNDAUSWAHL::PSHOK() {
  dbf::Table* t = table();
  if (!t) {
    owner_.SETKUNDE(0, QString(), 0, QString());
  } else {
    // At the end of the table (no customer at all) the fields read blank: customer 0, which
    // the order refuses to save.
    std::string address;
    if (!t->eof()) {
      // An address without its country is not taken over: the order would print it so.
      auto built = logic::GETREADR(ctx_, *t);
      if (!built.ok()) {
        messages_.error(logic::tableUnreadableText("LND") + "\n" + built.status().toString());
        return;
      }
      address = built.value();
    }
    owner_.SETKUNDE(static_cast<uint32_t>(t->getNumber("KNDNR")),
                    QString::fromStdString(t->getString("ZUNAME")).trimmed(), t->getNumber("RABATT"),
                    QString::fromStdString(address));
  }
  accept();
}

void DLGKNDAUSWAHL::PSHCANCEL() { reject(); }

void DLGKNDAUSWAHL::PSHUP() {
  dbf::Table* t = table();
  if (!t) return;
  // From the end of the list a step back lands on the last customer.
  report(t->skip(-1));
}

void DLGKNDAUSWAHL::PSHDOWN() {
  dbf::Table* t = table();
  if (!t || t->eof()) return;
  dbf::Status s = t->skip(1);
  // The last customer stays chosen: an arrow key never leaves the list without a customer.
  if (s.ok() && t->eof()) s = t->goBottom();
  report(s);
}

void DLGKNDAUSWAHL::EDITCHANGE(const QString& text) {
  dbf::Table* t = table();
  if (!t) return;
  report(t->seek(base::upperUtf8(text.toStdString()), true));
}

bool DLGKNDAUSWAHL::eventFilter(QObject* watched, QEvent* event) {
  if (watched == SLESUCHE && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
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
  return DLGKNDAUSWAHL_FORM::eventFilter(watched, event);
}

void DLGKNDAUSWAHL::done(int result) {
  // The customer table lives only as long as the dialog is shown.
  DLVKND->attachTable(nullptr);
  if (knd_) knd_->close().ignoreError();
  DLGKNDAUSWAHL_FORM::done(result);
}

void DLGKNDAUSWAHL::report(const dbf::Status& s) {
  if (!s.ok()) messages_.error("Die Tabelle kann nicht gelesen oder geschrieben werden:\n" + s.toString());
}

}  // namespace zentor::ui::orders
