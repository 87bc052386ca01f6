// The order window through its controls: the open and all orders, the order by column heading
// with its search, the positions following the current order, the page rules with the order's
// lock (a rival process holding it included), the record commands going to the page shown, and
// the window opened from the shell's menu.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QHeaderView>
#include <QTabBar>
#include <QTest>

#include "data/tables.h"
#include "support/header_fixture.h"
#include "ui/orders/order_commands.h"
#include "ui/shell/standard_shell_window.h"

namespace zentor::ui::orders {
namespace {

using header_testing::columnTexts;
using header_testing::HeaderFixture;
using header_testing::takeTexts;

void clickTab(DTAAKO& w, int index) {
  QTest::mouseClick(w.tabs->tabBar(), Qt::LeftButton, {}, w.tabs->tabBar()->tabRect(index).center());
  QCoreApplication::processEvents();
}

void clickHeading(QTableView* list, int section) {
  QHeaderView* h = list->horizontalHeader();
  const QPoint at(h->sectionViewportPosition(section) + h->sectionSize(section) / 2, h->height() / 2);
  QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, at);
}

QStringList headings(QTableView* list) {
  QStringList out;
  for (int i = 0; i < list->model()->columnCount(); ++i) out << list->model()->headerData(i, Qt::Horizontal).toString();
  return out;
}

// Whether another table object may lock the record of order `auftrag` now.
bool lockableElsewhere(HeaderFixture& f, int auftrag) {
  data::DBAKO other(f.company.ctx.env);
  return other.ok() && other->go(f.recnoOf(auftrag)).ok() && other->lock();
}

// Three orders, one of them invoiced; customers for the street and town columns.
void threeOrders(HeaderFixture& f) {
  f.addCustomer(1, "Huber", {{"STRASSE", "Hauptstr. 1"}, {"ORT", "Linz"}});
  f.addCustomer(2, "Adam", {{"STRASSE", "Ring 5"}, {"ORT", "Wels"}});
  f.addOrder(5, {{"KNDNR", 1}, {"ZUNAME", "Huber"}});
  f.addOrder(17, {{"KNDNR", 2}, {"ZUNAME", "Adam"}, {"TYPNR", 250001}});
  f.addOrder(30, {{"KNDNR", 2}, {"ZUNAME", "Adam"}});
}

// The street and town of an order's customer are found by the whole number: customer 4 does not
// show customer 42's.
TEST(OrderWindow, StreetAndTownOfTheOrdersOwnCustomer) {
  HeaderFixture f;
  f.usualCompany();
  f.addCustomer(42, "Weber", {{"STRASSE", "Ringstraße 4"}, {"ORT", "Wels"}});
  f.addOrder(1, {{"KNDNR", 42}, {"ZUNAME", "Weber"}});
  f.addOrder(2, {{"KNDNR", 4}, {"ZUNAME", "Niemand"}});
  auto w = f.open();
  EXPECT_EQ(header_testing::columnTexts(*w->OTPTABAKO->list(), 4), QStringList({"Ringstraße 4", ""}));
  EXPECT_EQ(header_testing::columnTexts(*w->OTPTABAKO->list(), 5), QStringList({"Wels", ""}));
}

TEST(OrderWindow, ShowsTheOpenOrdersUntilAllAreAsked) {
  HeaderFixture f;
  f.usualCompany();
  threeOrders(f);
  auto w = f.open();
  TABAKO& page = *w->OTPTABAKO;
  EXPECT_EQ(w->windowTitle(), "Lumo-Zentor: Aufträge");
  EXPECT_EQ(w->tabs->tabText(0), "Aufträge");
  EXPECT_EQ(w->tabs->tabText(1), "Positionen");
  EXPECT_FALSE(page.CHKALLE->isChecked());
  EXPECT_EQ(columnTexts(*page.list(), 0), QStringList({"5", "30"}));
  EXPECT_EQ(headings(page.list()), QStringList({"Auftrag *", "T", "Nr", "Zuname", "Strasse", "Ort"}));
  // Street and town come from the order's customer.
  EXPECT_EQ(columnTexts(*page.list(), 4), QStringList({"Hauptstr. 1", "Ring 5"}));
  EXPECT_EQ(columnTexts(*page.list(), 5), QStringList({"Linz", "Wels"}));

  page.CHKALLE->click();
  EXPECT_EQ(columnTexts(*page.list(), 0), QStringList({"5", "17", "30"}));
  EXPECT_EQ(columnTexts(*page.list(), 2), QStringList({"", "250001", ""}));
  EXPECT_EQ(page.table()->getNumber("AUFTRAG"), 5);
  page.CHKALLE->click();
  EXPECT_EQ(columnTexts(*page.list(), 0), QStringList({"5", "30"}));
  EXPECT_TRUE(f.messages.messages.empty());
}

TEST(OrderWindow, ColumnHeadingsChooseTheOrderWithTheStarAndTheSearchLabel) {
  HeaderFixture f;
  f.usualCompany();
  threeOrders(f);
  auto w = f.open();
  TABAKO& page = *w->OTPTABAKO;
  page.CHKALLE->click();
  struct Case {
    int section;
    QStringList headings;
    const char* label;
    QStringList orders;
  };
  const Case cases[] = {
      {3, {"Auftrag", "T", "Nr", "Zuname *", "Strasse", "Ort"}, "Suche Zuname:", {"17", "30", "5"}},
      // The kind, street and town columns choose nothing.
      {1, {"Auftrag", "T", "Nr", "Zuname *", "Strasse", "Ort"}, "Suche Zuname:", {"17", "30", "5"}},
      {5, {"Auftrag", "T", "Nr", "Zuname *", "Strasse", "Ort"}, "Suche Zuname:", {"17", "30", "5"}},
      {2, {"Auftrag", "T", "Nr *", "Zuname", "Strasse", "Ort"}, "Suche Nr:", {"5", "30", "17"}},
      {0, {"Auftrag *", "T", "Nr", "Zuname", "Strasse", "Ort"}, "Suche Auftrag:", {"5", "17", "30"}},
  };
  for (const Case& c : cases) {
    clickHeading(page.list(), c.section);
    EXPECT_EQ(headings(page.list()), c.headings) << c.section;
    EXPECT_EQ(page.TXTSUCHE->text(), c.label) << c.section;
    EXPECT_EQ(columnTexts(*page.list(), 0), c.orders) << c.section;
    EXPECT_EQ(QString::number(page.table()->getNumber("AUFTRAG")), c.orders.front()) << c.section;
  }
}

TEST(OrderWindow, SearchFindsTheNumberOrTheNextHigherAndSurnamesUpperCased) {
  HeaderFixture f;
  f.usualCompany();
  threeOrders(f);
  f.addOrder(12, {{"KNDNR", 1}, {"ZUNAME", "Müller"}});
  auto w = f.open();
  TABAKO& page = *w->OTPTABAKO;
  struct Case {
    int section;  // heading clicked first
    QString typed;
    int expected;  // order found; 0: end of the list
  };
  const Case cases[] = {
      {0, "17", 30},  // 17 is invoiced, so not among the open orders: the next higher
      {0, "12", 12}, {0, "6", 12}, {0, "31", 0}, {3, "mü", 12}, {3, "h", 5}, {3, "a", 30}, {3, "z", 0},
  };
  for (const Case& c : cases) {
    clickHeading(page.list(), c.section);
    page.SLESUCHE->clear();
    page.SLESUCHE->setFocus();
    header_testing::typeKeys(page.SLESUCHE, c.typed);
    if (c.expected == 0) {
      EXPECT_TRUE(page.table()->eof()) << c.typed.toStdString();
      EXPECT_TRUE(page.list()->selectionModel()->selectedRows().isEmpty());
    } else {
      EXPECT_EQ(page.table()->getNumber("AUFTRAG"), c.expected) << c.typed.toStdString();
      const QModelIndexList rows = page.list()->selectionModel()->selectedRows();
      ASSERT_EQ(rows.size(), 1);
      EXPECT_EQ(rows.front().data().toString().trimmed(), QString::number(c.expected));
    }
  }
  page.CHKALLE->click();
  clickHeading(page.list(), 0);
  page.SLESUCHE->clear();
  header_testing::typeKeys(page.SLESUCHE, "17");
  EXPECT_EQ(page.table()->getNumber("AUFTRAG"), 17);
  EXPECT_TRUE(f.messages.messages.empty());
}

TEST(OrderWindow, PositionsFollowTheCurrentOrderInSortOrder) {
  HeaderFixture f;
  f.usualCompany();
  threeOrders(f);
  f.addPosition(5, 20, {{"TXT", "Zweite"}});
  f.addPosition(30, 10, {{"TXT", "Andere"}});
  f.addPosition(5, 10, {{"TXT", "Erste"}});
  auto w = f.open();
  TABAKO& page = *w->OTPTABAKO;
  ASSERT_NE(w->OTPTABAPO, nullptr);
  ui::shell::MYDATALISTVIEW* positions = w->OTPTABAPO->list();
  // The texts of the listed positions, top to bottom, read from the records the rows stand for.
  auto texts = [&] {
    QStringList out;
    data::DBAPO reader(f.company.ctx.env);
    for (int row = 0; row < positions->model()->rowCount(); ++row) {
      reader->go(positions->dataModel()->recnoOfRow(row));
      out << QString::fromStdString(reader->getString("TXT")).trimmed();
    }
    return out;
  };
  EXPECT_EQ(positions->model()->rowCount(), 2);
  EXPECT_TRUE(w->OTPTABAPO->hasPositions());
  EXPECT_EQ(w->OTPTABAPO->table()->getString("TXT").substr(0, 5), "Erste");
  EXPECT_EQ(texts(), QStringList({"Erste", "Zweite"}));

  w->command(ui::shell::kCmdSkipNext)->trigger();
  EXPECT_EQ(page.table()->getNumber("AUFTRAG"), 30);
  // While hidden the page takes the new order's rows when it is asked for them (or shown).
  EXPECT_TRUE(w->OTPTABAPO->hasPositions());
  EXPECT_EQ(texts(), QStringList({"Andere"}));
  EXPECT_EQ(w->OTPTABAPO->table()->getString("TXT").substr(0, 6), "Andere");

  // An order without positions: an empty list, whose table stands at its end.
  page.CHKALLE->click();
  page.SLESUCHE->setFocus();
  header_testing::typeKeys(page.SLESUCHE, "17");
  EXPECT_EQ(page.table()->getNumber("AUFTRAG"), 17);
  EXPECT_FALSE(w->OTPTABAPO->hasPositions());
  EXPECT_EQ(positions->model()->rowCount(), 0);
  EXPECT_TRUE(w->OTPTABAPO->table()->eof());
  EXPECT_TRUE(f.messages.messages.empty());
}

TEST(OrderWindow, PositionsPageOnlyForOneChosenOrderInBrowseState) {
  HeaderFixture f;
  f.usualCompany();
  auto w = f.open();
  // No order at all.
  clickTab(*w, 1);
  EXPECT_EQ(w->tabs->currentIndex(), 0);
  EXPECT_TRUE(f.messages.messages.empty());

  threeOrders(f);
  w->OTPTABAKO->CHKALLE->click();
  w->OTPTABAKO->CHKALLE->click();
  // While the header is being edited the positions stay out of reach.
  w->command(ui::shell::kCmdEdit)->trigger();
  ASSERT_EQ(w->nRecNo, static_cast<int>(f.recnoOf(5)));
  EXPECT_FALSE(w->command(ui::shell::kCmdNew)->isEnabled());
  clickTab(*w, 1);
  EXPECT_EQ(w->tabs->currentIndex(), 0);
  w->OTPTABAKO->cancelButton()->click();
  EXPECT_EQ(w->nRecNo, 0);
  EXPECT_TRUE(w->command(ui::shell::kCmdNew)->isEnabled());
  EXPECT_TRUE(lockableElsewhere(f, 5));

  // The search run off the end leaves no order chosen.
  w->OTPTABAKO->SLESUCHE->setFocus();
  header_testing::typeKeys(w->OTPTABAKO->SLESUCHE, "99");
  ASSERT_TRUE(w->OTPTABAKO->table()->eof());
  clickTab(*w, 1);
  EXPECT_EQ(w->tabs->currentIndex(), 0);
  EXPECT_TRUE(f.messages.messages.empty());
}

// The caption line and the price label of the positions page, as far as the page shows them.
void expectHeading(DTAAKO& w, const QString& caption, const QString& price, const QColor& colour) {
  if (auto* line = w.OTPTABAPO->findChild<QLabel*>(QStringLiteral("TXTAUFTRAG"))) {
    EXPECT_EQ(line->text(), caption);
  }
  if (auto* label = w.OTPTABAPO->findChild<QLabel*>(QStringLiteral("TXTVKP"))) {
    EXPECT_EQ(label->text(), price);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), colour);
  }
}

