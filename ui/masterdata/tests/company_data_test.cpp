// The company data window on a scratch company's FDT.INI, driven through its real controls:
// what a fresh company shows and saves, values with line breaks and keys the window does not know
// surviving a save, cancelling, the numbering switch locked by an issued order number, the terms
// picture, the customer groups, the printer list and the modal opening.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>

#include "data/tables.h"
#include "exports/mail_settings.h"
#include "logic/dunning.h"
#include "logic/einvoice_data.h"
#include "logic/tax_adviser.h"
#include "mail/smtp.h"
#include "os/inifile.h"
#include "support/window_fixture.h"
#include "testkit/files.h"
#include "testkit/scratch_dir.h"
#include "toolkit/dialog_units.h"
#include "ui/masterdata/dta_fdt.h"

namespace zentor::ui::masterdata {
namespace {

using logic::testing::addRecord;
using testing::WindowFixture;

struct Company : WindowFixture {
  os::INIFILE& ini() { return *company.ini; }
  std::string path() { return company.ini->FULLPATH(); }
  // The file as another program (or an earlier version) left it; bytes in Windows-1252.
  void writeIni(std::string_view bytes) { testkit::writeFile(path(), bytes); }
  std::string bytes() { return testkit::readFile(path()); }
  void addGroup(int nr, const char* txt) {
    data::DBKGR kgr(company.ctx.env);
    addRecord(kgr.table(), {{"KGRNR", nr}, {"TXT", txt}});
  }
  void setLastOrderNumber(double aunr) {
    data::DBKRS krs(company.ctx.env);
    ASSERT_TRUE(krs.ok());
    ASSERT_TRUE(krs->goTop().ok());
    ASSERT_TRUE(krs->lock());
    ASSERT_TRUE(krs->put("AUNR", aunr).ok());
    ASSERT_TRUE(krs->commit().ok());
    krs->unlock();
  }
  std::unique_ptr<DTAFDT> open(os::PrinterSource* printers = nullptr, std::vector<std::string>* gaDrucker = nullptr) {
    auto w = std::make_unique<DTAFDT>(nullptr, company.ctx, messages, printers, gaDrucker);
    w->show();
    (void)QTest::qWaitForWindowExposed(w.get());
    return w;
  }
};

const char* const kFreshIni = "[ZENTOR]\r\nVersion=1.5\r\n";

const std::vector<std::string> kBelegKeys = {"Werbetext1", "Werbetext2",   "Adresse",     "Bank1",       "Bank2",
                                             "Gericht",    "Angebotstext", "Grussformel", "Unterschrift"};
const std::vector<std::string> kSonstigesKeys = {"Ziel", "Einheit", "Kundengruppe", "Jahresnummern", "BtoNto"};
// The e-invoice page writes the keys the e-invoice writers read, in the page's order.
const std::vector<std::string> kSellerKeys = {logic::sellerkey::kStreet,        logic::sellerkey::kPostcode,
                                              logic::sellerkey::kTown,          logic::sellerkey::kCountry,
                                              logic::sellerkey::kVatId,         logic::sellerkey::kTaxNumber,
                                              logic::sellerkey::kContact,       logic::sellerkey::kPhone,
                                              logic::sellerkey::kEmail,         logic::sellerkey::kIban,
                                              logic::sellerkey::kBic,           logic::sellerkey::kBank,
                                              logic::sellerkey::kAccountHolder, logic::sellerkey::kElectronicAddress,
                                              logic::sellerkey::kExemptionText};

template <class T>
T* control(QWidget& w, const char* name) {
  auto* c = w.findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(c, nullptr) << name;
  return c;
}

toolkit::SingleLineEdit* edit(QWidget& w, const char* name) { return control<toolkit::SingleLineEdit>(w, name); }

// Key by key; QTest knows only ASCII keys, so the others are sent as the text they type.
void typeKeys(QWidget* w, const QString& keys) {
  for (QChar c : keys) {
    if (c.unicode() < 0x80) {
      QTest::keyClick(w, c.toLatin1());
    } else {
      QTest::sendKeyEvent(QTest::Press, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
      QTest::sendKeyEvent(QTest::Release, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
  }
}

// Shows the page of `name`'s control and types `keys` at the end of what it holds.
void typeAtEnd(DTAFDT& w, const char* name, const QString& keys) {
  toolkit::SingleLineEdit* e = edit(w, name);
  w.TABFDT->setCurrentWidget(e->parentWidget());
  e->setFocus();
  e->end(false);
  typeKeys(e, keys);
}

void replaceText(DTAFDT& w, const char* name, const QString& keys) {
  edit(w, name)->clear();
  typeAtEnd(w, name, keys);
}

void click(QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }

std::vector<std::string> lines(const std::string& bytes) {
  std::vector<std::string> out;
  std::istringstream in(bytes);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// Every line of `before` is in `after`, unchanged and in the same order.
::testing::AssertionResult keptInOrder(const std::string& before, const std::string& after) {
  const std::vector<std::string> a = lines(after);
  size_t at = 0;
  for (const std::string& l : lines(before)) {
    while (at < a.size() && a[at] != l) ++at;
    if (at == a.size()) return ::testing::AssertionFailure() << "line lost or moved: " << l << "\nfile:\n" << after;
    ++at;
  }
  return ::testing::AssertionSuccess();
}

TEST(CompanyData, FreshCompanyShowsEmptyPagesAndSavingWritesEveryKey) {
  Company f;
  f.writeIni(kFreshIni);
  auto w = f.open();
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Lumo-Zentor: Firmendaten"));
  EXPECT_FALSE(w->windowIcon().isNull());
  ASSERT_EQ(w->TABFDT->count(), 6);
  EXPECT_EQ(w->TABFDT->tabText(0), QStringLiteral("Beleg"));
  EXPECT_EQ(w->TABFDT->tabText(1), QStringLiteral("Sonstiges"));
  EXPECT_EQ(w->TABFDT->tabText(2), QStringLiteral("E-Rechnung"));
  EXPECT_EQ(w->TABFDT->tabText(3), QStringLiteral("Steuerberater"));
  EXPECT_EQ(w->TABFDT->tabText(4), QStringLiteral("Mahnwesen"));
  EXPECT_EQ(w->TABFDT->tabText(5), QStringLiteral("E-Mail"));
  EXPECT_EQ(w->TABFDT->currentIndex(), 0);
  EXPECT_EQ(w->okButton()->text(), QStringLiteral("&Speichern"));
  EXPECT_EQ(w->cancelButton()->text(), QStringLiteral("&Abbruch"));
  // Every page empty but the dunning levels, which show what a run would use, and the mail's
  // subjects, which start with the program's own texts that the user adapts.
  for (auto* e : w->findChildren<toolkit::SingleLineEdit*>()) {
    if (e->parent() == w->tabMahnwesen) continue;
    if (e->objectName().startsWith(QStringLiteral("SLEBETREFF"))) continue;
    EXPECT_EQ(e->value(), QString()) << e->objectName().toStdString();
  }
  EXPECT_EQ(w->tabEMail->SLEBETREFF[0]->value(), QStringLiteral("Rechnung {Nummer} vom {Datum}"));
  EXPECT_EQ(w->tabEMail->RBGSICHERHEIT->value().toString(), QStringLiteral("STARTTLS"));
  EXPECT_FALSE(w->tabSonstiges->CMBKGRNR->value().isValid());
  EXPECT_TRUE(w->tabSonstiges->RDBNETTO->isChecked());
  EXPECT_FALSE(w->tabSonstiges->CHKJAHR->isChecked());
  EXPECT_TRUE(w->tabSonstiges->CHKJAHR->isEnabled());

  click(w->okButton());
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(w->result(), QDialog::Accepted);
  EXPECT_EQ(f.ini().GETSTRING("ZENTOR", "Version"), "1.5");
  EXPECT_EQ(f.ini().GETSECTION("BELEG"), kBelegKeys);
  for (const std::string& k : kBelegKeys) EXPECT_EQ(f.ini().GETSTRING("BELEG", k), "") << k;
  EXPECT_EQ(f.ini().GETSECTION("SONSTIGES"), kSonstigesKeys);
  const std::vector<std::pair<std::string, std::string>> written = {
      {"Ziel", ""}, {"Einheit", ""}, {"Kundengruppe", ""}, {"Jahresnummern", ".F."}, {"BtoNto", "N"}};
  for (const auto& [k, v] : written) EXPECT_EQ(f.ini().GETSTRING("SONSTIGES", k), v) << k;
  EXPECT_EQ(f.ini().GETSECTION(logic::kSellerSection), kSellerKeys);
  EXPECT_TRUE(f.messages.messages.empty());
}

// A file that has seen other hands: a comment, keys the window has no control for, a key spelt in
// lower case, an address with line breaks stored as the byte 0xFF.
const std::string kUsedIni =
    "[ZENTOR]\r\nVersion=1.5\r\n\r\n"
    "; Briefkopf\r\n"
    "[BELEG]\r\n"
    "Werbetext1=Alles aus einer Hand\r\n"
    "werbetext2=Seit 1987\r\n"
    "Adresse=M\xfc"
    "ller GmbH\xffHauptstr. 1\xff"
    "12345 Musterstadt\r\n"
    "Logo=firma01.jpg\r\n"
    "; Ende\r\n"
    "\r\n"
    "[SONSTIGES]\r\n"
    "Ziel=14/2/30\r\n"
    "Einheit=Stk\r\n"
    "Kundengruppe=7\r\n"
    "Jahresnummern=.T.\r\n"
    "BtoNto=B\r\n"
    "Mwst1=16\r\n";

TEST(CompanyData, ValuesComeBackAsStoredAndUnknownLinesStayUntouched) {
  Company f;
  f.addGroup(7, "Handel");
  f.writeIni(kUsedIni);
  auto w = f.open();
  const QString address = QString::fromUtf8("Müller GmbH\r\nHauptstr. 1\r\n12345 Musterstadt");
  EXPECT_EQ(w->tabBeleg->SLEADRESSE->value(), address);
  EXPECT_EQ(w->tabBeleg->SLEWERBETEXT1->value(), QStringLiteral("Alles aus einer Hand"));
  EXPECT_EQ(w->tabBeleg->SLEWERBETEXT2->value(), QStringLiteral("Seit 1987"));
  EXPECT_EQ(w->tabSonstiges->SLEZIEL->value(), QStringLiteral("14/2/30"));
  EXPECT_EQ(w->tabSonstiges->SLEEINHEIT->value(), QStringLiteral("Stk"));
  EXPECT_EQ(w->tabSonstiges->CMBKGRNR->currentText(), QStringLiteral("Handel"));
  EXPECT_TRUE(w->tabSonstiges->CHKJAHR->isChecked());
  EXPECT_TRUE(w->tabSonstiges->RDBBRUTTO->isChecked());

  click(w->okButton());
  const std::string saved = f.bytes();
  EXPECT_TRUE(keptInOrder(kUsedIni, saved));
  // The lower-case key is the control's: its line was rewritten, no second one added.
  EXPECT_EQ(f.ini().GETSECTION("BELEG"),
            (std::vector<std::string>{"Werbetext1", "werbetext2", "Adresse", "Logo", "Bank1", "Bank2", "Gericht",
                                      "Angebotstext", "Grussformel", "Unterschrift"}));
  EXPECT_EQ(f.ini().GETSECTION("SONSTIGES"),
            (std::vector<std::string>{"Ziel", "Einheit", "Kundengruppe", "Jahresnummern", "BtoNto", "Mwst1"}));

  // Edited, a value with line breaks keeps them.
  auto again = f.open();
  EXPECT_EQ(again->tabBeleg->SLEADRESSE->value(), address);
  typeAtEnd(*again, "SLEADRESSE", QStringLiteral(" (Zentrale)"));
  click(again->okButton());
  EXPECT_NE(f.bytes().find("\r\nAdresse=M\xfc"
                           "ller GmbH\xffHauptstr. 1\xff"
                           "12345 Musterstadt (Zentrale)\r\n"),
            std::string::npos)
      << f.bytes();
  EXPECT_EQ(f.ini().GETSTRING("BELEG", "Logo"), "firma01.jpg");
}

// Pasted text keeps its line breaks in the edit, Unix ones too; each is stored as one 0xFF, since
// the settings file refuses a line holding a break and the key would silently keep its old value.
TEST(CompanyData, PastedLineBreaksAreStored) {
  Company f;
  f.writeIni(std::string(kFreshIni) + "[BELEG]\r\nAdresse=alt\r\n");
  auto w = f.open();
  QApplication::clipboard()->setText(QString::fromUtf8("Müller GmbH\r\nHauptstr. 1\n12345 Musterstadt"));
  QLineEdit* address = w->tabBeleg->SLEADRESSE;
  address->setFocus();
  address->selectAll();
  QTest::keyClick(address, Qt::Key_V, Qt::ControlModifier);
  click(w->okButton());
  EXPECT_NE(f.bytes().find("\r\nAdresse=M\xfcller GmbH\xffHauptstr. 1\xff"
                           "12345 Musterstadt\r\n"),
            std::string::npos)
      << f.bytes();
  auto again = f.open();
  EXPECT_EQ(again->tabBeleg->SLEADRESSE->value(), QString::fromUtf8("Müller GmbH\r\nHauptstr. 1\r\n12345 Musterstadt"));
}

// Limits count characters as the file stores them, where a line break is one; a value longer than
// the limit (written by hand) is shown and written back whole, and can be shortened but not
// lengthened.
TEST(CompanyData, TextLimitsNeverCutAStoredValue) {
  const std::string address118 = std::string(58, 'a') + "\xff" + std::string(59, 'b') + "\xff" + "c";  // 120 stored
  const std::string unit5 =
      "St\xfc"
      "ck";
  struct Case {
    const char* name;
    const char* control;
    const char* key;
    std::string stored;  // Windows-1252
    Qt::Key press;       // pressed at the end of the value first
    const char* typed;
    std::string expected;  // Windows-1252, as written back
  };
  const Case cases[] = {
      {"address at its limit with two breaks, unchanged", "SLEADRESSE", "Adresse", address118, Qt::Key_unknown, "",
       address118},
      {"address at its limit refuses one more", "SLEADRESSE", "Adresse", address118, Qt::Key_unknown, "x", address118},
      {"address at its limit can lose a character", "SLEADRESSE", "Adresse", address118, Qt::Key_Backspace, "",
       address118.substr(0, address118.size() - 1)},
      {"unit longer than its limit, unchanged", "SLEEINHEIT", "Einheit", unit5, Qt::Key_unknown, "", unit5},
      {"unit longer than its limit refuses more", "SLEEINHEIT", "Einheit", unit5, Qt::Key_unknown, "e", unit5},
      {"short advertising line takes more", "SLEWERBETEXT1", "Werbetext1", "Neu", Qt::Key_unknown, "!", "Neu!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Company f;
    const std::string section = std::string(c.control) == "SLEEINHEIT" ? "SONSTIGES" : "BELEG";
    f.writeIni(std::string(kFreshIni) + "[" + section + "]\r\n" + c.key + "=" + c.stored + "\r\n");
    auto w = f.open();
    if (c.press != Qt::Key_unknown) {
      typeAtEnd(*w, c.control, QString());
      QTest::keyClick(edit(*w, c.control), c.press);
    }
    typeAtEnd(*w, c.control, QString::fromLatin1(c.typed));
    click(w->okButton());
    EXPECT_NE(f.bytes().find("\r\n" + std::string(c.key) + "=" + c.expected + "\r\n"), std::string::npos) << f.bytes();
  }
}

TEST(CompanyData, LeavingWithoutSavingWritesNothing) {
  const std::vector<std::pair<const char*, std::function<void(DTAFDT&)>>> ways = {
      {"Abbruch", [](DTAFDT& w) { click(w.cancelButton()); }},
      {"Esc", [](DTAFDT& w) { QTest::keyClick(w.tabBeleg->SLEBANK1, Qt::Key_Escape); }},
      {"closed", [](DTAFDT& w) { w.close(); }},
  };
  for (const auto& [name, leave] : ways) {
    SCOPED_TRACE(name);
    Company f;
    f.writeIni(kUsedIni);
    const std::string before = f.bytes();
    auto w = f.open();
    replaceText(*w, "SLEBANK1", QStringLiteral("Sparkasse"));
    replaceText(*w, "SLEZIEL", QStringLiteral("10/3/20"));
    w->tabSonstiges->RDBNETTO->click();
    leave(*w);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->result(), QDialog::Rejected);
    EXPECT_EQ(f.bytes(), before);
  }
}

// Once an order number has been issued the numbering mode may no longer change: the box is locked,
// but saving still writes what it shows.
TEST(CompanyData, NumberingSwitchLockedByAnIssuedOrderNumber) {
  struct Case {
    double aunr;
    const char* stored;  // nullptr: no key
    bool enabled;
    bool checked;
    const char* written;
  };
  const Case cases[] = {
      {0, ".T.", true, true, ".T."},
      {17, ".T.", false, true, ".T."},
      {25000003, ".F.", false, false, ".F."},
      {17, nullptr, false, false, ".F."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "AUNR " << c.aunr << ", stored " << (c.stored ? c.stored : "none"));
    Company f;
    f.setLastOrderNumber(c.aunr);
    f.writeIni(std::string(kFreshIni) +
               (c.stored ? std::string("[SONSTIGES]\r\nJahresnummern=") + c.stored + "\r\n" : ""));
    auto w = f.open();
    EXPECT_EQ(w->tabSonstiges->CHKJAHR->isEnabled(), c.enabled);
    EXPECT_EQ(w->tabSonstiges->CHKJAHR->isChecked(), c.checked);
    click(w->okButton());
    EXPECT_EQ(f.ini().GETSTRING("SONSTIGES", "Jahresnummern"), c.written);
  }
}

TEST(CompanyData, TermsAndUnitAsTyped) {
  struct Case {
    const char* control;
    const char* typed;
    const char* key;
    const char* stored;
  };
  const Case cases[] = {
      {"SLEZIEL", "14/2/30", "Ziel", "14/2/30"},     // the picture's slashes typed
      {"SLEZIEL", "14230", "Ziel", "14/2/30"},       // stepped over by themselves
      {"SLEZIEL", "7/2/30", "Ziel", "7/2/30"},       // a short group closed early
      {"SLEZIEL", "99/9/9999", "Ziel", "99/9/999"},  // nothing beyond the picture
      {"SLEEINHEIT", "Stück", "Einheit", "Stü"},
      {"SLEEINHEIT", " kg", "Einheit", "kg"},  // blanks count against the limit, then are trimmed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Company f;
    f.writeIni(kFreshIni);
    auto w = f.open();
    replaceText(*w, c.control, QString::fromUtf8(c.typed));
    click(w->okButton());
    EXPECT_EQ(f.ini().GETSTRING("SONSTIGES", c.key), c.stored);
  }
}

TEST(CompanyData, CustomerGroupsSortedByTextAndStoredByNumber) {
  struct Case {
    const char* stored;  // nullptr: no key
    const char* shown;   // "": nothing selected
    int choose;          // the line picked by the user, -1: none picked
    const char* written;
  };
  const Case cases[] = {
      {"5", "bau", -1, "5"},  {"12", "Zahnärzte", -1, "12"}, {"99", "", -1, ""},  // a group that no longer exists
      {nullptr, "", 3, "12"}, {"5", "bau", 0, "7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "none");
    Company f;
    f.addGroup(3, "Handel");
    f.addGroup(5, "bau");
    f.addGroup(7, "Ärzte");
    f.addGroup(12, "Zahnärzte");
    f.writeIni(std::string(kFreshIni) +
               (c.stored ? std::string("[SONSTIGES]\r\nKundengruppe=") + c.stored + "\r\n" : ""));
    auto w = f.open();
    toolkit::DropDownList* groups = w->tabSonstiges->CMBKGRNR;
    ASSERT_EQ(groups->count(), 4);
    const QStringList order = {QStringLiteral("Ärzte"), QStringLiteral("bau"), QStringLiteral("Handel"),
                               QStringLiteral("Zahnärzte")};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(groups->itemText(i), order[i]);
    EXPECT_EQ(groups->currentText(), QString::fromUtf8(c.shown));
    if (c.choose >= 0) {
      w->TABFDT->setCurrentWidget(w->tabSonstiges);
      groups->setFocus();
      // The keyboard way: Home goes to the first line, each Down one further.
      QTest::keyClick(groups, Qt::Key_Home);
      for (int i = 0; i < c.choose; ++i) QTest::keyClick(groups, Qt::Key_Down);
    }
    click(w->okButton());
    EXPECT_EQ(f.ini().GETSTRING("SONSTIGES", "Kundengruppe"), c.written);
  }
}

TEST(CompanyData, PriceBasisAsChosen) {
  Company f;
  f.writeIni(std::string(kFreshIni) + "[SONSTIGES]\r\nBtoNto=N\r\n");
  auto w = f.open();
  EXPECT_TRUE(w->tabSonstiges->RDBNETTO->isChecked());
  w->TABFDT->setCurrentWidget(w->tabSonstiges);
  QTest::mouseClick(w->tabSonstiges->RDBBRUTTO, Qt::LeftButton);
  click(w->okButton());
  EXPECT_EQ(f.ini().GETSTRING("SONSTIGES", "BtoNto"), "B");
}

TEST(CompanyData, OpeningRefillsThePrinterList) {
  Company f;
  f.writeIni(kFreshIni);
  os::FixedPrinterSource printers({{.name = "Laser", .isLocal = true},
                                   {.name = "\\\\srv\\Farbe", .isDefault = true},
                                   {.name = "PDF", .isLocal = true}});
  std::vector<std::string> gaDrucker = {"Alter Drucker"};
  auto w = f.open(&printers, &gaDrucker);
  EXPECT_EQ(gaDrucker, (std::vector<std::string>{"Laser", "\\\\srv\\Farbe", "PDF"}));
  // Without a printer source the list stays as it was.
  auto without = f.open(nullptr, &gaDrucker);
  EXPECT_EQ(gaDrucker.size(), 3u);
}

TEST(CompanyData, OpensModalAndSaves) {
  Company f;
  f.writeIni(kFreshIni);
  QWidget owner;
  owner.show();
  bool seenModal = false;
  QTimer::singleShot(0, [&] {
    auto* w = qobject_cast<DTAFDT*>(QApplication::activeModalWidget());
    ASSERT_NE(w, nullptr);
    seenModal = w->isModal() && w->parentWidget() == &owner;
    replaceText(*w, "SLEWERBETEXT1", QStringLiteral("Qualität seit 1987"));
    click(w->okButton());
  });
  openCompanyData(&owner, f.company.ctx, f.messages, nullptr, nullptr);
  EXPECT_TRUE(seenModal);
  EXPECT_EQ(f.ini().GETSTRING("BELEG", "Werbetext1"), "Qualität seit 1987");
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// The texts are long lines: the edits show a good part of them, the window still fits a
// 1280 x 1024 screen and no label is cut.
// What the e-invoice writers read back is what the page showed and the user typed: the page is
// the editor of the seller's section.
TEST(CompanyData, ERechnungPageEditsTheSellerData) {
  Company f;
  f.writeIni(kFreshIni);
  logic::SellerData stored;
  stored.street = "Hauptplatz 4";
  stored.postcode = "4020";
  stored.town = "Linz";
  stored.country = "AT";
  stored.vatId = "ATU87654321";
  stored.iban = "AT611904300234573201";
  stored.accountHolder = "Tischlerei Gruber & Söhne";
  stored.exemptionText = "Umsatzsteuerfrei aufgrund der Kleinunternehmerregelung";
  logic::writeSeller(f.ini(), stored);

  auto w = f.open();
  TABER* page = w->tabERechnung;
  EXPECT_EQ(page->SLESTRASSE->value(), QStringLiteral("Hauptplatz 4"));
  EXPECT_EQ(page->SLEIBAN->value(), QStringLiteral("AT611904300234573201"));
  EXPECT_EQ(page->SLEKONTOINHABER->value(), QString::fromUtf8("Tischlerei Gruber & Söhne"));
  EXPECT_EQ(page->SLEBEFREIUNG->value(), QString::fromUtf8(stored.exemptionText.c_str()));

  replaceText(*w, "SLELAND", QStringLiteral("de"));  // typed in lower case, stored as the code
  replaceText(*w, "SLEIBAN", QStringLiteral("DE89 3704 0044 0532 0130 00"));
  replaceText(*w, "SLEBIC", QStringLiteral("COBADEFFXXX"));
  replaceText(*w, "SLEEADRESSE", QStringLiteral("rechnung@gruber.example"));
  replaceText(*w, "SLEORT", QString());
  click(w->okButton());
  EXPECT_TRUE(f.messages.messages.empty());
  EXPECT_EQ(w->result(), QDialog::Accepted);

  const logic::SellerData back = logic::readSeller(f.ini());
  EXPECT_EQ(back.country, "DE");
  EXPECT_EQ(back.iban, "DE89370400440532013000");
  EXPECT_EQ(back.bic, "COBADEFFXXX");
  EXPECT_EQ(back.electronicAddress, "rechnung@gruber.example");
  EXPECT_EQ(back.town, "");  // a cleared field stays cleared
  EXPECT_EQ(back.street, "Hauptplatz 4");
  EXPECT_EQ(back.accountHolder, "Tischlerei Gruber & Söhne");
  EXPECT_EQ(back.exemptionText, stored.exemptionText);
}

// A mistyped IBAN is refused with a message that says where; nothing of the window is saved until
// it is right or empty.
TEST(CompanyData, InvalidIbanIsNamedAndNothingSaved) {
  struct Case {
    const char* iban;
    bool accepted;
  };
  for (const Case& k :
       {Case{"DE89 3704 0044 0532 0130 01", false}, Case{"DE89", false}, Case{"3704 0044 0532 0130 00", false},
        Case{"AT61 1904 3002 3457 3201", true}, Case{"", true}}) {
    SCOPED_TRACE(k.iban);
    Company f;
    f.writeIni(kFreshIni);
    auto w = f.open();
    typeAtEnd(*w, "SLEWERBETEXT1", QStringLiteral("Gruber"));
    replaceText(*w, "SLEIBAN", QString::fromLatin1(k.iban));
    w->TABFDT->setCurrentIndex(0);
    click(w->okButton());
    if (k.accepted) {
      EXPECT_TRUE(f.messages.messages.empty());
      EXPECT_EQ(f.ini().GETSTRING("BELEG", "Werbetext1"), "Gruber");
      continue;
    }
    ASSERT_EQ(f.messages.texts(),
              std::vector<std::string>{"Die IBAN \"" + std::string(k.iban) +
                                       "\" ist ungültig: Ländercode, Länge oder Prüfziffer stimmen nicht.\n"
                                       "Bitte korrigieren Sie die IBAN auf der Seite E-Rechnung oder lassen Sie das "
                                       "Feld leer."});
    EXPECT_EQ(f.messages.messages[0].kind, base::MessageKind::kError);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->TABFDT->currentWidget(), w->tabERechnung);
    EXPECT_EQ(f.ini().GETSECTION("BELEG"), std::vector<std::string>{});
    EXPECT_EQ(f.ini().GETSECTION(logic::kSellerSection), std::vector<std::string>{});
  }
}

// A BIC, VAT id or country the e-invoice rules refuse is named on the page "E-Rechnung" and nothing
// is saved; the right forms are taken.
TEST(CompanyData, CodesTheEInvoiceRulesRefuseAreNamedAndNothingSaved) {
  struct Case {
    const char* field;
    const char* value;
    const char* message;  // nullptr: accepted
  };
  const Case cases[] = {
      {"SLEBIC", "RZOO",
       "Die BIC \"RZOO\" ist ungültig: sie hat 8 oder 11 Zeichen, zuerst vier Buchstaben für die Bank und zwei "
       "für das Land (z. B. COBADEFFXXX).\nBitte korrigieren Sie die BIC auf der Seite E-Rechnung oder lassen Sie "
       "das Feld leer."},
      {"SLEBIC", "RZOOAT2L560", nullptr},
      {"SLEUSTIDNR", "12345678", "Die USt-IdNr. \"12345678\" beginnt nicht mit einem Ländercode (z. B. DE123456789)."},
      {"SLEUSTIDNR", "ATU12345678", nullptr},
      {"SLELAND", "XX", "Das Land \"XX\" ist kein ISO-Ländercode (ISO 3166-1), z. B. DE oder AT."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.field) + " " + k.value);
    Company f;
    f.writeIni(kFreshIni);
    auto w = f.open();
    typeAtEnd(*w, "SLEWERBETEXT1", QStringLiteral("Gruber"));
    replaceText(*w, k.field, QString::fromLatin1(k.value));
    w->TABFDT->setCurrentIndex(0);
    click(w->okButton());
    if (!k.message) {
      EXPECT_TRUE(f.messages.messages.empty());
      EXPECT_EQ(f.ini().GETSTRING("BELEG", "Werbetext1"), "Gruber");
      continue;
    }
    ASSERT_EQ(f.messages.texts(), std::vector<std::string>{k.message});
    EXPECT_EQ(w->TABFDT->currentWidget(), w->tabERechnung);
    EXPECT_EQ(f.ini().GETSECTION("BELEG"), std::vector<std::string>{});
  }
}

// A settings file that cannot be written (here a folder has taken its name) is never taken for
// saved: the window says so and stays open with every entry, and a later save stores them.
TEST(CompanyData, ASettingsFileThatCannotBeWrittenIsReportedAndTheEntriesStay) {
  Company f;
  f.writeIni(kFreshIni);
  auto w = f.open();
  typeAtEnd(*w, "SLEWERBETEXT1", QStringLiteral("Gruber"));
  std::filesystem::remove(f.path());
  std::filesystem::create_directory(f.path());
  click(w->okButton());
  ASSERT_EQ(f.messages.texts(),
            std::vector<std::string>{"Die Firmendaten können nicht gespeichert werden: die Datei " + f.path() +
                                     " lässt sich nicht schreiben.\nIhre Eingaben bleiben im Fenster. Bitte prüfen "
                                     "Sie, ob die Datei schreibgeschützt oder das Laufwerk erreichbar ist, und "
                                     "speichern Sie dann erneut."});
  EXPECT_EQ(f.messages.messages[0].kind, base::MessageKind::kError);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(edit(*w, "SLEWERBETEXT1")->value(), QStringLiteral("Gruber"));

  std::filesystem::remove(f.path());
  f.writeIni(kFreshIni);
  f.messages.messages.clear();
  click(w->okButton());
  EXPECT_TRUE(f.messages.messages.empty());
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(f.ini().GETSTRING("BELEG", "Werbetext1"), "Gruber");
}

// The page "Mahnwesen": the defaults a run dunns with are shown and saved; a value the run could
// not read is refused with the run's own sentence and nothing is saved.
TEST(CompanyData, MahnwesenPageShowsDefaultsAndRefusesWhatARunCannotRead) {
  Company f;
  f.writeIni(kFreshIni);
  {
    auto w = f.open();
    TABMW* page = w->tabMahnwesen;
    ASSERT_EQ(page->levels.size(), 3u);
    EXPECT_EQ(page->levels[0].title->value(), QStringLiteral("Zahlungserinnerung"));
    EXPECT_EQ(page->levels[2].title->value(), QStringLiteral("2. Mahnung"));
    EXPECT_EQ(page->levels[1].fee->value(), QStringLiteral("5,00"));
    EXPECT_EQ(page->SLEZINSPUNKTE->value(), QStringLiteral("9,00"));
    page->levels[1].fee->setValue(QStringLiteral("7,5x"));
    w->TABFDT->setCurrentIndex(0);
    click(w->okButton());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->TABFDT->currentWidget(), page);
    EXPECT_EQ(f.messages.texts(),
              std::vector<std::string>{"Die Mahngebühr der Stufe 2 ist ungültig: \"7,5x\" (Firmendaten, Seite "
                                       "Mahnwesen)."});
    EXPECT_EQ(f.ini().GETSECTION(logic::kDunningSection), std::vector<std::string>{});
    page->levels[1].fee->setValue(QStringLiteral("7,50"));
    page->SLEBASISZINS->setValue(QStringLiteral("-0,88"));
    page->levels[0].text->setValue(QStringLiteral("Bitte zahlen Sie."));
    click(w->okButton());
    EXPECT_FALSE(w->isVisible());
  }
  auto settings = logic::readDunningSettings(f.ini());
  ASSERT_TRUE(settings.ok()) << settings.status().toString();
  EXPECT_EQ(settings.value().levels[1].feeCents, 750);
  EXPECT_EQ(settings.value().baseRateHundredths, -88);
  EXPECT_EQ(settings.value().levels[0].text, "Bitte zahlen Sie.");
  EXPECT_EQ(settings.value().levels[2].title, "2. Mahnung");
  auto again = f.open();
  EXPECT_EQ(again->tabMahnwesen->levels[1].fee->value(), QStringLiteral("7,50"));
}

// The page "Steuerberater": one row per VAT rate with the rate's account proposed, every value
// typed checked on saving as the transfer checks it, and what was saved read back.
TEST(CompanyData, SteuerberaterPageChecksAndStoresTheAdvisersValues) {
  const auto withRates = [](Company& f) {
    f.writeIni(kFreshIni);
    data::DBMWS mws(f.company.ctx.env);
    addRecord(mws.table(), {{"MWST", 7}, {"FIBU", 0}});
    addRecord(mws.table(), {{"MWST", 19}, {"FIBU", 8400}});
  };
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> typed;
    const char* message;
    const char* focus;
  };
  const Case refused[] = {
      {"consultant too small",
       {{"SLEBERATERNR", "1000"}},
       "Die Beraternummer ist ungültig: erlaubt sind 1001 bis 9999999.",
       "SLEBERATERNR"},
      {"client with a letter",
       {{"SLEMANDANTNR", "12a"}},
       "Die Mandantennummer ist ungültig: erlaubt sind 1 bis 99999.",
       "SLEMANDANTNR"},
      {"account length 9",
       {{"SLEKONTENLAENGE", "9"}},
       "Die Sachkontenlänge ist ungültig: erlaubt sind 4 bis 8 Stellen.",
       "SLEKONTENLAENGE"},
      {"29 February",
       {{"SLEWJBEGINN", "2902"}},
       "Der Beginn des Wirtschaftsjahres ist ungültig: bitte Tag und Monat als TT.MM eingeben, zum Beispiel 01.01 "
       "(nicht den 29.02).",
       "SLEWJBEGINN"},
      {"tax key on the automatic 8400",
       {{"SLEBU19", "3"}},
       "Der BU-Schlüssel für 19 % MwSt ist ungültig: höchstens vier Ziffern, und keiner auf einem Automatikkonto des "
       "Kontenrahmens.",
       "SLEBU19"},
      {"account longer than the length",
       {{"SLEKONTENLAENGE", "4"}, {"SLEERLOES7", "82000"}},
       "Das Erlöskonto für 7 % MwSt ist ungültig: nur Ziffern, höchstens so viele wie die Sachkontenlänge, und nicht "
       "0.",
       "SLEERLOES7"},
  };
  for (const Case& k : refused) {
    SCOPED_TRACE(k.what);
    Company f;
    withRates(f);
    auto w = f.open();
    for (const auto& [name, text] : k.typed) replaceText(*w, name, QString::fromUtf8(text));
    w->TABFDT->setCurrentIndex(0);
    click(w->okButton());
    ASSERT_EQ(f.messages.texts(), std::vector<std::string>{k.message});
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->TABFDT->currentWidget(), w->tabSteuerberater);
    EXPECT_EQ(QApplication::focusWidget(), edit(*w, k.focus));
    EXPECT_EQ(f.ini().GETSECTION(logic::kTaxAdviserSection), std::vector<std::string>{});
  }

  Company f;
  withRates(f);
  auto w = f.open();
  TABSB* page = w->tabSteuerberater;
  ASSERT_EQ(page->rates.size(), 2u);
  EXPECT_EQ(page->rates[0].rate, 7);
  EXPECT_EQ(edit(*w, "SLEERLOES19")->value(), QStringLiteral("8400"));  // the rate's own account
  EXPECT_EQ(edit(*w, "SLEERLOES7")->value(), QString());
  EXPECT_EQ(edit(*w, "SLESTEUERCODE7")->value(), QStringLiteral("1"));
  EXPECT_EQ(page->RBGFORMAT->value().toString(), QStringLiteral("Standard"));
  for (const auto& [name, text] : std::vector<std::pair<const char*, const char*>>{{"SLEBERATERNR", "29098"},
                                                                                   {"SLEMANDANTNR", "55003"},
                                                                                   {"SLEKONTENLAENGE", "4"},
                                                                                   {"SLEWJBEGINN", "0107"},
                                                                                   {"SLEDIKTAT", "EW"},
                                                                                   {"SLEERLOES7", "8200"},
                                                                                   {"SLEBU7", "2"}}) {
    replaceText(*w, name, QString::fromLatin1(text));
  }
  // Clicked on the round button itself: a button is as wide as its group's title, and a click right
  // of its text is no click on it.
  for (const char* name : {"RDBFORMATDATEV", "RDBSKR04"}) {
    auto* b = control<QRadioButton>(*w, name);
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2));
  }
  click(w->okButton());
  EXPECT_TRUE(f.messages.messages.empty()) << f.messages.texts().front();
  EXPECT_EQ(w->result(), QDialog::Accepted);
  const logic::TaxAdviserSettings s = logic::readTaxAdviser(f.ini(), {7, 19});
  EXPECT_EQ(s.format, "DATEV");
  EXPECT_EQ(s.consultant, "29098");
  EXPECT_EQ(s.client, "55003");
  EXPECT_EQ(s.chart, "SKR04");
  EXPECT_EQ(s.accountLength, "4");
  EXPECT_EQ(s.fiscalYearStart, "01.07");
  EXPECT_EQ(s.initials, "EW");
  EXPECT_EQ(s.bmdVatSign, "-");
  EXPECT_EQ(s.rates.at(7).revenueAccount, "8200");
  EXPECT_EQ(s.rates.at(7).taxKey, "2");
  EXPECT_EQ(s.rates.at(19).revenueAccount, "8400");
  EXPECT_EQ(s.rates.at(19).taxCode, "1");
  EXPECT_FALSE(logic::checkTaxAdviser(s, logic::FibuFormat::kDatev).has_value());

