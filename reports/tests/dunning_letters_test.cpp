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

dbf::Date d(int day, int month) { return dbf::Date::fromYmd(2025, month, day); }

logic::OpenItem invoice(const std::string& doc, int64_t customer, dbf::Date date, int64_t gross, int64_t paid) {
  logic::OpenItem i;
  i.document = doc;
  i.customer = customer;
  i.customerName = "Huber";
  i.date = date;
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
    std::filesystem::copy_file(ZENTOR_BINARY_DIR "/reports/MAHNUNG.RPT", c.install.programDir + "MAHNUNG.RPT",
                               std::filesystem::copy_options::overwrite_existing);
    c.ini->WRITESTRING("MAHNWESEN", "Basiszins", "1,27");
  }
  report::Document print(const std::vector<logic::OpenItem>& items, std::map<std::string, logic::DunningMark> marks,
                         dbf::Date date) {
    auto settings = logic::readDunningSettings(*c.ini);
    EXPECT_TRUE(settings.ok());
    const auto letters = logic::proposeDunning(items, marks, {}, settings.value(), date);
    report::RpReport rpt(out);
    const base::Status s = logic::printDunningLetters(rpt, c.ctx, letters, settings.value(), date, {});
    EXPECT_TRUE(s.ok()) << s.toString();
    EXPECT_EQ(out.deliveries.size(), 1u);
    return out.deliveries.empty() ? report::Document{} : out.deliveries.back().doc;
  }
  Company c;
  report::PageListOutput out;
};

TEST_F(DunningLetters, OneLetterPerCustomerAndLevel) {
  {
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
  marks["250003"] = {1, d(2, 4), 0, 0, false};
  const report::Document doc =
      print({invoice("250001", 5, d(3, 3), 119000, 19000), invoice("250002", 5, d(10, 3), 23800, 0),
             invoice("250003", 5, d(1, 3), 5000, 0), invoice("250004", 9, d(1, 3), 10000, 0)},
            marks, d(30, 4));
  ASSERT_EQ(doc.pages.size(), 3u);
  for (const Page& p : doc.pages) {
    for (const std::string& line : region(p, 0, 300)) std::cout << line << '\n';
    std::cout << "----\n";
  }
}

}  // namespace
}  // namespace zentor::reports
