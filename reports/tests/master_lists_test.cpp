// The article and customer lists and the address labels, laid out by the report engine with the
// fixed test metrics from a scratch company, through the calls the dialogs make. The totals the
// lists print are checked against sums this test reads from the tables itself. Positions are in
// mm from the paper's top left corner.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <variant>

#include "data/tables.h"
#include "logic/lists.h"
#include "report/recording.h"
#include "support/orders.h"

namespace zentor::reports {
namespace {

using logic::ListChoice;
using logic::ListEntry;
using logic::ListMode;
using logic::ListOption;
using logic::ListSubject;
using logic::testing::addRecord;
using logic::testing::Company;
using report::Page;
using report::TextRun;
using testing::amount;
using testing::findRun;

namespace fs = std::filesystem;

// The company name handed to each list call in print and labels; expectPageFrame looks for it at
// (20, 12) on each page.
const char* const kFirma = "Tischlerei Gruber GmbH";
// fill gives article i the group at index i % 3: group 1 holds the multiples of 3 (23 articles),
// group 2 those with remainder 1 (24 articles, 1 to 70) and group 15 those with remainder 2 (23).
const std::vector<std::pair<int, std::string>> kArticleGroups = {{1, "Holz"}, {2, "Beschläge"}, {15, "Zubehör"}};
// Customer i goes to index i % 4: remainder 0 to group 1, 1 to group 3, 2 to group 5 and 3 to
// group 12, so 20 of the 80 customers land in each group. Group 12 lies above the range 1 to 5
// that the customer tests choose.
const std::vector<std::pair<int, std::string>> kCustomerGroups = {
    {1, "Privat"}, {3, "Handel"}, {5, "Gewerbe"}, {12, "Export"}};

// Runs in each SetUp, so each test starts with all nine layout files, even after another test
// removed ETIKETTE.RPT.
void copyReports(const Company& c) {
  for (const char* f : {"ARTSTGRP.RPT", "ARTSTTXT.RPT", "ARTUMGRP.RPT", "ARTUMTXT.RPT", "KNDSTGRP.RPT", "KNDSTTXT.RPT",
                        "KNDUMGRP.RPT", "KNDUMTXT.RPT", "ETIKETTE.RPT"}) {
    // programDir is joined by plain string concatenation, so it must end in a path separator.
    // overwrite_existing lets the copy succeed when the file is already there.
    fs::copy_file(fs::path(ZENTOR_BINARY_DIR "/reports") / f, c.install.programDir + f,
                  fs::copy_options::overwrite_existing);
  }
}

// Articles and customers enough for several pages, spread over the groups, with sales figures.
void fill(Company& c) {
  data::DBAGR agr(c.ctx.env);
  for (const auto& [n, txt] : kArticleGroups) addRecord(agr.table(), {{"AGRNR", n}, {"TXT", txt}});
  data::DBKGR kgr(c.ctx.env);
  for (const auto& [n, txt] : kCustomerGroups) addRecord(kgr.table(), {{"KGRNR", n}, {"TXT", txt}});
  data::DBART art(c.ctx.env);
  // 70 articles. Each ninth one (9, 18, ..., 63) gets a description long enough to wrap, which
  // ArticleListsByDescription looks up as article 9.
  for (int i = 1; i <= 70; ++i) {
    std::string txt = "Artikel " + std::to_string(i);
    if (i % 9 == 0) txt += " mit einer langen Bezeichnung, die in der Liste auf zwei Zeilen umbricht";
    // Each fourth article has zero quantity and zero sales but still counts in its group's record
    // count. Sales are rounded to cents: article 1 gives round(1234.56) / 100 = 12.35. The day 1 +
    // i % 28 stays within 1..28, so the date is valid in any month.
    addRecord(art.table(), {{"ARTNR", i},
                            {"AGRNR", kArticleGroups[static_cast<size_t>(i % 3)].first},
                            {"EINHEIT", "Stk"},
                            {"EKP", i * 1.25},
                            {"VKP", i * 2.5},
                            {"MWST", 20},
                            {"TXT", txt},
                            {"VKMENGE", i % 4 == 0 ? 0.0 : i * 1.5},
                            {"VKUMSNTO", i % 4 == 0 ? 0.0 : std::round(i * 1234.56) / 100},
                            {"LBWDAT", dbf::Date::fromYmd(2025, 1 + i % 12, 1 + i % 28)}});
  }
  data::DBKND knd(c.ctx.env);
  for (int i = 1; i <= 80; ++i) {
    char name[32];
    // Names run backwards against the numbers: customer 1 is "Kunde 080" and customer 80 is "Kunde
    // 001", so the order by name differs from the order by number.
    std::snprintf(name, sizeof name, "Kunde %03d", 81 - i);
    // Postcodes are 1000 + 97 i, four digits from 1097 (customer 1) to 8760 (customer 80), rising
    // with the number. Each fifth customer has zero sales, and customer 1's sales are
    // round(9876.5) / 100 = 98.77.
    addRecord(knd.table(), {{"KNDNR", i},
                            {"KGRNR", kCustomerGroups[static_cast<size_t>(i % 4)].first},
                            {"ZUNAME", name},
                            {"VORNAME", "Eva"},
                            {"STRASSE", "Hauptstraße " + std::to_string(i)},
                            {"LAND", "A"},
                            {"PLZ", std::to_string(1000 + 97 * i)},
                            {"ORT", "Linz"},
                            {"TEL_BUERO", "0732 " + std::to_string(1000 + i)},
                            {"UMSBTO", i % 5 == 0 ? 0.0 : std::round(i * 9876.5) / 100},
                            {"LBWDAT", dbf::Date::fromYmd(2025, 1 + i % 12, 1 + i % 28)}});
  }
}

// Sum of `field` per group over the records of `table` whose group lies in [lo, hi].
struct Sums {
  // operator[] in sums starts each newly seen group at 0.
  std::map<int, double> byGroup;
  // The tests read this with at(), which throws std::out_of_range for a group that had no record
  // in the range.
  std::map<int, int> count;
  double total = 0;
  // The record count is the n behind the "Gesamt (n ...)" labels; total is the amount printed
  // beside that label.
  int records = 0;
};
// The defaults 0 and 99 take in every group number used here. Pass a null field to count records
// without summing anything.
Sums sums(dbf::Table& t, const char* groupField, const char* field, int lo = 0, int hi = 99) {
  Sums s;
  // Walks in table order from the top, ending at the end of the table or at the first move whose
  // status is not ok.
  for (auto st = t.goTop(); st.ok() && !t.eof(); st = t.skip(1)) {
    const int g = static_cast<int>(t.getNumber(groupField));
    if (g < lo || g > hi) continue;
    const double v = field ? t.getNumber(field) : 0;
    s.byGroup[g] += v;
    s.count[g] += 1;
    s.total += v;
    s.records += 1;
  }
  return s;
}

// The text run at (x, y), "" when there is none.
std::string at(const Page& p, double x, double y) {
  // The first text run in item order within 0.05 mm on both axes wins, so small floating-point
  // differences in the layout do not matter. Other item kinds are skipped by get_if.
  for (const auto& it : p.items) {
    const auto* t = std::get_if<TextRun>(&it);
    if (t && std::abs(t->x - x) < 0.05 && std::abs(t->y - y) < 0.05) return t->text;
  }
  // An empty run and no run both give "", so a check for "" cannot tell them apart.
  return "";
}

// The page and the run of the first text beginning with `prefix`.
std::pair<const Page*, const TextRun*> findPrefix(const report::Document& d, const std::string& prefix) {
  // Pages are searched in order. The returned pointers point into d and stay valid only while d
  // lives.
  for (const Page& p : d.pages) {
    for (const auto& it : p.items) {
      const auto* t = std::get_if<TextRun>(&it);
      // rfind at position 0 only matches at the start, so "Gruppe 12" does not match "Summe Gruppe
      // 12 ...".
      if (t && t->text.rfind(prefix, 0) == 0) return {&p, t};
    }
  }
  return {nullptr, nullptr};
}

// Zero-pads to two digits, as group numbers print: 2 gives "02", and 15 stays "15".
std::string two(int n) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", n);
  return b;
}

class MasterLists : public ::testing::Test {
 protected:
  void SetUp() override {
    copyReports(c);
    fill(c);
  }
  // The dialog's print with its first and last entries (or the given range).
  report::Document print(ListSubject s, ListMode m, ListOption o, std::optional<ListEntry> from = {},
                         std::optional<ListEntry> to = {}) {
    // Their front and back form the default range, which yields the range line "Artikelgruppen 1
    // bis 15" for articles by group.
    const auto entries = logic::listEntries(c.ctx, s, o);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions returning
    // void. The empty Document returned instead makes the caller's page checks fail.
    EXPECT_FALSE(entries.empty());
    if (entries.empty()) return {};
    report::PageListOutput out;
    report::RpReport rpt(out);
    const ListChoice choice{s, m, o, from ? *from : entries.front(), to ? *to : entries.back()};
    // listReportCall builds the call from the choice and the company name, and the report writes
    // its pages into out through rpt.
    const auto outcome = logic::runListReport(rpt, nullptr, logic::listReportCall(c.ctx, choice, kFirma), c.ctx);
    EXPECT_EQ(outcome, logic::ListOutcome::kShown) << rpt.lastStatus().toString();
    // Anything but exactly one delivered document yields an empty Document.
    if (out.deliveries.size() != 1) return {};
    return out.deliveries[0].doc;
  }
  // Every page carries the company and "Seite n von m".
  static void expectPageFrame(const report::Document& d, const std::string& title) {
    // An ASSERT here only returns from this helper, and the calling test goes on.
    ASSERT_FALSE(d.pages.empty());
    // The page count is the document's own, so the second of three pages must carry "Seite 2 von
    // 3".
    const std::string of = " von " + std::to_string(d.pages.size());
    for (size_t i = 0; i < d.pages.size(); ++i) {
      SCOPED_TRACE("page " + std::to_string(i + 1));
      EXPECT_NE(findRun(d.pages[i], "Seite " + std::to_string(i + 1) + of), nullptr);
      // The company name sits 20 mm across and 12 mm down; the list title sits 6 mm below it.
      EXPECT_EQ(at(d.pages[i], 20, 12), kFirma);
      EXPECT_EQ(at(d.pages[i], 20, 18), title);
    }
  }
  Company c;
};

TEST_F(MasterLists, ArticleListsTotalPerGroupAndOverall) {
  struct Case {
    ListMode mode;
    const char* title;
    // With sales, the amount and quantity columns are checked against the table. Without them,
    // nothing may stand in the amount column beside a group sum.
    bool sales;
  };
  for (const Case& k : {Case{ListMode::kStammdaten, "Artikel nach Gruppen", false},
                        Case{ListMode::kUmsatz, "Artikelumsätze nach Gruppen", true}}) {
    SCOPED_TRACE(k.title);
    const report::Document d = print(ListSubject::kArticles, k.mode, ListOption::kGroup);
    // Requiring more than one page lets expectPageFrame check the frame on continuation pages too.
    ASSERT_GT(d.pages.size(), 1u);
    expectPageFrame(d, k.title);
    EXPECT_EQ(at(d.pages[0], 20, 24.5), "Artikelgruppen 1 bis 15");

    data::DBART art(c.ctx.env);
    const Sums amounts = sums(art.table(), "AGRNR", "VKUMSNTO");
    // For group 2, take articles 1, 4, ..., 70 minus the six with i % 12 == 4. Their quantity sum
    // is (852 - 204) x 1.5 = 972.
    const Sums quantities = sums(art.table(), "AGRNR", "VKMENGE");
    for (const auto& [g, txt] : kArticleGroups) {
      SCOPED_TRACE("group " + std::to_string(g));
      // Each group opens with its number, two spaces and its text.
      EXPECT_NE(findPrefix(d, "Gruppe " + two(g) + "  " + txt).second, nullptr);
      // The count comes from the table, for example "Summe Gruppe 02 (24 Artikel)".
      const std::string label = "Summe Gruppe " + two(g) + " (" + std::to_string(amounts.count.at(g)) + " Artikel)";
      const auto [page, run] = findPrefix(d, label);
      ASSERT_NE(run, nullptr) << label;
      if (k.sales) {
        // The group's sales stand at x = 141 on the same line as its sum label.
        EXPECT_EQ(at(*page, 141, run->y), amount(amounts.byGroup.at(g)));
        // Quantities print with one decimal; these are halves, so the second one is a 0.
        const std::string q = amount(quantities.byGroup.at(g));
        EXPECT_EQ(at(*page, 119, run->y), q.substr(0, q.size() - 1));
      } else {
        EXPECT_EQ(at(*page, 141, run->y), "");
      }
    }
    // The label counts all 70 articles, and the grand total must land on the last page.
    const auto [page, run] = findPrefix(d, "Gesamt (" + std::to_string(amounts.records) + " Artikel)");
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(page, &d.pages.back());
    if (k.sales) {
      EXPECT_EQ(at(*page, 141, run->y), amount(amounts.total));
    }
  }
}

TEST_F(MasterLists, ANarrowedGroupRangeSumsOnlyItsGroups) {
  // The range is given by hand, from label "02" with value 2 to label "15" with value 15, which
  // leaves out group 1.
  const report::Document d = print(ListSubject::kArticles, ListMode::kUmsatz, ListOption::kGroup,
                                   ListEntry{"02", dbf::Value(2)}, ListEntry{"15", dbf::Value(15)});
  EXPECT_EQ(at(d.pages[0], 20, 24.5), "Artikelgruppen 2 bis 15");
  data::DBART art(c.ctx.env);
  // Groups 2 and 15 hold 24 + 23 = 47 articles, so the total line reads "Gesamt (47 Artikel)".
  const Sums s = sums(art.table(), "AGRNR", "VKUMSNTO", 2, 15);
  EXPECT_EQ(findPrefix(d, "Summe Gruppe 01").second, nullptr);
  const auto [page, run] = findPrefix(d, "Gesamt (" + std::to_string(s.records) + " Artikel)");
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(at(*page, 141, run->y), amount(s.total));
}

TEST_F(MasterLists, ArticleListsByDescription) {
  for (auto [mode, title] : {std::pair{ListMode::kStammdaten, "Artikel nach Bezeichnung"},
                             {ListMode::kUmsatz, "Artikelumsätze nach Bezeichnung"}}) {
    SCOPED_TRACE(title);
    const report::Document d = print(ListSubject::kArticles, mode, ListOption::kName);
    expectPageFrame(d, title);
    EXPECT_EQ(findPrefix(d, "Summe Gruppe").second, nullptr);
    // A description of two lines keeps the row's other columns on its first line.
    const auto [longPage, longRun] = findPrefix(d, "Artikel 9 mit einer langen");
    ASSERT_NE(longRun, nullptr);
    EXPECT_EQ(at(*longPage, 20, longRun->y), "9");
    // The unit column sits at 107 mm in the sales layout and at 111 mm in the master-data layout,
    // both on the first line of the wrapped row.
    EXPECT_EQ(at(*longPage, mode == ListMode::kUmsatz ? 107 : 111, longRun->y), "Stk");
    data::DBART art(c.ctx.env);
    // Only records and total are used; the default range 0 to 99 takes in each article.
    const Sums s = sums(art.table(), "AGRNR", "VKUMSNTO");
    const auto [page, run] = findPrefix(d, "Gesamt (" + std::to_string(s.records) + " Artikel)");
    ASSERT_NE(run, nullptr);
    if (mode == ListMode::kUmsatz) {
      EXPECT_EQ(at(*page, 141, run->y), amount(s.total));
    }
  }
}

TEST_F(MasterLists, CustomerListsTotalPerGroupAndOverall) {
  for (auto [mode, title] :
       {std::pair{ListMode::kStammdaten, "Kunden nach Gruppen"}, {ListMode::kUmsatz, "Kundenumsätze nach Gruppen"}}) {
    SCOPED_TRACE(title);
    // Groups 1 to 5 of customers in groups 1, 3, 5 and 12: group 12 is left out.
    const report::Document d = print(ListSubject::kCustomers, mode, ListOption::kGroup, ListEntry{"01", dbf::Value(1)},
                                     ListEntry{"05", dbf::Value(5)});
    ASSERT_GT(d.pages.size(), 1u);
    expectPageFrame(d, title);
    EXPECT_EQ(at(d.pages[0], 20, 24.5), "Kundengruppen 1 bis 5");
    // Group 12's customers lie outside the chosen range, so no heading for that group may appear.
    EXPECT_EQ(findPrefix(d, "Gruppe 12").second, nullptr);

    data::DBKND knd(c.ctx.env);
    // Groups 1, 3 and 5 hold 20 customers each, so the checks expect "Summe Gruppe 01 (20 Kunden)"
    // and "Gesamt (60 Kunden)".
    const Sums s = sums(knd.table(), "KGRNR", "UMSBTO", 1, 5);
    for (const auto& [g, txt] : kCustomerGroups) {
      if (g > 5) continue;
      SCOPED_TRACE("group " + std::to_string(g));
      const auto [page, run] =
          findPrefix(d, "Summe Gruppe " + two(g) + " (" + std::to_string(s.count.at(g)) + " Kunden)");
      ASSERT_NE(run, nullptr);
      if (mode == ListMode::kUmsatz) {
        // Customer sales stand at x = 168 on the same line as the sum label.
        EXPECT_EQ(at(*page, 168, run->y), amount(s.byGroup.at(g)));
      }
    }
    const auto [page, run] = findPrefix(d, "Gesamt (" + std::to_string(s.records) + " Kunden)");
    ASSERT_NE(run, nullptr);
    if (mode == ListMode::kUmsatz) {
      EXPECT_EQ(at(*page, 168, run->y), amount(s.total));
    }
  }
}

TEST_F(MasterLists, CustomerListsByNameAndByPostcode) {
  struct Case {
    ListMode mode;
    ListOption option;
    const char* title;
    const char* first;  // the name of the first row
  };
  // By name, "Kunde 001" (customer 80) sorts first. By postcode, the lowest code, 1097, belongs to
  // customer 1, "Kunde 080". Rows show the surname, a comma and the first name.
  for (const Case& k :
       {Case{ListMode::kStammdaten, ListOption::kName, "Kunden nach Namen", "Kunde 001, Eva"},
        Case{ListMode::kUmsatz, ListOption::kName, "Kundenumsätze nach Namen", "Kunde 001, Eva"},
        Case{ListMode::kStammdaten, ListOption::kPostcode, "Kunden nach Postleitzahlen", "Kunde 080, Eva"},
        Case{ListMode::kUmsatz, ListOption::kPostcode, "Kundenumsätze nach Postleitzahlen", "Kunde 080, Eva"}}) {
    SCOPED_TRACE(k.title);
    const report::Document d = print(ListSubject::kCustomers, k.mode, k.option);
    expectPageFrame(d, k.title);
    // The first row stands right under the column headings.
    EXPECT_EQ(at(d.pages[0], 36, 37), k.first);
    data::DBKND knd(c.ctx.env);
    // All 80 customers count in the total line, including those with zero sales.
    const Sums s = sums(knd.table(), "KGRNR", "UMSBTO");
    const auto [page, run] = findPrefix(d, "Gesamt (" + std::to_string(s.records) + " Kunden)");
    ASSERT_NE(run, nullptr);
    if (k.mode == ListMode::kUmsatz) {
      EXPECT_EQ(at(*page, 168, run->y), amount(s.total));
    }
  }
}

// ---- labels ----

class Labels : public ::testing::Test {
 protected:
  void SetUp() override {
    copyReports(c);
    data::DBKND knd(c.ctx.env);
    // 30 customers, "Kunde 01" to "Kunde 30", all at postcode 4020. Odd ones are in group 3 and
    // even ones in group 12.
    for (int i = 1; i <= 30; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "Kunde %02d", i);
      addRecord(knd.table(), {{"KNDNR", i},
                              {"KGRNR", i % 2 ? 3 : 12},
                              {"ANREDE", "Herrn"},
                              {"VORNAME", "Max"},
                              {"ZUNAME", name},
                              {"STRASSE", "Gasse " + std::to_string(i)},
                              {"LAND", "A"},
                              {"PLZ", "4020"},
                              {"ORT", "Linz"}});
    }
  }
  // The label run of the dialog by name over every customer, starting on label `start`.
  report::Document labels(std::optional<int> start, report::Output& out, ListOption option = ListOption::kName,
                          std::optional<ListEntry> from = {}, std::optional<ListEntry> to = {}) {
    const auto entries = logic::listEntries(c.ctx, ListSubject::kCustomers, option);
    // Cleared first, so a run that never makes a report leaves recorded empty, as the cancelled
    // case checks.
    recorded.reset();
    logic::EtiketteReport etikette(c.ctx);
    // std::nullopt stands for a dialog answer that cancels the run, which the cancelled case
    // expects as kCancelled.
    etikette.askStartPosition = [start] { return start; };
    // A fixed time of day makes the temporary table's name predictable: KD101112.TMP in the
    // expected arguments.
    etikette.timeOfDay = [] { return std::string("101112"); };
    // Each report made for the run is a Kept. It writes to out and leaves its calls in recorded
    // when it is destroyed.
    etikette.makeReport = [&out, this] { return std::make_unique<Kept>(out, recorded); };
    const ListChoice choice{ListSubject::kCustomers, ListMode::kEtiketten, option, from ? *from : entries.front(),
                            to ? *to : entries.back()};
    logic::runListReport(etikette, nullptr, logic::listReportCall(c.ctx, choice, kFirma), c.ctx);
    outcome = etikette.outcome();
    tmp = etikette.temporaryTable();
    // out may be any Output. Only a PageListOutput, including a subclass such as Failing, yields a
    // document here.
    auto* pages = dynamic_cast<report::PageListOutput*>(&out);
    if (pages == nullptr || pages->deliveries.empty()) return {};
    // Takes the last delivery, because a caller may reuse one out for several runs, as
    // GroupRangeAndAnEmptyRange does.
    return pages->deliveries.back().doc;
  }
  // A recording report that leaves its calls to the test when the label run drops it.
  struct Kept : report::RecordingRpReport {
    Kept(report::Output& out, std::optional<std::vector<Call>>& sink) : RecordingRpReport(out), sink_(sink) {}
    // The referenced member belongs to the fixture, which outlives each run's report.
    ~Kept() override { sink_ = calls(); }
    std::optional<std::vector<Call>>& sink_;
  };

