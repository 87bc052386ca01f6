// The positions page through its controls, on its own order table related to its positions as
// the order window relates them: the SORT proposal, article prices brought into the order's price
// mode, the discount proposal, the save checks in their order, what a new, a text and a converted
// position store, the rules of numbered orders, the value display and the list following the
// order.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <functional>

#include "logic/valuation.h"
#include "os/inifile.h"
#include "support/positions_fixture.h"
#include "testkit/faultfs.h"
#include "testkit/rival.h"

namespace zentor::ui::orders {
namespace {

using testing::focusName;
using testing::onSelection;
using testing::PositionsFixture;
using testing::positionsOf;
using testing::type;
using testing::withSelection;

constexpr uint32_t kOrder = 17;

// An open gross invoice at 20 % without discount, unless `extra` says otherwise.
void addOrder(PositionsFixture& f, uint32_t auftrag, const testing::Fields& extra = {}) {
  testing::Fields fields = {{"AUFTRAG", auftrag}, {"KNDNR", 3}, {"ZUNAME", "Huber"}, {"TYP", "R"},
                            {"NTOBTO", "B"},      {"MWST", 20}, {"RABATT", 0}};
  for (const auto& [name, value] : extra) {
    std::erase_if(fields, [&name](const auto& f) { return f.first == name; });
    fields.emplace_back(name, value);
  }
  f.addOrder(fields);
}

void addScrew(PositionsFixture& f, double vkp = 10, double rabatt = 0) {
  f.addArticle({{"ARTNR", 5},
                {"TXT", "Schraube 4x40"},
                {"EINHEIT", "Stk"},
                {"VKP", vkp},
                {"RABATT", rabatt},
                {"ZUSATZ", "verzinkt   "}});
}

// Takes the row the selection stands on.
void take(DLGPOSAUSWAHL& d) { d.PSHOK->click(); }
void cancel(DLGPOSAUSWAHL& d) { d.PSHCANCEL->click(); }

// A new position with what the selection gives, the dialog's mode checked first.
void newPosition(TABAPO& w, const std::function<void(DLGPOSAUSWAHL&)>& act) {
  ASSERT_TRUE(withSelection([&w] { w.command(ui::shell::kCmdNew)->trigger(); }, act));
  ASSERT_EQ(w.nRecNo, -1);
}

// A text field as stored, without the blanks that fill it.
std::string stored(const dbf::Table& t, const char* field) {
  std::string s = t.getString(field);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

void save(TABAPO& w) { QTest::keyClick(w.focusWidget(), Qt::Key_Return); }

QString cell(TABAPO& w, int row, int column) {
  return w.list()->model()->index(row, column).data().toString().trimmed();
}

// The list's cells: numbers with blank zeros, and the value computed from quantity, price and
// discount, rounded half away from zero (0.5 x 2.01 = 1.005 gives 1.01).
TEST(PositionsPage, ListCellsShowPicturesAndTheComputedValue) {
  PositionsFixture f;
  f.addOrder({{"AUFTRAG", 1}, {"TYP", "R"}, {"NTOBTO", "N"}, {"MWST", 20}});
  f.addPosition({{"AUFTRAG", 1}, {"SORT", 10}, {"ARTNR", 1}, {"MENGE", 0.5}, {"VKP", 2.01}, {"RABATT", 0}});
  f.addPosition({{"AUFTRAG", 1}, {"SORT", 20}, {"ARTNR", 1}, {"MENGE", 2.0}, {"VKP", 10.05}, {"RABATT", 10}});
  f.addPosition({{"AUFTRAG", 1}, {"SORT", 30}, {"TXT", "Text"}});
  auto w = f.open(1);
  const QAbstractItemModel* m = w->list()->model();
  ASSERT_EQ(m->rowCount(), 3);
  auto cell = [&](int row, int column) { return m->index(row, column).data().toString().trimmed(); };
  // Sort, Menge, Ein, Vkp, Rab, Wert, Bezeichnung
  EXPECT_EQ(cell(0, 0), "10");
  EXPECT_EQ(cell(0, 5), "1,01");
  EXPECT_EQ(cell(1, 1), "2,0");
  EXPECT_EQ(cell(1, 4), "10");
  EXPECT_EQ(cell(1, 5), "18,09");
  for (int column : {1, 3, 4, 5}) EXPECT_EQ(cell(2, column), "") << column;
}

TEST(PositionsPage, SortProposal) {
  struct Case {
    const char* what;
    std::vector<int> sorts;  // the order's positions
    int proposed;
  };
  const Case cases[] = {
      {"first position", {}, 10},
      {"after one", {10}, 20},
      {"after the last in SORT order, not in entry order", {30, 10}, 40},
      {"a position without SORT", {0}, 10},
      {"below the top", {9980}, 9990},
      {"at the top", {10, 9990}, 9990},
      {"past it", {10, 9995}, 9995},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PositionsFixture f;
    addOrder(f, kOrder);
    addOrder(f, kOrder + 1);
    for (int s : c.sorts) f.addPosition({{"AUFTRAG", kOrder}, {"SORT", s}, {"TXT", "Text"}});
    // The next order's positions are not this order's.
    f.addPosition({{"AUFTRAG", kOrder + 1}, {"SORT", 500}});
    auto w = f.open(kOrder);
    ASSERT_EQ(w->list()->model()->rowCount(), static_cast<int>(c.sorts.size()));
    newPosition(*w, cancel);
    EXPECT_EQ(w->SORT->number(), c.proposed);
    EXPECT_EQ(f.header.states, std::vector<int>{-1});
  }
}

TEST(PositionsPage, ArticlePriceInTheOrdersPriceMode) {
  struct Case {
    const char* what;
    char articleMode;
    const char* ntobto;
    double articlePrice;
    const char* vkp;  // as the form shows it
    const char* wert;
  };
  const Case cases[] = {
      {"net article, gross order", 'N', "B", 10.00, "12,00", "12,00"},
      {"gross article, net order", 'B', "N", 12.00, "10,00", "10,00"},
      {"same modes", 'N', "N", 10.00, "10,00", "10,00"},
      {"gross into gross", 'B', "B", 9.99, "9,99", "9,99"},
      // No price mode for articles set: the price field keeps what it held, empty in a new form.
      {"no article price mode", ' ', "B", 10.00, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PositionsFixture f;
    addOrder(f, kOrder, {{"NTOBTO", c.ntobto}, {"MWST", 20}});
    addScrew(f, c.articlePrice);
    f.header.mode = c.articleMode;
    auto w = f.open(kOrder);
    newPosition(*w, take);
    EXPECT_EQ(w->nArtNr, 5u);
    EXPECT_EQ(w->cKz, "A");
    EXPECT_EQ(w->MENGE->text().trimmed(), "1,0");
    EXPECT_EQ(w->VKP->text().trimmed(), c.vkp);
    EXPECT_EQ(w->WERT->text().trimmed(), c.wert);
    EXPECT_EQ(w->EINHEIT->value(), "Stk");
    EXPECT_EQ(w->TXT->value(), "Schraube 4x40");
    EXPECT_EQ(w->ZUSATZ->value(), "verzinkt");
    // An article brings its unit; quantity, price and discount are the user's.
    EXPECT_FALSE(w->EINHEIT->isEnabled());
    for (QWidget* e : {w->MENGE, w->VKP, w->RABATT}) EXPECT_TRUE(e->isEnabled()) << e->objectName().toStdString();
    EXPECT_EQ(focusName(*w), "MENGE");
  }
}

TEST(PositionsPage, OrderDiscountBeforeArticleDiscount) {
  struct Case {
    double order;
    double article;
    double position;
  };
  const Case cases[] = {{5, 10, 5}, {0, 10, 10}, {5, 0, 5}, {0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.order) + " / " + std::to_string(c.article));
    PositionsFixture f;
    addOrder(f, kOrder, {{"RABATT", c.order}});
    addScrew(f, 10, c.article);
    f.header.mode = 'B';  // the article's price as it is
    auto w = f.open(kOrder);
    newPosition(*w, take);
    EXPECT_EQ(w->RABATT->number(), c.position);
    EXPECT_EQ(w->WERT->number(), logic::GETAPOWERT(1, 10, c.position));
  }
}

TEST(PositionsPage, SaveChecksInOrder) {
  struct Case {
    const char* menge;
    const char* vkp;
    const char* rabatt;
    const char* message;  // nullptr: saved
    const char* focus;
    double wert;  // of the saved position
  };
  const Case cases[] = {
      {"-2", "-10", "0", "Menge UND Vkp negativ nicht erlaubt", "MENGE", 0},
      {"-2", "-10", "-1", "Menge UND Vkp negativ nicht erlaubt", "MENGE", 0},
      {"2", "10", "-1", "Der Rabatt muß positiv sein", "RABATT", 0},
      {"-2", "10", "", nullptr, nullptr, -20},  // a return
      {"2", "-10", "", nullptr, nullptr, -20},  // a credit
      {"0", "-10", "", nullptr, nullptr, 0},
      {"3", "9,99", "10", nullptr, nullptr, 26.97},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.menge) + " x " + c.vkp + " - " + c.rabatt);
    PositionsFixture f;
    addOrder(f, kOrder);
    addScrew(f);
    auto w = f.open(kOrder);
    newPosition(*w, take);
    type(w->MENGE, QString::fromUtf8(c.menge));
    type(w->VKP, QString::fromUtf8(c.vkp));
    type(w->RABATT, QString::fromUtf8(c.rabatt));
    save(*w);
    if (c.message) {
      ASSERT_EQ(f.messages.texts(), std::vector<std::string>{c.message});
      EXPECT_EQ(f.messages.messages[0].kind, base::MessageKind::kError);
      EXPECT_EQ(focusName(*w), c.focus);
      EXPECT_EQ(w->nRecNo, -1);
      EXPECT_EQ(positionsOf(f.company.ctx, kOrder), 0);
      continue;
    }
    EXPECT_TRUE(f.messages.messages.empty()) << f.messages.texts().front();
    EXPECT_EQ(w->nRecNo, 0);
    ASSERT_EQ(positionsOf(f.company.ctx, kOrder,
                          [&c](dbf::Table& t) {
                            EXPECT_EQ(
                                logic::GETAPOWERT(t.getNumber("MENGE"), t.getNumber("VKP"), t.getNumber("RABATT")),
                                c.wert);
                          }),
              1);
  }
}

// Before the article checks: a SORT out of range; then a position meant for an article that
// none was chosen for (an empty article list confirmed).
TEST(PositionsPage, SortAndMissingArticleChecks) {
  PositionsFixture f;
  addOrder(f, kOrder);
  auto w = f.open(kOrder);
  newPosition(*w, [](DLGPOSAUSWAHL& d) {
    EXPECT_EQ(d.DLVDATA->model()->rowCount(), 0);
    take(d);
  });
  EXPECT_EQ(w->nArtNr, 0u);
  EXPECT_EQ(w->cKz, "A");
  type(w->SORT, QStringLiteral("-1"));
  type(w->MENGE, QStringLiteral("-1"));
  type(w->VKP, QStringLiteral("-1"));
  save(*w);
  type(w->SORT, QStringLiteral("10"));
  save(*w);
  EXPECT_EQ(f.messages.texts(), (std::vector<std::string>{"Sort von 0-9999", "Noch kein Artikel ausgewählt"}));
  EXPECT_EQ(focusName(*w), "PSHPOSITION");
  EXPECT_EQ(w->nRecNo, -1);
  EXPECT_EQ(positionsOf(f.company.ctx, kOrder), 0);
}

TEST(PositionsPage, ANewArticlePositionIsAppendedToTheOrder) {
  PositionsFixture f;
  addOrder(f, kOrder, {{"NTOBTO", "N"}});
  addOrder(f, kOrder + 1);
  addScrew(f, 2.5);
  f.addPosition({{"AUFTRAG", kOrder}, {"SORT", 10}, {"TXT", "Vorher"}});
  // A deleted position's record is not taken again.
  f.addPosition({{"AUFTRAG", kOrder + 1}, {"SORT", 10}, {"TXT", "Gelöscht"}});
  {
    data::DBAPO apo(f.company.ctx.env);
    ASSERT_TRUE(apo->go(2).ok() && apo->lock() && apo->deleteRecord().ok() && apo->commit().ok());
  }
  auto w = f.open(kOrder);
  f.header.mode = 'N';
  newPosition(*w, take);
  type(w->MENGE, QStringLiteral("4"));
  EXPECT_FALSE(w->EINHEIT->isEnabled());  // the article's unit
  w->ZUSATZ->setValue(QStringLiteral("Zeile 1\nZeile 2"));
  save(*w);
  EXPECT_TRUE(f.messages.messages.empty()) << f.messages.texts().front();
  EXPECT_EQ(f.header.states, (std::vector<int>{-1, 0}));
  EXPECT_FALSE(w->MENGE->isEnabled());
  {
    data::DBAPO apo(f.company.ctx.env);
    EXPECT_EQ(apo->recCount(), 3u);
    ASSERT_TRUE(apo->go(3).ok());
    EXPECT_EQ(apo->getNumber("AUFTRAG"), kOrder);
    EXPECT_EQ(apo->getNumber("SORT"), 20);
    EXPECT_EQ(apo->getNumber("ARTNR"), 5);
    EXPECT_EQ(apo->getNumber("MENGE"), 4);
    EXPECT_EQ(apo->getString("EINHEIT"), "Stk");
    EXPECT_EQ(apo->getNumber("VKP"), 2.5);
    EXPECT_EQ(apo->getNumber("RABATT"), 0);
    EXPECT_EQ(stored(apo.table(), "TXT"), "Schraube 4x40");
    EXPECT_EQ(apo->getString("ZUSATZ"), "Zeile 1\nZeile 2");
  }
  // The list shows it, with its value, under the one before.
  ASSERT_EQ(w->list()->model()->rowCount(), 2);
  EXPECT_EQ(w->list()->currentIndex().row(), 1);
  EXPECT_EQ(cell(*w, 1, 0), "20");
  EXPECT_EQ(cell(*w, 1, 5), "10,00");
  EXPECT_EQ(w->WERT->text().trimmed(), "10,00");
  EXPECT_TRUE(w->hasPositions());
}

TEST(PositionsPage, CancelInTheSelectionLeavesAnEmptyTextPosition) {
  PositionsFixture f;
  addOrder(f, kOrder);
  addScrew(f);
  auto w = f.open(kOrder);
  newPosition(*w, [](DLGPOSAUSWAHL& d) {
    EXPECT_EQ(d.cKz, "A");
    QTest::keyClick(d.SLESUCHE, Qt::Key_Escape);  // as "&Abbruch"
  });
  EXPECT_EQ(w->nArtNr, 0u);
  EXPECT_EQ(w->cKz, "T");
  for (toolkit::SingleLineEdit* e : {w->MENGE, w->EINHEIT, w->VKP, w->RABATT, w->TXT, w->WERT}) {
    EXPECT_TRUE(e->text().trimmed().isEmpty()) << e->objectName().toStdString();
  }
  for (QWidget* e : {w->MENGE, w->VKP, w->RABATT}) EXPECT_FALSE(e->isEnabled()) << e->objectName().toStdString();
  EXPECT_TRUE(w->TXT->isEnabled());
  EXPECT_EQ(focusName(*w), "TXT");
  save(*w);
  EXPECT_TRUE(f.messages.messages.empty()) << f.messages.texts().front();
  ASSERT_EQ(positionsOf(f.company.ctx, kOrder,
                        [](dbf::Table& t) {
                          EXPECT_EQ(t.getNumber("SORT"), 10);
                          EXPECT_EQ(t.getNumber("ARTNR"), 0);
                          EXPECT_EQ(logic::GETAPOWERT(t.getNumber("MENGE"), t.getNumber("VKP"), t.getNumber("RABATT")),
                                    0);
                        }),
            1);
  EXPECT_EQ(cell(*w, 0, 5), "");
}

TEST(PositionsPage, ATextBlockTurnsAnArticlePositionIntoATextPosition) {
  PositionsFixture f;
  addOrder(f, kOrder);
  addScrew(f);
  f.addText({{"TXTNR", "GRUSS"}, {"TXT", "Mit freundlichen Grüßen"}, {"ZUSATZ", "Ihr Team  "}});
  f.addPosition({{"AUFTRAG", kOrder},
                 {"SORT", 10},
                 {"ARTNR", 5},
                 {"MENGE", 2},
                 {"EINHEIT", "Stk"},
                 {"VKP", 3},
                 {"RABATT", 10},
                 {"TXT", "Schraube"}});
  auto w = f.open(kOrder);
  EXPECT_EQ(w->WERT->text().trimmed(), "5,40");
  w->command(ui::shell::kCmdEdit)->trigger();
  ASSERT_EQ(w->nRecNo, 1);
  EXPECT_EQ(w->nArtNr, 5u);
  EXPECT_EQ(focusName(*w), "MENGE");
  ASSERT_TRUE(withSelection([&w] { w->PSHPOSITION->click(); },
                            [](DLGPOSAUSWAHL& d) {
                              EXPECT_TRUE(d.RBGKZ->isEnabled());
                              d.RDBKZ_T->click();
                              EXPECT_EQ(d.cKz, "T");
                              ASSERT_EQ(d.DLVDATA->model()->rowCount(), 1);
                              QTest::keyClick(d.SLESUCHE, Qt::Key_Return);
                            }));
  EXPECT_EQ(w->nArtNr, 0u);
  EXPECT_EQ(w->cKz, "T");
  EXPECT_EQ(w->TXT->value(), "Mit freundlichen Grüßen");
  EXPECT_EQ(w->ZUSATZ->value(), "Ihr Team");
  for (toolkit::SingleLineEdit* e : {w->MENGE, w->EINHEIT, w->VKP, w->RABATT, w->WERT}) {
    EXPECT_TRUE(e->text().trimmed().isEmpty()) << e->objectName().toStdString();
  }
  EXPECT_EQ(focusName(*w), "TXT");
  save(*w);
  EXPECT_TRUE(f.messages.messages.empty()) << f.messages.texts().front();
  EXPECT_EQ(f.header.states, (std::vector<int>{1, 0}));
  ASSERT_EQ(positionsOf(f.company.ctx, kOrder,
                        [](dbf::Table& t) {
                          for (const char* field : {"ARTNR", "MENGE", "VKP", "RABATT"})
                            EXPECT_EQ(t.getNumber(field), 0) << field;
                          EXPECT_EQ(stored(t, "TXT"), "Mit freundlichen Grüßen");
                        }),
            1);
}

// What a position of an order may become depends on the order: a numbered invoice or credit note
// has been posted, so it takes texts only and keeps its article positions as they are.
TEST(PositionsPage, NumberedInvoicesAndCreditNotesTakeTextsOnly) {
  struct Case {
    const char* typ;
    int typnr;
    bool articles;
  };
  const Case cases[] = {{"R", 0, true}, {"R", 1234, false}, {"G", 55, false}, {"A", 8, true}, {"G", 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typ) + " " + std::to_string(c.typnr));
    PositionsFixture f;
    addOrder(f, kOrder, {{"TYP", c.typ}, {"TYPNR", c.typnr}});
    addScrew(f);
    f.addText({{"TXTNR", "LIEF"}, {"TXT", "Lieferung frei Haus"}});
    f.addPosition({{"AUFTRAG", kOrder}, {"SORT", 10}, {"ARTNR", 5}, {"MENGE", 1}, {"VKP", 10}, {"TXT", "Schraube"}});
    f.addPosition({{"AUFTRAG", kOrder}, {"SORT", 20}, {"TXT", "Nur Text"}});
    auto w = f.open(kOrder);

    // Editing the article position: quantity, price and discount only while it may change.
    w->PSHEDIT();
    ASSERT_EQ(w->nRecNo, 1);
    for (QWidget* e : {w->MENGE, w->VKP, w->RABATT}) {
      EXPECT_EQ(e->isEnabled(), c.articles) << e->objectName().toStdString();
    }
    EXPECT_EQ(focusName(*w), c.articles ? "MENGE" : "TXT");
    w->PSHCANCEL();

    // The selection offers what may be added.
    newPosition(*w, [&c](DLGPOSAUSWAHL& d) {
      EXPECT_EQ(d.cKz, c.articles ? "A" : "T");
      EXPECT_EQ(d.RBGKZ->value().toString(), d.cKz);
      EXPECT_EQ(d.RBGKZ->isEnabled(), c.articles);
      EXPECT_EQ(d.PSHFREI->isEnabled(), c.articles);  // a free position has a price
      EXPECT_EQ(d.DLVDATA->model()->headerData(0, Qt::Horizontal).toString(),
                c.articles ? "Bezeichnung *" : "Kürzel *");
      if (!c.articles) take(d);  // the text
      if (c.articles) cancel(d);
    });
    if (!c.articles) {
      EXPECT_EQ(w->TXT->value(), "Lieferung frei Haus");
      save(*w);
      EXPECT_TRUE(f.messages.messages.empty()) << f.messages.texts().front();
    } else {
      w->PSHCANCEL();
    }

    // Deleting: the article position only while the order is not posted; the text position always.
    ASSERT_TRUE(w->goTop().ok());
    f.messages.answers = {true};
    w->command(ui::shell::kCmdDelete)->trigger();
    if (c.articles) {
      EXPECT_EQ(f.messages.texts(), std::vector<std::string>{"Soll der Datensatz gelöscht werden?"});
    } else {
      EXPECT_EQ(f.messages.texts(), std::vector<std::string>{"Der Auftrag ist bereits abgerechnet"});
      EXPECT_EQ(f.messages.messages[0].kind, base::MessageKind::kError);
    }
    f.messages.clear();
    ASSERT_TRUE(w->goBottom().ok());
    f.messages.answers = {true};
    w->command(ui::shell::kCmdDelete)->trigger();
    EXPECT_EQ(f.messages.texts(), std::vector<std::string>{"Soll der Datensatz gelöscht werden?"});
    // A posted order keeps its article position and "Nur Text"; the text added above went.
    const int left = c.articles ? 0 : 2;
    EXPECT_EQ(positionsOf(f.company.ctx, kOrder), left);
    EXPECT_EQ(w->list()->model()->rowCount(), left);
  }
}

