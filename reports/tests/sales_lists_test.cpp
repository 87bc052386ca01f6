// The ten sales lists through the real engine on a scratch company: every group total and the
// report total must equal what this test sums from its own postings, for the whole year and for
// a narrowed period and range.

#include "logic/sales_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/format.h"
#include "base/strings.h"
#include "data/tables.h"
#include "report/rpreport.h"
#include "support/company.h"
#include "support/orders.h"

namespace zentor::reports::testing {
namespace {

using dbf::Date;
using dbf::Value;
using logic::testing::addRecord;
using logic::testing::Company;

struct Art {
  int nr, agr;
  std::string txt, einheit;
};
struct Knd {
  int nr, kgr;
  std::string zuname;
};
// Each Posting is both the row that SetUp writes to the posting table and the source from which
// every expected group is summed, so the page and the test share one set of numbers.
struct Posting {
  Date datum;
  uint32_t auftrag, typnr;
  int artnr, kndnr;
  double menge, umsnto;
};

// Group 4 has no article in kArt, so no posting falls in it and sumBy never yields it; the
// empty-period test still names 04 as the end of its range.
const std::map<int, std::string> kAgr = {{1, "Massivholz"}, {2, "Beschläge"}, {3, "Glas"}, {4, "Ohne Umsatz"}};
const std::map<int, std::string> kKgr = {{1, "Privat"}, {2, "Gewerbe"}, {3, "Öffentlich"}};
// There are two articles per agr group. The unit decides in makePostings whether a quantity is
// halved: "Stk" quantities stay whole.
const std::vector<Art> kArt = {{10, 1, "Eiche massiv", "m2"},     {11, 1, "Buche; gedämpft", "m2"},
                               {20, 2, "Scharnier 35 mm", "Stk"}, {21, 2, "Griff Edelstahl", "Stk"},
                               {30, 3, "Glas klar", "m2"},        {31, 3, "Ätzglas", "m2"}};
// Customers 1 and 5 share kgr 1, customers 2 and 3 share kgr 2, and customers 4 and 6 share kgr 3,
// so every kgr group mixes two customers.
const std::vector<Knd> kKnd = {{1, 1, "Maier"},  {2, 2, "Müller"}, {3, 2, "Müllerbauer"},
                               {4, 3, "Öztürk"}, {5, 1, "Zöhrer"}, {6, 3, "Aigner"}};

// Postings spread over 2025: orders of one customer on one day, two to five positions each,
// credit notes (negative) now and then.
std::vector<Posting> makePostings() {
  std::vector<Posting> out;
  uint32_t typnr = 500;
  for (uint32_t order = 1; order <= 60; ++order) {
    // The day offset is order*6 mod 365, so orders 1 to 60 fall 6 to 360 days after 1 January:
    // order 1 on 7 January and order 60 on 27 December, none later.
    const Date day = Date::fromYmd(2025, 1, 1).addDays(static_cast<int>(order * 6 % 365));
    const int knd = kKnd[order % kKnd.size()].nr;
    // Orders 9, 18, 27, 36, 45 and 54 are credit notes: all of their positions get a negative
    // quantity and amount.
    const double sign = order % 9 == 0 ? -1 : 1;
    // There is one typnr per order, shared by all of its positions, starting at 501.
    ++typnr;
    // 2 + order%4 gives two to five positions; for example, order 1 has three and order 4 has two.
    for (uint32_t p = 0; p < 2 + order % 4; ++p) {
      // (order + 5p) mod 6 steps one article back in kArt per position, wrapping around; order 1
      // takes articles 11, 10 and 31.
      const Art& a = kArt[(order + p * 5) % kArt.size()];
      // Worked example for order 1, position 0 (article 11, m2): menge = (1 + 7 % 12) / 2 = 4 and
      // umsnto = 4 × (12.35 + 13) = 101.40. The amount is rounded to cents.
      const double menge = sign * (1 + (order * 7 + p) % 12) / (a.einheit == "Stk" ? 1.0 : 2.0);
      const double umsnto = std::round(menge * (12.35 + (order * 13 + p * 29) % 400) * 100) / 100;
      // Order numbers run from 1001 to 1060, with one customer and one day per order.
      out.push_back({day, 1000 + order, typnr, a.nr, knd, menge, umsnto});
    }
  }
  return out;
}

// Callers pass only numbers that come from kArt, either directly or through postings built from
// it.
const Art& artOf(int nr) {
  return *std::find_if(kArt.begin(), kArt.end(), [&](const Art& a) { return a.nr == nr; });
}
const Knd& kndOf(int nr) {
  return *std::find_if(kKnd.begin(), kKnd.end(), [&](const Knd& k) { return k.nr == nr; });
}

class SalesListsTest : public ::testing::Test {
 protected:
  // Writes the two group tables, the articles, the customers and the 2025 postings, then copies
  // the report layouts. The table objects live in an inner block, so they are out of scope before
  // any test prints.
  void SetUp() override {
    {
      data::DBAGR agr(c.ctx.env);
      for (const auto& [nr, txt] : kAgr) addRecord(agr.table(), {{"AGRNR", Value(nr)}, {"TXT", Value(txt)}});
      data::DBKGR kgr(c.ctx.env);
      for (const auto& [nr, txt] : kKgr) addRecord(kgr.table(), {{"KGRNR", Value(nr)}, {"TXT", Value(txt)}});
      data::DBART art(c.ctx.env);
      for (const Art& a : kArt) {
        addRecord(
            art.table(),
            {{"ARTNR", Value(a.nr)}, {"AGRNR", Value(a.agr)}, {"TXT", Value(a.txt)}, {"EINHEIT", Value(a.einheit)}});
      }
      data::DBKND knd(c.ctx.env);
      for (const Knd& k : kKnd) {
        addRecord(knd.table(), {{"KNDNR", Value(k.nr)}, {"KGRNR", Value(k.kgr)}, {"ZUNAME", Value(k.zuname)}});
      }
      // The table is opened for year "2025", the same year the tests pass to salesEntries and to
      // the print request.
      data::DBUMS ums(c.ctx.env, true, false, nullptr, 0, "2025");
      for (const Posting& p : postings) {
        addRecord(ums.table(), {{"DATUM", Value(p.datum)},
                                {"AUFTRAG", Value(p.auftrag)},
                                {"TYPNR", Value(p.typnr)},
                                {"ARTNR", Value(p.artnr)},
                                {"KNDNR", Value(p.kndnr)},
                                {"MENGE", Value(p.menge)},
                                {"UMSNTO", Value(p.umsnto)},
                                {"MWST", Value(20)}});
      }
    }
    // Each mode except the export ones gets its layout file, <name>.RPT, copied from the build
    // tree into the program directory.
    for (const auto& m : logic::salesModes()) {
      if (m.exportFile) continue;
      const std::string file = std::string(m.name) + ".RPT";
      std::filesystem::copy_file(ZENTOR_BINARY_DIR "/reports/" + file, c.install.programDir + file,
                                 std::filesystem::copy_options::overwrite_existing);
    }
  }

