// The customer window through its controls: the save checks and the address notice, the defaults
// of a new customer and what a save stores, the surname search, the town taken from the postal
// code, deletion refused for customers with sales, the number range, recycled records, a disk
// that refuses the write, and two stations editing one customer.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <functional>
#include <tuple>

#include "data/tables.h"
#include "dbf/expr.h"
#include "logic/einvoice_data.h"
#include "logic/rules.h"
#include "support/window_fixture.h"
#include "testkit/faultfs.h"
#include "testkit/rival.h"
#include "ui/masterdata/dta_knd.h"

namespace zentor::ui::masterdata {
namespace {

using logic::testing::addRecord;
using testing::focusName;
using testing::liveRecords;
using testing::press;
using testing::typeInto;
using testing::typeKeys;
using testing::WindowFixture;
using Fields = std::vector<std::pair<std::string, dbf::Value>>;

// The information text a save shows when street, town or postal code is missing; the address test
// compares it whole against the recorded message.
const char kNotice[] = "Haben Sie ev. Strasse, Land, Plz oder Ort vergessen?";

// Appends one record per code to the company's country table, filling only LAND; the window's
// country check looks codes up in this table.
void addCountries(WindowFixture& f, std::initializer_list<const char*> codes) {
  data::DBLND lnd(f.company.ctx.env);
  for (const char* c : codes) addRecord(lnd.table(), {{"LAND", c}});
}

// Appends one group per pair in the order given, so a test can pass them unsorted and check that
// the window's drop-down sorts them itself.
void addGroups(WindowFixture& f, std::initializer_list<std::pair<int, const char*>> groups) {
  data::DBKGR kgr(f.company.ctx.env);
  for (auto [nr, txt] : groups) addRecord(kgr.table(), {{"KGRNR", nr}, {"TXT", txt}});
}

// Appends one customer record with exactly the given fields; a field left out keeps the value a
// fresh record has, which the tests rely on for blank PLZ, ORT or UMSBTO.
void addCustomer(WindowFixture& f, const Fields& fields) {
  data::DBKND knd(f.company.ctx.env);
  addRecord(knd.table(), fields);
}

// Writes the default customer group and payment terms into the SONSTIGES section of the company
// settings, where a new customer takes them from. A group number with no record, such as "9",
// leaves the group drop-down without a selection.
void setDefaults(WindowFixture& f, const char* group, const char* terms) {
  f.company.ini->WRITESTRING("SONSTIGES", "Kundengruppe", group);
  f.company.ini->WRITESTRING("SONSTIGES", "Ziel", terms);
}

// A company with the country "A" and the groups 1 and 2, group 1 the default.
void prepareCompany(WindowFixture& f) {
  // "D" is there so a test can type a country other than the one a new customer starts with.
  addCountries(f, {"A", "D"});
  addGroups(f, {{1, "Handel"}, {2, "Privat"}});
  // Group "1" exists, so a new customer has a group selected from the start; "14/2/30" fits the
  // ZIEL picture 99/9/999.
  setDefaults(f, "1", "14/2/30");
}

// A new customer that passes every check and needs no notice.
void typeCompleteCustomer(DTAKND& w) {
  // These four fields cover both the surname check and every input the address notice looks at.
  // Together with the group and countries from prepareCompany, a save from here goes through
  // without any message.
  typeInto(w.ZUNAME, "Huber");
  typeInto(w.STRASSE, "Ringstrasse 1");
  typeInto(w.PLZ, "1010");
  typeInto(w.ORT, "Wien");
}

// The stored customer with number `kndnr`, read through a fresh table object; at end of file
// when there is none.
struct StoredCustomer {
  // Selects the KNDNR index and seeks the number as dbaseStr renders it at width 5, the width that
  // holds every number up to 99999. The table object is a member, so it is opened before the
  // constructor body seeks on it.
  StoredCustomer(const logic::Context& ctx, int kndnr) : knd(ctx.env) {
    knd->selectTag("KNDNR");
    knd->seek(dbf::dbaseStr(kndnr, 5), false);
  }
  // dBase character fields come back padded with blanks to their width, so "Huber" in a 25-wide
  // field reads as "Huber" and 20 blanks; only trailing blanks are removed.
  std::string text(const char* field) const {
    std::string s = knd->getString(field);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  data::DBKND knd;
};

// Fixes how the form is built: every single-line edit by object name with its id, length limit and
// picture mask, the other controls by id only, the shared address row and the list's column
// captions.
TEST(CustomerWindow, ControlsWithTheirIdsLimitsAndPictures) {
  WindowFixture f;
  auto w = f.open<DTAKND>();
  EXPECT_EQ(w->windowTitle(), "Lumo-Zentor: Kunden");
  struct Row {
    const char* name;
    int id;
    int limit;
    const char* picture;
  };
  const Row edits[] = {{"SLESUCHE", 102, 20, ""},    {"ANREDE", 104, 25, ""},
                       {"TITEL", 106, 10, ""},       {"ZUNAME", 108, 25, ""},
                       {"VORNAME", 110, 25, ""},     {"ZUSATZ", 112, 25, ""},
                       {"STRASSE", 114, 25, ""},     {"LAND", 116, 3, "!!!"},
                       {"PLZ", 117, 5, "99999"},     {"ORT", 118, 20, ""},
                       {"TEL_BUERO", 122, 15, ""},   {"TEL_PRIVAT", 124, 15, ""},
                       {"FAX", 126, 15, ""},         {"RABATT", 128, 2, "99"},
                       {"ZIEL", 130, 6, "99/9/999"}, {"UIDNR", 132, 12, "!!!!!!!!!!!!"}};
  // SCOPED_TRACE names the row in any failure. The ASSERT ends the test at the first missing
  // control instead of going on with a null pointer.
  for (const Row& r : edits) {
    SCOPED_TRACE(r.name);
    auto* e = w->findChild<toolkit::SingleLineEdit*>(QString::fromLatin1(r.name));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->property("id").toInt(), r.id);
    EXPECT_EQ(e->textLimit(), r.limit);
    // An empty mask leaves the text free. In the masks "9" positions take digits and "!" positions
    // turn letters into capitals, which the save test shows with "d" stored as "D".
    EXPECT_EQ(e->picture().mask(), QString::fromLatin1(r.picture));
  }
  const std::pair<const char*, int> others[] = {
      {"DLVKND", 100},    {"KGRNR", 120}, {"GEBURT", 134}, {"KNDNR", 136},  {"BEMERK", 137}, {"PSHOK", 138},
      {"PSHCANCEL", 139}, {"FIBU", 142},  {"UMSBTO", 144}, {"ANLDAT", 146}, {"LBWDAT", 148}, {"PSHUMSATZ", 149}};
  // These controls are looked up as plain QWidget because only their id is checked; the name goes
  // into each failure message since there is no trace here.
  for (auto [name, id] : others) {
    auto* c = w->findChild<QWidget*>(QString::fromLatin1(name));
    ASSERT_NE(c, nullptr) << name;
    EXPECT_EQ(c->property("id").toInt(), id) << name;
  }
  EXPECT_EQ(w->BEMERK->textLimit(), 120);
  // zeroBlank makes a zero value show as an empty field; the recycled-record test relies on this
  // when it expects FIBU to show nothing.
  EXPECT_TRUE(w->FIBU->picture().zeroBlank());
  EXPECT_TRUE(w->UMSBTO->picture().zeroBlank());
  EXPECT_EQ(w->pshUmsatz->text(), "Umsätze...");
  // Country, postal code and town share the one labelled row.
  QLabel* rowLabel = nullptr;
  // The label is found by its text; if several matched, the last one found would be kept.
  for (QLabel* l : w->findChildren<QLabel*>()) {
    if (l->text() == "Land/Plz/Ort:") rowLabel = l;
  }
  ASSERT_NE(rowLabel, nullptr);
  // The buddy is LAND, so the label's shortcut lands on the first field of the row. The y and x
  // checks then require the three fields to sit on one line in the order country, postal code,
  // town.
  EXPECT_EQ(rowLabel->buddy(), w->LAND);
  EXPECT_EQ(w->PLZ->y(), w->LAND->y());
  EXPECT_EQ(w->ORT->y(), w->LAND->y());
  EXPECT_LT(w->LAND->x(), w->PLZ->x());
  EXPECT_LT(w->PLZ->x(), w->ORT->x());
  const char* captions[] = {"Zuname *", "Vorname", "Strasse", "Plz", "Ort"};
  // The column count is asserted first so headerData is never asked for a column that is not
  // there.
  ASSERT_EQ(w->list()->model()->columnCount(), 5);
  for (int c = 0; c < 5; ++c) EXPECT_EQ(w->list()->model()->headerData(c, Qt::Horizontal).toString(), captions[c]);
}

// One case of the save checks: the default group to write before opening, what to type after New,
// and the single error and focus expected.
struct CheckCase {
  const char* name;
  const char* defaultGroup;  // "9": a group that does not exist, so none is selected
  std::function<void(DTAKND&)> fill;
  const char* message;
  const char* focus;
};

// The cases show the order of the checks. With everything wrong, only the surname error comes.
// With a surname but no group, the group error comes before the country one. An empty country code
// fails the same way as an unknown one.
TEST(CustomerWindow, SaveChecksInTheirOrderWithMessageAndFocus) {
  const CheckCase cases[] = {
      {"nothing right", "9", [](DTAKND& w) { typeInto(w.LAND, "XY"); }, "Der Zuname muß eingegeben werden", "ZUNAME"},
      {"blank surname", "1", [](DTAKND& w) { typeInto(w.ZUNAME, "   "); }, "Der Zuname muß eingegeben werden",
       "ZUNAME"},
      {"no group, unknown country", "9",
       [](DTAKND& w) {
         typeInto(w.ZUNAME, "Huber");
         typeInto(w.LAND, "XY");
       },
       "Die Kundengruppe muß ausgewählt werden", "KGRNR"},
      {"unknown country", "1",
       [](DTAKND& w) {
         typeInto(w.ZUNAME, "Huber");
         typeInto(w.LAND, "XY");
       },
       "Das Länderkürzel ist nicht angelegt", "LAND"},
      {"no country", "1",
       [](DTAKND& w) {
         typeInto(w.ZUNAME, "Huber");
         typeInto(w.LAND, "");
       },
       "Das Länderkürzel ist nicht angelegt", "LAND"},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    WindowFixture f;
    prepareCompany(f);
    // Overwrites the group from prepareCompany, so "9" leaves no group selected. The terms are
    // written empty.
    setDefaults(f, c.defaultGroup, "");
    auto w = f.open<DTAKND>();
    w->PSHNEW();
    c.fill(*w);
    // Return goes to whichever widget has the focus, as a keypress at the desk would. Each case
    // then expects one error without owner, the focus on the failing control, nRecNo still -1 (new
    // entry) and no record written.
    press(w->focusWidget(), Qt::Key_Return);
    ASSERT_EQ(f.messages.messages.size(), 1u);
    EXPECT_EQ(f.messages.messages[0].text, c.message);
    EXPECT_EQ(f.messages.messages[0].kind, base::MessageKind::kError);
    EXPECT_EQ(f.messages.messages[0].owner, nullptr);
    EXPECT_EQ(focusName(*w), c.focus);
    EXPECT_EQ(w->nRecNo, -1);
    EXPECT_EQ(liveRecords<data::DBKND>(f.company.ctx), 0);
  }
}

// The notice only informs. In every case the save goes through: nRecNo is back at 0 and the fields
// are stored as typed. A postal code "0000" is stored as well, yet it counts as missing for the
// notice.
TEST(CustomerWindow, AnIncompleteAddressIsNotedAndStillSaved) {
  struct Case {
    const char* name;
    const char* street;
    const char* plz;
    const char* town;
    bool notice;
  };
  const Case cases[] = {
      {"complete", "Ring 1", "1010", "Wien", false},  {"no street", "", "1010", "Wien", true},
      {"no town", "Ring 1", "1010", "", true},        {"postal code 0000", "Ring 1", "0000", "Wien", true},
      {"no postal code", "Ring 1", "", "Wien", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowFixture f;
    prepareCompany(f);
    auto w = f.open<DTAKND>();
    w->PSHNEW();
    typeInto(w->ZUNAME, "Huber");
    typeInto(w->STRASSE, c.street);
    typeInto(w->PLZ, c.plz);
    typeInto(w->ORT, c.town);
    // Return from ORT, the last address field typed. The notice, when it comes, is the only
    // message.
    press(w->ORT, Qt::Key_Return);
    if (c.notice) {
      ASSERT_EQ(f.messages.messages.size(), 1u);
      EXPECT_EQ(f.messages.messages[0].kind, base::MessageKind::kInformation);
      EXPECT_EQ(f.messages.messages[0].title, "Kundenstammdaten");
      EXPECT_EQ(f.messages.messages[0].text, kNotice);
    } else {
      EXPECT_TRUE(f.messages.messages.empty());
    }
    EXPECT_EQ(w->nRecNo, 0);
    ASSERT_EQ(liveRecords<data::DBKND>(f.company.ctx), 1);
    // The company had no customers before, so the saved one gets number 1.
    StoredCustomer stored(f.company.ctx, 1);
    EXPECT_EQ(stored.text("STRASSE"), c.street);
    EXPECT_EQ(stored.text("PLZ"), c.plz);
    EXPECT_EQ(stored.text("ORT"), c.town);
  }
}

TEST(CustomerWindow, ANewCustomerStartsWithTheDefaultsAndStoresEveryInput) {
  WindowFixture f;
  addCountries(f, {"A", "D"});
  addGroups(f, {{3, "Wiederverkäufer"}, {2, "Privat"}, {1, "Handel"}, {4, "Ärzte"}});
  setDefaults(f, "2", "7/2/30");
  // The window opens on this customer. Its account 20005 shows below that FIBU keeps the current
  // customer's value during New. Number 41 is the highest, so the new customer is expected to get
  // 42.
  addCustomer(f, {{"KNDNR", 41}, {"KGRNR", 1}, {"ZUNAME", "Alt"}, {"LAND", "A"}, {"FIBU", 20005}, {"UMSBTO", 10.5}});
  auto w = f.open<DTAKND>();
  // The groups as German readers look them up ("Ä" with "A"), whatever the desktop's language.
  ASSERT_EQ(w->KGRNR->count(), 4);
  EXPECT_EQ(w->KGRNR->itemText(0), "Ärzte");
  EXPECT_EQ(w->KGRNR->itemText(1), "Handel");
  EXPECT_EQ(w->KGRNR->itemText(2), "Privat");
  EXPECT_EQ(w->KGRNR->itemText(3), "Wiederverkäufer");

  // New through the shell command, not PSHNEW, so the command wiring is covered too. The default
  // group "2" is expected to select "Privat" by its number, and the terms come from the settings.
  w->command(ui::shell::kCmdNew)->trigger();
  EXPECT_EQ(focusName(*w), "ANREDE");
  EXPECT_EQ(w->LAND->value(), "A");
  EXPECT_EQ(w->KGRNR->currentText(), "Privat");
  EXPECT_EQ(w->ZIEL->value(), "7/2/30");
  for (QLineEdit* e :
       std::initializer_list<QLineEdit*>{w->ZUNAME, w->RABATT, w->GEBURT, w->KNDNR, w->UMSBTO, w->ANLDAT, w->LBWDAT}) {
    EXPECT_TRUE(e->text().trimmed().isEmpty()) << e->objectName().toStdString();
  }
  // The account number keeps showing the current customer's.
  EXPECT_TRUE(w->isLinked(w->FIBU));
  EXPECT_EQ(w->FIBU->text().trimmed(), "20005");
  // Sales and the search field are off while a new record is entered, so neither can move the list
  // away from it.
  EXPECT_FALSE(w->pshUmsatz->isEnabled());
  EXPECT_FALSE(w->searchField()->isEnabled());

  typeInto(w->ANREDE, "Frau");
  typeInto(w->TITEL, "Dr.");
  typeInto(w->ZUNAME, "Berger");
  typeInto(w->VORNAME, "Anna");
  typeInto(w->ZUSATZ, "c/o Firma");
  typeInto(w->STRASSE, "Hauptplatz 3");
  // Typed in lower case; the "!!!" picture makes it "D", and the same holds for UIDNR stored as
  // "ATU12345678".
  typeInto(w->LAND, "d");
  typeInto(w->PLZ, "8010");
  typeInto(w->ORT, "Graz");
  typeInto(w->TEL_BUERO, "0316 1234");
  typeInto(w->TEL_PRIVAT, "0664 99");
  typeInto(w->FAX, "0316 1235");
  typeInto(w->RABATT, "5");
  typeInto(w->ZIEL, "14/2/30");
  EXPECT_EQ(w->ZIEL->value(), "14/2/30");
  typeInto(w->UIDNR, "atu12345678");
  // A two-digit year: "1.2.70" is expected to be stored as day 1, month 2, year 1970.
  typeInto(w->GEBURT, "1.2.70");
  // The remark gets the focus first and is filled key by key, as it is typed at the desk.
  w->BEMERK->setFocus();
  typeKeys(w->BEMERK, "Zahlt pünktlich");
  // Saves with Return from UIDNR. The message after << is only evaluated if the expectation fails,
  // so front() is not called on an empty list.
  press(w->UIDNR, Qt::Key_Return);
  EXPECT_TRUE(f.messages.messages.empty()) << f.messages.texts().front();
  EXPECT_EQ(w->nRecNo, 0);

  StoredCustomer s(f.company.ctx, 42);
  ASSERT_FALSE(s.knd->eof());
  const std::pair<const char*, const char*> texts[] = {{"ANREDE", "Frau"},
                                                       {"TITEL", "Dr."},
                                                       {"ZUNAME", "Berger"},
                                                       {"VORNAME", "Anna"},
                                                       {"ZUSATZ", "c/o Firma"},
                                                       {"STRASSE", "Hauptplatz 3"},
                                                       {"LAND", "D"},
                                                       {"PLZ", "8010"},
                                                       {"ORT", "Graz"},
                                                       {"TEL_BUERO", "0316 1234"},
                                                       {"TEL_PRIVAT", "0664 99"},
                                                       {"FAX", "0316 1235"},
                                                       {"UIDNR", "ATU12345678"},
                                                       {"ZIEL", "14/2/30"},
                                                       {"BEMERK", "Zahlt pünktlich"}};
  for (auto [field, value] : texts) EXPECT_EQ(s.text(field), value) << field;
  EXPECT_EQ(s.knd->getNumber("KGRNR"), 2);
  EXPECT_EQ(s.knd->getNumber("RABATT"), 5);
  EXPECT_EQ(s.knd->getDate("GEBURT"), dbf::Date::fromYmd(1970, 2, 1));
  // ANLDAT gets the fixture's today's date. The window then shows it in the form dd.mm.yyyy.
  EXPECT_EQ(s.knd->getDate("ANLDAT"), f.company.today);
  // The window shows what it stored.
  EXPECT_EQ(w->KNDNR->text().trimmed(), "42");
  EXPECT_EQ(w->ANLDAT->text(), "15.03.2025");
  EXPECT_EQ(w->ZUNAME->value(), "Berger");
  EXPECT_TRUE(w->pshUmsatz->isEnabled());
}

// A default group with no record leaves the drop-down at index -1. The first save stops with the
// group error on KGRNR. Down then picks the first sorted entry, "Handel" (group 1), and Return in
// the drop-down saves without a second message.
TEST(CustomerWindow, AMissingDefaultGroupMustBeChosenBeforeSaving) {
  WindowFixture f;
  prepareCompany(f);
  setDefaults(f, "9", "");
  auto w = f.open<DTAKND>();
  w->PSHNEW();
  EXPECT_EQ(w->KGRNR->currentIndex(), -1);
  typeCompleteCustomer(*w);
  press(w->ORT, Qt::Key_Return);
  ASSERT_EQ(f.messages.texts(), std::vector<std::string>{"Die Kundengruppe muß ausgewählt werden"});
  EXPECT_EQ(focusName(*w), "KGRNR");
  press(w->KGRNR, Qt::Key_Down);
  EXPECT_EQ(w->KGRNR->currentText(), "Handel");
  press(w->KGRNR, Qt::Key_Return);
  // Still the one message from the first attempt: the second save raised none.
  EXPECT_EQ(f.messages.messages.size(), 1u);
  EXPECT_EQ(w->nRecNo, 0);
  EXPECT_EQ(StoredCustomer(f.company.ctx, 1).knd->getNumber("KGRNR"), 1);
}

// The search is expected to go to the first surname in sorted order that is not below the typed
// text, ignoring case and handling umlauts. "meix" matches nothing and lands on the next name,
// "Müller". "zz" is past every name, so nothing is shown.
TEST(CustomerWindow, TheSurnameSearchFindsTheFirstSurnameFromTheTypedText) {
  WindowFixture f;
  int nr = 0;
  // Numbers 1 to 8 in this order; "huber" in lower case checks that the order ignores case, and it
  // becomes the first customer.
  for (const char* name : {"Meisl", "Müller", "Maier", "Zach", "Meier", "huber", "Strauß", "Strauch"}) {
    addCustomer(f, {{"KNDNR", ++nr}, {"ZUNAME", name}});
  }
  auto w = f.open<DTAKND>();
  const std::pair<const char*, const char*> cases[] = {{"mei", "Meier"},   {"mü", "Müller"}, {"MÜ", "Müller"},
                                                       {"meix", "Müller"}, {"HUB", "huber"}, {"strauß", "Strauß"},
                                                       {"zz", ""}};
  for (auto [typed, shown] : cases) {
    SCOPED_TRACE(typed);
    typeInto(w->searchField(), QString::fromUtf8(typed));
    EXPECT_EQ(w->ZUNAME->value(), QString::fromUtf8(shown));
  }
  // Taking the text back to nothing shows the first customer again.
  typeInto(w->searchField(), "za");
  // Two Backspaces take "za" back to empty, which must return to the first customer, "huber", in
  // list row 0.
  press(w->searchField(), Qt::Key_Backspace);
  press(w->searchField(), Qt::Key_Backspace);
  EXPECT_EQ(w->ZUNAME->value(), "huber");
  EXPECT_EQ(w->list()->currentIndex().row(), 0);
}

// The town is only filled from another customer's exact postal code. A zero code, an empty code or
// a code that only begins like a longer one ("1011" against "10115") fills nothing, and a town
// already typed stays.
TEST(CustomerWindow, TheTownIsTakenFromACustomerWithTheSamePostalCode) {
  struct Case {
    const char* name;
    const char* plz;
    const char* typedTown;
    const char* town;
  };
  const Case cases[] = {
      {"found", "1010", "", "Wien"},
      {"not found", "4020", "", ""},
      {"zero postal code", "0000", "", ""},
      {"no postal code", "", "", ""},
      {"town already typed", "1010", "Linz", "Linz"},
      {"only a longer code begins alike", "1011", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowFixture f;
    prepareCompany(f);
    addCustomer(f, {{"KNDNR", 1}, {"ZUNAME", "Adam"}, {"PLZ", "1010"}, {"ORT", "Wien"}});
    // Found if the lookup ran for a postal code of 0 or none.
    addCustomer(f, {{"KNDNR", 2}, {"ZUNAME", "Berg"}, {"PLZ", "0000"}, {"ORT", "Nirgends"}});
    addCustomer(f, {{"KNDNR", 3}, {"ZUNAME", "Cerny"}, {"PLZ", ""}, {"ORT", "Ohne"}});
    // Found only if the lookup matched the beginning of a code instead of the whole code.
    addCustomer(f, {{"KNDNR", 4}, {"ZUNAME", "Dorn"}, {"PLZ", "10115"}, {"ORT", "Berlin"}});
    auto w = f.open<DTAKND>();
    w->PSHNEW();
    // The town is typed before the postal code, so the lookup has to leave a typed town alone.
    if (*c.typedTown) typeInto(w->ORT, c.typedTown);
    typeInto(w->PLZ, c.plz);
    // Moving the focus out of PLZ is what starts the lookup. No case may show a message.
    w->TEL_BUERO->setFocus();
    EXPECT_EQ(w->ORT->value(), c.town);
    EXPECT_TRUE(f.messages.messages.empty());
  }
}

// Any UMSBTO other than zero refuses the deletion, negative amounts included. Only 0.0 reaches the
// question, and answers {true} confirms it.
TEST(CustomerWindow, ACustomerWithSalesCannotBeDeleted) {
  // -0.01 catches a check that only looks for positive sales.
  const std::pair<double, bool> cases[] = {{125.5, false}, {-0.01, false}, {0.0, true}};
  for (auto [sales, deletable] : cases) {
    SCOPED_TRACE(sales);
    WindowFixture f;
    addCustomer(f, {{"KNDNR", 1}, {"ZUNAME", "Huber"}, {"UMSBTO", sales}});
    auto w = f.open<DTAKND>();
    f.messages.answers = {true};
    w->command(ui::shell::kCmdDelete)->trigger();
    ASSERT_EQ(f.messages.messages.size(), 1u);
    if (deletable) {
      EXPECT_EQ(f.messages.messages[0].kind, base::MessageKind::kQuestion);
      EXPECT_EQ(liveRecords<data::DBKND>(f.company.ctx), 0);
    } else {
      EXPECT_EQ(f.messages.messages[0].text, "Dieser Kunde kann nicht gelöscht werden (UMSATZ)");
      EXPECT_EQ(f.messages.messages[0].kind, base::MessageKind::kError);
      EXPECT_EQ(liveRecords<data::DBKND>(f.company.ctx), 1);
    }
  }
}

// 99999 is the top of the five-digit range, so no number is left. Both attempts must fail the same
// way, which shows the first one left nothing behind: the focus goes back to ANREDE and the window
// stays in new entry.
TEST(CustomerWindow, NoFurtherCustomerOnceNumber99999IsInUse) {
  WindowFixture f;
  prepareCompany(f);
  addCustomer(f, {{"KNDNR", 99999}, {"ZUNAME", "Letzter"}});
  auto w = f.open<DTAKND>();
  w->PSHNEW();
  typeCompleteCustomer(*w);
  for (int attempt = 1; attempt <= 2; ++attempt) {
    press(w->ORT, Qt::Key_Return);
    ASSERT_EQ(f.messages.messages.size(), static_cast<size_t>(attempt));
    EXPECT_EQ(f.messages.messages.back().text, "Keine Kunden mehr anlegbar (KNDNR)");
    EXPECT_EQ(focusName(*w), "ANREDE");
    EXPECT_EQ(w->nRecNo, -1);
  }
  EXPECT_EQ(liveRecords<data::DBKND>(f.company.ctx), 1);
  data::DBKND knd(f.company.ctx.env);
  // recCount also counts records marked deleted, so 1 here means no record was appended and then
  // removed.
  EXPECT_EQ(knd->recCount(), 1u);
  // The number range is free again for the other stations.
  data::DBKRS krs(f.company.ctx.env);
  // Locking the first record of the number range table succeeds only if the window let go of it
  // after the refusal.
  ASSERT_TRUE(krs->goTop().ok());
  EXPECT_TRUE(krs.lock());
}

// Customer 7 is the first physical record and is marked deleted before the window opens. The new
// customer is expected to reuse that record (recCount stays 2) with every old value cleared, FIBU,
// UMSBTO, LBWDAT and TITEL. ANLDAT is set to today.
TEST(CustomerWindow, ANewCustomerOnARecycledRecordStartsWithoutTheOldStatistics) {
  WindowFixture f;
  prepareCompany(f);
  addCustomer(f, {{"KNDNR", 7},
                  {"ZUNAME", "Gelöscht"},
                  {"TITEL", "Ing."},
                  {"FIBU", 20007},
                  {"UMSBTO", 99.5},
                  {"ANLDAT", dbf::Date::fromYmd(2020, 1, 1)},
                  {"LBWDAT", dbf::Date::fromYmd(2024, 12, 1)}});
  addCustomer(f, {{"KNDNR", 3}, {"ZUNAME", "Lebt"}});
  {
    data::DBKND knd(f.company.ctx.env);
    // Record 1 is customer 7, added first. It is locked before it is marked, and commit writes the
    // mark to the file.
    ASSERT_TRUE(knd->go(1).ok());
    ASSERT_TRUE(knd.lock());
    ASSERT_TRUE(knd->deleteRecord().ok());
    ASSERT_TRUE(knd->commit().ok());
  }
  auto w = f.open<DTAKND>();
  w->PSHNEW();
  typeCompleteCustomer(*w);
  press(w->ORT, Qt::Key_Return);
  EXPECT_TRUE(f.messages.messages.empty()) << f.messages.texts().front();
  ASSERT_EQ(w->nRecNo, 0);
  data::DBKND knd(f.company.ctx.env);
  EXPECT_EQ(knd->recCount(), 2u);
  ASSERT_TRUE(knd->go(1).ok());
  EXPECT_FALSE(knd->deleted());
  // Only the first five characters are compared because the stored field is padded with blanks.
  EXPECT_EQ(knd->getString("ZUNAME").substr(0, 5), "Huber");
  EXPECT_EQ(knd->getNumber("KNDNR"), w->KNDNR->number());
  // Whatever number the window gave, it may not be the one live customer 3 already holds.
  EXPECT_NE(knd->getNumber("KNDNR"), 3);
  EXPECT_EQ(knd->getNumber("FIBU"), 0);
  EXPECT_EQ(knd->getNumber("UMSBTO"), 0);
  EXPECT_TRUE(knd->getDate("LBWDAT").empty());
  EXPECT_EQ(knd->getDate("ANLDAT"), f.company.today);
  // TITEL holds only blanks, or nothing: "Ing." from the deleted customer is gone.
  EXPECT_EQ(knd->getString("TITEL").find_first_not_of(' '), std::string::npos);
  EXPECT_TRUE(w->FIBU->text().trimmed().isEmpty());
}

// Nothing the disk refused is taken for saved: the window stays in its state, says why, and the
// stored customer is what it was.
TEST(CustomerWindow, AWriteTheDiskRefusesIsNeverTakenForSaved) {
  // Three cases: a new entry and an edit, each given up with Escape once writes work again, and an
  // edit whose window is closed while writes still fail.
  enum class After { kCancel, kClose };  // what the user does while the disk still fails
  const std::tuple<const char*, bool, After> cases[] = {{"new, cancelled", false, After::kCancel},
                                                        {"edit, cancelled", true, After::kCancel},
                                                        {"edit, window closed", true, After::kClose}};
  for (auto [name, edit, after] : cases) {
    SCOPED_TRACE(name);
    testkit::SelectiveFaultFileSystem fs;
    WindowFixture f(fs);
    prepareCompany(f);
    addCustomer(f, {{"KNDNR", 1}, {"ZUNAME", "Huber"}, {"STRASSE", "Alt 1"}, {"LAND", "A"}, {"KGRNR", 1}});
    // Set after the setup records are written, so only the window's own writes to the customer
    // file fail.
    fs.failWritesTo = "KND.DBF";
    auto w = f.open<DTAKND>();
    if (edit) {
      w->PSHEDIT();
      ASSERT_EQ(w->nRecNo, 1);
    } else {
      w->PSHNEW();
    }
    typeCompleteCustomer(*w);
    typeInto(w->STRASSE, "Neu 2");
    press(w->STRASSE, Qt::Key_Return);
    const std::vector<std::string> texts = f.messages.texts();
    ASSERT_FALSE(texts.empty());
    // Before the window's own message the list may report that it could not follow the table.
    for (size_t i = 0; i + 1 < texts.size(); ++i) {
      EXPECT_EQ(texts[i].rfind("Die Tabelle kann nicht gelesen oder geschrieben werden:\n", 0), 0u) << texts[i];
    }
    if (edit) {
      EXPECT_EQ(texts.back().rfind("Der Datensatz kann nicht gespeichert werden:\n", 0), 0u) << texts.back();
      EXPECT_EQ(w->nRecNo, 1);
    } else {
      EXPECT_EQ(texts.back(), "Fehler beim Einfügen eines Datensatzes");
      EXPECT_EQ(focusName(*w), "ANREDE");
      EXPECT_EQ(w->nRecNo, -1);
    }
    // Whether the entry is given up once the disk works again, or the window closed while it
    // still fails (the engine completes a journalled write at the next open), what the disk
    // refused never turns up later.
    if (after == After::kCancel) {
      // 1 << 30 writes before the next failure: in effect the disk works for the rest of the case.
      fs.writesBeforeFailure = 1 << 30;
      press(w->STRASSE, Qt::Key_Escape);
      // Escape leaves the entry and returns to browsing. The list then moves once more while the
      // disk works, before the window is destroyed.
      EXPECT_EQ(w->nRecNo, 0);
      w->command(ui::shell::kCmdGoBottom)->trigger();
      w.reset();
    } else {
      // The window is destroyed first and the failures lifted only afterwards. The checks below
      // then read the files with a working disk.
      w.reset();
      fs.writesBeforeFailure = 1 << 30;
    }
    // One customer, still with the old street, in all three cases.
    EXPECT_EQ(liveRecords<data::DBKND>(f.company.ctx), 1);
    EXPECT_EQ(StoredCustomer(f.company.ctx, 1).text("STRASSE"), "Alt 1");
  }
}

// KNDNR, FIBU, UMSBTO, ANLDAT and LBWDAT are off in browse, new and edit alike. UMSBTO is shown
// with a decimal comma and two places, so 1234.5 reads "1234,50".
TEST(CustomerWindow, StatisticsAreShownButNeverEditable) {
  WindowFixture f;
  prepareCompany(f);
  addCustomer(f, {{"KNDNR", 5},
                  {"ZUNAME", "Huber"},
                  {"KGRNR", 1},
                  {"LAND", "A"},
                  {"FIBU", 20001},
                  {"UMSBTO", 1234.5},
                  {"ANLDAT", dbf::Date::fromYmd(2021, 5, 4)},
                  {"LBWDAT", dbf::Date::fromYmd(2025, 2, 28)}});
  auto w = f.open<DTAKND>();
  EXPECT_EQ(w->FIBU->text().trimmed(), "20001");
  EXPECT_EQ(w->UMSBTO->text().trimmed(), "1234,50");
  EXPECT_EQ(w->ANLDAT->text(), "04.05.2021");
  EXPECT_EQ(w->LBWDAT->text(), "28.02.2025");
  EXPECT_EQ(w->KNDNR->text().trimmed(), "5");
  // Runs once through PSHNEW and once through PSHEDIT, called through a pointer to member. Each
  // pass ends with PSHCANCEL, so the next one starts from browse.
  for (auto enter : {&DTAKND::PSHNEW, &DTAKND::PSHEDIT}) {
    for (QWidget* c : std::initializer_list<QWidget*>{w->KNDNR, w->FIBU, w->UMSBTO, w->ANLDAT, w->LBWDAT}) {
      EXPECT_FALSE(c->isEnabled()) << c->objectName().toStdString();
    }
    ((*w).*enter)();
    for (QWidget* c : std::initializer_list<QWidget*>{w->KNDNR, w->FIBU, w->UMSBTO, w->ANLDAT, w->LBWDAT}) {
      EXPECT_FALSE(c->isEnabled()) << c->objectName().toStdString();
    }
    // Even in new entry FIBU keeps showing the account of the customer the list is on.
    EXPECT_TRUE(w->isLinked(w->FIBU));
    EXPECT_EQ(w->FIBU->text().trimmed(), "20001");
    w->PSHCANCEL();
  }
  // An edit writes none of them, whatever the controls show.
  w->PSHEDIT();
  typeInto(w->VORNAME, "Max");
  press(w->VORNAME, Qt::Key_Return);
  ASSERT_EQ(w->nRecNo, 0);
  StoredCustomer s(f.company.ctx, 5);
  EXPECT_EQ(s.text("VORNAME"), "Max");
  EXPECT_EQ(s.knd->getNumber("FIBU"), 20001);
  EXPECT_EQ(s.knd->getNumber("UMSBTO"), 1234.5);
  EXPECT_EQ(s.knd->getDate("ANLDAT"), dbf::Date::fromYmd(2021, 5, 4));
  EXPECT_EQ(s.knd->getDate("LBWDAT"), dbf::Date::fromYmd(2025, 2, 28));
}

// The first station edits a customer; a second one (another process) is refused while it does,
// and once the first has saved, the second's own edit starts from what the first stored.
TEST(CustomerWindow, ASecondStationIsRefusedWhileTheFirstEditsAndLosesNothingOfIt) {
  WindowFixture f;
  prepareCompany(f);
  addCustomer(f, {{"KNDNR", 1},
                  {"KGRNR", 1},
                  {"ZUNAME", "Huber"},
                  {"STRASSE", "Alt 1"},
                  {"LAND", "A"},
                  {"PLZ", "1010"},
                  {"ORT", "Wien"},
                  {"TEL_BUERO", "111"}});
  auto w = f.open<DTAKND>();
  // Two pipes order the steps between the processes. The child blocks in wait until this process
  // sends, and its exit code comes back through join.
  testkit::Pipe toRival, fromRival;
  // The lambda runs as a second process with its own company context on the same files, and its
  // own recorded messages and window.
  const pid_t pid = testkit::spawn([&]() -> int {
    logic::testing::Company::Rival rival(f.company);
    base::RecordingMessageService messages;
    DTAKND second(rival.ctx, messages, nullptr);
    second.POSTINIT();
    toRival.wait();  // the first station edits
    second.PSHEDIT();
    // The refusal must leave the second window browsing (nRecNo 0) with exactly the lock message.
    const bool refused =
        second.nRecNo == 0 && messages.texts() == std::vector<std::string>{"Datensatz derzeit gesperrt"};
    second.DISPATCH(1);  // Enter after the refusal saves nothing
    fromRival.send(refused ? 'r' : 'x');
    // The second wait returns only after this process has saved, so the second edit reads what the
    // first stored.
    toRival.wait();  // the first station has saved
    second.PSHEDIT();
    // Exit codes 2 and 3 tell apart a second edit that was refused and a save that failed or
    // raised more messages.
    if (second.nRecNo != 1) return 2;
    second.TEL_BUERO->setValue("222");
    second.PSHOK();
    // One message in all means the refusal was the only one, and PSHOK brought the second window
    // back to browse.
    return second.nRecNo == 0 && messages.messages.size() == 1 ? 0 : 3;
  });
  w->PSHEDIT();
  ASSERT_EQ(w->nRecNo, 1);
  // Sent only after this window holds the record in edit (nRecNo 1), so the rival's edit meets the
  // lock.
  toRival.send('e');
  EXPECT_EQ(fromRival.wait(), 'r');
  typeInto(w->STRASSE, "Neu 2");
  press(w->STRASSE, Qt::Key_Return);
  EXPECT_EQ(w->nRecNo, 0);
  EXPECT_TRUE(f.messages.messages.empty());
  toRival.send('s');
  EXPECT_EQ(testkit::join(pid), 0);
  StoredCustomer s(f.company.ctx, 1);
  // "Neu 2" from the first station and "222" from the second in one record: the second edit
  // started from the first station's save.
  EXPECT_EQ(s.text("STRASSE"), "Neu 2");
  EXPECT_EQ(s.text("TEL_BUERO"), "222");
  EXPECT_EQ(liveRecords<data::DBKND>(f.company.ctx), 1);
}

}  // namespace
}  // namespace zentor::ui::masterdata

namespace zentor::ui::masterdata {
namespace {

// Reads the stored e-invoice data of a customer. If the read fails, the test is marked failed and
// default data come back, so the caller's comparisons fail instead of using a bad value.
logic::BuyerData storedBuyer(WindowFixture& f, uint32_t kndnr) {
  auto r = logic::readBuyer(f.company.ctx, kndnr);
  EXPECT_TRUE(r.ok());
  return r.ok() ? r.value() : logic::BuyerData{};
}

// A save the disk refuses leaves the customer's e-invoice data as they were: they are written only
// once the customer is.
TEST(CustomerWindow, ARefusedSaveLeavesTheEInvoiceDataAsTheyWere) {
  testkit::SelectiveFaultFileSystem fs;
  WindowFixture f(fs);
  prepareCompany(f);
  addCustomer(f, {{"KNDNR", 1}, {"ZUNAME", "Huber"}, {"STRASSE", "Alt 1"}, {"LAND", "A"}, {"KGRNR", 1}});
  logic::BuyerData old;
  old.kndnr = 1;
  old.electronicAddress = "alt@huber.example";
  ASSERT_TRUE(logic::writeBuyer(f.company.ctx, old).ok());
  fs.failWritesTo = "KND.DBF";  // for the files opened from here on
  auto w = f.open<DTAKND>();
  w->PSHEDIT();
  ASSERT_EQ(w->nRecNo, 1);
  typeInto(w->STRASSE, "Neu 2");
  // The e-invoice address is changed in the same edit as the street, so the refused save would
  // carry both.
  typeInto(w->EREADRESSE, "neu@huber.example");
  press(w->EREADRESSE, Qt::Key_Return);
  ASSERT_FALSE(f.messages.texts().empty());
  EXPECT_EQ(f.messages.texts().back().rfind("Der Datensatz kann nicht gespeichert werden:\n", 0), 0u);
  EXPECT_EQ(w->nRecNo, 1);
  EXPECT_EQ(storedBuyer(f, 1).electronicAddress, "alt@huber.example");
  // Given up: the stored data are shown again.
  fs.writesBeforeFailure = 1 << 30;
  press(w->EREADRESSE, Qt::Key_Escape);
  EXPECT_EQ(w->nRecNo, 0);
  // After the cancel the field shows the stored address again, not the one typed.
  EXPECT_EQ(w->EREADRESSE->value(), "alt@huber.example");
  EXPECT_EQ(storedBuyer(f, 1).electronicAddress, "alt@huber.example");
}

// The country check cannot look while another station holds the country table: the save is
// refused naming the table, not with "not set up".
TEST(CustomerWindow, ACountryTableHeldElsewhereRefusesTheSaveNamingIt) {
  WindowFixture f;
  prepareCompany(f);
  auto w = f.open<DTAKND>();
  w->PSHNEW();
  typeCompleteCustomer(*w);
  // Opening the country table here is how the test makes it held elsewhere. The object lives to
  // the end of the test, so it is still open when Return is pressed.
  auto held = dbf::Table::open(*f.company.ctx.env.session, f.company.ctx.env.customerDir + "LND.DBF",
                               dbf::OpenOptions{false, false});
  ASSERT_TRUE(held.ok());
  press(w->ORT, Qt::Key_Return);
  ASSERT_FALSE(f.messages.texts().empty());
  // The save must stop with the text for the unreadable LND table followed by a line break, focus
  // on LAND, and nothing written.
  EXPECT_EQ(f.messages.texts().back().rfind(logic::tableUnreadableText("LND") + "\n", 0), 0u)
      << f.messages.texts().back();
  EXPECT_EQ(focusName(*w), "LAND");
  EXPECT_EQ(w->nRecNo, -1);
  EXPECT_EQ(liveRecords<data::DBKND>(f.company.ctx), 0);
}

// The e-invoice data are shown with the customer the list is on, edited and saved with the
// customer (new and existing), and go when the customer goes.
TEST(CustomerWindow, EInvoiceDataFollowTheCustomer) {
  WindowFixture f;
  prepareCompany(f);
  addCustomer(f, {{"KNDNR", 7},
                  {"KGRNR", 1},
                  {"ZUNAME", "Amt der Stadt"},
                  {"STRASSE", "Markt 1"},
                  {"LAND", "D"},
                  {"PLZ", "10115"},
                  {"ORT", "Berlin"}});
  addCustomer(f, {{"KNDNR", 8},
                  {"KGRNR", 1},
                  {"ZUNAME", "Berger"},
                  {"STRASSE", "Hauptplatz 3"},
                  {"LAND", "A"},
                  {"PLZ", "8010"},
                  {"ORT", "Graz"}});
  logic::BuyerData amt;
  amt.kndnr = 7;
  amt.electronicAddress = "rechnung@stadt.example";
  amt.buyerReference = "04011000-1234512345-06";
  amt.preferred = logic::EInvoiceFormat::kXRechnungUbl;
  ASSERT_TRUE(logic::writeBuyer(f.company.ctx, amt).ok());

  auto w = f.open<DTAKND>();
  // The window opens on customer 7, whose stored e-invoice data fill the fields. They stay
  // disabled while browsing.
  EXPECT_EQ(w->ZUNAME->value(), "Amt der Stadt");
  EXPECT_EQ(w->EREADRESSE->value(), "rechnung@stadt.example");
  EXPECT_EQ(w->EREREFERENZ->value(), "04011000-1234512345-06");
  EXPECT_EQ(w->EREFORMAT->currentText(), "XRechnung (UBL)");
  EXPECT_FALSE(w->EREADRESSE->isEnabled());
  // skipNext moves to customer 8, who has no stored data: the fields show empty and the format
  // shows the no-preference entry.
  ASSERT_TRUE(w->skipNext().ok());
  EXPECT_EQ(w->ZUNAME->value(), "Berger");
  EXPECT_EQ(w->EREADRESSE->value(), "");
  EXPECT_EQ(w->EREFORMAT->currentText(), "(keine Vorgabe)");

  // Berger gets data; the Amt's change of format is saved as well.
  w->command(ui::shell::kCmdEdit)->trigger();
  EXPECT_TRUE(w->EREADRESSE->isEnabled());
  typeInto(w->EREADRESSE, "buchhaltung@berger.example");
  // The format is set by its value, "ebinterface", which is expected to be stored as kEbInterface.
  w->EREFORMAT->setValue(QStringLiteral("ebinterface"));
  press(w->EREADRESSE, Qt::Key_Return);
  EXPECT_TRUE(f.messages.messages.empty());
  EXPECT_EQ(w->nRecNo, 0);
  logic::BuyerData b = storedBuyer(f, 8);
  EXPECT_EQ(b.electronicAddress, "buchhaltung@berger.example");
  // No reference was typed for customer 8, so an empty one is stored.
  EXPECT_EQ(b.buyerReference, "");
  EXPECT_EQ(b.preferred, logic::EInvoiceFormat::kEbInterface);
  EXPECT_EQ(storedBuyer(f, 7).buyerReference, "04011000-1234512345-06");  // the other one untouched

  // A new customer: the fields start empty and are stored under the new number.
  w->command(ui::shell::kCmdNew)->trigger();
  EXPECT_EQ(w->EREADRESSE->value(), "");
  EXPECT_EQ(w->EREFORMAT->currentText(), "(keine Vorgabe)");
  typeCompleteCustomer(*w);
  typeInto(w->EREREFERENZ, "Bestellung 4711");
  w->EREFORMAT->setValue(QStringLiteral("zugferd"));
  press(w->ORT, Qt::Key_Return);
  EXPECT_TRUE(f.messages.messages.empty());
  b = storedBuyer(f, 9);
  EXPECT_EQ(b.buyerReference, "Bestellung 4711");
  EXPECT_EQ(b.preferred, logic::EInvoiceFormat::kZugferd);

  // Whichever customer the window shows now, it shows that customer's stored data; cancelling an
  // edit shows them again.
  ASSERT_TRUE(w->goTop().ok());
  ASSERT_EQ(w->KNDNR->text().trimmed(), "7");
  w->command(ui::shell::kCmdEdit)->trigger();
  w->EREREFERENZ->clear();
  w->EREFORMAT->setValue(QString());
  w->PSHCANCEL();
  EXPECT_EQ(w->EREREFERENZ->value(), "04011000-1234512345-06");
  EXPECT_EQ(w->EREFORMAT->currentText(), "XRechnung (UBL)");
  EXPECT_EQ(storedBuyer(f, 7).buyerReference, "04011000-1234512345-06");

  // Deleted with its customer.
  f.messages.answers = {true};
  w->command(ui::shell::kCmdDelete)->trigger();
  EXPECT_EQ(liveRecords<data::DBKND>(f.company.ctx), 2);
  b = storedBuyer(f, 7);
  EXPECT_EQ(b.buyerReference, "");
  EXPECT_FALSE(b.preferred);
  EXPECT_EQ(storedBuyer(f, 9).buyerReference, "Bestellung 4711");
}

// A Leitweg-ID with a wrong check digit is refused with the right one named; the 0 % case and our
// supplier number at the customer are saved with the customer.
TEST(CustomerWindow, TheLeitwegIdIsCheckedAndTheZeroRateCaseAndSupplierNumberSaved) {
  WindowFixture f;
  prepareCompany(f);
  auto w = f.open<DTAKND>();
  w->PSHNEW();
  typeCompleteCustomer(*w);
  // The last two digits are the check digits. The window is expected to refuse them and name the
  // right ones in its message, with the focus on EREREFERENZ.
  typeInto(w->EREREFERENZ, "04011000-12345-34");
  press(w->ORT, Qt::Key_Return);
  ASSERT_EQ(f.messages.texts(),
            std::vector<std::string>{
                "Die Leitweg-ID \"04011000-12345-34\" hat eine falsche Prüfziffer: richtig wäre 04011000-12345-03"});
  EXPECT_EQ(focusName(*w), "EREREFERENZ");
  EXPECT_EQ(liveRecords<data::DBKND>(f.company.ctx), 0);

  // Cleared so the emptiness check below covers only the second save. The field is cleared before
  // the correct ID is typed.
  f.messages.messages.clear();
  w->EREREFERENZ->clear();
  typeInto(w->EREREFERENZ, "04011000-12345-03");
  // "G" is the value the drop-down is set to; it is expected to be stored as kExport and shown
  // with its text.
  w->EREFALL->setValue(QStringLiteral("G"));
  typeInto(w->ERELIEFNR, "L-4711");
  press(w->ORT, Qt::Key_Return);
  EXPECT_TRUE(f.messages.messages.empty());
  const logic::BuyerData b = storedBuyer(f, 1);
  EXPECT_EQ(b.buyerReference, "04011000-12345-03");
  EXPECT_EQ(b.zeroRate, logic::ZeroRateCase::kExport);
  EXPECT_EQ(b.billerId, "L-4711");
  EXPECT_EQ(w->EREFALL->currentText(), "Ausfuhrlieferung (Drittland)");
}

// A value without the form of an e-mail address is refused before anything is written: the focus
// goes to EREADRESSE and the window stays in new entry.
TEST(CustomerWindow, AnEInvoiceAddressMustBeAnEMailAddress) {
  WindowFixture f;
  prepareCompany(f);
  auto w = f.open<DTAKND>();
  w->PSHNEW();
  typeCompleteCustomer(*w);
  typeInto(w->EREADRESSE, "www.huber.example");
  press(w->ORT, Qt::Key_Return);
  ASSERT_EQ(f.messages.texts(),
            std::vector<std::string>{"Die E-Mail für E-Rechnungen ist keine E-Mail-Adresse (z. B. rechnung@kunde.de)"});
  EXPECT_EQ(focusName(*w), "EREADRESSE");
  EXPECT_EQ(w->nRecNo, -1);
  EXPECT_EQ(liveRecords<data::DBKND>(f.company.ctx), 0);
}

}  // namespace
}  // namespace zentor::ui::masterdata

namespace zentor::ui::masterdata {
namespace {

// After saving a new customer the window shows that customer, whether or not another one was
// edited and saved before in the same window. With the focus in the e-invoice fields at the save
// (the last ones of the form) the disabled inputs hand the focus to the list, which must already
// know the new record then.
TEST(CustomerWindow, ASavedNewCustomerIsTheOneShown) {
  struct Case {
    const char* what;
    bool editFirst;
    bool einvoiceData;  // the new customer gets e-invoice data, typed last
  };
  // Four cases: with and without an edit saved first in the same window, and with and without the
  // focus in the e-invoice fields at the save.
  for (const Case& c :
       {Case{"new only", false, false}, Case{"new only, focus in the e-invoice data", false, true},
        Case{"after an edit", true, false}, Case{"after an edit, focus in the e-invoice data", true, true}}) {
    SCOPED_TRACE(c.what);
    WindowFixture f;
    prepareCompany(f);
    addCustomer(f, {{"KNDNR", 7},
                    {"KGRNR", 1},
                    {"ZUNAME", "Amt der Stadt"},
                    {"STRASSE", "Markt 1"},
                    {"LAND", "D"},
                    {"PLZ", "10115"},
                    {"ORT", "Berlin"}});
    addCustomer(f, {{"KNDNR", 8},
                    {"KGRNR", 1},
                    {"ZUNAME", "Berger"},
                    {"STRASSE", "Hauptplatz 3"},
                    {"LAND", "A"},
                    {"PLZ", "8010"},
                    {"ORT", "Graz"}});
    auto w = f.open<DTAKND>();
    if (c.editFirst) {
      // skipNext moves to customer 8, who is then edited and saved with a new street.
      ASSERT_TRUE(w->skipNext().ok());
      w->command(ui::shell::kCmdEdit)->trigger();
      typeInto(w->STRASSE, "Hauptplatz 5");
      press(w->STRASSE, Qt::Key_Return);
      ASSERT_EQ(w->nRecNo, 0);
      ASSERT_EQ(w->ZUNAME->value(), "Berger");
    }
    w->command(ui::shell::kCmdNew)->trigger();
    typeCompleteCustomer(*w);
    if (c.einvoiceData) typeInto(w->EREREFERENZ, "Bestellung 4711");
    press(w->ORT, Qt::Key_Return);
    EXPECT_TRUE(f.messages.messages.empty());
    EXPECT_EQ(w->nRecNo, 0);
    EXPECT_EQ(w->ZUNAME->value(), "Huber");
    // The highest number is 8, so the new customer is 9 in every case. Customer 8's street shows
    // whether the earlier edit was saved.
    EXPECT_EQ(w->KNDNR->text().trimmed(), "9");
    EXPECT_EQ(w->EREREFERENZ->value(), c.einvoiceData ? "Bestellung 4711" : "");
    EXPECT_EQ(StoredCustomer(f.company.ctx, 8).text("STRASSE"), c.editFirst ? "Hauptplatz 5" : "Hauptplatz 3");
  }
}

// After a save or a cancel the list has the focus, so the browse keys work without a click; Tab
// leaves the remark and reaches the e-invoice data; the e-mail field holds an address.
TEST(CustomerWindow, TheKeyboardReachesEveryFieldAndTheListAfterwards) {
  WindowFixture f;
  prepareCompany(f);
  addCustomer(f, {{"KNDNR", 7}, {"KGRNR", 1}, {"ZUNAME", "Berger"}, {"LAND", "A"}, {"ORT", "Graz"}});
  auto w = f.open<DTAKND>();
  // Activated so the focus and the key clicks behave as in an active window.
  w->activateWindow();
  struct Case {
    const char* what;
    Qt::Key end;
  };
  for (const Case& c : {Case{"saved", Qt::Key_Return}, Case{"cancelled", Qt::Key_Escape}}) {
    SCOPED_TRACE(c.what);
    // F3 on the list starts an edit of the current customer. Return or Escape then has to give the
    // focus back to the list, DLVKND.
    QTest::keyClick(w->list(), Qt::Key_F3);
    ASSERT_NE(w->nRecNo, 0);
    typeInto(w->STRASSE, "Hauptplatz 5");
    press(w->STRASSE, c.end);
    ASSERT_EQ(w->nRecNo, 0);
    EXPECT_EQ(focusName(*w), "DLVKND");
    // The key goes where the focus is, as it does at the desk.
    QTest::keyClick(w->focusWidget(), Qt::Key_F2);
    EXPECT_EQ(w->nRecNo, -1);
    press(w->ANREDE, Qt::Key_Escape);
    EXPECT_EQ(focusName(*w), "DLVKND");
  }

  QTest::keyClick(w->list(), Qt::Key_F3);
  w->BEMERK->setFocus();
  QTest::keyClicks(w->BEMERK, "Zufahrt");
  // Ctrl+Return in the remark adds a line break instead of saving, which the value
  // "Zufahrt\nhinten" confirms.
  QTest::keyClick(w->BEMERK, Qt::Key_Return, Qt::ControlModifier);
  QTest::keyClicks(w->BEMERK, "hinten");
  std::vector<std::string> chain;
  // Bounded at 12 Tabs, so a focus chain that never reaches the e-invoice fields ends the loop.
  // Only fields named with ERE are collected, in the order Tab reaches them.
  for (int i = 0; i < 12 && chain.size() < 3; ++i) {
    QTest::keyClick(w->focusWidget(), Qt::Key_Tab);
    const std::string name = focusName(*w);
    if (name.starts_with("ERE")) chain.push_back(name);
  }
  EXPECT_EQ(chain, (std::vector<std::string>{"EREADRESSE", "EREREFERENZ", "EREFORMAT"}));
  EXPECT_EQ(w->BEMERK->value(), "Zufahrt\nhinten");
  const QString address = QStringLiteral("rechnung@mustermann-handel.at");
  // The field has to be wide enough for a long address in its own font.
  EXPECT_GE(w->EREADRESSE->contentsRect().width(), w->EREADRESSE->fontMetrics().horizontalAdvance(address));
  press(w->EREADRESSE, Qt::Key_Escape);
}

}  // namespace
}  // namespace zentor::ui::masterdata

namespace zentor::ui::masterdata {
namespace {

// The customer file's path, handed to another process so it can change a record there.
std::string customerFile(WindowFixture& f) {
  data::DBKND knd(f.company.ctx.env);
  return knd->path();
}

// The deletion decides on the customer as the lock reads it again, not as the list showed it:
// sales another station has posted meanwhile keep it, sales it has taken off free it; and a
// customer with orders, open or numbered, is kept.
TEST(CustomerWindow, DeletionDecidesOnTheCustomerAsItIsNowAndKeepsOneWithOrders) {
  // One case: the UMSBTO the window saw, the one another station stored after that, the kind of
  // order for the customer, and the error expected, or nullptr when the deletion goes through.
  struct Case {
    const char* name;
    double shown, stored;  // UMSBTO when the window opened, and as another station left it
    int order;             // 0: none; 1: an open order; 2: a numbered one
    const char* refusal;   // nullptr: the deletion is asked for and done
  };
  const Case cases[] = {
      {"sales posted elsewhere", 0.0, 24.0, 0, "Dieser Kunde kann nicht gelöscht werden (UMSATZ)"},
      {"sales taken off elsewhere", 24.0, 0.0, 0, nullptr},
      {"open order", 0.0, 0.0, 1, "Der Kunde hat noch Aufträge"},
      {"numbered order", 0.0, 0.0, 2, "Der Kunde hat noch Aufträge"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    WindowFixture f;
    addCustomer(f, {{"KNDNR", 4}, {"ZUNAME", "Huber"}, {"UMSBTO", k.shown}});
    if (k.order != 0) {
      data::DBAKO ako(f.company.ctx.env);
      // An order for customer 4. TYPNR 0 is the open case, and a nonzero TYPNR the numbered case.
      addRecord(ako.table(), {{"AUFTRAG", 9}, {"KNDNR", 4}, {"TYPNR", k.order == 2 ? 25000001 : 0}});
    }
    auto w = f.open<DTAKND>();
    ASSERT_EQ(w->UMSBTO->number(), k.shown);
    // Customer 4 is physical record 1. The change is made after the window has read the record,
    // and a return of 0 means it was written.
    ASSERT_EQ(logic::testing::changeElsewhere(customerFile(f), 1, {{"UMSBTO", k.stored}}), 0);
    f.messages.answers = {true};
    w->command(ui::shell::kCmdDelete)->trigger();
    ASSERT_EQ(f.messages.messages.size(), 1u);
    if (k.refusal) {
      EXPECT_EQ(f.messages.messages[0].text, k.refusal);
      EXPECT_EQ(f.messages.messages[0].kind, base::MessageKind::kError);
      EXPECT_EQ(liveRecords<data::DBKND>(f.company.ctx), 1);
      // Refused, the record is free again for every station.
      data::DBKND other(f.company.ctx.env);
      ASSERT_TRUE(other->go(1).ok());
      EXPECT_TRUE(other.lock());
    } else {
      EXPECT_EQ(f.messages.messages[0].kind, base::MessageKind::kQuestion);
      EXPECT_EQ(liveRecords<data::DBKND>(f.company.ctx), 0);
    }
  }
}

// Customer 8, the highest, is deleted. The next new customer must get 9, not 8 again, and no
// record may carry 8 afterwards.
TEST(CustomerWindow, TheNumberOfADeletedHighestCustomerIsNotGivenAgain) {
  WindowFixture f;
  prepareCompany(f);
  addCustomer(f, {{"KNDNR", 3}, {"ZUNAME", "Adam"}});
  addCustomer(f, {{"KNDNR", 8}, {"ZUNAME", "Zeller"}});
  auto w = f.open<DTAKND>();
  w->command(ui::shell::kCmdGoBottom)->trigger();
  ASSERT_EQ(w->KNDNR->number(), 8);
  f.messages.answers = {true};
  w->command(ui::shell::kCmdDelete)->trigger();
  ASSERT_EQ(liveRecords<data::DBKND>(f.company.ctx), 1);
  f.messages.messages.clear();
  w->command(ui::shell::kCmdNew)->trigger();
  typeCompleteCustomer(*w);
  press(w->ORT, Qt::Key_Return);
  EXPECT_TRUE(f.messages.messages.empty()) << f.messages.texts().front();
  ASSERT_EQ(w->nRecNo, 0);
  EXPECT_EQ(StoredCustomer(f.company.ctx, 9).text("ZUNAME"), "Huber");
  EXPECT_TRUE(StoredCustomer(f.company.ctx, 8).knd->eof());
}

TEST(CustomerWindow, AnImpossibleBirthDateIsRefusedWithTheFocusOnIt) {
  // A day past the end of February, February 29 in a non-leap year, and month 13.
  for (const char* typed : {"31.02.1980", "29.02.2023", "12.13.1990"}) {
    SCOPED_TRACE(typed);
    WindowFixture f;
    prepareCompany(f);
    addCustomer(f, {{"KNDNR", 1},
                    {"KGRNR", 1},
                    {"ZUNAME", "Huber"},
                    {"STRASSE", "Ring 1"},
                    {"LAND", "A"},
                    {"PLZ", "1010"},
                    {"ORT", "Wien"},
                    {"GEBURT", dbf::Date::fromYmd(1970, 5, 1)}});
    auto w = f.open<DTAKND>();
    w->command(ui::shell::kCmdEdit)->trigger();
    ASSERT_EQ(w->nRecNo, 1);
    typeInto(w->GEBURT, QString::fromLatin1(typed));
    // The town is changed in the same edit, so a stored "Wien" shows the whole save was refused,
    // not just the date.
    typeInto(w->ORT, QStringLiteral("Graz"));
    press(w->ORT, Qt::Key_Return);
    EXPECT_EQ(f.messages.texts(), std::vector<std::string>{"Das Datum \"" + std::string(typed) +
                                                           "\" gibt es nicht.\nBitte als Tag.Monat.Jahr eingeben, "
                                                           "z. B. 28.02.1980, oder das Feld leeren."});
    EXPECT_EQ(focusName(*w), "GEBURT");
    EXPECT_EQ(w->nRecNo, 1);
    StoredCustomer stored(f.company.ctx, 1);
    EXPECT_EQ(stored.knd->getDate("GEBURT"), dbf::Date::fromYmd(1970, 5, 1));
    EXPECT_EQ(stored.text("ORT"), "Wien");
    // Corrected, it is stored; emptied, the customer has no birth date.
    f.messages.messages.clear();
    // With the date corrected, Return from GEBURT saves the whole edit, and the date is stored as
    // typed.
    typeInto(w->GEBURT, QStringLiteral("28.02.1980"));
    press(w->GEBURT, Qt::Key_Return);
    EXPECT_TRUE(f.messages.messages.empty());
    EXPECT_EQ(w->nRecNo, 0);
    EXPECT_EQ(StoredCustomer(f.company.ctx, 1).knd->getDate("GEBURT"), dbf::Date::fromYmd(1980, 2, 28));
  }
}

// Enter saves from an input; on a focused button it presses that button.
TEST(CustomerWindow, EnterOnAFocusedButtonPressesItInsteadOfSaving) {
  WindowFixture f;
  prepareCompany(f);
  addCustomer(f, {{"KNDNR", 1},
                  {"KGRNR", 1},
                  {"ZUNAME", "Huber"},
                  {"STRASSE", "Ring 1"},
                  {"LAND", "A"},
                  {"PLZ", "1010"},
                  {"ORT", "Wien"}});
  auto w = f.open<DTAKND>();
  w->command(ui::shell::kCmdEdit)->trigger();
  typeInto(w->ORT, QStringLiteral("Graz"));
  // The cancel button has the focus, so Return presses it: the edit is given up and the stored and
  // shown town stay "Wien".
  w->cancelButton()->setFocus();
  press(w->cancelButton(), Qt::Key_Return);
  EXPECT_EQ(w->nRecNo, 0);
  EXPECT_TRUE(f.messages.messages.empty());
  EXPECT_EQ(StoredCustomer(f.company.ctx, 1).text("ORT"), "Wien");
  EXPECT_EQ(w->ORT->value(), "Wien");
  w->command(ui::shell::kCmdEdit)->trigger();
  typeInto(w->ORT, QStringLiteral("Graz"));
  w->okButton()->setFocus();
  // Key_Enter, the keypad key, on the focused OK button saves, and the town is stored as "Graz".
  press(w->okButton(), Qt::Key_Enter);
  EXPECT_EQ(w->nRecNo, 0);
  EXPECT_EQ(StoredCustomer(f.company.ctx, 1).text("ORT"), "Graz");
}

}  // namespace
}  // namespace zentor::ui::masterdata