// A posted article position keeps its article, quantity, price and discount whatever the
// selection gives: cancelled (Esc or "&Abbruch") nothing changes, a text block replaces only its
// texts. The document's value never drops after it was posted.
TEST(PositionsPage, APostedArticlePositionKeepsItsValues) {
  struct Case {
    const char* name;
    const char* typ;
    std::function<void(DLGPOSAUSWAHL&)> act;
    const char* txt;  // the text stored afterwards
    const char* zusatz;
  };
  const Case cases[] = {
      {"invoice, Abbruch", "R", cancel, "Schraube", "verzinkt"},
      {"credit note, Esc", "G", [](DLGPOSAUSWAHL& d) { QTest::keyClick(d.SLESUCHE, Qt::Key_Escape); }, "Schraube",
       "verzinkt"},
      {"invoice, text block", "R", take, "Lieferung frei Haus", "ab Lager"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PositionsFixture f;
    addOrder(f, kOrder, {{"TYP", c.typ}, {"TYPNR", 25000004}});
    addScrew(f);
    f.addText({{"TXTNR", "LIEF"}, {"TXT", "Lieferung frei Haus"}, {"ZUSATZ", "ab Lager"}});
    f.addPosition({{"AUFTRAG", kOrder},
                   {"SORT", 10},
                   {"ARTNR", 5},
                   {"MENGE", 2},
                   {"EINHEIT", "Stk"},
                   {"VKP", 3},
                   {"RABATT", 10},
                   {"TXT", "Schraube"},
                   {"ZUSATZ", "verzinkt"}});
    auto w = f.open(kOrder);
    w->command(ui::shell::kCmdEdit)->trigger();
    ASSERT_EQ(w->nRecNo, 1);
    ASSERT_TRUE(withSelection([&w] { w->PSHPOSITION->click(); }, c.act));
    EXPECT_EQ(w->nArtNr, 5u);
    EXPECT_EQ(w->MENGE->number(), 2);
    EXPECT_EQ(w->VKP->number(), 3);
    EXPECT_EQ(w->RABATT->number(), 10);
    EXPECT_EQ(w->WERT->text().trimmed(), "5,40");
    save(*w);
    EXPECT_TRUE(f.messages.messages.empty()) << f.messages.texts().front();
    EXPECT_EQ(w->nRecNo, 0);
    ASSERT_EQ(positionsOf(f.company.ctx, kOrder,
                          [&c](dbf::Table& t) {
                            EXPECT_EQ(t.getNumber("ARTNR"), 5);
                            EXPECT_EQ(t.getNumber("MENGE"), 2);
                            EXPECT_EQ(t.getNumber("VKP"), 3);
                            EXPECT_EQ(t.getNumber("RABATT"), 10);
                            EXPECT_EQ(stored(t, "TXT"), c.txt);
                            EXPECT_EQ(stored(t, "ZUSATZ"), c.zusatz);
                          }),
              1);
    EXPECT_EQ(cell(*w, 0, 5), "5,40");
  }
}

// "Freie Position": text, quantity, unit, price and discount typed in, no article; stored with
// article number 0 and its values, taken up again as a free position, its value in the totals.
TEST(PositionsPage, AFreePositionHasAPriceButNoArticle) {
  PositionsFixture f;
  addOrder(f, kOrder, {{"NTOBTO", "N"}, {"RABATT", 5}});
  f.company.ini->WRITESTRING("SONSTIGES", "Einheit", "Std");
  auto w = f.open(kOrder);
  newPosition(*w, [](DLGPOSAUSWAHL& d) { d.PSHFREI->click(); });
  EXPECT_EQ(w->cKz, "F");
  EXPECT_EQ(w->nArtNr, 0u);
  for (QWidget* e : {w->MENGE, w->EINHEIT, w->VKP, w->RABATT, w->TXT}) {
    EXPECT_TRUE(e->isEnabled()) << e->objectName().toStdString();
  }
  EXPECT_EQ(w->MENGE->number(), 1);
  EXPECT_EQ(w->EINHEIT->value(), "Std");  // the company's default unit
  EXPECT_EQ(w->RABATT->number(), 5);      // the order's discount
  // The checks of a free position: a text, a unit, and the price rules of articles.
  struct Check {
    std::function<void()> make;
    const char* message;
    const char* focus;
  };
  const Check checks[] = {
      {[] {}, "Die Bezeichnung muß eingegeben werden", "TXT"},
      {[&] {
         type(w->TXT, QStringLiteral("Anfahrt und Montage"));
         w->EINHEIT->setValue(QString());
       },
       "Die Einheit muß eingegeben werden", "EINHEIT"},
      {[&] {
         type(w->EINHEIT, QStringLiteral("Std"));
         type(w->MENGE, QStringLiteral("-2"));
         type(w->VKP, QStringLiteral("-45"));
       },
       "Menge UND Vkp negativ nicht erlaubt", "MENGE"},
  };
  for (const Check& c : checks) {
    SCOPED_TRACE(c.message);
    c.make();
    w->okButton()->click();
    EXPECT_EQ(f.messages.texts(), std::vector<std::string>{c.message});
    EXPECT_EQ(focusName(*w), c.focus);
    f.messages.clear();
  }
  type(w->MENGE, QStringLiteral("2,5"));
  type(w->VKP, QStringLiteral("48"));
  save(*w);
  EXPECT_TRUE(f.messages.messages.empty()) << f.messages.texts().front();
  ASSERT_EQ(positionsOf(f.company.ctx, kOrder,
                        [](dbf::Table& t) {
                          EXPECT_EQ(t.getNumber("ARTNR"), 0);
                          EXPECT_EQ(t.getNumber("MENGE"), 2.5);
                          EXPECT_EQ(stored(t, "EINHEIT"), "Std");
                          EXPECT_EQ(t.getNumber("VKP"), 48);
                          EXPECT_EQ(t.getNumber("RABATT"), 5);
                          EXPECT_EQ(stored(t, "TXT"), "Anfahrt und Montage");
                        }),
            1);
  EXPECT_EQ(cell(*w, 0, 5), "114,00");  // 2.5 x 48 less 5 %
  // The totals under the list count it: net 114.00, 20 % VAT 22.80.
  EXPECT_EQ(w->GRPSUMME->NETTO->text(), "114,00");
  EXPECT_EQ(w->GRPSUMME->MWSTBETRAG->text(), "22,80");
  EXPECT_EQ(w->GRPSUMME->BRUTTO->text(), "136,80");
  // Edited again, it is a free position with its values open to change.
  w->PSHEDIT();
  EXPECT_EQ(w->cKz, "F");
  for (QWidget* e : {w->MENGE, w->EINHEIT, w->VKP, w->RABATT}) {
    EXPECT_TRUE(e->isEnabled()) << e->objectName().toStdString();
  }
  type(w->VKP, QStringLiteral("50"));
  save(*w);
  EXPECT_EQ(cell(*w, 0, 5), "118,75");
  EXPECT_EQ(w->GRPSUMME->BRUTTO->text(), "142,50");
}

TEST(PositionsPage, ValueDisplayFollowsTheFormAndTheRecord) {
  PositionsFixture f;
  addOrder(f, kOrder);
  addOrder(f, kOrder + 1);
  addScrew(f);
  f.addPosition({{"AUFTRAG", kOrder}, {"SORT", 10}, {"ARTNR", 5}, {"MENGE", 2}, {"VKP", 1.5}, {"TXT", "A"}});
  f.addPosition({{"AUFTRAG", kOrder}, {"SORT", 20}, {"ARTNR", 5}, {"MENGE", 1}, {"VKP", 7}, {"RABATT", 50}});
  f.addPosition({{"AUFTRAG", kOrder + 1}, {"SORT", 10}, {"ARTNR", 5}, {"MENGE", 3}, {"VKP", 9.99}, {"RABATT", 10}});
  auto w = f.open(kOrder);
  EXPECT_EQ(w->WERT->text().trimmed(), "3,00");
  ASSERT_TRUE(w->skipNext().ok());
  EXPECT_EQ(w->WERT->text().trimmed(), "3,50");
  // The list follows the order the relation moves the positions to.
  f.goOrder(kOrder + 1);
  ASSERT_EQ(w->list()->model()->rowCount(), 1);
  EXPECT_EQ(cell(*w, 0, 5), "26,97");
  EXPECT_EQ(w->WERT->text().trimmed(), "26,97");
  EXPECT_EQ(w->list()->currentIndex().row(), 0);
  f.goOrder(kOrder);
  EXPECT_EQ(w->list()->model()->rowCount(), 2);

  // Typed values count when the focus leaves or enters quantity, price or discount.
  w->PSHEDIT();
  ASSERT_GT(w->nRecNo, 0);
  struct Step {
    toolkit::SingleLineEdit* edit;
    const char* typed;
    toolkit::SingleLineEdit* next;
    const char* wert;
  };
  const Step steps[] = {{w->MENGE, "4", w->VKP, "6,00"},
                        {w->VKP, "2,5", w->RABATT, "10,00"},
                        {w->RABATT, "10", w->MENGE, "9,00"},
                        {w->MENGE, "-1", w->VKP, "-2,25"}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.typed);
    type(s.edit, QString::fromUtf8(s.typed));
    s.next->setFocus();
    EXPECT_EQ(w->WERT->text().trimmed(), s.wert);
  }
  EXPECT_FALSE(w->WERT->isEnabled());
  w->PSHCANCEL();
  EXPECT_EQ(w->WERT->text().trimmed(), "3,00");
  EXPECT_EQ(f.header.states, (std::vector<int>{1, 0}));
}