  Company c;
  std::optional<std::vector<report::RecordingRpReport::Call>> recorded;  // the calls of the last run's report
  logic::EtiketteReport::Outcome outcome = logic::EtiketteReport::Outcome::kNotRun;
  std::string tmp;
};

TEST_F(Labels, StartPositionsLeaveTheUsedLabelsEmpty) {
  struct Case {
    int start;
    double x, y;  // where the first customer's name line stands
    size_t pages;
  };
  // Label n is row (n-1)/3, column (n-1)%3 of 70 x 37 mm labels from 0.5 mm below the top edge;
  // the name line of a customer without addition is 7 mm right and 14.5 mm down in the label.
  for (const Case& k : {Case{1, 7, 15, 2}, Case{7, 7, 89, 2}, Case{24, 147, 274, 3}}) {
    SCOPED_TRACE("start " + std::to_string(k.start));
    report::PageListOutput out;
    const report::Document d = labels(k.start, out);
    EXPECT_EQ(outcome, logic::EtiketteReport::Outcome::kShown);
    ASSERT_EQ(d.pages.size(), k.pages);
    EXPECT_EQ(at(d.pages[0], k.x, k.y), "Max Kunde 01");
    // Nothing stands on the labels before it.
    for (const auto& it : d.pages[0].items) {
      const auto* t = std::get_if<TextRun>(&it);
      if (!t) continue;
      // Inverts the label grid: a run at (7, 89) gives row 2, column 0, which is label 7 and must
      // not lie before the start label.
      const int row = static_cast<int>((t->y - 0.5) / 37), col = static_cast<int>(t->x / 70);
      EXPECT_GE(row * 3 + col + 1, k.start) << t->text;
    }
    // The report got the temporary table alone, under the alias Knd, and the texts of a label run.
    ASSERT_TRUE(recorded.has_value());
    // The first call gets the layout path, the program directory, and the alias string holding the
    // temporary table's path and ending in "|".
    EXPECT_EQ(recorded->front().args,
              (std::vector<std::string>{c.ctx.env.programDir + "ETIKETTE.RPT", c.ctx.env.programDir,
                                        "Knd=" + c.ctx.env.programDir + "KD101112.TMP|"}));
    std::vector<std::string> shown;
    for (const auto& call : *recorded) {
      // Keeps the arguments of the last PrintPreview call.
      if (call.name == "PrintPreview") shown = call.args;
    }
    EXPECT_EQ(shown,
              (std::vector<std::string>{"ETIKETTE", "ETIKETTE.PRN", "Etikettendruck", "Bericht in Bearbeitung..."}));
    EXPECT_EQ(recorded->back().name, "Close");
    // The temporary table must be gone once the run is over.
    EXPECT_FALSE(fs::exists(tmp)) << tmp;
  }
}

