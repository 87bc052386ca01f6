// Layout over small in-memory tables with the fixed test metrics: 10 pt text is 2 mm a character
// and 5 mm a line, so every position below can be worked out by hand.
#include "report/layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "report/textmetrics.h"
#include "support/layout_fixture.h"

namespace zentor::report {
namespace {

using dbf::Value;
using testing::allTexts;
using testing::findText;
using testing::layout;
using testing::linesWithY;
using V = std::vector<std::string>;

// Five articles already ordered by ART.AGRNR into three groups. The prices add up to 2.00 for
// group 1, 12.00 for group 2, 12.25 for group 3 and 26.25 in all, which are the figures the group
// footers and the summary must show.
MemoryRowSource articles() {
  return MemoryRowSource({"ART.AGRNR", "ART.TXT", "ART.VKP"}, {{Value(1), Value("Schraube"), Value(1.5)},
                                                               {Value(1), Value("Mutter"), Value(0.5)},
                                                               {Value(2), Value("Hammer"), Value(12.0)},
                                                               {Value(3), Value("Zange"), Value(8.25)},
                                                               {Value(3), Value("Feile"), Value(4.0)}});
}

// Each change of the GRP key closes the old group with its footer and opens the new one with its
// header. nGrp and nCnt restart at every group while nAll runs through the whole report, so the
// footer of group 3 reads 8.25 + 4.00 = 12,25 over two rows.
TEST(Layout, GroupFootersShowTheirGroupAndItsTotals) {
  const std::string rpt = R"rpt(
page width=100 height=100 left=10 right=10 top=10 bottom=10
group name=GRP key={ART.AGRNR}
total name=nGrp sum={ART.VKP} reset=GRP
total name=nCnt count reset=GRP
total name=nAll sum={ART.VKP}
band groupheader group=GRP height=5
  text x=0 y=0 w=80 value={"Gruppe " + ltrim(str(ART.AGRNR))}
end
band detail height=5
  text x=0 y=0 w=40 value={ART.TXT}
  text x=40 y=0 w=40 value={ART.VKP} decimals=2 align=right
end
band groupfooter group=GRP height=5
  text x=0 y=0 w=40 value={"Summe " + ltrim(str(ART.AGRNR)) + " (" + ltrim(str(nCnt)) + ")"}
  text x=40 y=0 w=40 value={nGrp} decimals=2 align=right
end
band summary height=5
  static x=0 y=0 w=40 text="Gesamt"
  text x=40 y=0 w=40 value={nAll} decimals=2 align=right
end
)rpt";
  MemoryRowSource rows = articles();
  const Document doc = layout(rpt, rows);
  ASSERT_EQ(doc.pages.size(), 1u);
  EXPECT_EQ(allTexts(doc), (V{"Gruppe 1", "Schraube", "1,50",  "Mutter",      "0,50",  "Summe 1 (2)", "2,00",
                              "Gruppe 2", "Hammer",   "12,00", "Summe 2 (1)", "12,00", "Gruppe 3",    "Zange",
                              "8,25",     "Feile",    "4,00",  "Summe 3 (2)", "12,25", "Gesamt",      "26,25"}));
  const V lines = linesWithY(doc.pages[0]);
  // Bands stack down from the 10 mm top margin, so the first header stands at 10 and the first
  // detail row at 15; the summary, the twelfth band, begins at 10 + 11 × 5 = 65.
  EXPECT_EQ(lines[0], "10.0|Gruppe 1");
  EXPECT_EQ(lines[1], "15.0|Schraube");
  EXPECT_EQ(lines.back(), "65.0|26,25");  // twelve bands of 5 mm
  // Each dump line gives kind, x, y, width, height and text, with positions that include the 10 mm
  // margins. Both lines have 32 characters, so the first 64 characters hold exactly the first two
  // texts.
  EXPECT_EQ(dumpPage(doc.pages[0]).substr(0, 64),
            "T 10.0 10.0 80.0 5.0 \"Gruppe 1\"\nT 10.0 15.0 40.0 5.0 \"Schraube\"\n");
}

// Body of 35 mm on page 1 (7 rows of 5 mm) and 30 mm after the 5 mm header of later pages.
const char* kCarried = R"rpt(
page width=100 height=60 left=10 right=10 top=10 bottom=10
total name=nSum sum={POS.BETRAG}
total name=nSeite sum={POS.BETRAG} reset=page
band pageheader height=5 if={nPage > 1}
  static x=0 y=0 w=40 text="Übertrag"
  text x=40 y=0 w=40 value={nSum} decimals=2 align=right
end
band detail height=5
  text x=0 y=0 w=40 value={"Pos " + ltrim(str(POS.NR))}
  text x=40 y=0 w=40 value={POS.BETRAG} decimals=2 align=right
end
band pagefooter height=5 if={!lLastPage}
  static x=0 y=0 w=20 text="Übertrag"
  text x=20 y=0 w=30 value={nSum} decimals=2 align=right
  text x=50 y=0 w=30 value={"Seite: " + ltrim(str(nSeite))}
end
band summary height=5
  static x=0 y=0 w=40 text="Summe"
  text x=40 y=0 w=40 value={nSum} decimals=2 align=right
end
)rpt";

