// The sales view opened from the customer window: it follows the customer list, keeps the
// customer across a change of year, shows article texts, moves within the sales table, offers no
// editing, and goes when the customer window goes.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTest>

#include "data/tables.h"
#include "support/window_fixture.h"
#include "ui/masterdata/dta_knd.h"
#include "ui/shell/standard_shell_window.h"

namespace zentor::ui::masterdata {
namespace {

using logic::testing::addRecord;
using testing::press;
using testing::WindowFixture;

// One sales posting for addPostings; `auftrag` also yields the Re/GuNr column, which is 25000000
// plus `auftrag`.
struct Posting {
  int kndnr;
  int artnr;
  double menge;
  double umsnto;
  int auftrag;
};

// Opens the sales table of `year` and writes each posting dated 1 March of that year with 20
// percent VAT, so order 21 of 2025 lists as "01.03.2025" with Re/GuNr "25000021".
void addPostings(WindowFixture& f, const char* year, std::initializer_list<Posting> postings) {
  data::DBUMS ums(f.company.ctx.env, true, false, nullptr, 0, year);
  for (const Posting& p : postings) {
    // `year` must be a numeric string, since std::stoi turns it into the date's year.
    addRecord(ums.table(), {{"DATUM", dbf::Date::fromYmd(std::stoi(year), 3, 1)},
                            {"KNDNR", p.kndnr},
                            {"ARTNR", p.artnr},
                            {"MENGE", p.menge},
                            {"UMSNTO", p.umsnto},
                            {"MWST", 20},
                            {"AUFTRAG", p.auftrag},
                            {"TYPNR", 25000000 + p.auftrag}});
  }
}

// Huber (2) comes before Maier (1) in surname order. Articles 10 and 20 exist, 99 does not.
void prepareSales(WindowFixture& f) {
  {
    // The block ends the lifetime of both table objects before the postings are written and any
    // window opens.
    data::DBKND knd(f.company.ctx.env);
    addRecord(knd.table(), {{"KNDNR", 1}, {"ZUNAME", "Maier"}});
    addRecord(knd.table(), {{"KNDNR", 2}, {"ZUNAME", "Huber"}});
    data::DBART art(f.company.ctx.env);
    addRecord(art.table(), {{"ARTNR", 10}, {"TXT", "Schraube M6"}});
    addRecord(art.table(), {{"ARTNR", 20}, {"TXT", "Mutter M6"}});
  }
  // 2024 holds one posting, Maier's order 11, so the year list offers 2024 and 2025.
  addPostings(f, "2024", {{1, 10, 4, 8.0, 11}});
  // Maier gets two 2025 postings, one of them for the missing article 99, and Huber gets one.
  addPostings(f, "2025", {{1, 10, 3, 6.0, 21}, {2, 20, 1, 0.5, 22}, {1, 99, 2, 10.0, 23}});
}

// The texts of column `column` of the view's list, row by row.
std::vector<std::string> column(DTAUMSATZ& v, int column) {
  std::vector<std::string> out;
  // Rows are read through the list's model, so the texts are exactly what the list displays.
  QAbstractItemModel* m = v.DLVUMS->model();
  for (int r = 0; r < m->rowCount(); ++r) out.push_back(m->index(r, column).data().toString().toStdString());
  return out;
}

using Texts = std::vector<std::string>;

// The customer window starts on Huber, the first customer in surname order, so the view opens on
// customer 2 in the latest year.
TEST(SalesView, FollowsTheCustomerAndKeepsItAcrossAChangeOfYear) {
  WindowFixture f;
  prepareSales(f);
  auto w = f.open<DTAKND>();
  ASSERT_EQ(w->ZUNAME->value(), "Huber");
  QTest::mouseClick(w->pshUmsatz, Qt::LeftButton);
  DTAUMSATZ* v = w->salesView();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->windowTitle(), "Lumo-Zentor: Anzeige Kundenumsätze");
  ASSERT_EQ(v->CMBJAHR->count(), 2);
  EXPECT_EQ(v->CMBJAHR->itemText(0), "2024");
  EXPECT_EQ(v->CMBJAHR->currentText(), "2025");
  EXPECT_EQ(v->customer(), 2u);
  EXPECT_EQ(column(*v, 1), Texts{"Mutter M6"});

