// The article window through its controls: save checks in their order, the defaults of a new
// article, the price labels, the incremental search, the deletion guard of articles with sales,
// the number range (the highest in use + 1, drawn under the number-range lock, at most 99999),
// recycled records, and saves the disk refuses.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <functional>

#include "data/functions.h"
#include "data/tables.h"
#include "logic/krs.h"
#include "os/inifile.h"
#include "support/window_fixture.h"
#include "testkit/faultfs.h"
#include "testkit/files.h"
#include "testkit/rival.h"
#include "toolkit/dialog_units.h"
#include "ui/masterdata/dta_art.h"

namespace zentor::ui::masterdata {
namespace {

using logic::testing::addRecord;
using testing::focusName;
using testing::liveRecords;
using testing::WindowFixture;

using Fields = std::vector<std::pair<std::string, dbf::Value>>;

void addArticle(WindowFixture& f, const Fields& fields) {
  data::DBART art(f.company.ctx.env);
  addRecord(art.table(), fields);
}

void addRate(WindowFixture& f, int rate, bool isDefault, bool active) {
  data::DBMWS mws(f.company.ctx.env);
  addRecord(mws.table(), {{"MWST", rate},
                          {"FIBU", 8400},
                          {"DEFAULT", dbf::Value::logical(isDefault)},
                          {"AKTIV", dbf::Value::logical(active)}});
}

void addGroup(WindowFixture& f, int nr, const char* text) {
  data::DBAGR agr(f.company.ctx.env);
  addRecord(agr.table(), {{"AGRNR", nr}, {"TXT", text}});
}

// The usual company: unit "Stk", net prices, rates 19 (default) and 7 active, 16 no longer.
void prepareCompany(WindowFixture& f) {
  f.company.ini->WRITESTRING("SONSTIGES", "Einheit", "Stk");
  f.company.ini->WRITESTRING("SONSTIGES", "BtoNto", "Netto");
  addRate(f, 7, false, true);
  addRate(f, 16, false, false);
  addRate(f, 19, true, true);
  addGroup(f, 1, "Holz");
  addGroup(f, 2, "Metall");
}

// Key by key, umlauts included (the key code of a Latin-1 letter is its upper-case code).
void keys(QWidget* w, const QString& text) {
  for (QChar c : text) QTest::sendKeyEvent(QTest::Click, w, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
}

void type(toolkit::SingleLineEdit* e, const QString& text) {
  e->setFocus();
  e->clear();
  keys(e, text);
}

void choose(toolkit::DropDownList* combo, const QString& text) {
  combo->setFocus();
  combo->setCurrentIndex(combo->findText(text));
  ASSERT_GE(combo->currentIndex(), 0) << text.toStdString();
}

// Fills a new article that passes every check.
void fillValid(DTAART& w, const QString& text) {
  type(w.TXT, text);
  choose(w.AGRNR, QStringLiteral("Metall"));
  type(w.EKP, QStringLiteral("1,5"));
  type(w.VKP, QStringLiteral("2,95"));
}

// Enter in the control typed in last, as the user saves.
void save(DTAART& w) { QTest::keyClick(w.focusWidget(), Qt::Key_Return); }

// The live article with this number, read through a fresh table object; false when none.
bool readArticle(WindowFixture& f, uint32_t artnr, const std::function<void(dbf::Table&)>& check) {
  data::DBART art(f.company.ctx.env);
  art->setFilter("!Deleted()");
  for (dbf::Status s = art->goTop(); s.ok() && !art->eof(); s = art->skip(1)) {
    if (art->getNumber("ARTNR") == artnr) {
      check(art.table());
      return true;
    }
  }
  return false;
}

TEST(ArticleWindow, SaveChecksInOrder) {
  // Every input starts wrong; each case puts one more right, in the order the checks run, so
  // each message shows that the checks before it passed and the ones after it were not reached.
  using Fix = std::function<void(DTAART&)>;
  struct Case {
    const char* fixed;  // what the case puts right
    Fix fix;
    const char* message;
    const char* focus;
  };
  const Case cases[] = {
      {"nothing", nullptr, "Der Text muß eingegeben werden", "TXT"},
      {"text", [](DTAART& w) { type(w.TXT, QStringLiteral("Schraube")); }, "Die Artikelgruppe muß ausgewählt werden",
       "AGRNR"},
      {"group", [](DTAART& w) { choose(w.AGRNR, QStringLiteral("Metall")); }, "Die Einheit muß eingegeben werden",
       "EINHEIT"},
      {"unit", [](DTAART& w) { type(w.EINHEIT, QStringLiteral("Stk")); },
       "Der Mwst-Satz ist nicht zulässig.\nZulässig sind 7 % und 19 % (aktive Steuersätze unter Basisdaten / "
       "Steuersätze).",
       "MWST"},
      {"rate", [](DTAART& w) { type(w.MWST, QStringLiteral("19")); }, "Der Ekp muß positiv sein", "EKP"},
      {"purchase price", [](DTAART& w) { type(w.EKP, QStringLiteral("0")); }, "Der Vkp muß positiv sein", "VKP"},
      {"sales price", [](DTAART& w) { type(w.VKP, QStringLiteral("0")); }, "Der Rabatt muß positiv sein", "RABATT"},
  };
  for (size_t n = 0; n < std::size(cases); ++n) {
    SCOPED_TRACE(cases[n].fixed);
    WindowFixture f;
    prepareCompany(f);
    auto w = f.open<DTAART>();
    w->PSHNEW();
    type(w->TXT, QStringLiteral("   "));  // blanks are no text
    type(w->EINHEIT, QString());
    type(w->MWST, QStringLiteral("16"));  // exists, but is no longer active
    type(w->EKP, QStringLiteral("-1"));
    type(w->VKP, QStringLiteral("-0,01"));
    type(w->RABATT, QStringLiteral("-1"));
    for (size_t i = 1; i <= n; ++i) cases[i].fix(*w);
    save(*w);
    ASSERT_EQ(f.messages.messages.size(), 1u);
    EXPECT_EQ(f.messages.messages[0].text, cases[n].message);
    EXPECT_EQ(f.messages.messages[0].kind, base::MessageKind::kError);
    EXPECT_EQ(f.messages.messages[0].owner, nullptr);
    EXPECT_EQ(focusName(*w), cases[n].focus);
    EXPECT_EQ(w->nRecNo, -1);
    EXPECT_EQ(liveRecords<data::DBART>(f.company.ctx), 0);
  }
}

TEST(ArticleWindow, NewArticleStartsWithTheDefaultsAndSavesZeroPrices) {
  WindowFixture f;
  prepareCompany(f);
  addArticle(f, {{"ARTNR", 3}, {"TXT", "Alt"}});
  addArticle(f, {{"ARTNR", 41}, {"TXT", "Bolzen"}, {"VKMENGE", 5}, {"ANLDAT", dbf::Date::fromYmd(2020, 1, 2)}});
  auto w = f.open<DTAART>();
  EXPECT_EQ(w->TXTEKP->text(), "Ekp Nto:");
  EXPECT_EQ(w->TXTVKP->text(), "Vkp Nto:");
  EXPECT_EQ(w->TXTEKP->palette().color(QPalette::WindowText), QColor(Qt::black));
  EXPECT_EQ(w->TXTVKP->palette().color(QPalette::WindowText), QColor(Qt::black));

  w->PSHNEW();
  EXPECT_EQ(focusName(*w), "TXT");
  EXPECT_TRUE(w->TXT->value().isEmpty());
  EXPECT_EQ(w->AGRNR->currentIndex(), -1);
  EXPECT_EQ(w->EINHEIT->value(), "Stk");
  EXPECT_EQ(w->MWST->value().trimmed(), "19");  // the default rate, not the lowest active one
  for (toolkit::SingleLineEdit* e : {w->EKP, w->VKP, w->RABATT, w->VKMENGE, w->VKUMSNTO}) {
    EXPECT_TRUE(e->value().trimmed().isEmpty()) << e->objectName().toStdString();
  }
  EXPECT_TRUE(w->ZUSATZ->value().isEmpty());
  EXPECT_TRUE(w->ANLDAT->isEmptyDate());
  EXPECT_TRUE(w->LBWDAT->isEmptyDate());
  // The statistics are kept by the order postings: never typed into.
  for (QWidget* d : {static_cast<QWidget*>(w->VKMENGE), static_cast<QWidget*>(w->VKUMSNTO),
                     static_cast<QWidget*>(w->ANLDAT), static_cast<QWidget*>(w->LBWDAT)}) {
    EXPECT_FALSE(d->isEnabled()) << d->objectName().toStdString();
    EXPECT_NE(qobject_cast<QGroupBox*>(d->parentWidget()), nullptr) << d->objectName().toStdString();
  }
  EXPECT_FALSE(w->SLESUCHE->isEnabled());

  type(w->TXT, QStringLiteral("Schraube"));
  choose(w->AGRNR, QStringLiteral("Metall"));
  type(w->MWST, QStringLiteral("7"));
  type(w->EKP, QStringLiteral("0"));
  type(w->RABATT, QStringLiteral("0"));
  w->ZUSATZ->setValue(QStringLiteral("verzinkt"));
  type(w->VKP, QString());  // an empty price is 0 as well
  save(*w);
  EXPECT_TRUE(f.messages.messages.empty()) << f.messages.texts().front();
  EXPECT_EQ(w->nRecNo, 0);
  EXPECT_TRUE(w->SLESUCHE->isEnabled());
  EXPECT_EQ(liveRecords<data::DBART>(f.company.ctx), 3);
  // The highest number in use + 1, and today as the creation date.
  EXPECT_TRUE(readArticle(f, 42, [](dbf::Table& t) {
    EXPECT_EQ(t.getString("TXT").substr(0, 9), "Schraube ");
    EXPECT_EQ(t.getNumber("AGRNR"), 2);
    EXPECT_EQ(t.getString("EINHEIT"), "Stk");
    EXPECT_EQ(t.getNumber("MWST"), 7);
    EXPECT_EQ(t.getNumber("EKP"), 0);
    EXPECT_EQ(t.getNumber("VKP"), 0);
    EXPECT_EQ(t.getNumber("RABATT"), 0);
    EXPECT_EQ(t.getString("ZUSATZ").substr(0, 8), "verzinkt");
    EXPECT_EQ(t.getDate("ANLDAT"), dbf::Date::fromYmd(2025, 3, 15));
  }));
  // The window shows what it stored.
  EXPECT_EQ(w->TXT->value().trimmed(), "Schraube");
  EXPECT_EQ(w->AGRNR->currentText(), "Metall");
  EXPECT_EQ(w->ANLDAT->text(), "15.03.2025");
  EXPECT_EQ(w->list()->model()->rowCount(), 3);
}

TEST(ArticleWindow, EditWritesTheInputsAndLeavesNumberDateAndStatistics) {
  WindowFixture f;
  prepareCompany(f);
  addArticle(f, {{"ARTNR", 41},
                 {"TXT", "Bolzen"},
                 {"AGRNR", 1},
                 {"EINHEIT", "Stk"},
                 {"MWST", 19},
                 {"VKP", 1.25},
                 {"VKMENGE", 5},
                 {"VKUMSNTO", 6.25},
                 {"ANLDAT", dbf::Date::fromYmd(2020, 1, 2)},
                 {"LBWDAT", dbf::Date::fromYmd(2024, 6, 30)}});
  auto w = f.open<DTAART>();
  EXPECT_EQ(w->AGRNR->currentText(), "Holz");
  w->PSHEDIT();
  ASSERT_EQ(w->nRecNo, 1);
  EXPECT_EQ(focusName(*w), "TXT");
  choose(w->AGRNR, QStringLiteral("Metall"));
  type(w->VKP, QStringLiteral("1,4"));
  save(*w);
  EXPECT_TRUE(f.messages.messages.empty()) << f.messages.texts().front();
  EXPECT_EQ(w->nRecNo, 0);
  EXPECT_TRUE(readArticle(f, 41, [](dbf::Table& t) {
    EXPECT_EQ(t.getNumber("AGRNR"), 2);
    EXPECT_EQ(t.getNumber("VKP"), 1.4);
    EXPECT_EQ(t.getNumber("VKMENGE"), 5);
    EXPECT_EQ(t.getNumber("VKUMSNTO"), 6.25);
    EXPECT_EQ(t.getDate("ANLDAT"), dbf::Date::fromYmd(2020, 1, 2));
    EXPECT_EQ(t.getDate("LBWDAT"), dbf::Date::fromYmd(2024, 6, 30));
  }));
  EXPECT_EQ(liveRecords<data::DBART>(f.company.ctx), 1);
}

TEST(ArticleWindow, WithoutAnActiveRateANewArticleHasRateZeroAndCannotBeSaved) {
  WindowFixture f;  // no BtoNto key: the prices are gross
  addRate(f, 16, true, false);
  addGroup(f, 2, "Metall");
  f.company.ini->WRITESTRING("SONSTIGES", "Einheit", "kg");
  auto w = f.open<DTAART>();
  EXPECT_EQ(w->TXTEKP->text(), "Ekp Bto:");
  EXPECT_EQ(w->TXTVKP->text(), "Vkp Bto:");
  EXPECT_EQ(w->TXTEKP->palette().color(QPalette::WindowText), QColor(Qt::red));
  EXPECT_EQ(w->TXTVKP->palette().color(QPalette::WindowText), QColor(Qt::red));
  // The program's own colours, handed in by the application.
  w->setPriceColours(QColor(Qt::darkGreen), QColor(Qt::blue));
  EXPECT_EQ(w->TXTVKP->palette().color(QPalette::WindowText), QColor(Qt::blue));

  w->PSHNEW();
  EXPECT_EQ(w->MWST->number(), 0);
  EXPECT_EQ(w->EINHEIT->value(), "kg");
  fillValid(*w, QStringLiteral("Draht"));
  save(*w);
  EXPECT_EQ(f.messages.texts(), std::vector<std::string>{"Der Mwst-Satz ist nicht zulässig.\nEs ist kein Steuersatz "
                                                         "aktiv; legen Sie ihn unter Basisdaten / Steuersätze an."});
  EXPECT_EQ(focusName(*w), "MWST");
  // Nor is the rate that exists but is inactive taken.
  type(w->MWST, QStringLiteral("16"));
  save(*w);
  EXPECT_EQ(f.messages.texts().size(), 2u);
  EXPECT_EQ(w->nRecNo, -1);
  EXPECT_EQ(liveRecords<data::DBART>(f.company.ctx), 0);
}

TEST(ArticleWindow, PriceModeAndColoursDecidedByTheFirstLetter) {
  struct Case {
    const char* btoNto;
    const char* ekp;
    bool net;
  };
  const Case cases[] = {{"N", "Ekp Nto:", true},
                        {"Netto", "Ekp Nto:", true},
                        {"B", "Ekp Bto:", false},
                        {"n", "Ekp Bto:", false},
                        {" N", "Ekp Bto:", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.btoNto);
    WindowFixture f;
    f.company.ini->WRITESTRING("SONSTIGES", "BtoNto", c.btoNto);
    auto w = std::make_unique<DTAART>(f.company.ctx, f.messages, nullptr);
    w->setPriceColours(QColor(Qt::darkGreen), QColor(Qt::blue));  // before opening, as the shell does
    w->show();
    w->POSTINIT();
    EXPECT_EQ(w->TXTEKP->text(), c.ekp);
    EXPECT_EQ(w->TXTEKP->palette().color(QPalette::WindowText), QColor(c.net ? Qt::darkGreen : Qt::blue));
  }
}

TEST(ArticleWindow, IncrementalSearchFindsTheTextsBeginningInAnyCase) {
  WindowFixture f;
  const char* texts[] = {"Zucker", "Meissner Teller", "Mehl", "Müsli", "Strauch", "Straßenbesen", "Éclair"};
  uint32_t nr = 1;
  for (const char* t : texts) addArticle(f, {{"ARTNR", nr++}, {"TXT", t}});
  auto w = f.open<DTAART>();
  struct Case {
    const char* typed;
    const char* shown;  // empty: past the last key, nothing shown
  };
  const Case cases[] = {
      {"mei", "Meissner Teller"},
      {"mü", "Müsli"},
      {"MÜ", "Müsli"},
      {"me", "Mehl"},
      {"straß", "Straßenbesen"},
      {"strau", "Strauch"},
      {"Éc", "Éclair"},
      {"zz", "Éclair"},  // capitals with accents sort after the letters
      {"§", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    w->SLESUCHE->clear();
    keys(w->SLESUCHE, QString::fromUtf8(c.typed));
    ASSERT_EQ(w->SLESUCHE->text(), QString::fromUtf8(c.typed));
    EXPECT_EQ(w->TXT->value().trimmed(), QString::fromUtf8(c.shown));
    const int row = w->list()->currentIndex().row();
    if (*c.shown) {
      ASSERT_GE(row, 0);
      EXPECT_EQ(w->list()->model()->index(row, 0).data().toString(), QString::fromUtf8(c.shown));
    }
  }
  // Rubbed out to nothing: back at the first article.
  w->SLESUCHE->clear();
  keys(w->SLESUCHE, QStringLiteral("mü"));
  for (int i = 0; i < 2; ++i) QTest::keyClick(w->SLESUCHE, Qt::Key_Backspace);
  EXPECT_TRUE(w->SLESUCHE->text().isEmpty());
  EXPECT_EQ(w->TXT->value().trimmed(), "Mehl");
  EXPECT_TRUE(f.messages.messages.empty());
  // No more than the 20 characters of the key can be typed.
  w->SLESUCHE->clear();
  keys(w->SLESUCHE, QStringLiteral("abcdefghijklmnopqrstuvwxyz"));
  EXPECT_EQ(w->SLESUCHE->text().size(), 20);
}

TEST(ArticleWindow, ArticlesWithSalesCannotBeDeleted) {
  struct Case {
    double sales;
    bool blocked;
  };
  const Case cases[] = {{12.5, true}, {-0.01, true}, {0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sales);
    WindowFixture f;
    addArticle(f, {{"ARTNR", 1}, {"TXT", "Schraube"}, {"VKUMSNTO", c.sales}});
    auto w = f.open<DTAART>();
    f.messages.answers = {true};
    w->command(ui::shell::kCmdDelete)->trigger();
    if (c.blocked) {
      EXPECT_EQ(f.messages.texts(), std::vector<std::string>{"Dieser Artikel kann nicht gelöscht werden (UMSATZ)"});
      EXPECT_EQ(f.messages.messages[0].kind, base::MessageKind::kError);
      EXPECT_EQ(liveRecords<data::DBART>(f.company.ctx), 1);
      EXPECT_EQ(w->list()->model()->rowCount(), 1);
    } else {
      EXPECT_EQ(f.messages.texts(), std::vector<std::string>{"Soll der Datensatz gelöscht werden?"});
      EXPECT_EQ(liveRecords<data::DBART>(f.company.ctx), 0);
      EXPECT_EQ(w->list()->model()->rowCount(), 0);
    }
  }
}

// The sales that decide are those the lock reads again, not those the list showed: another
// station's final print may have posted to the article, or a credit note taken them off.
TEST(ArticleWindow, DeletionDecidesOnTheSalesAnotherStationLeft) {
  const std::pair<double, double> cases[] = {{0.0, 20.0}, {20.0, 0.0}};
  for (auto [shown, stored] : cases) {
    SCOPED_TRACE(stored);
    WindowFixture f;
    addArticle(f, {{"ARTNR", 1}, {"TXT", "Schraube"}, {"VKUMSNTO", shown}});
    auto w = f.open<DTAART>();
    std::string path;
    {
      data::DBART art(f.company.ctx.env);
      path = art->path();
    }
    ASSERT_EQ(logic::testing::changeElsewhere(path, 1, {{"VKUMSNTO", stored}}), 0);
    f.messages.answers = {true};
    w->command(ui::shell::kCmdDelete)->trigger();
    if (stored != 0) {
      EXPECT_EQ(f.messages.texts(), std::vector<std::string>{"Dieser Artikel kann nicht gelöscht werden (UMSATZ)"});
      EXPECT_EQ(liveRecords<data::DBART>(f.company.ctx), 1);
    } else {
      EXPECT_EQ(f.messages.texts(), std::vector<std::string>{"Soll der Datensatz gelöscht werden?"});
      EXPECT_EQ(liveRecords<data::DBART>(f.company.ctx), 0);
    }
  }
}

TEST(ArticleWindow, NumberRangeExhaustedOnceNumber99999IsInUse) {
  WindowFixture f;
  prepareCompany(f);
  addArticle(f, {{"ARTNR", 99999}, {"TXT", "Letzter"}});
  auto w = f.open<DTAART>();
  w->PSHNEW();
  fillValid(*w, QStringLiteral("Zuviel"));
  save(*w);
  ASSERT_EQ(f.messages.texts(), std::vector<std::string>{"Keine Artikel mehr anlegbar (ARTNR)"});
  EXPECT_EQ(f.messages.messages[0].kind, base::MessageKind::kError);
  EXPECT_EQ(focusName(*w), "TXT");
  EXPECT_EQ(w->nRecNo, -1);
  EXPECT_EQ(liveRecords<data::DBART>(f.company.ctx), 1);
  {
    data::DBART art(f.company.ctx.env);
    EXPECT_EQ(art->recCount(), 1u);  // no record taken for it
  }
  // The number-range record is free again.
  data::DBKRS krs(f.company.ctx.env);
  ASSERT_TRUE(krs->goTop().ok());
  EXPECT_TRUE(krs->lock());
}

// A new article on the record of a deleted one must not show the old article's sales.
TEST(ArticleWindow, ANewArticleOnARecycledRecordStartsWithoutStatistics) {
  WindowFixture f;
  prepareCompany(f);
  addArticle(f, {{"ARTNR", 5},
                 {"TXT", "Ausgelaufen"},
                 {"VKMENGE", 12.5},
                 {"LBWDAT", dbf::Date::fromYmd(2024, 11, 30)},
                 {"ANLDAT", dbf::Date::fromYmd(2020, 1, 1)}});
  addArticle(f, {{"ARTNR", 9}, {"TXT", "Lebt"}});
  auto w = f.open<DTAART>();
  f.messages.answers = {true};
  w->command(ui::shell::kCmdDelete)->trigger();  // "Ausgelaufen", first in text order
  ASSERT_EQ(liveRecords<data::DBART>(f.company.ctx), 1);

  w->PSHNEW();
  fillValid(*w, QStringLiteral("Neu"));
  save(*w);
  EXPECT_EQ(f.messages.texts().size(), 1u);  // the deletion question only
  data::DBART art(f.company.ctx.env);
  EXPECT_EQ(art->recCount(), 2u);  // the deleted record was reused
  ASSERT_TRUE(art->go(1).ok());
  EXPECT_FALSE(art->deleted());
  EXPECT_EQ(art->getNumber("ARTNR"), 10);
  EXPECT_EQ(art->getString("TXT").substr(0, 4), "Neu ");
  EXPECT_EQ(art->getNumber("VKMENGE"), 0);
  EXPECT_EQ(art->getNumber("VKUMSNTO"), 0);
  EXPECT_TRUE(art->getDate("LBWDAT").empty());
  EXPECT_EQ(art->getDate("ANLDAT"), dbf::Date::fromYmd(2025, 3, 15));
  EXPECT_TRUE(w->VKMENGE->value().trimmed().isEmpty());
  EXPECT_TRUE(w->LBWDAT->isEmptyDate());
}

// A rival station has derived its number under the number-range lock and stores it only once
// the window is waiting for that lock: the window must derive its number after the rival's
// article is stored, not before.
TEST(ArticleWindow, TheNumberIsDrawnUnderTheNumberRangeLock) {
  WindowFixture f;
  prepareCompany(f);
  testkit::Pipe derived;  // rival -> test
  testkit::Pipe waiting;  // test -> rival
  const pid_t rival = testkit::spawn([&]() -> int {
    logic::testing::Company::Rival r(f.company);
    const auto n = logic::storeWithNextNumber(
        r.ctx,
        [&] {
          const auto nr = logic::GETNEXTARTNR(r.ctx);
          derived.send('d');
          return nr;
        },
        [&](uint32_t nr) {
          waiting.wait();
          data::DBART art(r.ctx.env);
          return art.APPENDRECYCLE() && art->put("ARTNR", nr).ok() && art->put("TXT", "Rivale").ok() &&
                 art->commit().ok();
        });
    return n.ok() && n.value() == 1 ? 0 : 1;
  });
  ASSERT_EQ(derived.wait(), 'd');
  bool told = false;
  f.company.ctx.pendingEvents = [&] {
    if (!told) waiting.send('w');
    told = true;
  };
  auto w = f.open<DTAART>();
  w->PSHNEW();
  fillValid(*w, QStringLiteral("Eigener"));
  save(*w);
  if (!told) waiting.send('w');  // the window did not wait: let the rival finish anyway
  EXPECT_EQ(testkit::join(rival), 0);
  EXPECT_TRUE(told);
  EXPECT_TRUE(f.messages.messages.empty()) << f.messages.texts().front();
  EXPECT_TRUE(readArticle(f, 1, [](dbf::Table& t) { EXPECT_EQ(t.getString("TXT").substr(0, 7), "Rivale "); }));
  EXPECT_TRUE(readArticle(f, 2, [](dbf::Table& t) { EXPECT_EQ(t.getString("TXT").substr(0, 8), "Eigener "); }));
}

// A number mark that cannot be read gives no article number: the save stops and names the table,
// and no article is written.
TEST(ArticleWindow, AnUnreadableNumberMarkStopsTheSaveAndNamesTheTable) {
  WindowFixture f;
  prepareCompany(f);
  testkit::writeFile(f.company.ctx.env.dataDir + "ARTNRMAX.DBF", "kein dBase");
  auto w = f.open<DTAART>();
  w->PSHNEW();
  fillValid(*w, QStringLiteral("Ohne Nummer"));
  save(*w);
  EXPECT_EQ(f.messages.texts(),
            std::vector<std::string>{"Es kann keine neue Artikelnummer vergeben werden: Die Tabelle ARTNRMAX kann "
                                     "nicht gelesen werden."});
  EXPECT_EQ(data::GETRECCOUNT(f.company.ctx.env, "ART").value(), 0u);
}

// A new article the table refuses (a price past the field's width, put in past the edit's own
// limit) is not taken for saved: the record it was to go on is given back, and the corrected
// entry then saves once. The number drawn for the refused entry went with the record given back
// and is not given again: a gap, as a failed save leaves in every number range.
TEST(ArticleWindow, ANewArticleTheTableRefusesIsReportedAndNotKept) {
  WindowFixture f;
  prepareCompany(f);
  addArticle(f, {{"ARTNR", 7}, {"TXT", "Bestand"}});
  auto w = f.open<DTAART>();
  w->PSHNEW();
  fillValid(*w, QStringLiteral("Zu teuer"));
  w->VKP->setNumber(12345678.9);
  w->PSHOK();
  ASSERT_EQ(f.messages.texts().size(), 1u);
  EXPECT_EQ(f.messages.texts()[0].rfind("Der Datensatz kann nicht gespeichert werden:\n", 0), 0u)
      << f.messages.texts()[0];
  EXPECT_EQ(w->nRecNo, -1);
  EXPECT_EQ(liveRecords<data::DBART>(f.company.ctx), 1);

  w->VKP->setNumber(12.5);
  w->PSHOK();
  EXPECT_EQ(f.messages.texts().size(), 1u);
  EXPECT_EQ(w->nRecNo, 0);
  EXPECT_EQ(liveRecords<data::DBART>(f.company.ctx), 2);
  EXPECT_TRUE(readArticle(f, 9, [](dbf::Table& t) { EXPECT_EQ(t.getNumber("VKP"), 12.5); }));
  data::DBART art(f.company.ctx.env);
  EXPECT_EQ(art->recCount(), 2u);  // the given-back record was taken again
}

// A full disk refuses the new record; a failing disk refuses the edit's write. Neither is taken
// for a save: the window says so and keeps the input, and once the disk works the save succeeds.
TEST(ArticleWindow, SavesTheDiskRefusesAreReportedAndKeepTheInput) {
  testkit::FaultFileSystem fs;
  WindowFixture f(fs);
  prepareCompany(f);
  addArticle(f, {{"ARTNR", 1}, {"TXT", "Bestand"}, {"AGRNR", 1}, {"EINHEIT", "Stk"}, {"MWST", 19}, {"VKP", 3}});
  auto w = f.open<DTAART>();

  w->PSHNEW();
  fillValid(*w, QStringLiteral("Neu"));
  fs.armWrite(1, testkit::FaultFileSystem::Fault::kNoSpace, true);
  save(*w);
  fs.disarm();
  // (The list, refreshed after the refused append, may report the disk on its own as well.) The full
  // disk already refuses the number range's guard, so no number is drawn and the table is named.
  ASSERT_FALSE(f.messages.texts().empty());
  EXPECT_EQ(f.messages.texts().back().rfind("Die neue Artikelnummer kann nicht vergeben werden:\n", 0), 0u)
      << f.messages.texts().back();
  EXPECT_EQ(focusName(*w), "TXT");
  EXPECT_EQ(w->nRecNo, -1);
  EXPECT_EQ(liveRecords<data::DBART>(f.company.ctx), 1);
  w->PSHCANCEL();

  f.messages.clear();
  w->PSHEDIT();
  ASSERT_EQ(w->nRecNo, 1);
  type(w->VKP, QStringLiteral("4"));
  fs.armWrite(1, testkit::FaultFileSystem::Fault::kIoError, true);
  save(*w);
  fs.disarm();
  ASSERT_EQ(f.messages.texts().size(), 1u);
  EXPECT_EQ(f.messages.texts()[0].rfind("Der Datensatz kann nicht gespeichert werden:\n", 0), 0u)
      << f.messages.texts()[0];
  EXPECT_EQ(w->nRecNo, 1);
  EXPECT_EQ(w->VKP->number(), 4);
  save(*w);
  EXPECT_EQ(f.messages.texts().size(), 1u);
  EXPECT_EQ(w->nRecNo, 0);
  EXPECT_TRUE(readArticle(f, 1, [](dbf::Table& t) { EXPECT_EQ(t.getNumber("VKP"), 4); }));
}

TEST(ArticleWindow, ListGroupsAndInputLimits) {
  WindowFixture f;
  addGroup(f, 4, "Metall");
  addGroup(f, 1, "Holz");
  addGroup(f, 7, "Ärmel");
  addGroup(f, 3, "aal");
  addGroup(f, 2, "Bolzen");
  addGroup(f, 5, "Straßenbau");
  addGroup(f, 6, "Strauch");
  addArticle(f, {{"ARTNR", 1}, {"TXT", "Schraube"}, {"EINHEIT", "Stk"}, {"EKP", 0.5}, {"VKP", 1234.5}, {"AGRNR", 7}});
  auto w = f.open<DTAART>();
  // Groups by their text in the German order, whatever the case, "ß" as "ss"; each stands for its
  // number.
  const char* order[] = {"aal", "Ärmel", "Bolzen", "Holz", "Metall", "Straßenbau", "Strauch"};
  const int numbers[] = {3, 7, 2, 1, 4, 5, 6};
  ASSERT_EQ(w->AGRNR->count(), 7);
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(w->AGRNR->itemText(i), QString::fromUtf8(order[i]));
    EXPECT_EQ(w->AGRNR->itemData(i), QVariant(numbers[i]));
  }
  EXPECT_EQ(w->AGRNR->currentText(), "Ärmel");

  QAbstractItemModel* m = w->list()->model();
  const char* captions[] = {"Bezeichnung *", "Einh", "Ekp", "Vkp"};
  const char* cells[] = {"Schraube", "Stk", "0,50", "1234,50"};
  const Qt::Alignment align[] = {Qt::AlignLeft, Qt::AlignLeft, Qt::AlignRight, Qt::AlignRight};
  ASSERT_EQ(m->columnCount(), 4);
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(m->headerData(c, Qt::Horizontal).toString(), captions[c]);
    EXPECT_EQ(m->index(0, c).data().toString(), cells[c]);
    EXPECT_EQ(m->index(0, c).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask, align[c]);
  }
  EXPECT_EQ(w->windowTitle(), "Lumo-Zentor: Artikel");

  // What the fields hold: longer input is not taken.
  w->PSHNEW();
  struct Limit {
    toolkit::SingleLineEdit* edit;
    const char* typed;
    const char* kept;
  };
  const std::string longText(80, 'x');
  const Limit limits[] = {{w->EINHEIT, "Stück", "Stü"},
                          {w->MWST, "199", "19"},
                          {w->RABATT, "100", "10"},
                          {w->EKP, "123456,789", "123456,7"},
                          {w->VKP, "123456,789", "123456,78"},
                          {w->TXT, longText.c_str(), nullptr}};
  for (const Limit& l : limits) {
    SCOPED_TRACE(l.edit->objectName().toStdString());
    type(l.edit, QString::fromUtf8(l.typed));
    if (l.kept) {
      EXPECT_EQ(l.edit->text(), QString::fromUtf8(l.kept));
    }
  }
  EXPECT_EQ(w->TXT->text().size(), 74);
  w->ZUSATZ->setValue(QString(400, QLatin1Char('z')));
  EXPECT_EQ(w->ZUSATZ->value().size(), 300);
}

// The window shows every label, list heading and button whole and fits the MDI area of a
// 1280 x 1024 screen.
TEST(ArticleWindow, WindowFitsItsContentsAndTheScreen) {
  WindowFixture f;
  prepareCompany(f);
  addArticle(f,
             {{"ARTNR", 1}, {"TXT", "Holzschraube 4 x 40 verzinkt, Senkkopf"}, {"EKP", 123456.78}, {"VKP", 123456.78}});
  auto w = f.open<DTAART>();
  QCoreApplication::processEvents();
  EXPECT_LE(w->width(), 1260);
  EXPECT_LE(w->height(), 850);
  ui::shell::MYDATALISTVIEW* list = w->list();
  QFont bold = list->horizontalHeader()->font();
  bold.setBold(true);
  for (int col = 0; col < list->model()->columnCount(); ++col) {
    const QString caption = list->model()->headerData(col, Qt::Horizontal).toString();
    EXPECT_GE(list->columnWidth(col), QFontMetrics(bold).horizontalAdvance(caption)) << caption.toStdString();
  }
  EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
  // The largest price the field holds shows whole: a cut price would read as another one.
  for (int col : {2, 3}) {
    const QString cell = list->model()->index(0, col).data().toString();
    ASSERT_EQ(cell, "123456,78");
    EXPECT_GT(list->columnWidth(col), list->fontMetrics().horizontalAdvance(cell) + 4) << col;
  }
  // Every field starts at the same place, the statistics in their frame included.
  const int column = w->TXT->mapTo(w.get(), QPoint()).x();
  for (QWidget* field : std::initializer_list<QWidget*>{w->AGRNR, w->EINHEIT, w->MWST, w->EKP, w->VKP, w->RABATT,
                                                        w->VKMENGE, w->VKUMSNTO, w->ANLDAT, w->LBWDAT}) {
    EXPECT_EQ(field->mapTo(w.get(), QPoint()).x(), column) << field->objectName().toStdString();
  }
  for (QLabel* l : w->findChildren<QLabel*>()) {
    EXPECT_GE(l->width(), l->sizeHint().width()) << l->text().toStdString();
  }
  for (QWidget* b : {static_cast<QWidget*>(w->okButton()), static_cast<QWidget*>(w->cancelButton())}) {
    EXPECT_GE(b->width(), b->sizeHint().width());
  }
  // Prices and statistics show their largest values whole.
  struct Widest {
    toolkit::SingleLineEdit* edit;
    double value;
  };
  for (const Widest& c : {Widest{w->EKP, 999999.99}, Widest{w->VKP, 999999.99}, Widest{w->VKMENGE, 999999.9},
                          Widest{w->VKUMSNTO, 9999999.99}}) {
    const QString text = toolkit::formatNumber(c.value, c.edit->picture());
    EXPECT_GE(c.edit->width(), c.edit->fontMetrics().horizontalAdvance(text) + 8) << c.edit->objectName().toStdString();
  }
}

}  // namespace
}  // namespace zentor::ui::masterdata