  // The list of `mode` over the period and the entries, as the dialog prints it.
  report::Document print(const std::string& mode, Date from, Date to, const logic::SalesEntry& lo,
                         const logic::SalesEntry& hi) {
    // Deliveries collect in the page-list output. Only the first one is returned, or an empty
    // Document when nothing was delivered, which then fails the empty-pages assertion in
    // checkTotals.
    report::PageListOutput out;
    report::RpReport rpt(out);
    // The request carries the mode, the year, the period, the first and last entry of the range,
    // and the heading text that the empty-period test looks for on the page.
    const logic::SalesListRequest req{logic::findSalesMode(mode), "2025", from, to, lo, hi, "Tischlerei Holzer"};
    const auto r = logic::printSalesList(rpt, c.ctx, nullptr, req, logic::salesReportTables(c.ctx, "2025"));
    // EXPECT is used instead of ASSERT, so a failed print still returns and the caller's checks
    // report as well.
    EXPECT_EQ(r.outcome, logic::SalesListResult::Outcome::kOutput) << r.status.toString();
    if (out.deliveries.empty()) return {};
    return out.deliveries[0].doc;
  }

  // postings is declared before c, so the postings are built before the company; SetUp reads both.
  const std::vector<Posting> postings = makePostings();
  Company c;
};

// A group as this test expects it on the page.
struct Expected {
  std::string key, name, label;  // condensed: key and name columns; detailed: the footer's label
  double umsatz = 0, menge = 0;
  int count = 0;
};

// For example, countText(1) gives " (1 Buchung)" and countText(3) gives " (3 Buchungen)". A count
// of zero takes the plural, as the empty-period test expects.
std::string countText(int n) { return n == 1 ? " (1 Buchung)" : " (" + std::to_string(n) + " Buchungen)"; }
std::string two(int n) { return base::zeroPadded(n, 2); }

// When the one-decimal text ends in ",0", that suffix is cut, so "4,0" becomes "4" while "4,5"
// stays as it is.
std::string quantity(double v) {
  std::string s = base::formatNumber(v, 1);
  if (s.size() > 2 && s.substr(s.size() - 2) == ",0") s.resize(s.size() - 2);
  return s;
}

// Every text of the document, page after page.
std::vector<std::string> allTexts(const report::Document& doc) {
  std::vector<std::string> out;
  for (const auto& p : doc.pages) {
    auto t = texts(p);
    out.insert(out.end(), t.begin(), t.end());
  }
  return out;
}

// Whether `seq` stands in `all` as consecutive texts.
bool contains(const std::vector<std::string>& all, const std::vector<std::string>& seq) {
  return std::search(all.begin(), all.end(), seq.begin(), seq.end()) != all.end();
}

// Each Kind holds one list code and the way to compute its expected groups. A print mode puts V
// (condensed) or D (detailed) in front of "UMS" plus the code.
struct Kind {
  std::string code;
  // Groups in the order of the list, summed from the postings that pass `in`.
  std::function<std::vector<Expected>(const std::vector<Posting>&, const std::function<bool(const Posting&)>&)> groups;
};

// Groups the postings that pass `in` by sortKey in a std::map, so the output comes in ascending
// key order. Zero padding keeps that order numeric: "00011" comes before "00020", whereas the
// unpadded "11" would sort before "2".
std::vector<Expected> sumBy(const std::vector<Posting>& ps, const std::function<bool(const Posting&)>& in,
                            const std::function<std::string(const Posting&)>& sortKey,
                            const std::function<Expected(const Posting&)>& describe) {
  std::map<std::string, Expected> by;
  for (const Posting& p : ps) {
    if (!in(p)) continue;
    const std::string k = sortKey(p);
    // The first posting of a group supplies its key, name and label; later postings only add to
    // the sums.
    if (!by.count(k)) by[k] = describe(p);
    Expected& e = by[k];
    e.umsatz += p.umsnto;
    e.menge += p.menge;
    ++e.count;
  }
  std::vector<Expected> out;
  for (auto& [k, e] : by) out.push_back(e);
  return out;
}

// Five codes, each printed both condensed and detailed, make up the ten lists.
std::vector<Kind> kinds() {
  return {
      {"AGR",
       [](const auto& ps, const auto& in) {
         return sumBy(
             ps, in, [](const Posting& p) { return two(artOf(p.artnr).agr); },
             [](const Posting& p) {
               const int g = artOf(p.artnr).agr;
               return Expected{two(g), kAgr.at(g), "Summe Artikelgruppe " + two(g)};
             });
       }},
      {"KGR",
       [](const auto& ps, const auto& in) {
         return sumBy(
             ps, in, [](const Posting& p) { return two(kndOf(p.kndnr).kgr); },
             [](const Posting& p) {
               const int g = kndOf(p.kndnr).kgr;
               return Expected{two(g), kKgr.at(g), "Summe Kundengruppe " + two(g)};
             });
       }},
      {"ART",
       [](const auto& ps, const auto& in) {
         // ART sorts by the article number padded to five digits, but shows the number unpadded as
         // its key.
         return sumBy(
             ps, in, [](const Posting& p) { return base::zeroPadded(p.artnr, 5); },
             [](const Posting& p) {
               return Expected{std::to_string(p.artnr), artOf(p.artnr).txt, "Summe Artikel " + std::to_string(p.artnr)};
             });
       }},
      {"KND",
       [](const auto& ps, const auto& in) {
         return sumBy(
             ps, in, [](const Posting& p) { return base::zeroPadded(p.kndnr, 5); },
             [](const Posting& p) {
               return Expected{std::to_string(p.kndnr), kndOf(p.kndnr).zuname,
                               "Summe Kunde " + std::to_string(p.kndnr)};
             });
       }},
      {"AUF",
       [](const auto& ps, const auto& in) {
         return sumBy(
             ps, in, [](const Posting& p) { return base::zeroPadded(p.auftrag, 8); },
             [](const Posting& p) {
               // The name comes from the order's first posting. All positions of an order share
               // typnr, day and customer, so any of them would give the same name.
               return Expected{std::to_string(p.auftrag),
                               "Beleg " + std::to_string(p.typnr) + " vom " + base::formatDate(p.datum) + ", " +
                                   kndOf(p.kndnr).zuname,
                               "Summe Auftrag " + std::to_string(p.auftrag)};
             });
       }},
  };
}

// Each group must appear as one run of consecutive texts. In the detailed list that run is its
// footer: the label with the count, the quantity for ART only, and the amount. In the condensed
// list it is its line: key, name, unit and quantity for ART, count and amount. The report total is
// the sum over all groups.
void checkTotals(const report::Document& doc, const std::string& code, bool detailed,
                 const std::vector<Expected>& groups) {
  ASSERT_FALSE(doc.pages.empty());
  const std::vector<std::string> all = allTexts(doc);
  double total = 0;
  int count = 0;
  for (const Expected& g : groups) {
    SCOPED_TRACE(g.key);
    total += g.umsatz;
    count += g.count;
    if (detailed) {
      std::vector<std::string> footer = {g.label + countText(g.count)};
      if (code == "ART") footer.push_back(quantity(g.menge));
      footer.push_back(amount(g.umsatz));
      EXPECT_TRUE(contains(all, footer)) << ::testing::PrintToString(footer);
    } else {
      std::vector<std::string> line = {g.key, g.name};
      if (code == "ART") {
        line.push_back(artOf(std::stoi(g.key)).einheit);
        line.push_back(quantity(g.menge));
      }
      line.push_back(std::to_string(g.count));
      line.push_back(amount(g.umsatz));
      EXPECT_TRUE(contains(all, line)) << ::testing::PrintToString(line);
    }
  }
  // The detailed summary folds the count into the label text, while the condensed summary gives
  // the count its own column.
  const std::vector<std::string> summary =
      detailed ? std::vector<std::string>{"Gesamtsumme" + countText(count), amount(total)}
               : std::vector<std::string>{"Gesamtsumme", std::to_string(count), amount(total)};
  EXPECT_TRUE(contains(all, summary)) << ::testing::PrintToString(summary);
  if (detailed) {
    // Exactly as many group totals as groups.
    const auto footers =
        std::count_if(all.begin(), all.end(), [](const std::string& t) { return t.rfind("Summe ", 0) == 0; });
    // Only group footers begin with "Summe "; the report total begins with "Gesamtsumme" and is
    // not counted.
    EXPECT_EQ(footers, static_cast<long>(groups.size()));
  }
  // Every page numbered against the whole.
  const std::string n = std::to_string(doc.pages.size());
  // The first page must carry "Seite 1 von n" and the last page "Seite n von n", where n is the
  // page count.
  EXPECT_NE(findRun(doc.pages.front(), "Seite 1 von " + n), nullptr);
  EXPECT_NE(findRun(doc.pages.back(), "Seite " + n + " von " + n), nullptr);
}

TEST_F(SalesListsTest, WholeYearGroupAndReportTotalsEqualTheSumsOfThePostings) {
  for (const Kind& k : kinds()) {
    for (bool detailed : {false, true}) {
      // For example, code AGR gives the modes VUMSAGR and DUMSAGR.
      const std::string mode = std::string(detailed ? "D" : "V") + "UMS" + k.code;
      SCOPED_TRACE(mode);
      const auto entries = logic::salesEntries(c.ctx, *logic::findSalesMode(mode), "2025");
      ASSERT_FALSE(entries.empty());
      // The range from the first to the last entry, as the dialog opens.
      const auto doc =
          print(mode, Date::fromYmd(2025, 1, 1), Date::fromYmd(2025, 12, 31), entries.front(), entries.back());
      // No filter is applied: all postings fall in 2025, so the whole year covers every one of
      // them.
      checkTotals(doc, k.code, detailed, k.groups(postings, [](const Posting&) { return true; }));
      if (detailed) {
        EXPECT_GT(doc.pages.size(), 2u) << "enough postings to run over pages";
      }
    }
  }
}

TEST_F(SalesListsTest, PeriodAndRangeNarrowThePostings) {
  const Date from = Date::fromYmd(2025, 3, 1), to = Date::fromYmd(2025, 6, 30);
  // The period runs from March to June, inclusive at both ends.
  const auto inPeriod = [&](const Posting& p) { return p.datum >= from && p.datum <= to; };
  struct Case {
    std::string code;
    logic::SalesEntry lo, hi;
    std::function<bool(const Posting&)> inRange;
  };
  // Each case pairs the two entries chosen in the dialog, each a text and a number, with the
  // filter this test applies to the postings.
  const std::vector<Case> cases = {
      {"AGR", {"02 Beschläge", 2}, {"03 Glas", 3}, [](const Posting& p) { return artOf(p.artnr).agr >= 2; }},
      {"KGR", {"01 Privat", 1}, {"01 Privat", 1}, [](const Posting& p) { return kndOf(p.kndnr).kgr == 1; }},
      // Articles 11 to 30 by number, whatever their texts: "Eiche massiv" (10) sorts between
      // their texts and stays out, "Scharnier 35 mm" (20) sorts after both and is in.
      {"ART",
       {"11 Buche; gedämpft", 11},
       {"30 Glas klar", 30},
       [](const Posting& p) { return p.artnr >= 11 && p.artnr <= 30; }},
      // Customers 2 to 4: "Müllerbauer" and "Öztürk" are in, "Maier" (1) and "Aigner" (6) out.
      {"KND", {"2 Müller", 2}, {"4 Öztürk", 4}, [](const Posting& p) { return p.kndnr >= 2 && p.kndnr <= 4; }},
      {"AUF", {"1010", 1010}, {"1030", 1030}, [](const Posting& p) { return p.auftrag >= 1010 && p.auftrag <= 1030; }},
      // Chosen the wrong way round, the two entries still span the same numbers.
      {"ART",
       {"30 Glas klar", 30},
       {"11 Buche; gedämpft", 11},
       [](const Posting& p) { return p.artnr >= 11 && p.artnr <= 30; }},
  };
  const auto all = kinds();
  for (const Case& cs : cases) {
    // Every code in cases appears in kinds(), so find_if always finds it.
    const Kind& k = *std::find_if(all.begin(), all.end(), [&](const Kind& x) { return x.code == cs.code; });
    for (bool detailed : {false, true}) {
      const std::string mode = std::string(detailed ? "D" : "V") + "UMS" + k.code;
      SCOPED_TRACE(mode);
      const auto doc = print(mode, from, to, cs.lo, cs.hi);
      // The expected groups filter on both the period and the case's range, as the print does with
      // from, to, lo and hi.
      const auto groups = k.groups(postings, [&](const Posting& p) { return inPeriod(p) && cs.inRange(p); });
      // Stops a case whose filter leaves no posting, which would reduce the check to empty totals.
      ASSERT_FALSE(groups.empty());
      checkTotals(doc, k.code, detailed, groups);
    }
  }
}

TEST_F(SalesListsTest, NothingInThePeriodStillPrintsTheHeadingAndAZeroTotal) {
  // 30 December lies after the last posting on 27 December, so the period is empty; 01 to 04 spans
  // every agr group.
  const auto doc = print("DUMSAGR", Date::fromYmd(2025, 12, 30), Date::fromYmd(2025, 12, 30), {"01", 1}, {"04", 4});
  ASSERT_EQ(doc.pages.size(), 1u);
  const auto t = texts(doc.pages[0]);
  EXPECT_TRUE(contains(t, {"Tischlerei Holzer", "Seite 1 von 1", "Umsätze nach Artikelgruppen (detailliert)",
                           "Zeitraum 30.12.2025 bis 30.12.2025,  Artikelgruppen 01 bis 04"}))
      << ::testing::PrintToString(t);
  // Even with no postings, the report total prints with a zero count and 0,00.
  EXPECT_TRUE(contains(t, {"Gesamtsumme (0 Buchungen)", "0,00"})) << ::testing::PrintToString(t);
}

}  // namespace
}  // namespace zentor::reports::testing