// Row i carries the number i and the amount i, so the first k rows sum to k(k+1)/2, e.g. 28 for
// seven rows; n = 0 gives a source with the columns and no rows.
MemoryRowSource positions(int n) {
  std::vector<std::vector<Value>> rows;
  for (int i = 1; i <= n; ++i) rows.push_back({Value(i), Value(static_cast<double>(i))});
  return MemoryRowSource({"POS.NR", "POS.BETRAG"}, std::move(rows));
}

// Page 1 has no header (nPage > 1), and the body 10..50 minus the 5 mm footer leaves 35 mm for
// seven rows with the footer at 45. Later pages lose 5 mm to the header, so 15 rows split 7, 6 and
// 2. The footer's "Seite:" text shows nSeite, the page's own sum, not a page number.
TEST(Layout, PageBreaksCarryTheRunningTotalToFooterAndNextHeader) {
  MemoryRowSource rows = positions(15);
  const Document doc = layout(kCarried, rows);
  ASSERT_EQ(doc.pages.size(), 3u);
  // Page 1: rows 1-7 (28); page 2: rows 8-13 (63, carried 91); page 3: rows 14, 15.
  EXPECT_EQ(linesWithY(doc.pages[0]),
            (V{"10.0|Pos 1", "10.0|1,00", "15.0|Pos 2", "15.0|2,00", "20.0|Pos 3", "20.0|3,00", "25.0|Pos 4",
               "25.0|4,00", "30.0|Pos 5", "30.0|5,00", "35.0|Pos 6", "35.0|6,00", "40.0|Pos 7", "40.0|7,00",
               "45.0|Übertrag", "45.0|28,00", "45.0|Seite: 28"}));
  const V p2 = linesWithY(doc.pages[1]);
  EXPECT_EQ(V(p2.begin(), p2.begin() + 3), (V{"10.0|Übertrag", "10.0|28,00", "15.0|Pos 8"}));
  // The second footer carries 28 + 63 = 91, while nSeite, reset at the page break, holds only rows
  // 8 to 13.
  EXPECT_EQ(V(p2.end() - 3, p2.end()), (V{"45.0|Übertrag", "45.0|91,00", "45.0|Seite: 63"}));
  // On the last page lLastPage suppresses the footer, so the summary follows the two rows directly
  // at 15 + 2 × 5 = 25 and shows 91 + 14 + 15 = 120.
  EXPECT_EQ(linesWithY(doc.pages[2]), (V{"10.0|Übertrag", "10.0|91,00", "15.0|Pos 14", "15.0|14,00", "20.0|Pos 15",
                                         "20.0|15,00", "25.0|Summe", "25.0|120,00"}));
}

TEST(Layout, RowThatJustFitsStaysAndTheNextOneMoves) {
  // Exactly 7 rows fill page 1; the summary is what moves to page 2.
  MemoryRowSource rows = positions(7);
  const Document doc = layout(kCarried, rows);
  ASSERT_EQ(doc.pages.size(), 2u);
  EXPECT_EQ(findText(doc.pages[0], "Pos 7"), "Pos 7");
  // Page 2 holds only the header, allowed by nPage > 1 and showing the carried 28, and right below
  // it the summary at 15; there is no footer on this last page.
  EXPECT_EQ(linesWithY(doc.pages[1]), (V{"10.0|Übertrag", "10.0|28,00", "15.0|Summe", "15.0|28,00"}));
}

// With no rows the only page is both first and last, so both header and footer conditions fail and
// only the summary's "Summe" and an nSum of 0,00 remain.
TEST(Layout, EmptySourceGivesOnePageWithHeaderAndSummary) {
  MemoryRowSource rows = positions(0);
  const Document doc = layout(kCarried, rows);
  ASSERT_EQ(doc.pages.size(), 1u);
  EXPECT_EQ(allTexts(doc), (V{"Summe", "0,00"}));
}

// Joins the words numbered from..to with single spaces, padding numbers below 10 to "w0N" so every
// word up to w99 has three characters. At 2 mm a character, five words (19 characters, 38 mm) fit
// a 40 mm box and a sixth (23 characters, 46 mm) would not.
std::string words(int from, int to) {
  std::string s;
  for (int i = from; i <= to; ++i) {
    if (!s.empty()) s += ' ';
    s += (i < 10 ? "w0" : "w") + std::to_string(i);
  }
  return s;
}