  // Opened again, the page shows what was saved.
  auto again = f.open();
  EXPECT_EQ(edit(*again, "SLEBERATERNR")->value(), QStringLiteral("29098"));
  EXPECT_EQ(edit(*again, "SLEWJBEGINN")->value(), QStringLiteral("01.07"));
  EXPECT_EQ(again->tabSteuerberater->RBGSKR->value().toString(), QStringLiteral("SKR04"));
  EXPECT_EQ(again->tabSteuerberater->RBGFORMAT->value().toString(), QStringLiteral("DATEV"));
}

TEST(CompanyData, LayoutFitsAndShowsLabelsWhole) {
  Company f;
  f.writeIni(kFreshIni);
  f.addGroup(1, "Großhandel Süd-West");
  auto w = f.open();
  const QSize size = w->size();
  EXPECT_LE(size.width(), 1280);
  EXPECT_LE(size.height(), 1024 - 60);  // room for the frame and a task bar
  const int charWidth = toolkit::averageCharWidth(w->tabBeleg->SLEADRESSE->fontMetrics());
  for (int page = 0; page < w->TABFDT->count(); ++page) {
    w->TABFDT->setCurrentIndex(page);
    QCoreApplication::processEvents();
    for (QLabel* l : w->TABFDT->widget(page)->findChildren<QLabel*>()) {
      EXPECT_GE(l->width(), l->sizeHint().width()) << l->text().toStdString();
    }
  }
  for (auto* e : {w->tabBeleg->SLEWERBETEXT1, w->tabBeleg->SLEGERICHT, w->tabBeleg->SLEUNTERSCHRIFT}) {
    EXPECT_GE(e->width(), 60 * charWidth) << e->objectName().toStdString();
  }
  const QSize check = w->tabSonstiges->CHKJAHR->size();
  EXPECT_GE(check.width(), w->tabSonstiges->CHKJAHR->sizeHint().width());
  EXPECT_GE(w->tabSonstiges->CMBKGRNR->width(), w->tabSonstiges->CMBKGRNR->sizeHint().width());
}

// Page "E-Mail": the settings land in [E-MAIL] as the mail reads them, line breaks and all; the
// password goes to the user's own folder and never into the file; "Test senden" sends to the sender.
TEST(CompanyData, TheMailPageStoresTheSettingsAndKeepsThePasswordOutOfTheFile) {
  testkit::ScratchDir config;
  setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
  setenv("ZENTOR_SECRETS", "file", 1);  // not into the keyring of whoever runs the tests
  Company f;
  f.writeIni(kFreshIni);
  auto w = f.open();
  TABEM* p = w->tabEMail;
  p->SLESERVER->setValue(QStringLiteral("smtp.example.de"));
  p->SLEPORT->setValue(QStringLiteral("465"));
  p->RBGSICHERHEIT->setValue(QStringLiteral("SSL/TLS"));
  p->SLEBENUTZER->setValue(QStringLiteral("buchhaltung@example.de"));
  p->SLEKENNWORT->setText(QStringLiteral("Geheim 4711"));
  p->SLEABSENDER->setValue(QStringLiteral("buchhaltung@example.de"));
  p->SLEABSENDERNAME->setValue(QStringLiteral("Müller & Söhne"));
  p->MLESIGNATUR->setValue(QStringLiteral("Eva Müller\nBuchhaltung"));
  p->MLETEXT[1]->setValue(QStringLiteral("{Anrede}\n\nanbei die Gutschrift {Nummer}.\n"));

  // The window owns each transport it asks for; this one hands the send to the test's recorder.
  struct Forward : mail::MailTransport {
    explicit Forward(mail::MailTransport& to) : to_(to) {}
    mail::SendOutcome send(const mail::SmtpServer& s, const mail::Envelope& e, std::string_view m,
                           const mail::SendProgress& p) override {
      return to_.send(s, e, m, p);
    }
    mail::MailTransport& to_;
  };
  mail::RecordingTransport recording;
  w->newMailTransport = [&recording] { return std::make_unique<Forward>(recording); };
  EXPECT_EQ(w->PSHTESTCLICK(), "");
  ASSERT_EQ(recording.sent.size(), 1u);
  EXPECT_EQ(recording.sent[0].server.password, "Geheim 4711");
  EXPECT_EQ(recording.sent[0].server.security, mail::Security::kTls);
  EXPECT_EQ(recording.sent[0].envelope.recipients, std::vector<std::string>{"buchhaltung@example.de"});

  click(w->okButton());
  ASSERT_EQ(w->result(), QDialog::Accepted);
  const exports::MailSettings s = exports::readMailSettings(f.ini());
  EXPECT_EQ(s.server.host, "smtp.example.de");
  EXPECT_EQ(s.server.port, 465);
  EXPECT_EQ(s.server.security, mail::Security::kTls);
  EXPECT_EQ(s.senderName, "Müller & Söhne");
  EXPECT_EQ(s.signature, "Eva Müller\nBuchhaltung");
  EXPECT_EQ(s.templateFor("G").text, "{Anrede}\n\nanbei die Gutschrift {Nummer}.\n");
  EXPECT_EQ(s.templateFor("R").subject, "Rechnung {Nummer} vom {Datum}");
  EXPECT_EQ(testkit::readFile(f.ini().FULLPATH()).find("Geheim"), std::string::npos);
  EXPECT_EQ(exports::mailPassword(f.company.ctx.env.dataDir, s).value(), "Geheim 4711");
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("ZENTOR_SECRETS");
}

}  // namespace
}  // namespace zentor::ui::masterdata