TEST(OrderWindow, PositionsPageHoldsTheOrderLockUntilGoingBack) {
  HeaderFixture f;
  f.usualCompany();
  threeOrders(f);
  f.setup.netColour = Qt::darkGreen;
  f.setup.grossColour = Qt::darkMagenta;
  {
    data::DBAKO ako(f.company.ctx.env);
    ako->go(f.recnoOf(5));
    ako->lock();
    ako->put("NTOBTO", "B");
    ako->commit();
  }
  auto w = f.open();
  w->command(ui::shell::kCmdGoBottom)->trigger();
  ASSERT_EQ(w->OTPTABAKO->table()->getNumber("AUFTRAG"), 30);
  clickTab(*w, 1);
  ASSERT_EQ(w->tabs->currentIndex(), 1);
  EXPECT_FALSE(lockableElsewhere(f, 30));
  EXPECT_TRUE(lockableElsewhere(f, 5));
  expectHeading(*w, "Auftrag 30 Adam", "Vkp Nto", f.setup.netColour);
  // A position being entered keeps the window on the positions.
  w->reportState(-1);
  clickTab(*w, 0);
  EXPECT_EQ(w->tabs->currentIndex(), 1);
  EXPECT_FALSE(lockableElsewhere(f, 30));
  w->reportState(0);
  clickTab(*w, 0);
  EXPECT_EQ(w->tabs->currentIndex(), 0);
  EXPECT_TRUE(lockableElsewhere(f, 30));
  // A gross order in the other colour.
  w->command(ui::shell::kCmdGoTop)->trigger();
  clickTab(*w, 1);
  ASSERT_EQ(w->tabs->currentIndex(), 1);
  expectHeading(*w, "Auftrag 5 Huber", "Vkp Bto", f.setup.grossColour);
  clickTab(*w, 0);
  EXPECT_TRUE(f.messages.messages.empty());
}

