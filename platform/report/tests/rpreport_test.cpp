// The report object over real DBF tables: relation and lookup, narrowing by the caller, the
// calls of the program's contract, and reports that do not load.
#include "report/rpreport.h"

#include <gtest/gtest.h>

#include "dbf/session.h"
#include "dbf/table.h"
#include "report/recording.h"
#include "support/tables.h"
#include "testkit/rival.h"
#include "testkit/scratch_dir.h"

namespace zentor::report {
namespace {

using dbf::Value;
using testkit::ScratchDir;
using V = std::vector<std::string>;

std::vector<TableEntry> orderTables(const ScratchDir& d) {
  return {{"AKO", d.file("AKO.DBF"), d.file("AKO.CDX")},
          {"APO", d.file("APO.DBF"), d.file("APO.CDX")},
          {"ART", d.file("ART.DBF"), d.file("ART.CDX")}};
}

// An order with its positions (in tag AUFTRAG order) and each position's article unit.
const char* kOrder = R"rpt(
variable name=nAuftrag type=number
page format=A4 left=25 right=20 top=10 bottom=10
master alias=AKO order=AUFTRAG
select {AKO.AUFTRAG = nAuftrag}
relation alias=APO parent=AKO key={str(AKO.AUFTRAG,8)} order=AUFTRAG
# A number as key: sought as the tag builds it, right-aligned in its 5 characters.
lookup alias=ART parent=APO key={APO.ARTNR} order=ARTNR
group name=AUF key={AKO.AUFTRAG}
total name=nNetto sum={round(APO.MENGE*APO.VKP,2)} reset=AUF
band groupheader group=AUF height=10
  text x=0 y=0 w=100 value={"Auftrag " + ltrim(str(AKO.AUFTRAG)) + " " + trim(AKO.ZUNAME)}
  text x=100 y=0 w=40 value={AKO.BEDATUM}
end
band detail height=5
  text x=0 y=0 w=10 value={APO.MENGE} decimals=1 align=right
  text x=12 y=0 w=10 value={ART.EINHEIT}
  text x=24 y=0 w=80 value={APO.TXT}
  text x=24 y=5 w=80 h=5 value={APO.ZUSATZ} grow if={!empty(APO.ZUSATZ)}
end
band groupfooter group=AUF height=5
  text x=100 y=0 w=40 value={nNetto} decimals=2 thousands align=right
end
)rpt";

TEST(RpReport, OrderWithPositionsAndArticleLookup) {
  ScratchDir d;
  testing::createOrderTables(d.path());
  d.write("AUFTRAG.RPT", kOrder);
  PageListOutput out;
  RpReport r(out);
  ASSERT_TRUE(r.Init(nullptr, d.file("AUFTRAG.RPT"), d.path(), orderTables(d))) << r.lastStatus().toString();
  ASSERT_TRUE(r.IsValid());
  r.SetVariableValue("nAuftrag", Value(100));
  ASSERT_TRUE(r.PrintPreview("AUFTRAG", "AUFTRAG.PRN", "Ausdruck Auftrag", "Bericht in Bearbeitung...").ok())
      << r.lastStatus().toString();
  ASSERT_EQ(out.deliveries.size(), 1u);
  const auto& del = out.deliveries[0];
  EXPECT_FALSE(del.printed);
  EXPECT_EQ(del.texts.title, "Ausdruck Auftrag");
  ASSERT_EQ(del.doc.pages.size(), 1u);
  // Positions by SORT, the article of position 0 (none) without unit, the memo under its line.
  EXPECT_EQ(pageTexts(del.doc.pages[0]), (V{"Auftrag 100 Müller", "01.03.2025", "2,0", "Stk", "Schraube", "verzinkt",
                                            "3,0", "Stk", "Zange", "1,0", "Anfahrt", "49,95"}));

  // The same report object prints another order after a new value.
  r.SetVariableValue("nAuftrag", Value(200));
  ASSERT_TRUE(r.PrintPreview("AUFTRAG", "AUFTRAG.PRN", "Ausdruck Auftrag", "").ok());
  EXPECT_EQ(pageTexts(out.deliveries[1].doc.pages[0]),
            (V{"Auftrag 200 Bäckerei Groß", "02.04.2025", "10,0", "Stk", "Schraube", "1,00"}));
  r.Close();
  EXPECT_FALSE(r.IsValid());
}

// A lookup's key comes back after other keys and after a key without a record; the selection
// reads the looked-up table. Each row shows the record of its own key, and a second run of the
// same report sees what another handle changed in between.
TEST(RpReport, LookupFollowsEveryRowAndSeesChangesOnTheNextRun) {
  ScratchDir d;
  testing::createOrderTables(d.path());
  d.write("POS.RPT", R"rpt(
page format=A4
master alias=APO
lookup alias=ART parent=APO key={APO.ARTNR} order=ARTNR
select {ART.AGRNR <> 2}
band detail height=5
  text x=0 y=0 w=150 value={ltrim(str(APO.AUFTRAG)) + " " + trim(APO.TXT) + ": " + trim(ART.TXT) + " " + ltrim(str(ART.AGRNR))}
end
)rpt");
  PageListOutput out;
  RpReport r(out);
  ASSERT_TRUE(r.Init(nullptr, d.file("POS.RPT"), d.path(), orderTables(d))) << r.lastStatus().toString();
  auto first = r.Render();
  ASSERT_TRUE(first.ok()) << first.status().toString();
  // Article 2 (group 2) is left out, position 0 has no article.
  EXPECT_EQ(pageTexts(first->pages[0]),
            (V{"100 Schraube: Schraube M4 15", "100 Anfahrt:  0", "200 Schraube: Schraube M4 15"}));

  {
    dbf::Session s;
    auto art = dbf::Table::open(s, d.file("ART.DBF"));
    ASSERT_TRUE(art.ok());
    dbf::Table& t = **art;
    ASSERT_TRUE(t.go(1).ok() && t.lock());
    ASSERT_TRUE(t.put("TXT", Value("Schraube M5")).ok() && t.commit().ok());
    ASSERT_TRUE(t.go(2).ok() && t.lock());
    ASSERT_TRUE(t.put("AGRNR", Value(3)).ok() && t.commit().ok());
  }
  auto second = r.Render();
  ASSERT_TRUE(second.ok()) << second.status().toString();
  EXPECT_EQ(pageTexts(second->pages[0]), (V{"100 Schraube: Schraube M5 15", "100 Zange: Zange 3", "100 Anfahrt:  0",
                                            "200 Schraube: Schraube M5 15"}));
}

// Rows sorted by their lookup's key meet the same key row after row and then another one; a
// second lookup hangs off the first (the article table again, by group). Each row shows the
// records of its own keys, also after a key without a record.
TEST(RpReport, RepeatedKeysKeepTheirRecordAndAChainedLookupFollows) {
  ScratchDir d;
  testing::createOrderTables(d.path());
  d.write("POS.RPT", R"rpt(
page format=A4
master alias=APO
lookup alias=ART parent=APO key={APO.ARTNR} order=ARTNR
lookup alias=AR2 parent=ART key={ART.AGRNR} order=AGRNR
sort {APO.ARTNR}
band detail height=5
  text x=0 y=0 w=150 value={ltrim(str(APO.AUFTRAG)) + " " + trim(ART.TXT) + " / " + trim(AR2.TXT)}
end
)rpt");
  auto tables = orderTables(d);
  tables.push_back({"AR2", d.file("ART.DBF"), d.file("ART.CDX")});
  PageListOutput out;
  RpReport r(out);
  ASSERT_TRUE(r.Init(nullptr, d.file("POS.RPT"), d.path(), tables)) << r.lastStatus().toString();
  auto doc = r.Render();
  ASSERT_TRUE(doc.ok()) << doc.status().toString();
  EXPECT_EQ(pageTexts(doc->pages[0]),
            (V{"100  /", "100 Schraube M4 / Schraube M4", "200 Schraube M4 / Schraube M4", "100 Zange / Zange"}));
}

// The rows are collected for the sort with the lookup's records read only for the selection;
// in sorted order the printed fields of those records (text and unit) were never read. Each
// row still shows its own article, one that comes back as well as one after a key without a
// record.
TEST(RpReport, SortedRowsShowLookupFieldsTheSelectionDidNotRead) {
  ScratchDir d;
  testing::createOrderTables(d.path());
  d.write("POS.RPT", R"rpt(
page format=A4
master alias=APO
lookup alias=ART parent=APO key={APO.ARTNR} order=ARTNR
select {ART.AGRNR <> 1}
sort {1000 - APO.AUFTRAG}
band detail height=5
  text x=0 y=0 w=150 value={ltrim(str(APO.AUFTRAG)) + " " + ltrim(str(APO.ARTNR)) + " " + trim(ART.TXT) + " " + ART.EINHEIT}
end
)rpt");
  PageListOutput out;
  RpReport r(out);
  ASSERT_TRUE(r.Init(nullptr, d.file("POS.RPT"), d.path(), orderTables(d))) << r.lastStatus().toString();
  for (int run = 0; run < 2; ++run) {
    auto doc = r.Render();
    ASSERT_TRUE(doc.ok()) << doc.status().toString();
    EXPECT_EQ(pageTexts(doc->pages[0]),
              (V{"200 1 Schraube M4 Stk", "100 1 Schraube M4 Stk", "100 2 Zange Stk", "100 0"}))
        << "run " << run;
  }
}

// In sorted order a row shows what its master record held when the rows were collected, without
// the table going back to it: numbers, dates and texts of the master, a memo (read from its
// record after all), the rows of a list below it found by the master's key, and its lookups.
TEST(RpReport, SortedMasterRowsShowTheirFieldsMemosAndLists) {
  ScratchDir d;
  testing::createOrderTables(d.path());
  struct Case {
    const char* name;
    const char* body;
    V texts;
  };
  const Case cases[] = {
      {"by a number, with a memo",
       R"rpt(
master alias=APO
lookup alias=ART parent=APO key={APO.ARTNR} order=ARTNR
sort {APO.MENGE}
band detail height=5
  text x=0 y=0 w=100 value={ltrim(str(APO.AUFTRAG)) + " " + trim(APO.TXT) + " " + trim(APO.ZUSATZ) + "/" + trim(ART.TXT)}
  text x=100 y=0 w=20 value={APO.MENGE} decimals=1
end
)rpt",
       {"100 Anfahrt /", "1,0", "100 Schraube verzinkt/Schraube M4", "2,0", "100 Zange /Zange", "3,0",
        "200 Schraube /Schraube M4", "10,0"}},
      {"by a text, with a list",
       R"rpt(
master alias=AKO
relation alias=APO parent=AKO key={str(AKO.AUFTRAG,8)} order=AUFTRAG
sort {upper(AKO.ZUNAME)}
band detail height=5
  text x=0 y=0 w=60 value={trim(AKO.ZUNAME) + " " + ltrim(str(AKO.AUFTRAG))}
  text x=60 y=0 w=20 value={AKO.BEDATUM}
  text x=80 y=0 w=60 value={APO.TXT}
end
)rpt",
       {"Bäckerei Groß 200", "02.04.2025", "Schraube", "Müller 100", "01.03.2025", "Schraube", "Müller 100",
        "01.03.2025", "Zange", "Müller 100", "01.03.2025", "Anfahrt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    d.write("SORTED.RPT", std::string("page format=A4\n") + c.body);
    PageListOutput out;
    RpReport r(out);
    ASSERT_TRUE(r.Init(nullptr, d.file("SORTED.RPT"), d.path(), orderTables(d))) << r.lastStatus().toString();
    for (int run = 0; run < 2; ++run) {
      auto doc = r.Render();
      ASSERT_TRUE(doc.ok()) << doc.status().toString();
      EXPECT_EQ(pageTexts(doc->pages[0]), c.texts) << "run " << run;
    }
  }
}

TEST(RpReport, ReadsWhileAnotherHandleHoldsTheOrderLocked) {
  ScratchDir d;
  testing::createOrderTables(d.path());
  d.write("AUFTRAG.RPT", kOrder);
  dbf::Session s;
  auto ako = dbf::Table::open(s, d.file("AKO.DBF"));
  ASSERT_TRUE(ako.ok());
  ASSERT_TRUE((*ako)->go(2).ok());
  ASSERT_TRUE((*ako)->lock());
  PageListOutput out;
  RpReport r(out);
  ASSERT_TRUE(r.Init(nullptr, d.file("AUFTRAG.RPT"), d.path(), orderTables(d)));
  r.SetVariableValue("nAuftrag", Value(100));
  auto doc = r.Render();
  ASSERT_TRUE(doc.ok()) << doc.status().toString();
  EXPECT_EQ(pageTexts(doc->pages[0]).front(), "Auftrag 100 Müller");
}

// Another workstation, as a second process: holds AKO open (shared or exclusive) with the first
// order's record locked until it is released. Arguments: the table, "1" for exclusive, the pipe
// on which it says whether it holds the lock ('y', 'n'), the pipe that releases it.
ZENTOR_RIVAL(holdFirstOrder) {
  testkit::Pipe ready(args.at(2)), release(args.at(3));
  dbf::Session s;
  auto t = dbf::Table::open(s, args.at(0), dbf::OpenOptions{args.at(1) != "1", false});
  ready.send(t.ok() && (*t)->go(1).ok() && (*t)->lock() ? 'y' : 'n');
  release.wait();
  return 0;
}

class HoldingRival {
 public:
  HoldingRival(const std::string& akoPath, bool exclusive)
      : rival_(
            testkit::startRival("holdFirstOrder", {akoPath, exclusive ? "1" : "0", ready_.token(), release_.token()})) {
    holding_ = ready_.wait() == 'y';
  }
  bool holding() const { return holding_; }
  void release() {
    release_.send('x');
    EXPECT_EQ(testkit::join(rival_), 0);
  }

