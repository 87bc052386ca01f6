// zentorctl dbf info|dump|check|repair, run as a child process on a table made here, on copies of the
// independent engine's tables, and on damaged copies.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>

#include "dbf/session.h"
#include "dbf/table.h"
#include "support/cli_support.h"
#include "testkit/files.h"
#include "testkit/peer_fixtures.h"
#include "testkit/scratch_dir.h"

namespace zentor::cli::test {
namespace {

namespace fs = std::filesystem;
using dbf::Date;
using dbf::FieldDef;
using dbf::Session;
using dbf::Table;
using dbf::Value;
using testkit::copyPeerFiles;
using testkit::readFile;
using testkit::ScratchDir;

// The expression is evaluated once into a dbf::Status, and the test fails with its text. The
// do/while(0) wrapper makes the macro one statement, so it works after an unbraced if; like any
// ASSERT it returns only from the enclosing function.
#define ASSERT_OK(expr)                      \
  do {                                       \
    const dbf::Status st_ = (expr);          \
    ASSERT_TRUE(st_.ok()) << st_.toString(); \
  } while (0)

bool contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

// A small table with every field type, a deleted record, a memo with the characters the dump
// escapes, and one tag whose order differs from the natural one.
class SmallTable : public ::testing::Test {
 protected:
  // The table is created and then opened exclusively for writing, so nothing else can interfere
  // while the rows go in.
  void SetUp() override {
    path_ = dir_.file("KUNDEN.DBF");
    const std::vector<FieldDef> fields = {
        {"NR", 'N', 5, 0},    {"NAME", 'C', 20, 0}, {"BETRAG", 'N', 9, 2},
        {"DATUM", 'D', 8, 0}, {"AKTIV", 'L', 1, 0}, {"NOTIZ", 'M', 10, 0},
    };
    ASSERT_OK(Table::create(session_, path_, fields));
    auto t = Table::open(session_, path_, {.shared = false, .readOnly = false});
    ASSERT_TRUE(t.ok()) << t.status().toString();
    struct Row {
      int nr;
      std::string name;
      std::optional<double> betrag;
      Date datum;
      std::optional<bool> aktiv;
      std::string notiz;
      bool deleted;
    };
    // Row 2 has an empty date, and row 4 never sets BETRAG, DATUM or AKTIV, which is what the dump
    // test expects as empty columns. Row 3 is deleted, row 5's name has trailing spaces, and row
    // 1's memo holds CR, LF, tab and backslash.
    const Row rows[] = {
        {1, "Müller", 12.5, Date::fromYmd(2025, 3, 3), true, "Zeile 1\r\nZeile\t2 \\ Ende", false},
        {2, "Ärger GmbH", 0.0, Date(), false, "", false},
        {3, "Zander", -7.25, Date::fromYmd(1999, 12, 31), true, "weg", true},
        {4, "Becker\tKG", std::nullopt, Date(), std::nullopt, "", false},
        {5, "abel  ", 99999.99, Date::fromYmd(2000, 2, 29), false, "ß", false},
    };
    // Each row is appended, filled and committed; a deletion is a second change on the same record
    // and needs its own commit.
    for (const auto& r : rows) {
      ASSERT_OK((*t)->append());
      ASSERT_OK((*t)->put("NR", r.nr));
      ASSERT_OK((*t)->put("NAME", r.name));
      if (r.betrag) {
        ASSERT_OK((*t)->put("BETRAG", *r.betrag));
      }
      if (!r.datum.empty()) {
        ASSERT_OK((*t)->put("DATUM", r.datum));
      }
      if (r.aktiv) {
        ASSERT_OK((*t)->put("AKTIV", Value::logical(*r.aktiv)));
      }
      if (!r.notiz.empty()) {
        ASSERT_OK((*t)->put("NOTIZ", r.notiz));
      }
      ASSERT_OK((*t)->commit());
      if (r.deleted) {
        ASSERT_OK((*t)->deleteRecord());
        ASSERT_OK((*t)->commit());
      }
    }
    // The NAME tag is keyed on upper(NAME), so its order differs from record order; the dump test
    // depends on that difference.
    ASSERT_OK((*t)->createTag("NAME", "upper(NAME)"));
    ASSERT_OK((*t)->close());
  }