TEST(OrderWindow, PositionsPageRefusedWhileAnotherStationHoldsTheOrder) {
  HeaderFixture f;
  f.usualCompany();
  threeOrders(f);
  header_testing::OrderHeldElsewhere rival(f, 5);
  ASSERT_TRUE(rival.holding());
  auto w = f.open();
  ASSERT_EQ(w->OTPTABAKO->table()->getNumber("AUFTRAG"), 5);
  clickTab(*w, 1);
  EXPECT_EQ(w->tabs->currentIndex(), 0);
  ASSERT_EQ(f.messages.messages.size(), 1u);
  EXPECT_EQ(f.messages.messages[0].text, "Auftrag derzeit gesperrt");
  EXPECT_EQ(f.messages.messages[0].title, "Auftrag bearbeiten");
  EXPECT_EQ(f.messages.messages[0].icon, base::MessageIcon::kError);
  EXPECT_EQ(rival.release(), 0);
  // Once the other station has let go, the positions open.
  clickTab(*w, 1);
  EXPECT_EQ(w->tabs->currentIndex(), 1);
  EXPECT_EQ(f.messages.messages.size(), 1u);
}

TEST(OrderWindow, RecordCommandsGoToThePageShown) {
  HeaderFixture f;
  f.usualCompany();
  threeOrders(f);
  f.addPosition(5, 10, {{"TXT", "Erste"}});
  f.addPosition(5, 20, {{"TXT", "Zweite"}});
  auto w = f.open();
  dbf::Table* orders = w->OTPTABAKO->table();
  dbf::Table* positions = w->OTPTABAPO->table();
  w->command(ui::shell::kCmdGoBottom)->trigger();
  EXPECT_EQ(orders->getNumber("AUFTRAG"), 30);
  w->command(ui::shell::kCmdGoTop)->trigger();
  EXPECT_EQ(orders->getNumber("AUFTRAG"), 5);
  clickTab(*w, 1);
  ASSERT_EQ(w->tabs->currentIndex(), 1);
  w->command(ui::shell::kCmdGoBottom)->trigger();
  EXPECT_EQ(orders->getNumber("AUFTRAG"), 5);
  EXPECT_EQ(positions->getString("TXT").substr(0, 6), "Zweite");
  w->command(ui::shell::kCmdSkipPrevious)->trigger();
  EXPECT_EQ(positions->getString("TXT").substr(0, 5), "Erste");
  clickTab(*w, 0);
  // "Neuer Datensatz" on the header page starts an order with the customer selection.
  bool opened = false;
  header_testing::whenCustomerSelectionOpens([](DLGKNDAUSWAHL& d) { d.PSHCANCEL(); }, &opened);
  w->command(ui::shell::kCmdNew)->trigger();
  EXPECT_TRUE(opened);
  EXPECT_EQ(w->nRecNo, -1);
  EXPECT_EQ(w->OTPTABAKO->nRecNo, -1);
  // Esc in the form cancels the page and tells the window.
  QTest::keyClick(w->OTPTABAKO->LSADR1, Qt::Key_Escape);
  EXPECT_EQ(w->nRecNo, 0);
  EXPECT_EQ(w->OTPTABAKO->nRecNo, 0);
  EXPECT_EQ(orders->getNumber("AUFTRAG"), 5);
  EXPECT_FALSE(w->OTPTABAKO->LSADR1->isEnabled());
  EXPECT_EQ(header_testing::focusName(*w->OTPTABAKO), "DLVAKO");
  EXPECT_TRUE(f.messages.messages.empty());
}