// Row 1's memo of 15 words needs three lines, 10 mm more than its 5 mm box, so the band grows from
// 15 to 25 mm. Elements starting below the memo move down by that much, while "rechts", level with
// the memo's top, keeps its place. Row 2 then starts at 15 + 25 = 40.
TEST(Layout, GrowingMemoPushesLaterElementsAndBandsAndContinuesOnNextPages) {
  // 40 mm wide memo: five 3-letter words a line. Body 10..70 mm, "Kopf" on every page.
  const std::string rpt = R"rpt(
page width=100 height=80 left=10 right=10 top=10 bottom=10
band pageheader height=5
  static x=0 y=0 w=40 text="Kopf"
end
band detail height=15
  text x=0 y=0 w=40 value={APO.TXT}
  text x=0 y=5 w=40 h=5 value={APO.ZUSATZ} grow
  static x=50 y=5 w=20 text="rechts"
  static x=0 y=10 w=40 text="Ende"
end
band summary height=5
  static x=0 y=0 w=40 text="Schluss"
end
)rpt";
  MemoryRowSource rows({"APO.TXT", "APO.ZUSATZ"},
                       {{Value("Erste"), Value(words(1, 15))}, {Value("Zweite"), Value(words(1, 100))}});
  const Document doc = layout(rpt, rows);
  ASSERT_EQ(doc.pages.size(), 3u);
  // Row 1: three memo lines; "rechts" beside the memo stays, "Ende" moves down by 10 mm.
  const V p1 = linesWithY(doc.pages[0]);
  // Guards the seven-element slice below, which needs at least seven texts.
  ASSERT_GE(p1.size(), 7u);
  EXPECT_EQ(V(p1.begin(), p1.begin() + 7),
            (V{"10.0|Kopf", "15.0|Erste", "20.0|w01 w02 w03 w04 w05", "25.0|w06 w07 w08 w09 w10",
               "30.0|w11 w12 w13 w14 w15", "20.0|rechts", "35.0|Ende"}));
  // Row 2 starts at 40: its first five memo lines fill page 1 ...
  EXPECT_EQ(findText(doc.pages[0], "Zweite"), "Zweite");
  // Row 2's memo starts at 45 under "Zweite"; lines at 45, 50, 55, 60 and 65 fill the body down to
  // 70, the fifth holding words 21 to 25.
  EXPECT_NE(std::find(p1.begin(), p1.end(), "65.0|w21 w22 w23 w24 w25"), p1.end());
  // Row 2's "rechts", at 40 + 5 = 45, is the last text of page 1, drawn after the memo lines that
  // precede it in the band.
  EXPECT_EQ(p1.back(), "45.0|rechts");
  // ... eleven more fill page 2 under the page header ...
  const V p2 = linesWithY(doc.pages[1]);
  // The page header plus eleven memo lines from 15 to 65, holding words 26 to 80.
  ASSERT_EQ(p2.size(), 12u) << ::testing::PrintToString(p2);
  EXPECT_EQ(p2[0], "10.0|Kopf");
  EXPECT_EQ(p2[1], "15.0|w26 w27 w28 w29 w30");
  EXPECT_EQ(p2[11], "65.0|w76 w77 w78 w79 w80");
  // ... and the rest, the pushed "Ende" and the summary follow on page 3.
  EXPECT_EQ(linesWithY(doc.pages[2]),
            (V{"10.0|Kopf", "15.0|w81 w82 w83 w84 w85", "20.0|w86 w87 w88 w89 w90", "25.0|w91 w92 w93 w94 w95",
               "30.0|w96 w97 w98 w99 w100", "35.0|Ende", "40.0|Schluss"}));
}

// Without header or footer the body is 10..70 mm; at five words a line, 50 words make ten lines
// and 20 words make four.
TEST(Layout, KeepTogetherMovesTheWholeBand) {
  const std::string rpt = R"rpt(
page width=100 height=80 left=10 right=10 top=10 bottom=10
band detail height=5 keep
  text x=0 y=0 w=40 value={APO.ZUSATZ} grow
end
)rpt";
  MemoryRowSource rows({"APO.ZUSATZ"}, {{Value(words(1, 50))}, {Value(words(51, 70))}});
  const Document doc = layout(rpt, rows);
  ASSERT_EQ(doc.pages.size(), 2u);
  // Row 1 takes 50 of 60 mm; row 2 (20 mm) goes whole to page 2.
  EXPECT_EQ(linesWithY(doc.pages[0]).back(), "55.0|w46 w47 w48 w49 w50");
  EXPECT_EQ(linesWithY(doc.pages[1]).front(), "10.0|w51 w52 w53 w54 w55");
}

