// zentorctl import on a fresh installation and on the demo (whose orders block it), and
// zentorctl delete-orders removing what the accounting transfer handed over.

#include <gtest/gtest.h>

#include <string>

#include "base/codepage.h"
#include "logic/import.h"
#include "support/cli_support.h"
#include "support/company_support.h"
#include "testkit/files.h"
#include "testkit/scratch_dir.h"

namespace zentor::cli::test {
namespace {

// A record of the customer file with `texts` first and empty texts up to the 24th.
std::string record(const std::vector<std::string>& texts) {
  // Builds one fixed-size record: each of the kImportTextCount texts is written as a single length
  // byte followed by its CP850 bytes, and the whole is padded with spaces to kImportRecordSize.
  // For example, "Anna" becomes the byte 4 then "Anna", and an empty text becomes a single zero
  // byte.
  std::string r;
  for (size_t i = 0; i < static_cast<size_t>(logic::kImportTextCount); ++i) {
    const std::string bytes = base::utf8ToCp850(i < texts.size() ? texts[i] : std::string());
    r += static_cast<char>(bytes.size());
    r += bytes;
  }
  // resize also cuts off anything longer than the record size, so every record written here has
  // exactly kImportRecordSize bytes.
  r.resize(logic::kImportRecordSize, ' ');
  return r;
}

// Text positions follow the expected output: 1 first name, 2 surname, 3 salutation, 5 street, 6
// town. The "KOPF" record is neither imported nor counted, and "Otto" has no surname, so he counts
// as the one skipped record.
TEST(ImportCommand, ImportsNumbersOnAndEmptiesOnlyWhenConfirmed) {
  detachStandardInput();
  testkit::ScratchDir home;
  ASSERT_EQ(runZentorctl({"--home", home.path(), "init", "--name", "Neu"}).exitCode, 0);
  const std::string dir = home.path() + "/";
  const std::string file = dir + "KUNDEN.DAT";
  testkit::writeFile(file, record({"KOPF"}) + record({"", "Anna", "Huber", "Frau", "", "Gasse 1", "Graz"}) +
                               record({"", "Otto"}) + record({"", "Jörg", "Öller", "Herrn", "", "Weg 2", "Linz"}));
  const auto import = [&](std::vector<std::string> more) {
    std::vector<std::string> args = {"--home", home.path(), "import", file};
    args.insert(args.end(), more.begin(), more.end());
    return runZentorctl(args);
  };

  auto r = import({});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "1\tFrau\tAnna\tHuber\tGasse 1\tGraz\n"
            "2\tHerrn\tJörg\tÖller\tWeg 2\tLinz\n"
            "2 customers imported as 1 to 2, 1 records without surname skipped\n");
  // A second import of the same file appends rather than replaces, so numbering goes on from 3 and
  // the table holds four customers.
  r = import({});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("2 customers imported as 3 to 4"), std::string::npos) << r.out;
  EXPECT_EQ(dumpRows(dir + "KND.DBF").size(), 4u);

  // --zap without --yes is refused with exit 2 and leaves all four rows in place.
  r = import({"--zap"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(dumpRows(dir + "KND.DBF").size(), 4u);

  // Confirmed, the customer table is backed up and emptied first, so numbering restarts at 1 and
  // only the two new customers remain.
  r = import({"--zap", "--yes"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Die Daten wurden vorher gesichert in " + dir + "Sicherung/"), std::string::npos) << r.out;
  const auto customers = dumpRows(dir + "KND.DBF");
  ASSERT_EQ(customers.size(), 2u);
  EXPECT_EQ(customers[0].at("KNDNR"), "1");
  EXPECT_EQ(customers[1].at("ZUNAME"), "Öller");

  // Refused before anything is touched.
  testkit::writeFile(file, record({"KOPF"}));
  // A file with nothing after its first record is not taken as a customer file.
  r = import({});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "zentorctl: Es scheint sich nicht um eine Kundendatei zu handeln\n");
}

TEST(ImportCommand, TheDemoOrdersBlockTheImportAndTransferredOnesCanBeDeleted) {
  detachStandardInput();
  testkit::ScratchDir home;
  ASSERT_EQ(installDemo(home.path()).exitCode, 0);
  const std::string data = home.path() + "/FIRMA01/";
  const auto ctl = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"--home", home.path(), "--company", "1"});
    return runZentorctl(args);
  };
  testkit::writeFile(home.path() + "/KUNDEN.DAT", record({"KOPF"}) + record({"", "Anna", "Huber"}));
  auto r = ctl({"import", home.path() + "/KUNDEN.DAT", "--zap", "--yes"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "zentorctl: Import nicht möglich - bereits Aufträge erfaßt\n");

  // The order count before any deletion, used to check that only transferred orders disappear.
  const size_t orders = dumpRows(data + "AKO.DBF").size();
  // Without --yes the deletion is refused with exit 2.
  r = ctl({"delete-orders", "--until", "31.12.2099"});
  EXPECT_EQ(r.exitCode, 2);  // not without --yes
  // Nothing is transferred yet: nothing goes.
  r = ctl({"delete-orders", "--until", "31.12.2099", "--yes"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(splitLines(r.out).front(), "fertig ... gelöscht wurden 0 Aufträge");
  EXPECT_EQ(dumpRows(data + "AKO.DBF").size(), orders);

  r = ctl({"fibu", "--yes"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  size_t transferred = 0;
  // Each printed row of four tab-separated cells is one transferred document; the bool adds 0 or
  // 1.
  for (const auto& line : splitLines(r.out)) transferred += splitTabs(line).size() == 4;
  ASSERT_GT(transferred, 0u);

  // Once fibu has handed the documents over, exactly those orders are deleted after a backup.
  r = ctl({"delete-orders", "--until", "31.12.2099", "--yes"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(splitLines(r.out).front(), "fertig ... gelöscht wurden " + std::to_string(transferred) + " Aufträge");
  EXPECT_NE(r.out.find("Die Daten wurden vorher gesichert in " + home.path() + "/Sicherung/"), std::string::npos);
  EXPECT_EQ(dumpRows(data + "AKO.DBF").size(), orders - transferred);
}

}  // namespace
}  // namespace zentor::cli::test