  // Moving the customer window on to Maier must reload the open view without reopening it.
  w->command(ui::shell::kCmdSkipNext)->trigger();
  ASSERT_EQ(w->ZUNAME->value(), "Maier");
  EXPECT_EQ(v->customer(), 1u);
  // Article 99 has no article record, so its text cell is empty, but the posting still lists.
  EXPECT_EQ(column(*v, 1), (Texts{"Schraube M6", ""}));
  EXPECT_EQ(column(*v, 6), (Texts{"25000021", "25000023"}));

  v->CMBJAHR->setFocus();
  // Up in the combo box selects the previous year; the view must then switch to that year's table,
  // keep customer 1 and put the focus on the list.
  press(v->CMBJAHR, Qt::Key_Up);
  EXPECT_EQ(v->CMBJAHR->currentText(), "2024");
  EXPECT_EQ(v->salesTable()->year(), "2024");
  EXPECT_EQ(v->customer(), 1u);
  EXPECT_EQ(column(*v, 5), Texts{"11"});
  EXPECT_EQ(v->focusWidget(), v->DLVUMS);

  // A year without postings of the customer: an empty list.
  w->command(ui::shell::kCmdGoTop)->trigger();
  // Back on Huber, who has no 2024 postings, the year stays 2024 and the list is empty, without
  // any message.
  EXPECT_EQ(v->customer(), 2u);
  EXPECT_EQ(v->DLVUMS->model()->rowCount(), 0);
  EXPECT_TRUE(f.messages.messages.empty());
}

// The chart under the list: the customer's last 24 months up to today's (15.03.2025 in the test
// company), over both years' tables, following the customer list.
TEST(SalesView, ChartShowsTheCustomersLast24MonthsAndFollows) {
  WindowFixture f;
  prepareSales(f);
  auto w = f.open<DTAKND>();
  QTest::mouseClick(w->pshUmsatz, Qt::LeftButton);
  DTAUMSATZ* v = w->salesView();
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->customer(), 2u);
  // 24 months ending with March 2025 start with April 2023, which has no postings and so holds
  // zeros.
  ASSERT_EQ(v->chartMonths().size(), 24u);
  EXPECT_EQ(v->chartMonths().front(), (logic::MonthFigure{2023, 4, 0, 0}));
  // 50 and 10 come from Huber's only posting, 0.50 net and quantity 1, which is also the 0,50
  // total.
  EXPECT_EQ(v->chartMonths().back(), (logic::MonthFigure{2025, 3, 50, 10}));
  EXPECT_EQ(v->TXTGRAFIK->text(), "Umsatz netto der letzten 24 Monate: zusammen 0,50");

  w->command(ui::shell::kCmdSkipNext)->trigger();
  ASSERT_EQ(v->customer(), 1u);
  // Index 11 is March 2024, counted from April 2023, and holds the 2024 posting of 8.00 net and
  // quantity 4.
  EXPECT_EQ(v->chartMonths()[11], (logic::MonthFigure{2024, 3, 800, 40}));
  // Both March 2025 postings add up, 6.00 + 10.00 and 3 + 2, including the one for the missing
  // article; the total is 8 + 6 + 10 = 24,00.
  EXPECT_EQ(v->chartMonths()[23], (logic::MonthFigure{2025, 3, 1600, 50}));
  EXPECT_EQ(v->TXTGRAFIK->text(), "Umsatz netto der letzten 24 Monate: zusammen 24,00");
  EXPECT_TRUE(f.messages.messages.empty());
}