// Of the two report headers only the one whose condition holds prints, and lRabatt hides the
// discount column. The second detail band, printed after the first for the same row, is skipped
// for Brot, whose ZUSATZ is empty.
TEST(Layout, PrintConditionsOnBandsAndElements) {
  const std::string rpt = R"rpt(
variable name=lRabatt type=logical
variable name=cArt type=text
page width=100 height=100 left=10 right=10 top=10 bottom=10
band reportheader height=5 if={cArt = "L"}
  static x=0 y=0 w=40 text="Lieferschein"
end
band reportheader height=5 if={cArt <> "L"}
  static x=0 y=0 w=40 text="Rechnung"
end
band detail height=5
  text x=0 y=0 w=40 value={APO.TXT}
  text x=40 y=0 w=20 value={APO.RABATT} if={lRabatt} align=right
end
band detail height=5 if={!empty(APO.ZUSATZ)}
  text x=5 y=0 w=40 value={APO.ZUSATZ}
end
)rpt";
  struct Case {
    bool rabatt;
    const char* art;
    V want;
  };
  const Case cases[] = {
      {false, "R", {"Rechnung", "Brot", "Milch", "frisch"}},
      {true, "R", {"Rechnung", "Brot", "0", "Milch", "5", "frisch"}},
      {false, "L", {"Lieferschein", "Brot", "Milch", "frisch"}},
  };
  for (const Case& c : cases) {
    MemoryRowSource rows({"APO.TXT", "APO.RABATT", "APO.ZUSATZ"},
                         {{Value("Brot"), Value(0), Value("")}, {Value("Milch"), Value(5), Value("frisch")}});
    VariableStore vars;
    // The flag is set as "LRABATT" while the report declares lRabatt; the second case expects the
    // discounts 0 and 5, which holds only if the name is found regardless of case.
    vars.set("LRABATT", Value::logical(c.rabatt));
    vars.set("cArt", Value(c.art));
    const Document doc = layout(rpt, rows, &vars);
    ASSERT_EQ(doc.pages.size(), 1u);
    EXPECT_EQ(allTexts(doc), c.want) << c.rabatt << c.art;
  }
}

// Page height 40 leaves a body of 10..30, of which the unconditioned 5 mm footer takes 25..30.
// Rows stand at 10, 15 and 20, so seven rows make pages of three, three and one.
TEST(Layout, PageNumbersOfTheWholeReport) {
  const std::string rpt = R"rpt(
page width=100 height=40 left=10 right=10 top=10 bottom=10
band detail height=5
  text x=0 y=0 w=40 value={ltrim(str(POS.NR))}
end
band pagefooter height=5
  text x=0 y=0 w=80 value={"Seite " + ltrim(str(nPage)) + " von " + ltrim(str(nPageCount))} align=right
end
)rpt";
  // Three rows a page.
  MemoryRowSource rows = positions(7);
  const Document doc = layout(rpt, rows);
  ASSERT_EQ(doc.pages.size(), 3u);
  for (int p = 0; p < 3; ++p) {
    // Every footer, page 1's included, must already show the final count of 3.
    EXPECT_EQ(linesWithY(doc.pages[p]).back(), "25.0|Seite " + std::to_string(p + 1) + " von 3");
  }
}

