/*
 * Builds the company-data dialog: six tab pages whose value controls carry a settings key as a
 * description property, loaded from and saved to the settings-file section named by each page's
 * own description. The dialog constructor creates the pages and lets each put in its defaults,
 * some read from tables; the derived window then lays every stored key over them, so stored values
 * win. Saving runs all checks first, showing the page and field at fault, then writes each keyed
 * control and finally the mail password, which is kept outside the settings file.
 */
#include "ui/masterdata/dta_fdt.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>
#include <QValidator>
#include <algorithm>
#include <optional>

#include "base/strings.h"
#include "data/tables.h"
#include "exports/mail_document.h"
#include "exports/mail_message.h"
#include "logic/dunning.h"
#include "logic/einvoice_codes.h"
#include "logic/einvoice_data.h"
#include "logic/girocode.h"
#include "os/inifile.h"
#include "os/user_secrets.h"
#include "toolkit/dialog_units.h"
#include "ui/shell/app_icon.h"

namespace zentor::ui::masterdata {

namespace {

using Kind = toolkit::SingleLineEdit::Kind;

// On load each marker becomes CR LF. On save, CR LF, a lone CR and a lone LF each become the
// marker, so every value stays on one line of the file.
const QChar kStoredLineBreak(0x00FF);  // "ÿ", the byte 0xFF of the file
// Single-line edits hold a break in this form, and storedText hands multi-line text on in it too;
// the multi-line edits themselves use a plain LF.
const QString kCrLf = QStringLiteral("\r\n");

// Room for about this many average characters in the text edits of "Beleg": their limits
// (90-165) are far more than a line of the window can show, and the texts are long lines.
constexpr int kTextEditChars = 64;

// The length a text takes in the settings file, where a line break is one character.
qsizetype storedLength(const QString& text) { return text.size() - text.count(kCrLf); }

// The text limit of an edit on the settings file. A plain maximum length would cut a value that
// is longer in the edit than allowed, and a loaded value can be: one with line breaks (two
// characters each in the edit, one in the file) or one written by hand. So the limit only stops
// the user from making a text longer than allowed, or than it already is.
class StoredLengthLimit : public QValidator {
 public:
  // The validator is parented to the edit, so it lives and dies with it; showStoredText finds it
  // again among the edit's direct children.
  StoredLengthLimit(toolkit::SingleLineEdit* edit, int limit) : QValidator(edit), limit_(limit) {
    // A typed change is validated when the edit's text has already changed; the length before it
    // is remembered here.
    connect(edit, &QLineEdit::textChanged, this, [this](const QString& t) { before_ = storedLength(t); });
  }
  // A value put in by the program is checked too, and an edit whose text failed the check lets
  // every later change through: so the value to be shown is announced first.
  void expect(const QString& text) { before_ = std::max(before_, storedLength(text)); }
  // Example with a limit of 90: a loaded text of 100 stored characters leaves before_ at 100.
  // Deleting one character (99) passes, and typing one more (101) is refused. Since before_
  // follows each accepted change, the text can only shrink until it is back within the limit.
  State validate(QString& input, int& /*pos*/) const override {
    const qsizetype n = storedLength(input);
    return n <= limit_ || n <= before_ ? Acceptable : Invalid;
  }