TEST(PositionsPage, HeadingLabelsAndList) {
  PositionsFixture f;
  addOrder(f, kOrder);
  f.addPosition(
      {{"AUFTRAG", kOrder}, {"SORT", 10}, {"ARTNR", 5}, {"MENGE", 2}, {"EINHEIT", "Stk"}, {"VKP", 1.5}, {"TXT", "A"}});
  f.addPosition({{"AUFTRAG", kOrder}, {"SORT", 20}, {"TXT", "Nur Text"}});
  auto w = f.open(kOrder);
  QAbstractItemModel* m = w->list()->model();
  const char* captions[] = {"Sort", "Menge", "Ein", "Vkp", "Rab", "Wert", "Bezeichnung"};
  const bool right[] = {true, true, false, true, true, true, false};
  const char* article[] = {"10", "2,0", "Stk", "1,50", "", "3,00", "A"};
  ASSERT_EQ(m->columnCount(), 7);
  for (int c = 0; c < 7; ++c) {
    SCOPED_TRACE(captions[c]);
    EXPECT_EQ(m->headerData(c, Qt::Horizontal).toString(), captions[c]);
    EXPECT_EQ(cell(*w, 0, c), article[c]);
    const auto align = m->index(0, c).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask;
    EXPECT_EQ(align, right[c] ? Qt::AlignRight : Qt::AlignLeft);
  }
  // A text position shows no numbers.
  for (int c = 1; c < 6; ++c) EXPECT_EQ(cell(*w, 1, c), "") << captions[c];
  // The largest numbers the pictures hold show whole.
  f.addPosition({{"AUFTRAG", kOrder}, {"SORT", 9999}, {"MENGE", 99999.9}, {"VKP", 999999.99}, {"RABATT", 99}});
  w->list()->refresh();
  ASSERT_EQ(m->rowCount(), 3);
  for (int c : {0, 1, 3, 4, 5}) {
    const QString largest = c == 5 ? QStringLiteral("9999999,99") : m->index(2, c).data().toString().trimmed();
    EXPECT_GT(w->list()->columnWidth(c), w->list()->fontMetrics().horizontalAdvance(largest) + 4) << captions[c];
  }

  struct Heading {
    bool net;
    QColor colour;
    const char* vkp;
    const char* wert;
  };
  for (const Heading& h : {Heading{true, QColor(Qt::darkGreen), "Vkp Nto", "Wert Nto"},
                           Heading{false, QColor(Qt::blue), "Vkp Bto", "Wert Bto"}}) {
    w->setOrderHeading(QStringLiteral("Auftrag 17 Huber"), h.net, h.colour);
    EXPECT_EQ(w->TXTAUFTRAG->text(), "Auftrag 17 Huber");
    EXPECT_EQ(w->TXTVKP->text(), h.vkp);
    EXPECT_EQ(w->TXTWERT->text(), h.wert);
    for (QLabel* l : {w->TXTVKP, w->TXTWERT}) EXPECT_EQ(l->palette().color(QPalette::WindowText), h.colour);
    EXPECT_EQ(m->headerData(3, Qt::Horizontal).toString(), h.vkp);
    EXPECT_GE(w->list()->columnWidth(3), w->list()->headingWidth(3));
    EXPECT_EQ(m->rowCount(), 3);
    EXPECT_EQ(cell(*w, 0, 3), "1,50");
  }

  // The form's numbers show their largest values whole.
  struct Widest {
    toolkit::SingleLineEdit* edit;
    double value;
  };
  for (const Widest& c : {Widest{w->SORT, 9999}, Widest{w->MENGE, -99999.9}, Widest{w->VKP, -999999.99},
                          Widest{w->RABATT, 99}, Widest{w->WERT, -9999999.99}}) {
    const QString text = toolkit::formatNumber(c.value, c.edit->picture());
    EXPECT_GE(c.edit->width(), c.edit->fontMetrics().horizontalAdvance(text) + 8) << c.edit->objectName().toStdString();
  }

  // What the inputs take.
  w->PSHEDIT();
  struct Limit {
    toolkit::SingleLineEdit* edit;
    const char* typed;
    const char* kept;
  };
  const Limit limits[] = {{w->SORT, "12345", "1234"},
                          {w->MENGE, "123456,78", "12345,7"},
                          {w->VKP, "1234567,891", "123456,89"},
                          {w->RABATT, "123", "12"}};
  for (const Limit& l : limits) {
    SCOPED_TRACE(l.edit->objectName().toStdString());
    type(l.edit, QString::fromUtf8(l.typed));
    EXPECT_EQ(l.edit->text(), QString::fromUtf8(l.kept));
  }
  type(w->TXT, QString(80, QLatin1Char('x')));
  EXPECT_EQ(w->TXT->text().size(), 74);
  w->ZUSATZ->setValue(QString(400, QLatin1Char('z')));
  EXPECT_EQ(w->ZUSATZ->value().size(), 300);
}