 private:
  testkit::Pipe ready_, release_;
  testkit::Rival rival_;
  bool holding_ = false;
};

TEST(RpReport, AnotherProcessWorkingOnTheTables) {
  ScratchDir d;
  testing::createOrderTables(d.path());
  d.write("AUFTRAG.RPT", kOrder);
  {
    // Shared with a record lock: the report reads past it.
    HoldingRival rival(d.file("AKO.DBF"), false);
    ASSERT_TRUE(rival.holding());
    PageListOutput out;
    RpReport r(out);
    ASSERT_TRUE(r.Init(nullptr, d.file("AUFTRAG.RPT"), d.path(), orderTables(d))) << r.lastStatus().toString();
    r.SetVariableValue("nAuftrag", Value(200));
    auto doc = r.Render();
    ASSERT_TRUE(doc.ok()) << doc.status().toString();
    EXPECT_EQ(pageTexts(doc->pages[0]).front(), "Auftrag 200 Bäckerei Groß");
    rival.release();
  }
  {
    // Exclusive elsewhere (a reindex, a reset): the master cannot be opened, the report does not load.
    HoldingRival rival(d.file("AKO.DBF"), true);
    ASSERT_TRUE(rival.holding());
    PageListOutput out;
    RpReport r(out);
    EXPECT_FALSE(r.Init(nullptr, d.file("AUFTRAG.RPT"), d.path(), orderTables(d)));
    EXPECT_TRUE(r.lastStatus().isLocked()) << r.lastStatus().toString();
    rival.release();
  }
}

TEST(RpReport, CallerNarrowsByIndexSeekAndWhile) {
  ScratchDir d;
  testing::createOrderTables(d.path());
  d.write("ARTSTGRP.RPT", R"rpt(
master alias=ART
band detail height=5
  text x=0 y=0 w=10 value={Art.Agrnr}
  text x=12 y=0 w=80 value={trim(Art.Txt)}
end
)rpt");
  struct Case {
    std::string tag, sort, seek, cond;
    V want;
  };
  const Case cases[] = {
      {"AGRNR", "", "' 2'", "Art.Agrnr<=15", {"2", "Zange", "15", "Schraube M4"}},
      {"AGRNR", "", "' 2'", "Art.Agrnr<=5", {"2", "Zange"}},
      {"TXT", "", "'SCHR'", "upper(Art.Txt)<='ZZ'", {"15", "Schraube M4", "2", "Zange"}},
      {"TXT", "", "'A'", "upper(Art.Txt)<='HAMMER'", {"1", "Hammer"}},
      // No tag chosen: the sort order decides, in the German order.
      {"", "Art.Txt", "", "", {"1", "Hammer", "15", "Schraube M4", "2", "Zange"}},
      {"", "", "", "", {"15", "Schraube M4", "2", "Zange", "1", "Hammer"}},  // ART's first tag, ARTNR
  };
  for (const Case& c : cases) {
    PageListOutput out;
    RpReport r(out);
    ASSERT_TRUE(r.Init(nullptr, d.file("ARTSTGRP.RPT"), d.path(), orderTables(d))) << r.lastStatus().toString();
    if (!c.tag.empty()) r.SetIndex("ART", c.tag);
    if (!c.sort.empty()) r.SetSortOrder(c.sort);
    if (!c.seek.empty()) r.SeekExpression(c.seek);
    if (!c.cond.empty()) r.WhileExpression(c.cond);
    ASSERT_TRUE(r.PrintPreview("ARTSTGRP", "ARTSTGRP.PRN", "Artikel nach Gruppen", "Bericht in Bearbeitung...").ok())
        << r.lastStatus().toString();
    ASSERT_EQ(out.deliveries.size(), 1u);
    EXPECT_EQ(pageTexts(out.deliveries[0].doc.pages[0]), c.want) << c.tag << " " << c.seek << " " << c.cond;
  }
}

// A list that groups by a key no tag orders (the sales lists group postings by the article's
// group) sorts its master in the file; the program's own choice still wins.
TEST(RpReport, FileSortOrderUnlessTheCallerChoosesOne) {
  ScratchDir d;
  testing::createOrderTables(d.path());
  d.write("SORTED.RPT", R"rpt(
master alias=ART order=ARTNR
range seek={2} while={Art.Artnr <= 3}
sort {upper(Art.Txt)}
band detail height=5
  text x=0 y=0 w=10 value={Art.Agrnr}
  text x=12 y=0 w=80 value={trim(Art.Txt)}
end
)rpt");
  struct Case {
    std::string tag, sort;
    V want;
  };
  const Case cases[] = {
      // The file's range narrows first (article 1 lies outside it), then its key orders.
      {"", "", {"1", "Hammer", "2", "Zange"}},
      {"", "Art.Agrnr*(-1)", {"2", "Zange", "1", "Hammer"}},
      {"ARTNR", "", {"2", "Zange", "1", "Hammer"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag + "/" + c.sort);
    PageListOutput out;
    RpReport r(out);
    ASSERT_TRUE(r.Init(nullptr, d.file("SORTED.RPT"), d.path(), orderTables(d))) << r.lastStatus().toString();
    if (!c.tag.empty()) r.SetIndex("ART", c.tag);
    if (!c.sort.empty()) r.SetSortOrder(c.sort);
    auto doc = r.Render();
    ASSERT_TRUE(doc.ok()) << doc.status().toString();
    EXPECT_EQ(pageTexts(doc->pages[0]), c.want);
  }
  d.write("BADSORT.RPT", "master alias=ART\nsort {Art.Nosuch}\n");
  PageListOutput out;
  RpReport r(out);
  EXPECT_FALSE(r.Init(nullptr, d.file("BADSORT.RPT"), d.path(), orderTables(d)));
  EXPECT_EQ(r.lastStatus().message().rfind("BADSORT.RPT:2: Art.Nosuch", 0), 0u) << r.lastStatus().toString();
}

TEST(RpReport, ReportsThatDoNotLoadAreInvalidAndDoNothing) {
  ScratchDir d;
  testing::createOrderTables(d.path());
  d.write("BROKEN.RPT", "page format=A4\nband detail height=5\n  text x=0 y=0 w=10 value={APO.NOSUCH}\nend\n");
  d.write("NOTABLE.RPT", "master alias=UMS\n");
  struct Case {
    std::string file;
    dbf::Status::Code code;
    std::string message;  // beginning of lastStatus().message()
  };
  const Case cases[] = {
      {"MISSING.RPT", dbf::Status::Code::kNotFound, "report file "},
      {"BROKEN.RPT", dbf::Status::Code::kSyntax, "BROKEN.RPT:3: APO.NOSUCH"},
      {"NOTABLE.RPT", dbf::Status::Code::kNotFound, "NOTABLE.RPT: the master table UMS"},
  };
  for (const Case& c : cases) {
    PageListOutput out;
    RpReport r(out);
    EXPECT_FALSE(r.Init(nullptr, d.file(c.file), d.path(), orderTables(d)));
    EXPECT_FALSE(r.IsValid());
    EXPECT_EQ(r.lastStatus().code(), c.code);
    EXPECT_EQ(r.lastStatus().message().rfind(c.message, 0), 0u) << r.lastStatus().toString();
    r.SetVariableValue("nAuftrag", Value(1));
    EXPECT_FALSE(r.PrintPreview("X", "X.PRN", "X", "").ok());
    EXPECT_TRUE(out.deliveries.empty());
    r.Close();
  }
}

TEST(RpReport, DirectPrintGoesToTheChosenPrinter) {
  ScratchDir d;
  testing::createOrderTables(d.path());
  d.write("AUFTRAG.RPT", kOrder);
  PageListOutput out;
  out.printers = {"Kyocera FS-1020D", "PDF"};
  RpReport r(out);
  ASSERT_TRUE(r.Init(nullptr, d.file("AUFTRAG.RPT"), d.path(), orderTables(d)));
  r.SetVariableValue("nAuftrag", Value(100));
  EXPECT_FALSE(r.PrinterDevice().SetPrinterByName("Gibt es nicht"));
  EXPECT_TRUE(r.PrinterDevice().SetPrinterByName("Kyocera FS-1020D"));
  ASSERT_TRUE(r.Print("AUFTRAG", "AUFTRAG.PRN", "Ausdruck Auftrag", "Bericht in Bearbeitung ...").ok());
  ASSERT_EQ(out.deliveries.size(), 1u);
  EXPECT_TRUE(out.deliveries[0].printed);
  EXPECT_EQ(out.deliveries[0].printer, "Kyocera FS-1020D");
  EXPECT_EQ(out.deliveries[0].texts.progress, "Bericht in Bearbeitung ...");
}

TEST(RecordingRpReport, RecordsTheCallsInOrder) {
  RecordingRpReport r;
  ASSERT_TRUE(r.Init(nullptr, "/prog/AUFTRAG.RPT", "/data", {{"AKO", "/data/AKO.DBF", "/data/AKO.CDX"}}));
  if (r.IsValid()) {
    r.SetVariableValue("nMandant", Value(1));
    r.SetVariableValue("lKomplett", Value::logical(true));
    r.SetVariableValue("dDatum", Value(dbf::Date::fromYmd(2025, 5, 6)));
    r.PrinterDevice().SetPrinterByName("Kyocera");
    r.Print("AUFTRAG", "AUFTRAG.PRN", "Ausdruck Auftrag", "Bericht in Bearbeitung ...");
  }
  r.Close();
  EXPECT_EQ(r.callNames(), (V{"Init", "IsValid", "SetVariableValue", "SetVariableValue", "SetVariableValue",
                              "PrinterDevice", "SetPrinterByName", "Print", "Close"}));
  const auto vars = r.variables();
  ASSERT_EQ(vars.size(), 3u);
  EXPECT_EQ(vars[1].first, "lKomplett");
  EXPECT_EQ(vars[1].second, Value::logical(true));
  EXPECT_EQ(r.calls()[0].args, (V{"/prog/AUFTRAG.RPT", "/data", "AKO=/data/AKO.DBF|/data/AKO.CDX"}));

  RecordingRpReport invalid(false);
  EXPECT_FALSE(invalid.Init(nullptr, "/prog/X.RPT", "/data", {}));
  EXPECT_FALSE(invalid.IsValid());
}

TEST(RecordingRpReport, ForwardsToTheEngine) {
  ScratchDir d;
  testing::createOrderTables(d.path());
  d.write("AUFTRAG.RPT", kOrder);
  PageListOutput out;
  RecordingRpReport r(out);
  ASSERT_TRUE(r.Init(nullptr, d.file("AUFTRAG.RPT"), d.path(), orderTables(d)));
  r.SetVariableValue("nAuftrag", Value(200));
  ASSERT_TRUE(r.PrintPreview("AUFTRAG", "AUFTRAG.PRN", "Ausdruck Auftrag", "").ok());
  ASSERT_EQ(out.deliveries.size(), 1u);
  EXPECT_EQ(pageTexts(out.deliveries[0].doc.pages[0]).front(), "Auftrag 200 Bäckerei Groß");
}

}  // namespace
}  // namespace zentor::report