 private:
  // The length allowed in the file, counted in stored characters.
  int limit_;
  // Starts at 0, so a fresh edit is bound by the limit alone.
  qsizetype before_ = 0;
};

// The edit reports the file limit, while its own maximum length is set to QLineEdit's largest, so
// a longer loaded value is not cut. The validator keeps typed text within the stored length.
void limitAsStored(toolkit::SingleLineEdit* e, int limit) {
  e->setTextLimit(limit);  // what the edit reports as its limit
  e->setMaxLength(32767);
  e->setValidator(new StoredLengthLimit(e, limit));
}

// The description property doubles as the settings key. Any direct child widget of a page with a
// non-empty description is loaded and saved by the window, and a page's own description names its
// section.
void describe(QObject* o, const char* description) {
  o->setProperty(kDescriptionProperty, QString::fromUtf8(description));
}

QString descriptionOf(const QObject* o) { return o->property(kDescriptionProperty).toString(); }

// Labels get no description, so the load and save loops pass them by. The buddy links the label to
// its control.
QLabel* label(QWidget* page, int id, const char* text, QWidget* buddy) {
  auto* l = new QLabel(QString::fromUtf8(text), page);
  l->setProperty("id", id);
  l->setBuddy(buddy);
  return l;
}

// Makes a keyed single-line edit. With a picture, the edit's picture check bounds the input;
// without one, the stored-length validator does.
toolkit::SingleLineEdit* textEdit(QWidget* page, int id, const char* name, const char* key, int limit,
                                  const char* picture = nullptr) {
  auto* e = new toolkit::SingleLineEdit(QString::fromLatin1(name), Kind::kText, page);
  e->setProperty("id", id);
  describe(e, key);
  if (picture) {
    // The picture's own check takes the limit; its fixed characters do not count against it.
    e->setTextLimit(limit);
    e->setPicture(QString::fromLatin1(picture));
  } else {
    limitAsStored(e, limit);
  }
  return e;
}

// --- values of the keyed controls as the settings file holds them ------------------------------

// The control's value as text, or nothing for a control that holds no storable value.
std::optional<QString> storedText(QWidget* w) {
  if (auto* e = qobject_cast<toolkit::SingleLineEdit*>(w)) return e->value();
  if (auto* c = qobject_cast<toolkit::DropDownList*>(w)) {
    const QVariant v = c->value();
    // A list with no selection stores an empty text, which showStoredText turns back into no
    // selection.
    return v.isValid() ? QString::number(v.toInt()) : QString();
  }
  // Check boxes store .T. or .F.; on load, any text other than .T. gives an unchecked box.
  if (auto* c = qobject_cast<toolkit::CheckBox*>(w)) return QString::fromLatin1(c->value() ? ".T." : ".F.");
  if (auto* g = qobject_cast<toolkit::RadioGroup*>(w)) {
    const QVariant v = g->value();
    return v.isValid() ? v.toString() : QString();
  }
  // Multi-line text leaves here with CR LF breaks, the same form the single-line edits hold, so
  // the save loop converts both alike.
  if (auto* m = qobject_cast<toolkit::MultiLineEdit*>(w)) {
    QString v = m->value();
    v.replace(QStringLiteral("\n"), kCrLf);
    return v;
  }
  // A described widget of any other type is skipped by the save loop.
  return std::nullopt;
}

// Reverses storedText for each control type. A single-line edit's length validator is told the
// value before it is shown, so a loaded text longer than the limit stays editable.
void showStoredText(QWidget* w, const QString& text) {
  if (auto* e = qobject_cast<toolkit::SingleLineEdit*>(w)) {
    for (QValidator* v : e->findChildren<QValidator*>(Qt::FindDirectChildrenOnly)) {
      if (auto* limit = dynamic_cast<StoredLengthLimit*>(v)) limit->expect(text);
    }
    e->setValue(text);
  } else if (auto* c = qobject_cast<toolkit::DropDownList*>(w)) {
    bool isNumber = false;
    // Example: " 3 " selects the entry with number 3, while an empty or non-numeric text selects
    // nothing.
    const int nr = text.trimmed().toInt(&isNumber);
    c->setValue(isNumber ? QVariant(nr) : QVariant());
  } else if (auto* c = qobject_cast<toolkit::CheckBox*>(w)) {
    c->setValue(text == QLatin1String(".T."));
  } else if (auto* g = qobject_cast<toolkit::RadioGroup*>(w)) {
    g->setValue(text);
  } else if (auto* m = qobject_cast<toolkit::MultiLineEdit*>(w)) {
    QString v = text;
    v.replace(kCrLf, QStringLiteral("\n"));
    m->setValue(v);
  }
}

// Strips only spaces at both ends, unlike QString::trimmed, so an outer tab or CR LF survives; for
// example, "  ab " becomes "ab".
QString trimBlanks(const QString& s) {
  qsizetype from = 0;
  qsizetype to = s.size();
  while (from < to && s[from] == QLatin1Char(' ')) ++from;
  while (to > from && s[to - 1] == QLatin1Char(' ')) --to;
  return s.mid(from, to - from);
}

// The value controls of a page in the order they were made: the page's keyed children.
std::vector<QWidget*> keyedControls(QWidget* page) {
  // Only direct children count, which works because every page creates its controls with the page
  // as parent. The layouts are children too, but they are not widgets.
  std::vector<QWidget*> out;
  for (QObject* o : page->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (w && !descriptionOf(w).isEmpty()) out.push_back(w);
  }
  return out;
}

// Upper-cased, so "Beleg" becomes "BELEG". A page without a description yields an empty name and
// is skipped on load and save.
std::string sectionOf(const QWidget* page) { return descriptionOf(page).toUpper().toStdString(); }

}  // namespace

// --- pages ----------------------------------------------------------------------------------

TABBE::TABBE(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TABBE"));
  describe(this, "Beleg");
  auto* grid = new QGridLayout(this);
  struct Row {
    int labelId;
    const char* label;
    const char* name;
    const char* key;
    int limit;
    toolkit::SingleLineEdit** edit;
  };
  // Each row's label takes labelId and its edit labelId + 1. The row's pointer writes the new edit
  // into the named member.
  const Row rows[] = {
      {101, "Werbetext 1:", "SLEWERBETEXT1", "Werbetext1", 90, &SLEWERBETEXT1},
      {103, "Werbetext 2:", "SLEWERBETEXT2", "Werbetext2", 90, &SLEWERBETEXT2},
      {105, "Adresse:", "SLEADRESSE", "Adresse", 120, &SLEADRESSE},
      {107, "Bank 1:", "SLEBANK1", "Bank1", 120, &SLEBANK1},
      {109, "Bank 2:", "SLEBANK2", "Bank2", 120, &SLEBANK2},
      {111, "Gericht:", "SLEGERICHT", "Gericht", 165, &SLEGERICHT},
      {113, "AngebText:", "SLEANGEBOTSTEXT", "Angebotstext", 120, &SLEANGEBOTSTEXT},
      {115, "Grußformel:", "SLEGRUSSFORMEL", "Grussformel", 120, &SLEGRUSSFORMEL},
      {117, "Unterschrift:", "SLEUNTERSCHRIFT", "Unterschrift", 120, &SLEUNTERSCHRIFT},
  };
  int r = 0;
  for (const Row& row : rows) {
    auto* e = textEdit(this, row.labelId + 1, row.name, row.key, row.limit);
    e->setMinimumWidth(toolkit::averageCharWidth(e->fontMetrics()) * kTextEditChars);
    *row.edit = e;
    grid->addWidget(label(this, row.labelId, row.label, e), r, 0);
    grid->addWidget(e, r++, 1);
  }
  // The stretch row below the last field keeps the rows at the top when the page is taller than
  // they are.
  grid->setRowStretch(r, 1);
}

TABSO::TABSO(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TABSO"));
  describe(this, "Sonstiges");
  auto* grid = new QGridLayout(this);
  const int charWidth = toolkit::averageCharWidth(fontMetrics());

  // Six typed characters and the two fixed slashes: "14/2/30" fits whole.
  SLEZIEL = textEdit(this, 102, "SLEZIEL", "Ziel", 6, "99/9/999");
  // The picture's eight positions plus room to spare.
  SLEZIEL->setFixedWidth(charWidth * 10);
  SLEEINHEIT = textEdit(this, 104, "SLEEINHEIT", "Einheit", 3);
  SLEEINHEIT->setFixedWidth(charWidth * 6);
  // Not made through textEdit: its entries come from the customer-group table in POSTINIT, and it
  // stores the chosen group number as text.
  CMBKGRNR = new toolkit::DropDownList(QStringLiteral("CMBKGRNR"), this);
  CMBKGRNR->setProperty("id", 105);
  describe(CMBKGRNR, "Kundengruppe");
  // Room for a group text of its full 20 characters.
  CMBKGRNR->setMinimumContentsLength(20);
  CMBKGRNR->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  // Stored as .T. or .F. under Jahresnummern. POSTINIT disables the box once the first KRS record
  // holds a nonzero AUNR.
  CHKJAHR =
      new toolkit::CheckBox(QStringLiteral("CHKJAHR"), QStringLiteral("Aufträge innerhalb Jahr numerieren?"), this);
  CHKJAHR->setProperty("id", 106);
  describe(CHKJAHR, "Jahresnummern");
  // Stores B or N under BtoNto; the article form reads a value starting with N as net prices.
  RBGPREISE = new toolkit::RadioGroup(QStringLiteral("RBGPREISE"), QStringLiteral("Preise"), this);
  RBGPREISE->setProperty("id", 107);
  describe(RBGPREISE, "BtoNto");
  RDBBRUTTO = RBGPREISE->addButton(QStringLiteral("RDBBRUTTO"), QStringLiteral("Brutto"), QStringLiteral("B"));
  RDBBRUTTO->setProperty("id", 108);
  RDBNETTO = RBGPREISE->addButton(QStringLiteral("RDBNETTO"), QStringLiteral("Netto"), QStringLiteral("N"));
  RDBNETTO->setProperty("id", 109);
  // Shrunk to its two buttons the frame looks squeezed beside the wide fields above it.
  RBGPREISE->setMinimumWidth(charWidth * 18);

  grid->addWidget(label(this, 101, "Default Ziel (Tage/Skonto/Nettotage):", SLEZIEL), 0, 0);
  grid->addWidget(SLEZIEL, 0, 1, Qt::AlignLeft);
  grid->addWidget(label(this, 103, "Default Einheit:", SLEEINHEIT), 1, 0);
  grid->addWidget(SLEEINHEIT, 1, 1, Qt::AlignLeft);
  grid->addWidget(label(this, 104, "Default Kundengruppe:", CMBKGRNR), 2, 0);
  grid->addWidget(CMBKGRNR, 2, 1, Qt::AlignLeft);
  grid->addWidget(CHKJAHR, 3, 0, 1, 2);
  grid->addWidget(RBGPREISE, 4, 0, Qt::AlignLeft);
  // The empty column 2 takes the spare width, so the left-aligned fields keep their fixed sizes.
  grid->setColumnStretch(2, 1);
  grid->setRowStretch(5, 1);
}

TABER::TABER(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TABER"));
  describe(this, "E-Rechnung");  // the section logic::kSellerSection
  namespace key = logic::sellerkey;
  auto* grid = new QGridLayout(this);
  const int charWidth = toolkit::averageCharWidth(fontMetrics());
  struct Field {
    int labelId;
    const char* label;
    const char* name;
    const char* key;
    int limit;
    int chars;  // width in average characters; 0 = as wide as the column
    toolkit::SingleLineEdit** edit;
    const char* picture = nullptr;
  };
  // Two columns: the address, tax numbers and contact on the left, the bank on the right; the
  // exemption text below, across both.
  const Field left[] = {
      {201, "Straße:", "SLESTRASSE", key::kStreet, 60, 0, &SLESTRASSE},
      {203, "PLZ:", "SLEPLZ", key::kPostcode, 10, 10, &SLEPLZ},
      {205, "Ort:", "SLEORT", key::kTown, 40, 0, &SLEORT},
      {207, "Land (ISO):", "SLELAND", key::kCountry, 2, 4, &SLELAND, "!!"},  // ISO codes are upper case
      {209, "USt-IdNr.:", "SLEUSTIDNR", key::kVatId, 20, 18, &SLEUSTIDNR},
      {211, "Steuernummer:", "SLESTEUERNUMMER", key::kTaxNumber, 20, 18, &SLESTEUERNUMMER},
      {213, "Ansprechpartner:", "SLEANSPRECHPARTNER", key::kContact, 60, 0, &SLEANSPRECHPARTNER},
      {215, "Telefon:", "SLETELEFON", key::kPhone, 30, 18, &SLETELEFON},
      {217, "E-Mail:", "SLEEMAIL", key::kEmail, 80, 0, &SLEEMAIL},
  };
  const Field right[] = {
      {221, "IBAN:", "SLEIBAN", key::kIban, 42, 0, &SLEIBAN},
      {223, "BIC:", "SLEBIC", key::kBic, 11, 14, &SLEBIC},
      {225, "Bank:", "SLEBANK", key::kBank, 60, 0, &SLEBANK},
      {227, "Kontoinhaber:", "SLEKONTOINHABER", key::kAccountHolder, 70, 0, &SLEKONTOINHABER},
      {229, "Elektronische Adresse:", "SLEEADRESSE", key::kElectronicAddress, 80, 0, &SLEEADRESSE},
  };
  // A field with a width gets it fixed and sits left in its cell. The others get at least 30
  // characters and fill their stretching column.
  const auto place = [&](const Field& f, int row, int column) {
    auto* e = textEdit(this, f.labelId + 1, f.name, f.key, f.limit, f.picture);
    if (f.chars > 0) {
      e->setFixedWidth(charWidth * f.chars);
    } else {
      e->setMinimumWidth(charWidth * 30);
    }
    *f.edit = e;
    grid->addWidget(label(this, f.labelId, f.label, e), row, column);
    grid->addWidget(e, row, column + 1, f.chars > 0 ? Qt::AlignLeft : Qt::Alignment());
  };
  int row = 0;
  // Both halves start at row 0, so left row n and right row n share a grid row. Labels sit in
  // columns 0 and 2, edits in columns 1 and 3.
  for (const Field& f : left) place(f, row++, 0);
  row = 0;
  for (const Field& f : right) place(f, row++, 2);
  SLEIBAN->setToolTip(QStringLiteral("Auch für den GiroCode auf den Rechnungen"));
  SLEEADRESSE->setToolTip(QStringLiteral("Die E-Mail-Adresse, unter der Sie E-Rechnungen empfangen"));
  auto* hint =
      new QLabel(QStringLiteral("Mit IBAN tragen Rechnungen einen GiroCode zum Bezahlen per Banking-App."), this);
  hint->setWordWrap(true);
  // Placed under the five bank rows: rows 5 and 6, columns 2 and 3.
  grid->addWidget(hint, static_cast<int>(std::size(right)), 2, 2, 2, Qt::AlignTop);

  // The exemption row comes after the nine left rows, at row 9, and its edit spans columns 1 to 3.
  row = static_cast<int>(std::size(left));
  const Field exemption{231, "Befreiungsgrund (0 % MwSt):", "SLEBEFREIUNG", key::kExemptionText, 165, 0, &SLEBEFREIUNG};
  auto* e = textEdit(this, exemption.labelId + 1, exemption.name, exemption.key, exemption.limit);
  SLEBEFREIUNG = e;
  grid->addWidget(label(this, exemption.labelId, exemption.label, e), row, 0);
  grid->addWidget(e, row, 1, 1, 3);
  grid->setColumnMinimumWidth(2, charWidth * 2);
  // Only the two edit columns stretch; the label columns keep their natural width.
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);
  grid->setRowStretch(row + 1, 1);
}