// The page count wherever a report may read it. A text of a page header or footer is laid out
// before the count is known and filled in afterwards, with the row, totals and page it was laid
// out with; where the count can change the layout (conditions, body bands, growing or wrapping
// texts) the report is laid out again until the count stands still. Either way each page shows
// what it would with the count known from the start. Two rows a page.
TEST(Layout, PageCountWhereverItIsRead) {
  // Each case replaces the three placeholders with header, detail and footer elements. With the 5
  // mm header at 10 and the footer at 25, rows stand at 15 and 20; an empty placeholder leaves its
  // band blank but still 5 mm high.
  const std::string base = R"rpt(
page width=100 height=40 left=10 right=10 top=10 bottom=10
total name=nSum sum={POS.BETRAG}
band pageheader height=5
@HEAD@
end
band detail height=5
  text x=0 y=0 w=20 value={ltrim(str(POS.NR))}
@DETAIL@
end
band pagefooter height=5
@FOOT@
end
)rpt";
  const auto n = [](int v) { return std::to_string(v); };
  struct Case {
    const char* what;
    std::string head, detail, foot;
    int rows;
    int pages;
    // Called with the 1-based page and the total page count.
    std::function<V(int page, int pages)> want;  // texts of a page in drawing order
  };
  // Page p lists rows 2p-1 and 2p, cut at the row count: the fourth page of seven rows lists only
  // "7".
  const auto rowsOf = [&](int page, int rows) {
    V out;
    for (int r = 2 * page - 1; r <= std::min(2 * page, rows); ++r) out.push_back(n(r));
    return out;
  };
  const std::vector<Case> cases = {
      {"header reading the row, a total and the count",
       R"(  text x=0 y=0 w=80 value={ltrim(str(nPage)) + "/" + ltrim(str(nPageCount)) + " ab " + ltrim(str(POS.NR)) + " bisher " + ltrim(str(nSum))})",
       "", "", 7, 4,
       [&](int p, int pages) {
         // The header reads the number of the page's first row, 2p-1, and the sum of all rows
         // before it, (2p-2)(2p-1)/2. Page 3 of 4 shows "3/4 ab 5 bisher 10", as 1 + 2 + 3 + 4 =
         // 10.
         V out{n(p) + "/" + n(pages) + " ab " + n(2 * p - 1) + " bisher " + n((2 * p - 2) * (2 * p - 1) / 2)};
         for (const auto& r : rowsOf(p, 7)) out.push_back(r);
         return out;
       }},
      {"footer text shown only before the last page", "", "",
       R"(  text x=0 y=0 w=80 value={"weiter"} if={nPage < nPageCount}
  text x=0 y=0 w=80 value={"Seite " + ltrim(str(nPage)) + " von " + ltrim(str(nPageCount))} align=right)",
       5, 3,
       [&](int p, int pages) {
         // Five rows fill three pages. "weiter" prints on pages 1 and 2 only, and the footer's
         // second text, at the same place, prints on every page.
         V out = rowsOf(p, 5);
         if (p < pages) out.push_back("weiter");
         out.push_back("Seite " + n(p) + " von " + n(pages));
         return out;
       }},
      {"footer text that wraps once the count has two digits", "", "",
       R"(  text x=0 y=0 w=13 h=10 value={"S. " + ltrim(str(nPage)) + "/" + ltrim(str(nPageCount))})", 23, 12,
       [&](int p, int pages) {
         // At 2 mm a character "S. 9/9" (12 mm) would fit the 13 mm box on one line, but "S. 1/12"
         // (14 mm) does not. So with 23 rows on 12 pages every footer wraps into two lines within
         // its 10 mm height.
         V out = rowsOf(p, 23);
         out.push_back("S.");
         out.push_back(n(p) + "/" + n(pages));
         return out;
       }},
      {"count in every row", "", R"(  text x=20 y=0 w=40 value={"von " + ltrim(str(nPageCount))})", "", 3, 2,
       [&](int p, int pages) {
         // Three rows give two pages, and each row repeats the final count next to its number.
         V out;
         for (const auto& r : rowsOf(p, 3)) {
           out.push_back(r);
           out.push_back("von " + n(pages));
         }
         return out;
       }},
      {"growing footer text", "", "",
       R"(  text x=0 y=0 w=80 value={"Seite " + ltrim(str(nPage)) + " von " + ltrim(str(nPageCount))} grow)", 4, 2,
       [&](int p, int pages) {
         // The growing footer text still fits its 80 mm on one line.
         V out = rowsOf(p, 4);
         out.push_back("Seite " + n(p) + " von " + n(pages));
         return out;
       }},
  };
  // The lengths 6, 8 and 6 are those of the placeholders "@HEAD@", "@DETAIL@" and "@FOOT@".
  for (const Case& c : cases) {
    std::string rpt = base;
    rpt.replace(rpt.find("@HEAD@"), 6, c.head);
    rpt.replace(rpt.find("@DETAIL@"), 8, c.detail);
    rpt.replace(rpt.find("@FOOT@"), 6, c.foot);
    MemoryRowSource rows = positions(c.rows);
    const Document doc = layout(rpt, rows);
    ASSERT_EQ(doc.pages.size(), static_cast<size_t>(c.pages)) << c.what;
    for (int p = 1; p <= c.pages; ++p) {
      EXPECT_EQ(pageTexts(doc.pages[p - 1]), c.want(p, c.pages)) << c.what << ", page " << p;
    }
  }
}

// A column whose fields repeat from row to row shows each row's own value, also when they come
// back after a change, and a second run of the same report shows the variables as they are then.
TEST(Layout, RepeatingColumnsFollowTheirFieldsAndTheVariables) {
  // nAnz counts rows through the report. The rows A, A, B, A show that a repeated field value is
  // evaluated for each row, also when A comes back after B.
  const std::string rpt = R"rpt(
variable name=cNach type=text
page width=100 height=100 left=10 right=10 top=10 bottom=10
total name=nAnz count
band detail height=5
  text x=0 y=0 w=40 value={trim(POS.GRP) + cNach}
  text x=40 y=0 w=20 value={POS.MENGE} decimals=1
  text x=60 y=0 w=20 value={nAnz}
end
)rpt";
  std::vector<std::vector<Value>> data = {
      {Value("A"), Value(1.0)}, {Value("A"), Value(1.0)}, {Value("B"), Value(1.0)}, {Value("A"), Value(2.0)}};
  MemoryRowSource rows({"POS.GRP", "POS.MENGE"}, std::move(data));
  // The report is parsed and compiled by hand so that one compiled report can run twice. The
  // variables are declared with their initial values before compiling, and cNach is set anew
  // before each run.
  auto def = parseReport(rpt, "report");
  ASSERT_TRUE(def.ok()) << def.status().toString();
  VariableStore vars;
  for (const Variable& v : def->variables) vars.declare(v.name, v.initial);
  auto compiled = CompiledReport::compile(def.value(), rows, vars, "report");
  ASSERT_TRUE(compiled.ok()) << compiled.status().toString();
  FixedTextMetrics metrics;
  vars.set("cNach", Value("-1"));
  auto first = compiled.value()->run(metrics);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(pageTexts(first->pages[0]),
            (V{"A-1", "1,0", "1", "A-1", "1,0", "2", "B-1", "1,0", "3", "A-1", "2,0", "4"}));
  vars.set("cNach", Value("-2"));
  // The second run counts from 1 again and shows cNach = "-2", so neither the totals nor the old
  // variable value remain from the first run.
  auto second = compiled.value()->run(metrics);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(pageTexts(second->pages[0]),
            (V{"A-2", "1,0", "1", "A-2", "1,0", "2", "B-2", "1,0", "3", "A-2", "2,0", "4"}));
}

