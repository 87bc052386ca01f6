// zentorctl reindex, bestand and backup restore on a prepared single-company installation.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "dbf/table.h"
#include "logic/backup.h"
#include "support/cli_support.h"
#include "support/company_support.h"
#include "testkit/files.h"
#include "testkit/scratch_dir.h"

namespace zentor::cli::test {
namespace {

using testkit::readFile;

class AdminCommands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { detachStandardInput(); }
  void SetUp() override {
    const auto r = runZentorctl({"--home", home_.path(), "init", "--name", "Pflege"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    dir_ = home_.path() + "/";
  }
  // Appends `n` records numbered from 1 into `field`, deleting the first `deleted`.
  void add(const std::string& file, const char* field, int n, int deleted = 0) {
    dbf::Session s;
    auto t = dbf::Table::open(s, dir_ + file);
    ASSERT_TRUE(t.ok());
    // The index keeps up with the records, as in the program: a backup refuses a stale one.
    const std::string cdx = dir_ + file.substr(0, file.size() - 4) + ".CDX";
    if (testkit::fileExists(cdx)) {
      ASSERT_TRUE(t.value()->attachIndex(cdx).ok());
    }
    for (int i = 1; i <= n; ++i) {
      ASSERT_TRUE(t.value()->append().ok());
      ASSERT_TRUE(t.value()->put(field, dbf::Value(i)).ok());
      if (i <= deleted) {
        ASSERT_TRUE(t.value()->deleteRecord().ok());
      }
      ASSERT_TRUE(t.value()->commit().ok());
    }
  }
  RunResult run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--home", home_.path()});
    return runZentorctl(args);
  }
  std::string thisYear() const {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04d", dbf::Date::today().year());
    return buf;
  }
  testkit::ScratchDir home_;
  std::string dir_;
};

TEST_F(AdminCommands, ReindexCountsTheRunAndNamesTheTablesOnTheErrorStream) {
  add("KND.DBF", "KNDNR", 10);
  add("ART.DBF", "ARTNR", 4);
  auto r = run({"reindex"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The tables of our own come with the company (the e-invoice's with their common codes, the
  // mail log, the open items' and the dunning's), so they are rebuilt too.
  EXPECT_EQ(r.out, "reindexed 141 index entries (sales table " + thisYear() + ")\n");
  EXPECT_EQ(r.err,
            "Kunden\nKundengruppen\nLänder\nArtikel\nArtikelgruppen\nSteuersätze\nTexte\nAufträge\nPositionen\n"
            "Umsätze\nE-Rechnung\nLändercodes\nEinheiten\nRechnungsbezug\nE-Rechnung Zusatz\nSteuerfall\n"
            "E-Mail-Versand\nZahlungen\nVerrechnungen\nMahnstufen\nMahnsperren\n");
  EXPECT_TRUE(testkit::fileExists(dir_ + "UMS" + thisYear() + ".CDX"));

  for (const char* year : {"25", "20x5"}) {
    r = run({"reindex", "--year", year});
    EXPECT_EQ(r.exitCode, 2) << year;
    EXPECT_EQ(r.err, std::string("zentorctl: --year needs four digits, not '") + year + "'\n");
  }
}

TEST_F(AdminCommands, BestandCountsDeletedRecordsAndTheChosenYear) {
  add("KND.DBF", "KNDNR", 5, 2);
  ASSERT_EQ(run({"reindex", "--year", "2023"}).exitCode, 0);  // creates the sales table of 2023
  add("UMS2023.DBF", "AUFTRAG", 3);
  ASSERT_EQ(run({"codes", "lndiso", "set", "RSM", "SM"}).exitCode, 0);  // the country codes come into being
  auto r = run({"bestand", "--year", "2023"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto lines = splitLines(r.out);
  ASSERT_GE(lines.size(), 11u) << r.out;
  // The reindex packed the customers: the count is what the table holds now.
  EXPECT_EQ(lines[0], "Kunden                         3");
  EXPECT_EQ(lines[8], "Positionen ( 0 )               0");
  EXPECT_EQ(lines[9], "Umsätze                        3");
  EXPECT_EQ(lines[10], "Jahr                        2023");
  // The e-invoice's tables follow, made with the company: the customers' data count 0, the country
  // and unit codes are born with the common ones.
  ASSERT_GE(lines.size(), 14u) << r.out;
  EXPECT_EQ(lines[11], "E-Rechnung Kunden              0");
  EXPECT_EQ(lines[12], "Länder-Codes                  53");
  EXPECT_EQ(lines[13], "Einheiten-Codes               27");
  // The posting journal, which no final print has made yet.
  ASSERT_GE(lines.size(), 15u) << r.out;
  EXPECT_EQ(lines[14], "Buchungsjournal                0");

  add("KND.DBF", "KNDNR", 2, 1);
  r = run({"bestand"});
  EXPECT_EQ(splitLines(r.out)[0], "Kunden                         5");

  r = run({"bestand", "--year", "1999"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "zentorctl: no sales table for the year '1999'\n");
}

TEST_F(AdminCommands, BackupRestorePutsTheFilesBack) {
  add("KND.DBF", "KNDNR", 4);
  const std::string before = readFile(dir_ + "KND.DBF");
  std::string backupDir;
  {
    dbf::Session s;
    auto b = logic::backupFiles(s, dir_, dbf::Date::fromYmd(2025, 3, 15), {dir_ + "KND.DBF", dir_ + "KND.CDX"});
    ASSERT_TRUE(b.ok()) << b.status().toString();
    backupDir = b.value().dir;
  }
  add("KND.DBF", "KNDNR", 2);
  ASSERT_NE(readFile(dir_ + "KND.DBF"), before);

  auto r = runZentorctl({"backup", "restore", backupDir});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "restored " + dir_ + "KND.DBF\nrestored " + dir_ + "KND.CDX\n");
  EXPECT_EQ(readFile(dir_ + "KND.DBF"), before);

  r = runZentorctl({"backup", "restore", dir_ + "Sicherung/nowhere"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err.rfind("zentorctl: backup restore: ", 0), 0u) << r.err;
}

}  // namespace
}  // namespace zentor::cli::test