TABEM::TABEM(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TABEM"));
  describe(this, "E-Mail");  // the section exports::kMailSection
  namespace key = exports::mailkey;
  const int charWidth = toolkit::averageCharWidth(fontMetrics());
  const int lineHeight = fontMetrics().lineSpacing();
  // Two columns of their own: the tall text edits on the right must not stretch the rows of the
  // server settings on the left.
  auto* outer = new QHBoxLayout(this);
  auto* grid = new QGridLayout;
  auto* right = new QGridLayout;
  // The left grid gets one share of spare width and the templates two.
  outer->addLayout(grid, 1);
  outer->addSpacing(charWidth * 2);
  outer->addLayout(right, 2);

  SLESERVER = textEdit(this, 402, "SLESERVER", key::kServer, 100);
  // The picture admits digits only. An empty port reaches the settings as 0 through toInt in
  // settings().
  SLEPORT = textEdit(this, 404, "SLEPORT", key::kPort, 5, "99999");
  SLEPORT->setFixedWidth(charWidth * 8);
  SLEPORT->setToolTip(QStringLiteral("Leer: 587 bei STARTTLS, 465 bei SSL/TLS"));
  RBGSICHERHEIT = new toolkit::RadioGroup(QStringLiteral("RBGSICHERHEIT"), QStringLiteral("Verschlüsselung"), this);
  describe(RBGSICHERHEIT, key::kSecurity);
  RBGSICHERHEIT->addButton(QStringLiteral("RDBSTARTTLS"), QStringLiteral("STARTTLS"), QStringLiteral("STARTTLS"));
  RBGSICHERHEIT->addButton(QStringLiteral("RDBSSL"), QStringLiteral("SSL/TLS"), QStringLiteral("SSL/TLS"));
  RBGSICHERHEIT->addButton(QStringLiteral("RDBKEINE"), QStringLiteral("Keine (unsicher)"), QStringLiteral("KEINE"));
  if (auto* box = qobject_cast<QBoxLayout*>(RBGSICHERHEIT->layout())) box->setDirection(QBoxLayout::LeftToRight);
  SLEBENUTZER = textEdit(this, 408, "SLEBENUTZER", key::kUser, 100);
  // A plain QLineEdit with no description, so the password is never among the keyed controls and
  // never written to the settings file; PSHOK stores it separately.
  SLEKENNWORT = new QLineEdit(this);
  SLEKENNWORT->setObjectName(QStringLiteral("SLEKENNWORT"));
  SLEKENNWORT->setEchoMode(QLineEdit::Password);
  // Its text and tooltip are set by DTAFDT, and only when a settings file is present.
  TXTKENNWORT = new QLabel(this);
  TXTKENNWORT->setObjectName(QStringLiteral("TXTKENNWORT"));
  SLEABSENDER = textEdit(this, 412, "SLEABSENDER", key::kSender, 100);
  SLEABSENDERNAME = textEdit(this, 414, "SLEABSENDERNAME", key::kSenderName, 100);
  SLEANTWORTAN = textEdit(this, 416, "SLEANTWORTAN", key::kReplyTo, 100);
  CHKBCC = new toolkit::CheckBox(QStringLiteral("CHKBCC"), QStringLiteral("Kopie jeder E-Mail an mich (Bcc)"), this);
  describe(CHKBCC, key::kBccSelf);
  PSHTEST = new QPushButton(QStringLiteral("&Test senden"), this);
  PSHTEST->setObjectName(QStringLiteral("PSHTEST"));
  PSHTEST->setAutoDefault(false);

  // Not keyed: it only chooses which of the four template pairs is shown.
  CMBVORLAGE = new QComboBox(this);
  CMBVORLAGE->setObjectName(QStringLiteral("CMBVORLAGE"));
  const std::string kinds[] = {"R", "G", "A", "L"};
  // Each of the four mail kinds gets a subject edit and a text edit at index i. All four share one
  // grid cell, and showKind shows one pair at a time.
  for (size_t i = 0; i < 4; ++i) {
    CMBVORLAGE->addItem(QString::fromStdString(exports::kindName(kinds[i])));
    const std::string subjectKey = exports::subjectKey(kinds[i]);
    const std::string textKey = exports::textKey(kinds[i]);
    SLEBETREFF[i] =
        new toolkit::SingleLineEdit(QStringLiteral("SLEBETREFF") + QString::fromStdString(kinds[i]), Kind::kText, this);
    SLEBETREFF[i]->setProperty(kDescriptionProperty, QString::fromStdString(subjectKey));
    limitAsStored(SLEBETREFF[i], 200);
    MLETEXT[i] = new toolkit::MultiLineEdit(QStringLiteral("MLETEXT") + QString::fromStdString(kinds[i]), this);
    MLETEXT[i]->setProperty(kDescriptionProperty, QString::fromStdString(textKey));
    MLETEXT[i]->setTextLimit(900);  // a settings line holds 1023 characters
    // Fixed at eight lines plus a margin, so the tall edit cannot pull the right column's rows
    // apart.
    MLETEXT[i]->setFixedHeight(lineHeight * 8 + 10);
  }
  MLESIGNATUR = new toolkit::MultiLineEdit(QStringLiteral("MLESIGNATUR"), this);
  describe(MLESIGNATUR, key::kSignature);
  MLESIGNATUR->setTextLimit(500);
  MLESIGNATUR->setFixedHeight(lineHeight * 4 + 10);
  auto* placeholders = new QLabel(
      QStringLiteral("Platzhalter: {Anrede} {Name} {Art} {Nummer} {Datum} {Betrag} {Faellig} {Auftrag} {Firma} "
                     "{Signatur}"),
      this);
  placeholders->setWordWrap(true);

  int row = 0;
  // Puts a label in column 0 and the control in column 1 of the current row, then moves to the
  // next row.
  const auto left = [&](int id, const char* text, QWidget* w, Qt::Alignment a = {}) {
    grid->addWidget(label(this, id, text, w), row, 0);
    grid->addWidget(w, row++, 1, a);
  };
  SLESERVER->setMinimumWidth(charWidth * 28);
  left(401, "Mail-Server:", SLESERVER);
  left(403, "Port:", SLEPORT, Qt::AlignLeft);
  grid->addWidget(RBGSICHERHEIT, row++, 0, 1, 2);
  left(407, "Benutzername:", SLEBENUTZER);
  left(409, "Kennwort:", SLEKENNWORT);
  grid->addWidget(TXTKENNWORT, row++, 0, 1, 2);
  left(411, "Absender-Adresse:", SLEABSENDER);
  left(413, "Absender-Name:", SLEABSENDERNAME);
  left(415, "Antwort an:", SLEANTWORTAN);
  grid->addWidget(CHKBCC, row++, 1);
  grid->addWidget(PSHTEST, row++, 1, Qt::AlignLeft);
  const int leftRows = row;

  grid->setRowStretch(leftRows, 1);
  grid->setColumnStretch(1, 1);
  row = 0;
  right->addWidget(label(this, 421, "Vorlage für:", CMBVORLAGE), row, 0);
  right->addWidget(CMBVORLAGE, row++, 1, Qt::AlignLeft);
  right->addWidget(label(this, 423, "Betreff:", SLEBETREFF[0]), row, 0);
  // The four edits share one cell; a hidden widget takes no space in the layout, so only the shown
  // one counts.
  for (auto* e : SLEBETREFF) right->addWidget(e, row, 1);
  ++row;
  right->addWidget(label(this, 425, "Text:", MLETEXT[0]), row, 0, Qt::AlignTop);
  for (auto* e : MLETEXT) right->addWidget(e, row, 1);
  ++row;
  right->addWidget(placeholders, row++, 1);
  right->addWidget(label(this, 427, "Signatur:", MLESIGNATUR), row, 0, Qt::AlignTop);
  right->addWidget(MLESIGNATUR, row++, 1);
  MLETEXT[0]->setMinimumWidth(charWidth * 46);
  right->setColumnStretch(1, 1);
  right->setRowStretch(row, 1);
  // Choosing another kind hides the other three pairs. showKind(0) starts with the first kind.
  connect(CMBVORLAGE, &QComboBox::currentIndexChanged, this, [this](int i) { showKind(i); });
  showKind(0);
}