// A column that is one field shows what the same field shows inside an expression, also when
// the source hands a value of another type than it announced for the field (nothing).
TEST(Layout, PlainFieldsShowWhatTheirExpressionShows) {
  // bindField records the slot of any field named VKP, whatever alias it comes with, and slotType
  // announces that slot as numeric and every other one as kNil. So row 2's text "k.A." arrives in
  // a field announced as numeric, and row 3's number 7 in one announced as nothing.
  class TypedRows : public MemoryRowSource {
   public:
    using MemoryRowSource::MemoryRowSource;
    int bindField(std::string_view alias, std::string_view name) override {
      const int slot = MemoryRowSource::bindField(alias, name);
      if (name == "VKP") price = slot;
      return slot;
    }
    dbf::ValueType slotType(int slot) const override {
      return slot == price ? dbf::ValueType::kNumeric : dbf::ValueType::kNil;
    }
    // Stays -1 until a field named VKP is bound.
    int price = -1;
  };
  // The same price field is read four ways: with blanks inside the braces, as ART->VKP, inside an
  // expression and by its bare name.
  const std::string rpt = R"rpt(
page width=100 height=100 left=10 right=10 top=10 bottom=10
band detail height=5
  text x=0 y=0 w=20 value={ ART.TXT }
  text x=20 y=0 w=20 value={ART->VKP} decimals=2
  text x=40 y=0 w=20 value={ART.VKP * 2} decimals=2
  text x=60 y=0 w=20 value={VKP} decimals=1
end
)rpt";
  TypedRows rows({"ART.TXT", "ART.VKP"},
                 {{Value("Schraube"), Value(1.5)}, {Value("Mutter"), Value("k.A.")}, {Value(7), Value(2.0)}});
  const Document doc = layout(rpt, rows);
  // Row 2's text in the numeric field shows in none of the three price columns, and the number 7
  // prints as "7" in the text column.
  EXPECT_EQ(allTexts(doc), (V{"Schraube", "1,50", "3,00", "1,5", "Mutter", "7", "2,00", "4,00", "2,0"}));
}

// Both groups break on the order number. AUF also starts a new page, and KOPF's header, marked
// repeat, comes back at the top of a page its group continues on. Page height 50 leaves 30 mm,
// room for six 5 mm bands.
TEST(Layout, RepeatedColumnHeadingsAndGroupsOnNewPages) {
  const std::string rpt = R"rpt(
page width=100 height=50 left=10 right=10 top=10 bottom=10
group name=AUF key={APO.AUFTRAG} newpage
group name=KOPF key={APO.AUFTRAG}
band groupheader group=AUF height=5
  text x=0 y=0 w=80 value={"Auftrag " + ltrim(str(APO.AUFTRAG))}
end
band groupheader group=KOPF height=5 repeat
  static x=0 y=0 w=40 text="Menge Text"
end
band detail height=5
  text x=0 y=0 w=40 value={APO.TXT}
end
)rpt";
  std::vector<std::vector<Value>> data;
  for (int i = 1; i <= 6; ++i) data.push_back({Value(100), Value("A" + std::to_string(i))});
  data.push_back({Value(101), Value("B1")});
  MemoryRowSource rows({"APO.AUFTRAG", "APO.TXT"}, std::move(data));
  const Document doc = layout(rpt, rows);
  ASSERT_EQ(doc.pages.size(), 3u);
  EXPECT_EQ(pageTexts(doc.pages[0]), (V{"Auftrag 100", "Menge Text", "A1", "A2", "A3", "A4"}));
  // The column headings come back on the next page; the order heading does not.
  EXPECT_EQ(pageTexts(doc.pages[1]), (V{"Menge Text", "A5", "A6"}));
  // Order 101 opens page 3 with both headers, because the change of AUF forces a new page.
  EXPECT_EQ(pageTexts(doc.pages[2]), (V{"Auftrag 101", "Menge Text", "B1"}));
}