namespace zentor::ui::masterdata {
namespace {

// "Umsatzgrafik..." opens the article's last 24 months (quantity and net revenue, credit notes
// lowering both) up to today (15.03.2025 in the test company), and the chart follows the list.
TEST(ArticleWindow, ChartShowsTheArticlesMonthsAndFollowsTheList) {
  WindowFixture f;
  prepareCompany(f);
  addArticle(f, {{"ARTNR", 10}, {"AGRNR", 1}, {"TXT", "Brett"}, {"EINHEIT", "Stk"}});
  addArticle(f, {{"ARTNR", 11}, {"AGRNR", 2}, {"TXT", "Winkel"}, {"EINHEIT", "Stk"}});
  for (const auto& [year, month, artnr, menge, umsnto] : {std::tuple{2024, 4, 10, 3.0, 30.0},
                                                          {2025, 2, 10, 2.0, 25.5},
                                                          {2025, 3, 10, -1.0, -10.0},
                                                          {2025, 3, 11, 5.0, 7.5}}) {
    data::DBUMS ums(f.company.ctx.env, true, false, nullptr, 0, std::to_string(year));
    addRecord(ums.table(), {{"DATUM", dbf::Date::fromYmd(year, month, 2)},
                            {"ARTNR", artnr},
                            {"KNDNR", 1},
                            {"MENGE", menge},
                            {"UMSNTO", umsnto},
                            {"MWST", 20},
                            {"AUFTRAG", 1},
                            {"TYPNR", 1}});
  }
  auto w = f.open<DTAART>();
  ASSERT_EQ(w->TXT->value(), "Brett");
  QTest::mouseClick(w->pshGrafik, Qt::LeftButton);
  DLGARTGRAFIK* chart = w->chartWindow();
  ASSERT_NE(chart, nullptr);
  EXPECT_EQ(chart->article(), 10u);
  EXPECT_EQ(chart->windowTitle(), "Lumo-Zentor: Artikelumsatz");
  EXPECT_EQ(chart->TXTARTIKEL->text(), "Artikel 10 Brett: Menge und Umsatz netto der letzten 24 Monate");
  ASSERT_EQ(chart->TBLZAHLEN->rowCount(), 24);
  const auto row = [chart](int r) {
    return std::vector<std::string>{chart->TBLZAHLEN->item(r, 0)->text().toStdString(),
                                    chart->TBLZAHLEN->item(r, 1)->text().toStdString(),
                                    chart->TBLZAHLEN->item(r, 2)->text().toStdString()};
  };
  EXPECT_EQ(row(0), (std::vector<std::string>{"Apr 2023", "0,0", "0,00"}));
  EXPECT_EQ(row(12), (std::vector<std::string>{"Apr 2024", "3,0", "30,00"}));
  EXPECT_EQ(row(22), (std::vector<std::string>{"Feb 2025", "2,0", "25,50"}));
  EXPECT_EQ(row(23), (std::vector<std::string>{"Mär 2025", "-1,0", "-10,00"}));

  w->command(ui::shell::kCmdSkipNext)->trigger();
  ASSERT_EQ(w->TXT->value(), "Winkel");
  EXPECT_EQ(chart->article(), 11u);
  EXPECT_EQ(row(23), (std::vector<std::string>{"Mär 2025", "5,0", "7,50"}));
  EXPECT_TRUE(f.messages.messages.empty());
}

}  // namespace
}  // namespace zentor::ui::masterdata