// Sets defaults only: STARTTLS when no encryption is chosen, and each kind's default subject and
// text. DTAFDT::POSTINIT runs later and overwrites whatever the settings file holds.
void TABEM::POSTINIT() {
  if (!RBGSICHERHEIT->value().isValid()) RBGSICHERHEIT->setValue(QStringLiteral("STARTTLS"));
  for (size_t i = 0; i < 4; ++i) {
    const exports::MailTemplate t = exports::defaultTemplate(exports::kMailKinds[i]);
    SLEBETREFF[i]->setValue(QString::fromStdString(t.subject));
    MLETEXT[i]->setValue(QString::fromStdString(t.text));
  }
}

// Any index outside 0 to 3, such as -1 for no entry, hides every pair.
void TABEM::showKind(int index) {
  for (int i = 0; i < 4; ++i) {
    SLEBETREFF[i]->setVisible(i == index);
    MLETEXT[i]->setVisible(i == index);
  }
}

// Reads the page as it stands, not the file, so a test mail uses unsaved entries. Single-line
// values lose their outer spaces; the signature and template texts are taken as typed.
exports::MailSettings TABEM::settings() const {
  exports::MailSettings s;
  auto text = [](const QString& v) { return trimBlanks(v).toStdString(); };
  s.server.host = text(SLESERVER->value());
  // An empty or non-numeric port gives 0.
  s.server.port = SLEPORT->value().trimmed().toInt();
  const QString sec = RBGSICHERHEIT->value().toString();
  // Anything other than SSL/TLS or KEINE, including no selection, means STARTTLS.
  s.server.security = sec == QLatin1String("SSL/TLS") ? mail::Security::kTls
                      : sec == QLatin1String("KEINE") ? mail::Security::kNone
                                                      : mail::Security::kStartTls;
  s.server.user = text(SLEBENUTZER->value());
  s.senderAddress = text(SLEABSENDER->value());
  s.senderName = text(SLEABSENDERNAME->value());
  s.replyTo = text(SLEANTWORTAN->value());
  s.bccSelf = CHKBCC->value();
  s.signature = MLESIGNATUR->value().toStdString();
  for (size_t i = 0; i < 4; ++i) s.templates[i] = {text(SLEBETREFF[i]->value()), MLETEXT[i]->value().toStdString()};
  return s;
}

