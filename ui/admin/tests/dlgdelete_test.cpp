// The dialog deleting invoiced orders through its controls: its texts and the default cut-off
// date, the refusal of an empty date, a run with its result line and the copy it names, the
// quotations option, and order tables held by another station.
#include "ui/admin/dlgdelete.h"

#include <gtest/gtest.h>

#include "data/tables.h"
#include "support/company.h"
#include "support/qt_app.h"

namespace zentor::ui::admin {
namespace {

using dbf::Date;
using dbf::Value;
using logic::testing::addRecord;

// Each test builds its own Fixture, so the company, its tables and the recorded messages never
// carry over between tests. Today is fixed at 31 March 2009, which makes the default cut-off
// 31.12.2006, the end of the year three years earlier, as the first test expects.
struct Fixture {
  Fixture() {
    // The application object must exist before open() creates any widget.
    zentor::testing::ensureApplication();
    company.today = Date::fromYmd(2009, 3, 31);
  }
  // Writes one order header and then two positions for it, with SORT 1 and 2.
  void addOrder(int auftrag, const char* typ, int typnr, bool transferred, Date date) {
    data::DBAKO ako(company.ctx.env);
    addRecord(ako.table(), {{"AUFTRAG", Value(auftrag)},
                            {"TYP", Value(typ)},
                            {"TYPNR", Value(typnr)},
                            {"FIBU_DONE", Value::logical(transferred)},
                            {"TYPDATUM", Value(date)}});
    data::DBAPO apo(company.ctx.env);
    // Two positions per order is what DeletesAndSaysHowManyWithTheCopy relies on when it expects
    // positions() to equal twice the number of kept orders.
    for (int sort = 1; sort <= 2; ++sort)
      addRecord(apo.table(), {{"AUFTRAG", Value(auftrag)}, {"SORT", Value(sort)}, {"ZUSATZ", Value("Text")}});
  }
  // Collects AUFTRAG from goTop to eof in the table's current order, so the expected vectors must
  // list the orders in that order.
  std::vector<int> orders() {
    std::vector<int> out;
    data::DBAKO ako(company.ctx.env);
    for (ako->goTop(); !ako->eof(); ako->skip(1)) out.push_back(static_cast<int>(ako->getNumber("AUFTRAG")));
    return out;
  }
  // Counts every position record with recCount, without filtering by order, so it drops only when
  // positions are really removed.
  uint32_t positions() {
    data::DBAPO apo(company.ctx.env);
    return apo->recCount();
  }
  // Calls POSTINIT before handing the dialog out, so every test sees the texts, the default date
  // and the empty result line that it sets up.
  std::unique_ptr<DLGDELETE> open() {
    auto d = std::make_unique<DLGDELETE>(company.ctx, messages);
    d->POSTINIT();
    return d;
  }