  ScratchDir dir_;
  Session session_;
  std::string path_;
};

TEST_F(SmallTable, InfoShowsHeaderFieldsAndTags) {
  RunResult r = runZentorctl({"dbf", "info", path_});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(r.err.empty()) << r.err;
  EXPECT_TRUE(contains(r.out, "version        0xF5 (FoxPro with FPT memo)\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "records        5\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "header length  226\n")) << r.out;  // 32 + 6 * 32 + 2
  EXPECT_TRUE(contains(r.out, "record length  54\n")) << r.out;   // 1 + 5 + 20 + 9 + 8 + 1 + 10
  EXPECT_TRUE(std::regex_search(r.out, std::regex("memo file      KUNDEN\\.(FPT|fpt) \\(block size [1-9][0-9]*\\)\n")))
      << r.out;
  EXPECT_TRUE(contains(r.out,
                       "fields         6\n"
                       "  NR         N    5  0\n"
                       "  NAME       C   20  0\n"
                       "  BETRAG     N    9  2\n"
                       "  DATUM      D    8  0\n"
                       "  AKTIV      L    1  0\n"
                       "  NOTIZ      M   10  0\n"))
      << r.out;
  EXPECT_TRUE(std::regex_search(r.out, std::regex("index          KUNDEN\\.(CDX|cdx), 1 tag\n"
                                                  "  NAME         20  upper\\(NAME\\)\n")))
      << r.out;
  EXPECT_TRUE(std::regex_search(r.out, std::regex("last update    [0-9]{4}-[0-9]{2}-[0-9]{2}\n"))) << r.out;
}

// Each dump line holds the record number, the deletion flag ("*" or a space), then the fields. C
// fields are right-trimmed, N fields are written with their decimals, D fields as YYYYMMDD and L
// fields as T or F; tab, CR, LF and backslash are escaped in both C and M fields.
TEST_F(SmallTable, DumpInNaturalAndTagOrder) {
  const std::string rec1 = "1\t \t1\tMüller\t12.50\t20250303\tT\tZeile 1\\r\\nZeile\\t2 \\\\ Ende\n";
  const std::string rec2 = "2\t \t2\tÄrger GmbH\t0.00\t\tF\t\n";
  const std::string rec3 = "3\t*\t3\tZander\t-7.25\t19991231\tT\tweg\n";
  const std::string rec4 = "4\t \t4\tBecker\\tKG\t\t\t\t\n";  // never-set number, date, logical: empty
  const std::string rec5 = "5\t \t5\tabel\t99999.99\t20000229\tF\tß\n";
  struct Case {
    std::vector<std::string> options;
    std::string expected;
  };
  // By default deleted records are left out; --deleted adds record 3 in its place in whichever
  // order is used.
  const Case cases[] = {
      {{}, rec1 + rec2 + rec4 + rec5},
      {{"--deleted"}, rec1 + rec2 + rec3 + rec4 + rec5},
      // German order: ABEL < ÄRGER < BECKER < MÜLLER < ZANDER; the tag name in any case.
      {{"--tag", "name"}, rec5 + rec2 + rec4 + rec1},
      {{"--tag=NAME", "--deleted"}, rec5 + rec2 + rec4 + rec1 + rec3},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"dbf", "dump", path_};
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunResult r = runZentorctl(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, c.expected) << (c.options.empty() ? "natural order" : c.options[0]);
  }
}

// Given without an extension, the name resolves to KUNDEN.DBF. Four lines means five records minus
// the deleted one.
TEST_F(SmallTable, NameWithoutExtensionIsFound) {
  RunResult r = runZentorctl({"dbf", "dump", dir_.file("KUNDEN")});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(splitLines(r.out).size(), 4u);
}

// A shared writable open holding a record lock does not stop the child from dumping or checking.
// An exclusive open does: info, dump and check then each fail with exit 2 and a single line on
// stderr.
TEST_F(SmallTable, ReadsBesideAStationThatHoldsALockButNotBesideAnExclusiveOne) {
  {
    // The block scope closes the station before the exclusive open below, which would otherwise
    // fail against it.
    auto station = Table::open(session_, path_, {.shared = true, .readOnly = false});
    ASSERT_TRUE(station.ok());
    ASSERT_TRUE((*station)->go(1).ok());
    ASSERT_TRUE((*station)->lock());
    RunResult r = runZentorctl({"dbf", "dump", path_, "--tag", "NAME"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(splitLines(r.out).size(), 4u);
    r = runZentorctl({"dbf", "check", path_});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  }
  auto exclusive = Table::open(session_, path_, {.shared = false, .readOnly = false});
  ASSERT_TRUE(exclusive.ok());
  for (const char* cmd : {"info", "dump", "check"}) {
    RunResult r = runZentorctl({"dbf", cmd, path_});
    EXPECT_EQ(r.exitCode, 2) << cmd;
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_TRUE(contains(r.err, "zentorctl: cannot open " + path_ + ": ")) << r.err;
    EXPECT_EQ(splitLines(r.err).size(), 1u) << r.err;
  }
}

// Ten bytes is too short for a table header, so SHORT.DBF cannot be read as a table.
TEST_F(SmallTable, FileAndTagErrorsExitWithTwo) {
  std::ofstream(dir_.file("SHORT.DBF")) << "0123456789";
  // The same table under another name, memo file along, but without an index file.
  for (const auto& e : fs::directory_iterator(dir_.path())) {
    const std::string name = e.path().filename().string();
    if (name.rfind("KUNDEN.", 0) == 0 && name != "KUNDEN.CDX" && name != "KUNDEN.cdx") {
      fs::copy_file(e.path(), dir_.file("NOCDX" + name.substr(6)));
    }
  }
  struct Case {
    std::vector<std::string> args;
    std::string errorPrefix;
  };
  const Case cases[] = {
      {{"dbf", "info", dir_.file("NONE.DBF")},
       "zentorctl: cannot open " + dir_.file("NONE.DBF") + ": no such table file"},
      {{"dbf", "dump", dir_.file("NONE")}, "zentorctl: cannot open " + dir_.file("NONE") + ": no such table file"},
      {{"dbf", "info", dir_.path()}, "zentorctl: cannot open " + dir_.path() + ": no such table file"},
      {{"dbf", "info", dir_.file("SHORT.DBF")}, "zentorctl: cannot read " + dir_.file("SHORT.DBF") + ": "},
      {{"dbf", "dump", dir_.file("SHORT.DBF")}, "zentorctl: cannot open " + dir_.file("SHORT.DBF") + ": "},
      {{"dbf", "dump", path_, "--tag", "NOPE"}, "zentorctl: no tag NOPE in "},
      {{"dbf", "dump", dir_.file("NOCDX.DBF"), "--tag", "NAME"},
       "zentorctl: " + dir_.file("NOCDX.DBF") + " has no index file, so no tag NAME"},
      {{"dbf", "check", dir_.file("NONE")},
       "zentorctl: cannot open " + dir_.file("NONE") + ": no such table file or directory"},
  };
  // Every case must exit with 2, print nothing on stdout, and put exactly one stderr line that
  // starts with the expected prefix.
  for (const auto& c : cases) {
    RunResult r = runZentorctl(c.args);
    EXPECT_EQ(r.exitCode, 2) << c.args[1] << " " << c.args[2];
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_EQ(r.err.rfind(c.errorPrefix, 0), 0u) << r.err;
    EXPECT_EQ(splitLines(r.err).size(), 1u) << r.err;
  }
  // The unknown-tag message also lists the tags the index does have.
  RunResult r = runZentorctl({"dbf", "dump", path_, "--tag", "NOPE"});
  EXPECT_TRUE(contains(r.err, "(it has: NAME)")) << r.err;
}

// A full disk or a closed pipe must not pass for a complete dump.
TEST_F(SmallTable, WriteErrorOnStandardOutputExitsWithTwo) {
  // stdout is made to fail on write; the dump must then report the failure and exit with 2 rather
  // than 0.
  const RunResult r = runZentorctl({"dbf", "dump", path_, "--deleted"}, {.failingOutput = true});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "zentorctl: write error on standard output\n");
}

// The appended page starts at the index file's old size, since nothing was written after it.
TEST_F(SmallTable, CheckFindsALeakedIndexPageAndRepairReturnsIt) {
  const std::string cdx = dir_.file("KUNDEN.CDX");
  const auto size = fs::file_size(cdx);
  {
    std::ofstream f(cdx, std::ios::binary | std::ios::app);
    f << std::string(512, '\0');  // a page nothing points at
  }
  RunResult check = runZentorctl({"dbf", "check", path_});
  EXPECT_EQ(check.exitCode, 1) << check.out << check.err;
  char page[32];
  // The expected text gives that offset in upper-case hex; an old size of 1536, for example,
  // yields "page 0x600 belongs to no tag".
  std::snprintf(page, sizeof page, "page 0x%llX belongs to no tag", static_cast<unsigned long long>(size));
  EXPECT_TRUE(contains(check.out, page)) << check.out;

  // Repair rebuilds the one tag and returns the leaked page. Afterwards check passes and a dump in
  // tag order works.
  RunResult repair = runZentorctl({"dbf", "repair", path_});
  ASSERT_EQ(repair.exitCode, 0) << repair.out << repair.err;
  EXPECT_TRUE(contains(repair.out, "1 tag rebuilt, 1 leaked page returned\n")) << repair.out;
  EXPECT_TRUE(contains(repair.out, "OK " + path_ + "\n")) << repair.out;
  EXPECT_EQ(runZentorctl({"dbf", "check", path_}).exitCode, 0);
  EXPECT_EQ(runZentorctl({"dbf", "dump", path_, "--tag", "NAME"}).exitCode, 0);

  // The repair needs the table alone.
  auto held = Table::open(session_, path_, {.shared = true, .readOnly = true});
  // Any other open, even a shared read-only one, makes repair refuse with exit 2 and a message
  // mentioning "exclusively".
  ASSERT_TRUE(held.ok());
  RunResult refused = runZentorctl({"dbf", "repair", path_});
  EXPECT_EQ(refused.exitCode, 2) << refused.out << refused.err;
  EXPECT_TRUE(contains(refused.err, "exclusively")) << refused.err;

  RunResult help = runZentorctl({"--help"});
  EXPECT_TRUE(contains(help.out + help.err, "dbf repair")) << help.out << help.err;
}

// The moment a writer is killed right after its journal: table and index still as before, the
// journal holding record and keys as after. Built by putting the files back and the journal's
// magic number in again.
TEST_F(SmallTable, CheckReportsAPendingJournalUntilAnOpenForWritingFinishesIt) {
  // The journal sits beside the index under the name KUNDEN.CDJ; its bytes after a real commit are
  // the basis of the pending state.
  const std::string cdx = dir_.file("KUNDEN.CDX"), journal = dir_.file("KUNDEN.CDJ");
  const std::string dbfBefore = readFile(path_), cdxBefore = readFile(cdx);
  {
    // A real shared write of record 1: attach the index, lock the record, change NAME and commit.
    // Leaving the block closes the table.
    auto t = Table::open(session_, path_, {.shared = true, .readOnly = false});
    ASSERT_TRUE(t.ok());
    ASSERT_OK((*t)->attachIndex(cdx));
    ASSERT_OK((*t)->go(1));
    ASSERT_TRUE((*t)->lock());
    ASSERT_OK((*t)->put("NAME", "Zwischenstand"));
    ASSERT_OK((*t)->commit());
  }
  std::string j = readFile(journal);
  // The size check guards the replace of the first four bytes, which would fail on a shorter file.
  ASSERT_GE(j.size(), 4u);
  j.replace(0, 4, "ZCJ4");
  // trunc makes each file hold exactly the given bytes, so table and index are back to before
  // while the journal keeps the after state.
  for (const auto& [file, bytes] : {std::pair{path_, dbfBefore}, {cdx, cdxBefore}, {journal, j}}) {
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    f << bytes;
  }
  // Check reports the pending journal with exit 1 but must not replay it; the comparison of table
  // bytes proves it wrote nothing.
  RunResult pending = runZentorctl({"dbf", "check", path_});
  EXPECT_EQ(pending.exitCode, 1) << pending.out << pending.err;
  EXPECT_TRUE(contains(pending.out, "journal pending")) << pending.out;
  EXPECT_EQ(readFile(path_), dbfBefore) << "a read-only check wrote to the table";

  // A writable open finishes the journal. After that check passes and the NAME dump shows the
  // journalled value.
  ASSERT_TRUE(Table::open(session_, path_, {.shared = true, .readOnly = false}).ok());
  RunResult done = runZentorctl({"dbf", "check", path_});
  EXPECT_EQ(done.exitCode, 0) << done.out << done.err;
  RunResult dump = runZentorctl({"dbf", "dump", path_, "--tag", "NAME"});
  EXPECT_TRUE(contains(dump.out, "\tZwischenstand\t")) << dump.out;
}

// A directory with no table in it is not an error: check exits with 0 and prints a single message
// line.
TEST(DbfCheck, EmptyDirectoryHasNothingToFind) {
  ScratchDir dir;
  std::ofstream(dir.file("README.TXT")) << "no table";
  RunResult r = runZentorctl({"dbf", "check", dir.path()});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "no tables in " + dir.path() + "\n");
}

// ---- the independent engine's tables ----

const std::vector<std::string> kPeerFiles = {
    "ART.DBF", "ART.CDX", "KND.DBF", "KND.CDX", "APO.DBF", "APO.FPT", "APO.CDX", "UMS2025.DBF", "UMS2025.CDX",
};

// Each test works on fresh copies of the fixture tables in a scratch directory. fixture() points
// at the expected-result files, which are only read.
class PeerTables : public ::testing::Test {
 protected:
  void SetUp() override { copyPeerFiles(dir_.path(), kPeerFiles); }
  std::string fixture(const std::string& name) const {
    return (fs::path(ZENTOR_FIXTURES_DIR) / "peer-cdx" / name).string();
  }
  ScratchDir dir_;
};

// The header length follows from 23 fields: 32 + 23 * 32 + 2 = 770.
TEST_F(PeerTables, InfoOfTheCustomerTable) {
  RunResult r = runZentorctl({"dbf", "info", dir_.file("KND.DBF")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(contains(r.out,
                       "version        0x03 (dBase III, no memo)\n"
                       "last update    2025-06-30\n"
                       "records        2000\n"
                       "header length  770\n"
                       "record length  397\n"))
      << r.out;
  EXPECT_TRUE(contains(r.out, "memo file      none\nfields         23\n  KNDNR      N    5  0\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "  UMSBTO     N   10  2\n")) << r.out;
  EXPECT_TRUE(contains(r.out,
                       "index          KND.CDX, 5 tags\n"
                       "  KNDNR         5  str(KNDNR,5)\n"
                       "  ZUNAME       25  Upper(ZUNAME)\n"
                       "  KGRNR         2  str(KGRNR,2)\n"
                       "  PLZ           5  PLZ\n"
                       "  FIBU          5  Str(FIBU,5)\n"))
      << r.out;
}

TEST_F(PeerTables, InfoOfTheTableWithMemos) {
  RunResult r = runZentorctl({"dbf", "info", dir_.file("APO.DBF")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "version        0xF5 (FoxPro with FPT memo)\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "memo file      APO.FPT (block size 64)\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "  AUFTRAG      12  str(AUFTRAG,8)+str(SORT,4)\n")) << r.out;
}

// This applies the same four escapes as the dump, one character at a time, so a backslash in the
// input never meets the escapes already written.
std::string escaped(const std::string& s) {
  std::string e;
  for (char c : s) {
    if (c == '\\')
      e += "\\\\";
    else if (c == '\r')
      e += "\\r";
    else if (c == '\n')
      e += "\\n";
    else if (c == '\t')
      e += "\\t";
    else
      e += c;
  }
  return e;
}

// Only trailing spaces are removed, matching the padding that the dump trims from C fields.
std::string rtrimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Every record, every field, against what the independent engine says it wrote.
TEST_F(PeerTables, DumpWithDeletedMatchesTheRecordsTheOtherEngineWrote) {
  // Each table is dumped including deleted records and compared, line for line, with the records
  // in its .records.jsonl fixture.
  for (const std::string table : {"KND", "APO", "UMS2025"}) {
    SCOPED_TRACE(table);
    RunResult r = runZentorctl({"dbf", "dump", dir_.file(table + ".DBF"), "--deleted"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto lines = splitLines(r.out);
    const auto expected = splitLines(readFile(fixture(table + ".records.jsonl")));
    ASSERT_EQ(lines.size(), expected.size());

    // The field types, from the dump's own info, decide how to compare.
    RunResult info = runZentorctl({"dbf", "info", dir_.file(table + ".DBF")});
    // Only field lines match this pattern: a name, a type letter and two numbers. Tag lines such
    // as "  KNDNR  5  str(KNDNR,5)" have a number in the second place and are skipped.
    std::map<std::string, char> types;
    for (const auto& l : splitLines(info.out)) {
      std::smatch m;
      if (std::regex_match(l, m, std::regex("  ([A-Z_0-9]+) +([CNDLM]) +[0-9]+ +[0-9]+"))) types[m[1]] = m[2].str()[0];
    }
    // The outer loop stops once five mismatches are counted, so a systematic fault yields a
    // handful of failures rather than thousands.
    size_t mismatches = 0;
    for (size_t i = 0; i < lines.size() && mismatches < 5; ++i) {
      // A fixture record holds the record number first, then the deleted flag as "true" or
      // otherwise, then the fields by name; the dump must have the same number of columns.
      const JsonRecord rec = parseJsonLine(expected[i]);
      const auto cols = splitTabs(lines[i]);
      ASSERT_EQ(cols.size(), rec.size()) << lines[i];
      EXPECT_EQ(cols[0], rec[0].second);
      EXPECT_EQ(cols[1], rec[1].second == "true" ? "*" : " ") << lines[i];
      for (size_t f = 2; f < rec.size(); ++f) {
        const auto& [name, value] = rec[f];
        bool same = false;
        // N fields compare as numbers, so "12.50" equals "12.5". C fields are trimmed and then
        // escaped, M fields only escaped. Every other type, including a name missing from the map
        // (the default '\0'), compares as text.
        switch (types[name]) {
          case 'N':
            same = std::strtod(cols[f].c_str(), nullptr) == std::strtod(value.c_str(), nullptr);
            break;
          case 'C':
            same = cols[f] == escaped(rtrimmed(value));
            break;
          case 'M':
            same = cols[f] == escaped(value);
            break;
          default:
            same = cols[f] == value;
        }
        if (!same) {
          ++mismatches;
          ADD_FAILURE() << "record " << cols[0] << " field " << name << ": dump '" << cols[f] << "', expected '"
                        << value << "'";
        }
      }
    }
  }
}

// The record numbers of a dump are taken from each line's text up to its first tab.
std::vector<std::string> recnos(const std::string& dumpOut) {
  std::vector<std::string> out;
  for (const auto& l : splitLines(dumpOut)) out.push_back(l.substr(0, l.find('\t')));
  return out;
}

// Each tag's order, deleted records included, must equal the record-number list in that tag's
// .order.txt fixture.
TEST_F(PeerTables, DumpInEveryTagOrderMatchesTheOtherEngine) {
  const std::vector<std::pair<std::string, std::string>> tags = {
      {"ART", "ARTNR"},   {"ART", "TXT"},       {"ART", "AGRNR"},       {"KND", "KNDNR"},
      {"KND", "ZUNAME"},  {"KND", "KGRNR"},     {"KND", "PLZ"},         {"KND", "FIBU"},
      {"APO", "AUFTRAG"}, {"UMS2025", "DATUM"}, {"UMS2025", "AUFTRAG"}, {"UMS2025", "KNDNR"},
  };
  for (const auto& [table, tag] : tags) {
    RunResult r = runZentorctl({"dbf", "dump", dir_.file(table + ".DBF"), "--tag", tag, "--deleted"});
    ASSERT_EQ(r.exitCode, 0) << table << "." << tag << ": " << r.err;
    EXPECT_EQ(recnos(r.out), splitLines(readFile(fixture(table + "." + tag + ".order.txt")))) << table << "." << tag;
  }
}

// KND holds 79 deleted records among its 2000, and every remaining line must have a blank deletion
// flag.
TEST_F(PeerTables, DumpHidesDeletedRecordsByDefault) {
  RunResult r = runZentorctl({"dbf", "dump", dir_.file("KND.DBF"), "--tag", "ZUNAME"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto lines = splitLines(r.out);
  EXPECT_EQ(lines.size(), 2000u - 79u);
  for (const auto& l : lines) ASSERT_EQ(splitTabs(l)[1], " ") << l;
}

// Opening with in|out changes bytes in place without truncating; such a stream does not create the
// file, so the path must already exist.
void overwrite(const std::string& path, uint64_t offset, const std::string& bytes) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(static_cast<std::streamoff>(offset));
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A CDX whose header is garbage: info shows the table and then fails on the index; a dump in
// natural order never looks at the index and still reads every record.
TEST_F(PeerTables, UnreadableIndexStopsInfoButNotANaturalDump) {
  // Sixteen 0xFF bytes wipe the start of the index header.
  overwrite(dir_.file("KND.CDX"), 0, std::string(16, '\xFF'));
  RunResult r = runZentorctl({"dbf", "info", dir_.file("KND.DBF")});
  // Info still prints every field and the index's name line before failing with exit 2 and one
  // stderr line.
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_TRUE(contains(r.out, "  UMSBTO     N   10  2\nindex          KND.CDX\n")) << r.out;
  EXPECT_EQ(r.err.rfind("zentorctl: cannot read index " + dir_.file("KND.CDX") + ": ", 0), 0u) << r.err;
  EXPECT_EQ(splitLines(r.err).size(), 1u) << r.err;

  // A dump in record order succeeds, while a dump by tag exits 2 and check reports 1.
  r = runZentorctl({"dbf", "dump", dir_.file("KND.DBF")});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(splitLines(r.out).size(), 2000u - 79u);
  EXPECT_EQ(runZentorctl({"dbf", "dump", dir_.file("KND.DBF"), "--tag", "KNDNR"}).exitCode, 2);
  EXPECT_EQ(runZentorctl({"dbf", "check", dir_.file("KND.DBF")}).exitCode, 1);
}

// On sound tables check prints one OK line per table, in name order: APO, ART, KND, UMS2025.
TEST_F(PeerTables, CheckFindsNothingOnSoundTables) {
  RunResult r = runZentorctl({"dbf", "check", dir_.path()});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "OK " + dir_.file("APO.DBF") + "\nOK " + dir_.file("ART.DBF") + "\nOK " + dir_.file("KND.DBF") +
                       "\nOK " + dir_.file("UMS2025.DBF") + "\n");
}

TEST_F(PeerTables, CheckReportsEachDamageAndExitsWithOne) {
  struct Case {
    std::string what;
    std::string table;  // the file the problems must name
    std::function<void(const ScratchDir&)> damage;
  };
  // The KND cut keeps 770 + 397 * 1999 = 794373 bytes of full records plus 200 bytes of the last
  // one. The memo pointer is written at byte 435, and the index page at offset 4096 is filled with
  // 0xAB.
  const Case cases[] = {
      {"half a record cut off", "KND.DBF",
       [](const ScratchDir& d) { fs::resize_file(d.file("KND.DBF"), 770 + 397 * 1999 + 200); }},
      {"a memo pointer past the end of the memo file", "APO.DBF",
       // record 1 of APO: header 322, flag 1, AUFTRAG..SORT 112 bytes, then ZUSATZ
       [](const ScratchDir& d) { overwrite(d.file("APO.DBF"), 322 + 1 + 112, "  99999999"); }},
      {"an index page wiped", "UMS2025.DBF",
       [](const ScratchDir& d) { overwrite(d.file("UMS2025.CDX"), 4096, std::string(512, '\xAB')); }},
  };
  // Each case damages a fresh copy, so one case's damage cannot leak into the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    copyPeerFiles(dir.path(), kPeerFiles);
    c.damage(dir);
    RunResult r = runZentorctl({"dbf", "check", dir.path()});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    const std::string damaged = dir.file(c.table);
    size_t problemLines = 0;
    for (const auto& l : splitLines(r.out)) {
      // Lines prefixed with the damaged file's path are its findings. Every other line must be an
      // OK line for a sound table.
      if (l.rfind(damaged + ": ", 0) == 0)
        ++problemLines;
      else
        EXPECT_EQ(l.rfind("OK ", 0), 0u) << l;  // the others are sound
    }
    EXPECT_GE(problemLines, 1u) << r.out;
    EXPECT_FALSE(contains(r.out, "OK " + damaged + "\n")) << r.out;
    // The same file named alone gives the same verdict.
    EXPECT_EQ(runZentorctl({"dbf", "check", damaged}).exitCode, 1);
  }
}

// Damage a dump or info used to pass over with exit 0. Each command still writes what it can
// read, names the damage on stderr and exits with 1; a count one record behind the file (what a
// killed appender leaves) is a finding of check only.
TEST_F(SmallTable, DamageMetByDumpInfoOrCheckExitsWithOne) {
  // notizAt = 1 + 5 + 20 + 9 + 8 + 1 = 44, the offset of NOTIZ within a record, counting the flag
  // byte; headerLen and recLen are the values the info test expects.
  const uint64_t headerLen = 226, recLen = 54, notizAt = 44;
  const std::string good = readFile(path_);
  const std::string fpt = dir_.file("KUNDEN.FPT");
  const std::string goodMemo = readFile(fpt);
  // This reads four bytes at the given position as an unsigned big-endian number.
  auto be32 = [](const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
           uint8_t(b[at + 3]);
  };
  // The block size is read from bytes 4..7 of the memo file. A value of zero or above 0xFFFF falls
  // back to its low 16 bits.
  uint32_t blockSize = be32(goodMemo, 4);
  if (blockSize == 0 || blockSize > 0xFFFF) blockSize = be32(goodMemo, 4) & 0xFFFF;
  // Record 1's NOTIZ field holds ten ASCII characters giving its memo's block number; the memo's
  // length field lies four bytes into that block.
  const uint32_t block1 = static_cast<uint32_t>(std::stoul(good.substr(headerLen + notizAt, 10)));
  // A case gives the exit codes expected from dump, info and check, the text the dump's stderr
  // must contain, and the number of dump lines.
  struct Case {
    std::string what;
    std::function<void()> damage;
    int dump, info, check;
    std::string named;  // in the dump's stderr
    size_t dumpLines;
  };
  // Byte 4 is the low byte of the little-endian record count, so writing 9 or 4 replaces the count
  // of 5. Cutting at 226 + 4 * 54 + 20 leaves records 1 to 4 plus 20 bytes; with record 3 deleted
  // the dump shows 3 lines.
  const Case cases[] = {
      {"a memo length of 0xFFFFFFFF", [&] { overwrite(fpt, uint64_t{block1} * blockSize + 4, std::string(4, '\xFF')); },
       1, 0, 1, "record 1 field NOTIZ", 4},
      {"a header count far ahead of the file", [&] { overwrite(path_, 4, std::string("\x09", 1)); }, 1, 1, 1,
       "header says 9 records, the file holds 5", 4},
      {"the last record cut", [&] { fs::resize_file(path_, headerLen + 4 * recLen + 20); }, 1, 1, 1,
       "20 bytes of a partial record", 3},
      {"a count one behind", [&] { overwrite(path_, 4, std::string("\x04", 1)); }, 0, 0, 1, "", 4},
  };
  // Good table and memo bytes are written back before each damage, so every case starts from the
  // undamaged files.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      std::ofstream(path_, std::ios::binary | std::ios::trunc) << good;
      std::ofstream(fpt, std::ios::binary | std::ios::trunc) << goodMemo;
    }
    c.damage();
    RunResult r = runZentorctl({"dbf", "dump", path_});
    EXPECT_EQ(r.exitCode, c.dump) << r.err;
    EXPECT_EQ(splitLines(r.out).size(), c.dumpLines) << r.out;
    // An empty text means the dump must finish silently, with nothing on stderr.
    if (!c.named.empty()) {
      EXPECT_TRUE(contains(r.err, "zentorctl: ")) << r.err;
      EXPECT_TRUE(contains(r.err, c.named)) << r.err;
    } else {
      EXPECT_EQ(r.err, "");
    }
    r = runZentorctl({"dbf", "info", path_});
    EXPECT_EQ(r.exitCode, c.info) << r.err;
    EXPECT_TRUE(contains(r.out, "index          KUNDEN.")) << r.out;  // shown to the end all the same
    r = runZentorctl({"dbf", "check", path_});
    EXPECT_EQ(r.exitCode, c.check) << r.out << r.err;
  }
}

}  // namespace
}  // namespace zentor::cli::test