TABSB::TABSB(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TABSB"));
  describe(this, "Steuerberater");  // the section logic::kTaxAdviserSection
  namespace key = logic::taxkey;
  auto* grid = new QGridLayout(this);
  const int charWidth = toolkit::averageCharWidth(fontMetrics());
  const auto heading = [this](const char* text) {
    auto* l = new QLabel(QString::fromUtf8(text), this);
    QFont bold = l->font();
    bold.setBold(true);
    l->setFont(bold);
    return l;
  };
  const auto narrow = [&](int id, const char* name, const char* k, int limit, int chars,
                          const char* picture = nullptr) {
    auto* e = textEdit(this, id, name, k, limit, picture);
    e->setFixedWidth(charWidth * chars);
    return e;
  };

  RBGFORMAT = new toolkit::RadioGroup(QStringLiteral("RBGFORMAT"), QStringLiteral("Format der Fibuüberleitung"), this);
  describe(RBGFORMAT, key::kFormat);
  // Each format's button uses the format's name as both caption and stored value; POSTINIT
  // preselects Standard.
  for (logic::FibuFormat f : {logic::FibuFormat::kStandard, logic::FibuFormat::kDatev, logic::FibuFormat::kBmd}) {
    const QString name = QString::fromUtf8(logic::fibuFormatName(f).data());
    RBGFORMAT->addButton(QStringLiteral("RDBFORMAT") + name.toUpper(), name, name);
  }

  SLEBERATERNR = narrow(302, "SLEBERATERNR", key::kConsultant, 7, 12);
  SLEMANDANTNR = narrow(304, "SLEMANDANTNR", key::kClient, 5, 10);
  RBGSKR = new toolkit::RadioGroup(QStringLiteral("RBGSKR"), QStringLiteral("Kontenrahmen"), this);
  describe(RBGSKR, key::kChart);
  RBGSKR->addButton(QStringLiteral("RDBSKR03"), QStringLiteral("SKR03"), QStringLiteral("SKR03"));
  RBGSKR->addButton(QStringLiteral("RDBSKR04"), QStringLiteral("SKR04"), QStringLiteral("SKR04"));
  SLEKONTENLAENGE = narrow(306, "SLEKONTENLAENGE", key::kAccountLength, 1, 5);
  SLEWJBEGINN = narrow(308, "SLEWJBEGINN", key::kFiscalYearStart, 4, 8, "99.99");
  SLEDIKTAT = narrow(310, "SLEDIKTAT", key::kInitials, 2, 5);
  SLEBERATERNR->setToolTip(QStringLiteral("Von Ihrem Steuerberater: Beraternummer und Mandantennummer bei DATEV"));
  RBGBMDSTEUER =
      new toolkit::RadioGroup(QStringLiteral("RBGBMDSTEUER"), QStringLiteral("Umsatzsteuer in der BMD-Datei"), this);
  describe(RBGBMDSTEUER, key::kBmdVatSign);
  RBGBMDSTEUER->addButton(QStringLiteral("RDBBMDNEGATIV"), QStringLiteral("negativ (wie in der BMD-Hilfe)"),
                          QStringLiteral("-"));
  RBGBMDSTEUER->addButton(QStringLiteral("RDBBMDPOSITIV"), QStringLiteral("positiv"), QStringLiteral("+"));

  // Left the DATEV values, right the format and the BMD sign; the rates below, across both.
  int row = 0;
  grid->addWidget(heading("DATEV"), row++, 0, 1, 2);
  grid->addWidget(label(this, 301, "Beraternummer:", SLEBERATERNR), row, 0);
  grid->addWidget(SLEBERATERNR, row++, 1, Qt::AlignLeft);
  grid->addWidget(label(this, 303, "Mandantennummer:", SLEMANDANTNR), row, 0);
  grid->addWidget(SLEMANDANTNR, row++, 1, Qt::AlignLeft);
  grid->addWidget(label(this, 305, "Sachkontenlänge (4-8):", SLEKONTENLAENGE), row, 0);
  grid->addWidget(SLEKONTENLAENGE, row++, 1, Qt::AlignLeft);
  grid->addWidget(label(this, 307, "Beginn Wirtschaftsjahr (TT.MM):", SLEWJBEGINN), row, 0);
  grid->addWidget(SLEWJBEGINN, row++, 1, Qt::AlignLeft);
  grid->addWidget(label(this, 309, "Diktatkürzel:", SLEDIKTAT), row, 0);
  grid->addWidget(SLEDIKTAT, row++, 1, Qt::AlignLeft);
  grid->addWidget(RBGSKR, row++, 0, 1, 2, Qt::AlignLeft);
  // The format group fills rows 0 to 3 of column 3 and the BMD sign rows 4 to 6, beside the DATEV
  // block. Column 2 stays empty as the gap between them.
  grid->addWidget(RBGFORMAT, 0, 3, 4, 1, Qt::AlignTop | Qt::AlignLeft);
  grid->addWidget(RBGBMDSTEUER, 4, 3, 3, 1, Qt::AlignTop | Qt::AlignLeft);
  grid->setColumnMinimumWidth(2, charWidth * 3);

  // Gets one row per tax rate in POSTINIT. Row 0 holds the headings, and column 4 takes the spare
  // width.
  rateGrid_ = new QGridLayout;
  rateGrid_->addWidget(heading("MwSt"), 0, 0);
  rateGrid_->addWidget(heading("Erlöskonto"), 0, 1);
  rateGrid_->addWidget(heading("BU-Schlüssel (DATEV)"), 0, 2);
  rateGrid_->addWidget(heading("Steuercode (BMD)"), 0, 3);
  rateGrid_->setColumnStretch(4, 1);
  // Spans all five columns under the DATEV block.
  grid->addLayout(rateGrid_, row++, 0, 1, 5);
  auto* hint = new QLabel(
      QStringLiteral("Auf Automatikkonten (etwa 8400 in SKR03) bleibt der BU-Schlüssel leer. Steuercode 1 = Inland."),
      this);
  hint->setWordWrap(true);
  grid->addWidget(hint, row++, 0, 1, 5);
  grid->setColumnStretch(4, 1);
  grid->setRowStretch(row, 1);
}

// Builds one row of three keyed edits per tax rate read from the MWS table in MWST order, then
// sets the radio defaults. This runs before the settings are loaded, so the table's account and
// tax code 1 are only defaults that stored values replace.
void TABSB::POSTINIT(const logic::Context& ctx) {
  std::vector<std::pair<int, uint32_t>> mws;
  {
    data::DBMWS t(ctx.env);
    if (t.ok() && t->selectTag("MWST").ok()) {
      // A table that fails part way offers the rates read so far.
      t->eval([&](dbf::Table& m) {
         mws.emplace_back(static_cast<int>(m.getNumber("MWST")), static_cast<uint32_t>(m.getNumber("FIBU")));
         return true;
       }).ignoreError();
    }
  }
  const int charWidth = toolkit::averageCharWidth(fontMetrics());
  namespace key = logic::taxkey;
  // Edit ids count up from 401 across all rows, three per rate.
  int id = 401;
  for (const auto& [rate, account] : mws) {
    RateRow r;
    r.rate = rate;
    // The rate, cut to a whole number, names the edits: rate 19 gives SLEERLOES19, SLEBU19 and
    // SLESTEUERCODE19, with keys from taxKeyOfRate.
    const std::string n = std::to_string(rate);
    const auto make = [&](const std::string& name, const char* prefix, int limit, int chars) {
      auto* e = textEdit(this, id++, name.c_str(), logic::taxKeyOfRate(prefix, rate).c_str(), limit);
      e->setFixedWidth(charWidth * chars);
      return e;
    };
    r.account = make("SLEERLOES" + n, key::kRevenueAccountPrefix, 8, 12);
    r.taxKey = make("SLEBU" + n, key::kTaxKeyPrefix, 4, 8);
    r.taxCode = make("SLESTEUERCODE" + n, key::kTaxCodePrefix, 3, 8);
    // An account of 0 in the table leaves the field empty.
    if (account != 0) r.account->setValue(QString::number(account));
    r.taxCode->setValue(QStringLiteral("1"));
    // Row 0 holds the headings, so the first rate goes to row 1 and the second to row 2.
    const int gridRow = static_cast<int>(rates.size()) + 1;
    auto* rateLabel = new QLabel(QString::number(rate) + QStringLiteral(" %"), this);
    rateLabel->setBuddy(r.account);
    rateGrid_->addWidget(rateLabel, gridRow, 0);
    rateGrid_->addWidget(r.account, gridRow, 1);
    rateGrid_->addWidget(r.taxKey, gridRow, 2);
    rateGrid_->addWidget(r.taxCode, gridRow, 3);
    rates.push_back(r);
  }
  RBGFORMAT->setValue(QStringLiteral("Standard"));
  RBGSKR->setValue(QStringLiteral("SKR03"));
  RBGBMDSTEUER->setValue(QStringLiteral("-"));
}

// Takes the trimmed values as they stand on the page. rates maps each whole-number rate to its
// account, tax key and tax code.
logic::TaxAdviserSettings TABSB::settings() const {
  const auto text = [](const toolkit::SingleLineEdit* e) { return e->value().trimmed().toStdString(); };
  logic::TaxAdviserSettings s;
  s.format = RBGFORMAT->value().toString().toStdString();
  s.consultant = text(SLEBERATERNR);
  s.client = text(SLEMANDANTNR);
  s.chart = RBGSKR->value().toString().toStdString();
  s.accountLength = text(SLEKONTENLAENGE);
  // An untouched picture edit holds its fixed point only.
  s.fiscalYearStart = text(SLEWJBEGINN) == "." ? std::string() : text(SLEWJBEGINN);
  s.initials = text(SLEDIKTAT);
  s.bmdVatSign = RBGBMDSTEUER->value().toString().toStdString();
  for (const RateRow& r : rates) s.rates[r.rate] = {text(r.account), text(r.taxKey), text(r.taxCode)};
  return s;
}