// A new order is appended, not moved to: its positions page must not go on showing the positions
// of the order that was current before it.
TEST(OrderWindow, ANewOrderShowsItsOwnPositionsNotThoseOfThePreviousOrder) {
  HeaderFixture f;
  f.usualCompany();
  threeOrders(f);
  f.addPosition(5, 10, {{"TXT", "Von Auftrag 5"}});
  auto w = f.open();
  TABAKO& header = *w->OTPTABAKO;
  ASSERT_EQ(header.table()->getNumber("AUFTRAG"), 5);
  header_testing::whenCustomerSelectionOpens([](DLGKNDAUSWAHL& d) { QTest::keyClick(d.SLESUCHE, Qt::Key_Return); });
  w->command(ui::shell::kCmdNew)->trigger();
  QTest::keyClick(header.LSADR1, Qt::Key_Return);
  ASSERT_TRUE(f.messages.messages.empty()) << f.messages.texts().front();
  const int created = static_cast<int>(header.table()->getNumber("AUFTRAG"));
  ASSERT_NE(created, 5);
  clickTab(*w, 1);
  ASSERT_EQ(w->tabs->currentIndex(), 1);
  EXPECT_EQ(w->OTPTABAPO->list()->model()->rowCount(), 0);
  EXPECT_FALSE(w->OTPTABAPO->hasPositions());
  EXPECT_TRUE(w->OTPTABAPO->table()->eof());
  EXPECT_EQ(f.positionsOf(5), 1);
}

