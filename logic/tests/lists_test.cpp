// The article and customer lists: the entries the range lists offer, the report calls of every
// choice, and the customer ranges labels and the mailing file cover.
#include "logic/lists.h"

#include <gtest/gtest.h>

#include "base/strings.h"
#include "data/tables.h"
#include "logic/texts.h"
#include "report/recording.h"
#include "support/company.h"

namespace zentor::logic {
namespace {

using dbf::Value;
using testing::addRecord;
using testing::Company;
using V = std::vector<std::string>;

// Resizes s to exactly width characters, filling with blanks or cutting the end; pad("Huber", 25)
// gives "Huber" followed by 20 blanks, the way a 25-wide name field is stored and returned.
std::string pad(std::string s, size_t width) {
  s.resize(width, ' ');
  return s;
}

// Writes a customer with only number, surname, group and postcode set. Each call opens its own
// DBKND on the company's environment.
void addCustomer(Company& c, int nr, const std::string& zuname, int group, const std::string& plz) {
  data::DBKND t(c.ctx.env);
  addRecord(t.table(), {{"KNDNR", nr}, {"ZUNAME", zuname}, {"KGRNR", group}, {"PLZ", plz}});
}

class Lists : public ::testing::Test {
 protected:
  // The groups are added out of number order (15 before 1 and 2, 12 before 3 and 5), so the
  // expected lists prove that entries are sorted and do not merely follow insertion order. The
  // inner block ends the lifetimes of the group and article table objects before the customers are
  // written.
  void SetUp() override {
    {
      data::DBAGR agr(c.ctx.env);
      for (auto [n, txt] : {std::pair{15, "Zubehör"}, {1, "Holz"}, {2, "Beschläge"}}) {
        addRecord(agr.table(), {{"AGRNR", n}, {"TXT", txt}});
      }
      data::DBKGR kgr(c.ctx.env);
      for (auto [n, txt] : {std::pair{12, "Export"}, {3, "Handel"}, {5, "Gewerbe"}}) {
        addRecord(kgr.table(), {{"KGRNR", n}, {"TXT", txt}});
      }
      data::DBART art(c.ctx.env);
      // All three articles are in group 1; only their texts differ, so the name list is ordered by
      // text alone.
      for (auto [n, txt] : {std::pair{7, "Schraube"}, {8, "Dübel"}, {9, "Leim"}}) {
        addRecord(art.table(), {{"ARTNR", n}, {"AGRNR", 1}, {"TXT", txt}});
      }
    }
    // Two customers share the surname Maier, so a name list must keep duplicates. Müllerbauer
    // begins with Müller, which the prefix cases in CustomerRanges rely on. Every postcode is
    // different.
    addCustomer(c, 1, "Müller", 3, "4600");
    addCustomer(c, 2, "Maier", 5, "1010");
    addCustomer(c, 3, "Müllerbauer", 12, "8010");
    addCustomer(c, 4, "Maier", 3, "4020");
    addCustomer(c, 5, "Huber", 5, "5020");
  }

  // Collects the texts of one list with trailing blanks trimmed, so the expectations need no
  // padding. The untrimmed text and the value are checked separately in the first test.
  std::vector<std::string> texts(ListSubject s, ListOption o) {
    std::vector<std::string> out;
    for (const ListEntry& e : listEntries(c.ctx, s, o)) out.push_back(std::string(base::trimRight(e.text)));
    return out;
  }