TEST_F(Labels, GroupRangeAndAnEmptyRange) {
  report::PageListOutput out;
  // Groups 1 to 5 hold the odd customers (group 3); group 12 stays out.
  report::Document d =
      labels(2, out, ListOption::kGroup, ListEntry{"01", dbf::Value(1)}, ListEntry{"05", dbf::Value(5)});
  ASSERT_EQ(d.pages.size(), 1u);
  // With start 2, the group 3 customers 1 and 3 fill labels 2 and 3, at x = 70 + 7 = 77 and x =
  // 140 + 7 = 147.
  EXPECT_EQ(at(d.pages[0], 77, 15), "Max Kunde 01");
  EXPECT_EQ(at(d.pages[0], 147, 15), "Max Kunde 03");
  EXPECT_EQ(findRun(d.pages[0], "Max Kunde 02"), nullptr);
  // A range without customers prints the empty labels alone.
  d = labels(4, out, ListOption::kPostcode, ListEntry{"9000 ", dbf::Value("9000 ")},
             ListEntry{"9999 ", dbf::Value("9999 ")});
  // All customers have postcode 4020, outside 9000 to 9999, so the run yields one page whose text
  // runs, if any, are empty.
  ASSERT_EQ(d.pages.size(), 1u);
  for (const auto& it : d.pages[0].items) {
    const auto* t = std::get_if<TextRun>(&it);
    EXPECT_TRUE(t == nullptr || t->text.empty()) << t->text;
  }
}