TEST(OrderWindow, APositionEnteredOnThePositionsPageBelongsToTheOrder) {
  HeaderFixture f;
  f.usualCompany();
  threeOrders(f);
  auto w = f.open();
  TABAKO& header = *w->OTPTABAKO;
  w->command(ui::shell::kCmdGoBottom)->trigger();
  ASSERT_EQ(header.table()->getNumber("AUFTRAG"), 30);
  clickTab(*w, 1);
  ASSERT_EQ(w->tabs->currentIndex(), 1);
  // The selection cancelled: an empty text position, which is given a text and saved.
  header_testing::whenDialogOpens([](QDialog& d) { QTest::keyClick(d.focusWidget(), Qt::Key_Escape); });
  w->command(ui::shell::kCmdNew)->trigger();
  ASSERT_EQ(w->OTPTABAPO->nRecNo, -1);
  EXPECT_EQ(w->nRecNo, -1);
  EXPECT_FALSE(w->command(ui::shell::kCmdGoTop)->isEnabled());
  clickTab(*w, 0);
  EXPECT_EQ(w->tabs->currentIndex(), 1);
  w->OTPTABAPO->TXT->setFocus();
  QTest::keyClicks(w->OTPTABAPO->TXT, "Montage");
  QTest::keyClick(w->OTPTABAPO->TXT, Qt::Key_Return);
  ASSERT_TRUE(f.messages.messages.empty()) << f.messages.texts().front();
  EXPECT_EQ(w->OTPTABAPO->nRecNo, 0);
  EXPECT_EQ(w->nRecNo, 0);
  EXPECT_TRUE(w->command(ui::shell::kCmdGoTop)->isEnabled());
  EXPECT_EQ(f.positionsOf(30), 1);
  EXPECT_EQ(f.positionsOf(5), 0);
  EXPECT_EQ(w->OTPTABAPO->list()->model()->rowCount(), 1);

  clickTab(*w, 0);
  ASSERT_EQ(w->tabs->currentIndex(), 0);
  EXPECT_TRUE(lockableElsewhere(f, 30));
  EXPECT_TRUE(w->OTPTABAPO->hasPositions());
  w->command(ui::shell::kCmdDelete)->trigger();
  EXPECT_EQ(takeTexts(f.messages), std::vector<std::string>({"Dieser Auftrag kann nicht gelöscht werden (APO)"}));
  // The other order has none.
  w->command(ui::shell::kCmdGoTop)->trigger();
  EXPECT_FALSE(w->OTPTABAPO->hasPositions());
}