TEST(SalesView, ListCellsAndMovesWithinTheSalesTable) {
  WindowFixture f;
  prepareSales(f);
  auto w = f.open<DTAKND>();
  w->command(ui::shell::kCmdSkipNext)->trigger();  // Maier
  // Calls the button's handler directly, where the first test clicks the button.
  w->PSHUMSATZ();
  DTAUMSATZ* v = w->salesView();
  ASSERT_NE(v, nullptr);
  const char* captions[] = {"Datum", "Artikel", "Menge", "Ums Nto", "%", "Auftrag", "Re/GuNr"};
  QAbstractItemModel* m = v->DLVUMS->model();
  ASSERT_EQ(m->columnCount(), 7);
  for (int c = 0; c < 7; ++c) EXPECT_EQ(m->headerData(c, Qt::Horizontal).toString(), captions[c]);
  ASSERT_EQ(m->rowCount(), 2);
  // Quantity shows one decimal and net two, each with a decimal comma; "%" is the VAT rate of the
  // posting.
  const Texts first = {"01.03.2025", "Schraube M6", "3,0", "6,00", "20", "21", "25000021"};
  for (int c = 0; c < 7; ++c) EXPECT_EQ(m->index(0, c).data().toString().toStdString(), first[c]) << c;
  // Only the three numeric columns are checked for right alignment.
  for (int c : {2, 3, 4}) EXPECT_TRUE(m->index(0, c).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight) << c;

  // The record commands move the postings, not the customers.
  dbf::Table& ums = v->salesTable()->table();
  // The view positions the sales table on the customer's first posting, order 21.
  EXPECT_EQ(ums.getNumber("AUFTRAG"), 21);
  v->command(ui::shell::kCmdGoBottom)->trigger();
  EXPECT_EQ(ums.getNumber("AUFTRAG"), 23);
  // The list's current row follows the table, so the last posting, order 23, is row 1.
  EXPECT_EQ(v->DLVUMS->currentIndex().row(), 1);
  v->command(ui::shell::kCmdSkipPrevious)->trigger();
  EXPECT_EQ(ums.getNumber("AUFTRAG"), 21);
  v->command(ui::shell::kCmdSkipNext)->trigger();
  EXPECT_EQ(ums.getNumber("AUFTRAG"), 23);
  v->command(ui::shell::kCmdGoTop)->trigger();
  EXPECT_EQ(ums.getNumber("AUFTRAG"), 21);
  EXPECT_EQ(w->ZUNAME->value(), "Maier");
  EXPECT_TRUE(f.messages.messages.empty());
}

TEST(SalesView, OffersNoNewEditOrDelete) {
  WindowFixture f;
  prepareSales(f);
  auto w = f.open<DTAKND>();
  w->PSHUMSATZ();
  DTAUMSATZ* v = w->salesView();
  ASSERT_NE(v, nullptr);
  const int gone[] = {ui::shell::kCmdNew, ui::shell::kCmdEdit, ui::shell::kCmdDelete};
  std::vector<int> menu;
  for (QMenu* m : v->mdiMenus()) {
    // Separators are recorded as 0, so their places can be compared too.
    for (QAction* a : m->actions()) menu.push_back(a->isSeparator() ? 0 : a->property("id").toInt());
  }
  std::vector<int> toolBar;
  // Null entries in the tool-bar list stand for its gaps and are recorded as 0.
  for (QAction* a : v->mdiToolBarActions()) toolBar.push_back(a ? a->property("id").toInt() : 0);
  for (int id : gone) {
    EXPECT_EQ(std::count(menu.begin(), menu.end(), id), 0) << id;
    EXPECT_EQ(std::count(toolBar.begin(), toolBar.end(), id), 0) << id;
  }
  EXPECT_EQ(toolBar, (std::vector<int>{ui::shell::kCmdClose, 0, ui::shell::kCmdGoTop, ui::shell::kCmdSkipPrevious,
                                       ui::shell::kCmdSkipNext, ui::shell::kCmdGoBottom, 0, ui::shell::kCmdHelp}));
  // Nor do their keys reach anything.
  v->DLVUMS->setFocus();
  // These keys are sent to the list while it has the focus.
  for (Qt::Key key : {Qt::Key_F2, Qt::Key_F3, Qt::Key_F10}) press(v->DLVUMS, key);
  // The record number stays 0, the list keeps Huber's single 2025 posting, and no message appears.
  EXPECT_EQ(v->nRecNo, 0);
  EXPECT_TRUE(f.messages.messages.empty());
  EXPECT_EQ(v->DLVUMS->model()->rowCount(), 1);
}