  logic::testing::Company company;
  base::RecordingMessageService messages;
};

// Matches labels by their "id" property rather than by object name. An id with no label gives an
// empty QString, which then fails as a plain mismatch.
QString textOf(QWidget& dialog, int id) {
  for (QLabel* l : dialog.findChildren<QLabel*>())
    if (l->property("id").toInt() == id) return l->text();
  return {};
}

TEST(DlgDelete, OpensWithItsTextsAndTheCutOffThreeYearsBack) {
  Fixture f;
  auto d = f.open();
  EXPECT_EQ(d->windowTitle(), QString::fromUtf8("Lumo-Zentor: Abgerechnete Aufträge löschen"));
  EXPECT_EQ(textOf(*d, 100), QString::fromUtf8("Diese Routine löscht alle abgerechneten und gebuchten Aufträge"));
  EXPECT_EQ(textOf(*d, 101), QString::fromUtf8("inkl. Positionen (die Umsätze sind davon nicht betroffen)"));
  EXPECT_EQ(textOf(*d, 102), QString::fromUtf8("bis einschließlich"));
  EXPECT_EQ(d->FIXEDTEXT4->text(), QStringLiteral("Auf anderen PCs darf dabei nicht im Programm gearbeitet werden!"));
  EXPECT_EQ(d->FIXEDTEXT4->palette().color(QPalette::WindowText), QColor(Qt::red));
  EXPECT_EQ(d->CHKAN->text(), QStringLiteral("inkl. Angebote?"));
  EXPECT_FALSE(d->CHKAN->isChecked());
  EXPECT_EQ(d->SLEDATUM->text(), QStringLiteral("31.12.2006"));
  EXPECT_EQ(d->pshOk->text(), QStringLiteral("&Start"));
  EXPECT_EQ(d->pshCancel->text(), QStringLiteral("&Abbruch"));
  EXPECT_TRUE(d->TXTWORK->text().isEmpty());
  // The longest result line fits without the dialog growing.
  EXPECT_GE(d->TXTWORK->width(), d->TXTWORK->fontMetrics().horizontalAdvance(
                                     QString::fromUtf8("fertig ... gelöscht wurden 99999999 Aufträge")));
}

// Order 1 would qualify for deletion: it is an invoice, it is transferred and it is dated before
// the cut-off. So its survival shows that the empty date stopped the run, not the filter.
TEST(DlgDelete, AnEmptyDateIsRefused) {
  Fixture f;
  f.addOrder(1, "R", 17, true, Date::fromYmd(2006, 6, 30));
  auto d = f.open();
  d->SLEDATUM->clear();
  d->pshOk->click();
  ASSERT_EQ(f.messages.messages.size(), 1u);
  EXPECT_EQ(f.messages.messages[0].text, "Bitte korrektes Datum eingeben");
  EXPECT_EQ(f.messages.messages[0].title, "Abgerechnete Aufträge löschen");
  EXPECT_TRUE(d->pshOk->isEnabled());
  EXPECT_EQ(f.orders(), std::vector<int>{1});
}

// The four orders test the filter. Order 1 is a transferred invoice dated before the cut-off and
// is always deleted. Order 2 is not transferred. Order 3 is a quotation ("A"), deleted only with
// CHKAN checked. Order 4 has TYPNR 0 and stays although it is old. Without quotations, 1 order
// goes and {2, 3, 4} are kept; with quotations, 2 go and {2, 4} are kept.
TEST(DlgDelete, DeletesAndSaysHowManyWithTheCopy) {
  struct Case {
    bool quotations;
    std::vector<int> kept;
    const char* result;
  };
  const Case cases[] = {{false, {2, 3, 4}, "fertig ... gelöscht wurden 1 Aufträge"},
                        {true, {2, 4}, "fertig ... gelöscht wurden 2 Aufträge"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.quotations ? "with quotations" : "without quotations");
    Fixture f;
    f.addOrder(1, "R", 17, true, Date::fromYmd(2006, 6, 30));
    f.addOrder(2, "R", 18, false, Date::fromYmd(2006, 6, 30));
    f.addOrder(3, "A", 5, true, Date::fromYmd(2006, 6, 30));
    f.addOrder(4, "R", 0, true, Date::fromYmd(2001, 1, 1));
    auto d = f.open();
    d->CHKAN->setChecked(k.quotations);
    d->pshOk->click();
    EXPECT_TRUE(f.messages.messages.empty());
    EXPECT_EQ(d->TXTWORK->text(), QString::fromUtf8(k.result));
    EXPECT_TRUE(d->TXTSICHERUNG->text().startsWith(QString::fromUtf8("Die Daten wurden vorher gesichert in ")));
    EXPECT_FALSE(d->TXTSICHERUNG->isHidden());
    // After a successful run, Start is disabled while Abbruch stays usable.
    EXPECT_FALSE(d->pshOk->isEnabled());
    EXPECT_TRUE(d->pshCancel->isEnabled());
    EXPECT_EQ(f.orders(), k.kept);
    // Two positions per kept order: 3 kept gives 6, and 2 kept gives 4.
    EXPECT_EQ(f.positions(), 2 * k.kept.size());
  }
}

// The rival station holds the positions table open through its own context, so the dialog cannot
// open the orders exclusively.
TEST(DlgDelete, RefusedWhileAnotherStationHasTheOrders) {
  Fixture f;
  f.addOrder(1, "R", 17, true, Date::fromYmd(2006, 6, 30));
  logic::testing::Company::Rival other(f.company);
  // The table is kept in a unique_ptr so the test can release it halfway through with reset().
  auto held = std::make_unique<data::DBAPO>(other.ctx.env);
  ASSERT_TRUE(held->ok());
  auto d = f.open();
  d->pshOk->click();
  ASSERT_EQ(f.messages.messages.size(), 1u);
  EXPECT_EQ(f.messages.messages[0].text, "Aufträge können nicht exklusiv geöffnet werden");
  EXPECT_EQ(f.messages.messages[0].title, "Abgerechnete Aufträge löschen");
  EXPECT_TRUE(d->TXTWORK->text().isEmpty());
  EXPECT_TRUE(d->pshOk->isEnabled());
  // Both positions of order 1 are still there, so nothing was deleted before the refusal.
  EXPECT_EQ(f.positions(), 2u);

  // Once the other station let go, the same dialog can run.
  held.reset();
  f.messages.clear();
  d->pshOk->click();
  EXPECT_TRUE(f.messages.messages.empty());
  EXPECT_EQ(d->TXTWORK->text(), QString::fromUtf8("fertig ... gelöscht wurden 1 Aufträge"));
  EXPECT_EQ(f.orders(), std::vector<int>{});
}

}  // namespace
}  // namespace zentor::ui::admin