  Company c;
};

TEST_F(Lists, EntriesFollowTheirTagAndKeepDuplicates) {
  // Group entries read as a two-digit number and the group text, in number order: 1, 2, 15, not
  // the insertion order 15, 1, 2.
  EXPECT_EQ(texts(ListSubject::kArticles, ListOption::kGroup), (V{"01 Holz", "02 Beschläge", "15 Zubehör"}));
  EXPECT_EQ(texts(ListSubject::kArticles, ListOption::kName), (V{"Dübel", "Leim", "Schraube"}));
  EXPECT_EQ(texts(ListSubject::kCustomers, ListOption::kGroup), (V{"03 Handel", "05 Gewerbe", "12 Export"}));
  // Both "Maier" entries appear: the list is not made unique.
  EXPECT_EQ(texts(ListSubject::kCustomers, ListOption::kName), (V{"Huber", "Maier", "Maier", "Müller", "Müllerbauer"}));
  EXPECT_EQ(texts(ListSubject::kCustomers, ListOption::kPostcode), (V{"1010", "4020", "4600", "5020", "8010"}));

  // Groups carry their number, names and postcodes the field as stored (trailing blanks kept).
  const auto groups = listEntries(c.ctx, ListSubject::kArticles, ListOption::kGroup);
  // A group entry's value is the group number, not its text: the last article group gives
  // Value(15).
  EXPECT_EQ(groups.back().value, Value(15));
  const auto names = listEntries(c.ctx, ListSubject::kCustomers, ListOption::kName);
  // A name entry's value and text are the whole 25-wide field with its blanks, as stored.
  EXPECT_EQ(names.front().value, Value(pad("Huber", 25)));
  EXPECT_EQ(names.front().text, pad("Huber", 25));
}

TEST_F(Lists, EmptyTablesGiveNoEntries) {
  // A new Company with no records of its own: each subject and option pair listed below must give
  // an empty vector.
  Company empty;
  for (auto [s, o] : {std::pair{ListSubject::kArticles, ListOption::kGroup},
                      {ListSubject::kArticles, ListOption::kName},
                      {ListSubject::kCustomers, ListOption::kGroup},
                      {ListSubject::kCustomers, ListOption::kPostcode}}) {
    EXPECT_TRUE(listEntries(empty.ctx, s, o).empty());
  }
}

TEST_F(Lists, PendingEventsRunForEveryEntryRead) {
  int events = 0;
  // pendingEvents is called once per record read. Five customers give five calls.
  c.ctx.pendingEvents = [&events] { ++events; };
  listEntries(c.ctx, ListSubject::kCustomers, ListOption::kName);
  EXPECT_EQ(events, 5);
}

// Every choice of both dialogs, as the report object receives it.
TEST_F(Lists, ReportCallsOfEveryChoice) {
  // The range ends used below: groups 2 to 15, names Maier to Müller in 25-wide fields, article
  // texts Dübel to Schraube in 74-wide fields, and postcodes padded to five characters.
  const ListEntry g2{"02 Beschläge", Value(2)}, g15{"15 Zubehör", Value(15)};
  const ListEntry maier{pad("Maier", 25), Value(pad("Maier", 25))};
  const ListEntry mueller{pad("Müller", 25), Value(pad("Müller", 25))};
  const ListEntry dübel{pad("Dübel", 74), Value(pad("Dübel", 74))};
  const ListEntry schraube{pad("Schraube", 74), Value(pad("Schraube", 74))};
  const ListEntry p1010{"1010 ", Value("1010 ")}, p4600{"4600 ", Value("4600 ")};
  const std::string prog = c.ctx.env.programDir, data = c.ctx.env.dataDir;
  const std::string firma = "Tischlerei Gruber GmbH";

  // Describes one dialog choice and what the recording report must receive. The Seek texts
  // uppercase names ("DÜBEL") and right-align group numbers to two places (' 2'). The While
  // conditions bound the end with "<=".
  struct Case {
    ListSubject subject;
    ListMode mode;
    ListOption option;
    ListEntry from, to;
    std::string file, dir, title;
    std::vector<std::string> calls;  // the narrowing calls with their arguments
    std::string header;              // cHeader; empty: not set
  };
  using S = ListSubject;
  using M = ListMode;
  using O = ListOption;
  // clang-format off
  const std::vector<Case> cases = {
      {S::kArticles, M::kStammdaten, O::kGroup, g2, g15, "ARTSTGRP.RPT", data, "Artikel nach Gruppen",
       {"SeekExpression ' 2'", "WhileExpression Art.Agrnr<=15"}},
      {S::kArticles, M::kUmsatz, O::kGroup, g2, g15, "ARTUMGRP.RPT", data, "Artikelumsätze nach Gruppen",
       {"SeekExpression ' 2'", "WhileExpression Art.Agrnr<=15"}},
      {S::kArticles, M::kStammdaten, O::kName, dübel, schraube, "ARTSTTXT.RPT", data, "Artikel nach Bezeichnung",
       {"SeekExpression '" + pad("DÜBEL", 74) + "'", "WhileExpression upper(Art.Txt)<='" + pad("SCHRAUBE", 74) + "'"}},
      {S::kArticles, M::kUmsatz, O::kName, dübel, schraube, "ARTUMTXT.RPT", data, "Artikelumsätze nach Bezeichnung",
       {"SeekExpression '" + pad("DÜBEL", 74) + "'", "WhileExpression upper(Art.Txt)<='" + pad("SCHRAUBE", 74) + "'"}},
      {S::kCustomers, M::kStammdaten, O::kName, maier, mueller, "KNDSTTXT.RPT", prog, "Kunden nach Namen",
       {"SetIndex KND ZUNAME", "SetSortOrder Knd.Zuname", "SeekExpression '" + pad("MAIER", 25) + "'",
        "WhileExpression upper(Knd.Zuname)<='" + pad("MÜLLER", 25) + "'"},
       "Kunden nach Namen"},
      {S::kCustomers, M::kUmsatz, O::kName, maier, mueller, "KNDUMTXT.RPT", prog, "Kundenumsätze nach Namen",
       {"SetIndex KND ZUNAME", "SetSortOrder Knd.Zuname", "SeekExpression '" + pad("MAIER", 25) + "'",
        "WhileExpression upper(Knd.Zuname)<='" + pad("MÜLLER", 25) + "'"},
       "Kundenumsätze nach Namen"},
      {S::kCustomers, M::kStammdaten, O::kGroup, ListEntry{"03 Handel", Value(3)}, ListEntry{"12 Export", Value(12)},
       "KNDSTGRP.RPT", prog, "Kunden nach Gruppen",
       {"SetIndex KND KGRNR", "SetSortOrder Knd.Kgrnr", "SeekExpression ' 3'", "WhileExpression Knd.Kgrnr<=12"}},
      {S::kCustomers, M::kUmsatz, O::kGroup, ListEntry{"03 Handel", Value(3)}, ListEntry{"12 Export", Value(12)},
       "KNDUMGRP.RPT", prog, "Kundenumsätze nach Gruppen",
       {"SetIndex KND KGRNR", "SetSortOrder Knd.Kgrnr", "SeekExpression ' 3'", "WhileExpression Knd.Kgrnr<=12"}},
      // The postcode lists print with the name report files, in postcode order.
      {S::kCustomers, M::kStammdaten, O::kPostcode, p1010, p4600, "KNDSTTXT.RPT", prog, "Kunden nach Postleitzahlen",
       {"SetIndex KND PLZ", "SetSortOrder Knd.Plz", "SeekExpression '1010 '", "WhileExpression Knd.Plz<='4600 '"},
       "Kunden nach Postleitzahlen"},
      {S::kCustomers, M::kUmsatz, O::kPostcode, p1010, p4600, "KNDUMTXT.RPT", prog,
       "Kundenumsätze nach Postleitzahlen",
       {"SetIndex KND PLZ", "SetSortOrder Knd.Plz", "SeekExpression '1010 '", "WhileExpression Knd.Plz<='4600 '"},
       "Kundenumsätze nach Postleitzahlen"},
  };  // clang-format on

  // Runs every case: it builds the call from the choice, runs it against a recording report and
  // requires the outcome kShown.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.file + " " + k.title);
    report::RecordingRpReport rpt;
    const ReportCall call = listReportCall(c.ctx, ListChoice{k.subject, k.mode, k.option, k.from, k.to}, firma);
    EXPECT_EQ(runListReport(rpt, nullptr, call, c.ctx), ListOutcome::kShown);

    const auto& calls = rpt.calls();
    // There are at least three calls: Init, PrintPreview and Close.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls.front().name, "Init");
    // Init's first argument is always programDir plus the report file, even for the article
    // reports whose data directory argument is dataDir.
    EXPECT_EQ(calls.front().args.at(0), prog + k.file);
    EXPECT_EQ(calls.front().args.at(1), k.dir);

    // cFirma is always the only first variable. cHeader follows only for the customer name and
    // postcode lists; the customer group cases leave header empty and expect none.
    std::vector<std::pair<std::string, Value>> vars = {{"cFirma", Value(firma)}};
    if (!k.header.empty()) vars.emplace_back("cHeader", Value(k.header));
    EXPECT_EQ(rpt.variables(), vars);

    // Sorts the recorded calls into two lists, each kept in recording order. Every Set… call
    // except SetVariableValue, plus SeekExpression and WhileExpression, goes to narrowing.
    // PrintPreview and Close go to rest. All other calls are ignored.
    std::vector<std::string> narrowing, rest;
    for (const auto& call2 : calls) {
      std::string line = call2.name;
      for (const auto& a : call2.args) line += " " + a;
      if (call2.name.rfind("Set", 0) == 0 && call2.name != "SetVariableValue") narrowing.push_back(line);
      if (call2.name == "SeekExpression" || call2.name == "WhileExpression") narrowing.push_back(line);
      if (call2.name == "PrintPreview" || call2.name == "Close") rest.push_back(line);
    }
    EXPECT_EQ(narrowing, k.calls);
    // The first eight characters of the report file, for example "ARTSTGRP" from "ARTSTGRP.RPT".
    // They name both the preview and its .PRN file.
    const std::string name = k.file.substr(0, 8);
    EXPECT_EQ(rest,
              (V{"PrintPreview " + name + " " + name + ".PRN " + k.title + " Bericht in Bearbeitung...", "Close"}));
  }
}

TEST_F(Lists, AReportThatDoesNotLoadIsOnlyClosed) {
  // Built with false, the recording report does not load. The run must give kNoReport and touch
  // nothing beyond Init, IsValid and Close, and Close must come last.
  report::RecordingRpReport rpt(false);
  const ReportCall call = listReportCall(
      c.ctx,
      ListChoice{ListSubject::kArticles, ListMode::kStammdaten, ListOption::kGroup, {"01", Value(1)}, {"02", Value(2)}},
      "Firma");
  EXPECT_EQ(runListReport(rpt, nullptr, call, c.ctx), ListOutcome::kNoReport);
  for (const auto& n : rpt.callNames()) {
    EXPECT_TRUE(n == "Init" || n == "IsValid" || n == "Close") << n;
  }
  EXPECT_EQ(rpt.callNames().back(), "Close");
}

TEST(ListModes, NamesOfTheMenu) {
  // An empty name counts as kStammdaten. A name outside the four menu names gives std::nullopt.
  EXPECT_EQ(listModeFromName(""), ListMode::kStammdaten);
  EXPECT_EQ(listModeFromName("STAMMDATEN"), ListMode::kStammdaten);
  EXPECT_EQ(listModeFromName("UMSATZ"), ListMode::kUmsatz);
  EXPECT_EQ(listModeFromName("ETIKETTEN"), ListMode::kEtiketten);
  EXPECT_EQ(listModeFromName("MAILING"), ListMode::kMailing);
  EXPECT_EQ(listModeFromName("VUMSAGR"), std::nullopt);
}

// The substitute objects keep the range of the calls: the values of the quoted texts, the end
// after "<=". An apostrophe is part of a name, not a quote to drop.
TEST(CustomerRangeReport, KeepsTheRangeOfTheCalls) {
  // seek and whileCond are what the report receives. start and end are what it must keep. For
  // example, "' 2'" keeps " 2", and "Knd.Kgrnr<=15" keeps "15".
  struct Case {
    std::string seek, whileCond, start, end;
  };
  for (const Case& k : {Case{"' 2'", "Knd.Kgrnr<=15", " 2", "15"},
                        Case{"'MAIER   '", "upper(Knd.Zuname)<='MÜLLER   '", "MAIER   ", "MÜLLER   "},
                        Case{QUOTE("O'BRIEN "), "upper(Knd.Zuname)<=" + QUOTE("O'NEIL"), "O'BRIEN ", "O'NEIL"},
                        Case{QUOTE("\"A\" <= 'B'"), "upper(Knd.Zuname)<=" + QUOTE("'X'"), "\"A\" <= 'B'", "'X'"}}) {
    SCOPED_TRACE(k.seek);
    // Overrides only PrintPreview, returning OK, so the object can be created here on its own.
    struct Probe : CustomerRangeReport {
      dbf::Status PrintPreview(const std::string&, const std::string&, const std::string&,
                               const std::string&) override {
        return dbf::Status::OK();
      }
    } r;
    // Init is called with nullptr and the name "MAILING"; name() must give that name back.
    EXPECT_TRUE(r.Init(nullptr, "MAILING", "", {}));
    EXPECT_EQ(r.name(), "MAILING");
    EXPECT_TRUE(r.IsValid());
    r.SetIndex("KND", "KGRNR");
    r.SetSortOrder("Knd.Kgrnr");
    r.SeekExpression(k.seek);
    r.WhileExpression(k.whileCond);
    // The index and tag come unchanged from SetIndex. The start is the seek text without its outer
    // quotes. The end is the text after "<=", also without quotes, while inner apostrophes and
    // quotes are kept.
    EXPECT_EQ(r.indexName(), "KND");
    EXPECT_EQ(r.tagName(), "KGRNR");
    EXPECT_EQ(r.startValue(), k.start);
    EXPECT_EQ(r.endValue(), k.end);
  }
}

// forEachCustomer visits the customers inside a range in the order of the tag and calls the
// callback for each one. Returning true continues the walk. The expected numbers follow that
// order: for groups 1 to 5, customers 1 and 4 (group 3) come before 2 and 5 (group 5).
TEST_F(Lists, CustomerRanges) {
  struct Case {
    CustomerRange range;
    V numbers;
  };
  // Postcodes 4020 to 5020 give customers 4, 1 and 5 (4020, 4600, 5020). The range 4021 to 4599
  // holds no postcode, so nothing is visited.
  const std::vector<Case> cases = {
      // Groups compare as numbers: 1 to 5 keeps group 12 out, prefix rule or not.
      {{"KGRNR", " 1", "5", true}, {"1", "4", "2", "5"}},
      {{"KGRNR", " 1", "5", false}, {"1", "4", "2", "5"}},
      {{"KGRNR", " 5", "12", true}, {"2", "5", "3"}},
      // The mailing file's end is a prefix: Müllerbauer is in.
      {{"ZUNAME", pad("MAIER", 25), pad("MÜLLER", 25), true}, {"2", "4", "1", "3"}},
      // The labels compare the end as it is: Müllerbauer sorts after "MÜLLER" and blanks.
      {{"ZUNAME", pad("MAIER", 25), pad("MÜLLER", 25), false}, {"2", "4", "1"}},
      {{"PLZ", "4020 ", "5020 ", true}, {"4", "1", "5"}},
      {{"PLZ", "4021 ", "4599 ", true}, {}},
  };
  for (const Case& k : cases) {
    // The trace shows the tag, the range and whether the end is a prefix, so a failing case can be
    // told apart from the others.
    SCOPED_TRACE(k.range.tag + " " + k.range.start + ".." + k.range.end + (k.range.endIsPrefix ? " prefix" : ""));
    V numbers;
    ASSERT_TRUE(forEachCustomer(c.ctx, k.range, [&](const dbf::Table& t) {
                  // KNDNR is read as a number and turned into a whole-number string, so customer 3
                  // is recorded as "3".
                  numbers.push_back(std::to_string(static_cast<int>(t.getNumber("KNDNR"))));
                  return true;
                }).ok());
    EXPECT_EQ(numbers, k.numbers);
  }
}

}  // namespace
}  // namespace zentor::logic