TEST(SalesView, WithoutAnySalesTableTheYearListIsEmpty) {
  WindowFixture f;
  {
    data::DBKND knd(f.company.ctx.env);
    addRecord(knd.table(), {{"KNDNR", 1}, {"ZUNAME", "Maier"}});
  }
  auto w = f.open<DTAKND>();
  w->PSHUMSATZ();
  DTAUMSATZ* v = w->salesView();
  ASSERT_NE(v, nullptr);
  // With no sales table at all, the year combo stays empty and has no current item.
  EXPECT_EQ(v->CMBJAHR->count(), 0);
  EXPECT_EQ(v->CMBJAHR->currentIndex(), -1);
  ASSERT_NE(v->salesTable(), nullptr);
  // A sales table object still exists, for the year of the company's current date.
  EXPECT_EQ(v->salesTable()->year(), "2025");  // the company's today
  EXPECT_EQ(v->DLVUMS->model()->rowCount(), 0);
  EXPECT_TRUE(f.messages.messages.empty());
}

TEST(SalesView, ClosingTheCustomerWindowClosesTheView) {
  WindowFixture f;
  prepareSales(f);
  ui::shell::ShellSetup setup;
  setup.messages = &f.messages;
  setup.companyName = "Test";
  // A real shell is built so that the views become MDI children of it.
  ui::shell::STANDARDSHELLWINDOW shell(setup);
  auto* w = new DTAKND(f.company.ctx, f.messages, &shell);
  shell.addMdiChild(w);
  w->POSTINIT();
  w->PSHUMSATZ();
  QPointer<DTAUMSATZ> first = w->salesView();
  w->PSHUMSATZ();
  QPointer<DTAUMSATZ> second = w->salesView();
  ASSERT_TRUE(first && second);
  // Each click opens a new view rather than reusing the first one.
  EXPECT_NE(first, second);
  // The customer window and both views make three child windows.
  EXPECT_EQ(shell.childWindows().size(), 3);
  // Shown in the shell, not inside the customer window.
  EXPECT_FALSE(w->isAncestorOf(second));
  EXPECT_TRUE(shell.isAncestorOf(second));

  // Only the newest view follows the customer.
  w->command(ui::shell::kCmdSkipNext)->trigger();
  EXPECT_EQ(second->customer(), 1u);
  EXPECT_EQ(first->customer(), 2u);

  w->command(ui::shell::kCmdClose)->trigger();
  QCoreApplication::processEvents();
  // Deferred deletes are flushed so that the QPointers can show which views were destroyed.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(second.isNull());
  ASSERT_FALSE(first.isNull());  // the older view stays until its user closes it
  // Only the first view is left.
  EXPECT_EQ(shell.childWindows().size(), 1);
  first->command(ui::shell::kCmdClose)->trigger();
  QCoreApplication::processEvents();
  // Closing the remaining view leaves the shell with no child windows.
  EXPECT_TRUE(shell.childWindows().isEmpty());
  // Every table the views opened is closed again: sales and articles can be opened exclusively.
  data::DBUMS ums(f.company.ctx.env, false, false, nullptr, 0, "2025");
  EXPECT_TRUE(ums.ok()) << ums.status().toString();
  data::DBART art(f.company.ctx.env, false);
  EXPECT_TRUE(art.ok()) << art.status().toString();
}

}  // namespace
}  // namespace zentor::ui::masterdata