// Finds the widget behind a reported problem so PSHOK can focus it. A field not listed, or a rate
// without a row, gives nullptr, and PSHOK then only switches the page.
QWidget* TABSB::controlOf(const logic::TaxAdviserProblem& p) const {
  using Field = logic::TaxAdviserProblem::Field;
  const auto rateRow = [&]() -> const RateRow* {
    for (const RateRow& r : rates) {
      if (r.rate == p.rate) return &r;
    }
    return nullptr;
  };
  switch (p.field) {
    case Field::kConsultant:
      return SLEBERATERNR;
    case Field::kClient:
      return SLEMANDANTNR;
    case Field::kChart:
      return RBGSKR;
    case Field::kAccountLength:
      return SLEKONTENLAENGE;
    case Field::kFiscalYearStart:
      return SLEWJBEGINN;
    case Field::kInitials:
      return SLEDIKTAT;
    case Field::kRevenueAccount:
      return rateRow() ? rateRow()->account : nullptr;
    case Field::kTaxKey:
      return rateRow() ? rateRow()->taxKey : nullptr;
    case Field::kTaxCode:
      return rateRow() ? rateRow()->taxCode : nullptr;
  }
  return nullptr;
}

TABMW::TABMW(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TABMW"));
  describe(this, "Mahnwesen");  // the section logic::kDunningSection
  namespace key = logic::dunkey;
  auto* grid = new QGridLayout(this);
  const int charWidth = toolkit::averageCharWidth(fontMetrics());
  const auto heading = [this](const char* text) {
    auto* l = new QLabel(QString::fromUtf8(text), this);
    QFont bold = l->font();
    bold.setBold(true);
    l->setFont(bold);
    return l;
  };
  // A chars of 0 leaves the width to the caller.
  const auto edit = [&](int id, const std::string& name, const std::string& k, int limit, int chars) {
    auto* e = textEdit(this, id, name.c_str(), k.c_str(), limit);
    if (chars > 0) e->setFixedWidth(charWidth * chars);
    return e;
  };
  int row = 0;
  grid->addWidget(heading("Stufe"), row, 0);
  grid->addWidget(heading("Titel"), row, 1);
  grid->addWidget(heading("Tage"), row, 2);
  grid->addWidget(heading("Gebühr EUR"), row, 3);
  ++row;
  int id = 501;
  // One row per level from 1 to kDunningLevels, with title, days and fee edits. Ids count up from
  // 501, and dunningKey builds each key from the level.
  for (int level = 1; level <= logic::kDunningLevels; ++level) {
    const std::string n = std::to_string(level);
    LevelRow r;
    r.title = edit(id++, "SLETITEL" + n, logic::dunningKey(key::kTitle, level), 40, 24);
    r.days = edit(id++, "SLETAGE" + n, logic::dunningKey(key::kDays, level), 3, 6);
    r.fee = edit(id++, "SLEGEBUEHR" + n, logic::dunningKey(key::kFee, level), 8, 10);
    r.days->setToolTip(level == 1 ? QStringLiteral("Tage nach dem Fälligkeitsdatum")
                                  : QStringLiteral("Tage nach der vorigen Stufe"));
    auto* l = new QLabel(QString::fromStdString(n), this);
    l->setBuddy(r.title);
    grid->addWidget(l, row, 0);
    grid->addWidget(r.title, row, 1, Qt::AlignLeft);
    grid->addWidget(r.days, row, 2, Qt::AlignLeft);
    grid->addWidget(r.fee, row, 3, Qt::AlignLeft);
    ++row;
    levels.push_back(r);
  }
  grid->addWidget(heading("Texte"), row++, 0, 1, 5);
  // The texts come in a second pass over the levels, so their ids follow all the title, days and
  // fee ids. Each text label takes the id after its edit.
  for (int level = 1; level <= logic::kDunningLevels; ++level) {
    LevelRow& r = levels[static_cast<size_t>(level - 1)];
    // Limited to 1000 stored characters. With chars 0 it keeps the minimum width set below and
    // spans columns 1 to 4.
    r.text = edit(id++, "SLETEXT" + std::to_string(level), logic::dunningKey(key::kText, level), 1000, 0);
    r.text->setMinimumWidth(charWidth * kTextEditChars);
    grid->addWidget(label(this, id++, ("Text " + std::to_string(level) + ":").c_str(), r.text), row, 0);
    grid->addWidget(r.text, row++, 1, 1, 4);
  }
  grid->addWidget(heading("Verzugszinsen"), row++, 0, 1, 5);
  SLEBASISZINS = edit(id++, "SLEBASISZINS", key::kBaseRate, 6, 8);
  SLEZINSPUNKTE = edit(id++, "SLEZINSPUNKTE", key::kPoints, 5, 8);
  SLEZINSENABSTUFE = edit(id++, "SLEZINSENABSTUFE", key::kInterestFrom, 1, 4);
  SLEZAHLUNGSFRIST = edit(id++, "SLEZAHLUNGSFRIST", key::kPayWithin, 3, 6);
  SLEZINSPUNKTE->setToolTip(
      QStringLiteral("Geschäftskunden: 9 Prozentpunkte über dem Basiszins, Verbraucher: 5 (§ 288 BGB)"));
  // Two label-edit pairs per row, in columns 0 and 1 and columns 2 and 3; each label takes the
  // next id.
  const auto pair = [&](const char* text, toolkit::SingleLineEdit* e, int r, int c) {
    grid->addWidget(label(this, id++, text, e), r, c);
    grid->addWidget(e, r, c + 1, Qt::AlignLeft);
  };
  pair("Basiszinssatz %:", SLEBASISZINS, row, 0);
  pair("Punkte darüber:", SLEZINSPUNKTE, row++, 2);
  pair("Zinsen ab Stufe:", SLEZINSENABSTUFE, row, 0);
  pair("Zahlungsfrist Tage:", SLEZAHLUNGSFRIST, row++, 2);
  grid->setColumnStretch(4, 1);
  grid->setRowStretch(row, 1);
}

// Fills every edit whose key the default dunning settings name; keys without an edit are passed
// over. This runs before the settings file is read, so stored values replace these defaults.
void TABMW::POSTINIT() {
  for (const auto& [key, value] : logic::dunningSettingTexts(logic::defaultDunningSettings())) {
    // Goes through showStoredText so a default longer than its limit is announced to the length
    // validator.
    if (toolkit::SingleLineEdit* e = controlOf(key)) showStoredText(e, QString::fromStdString(value));
  }
}

// Searches the page's direct children for a single-line edit whose key matches without regard to
// case, as the settings file compares keys. Returns nullptr when none matches.
toolkit::SingleLineEdit* TABMW::controlOf(const std::string& key) const {
  const QString k = QString::fromStdString(key);
  for (QObject* o : children()) {
    auto* e = qobject_cast<toolkit::SingleLineEdit*>(o);
    if (e && descriptionOf(e).compare(k, Qt::CaseInsensitive) == 0) return e;
  }
  return nullptr;
}

void TABSO::POSTINIT(const logic::Context& ctx) {
  // Filled in number order and shown sorted by text, as the list sorts itself; groups of the
  // same text keep their number order.
  std::vector<std::pair<QString, QVariant>> groups;
  {
    data::DBKGR kgr(ctx.env);
    if (kgr.ok() && kgr->selectTag("KGRNR").ok()) {
      // A table that fails part way offers the groups read so far.
      kgr->eval([&](dbf::Table& t) {
           // Only spaces are trimmed from a group's text.
           groups.emplace_back(trimBlanks(QString::fromStdString(t.getString("TXT"))),
                               QVariant(static_cast<int>(t.getNumber("KGRNR"))));
           return true;
         })
          .ignoreError();
    }
  }
  // One German order for every list the program sorts itself, with or without ICU on the desktop.
  std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
    return base::germanLess(a.first.toStdString(), b.first.toStdString());
  });
  // The stored group number picks its entry later, when the settings are loaded.
  CMBKGRNR->setEntries(groups);
  // No group until the settings name one.
  CMBKGRNR->setCurrentIndex(-1);

  // N when nothing is selected; a stored value replaces it later.
  if (!RBGPREISE->value().isValid()) RBGPREISE->setValue(QStringLiteral("N"));

  data::DBKRS krs(ctx.env);
  // An unreadable or empty KRS table, or an AUNR of 0, leaves the box enabled.
  if (krs.ok() && krs->goTop().ok() && !krs->eof() && krs->getNumber("AUNR") != 0) CHKJAHR->setEnabled(false);
}