TEST(Layout, GroupHeaderDoesNotStayBehindAtTheFootOfAPage) {
  const std::string rpt = R"rpt(
page width=100 height=55 left=10 right=10 top=10 bottom=10
group name=G key={POS.GRP}
band groupheader group=G height=5
  text x=0 y=0 w=40 value={"Gruppe " + POS.GRP}
end
band detail height=5
  text x=0 y=0 w=40 value={ltrim(str(POS.NR))}
end
)rpt";
  // Body 10..45 mm: group A takes 30 mm; B's header would fit, its first row would not.
  std::vector<std::vector<Value>> data;
  for (int i = 1; i <= 5; ++i) data.push_back({Value("A"), Value(i)});
  data.push_back({Value("B"), Value(6)});
  MemoryRowSource rows({"POS.GRP", "POS.NR"}, std::move(data));
  const Document doc = layout(rpt, rows);
  ASSERT_EQ(doc.pages.size(), 2u);
  EXPECT_EQ(pageTexts(doc.pages[0]), (V{"Gruppe A", "1", "2", "3", "4", "5"}));
  // Group B's header moved with its first row to page 2 instead of staying alone at 40..45 on page
  // 1.
  EXPECT_EQ(linesWithY(doc.pages[1]), (V{"10.0|Gruppe B", "15.0|6"}));
}

// With false as second argument the dump lists boxes (R: x, y, w, h) and lines (L: both end
// points) along with the texts; without it only texts appear. Coordinates gain the 10 mm margins:
// the line's x2 of 80 ends at 90, and the text at x=50, y=7 lands at 60, 17.
TEST(Layout, PageDumpListsEveryPrimitiveInDrawingOrder) {
  const std::string rpt = R"rpt(
page width=100 height=100 left=10 right=10 top=10 bottom=10
band summary height=12
  box x=0 y=0 w=80 h=12 width=0.3 fill=230
  line x=0 y=6 x2=80 y2=6
  static x=2 y=1 w=60 text="Gesamt" bold
  text x=50 y=7 w=28 value={1234.5} decimals=2 thousands align=right
end
)rpt";
  MemoryRowSource rows = positions(0);
  const Document doc = layout(rpt, rows);
  ASSERT_EQ(doc.pages.size(), 1u);
  EXPECT_EQ(dumpPage(doc.pages[0], false),
            "R 10.0 10.0 80.0 12.0\n"
            "L 10.0 16.0 90.0 16.0\n"
            "T 12.0 11.0 60.0 5.0 \"Gesamt\"\n"
            "T 60.0 17.0 28.0 5.0 \"1.234,50\"\n");
  // Line width, fill and bold do not appear in the dump, and "thousands" groups 1234.5 as
  // 1.234,50.
  EXPECT_EQ(dumpPage(doc.pages[0]), "T 12.0 11.0 60.0 5.0 \"Gesamt\"\nT 60.0 17.0 28.0 5.0 \"1.234,50\"\n");
}

// Three label columns stand 70 mm apart with the text 5 mm in, so texts sit at x 5, 75 and 145.
// Rows of 37 mm put them at y 5, 42, ... 264, within the A4 height of 297 mm.
TEST(Layout, LabelsFillColumnsRowByRow) {
  const std::string rpt = R"rpt(
page format=A4 left=0 right=0 top=0 bottom=0
band detail height=37 columns=3 pitch=70
  text x=5 y=5 w=60 value={KND.ZUNAME}
end
)rpt";
  // Two empty records first: printing begins at label 3.
  std::vector<std::vector<Value>> data = {{Value("")}, {Value("")}};
  for (int i = 1; i <= 23; ++i) data.push_back({Value("Kunde " + std::to_string(i))});
  MemoryRowSource rows({"KND.ZUNAME"}, std::move(data));
  const Document doc = layout(rpt, rows);
  ASSERT_EQ(doc.pages.size(), 2u);  // 8 rows of 3 labels a sheet
  std::vector<std::string> placed;
  // std::get expects every item on this page to be a text run. Empty texts are skipped, so only
  // the 22 named labels are counted.
  for (const Item& it : doc.pages[0].items) {
    const auto& t = std::get<TextRun>(it);
    if (!t.text.empty())
      placed.push_back(t.text + "@" + std::to_string(static_cast<int>(t.x)) + "," +
                       std::to_string(static_cast<int>(t.y)));
  }
  ASSERT_EQ(placed.size(), 22u);
  // Labels fill row by row. The blank records take labels 1 and 2, and Kunde 1 takes label 3 in
  // the third column at 145, 5. Kunde 2 starts the second row at y 37 + 5 = 42, and Kunde 22 is
  // label 24, the last of the sheet, at y 7 × 37 + 5 = 264.
  EXPECT_EQ(placed[0], "Kunde 1@145,5");
  EXPECT_EQ(placed[1], "Kunde 2@5,42");
  EXPECT_EQ(placed[21], "Kunde 22@145,264");
  EXPECT_EQ(pageTexts(doc.pages[1]), (V{"Kunde 23"}));
}

