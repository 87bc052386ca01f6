// MAHNUNG.RPT laid out by the report engine with the fixed test metrics (9 pt: 1.8 mm a character,
// 4.5 mm a line), filled by printDunningLetters: one letter per customer and level, each item with
// document, date, due date, amount, paid, open and interest, and the sum with fees and interest.
// Positions are in mm from the paper's top left corner.
#include <gtest/gtest.h>

#include <filesystem>

#include "data/tables.h"
#include "logic/dunning.h"
#include "support/orders.h"

namespace zentor::reports {
namespace {

using logic::testing::addRecord;
using logic::testing::Company;
using report::Page;
using testing::findRun;
using testing::prepareCompany;
using testing::region;
using V = std::vector<std::string>;

// Every date falls in 2025; d(30, 4) is the dunning day of both tests.
dbf::Date d(int day, int month) { return dbf::Date::fromYmd(2025, month, day); }

// Open amount is gross minus paid, in cents: gross 119000 and paid 19000 leave 100000, printed as
// 1.000,00.
logic::OpenItem invoice(const std::string& doc, int64_t customer, dbf::Date date, int64_t gross, int64_t paid) {
  logic::OpenItem i;
  i.document = doc;
  i.customer = customer;
  i.customerName = "Huber";
  i.date = date;
  // The due date sets the printed day count: 03.03 plus 14 is 17.03, and from 17.03 to 30.04 is 44
  // days; 24.03 gives 37 and 15.03 gives 46.
  i.due = date.addDays(14);
  i.grossCents = gross;
  i.paidCents = paid;
  i.openCents = gross - paid;
  return i;
}

class DunningLetters : public ::testing::Test {
 protected:
  void SetUp() override {
    prepareCompany(c);
    // Each test lays out the report from the build directory, copied over any earlier file in the
    // company's program directory.
    std::filesystem::copy_file(ZENTOR_BINARY_DIR "/reports/MAHNUNG.RPT", c.install.programDir + "MAHNUNG.RPT",
                               std::filesystem::copy_options::overwrite_existing);
    // Written with a decimal comma as the settings store it; the letter shows 10,27 %, which is
    // this rate plus 9.
    c.ini->WRITESTRING("MAHNWESEN", "Basiszins", "1,27");
  }
  // Runs the whole path: settings from the ini, the letters proposed from items and marks, then
  // printed into `out`. An empty Document is returned when nothing was delivered, so the caller's
  // page checks fail instead of indexing an empty list.
  report::Document print(const std::vector<logic::OpenItem>& items, std::map<std::string, logic::DunningMark> marks,
                         dbf::Date date) {
    auto settings = logic::readDunningSettings(*c.ini);
    EXPECT_TRUE(settings.ok());
    const auto letters = logic::proposeDunning(items, marks, {}, settings.value(), date);
    report::RpReport rpt(out);
    const base::Status s = logic::printDunningLetters(rpt, c.ctx, letters, settings.value(), date, {});
    EXPECT_TRUE(s.ok()) << s.toString();
    // All letters of one run go out as a single delivery, one page per letter.
    EXPECT_EQ(out.deliveries.size(), 1u);
    return out.deliveries.empty() ? report::Document{} : out.deliveries.back().doc;
  }
  Company c;
  report::PageListOutput out;
};

TEST_F(DunningLetters, OneLetterPerCustomerAndLevel) {
  {
    // The table object lives only in this block, so it is released before the letters are printed.
    data::DBKND knd(c.ctx.env);
    addRecord(knd.table(), {{"KNDNR", 9},
                            {"ANREDE", "Herrn"},
                            {"ZUNAME", "Maier"},
                            {"VORNAME", "Josef"},
                            {"STRASSE", "Ringstraße 3"},
                            {"PLZ", "4020"},
                            {"ORT", "Linz"}});
  }
  std::map<std::string, logic::DunningMark> marks;
  // This mark puts 250003 one level up, to level 2; its fee of 300 cents comes back as the line of
  // fees from earlier letters, 3,00.
  marks["250003"] = {1, d(2, 4), 300, 0, false};  // reminded on 2 April, with a fee of 3,00 then
  // Customer 5 has two unmarked items, which go to level 1, and 250003 at level 2; customer 9 has
  // one item. That makes three letters.
  const report::Document doc =
      print({invoice("250001", 5, d(3, 3), 119000, 19000), invoice("250002", 5, d(10, 3), 23800, 0),
             invoice("250003", 5, d(1, 3), 5000, 0), invoice("250004", 9, d(1, 3), 10000, 0)},
            marks, d(30, 4));
  // Customer 5 at level 1 and at level 2, customer 9 at level 1: a letter each, each on its page.
  ASSERT_EQ(doc.pages.size(), 3u);
  // Pages come in order of customer, then level.
  const std::pair<const char*, const char*> infoBlocks[] = {{"5", "1"}, {"5", "2"}, {"9", "1"}};
  for (size_t i = 0; i < doc.pages.size(); ++i) {
    SCOPED_TRACE("page " + std::to_string(i + 1));
    // The label column starts at 125 mm and the value column at 152 mm, 4 mm apart.
    EXPECT_EQ(region(doc.pages[i], 45, 60, 125),
              (V{"125.0 50.0 27.0 4.0 Datum", "152.0 50.0 38.0 4.0 30.04.2025", "125.0 54.0 27.0 4.0 Kunden-Nr.",
                 std::string("152.0 54.0 38.0 4.0 ") + infoBlocks[i].first, "125.0 58.0 27.0 4.0 Mahnstufe",
                 std::string("152.0 58.0 38.0 4.0 ") + infoBlocks[i].second}));
  }
  // The address lines step by 4.5 mm from 62.7 mm; the line at 71.7 mm stays empty, and postcode
  // and town are set apart by two blanks.
  EXPECT_EQ(region(doc.pages[2], 60, 90, 20, 105), (V{
                                                       "25.0 62.7 80.0 4.5 Herrn",
                                                       "25.0 67.2 80.0 4.5 Josef Maier",
                                                       "25.0 76.2 80.0 4.5 Ringstraße 3",
                                                       "25.0 80.7 80.0 4.5 4020  Linz",
                                                   }));
  // The reminder: two items, part paid and unpaid, no interest and no fee at level 1.
  EXPECT_EQ(region(doc.pages[0], 100, 112),
            (V{"25.0 103.0 165.0 6.5 Zahlungserinnerung", "25.0 111.0 165.0 4.5 Sehr geehrte Damen und Herren,"}));
  // Level 1 page: 1.000,00 plus 238,00 gives 1.238,00, with no interest column. On the level 2
  // page: 50,00 open, plus 0,65 interest (50,00 at 10,27 % for 46 of 365 days is 0,647), plus a
  // 5,00 fee and 3,00 of earlier fees, gives 58,65, due 10 days after 30 April.
  EXPECT_EQ(region(doc.pages[0], 144, 170), (V{
                                                "25.0 144.5 22.0 4.5 250001",
                                                "47.0 144.5 20.0 4.5 03.03.2025",
                                                "67.0 144.5 20.0 4.5 17.03.2025",
                                                "87.0 144.5 12.0 4.5 44",
                                                "100.0 144.5 22.0 4.5 1.190,00",
                                                "122.0 144.5 22.0 4.5 190,00",
                                                "144.0 144.5 22.0 4.5 1.000,00",
                                                "25.0 149.5 22.0 4.5 250002",
                                                "47.0 149.5 20.0 4.5 10.03.2025",
                                                "67.0 149.5 20.0 4.5 24.03.2025",
                                                "87.0 149.5 12.0 4.5 37",
                                                "100.0 149.5 22.0 4.5 238,00",
                                                "122.0 149.5 22.0 4.5 0,00",
                                                "144.0 149.5 22.0 4.5 238,00",
                                                "100.0 156.5 64.0 4.5 Offener Betrag",
                                                "164.0 156.5 26.0 4.5 1.238,00",
                                                "100.0 162.5 64.0 5.0 Zu zahlen EUR",
                                                "164.0 162.5 26.0 5.0 1.238,00",
                                            }));
  // The first dunning letter: interest of 46 days at 1,27 + 9 % on 50,00 (0,647 -> 0,65), this
  // level's fee and the fee of the reminder before.
  EXPECT_EQ(region(doc.pages[1], 100, 190),
            (V{
                "25.0 103.0 165.0 6.5 1. Mahnung",
                "25.0 111.0 165.0 4.5 Sehr geehrte Damen und Herren,",
                "25.0 116.0 165.0 4.5 leider konnten wir bis heute keinen Zahlungseingang für die folgenden Rechnungen",
                "25.0 120.5 165.0 4.5 feststellen. Wir bitten Sie, den offenen Betrag zuzüglich Mahngebühr und "
                "Verzugszinsen bis",
                "25.0 125.0 165.0 4.5 zu dem unten genannten Tag zu überweisen.",
                "25.0 133.5 22.0 4.5 Beleg",
                "47.0 133.5 20.0 4.5 Datum",
                "67.0 133.5 20.0 4.5 Fällig",
                "87.0 133.5 12.0 4.5 Tage",
                "100.0 133.5 22.0 4.5 Betrag",
                "122.0 133.5 22.0 4.5 Bezahlt",
                "144.0 133.5 22.0 4.5 Offen",
                "166.0 133.5 24.0 4.5 Zinsen",
                "25.0 140.0 22.0 4.5 250003",
                "47.0 140.0 20.0 4.5 01.03.2025",
                "67.0 140.0 20.0 4.5 15.03.2025",
                "87.0 140.0 12.0 4.5 46",
                "100.0 140.0 22.0 4.5 50,00",
                "122.0 140.0 22.0 4.5 0,00",
                "144.0 140.0 22.0 4.5 50,00",
                "166.0 140.0 24.0 4.5 0,65",
                "100.0 147.0 64.0 4.5 Offener Betrag",
                "164.0 147.0 26.0 4.5 50,00",
                "100.0 151.5 64.0 4.5 Verzugszinsen (10,27 % p. a.)",
                "164.0 151.5 26.0 4.5 0,65",
                "100.0 156.0 64.0 4.5 Mahngebühr",
                "164.0 156.0 26.0 4.5 5,00",
                "100.0 160.5 64.0 4.5 Mahngebühren früherer Schreiben",
                "164.0 160.5 26.0 4.5 3,00",
                "100.0 166.5 64.0 5.0 Zu zahlen EUR",
                "164.0 166.5 26.0 5.0 58,65",
                "25.0 175.0 165.0 4.5 Bitte überweisen Sie den Betrag bis zum 10.05.2025.",
                "25.0 180.0 165.0 4.5 Mit freundlichen Grüßen",
            }));
  // The bank line is looked for anywhere on the page, not at a fixed position.
  EXPECT_NE(findRun(doc.pages[1], "Raiffeisenbank Linz · IBAN AT12 3456 7890 1234 5678 · BIC RZOOAT2L"), nullptr);
}

TEST_F(DunningLetters, AMissingReportFileIsNamed) {
  // Only the copy that SetUp made is removed.
  std::filesystem::remove(c.install.programDir + "MAHNUNG.RPT");
  // The fallback location for the report; if the build's copy lies there it would be found, and
  // the missing case could not be seen.
  const std::string shipped = data::reportFile(c.ctx.env, "MAHNUNG.RPT");
  if (std::filesystem::exists(shipped)) GTEST_SKIP() << "the build's report lies where a missing one is looked for";
  report::RpReport rpt(out);
  // Default settings are used, so this test does not depend on the ini written in SetUp.
  const auto letters =
      logic::proposeDunning({invoice("1", 5, d(1, 1), 100, 0)}, {}, {}, logic::defaultDunningSettings(), d(30, 4));
  const base::Status s = logic::printDunningLetters(rpt, c.ctx, letters, logic::defaultDunningSettings(), d(30, 4), {});
  // The failure is reported as a status before anything reaches the output.
  EXPECT_EQ(s.code(), base::Status::Code::kNotFound);
  EXPECT_TRUE(out.deliveries.empty());
}

}  // namespace
}  // namespace zentor::reports