// --- window ---------------------------------------------------------------------------------

DTAFDT_FORM::DTAFDT_FORM(QWidget* owner, const logic::Context& ctx, base::MessageService& messages,
                         os::PrinterSource* printers, std::vector<std::string>* gaDrucker)
    : QDialog(owner), messages_(messages), ctx_(ctx), printers_(printers), gaDrucker_(gaDrucker) {
  // Runs first, so the caller's printer-name list is refreshed before any page is built. It does
  // nothing unless both a printer source and a list were given.
  PREINIT();
  setObjectName(QStringLiteral("DTAFDT"));
  setWindowTitle(QStringLiteral("Lumo-Zentor: Firmendaten"));
  setWindowIcon(ui::shell::APPICON());
  setFont(toolkit::layoutFont(10));

  TABFDT = new QTabWidget(this);
  TABFDT->setObjectName(QStringLiteral("TABFDT"));
  TABFDT->setProperty("id", 102);
  // Made inside the window, so that they measure their controls in the window's font.
  tabBeleg = new TABBE(this);
  tabSonstiges = new TABSO(this);
  tabERechnung = new TABER(this);
  tabSteuerberater = new TABSB(this);
  tabMahnwesen = new TABMW(this);
  tabEMail = new TABEM(this);
  // The tab order is the order in which POSTINIT and PSHOK walk the pages, and so the order in
  // which the sections are written.
  TABFDT->addTab(tabBeleg, QStringLiteral("Beleg"));
  TABFDT->addTab(tabSonstiges, QStringLiteral("Sonstiges"));
  TABFDT->addTab(tabERechnung, QStringLiteral("E-Rechnung"));
  TABFDT->addTab(tabSteuerberater, QStringLiteral("Steuerberater"));
  TABFDT->addTab(tabMahnwesen, QStringLiteral("Mahnwesen"));
  TABFDT->addTab(tabEMail, QStringLiteral("E-Mail"));
  TABFDT->setCurrentIndex(0);

  pshOk_ = new QPushButton(QStringLiteral("&Speichern"), this);
  pshOk_->setObjectName(QStringLiteral("PSHOK"));
  pshOk_->setProperty("id", 100);
  // As the default button, Speichern answers Enter in a single-line field.
  pshOk_->setDefault(true);
  pshCancel_ = new QPushButton(QStringLiteral("&Abbruch"), this);
  pshCancel_->setObjectName(QStringLiteral("PSHCANCEL"));
  pshCancel_->setProperty("id", 101);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(pshOk_);
  buttons->addWidget(pshCancel_);
  auto* outer = new QVBoxLayout(this);
  outer->addWidget(TABFDT, 1);
  outer->addLayout(buttons);

  // Each page puts its defaults in here, in the base constructor, so that DTAFDT's loading of the
  // settings file, which runs afterwards, overrides them.
  tabSonstiges->POSTINIT(ctx_);
  tabSteuerberater->POSTINIT(ctx_);
  tabMahnwesen->POSTINIT();
  tabEMail->POSTINIT();
}

void DTAFDT_FORM::PREINIT() {
  if (printers_ && gaDrucker_) *gaDrucker_ = os::printerNames(printers_->GETPRINTERS());
}

DTAFDT::DTAFDT(QWidget* owner, const logic::Context& ctx, base::MessageService& messages, os::PrinterSource* printers,
               std::vector<std::string>* gaDrucker)
    : DTAFDT_FORM(owner, ctx, messages, printers, gaDrucker) {
  connect(pshOk_, &QPushButton::clicked, this, [this] { PSHOK(); });
  connect(pshCancel_, &QPushButton::clicked, this, [this] { PSHCANCEL(); });
  connect(tabEMail->PSHTEST, &QPushButton::clicked, this, [this] { PSHTESTCLICK(); });
  // Lays the stored values over the defaults; the encryption question is connected only after
  // this.
  POSTINIT();
  // Asked when the user picks it, not when the settings bring it along.
  connect(tabEMail->RBGSICHERHEIT, &toolkit::RadioGroup::valueChanged, this, [this](const QVariant& v) {
    // After a No the choice falls back to STARTTLS. If that change signals again, the value is not
    // KEINE and the handler returns at once.
    if (v.toString() != QLatin1String("KEINE")) return;
    if (!messages_.question("Ohne Verschlüsselung gehen Kennwort und Belege lesbar durch das Netz. Das ist nur für "
                            "einen Mail-Server im eigenen Netzwerk vertretbar.\nWirklich ohne Verschlüsselung senden?",
                            "E-Mail", this))
      tabEMail->RBGSICHERHEIT->setValue(QStringLiteral("STARTTLS"));
  });
  // Where this user's password is kept, and whether one is.
  if (ctx_.ini) {
    // The settings as stored, not as shown, locate the stored password. The placeholder appears
    // only when a password reads back non-empty.
    const exports::MailSettings s = exports::readMailSettings(*ctx_.ini);
    auto stored = exports::mailPassword(ctx_.env.dataDir, s);
    tabEMail->SLEKENNWORT->setPlaceholderText(stored.ok() && !stored.value().empty() ? QStringLiteral("(gespeichert)")
                                                                                     : QString());
    tabEMail->TXTKENNWORT->setText(QStringLiteral("Kennwort: nur für Sie an diesem Arbeitsplatz gespeichert"));
    // The tooltip names the keyring entry or the file path, depending on where user secrets are
    // kept on this platform.
    const std::string key = exports::passwordKey(ctx_.env.dataDir, s);
    tabEMail->TXTKENNWORT->setToolTip(
        os::userSecretPlace() == os::SecretPlace::kKeyring
            ? QString::fromStdString("Im Schlüsselbund Ihrer Arbeitsumgebung, Eintrag „Lumo-Zentor: " + key + "“")
            : QString::fromStdString(os::userSecretPath(key)));
  }
}

// Sends a test mail with the page's current, unsaved settings and shows the outcome. Returns the
// failure text, which is empty on success.
std::string DTAFDT::PSHTESTCLICK() {
  const exports::MailSettings s = tabEMail->settings();
  std::string password = tabEMail->SLEKENNWORT->text().toStdString();
  // A typed password wins. A stored one that cannot be read leaves the password empty.
  if (password.empty()) {
    auto stored = exports::mailPassword(ctx_.env.dataDir, s);
    if (stored.ok()) password = stored.value();
  }
  // A set newMailTransport supplies the transport; otherwise SMTP is used.
  std::unique_ptr<mail::MailTransport> transport = newMailTransport ? newMailTransport() : mail::newSmtpTransport();
  const std::string failure = exports::sendTestMail(s, password, *transport, s.senderName);
  if (failure.empty()) {
    messages_.information(
        "Die Test-E-Mail wurde an " + s.senderAddress + " gesendet. Bitte prüfen Sie den Posteingang.", "Test senden",
        this);
  } else {
    messages_.error(failure, "Test senden", this);
  }
  return failure;
}