// A position another station is editing can neither be edited nor deleted here, and the order
// window hears of no state change.
TEST(PositionsPage, APositionLockedElsewhereStaysAsItIs) {
  PositionsFixture f;
  addOrder(f, kOrder);
  f.addPosition({{"AUFTRAG", kOrder}, {"SORT", 10}, {"ARTNR", 5}, {"MENGE", 1}, {"VKP", 10}});
  testkit::Pipe locked;   // rival -> test
  testkit::Pipe release;  // test -> rival
  const pid_t rival = testkit::spawn([&]() -> int {
    logic::testing::Company::Rival r(f.company);
    data::DBAPO apo(r.ctx.env);
    const bool ok = apo.ok() && apo->go(1).ok() && apo->lock();
    locked.send(ok ? 'L' : 'F');
    release.wait();
    return ok ? 0 : 1;
  });
  ASSERT_EQ(locked.wait(), 'L');
  auto w = f.open(kOrder);
  w->command(ui::shell::kCmdEdit)->trigger();
  f.messages.answers = {true};
  w->command(ui::shell::kCmdDelete)->trigger();
  release.send('r');
  EXPECT_EQ(testkit::join(rival), 0);
  ASSERT_EQ(f.messages.texts(), (std::vector<std::string>{"Datensatz derzeit gesperrt", "Datensatz derzeit gesperrt"}));
  EXPECT_EQ(f.messages.messages[0].title, "Datensatz bearbeiten");
  EXPECT_EQ(f.messages.messages[1].title, "Datensatz löschen");
  EXPECT_EQ(w->nRecNo, 0);
  EXPECT_TRUE(f.header.states.empty());
  EXPECT_FALSE(w->MENGE->isEnabled());
  EXPECT_FALSE(w->PSHPOSITION->isEnabled());
  EXPECT_EQ(positionsOf(f.company.ctx, kOrder), 1);
}