// Only the path of an existing file is expected to yield an item, although that file is no image;
// a missing file and an empty text draw nothing, and the report header has no other element.
TEST(Layout, ImagesOnlyWhenTheFileExists) {
  const std::string rpt = R"rpt(
variable name=cLogo type=text
band reportheader height=30
  image x=120 y=0 w=50 h=25 file={cLogo}
end
)rpt";
  for (const std::string& path :
       {std::string(ZENTOR_SOURCE_DIR "/CMakeLists.txt"), std::string("/nonexistent/Firma03.jpg"), std::string()}) {
    MemoryRowSource rows = positions(0);
    VariableStore vars;
    vars.set("cLogo", Value(path));
    const Document doc = layout(rpt, rows, &vars);
    ASSERT_EQ(doc.pages.size(), 1u);
    const bool drawn = !doc.pages[0].items.empty();
    EXPECT_EQ(drawn, path.find("CMakeLists") != std::string::npos) << path;
  }
}

// A QR code is drawn only when there is something to encode, and holds its room in the band like
// an image: the text below a growing memo pushes it down with the rest.
TEST(Layout, QrCodesOnlyWithATextAndMovedByGrowingText) {
  // The QR element gives only a width, and its dump shows a 25 × 25 square at the element position
  // plus the margins, 60, 15. The 30 mm report header puts "Ende" at 40.
  const std::string rpt = R"rpt(
page width=100 height=200 left=10 right=10 top=10 bottom=10
variable name=cCode type=text
variable name=cMemo type=text
band reportheader height=30
  text x=0 y=0 w=40 h=5 value={cMemo} grow
  qr x=50 y=5 w=25 value={cCode}
end
band summary height=5
  static x=0 y=0 w=20 text="Ende"
end
)rpt";
  struct Case {
    const char* code;
    const char* memo;
    const char* dump;
  };
  // A code of two blanks counts as nothing to encode and draws no Q item, while the memo and
  // "Ende" keep their places.
  for (const Case& k : {
           Case{"BCD\n002", "eins",
                "T 10.0 10.0 40.0 5.0 \"eins\"\nQ 60.0 15.0 25.0 25.0 \"BCD\\n002\"\nT 10.0 40.0 20.0 5.0 \"Ende\"\n"},
           Case{"  ", "eins", "T 10.0 10.0 40.0 5.0 \"eins\"\nT 10.0 40.0 20.0 5.0 \"Ende\"\n"},
           // Two lines of memo: 5 mm more, for the code and the band.
           Case{"X", "eins zwei drei vier fuenf sechs",
                "T 10.0 10.0 40.0 5.0 \"eins zwei drei vier\"\n"
                "T 10.0 15.0 40.0 5.0 \"fuenf sechs\"\nQ 60.0 20.0 25.0 25.0 \"X\"\nT 10.0 45.0 20.0 5.0 \"Ende\"\n"},
       }) {
    MemoryRowSource rows = positions(0);
    VariableStore vars;
    vars.set("cCode", Value(std::string(k.code)));
    vars.set("cMemo", Value(std::string(k.memo)));
    const Document doc = layout(rpt, rows, &vars);
    ASSERT_EQ(doc.pages.size(), 1u);
    // In the third case "eins zwei drei vier" takes 19 characters, 38 mm of the 40 mm box, and "
    // fuenf" would bring it to 50 mm, so the memo wraps into two lines.
    EXPECT_EQ(dumpPage(doc.pages[0], false), k.dump) << k.code;
  }
}

TEST(Layout, ExpressionErrorsNameTheirLine) {
  struct Case {
    const char* rpt;
    const char* where;
  };
  const Case cases[] = {
      {"band detail height=5\n  text x=0 y=0 w=10 value={POS.NOSUCH}\nend\n", "report:2: POS.NOSUCH"},
      {"\ntotal name=n sum={POS.NR +}\n", "report:2:"},
      {"group name=G key={nUnbekannt}\n", "report:1:"},
      {"band detail height=5 if={POS.NR >}\nend\n", "report:1:"},
  };
  for (const Case& c : cases) {
    MemoryRowSource rows = positions(1);
    VariableStore vars;
    FixedTextMetrics m;
    auto doc = layoutReport(c.rpt, rows, vars, m);
    ASSERT_FALSE(doc.ok()) << c.rpt;
    EXPECT_EQ(doc.status().code(), dbf::Status::Code::kSyntax);
    // rfind from position 0 can only match at the start, so this checks that the message begins
    // with the expected text.
    EXPECT_EQ(doc.status().message().rfind(c.where, 0), 0u) << doc.status().message();
  }
}

}  // namespace
}  // namespace zentor::report