// Without a settings file every page keeps its defaults. For each page with a section, each key
// the file holds there is matched to a control; keys without a control are ignored, and controls
// without a key keep their defaults.
void DTAFDT::POSTINIT() {
  if (!ctx_.ini) return;
  for (int i = 0; i < TABFDT->count(); ++i) {
    QWidget* page = TABFDT->widget(i);
    const std::string section = sectionOf(page);
    if (section.empty()) continue;
    const std::vector<QWidget*> controls = keyedControls(page);
    for (const std::string& key : ctx_.ini->GETSECTION(section)) {
      // Key names are compared as the settings file compares them, without regard to case: a key
      // spelt otherwise by hand is still this control's, and saving rewrites that very line.
      const QString name = QString::fromStdString(key);
      auto it = std::find_if(controls.begin(), controls.end(),
                             [&](QWidget* w) { return descriptionOf(w).compare(name, Qt::CaseInsensitive) == 0; });
      if (it == controls.end()) continue;
      QString value = QString::fromStdString(ctx_.ini->GETSTRING(section, key));
      // A value stored with one break marker between two lines becomes two lines joined by CR LF;
      // a multi-line edit then turns that into LF.
      value.replace(kStoredLineBreak, kCrLf);
      showStoredText(*it, value);
    }
  }
}

// The checks run in a fixed order: IBAN, BIC, VAT id, country, tax-adviser entries, dunning
// values, then mail addresses. The first failure shows its page, focuses the field where there is
// one, reports and returns with the dialog still open. Only after all checks pass are the pages
// written, then the password, and the dialog accepted.
void DTAFDT::PSHOK() {
  const QString iban = tabERechnung->SLEIBAN->value().trimmed();
  // An empty IBAN passes.
  if (!iban.isEmpty() && !logic::ibanValid(iban.toStdString())) {
    TABFDT->setCurrentWidget(tabERechnung);
    tabERechnung->SLEIBAN->setFocus();
    messages_.error("Die IBAN \"" + iban.toStdString() +
                        "\" ist ungültig: Ländercode, Länge oder Prüfziffer stimmen nicht.\n"
                        "Bitte korrigieren Sie die IBAN auf der Seite E-Rechnung oder lassen Sie das Feld leer.",
                    {}, this);
    return;
  }
  // A code of the wrong form would go into every e-invoice and GiroCode; the rules refuse it there.
  const auto refuseOnPage = [this](toolkit::SingleLineEdit* field, const std::string& text) {
    TABFDT->setCurrentWidget(tabERechnung);
    field->setFocus();
    messages_.error(text, {}, this);
  };
  // Upper-cased and without spaces only for the check; what is stored is the field's own text,
  // trimmed of outer spaces.
  QString bic = tabERechnung->SLEBIC->value().trimmed().toUpper();
  bic.remove(QLatin1Char(' '));
  if (!bic.isEmpty() && !logic::validBic(bic.toStdString())) {
    return refuseOnPage(tabERechnung->SLEBIC,
                        "Die BIC \"" + bic.toStdString() +
                            "\" ist ungültig: sie hat 8 oder 11 Zeichen, zuerst vier Buchstaben für die Bank und "
                            "zwei für das Land (z. B. COBADEFFXXX).\nBitte korrigieren Sie die BIC auf der Seite "
                            "E-Rechnung oder lassen Sie das Feld leer.");
  }
  QString vatId = tabERechnung->SLEUSTIDNR->value().trimmed().toUpper();
  vatId.remove(QLatin1Char(' '));
  if (!vatId.isEmpty()) {
    // vatIdProblem returns the reason text when the number is refused, and nothing when it is
    // accepted.
    if (auto why = logic::vatIdProblem(vatId.toStdString())) {
      return refuseOnPage(tabERechnung->SLEUSTIDNR, "Die USt-IdNr. \"" + vatId.toStdString() + "\" " + *why + ".");
    }
  }
  const QString country = tabERechnung->SLELAND->value().trimmed().toUpper();
  if (!country.isEmpty() && !logic::knownCountryCode(country.toStdString())) {
    return refuseOnPage(tabERechnung->SLELAND, "Das Land \"" + country.toStdString() +
                                                   "\" ist kein ISO-Ländercode (ISO 3166-1), z. B. DE oder AT.");
  }
  // The tax adviser's values are checked as the transfer checks them, so a run never refuses what
  // was saved here as wrong.
  if (const auto problem = logic::checkTaxAdviserEntries(tabSteuerberater->settings())) {
    TABFDT->setCurrentWidget(tabSteuerberater);
    if (QWidget* c = tabSteuerberater->controlOf(*problem)) c->setFocus();
    messages_.error(logic::taxAdviserEntryMessage(*problem), {}, this);
    return;
  }
  // The dunning values are read as the run reads them, so that a run never refuses what was saved.
  auto dunning = logic::dunningSettingsFromTexts([this](const std::string& key) {
    toolkit::SingleLineEdit* e = tabMahnwesen->controlOf(key);
    return e ? e->value().toStdString() : std::string();
  });
  if (!dunning.ok()) {
    TABFDT->setCurrentWidget(tabMahnwesen);
    messages_.error(dunning.status().message(), {}, this);
    return;
  }
  // An address the mail would refuse is named now, not at the first send.
  for (toolkit::SingleLineEdit* e : {tabEMail->SLEABSENDER, tabEMail->SLEANTWORTAN}) {
    const std::string a = trimBlanks(e->value()).toStdString();
    if (!a.empty() && !exports::validAddress(a)) {
      TABFDT->setCurrentWidget(tabEMail);
      e->setFocus();
      messages_.error("\"" + a + "\" ist keine E-Mail-Adresse (Seite E-Mail).", {}, this);
      return;
    }
  }
  // With no settings file nothing is written, and the dialog still closes with accept.
  if (ctx_.ini) {
    for (int i = 0; i < TABFDT->count(); ++i) {
      QWidget* page = TABFDT->widget(i);
      const std::string section = sectionOf(page);
      if (section.empty()) continue;
      for (QWidget* w : keyedControls(page)) {
        std::optional<QString> text = storedText(w);
        if (!text) continue;
        // Example: a multi-line text "a" LF "b" arrives as "a" CR LF "b" and is stored as a, one
        // break marker, b.
        QString value = trimBlanks(*text);
        value.replace(kCrLf, QString(kStoredLineBreak));
        // A single CR or LF (pasted in) would make the line unwritable, and the key would keep
        // its old value without a word; it is stored as a break like the pairs.
        value.replace(QLatin1Char('\r'), kStoredLineBreak).replace(QLatin1Char('\n'), kStoredLineBreak);
        // A failed write stops the loop: the earlier keys are already written, and the later ones
        // are untouched.
        if (!ctx_.ini->WRITESTRING(section, descriptionOf(w).toStdString(), value.toStdString())) {
          // Closed now, the window would take the entries with it as if they were kept.
          messages_.error("Die Firmendaten können nicht gespeichert werden: die Datei " + ctx_.ini->FULLPATH() +
                              " lässt sich nicht schreiben.\n"
                              "Ihre Eingaben bleiben im Fenster. Bitte prüfen Sie, ob die Datei schreibgeschützt "
                              "oder das Laufwerk erreichbar ist, und speichern Sie dann erneut.",
                          {}, this);
          return;
        }
      }
    }
    // The password goes to this user's own folder, never into the settings file.
    const std::string password = tabEMail->SLEKENNWORT->text().toStdString();
    if (!password.empty()) {
      // Read back from the file just written, so the password is filed under the settings now
      // saved.
      const exports::MailSettings s = exports::readMailSettings(*ctx_.ini);
      if (const base::Status st = exports::storeMailPassword(ctx_.env.dataDir, s, password); !st.ok()) {
        TABFDT->setCurrentWidget(tabEMail);
        tabEMail->SLEKENNWORT->setFocus();
        messages_.error("Das Kennwort für den Mail-Server kann nicht gespeichert werden:\n" + st.toString(), {}, this);
        return;
      }
    }
  }
  accept();
}

void DTAFDT::PSHCANCEL() { reject(); }

// Shows the dialog modally and returns when it closes. The window lives on the stack, so nothing
// of it remains afterwards, and the caller is not told whether it was saved.
void openCompanyData(QWidget* owner, const logic::Context& ctx, base::MessageService& messages,
                     os::PrinterSource* printers, std::vector<std::string>* gaDrucker) {
  DTAFDT window(owner, ctx, messages, printers, gaDrucker);
  window.exec();
}

}  // namespace zentor::ui::masterdata