// A write the disk refuses is no save: the page says so and keeps the entry, and saves it once the
// disk works again.
TEST(PositionsPage, SavesTheDiskRefusesAreReported) {
  testkit::FaultFileSystem fs;
  PositionsFixture f(fs);
  addOrder(f, kOrder);
  addScrew(f);
  f.addPosition({{"AUFTRAG", kOrder}, {"SORT", 10}, {"ARTNR", 5}, {"MENGE", 1}, {"VKP", 10}});
  auto w = f.open(kOrder);

  newPosition(*w, take);
  fs.armWrite(1, testkit::FaultFileSystem::Fault::kNoSpace, true);
  save(*w);
  fs.disarm();
  EXPECT_EQ(f.messages.texts(), std::vector<std::string>{"Fehler beim Einfügen eines Datensatzes"});
  EXPECT_EQ(w->nRecNo, -1);
  EXPECT_EQ(focusName(*w), "MENGE");
  EXPECT_EQ(positionsOf(f.company.ctx, kOrder), 1);
  w->PSHCANCEL();

  f.messages.clear();
  f.header.states.clear();
  w->PSHEDIT();
  ASSERT_EQ(w->nRecNo, 1);
  type(w->MENGE, QStringLiteral("3"));
  fs.armWrite(1, testkit::FaultFileSystem::Fault::kIoError, true);
  save(*w);
  fs.disarm();
  ASSERT_EQ(f.messages.texts().size(), 1u);
  EXPECT_EQ(f.messages.texts()[0].rfind("Der Datensatz kann nicht gespeichert werden:\n", 0), 0u)
      << f.messages.texts()[0];
  EXPECT_EQ(w->nRecNo, 1);
  EXPECT_EQ(f.header.states, std::vector<int>{1});
  save(*w);
  EXPECT_EQ(f.messages.texts().size(), 1u);
  EXPECT_EQ(w->nRecNo, 0);
  EXPECT_EQ(f.header.states, (std::vector<int>{1, 0}));
  positionsOf(f.company.ctx, kOrder, [](dbf::Table& t) { EXPECT_EQ(t.getNumber("MENGE"), 3); });
}

}  // namespace
}  // namespace zentor::ui::orders