TEST(OrderWindow, FunctionKeysReachThePageShown) {
  HeaderFixture f;
  f.usualCompany();
  threeOrders(f);
  auto w = f.open();
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
  TABAKO& header = *w->OTPTABAKO;
  header.list()->setFocus();
  QTest::keyClick(header.list(), Qt::Key_F3);
  EXPECT_EQ(header.nRecNo, static_cast<int>(f.recnoOf(5)));
  EXPECT_EQ(w->nRecNo, header.nRecNo);
  QTest::keyClick(header.LSADR1, Qt::Key_Escape);
  ASSERT_EQ(header.nRecNo, 0);
  clickTab(*w, 1);
  ASSERT_EQ(w->tabs->currentIndex(), 1);
  w->OTPTABAPO->list()->setFocus();
  bool opened = false;
  header_testing::whenDialogOpens([&opened](QDialog& d) {
    opened = true;
    QTest::keyClick(d.focusWidget(), Qt::Key_Escape);
  });
  QTest::keyClick(w->OTPTABAPO->list(), Qt::Key_F2);
  EXPECT_TRUE(opened);
  EXPECT_EQ(w->OTPTABAPO->nRecNo, -1);
  EXPECT_EQ(header.nRecNo, 0);
  QTest::keyClick(w->OTPTABAPO->TXT, Qt::Key_Escape);
  EXPECT_EQ(w->nRecNo, 0);
  EXPECT_TRUE(f.messages.messages.empty());
}

TEST(OrderWindow, OpenedFromTheMenuAndClosedWithTheOrderLockGiven) {
  HeaderFixture f;
  f.usualCompany();
  threeOrders(f);
  ui::shell::ShellSetup setup;
  setup.messages = &f.messages;
  setup.companyName = "Test";
  ui::shell::STANDARDSHELLWINDOW shell(setup);
  registerOrderCommands(shell, f.company.ctx, f.messages, f.setup);
  ASSERT_TRUE(shell.runCommand("MNUSHELL_AKO_VERWALTEN"));
  ASSERT_EQ(shell.childWindows().size(), 1);
  auto* w = qobject_cast<DTAAKO*>(shell.childWindows().front().data());
  ASSERT_NE(w, nullptr);
  clickTab(*w, 1);
  ASSERT_EQ(w->tabs->currentIndex(), 1);
  EXPECT_FALSE(lockableElsewhere(f, 5));
  w->command(ui::shell::kCmdClose)->trigger();
  QCoreApplication::processEvents();
  EXPECT_TRUE(shell.childWindows().isEmpty());
  EXPECT_TRUE(lockableElsewhere(f, 5));
  EXPECT_TRUE(f.messages.messages.empty());
}

}  // namespace
}  // namespace zentor::ui::orders
