// The customer selection through its controls: the list by surname, the search as the user types
// (umlauts included), the arrow keys moving the list while the focus stays in the search field,
// taking a customer by Enter, "&Ok" or a double click, cancelling by Esc or "&Abbruch", an empty
// customer table, and what the header page makes of the customer taken.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTest>
#include <optional>

#include "data/tables.h"
#include "logic/rules.h"
#include "support/header_fixture.h"

namespace zentor::ui::orders {
namespace {

using header_testing::columnTexts;
using header_testing::focusName;
using header_testing::HeaderFixture;
using header_testing::takeTexts;
using header_testing::typeKeys;

// Records what the dialog hands over.
struct Taker : CustomerTaker {
  // One handover recorded from SETKUNDE. The defaulted == lets EXPECT_EQ compare whole vectors of
  // handovers, and PrintTo makes a failing comparison print the number, surname, discount and
  // bracketed address instead of raw bytes.
  struct Taken {
    uint32_t kndnr;
    QString zuname;
    double rabatt;
    QString readr;
    friend bool operator==(const Taken&, const Taken&) = default;
    friend void PrintTo(const Taken& t, std::ostream* os) {
      *os << t.kndnr << " " << t.zuname.toStdString() << " " << t.rabatt << " [" << t.readr.toStdString() << "]";
    }
  };
  // Each SETKUNDE call is appended in call order. The tests expect it empty after a cancel and to
  // hold exactly one entry after a customer is taken.
  std::vector<Taken> taken;
  // Stores the arguments exactly as the dialog passes them, so the tests compare them directly.
  void SETKUNDE(uint32_t kndnr, const QString& zuname, double rabatt, const QString& readr) override {
    taken.push_back({kndnr, zuname, rabatt, readr});
  }
};

// The customers are added in the number order 3, 1, 4, 2. A list reading Maier, Müller, Schulz,
// Zeller therefore shows sorting by surname, not by number or insertion. Only Maier (4) and Müller
// (6) have a discount, and only Müller and Schulz have a place.
void fourCustomers(HeaderFixture& f) {
  f.addCustomer(3, "Schulz", {{"VORNAME", "Otto"}, {"STRASSE", "Weg 3"}, {"PLZ", "5020"}, {"ORT", "Salzburg"}});
  f.addCustomer(1, "Maier", {{"VORNAME", "Anna"}, {"RABATT", 4}});
  f.addCustomer(4, "Zeller", {{"VORNAME", "Ida"}});
  f.addCustomer(2, "Müller",
                {{"ANREDE", "Frau"},
                 {"VORNAME", "Eva"},
                 {"STRASSE", "Gasse 2"},
                 {"PLZ", "4020"},
                 {"ORT", "Linz"},
                 {"RABATT", 6}});
}

// Holds a shown dialog together with the recorder it hands customers to. taker is declared before
// dialog, so it is constructed first and destroyed last. The reference the dialog's constructor
// receives therefore points to a live object for the dialog's whole lifetime.
struct Dialog {
  explicit Dialog(HeaderFixture& f) : dialog(f.company.ctx, f.messages, taker) {
    // The window is shown and exposed before POSTINIT, so the focus and row rectangles that the
    // tests query belong to a visible window.
    dialog.show();
    (void)QTest::qWaitForWindowExposed(&dialog);
    dialog.POSTINIT();
  }
  // The surname at the record cursor of the dialog's table, trimmed of the field's blank padding.
  // The tests check this cursor separately from the view's selection, so both have to agree.
  QString current() const { return QString::fromStdString(dialog.table()->getString("ZUNAME")).trimmed(); }
  Taker taker;
  DLGKNDAUSWAHL dialog;
};

// The address GETREADR gives for customer `kndnr`, read on a table of its own.
QString invoiceAddress(HeaderFixture& f, int kndnr) {
  // A table of its own, so looking up the address leaves the dialog's cursor where it is.
  data::DBKND knd(f.company.ctx.env);
  knd->selectTag("KNDNR");
  // The KNDNR key is the number formatted by dbaseStr to width 5. The false is passed as the
  // second seek argument.
  knd->seek(dbf::dbaseStr(kndnr, 5), false);
  return QString::fromStdString(logic::GETREADR(f.company.ctx, knd.table()).value());
}

// The list is sorted by surname and each search jumps the cursor and the single selected row
// together.
TEST(CustomerSelection, ListsBySurnameAndSearchesAsTyped) {
  HeaderFixture f;
  fourCustomers(f);
  Dialog d(f);
  EXPECT_EQ(d.dialog.windowTitle(), "Lumo-Zentor: Kundenauswahl");
  QStringList headings;
  for (int i = 0; i < d.dialog.DLVKND->model()->columnCount(); ++i) {
    headings << d.dialog.DLVKND->model()->headerData(i, Qt::Horizontal).toString();
  }
  // The asterisk marks Zuname as the column the list is ordered and searched by.
  EXPECT_EQ(headings, QStringList({"Zuname *", "Vorname", "Strasse", "Plz", "Ort"}));
  EXPECT_EQ(columnTexts(*d.dialog.DLVKND, 0), QStringList({"Maier", "Müller", "Schulz", "Zeller"}));
  // Column 4 is Ort. Maier and Zeller have no place, so their cells are empty.
  EXPECT_EQ(columnTexts(*d.dialog.DLVKND, 4), QStringList({"", "Linz", "Salzburg", ""}));
  EXPECT_EQ(d.current(), "Maier");
  // The focus starts in the search field, so typing searches without a click first.
  EXPECT_EQ(focusName(d.dialog), "SLESUCHE");
  struct Case {
    QString typed;
    std::optional<QString> found;  // none: the end of the list
  };
  // The search is case-insensitive, umlauts included. "sd" sorts after Schulz and before Zeller,
  // so the cursor stops at Zeller. "zz" sorts after every surname and leaves the table at its end.
  // An empty search goes back to Maier.
  const Case cases[] = {{"mü", "Müller"}, {"MÜ", "Müller"},     {"s", "Schulz"}, {"mai", "Maier"},
                        {"sd", "Zeller"}, {"zz", std::nullopt}, {"", "Maier"}};
  for (const Case& c : cases) {
    // Cleared first, so each case searches its own text instead of text appended to the previous
    // case.
    d.dialog.SLESUCHE->clear();
    typeKeys(d.dialog.SLESUCHE, c.typed);
    if (c.found) {
      EXPECT_EQ(d.current(), *c.found) << c.typed.toStdString();
      const QModelIndexList rows = d.dialog.DLVKND->selectionModel()->selectedRows();
      ASSERT_EQ(rows.size(), 1) << c.typed.toStdString();
      EXPECT_EQ(rows.front().data().toString().trimmed(), *c.found);
    } else {
      // With nothing found only eof is checked, because no row is expected to be selected.
      EXPECT_TRUE(d.dialog.table()->eof()) << c.typed.toStdString();
    }
  }
  EXPECT_TRUE(f.messages.messages.empty());
}

TEST(CustomerSelection, ArrowKeysMoveTheListWhileTheFocusStaysInTheSearch) {
  HeaderFixture f;
  fourCustomers(f);
  Dialog d(f);
  typeKeys(d.dialog.SLESUCHE, "s");
  ASSERT_EQ(d.current(), "Schulz");
  // Down on Zeller stays on Zeller and Up on Maier stays on Maier: the keys stop at the ends of
  // the list and never wrap.
  const std::pair<Qt::Key, const char*> steps[] = {
      {Qt::Key_Down, "Zeller"}, {Qt::Key_Down, "Zeller"}, {Qt::Key_Up, "Schulz"},
      {Qt::Key_Up, "Müller"},   {Qt::Key_Up, "Maier"},    {Qt::Key_Up, "Maier"},
  };
  for (auto [key, expected] : steps) {
    QTest::keyClick(d.dialog.SLESUCHE, key);
    EXPECT_EQ(d.current(), expected);
    EXPECT_EQ(d.dialog.DLVKND->selectionModel()->selectedRows().value(0).data().toString().trimmed(), expected);
    EXPECT_EQ(focusName(d.dialog), "SLESUCHE");
    // The keys move the list; the search text stays as typed.
    EXPECT_EQ(d.dialog.SLESUCHE->text(), "s");
  }
  // After the loop the cursor is on Maier, so one Down puts it on Müller (customer 2, discount 6)
  // before Return takes it.
  QTest::keyClick(d.dialog.SLESUCHE, Qt::Key_Down);
  QTest::keyClick(d.dialog.SLESUCHE, Qt::Key_Return);
  // The address handed over must equal what GETREADR builds for the same customer on a separate
  // table.
  EXPECT_EQ(d.taker.taken, std::vector<Taker::Taken>({{2, "Müller", 6, invoiceAddress(f, 2)}}));
  EXPECT_TRUE(invoiceAddress(f, 2).contains("Gasse 2"));
  EXPECT_EQ(d.dialog.result(), QDialog::Accepted);
  EXPECT_FALSE(d.dialog.isVisible());
}

TEST(CustomerSelection, TakenByOkOrDoubleClickAndCancelledByEscOrAbbruch) {
  enum class How { kOk, kDoubleClick, kEnterInList, kEsc, kAbbruch };
  // A fresh fixture and dialog for each way, so every way starts on Schulz after typing "sch".
  for (How how : {How::kOk, How::kDoubleClick, How::kEnterInList, How::kEsc, How::kAbbruch}) {
    HeaderFixture f;
    fourCustomers(f);
    Dialog d(f);
    typeKeys(d.dialog.SLESUCHE, "sch");
    switch (how) {
      case How::kOk:
        EXPECT_EQ(d.dialog.pshOk->text(), "&Ok");
        d.dialog.pshOk->click();
        break;
      case How::kDoubleClick: {
        QTableView* list = d.dialog.DLVKND;
        // Row 3 is the fourth row, Zeller (customer 4). The single click selects the row first,
        // then the double click takes it.
        const QPoint at = list->visualRect(list->model()->index(3, 0)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        break;
      }
      case How::kEnterInList: {
        QTableView* list = d.dialog.DLVKND;
        // The click also moves the focus into the list, so the following Return is handled by the
        // list and not by the search field.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(3, 0)).center());
        EXPECT_EQ(focusName(d.dialog), "DLVKND");
        QTest::keyClick(list, Qt::Key_Return);
        break;
      }
      case How::kEsc:
        QTest::keyClick(d.dialog.SLESUCHE, Qt::Key_Escape);
        break;
      case How::kAbbruch:
        EXPECT_EQ(d.dialog.pshCancel->text(), "&Abbruch");
        d.dialog.pshCancel->click();
        break;
    }
    EXPECT_FALSE(d.dialog.isVisible());
    if (how == How::kEsc || how == How::kAbbruch) {
      EXPECT_TRUE(d.taker.taken.empty());
      EXPECT_EQ(d.dialog.result(), QDialog::Rejected);
    } else {
      ASSERT_EQ(d.taker.taken.size(), 1u);
      // Ok takes the customer the search put the cursor on, Schulz (3). The click-based ways take
      // Zeller (4).
      const uint32_t expected = how == How::kOk ? 3 : 4;  // the clicks were on the fourth row
      EXPECT_EQ(d.taker.taken[0].kndnr, expected);
    }
    EXPECT_TRUE(f.messages.messages.empty());
  }
}

// No customers and no search: Down and Return still hand over one record of zeros and empty texts,
// and no message is shown.
TEST(CustomerSelection, AnEmptyTableHandsOverCustomerZero) {
  HeaderFixture f;
  Dialog d(f);
  EXPECT_EQ(d.dialog.DLVKND->model()->rowCount(), 0);
  QTest::keyClick(d.dialog.SLESUCHE, Qt::Key_Down);
  QTest::keyClick(d.dialog.SLESUCHE, Qt::Key_Return);
  EXPECT_EQ(d.taker.taken, std::vector<Taker::Taken>({{0, "", 0, ""}}));
  EXPECT_TRUE(f.messages.messages.empty());
}

TEST(CustomerSelection, TheHeaderPageTakesTheCustomerItsDiscountAndItsAddress) {
  HeaderFixture f;
  f.usualCompany();
  fourCustomers(f);
  auto w = f.open();
  TABAKO& page = *w->OTPTABAKO;
  // The selection that the new-order command opens is cancelled, so the new order starts with no
  // customer.
  header_testing::whenCustomerSelectionOpens([](DLGKNDAUSWAHL& d) { QTest::keyClick(d.SLESUCHE, Qt::Key_Escape); });
  w->command(ui::shell::kCmdNew)->trigger();
  ASSERT_EQ(page.nRecNo, -1);
  page.RABATT->setFocus();
  // A 9 typed into the discount before a customer is chosen. Taking Zeller, who has no discount,
  // replaces it with 0.
  QTest::keyClicks(page.RABATT, "9");
  // A customer without discount: the order's discount is 0, not what was typed.
  header_testing::whenCustomerSelectionOpens([](DLGKNDAUSWAHL& d) {
    typeKeys(d.SLESUCHE, "zel");
    QTest::keyClick(d.SLESUCHE, Qt::Key_Return);
  });
  page.PSHKUNDE->click();
  EXPECT_EQ(page.nKndNr, 4u);
  EXPECT_EQ(page.RABATT->number(), 0);
  // After a customer is taken, the focus goes on to the first delivery-address line.
  EXPECT_EQ(focusName(page), "LSADR1");
  // Cancelled: the order keeps the customer it has.
  header_testing::whenCustomerSelectionOpens([](DLGKNDAUSWAHL& d) { d.pshCancel->click(); });
  page.PSHKUNDE->click();
  EXPECT_EQ(page.nKndNr, 4u);
  EXPECT_EQ(page.cZuname, "Zeller");
  header_testing::whenCustomerSelectionOpens([](DLGKNDAUSWAHL& d) {
    typeKeys(d.SLESUCHE, "mü");
    QTest::keyClick(d.SLESUCHE, Qt::Key_Return);
  });
  page.PSHKUNDE->click();
  EXPECT_EQ(page.RABATT->number(), 6);
  // The address box holds plain line feeds, while GETREADR's text has CR LF, so the expected text
  // is normalised before comparing.
  QString shown = invoiceAddress(f, 2);
  shown.replace("\r\n", "\n");
  EXPECT_EQ(page.READR->toPlainText(), shown);
  page.okButton()->click();
  EXPECT_TRUE(f.messages.messages.empty());
  // The saved order holds Müller's number and discount 6, not the earlier 9.
  EXPECT_EQ(page.table()->getNumber("KNDNR"), 2);
  EXPECT_EQ(page.table()->getNumber("RABATT"), 6);
  // The address box shows the stored order's customer too.
  EXPECT_EQ(page.READR->toPlainText(), shown);
}

// On an empty customer table Ok hands over customer 0. The save is then refused and the page stays
// in new-order mode (-1) with an empty list.
TEST(CustomerSelection, EmptyCustomerTableLeavesTheOrderWithoutCustomer) {
  HeaderFixture f;
  f.usualCompany();
  auto w = f.open();
  TABAKO& page = *w->OTPTABAKO;
  bool opened = false;
  // The flag records that the selection opened at all, since nothing else shows whether it did.
  header_testing::whenCustomerSelectionOpens([](DLGKNDAUSWAHL& d) { d.pshOk->click(); }, &opened);
  w->command(ui::shell::kCmdNew)->trigger();
  EXPECT_TRUE(opened);
  EXPECT_EQ(page.nKndNr, 0u);
  page.okButton()->click();
  EXPECT_EQ(takeTexts(f.messages), std::vector<std::string>({"Noch kein Kunde ausgewählt"}));
  EXPECT_EQ(page.nRecNo, -1);
  EXPECT_EQ(page.list()->model()->rowCount(), 0);
}

}  // namespace
}  // namespace zentor::ui::orders