TEST_F(Labels, CancelledAndFailedRunsLeaveNoTemporaryTable) {
  {
    SCOPED_TRACE("cancelled");
    report::PageListOutput out;
    // No start position cancels the run before any report is made, so recorded stays empty.
    labels(std::nullopt, out);
    EXPECT_EQ(outcome, logic::EtiketteReport::Outcome::kCancelled);
    EXPECT_FALSE(recorded.has_value());
    EXPECT_FALSE(fs::exists(tmp));
  }
  {
    SCOPED_TRACE("output fails");
    struct Failing : report::PageListOutput {
      // A preview that fails with an I/O error must give kFailed, and the temporary table must
      // still be removed.
      dbf::Status preview(void*, const report::Document&, const report::OutputTexts&) override {
        return dbf::Status::IoError("kein Papier");
      }
    } out;
    labels(1, out);
    EXPECT_EQ(outcome, logic::EtiketteReport::Outcome::kFailed);
    EXPECT_FALSE(fs::exists(tmp));
  }
  {
    SCOPED_TRACE("no report file");
    // The layout is removed only in the last block, so the two runs above still find it. Without
    // the layout, no document is delivered.
    fs::remove(c.install.programDir + "ETIKETTE.RPT");
    report::PageListOutput out;
    labels(1, out);
    EXPECT_EQ(outcome, logic::EtiketteReport::Outcome::kNoReport);
    EXPECT_TRUE(out.deliveries.empty());
    EXPECT_FALSE(fs::exists(tmp));
  }
}

}  // namespace
}  // namespace zentor::reports
