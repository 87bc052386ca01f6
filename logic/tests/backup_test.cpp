/*
 * Checks that backupFiles copies a company's table files into a new numbered folder under
 * Sicherung, together with a list of what it copied. It also checks that restoreBackup puts those
 * files back byte for byte. fill gives the company three customers, orders and positions. snapshot
 * and filesOf capture the bytes of exactly the files the backup is asked to copy. Each refusal and
 * failure case breaks one thing and then checks that the tables still hold the bytes they had
 * before the call. The backup must also succeed while the tables are held exclusively.
 */
#include "logic/backup.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>

#include "data/tables.h"
#include "support/company.h"
#include "testkit/faultfs.h"
#include "testkit/files.h"

namespace zentor::logic {
namespace {

using testing::addRecord;
using testing::Company;

// UMS2025 has no files in these fixtures, so tableFiles leaves it out, as the count of 7 below
// shows.
const char* const kTables[] = {"KND", "AKO", "APO", "UMS2025"};

void fill(Company& c) {
  data::DBKND knd(c.ctx.env);
  data::DBAKO ako(c.ctx.env);
  data::DBAPO apo(c.ctx.env);
  ASSERT_TRUE(knd.ok() && ako.ok() && apo.ok());
  for (int i = 1; i <= 3; ++i) {
    addRecord(knd.table(), {{"KNDNR", dbf::Value(i)}, {"ZUNAME", dbf::Value("Müller " + std::to_string(i))}});
    addRecord(ako.table(), {{"AUFTRAG", dbf::Value(i)}, {"KNDNR", dbf::Value(i)}, {"TYP", dbf::Value("R")}});
    // Position texts of 200, 400 and 600 characters give each copied file distinct, sizeable
    // content.
    addRecord(apo.table(), {{"AUFTRAG", dbf::Value(i)}, {"ZUSATZ", dbf::Value(std::string(200 * i, 'x'))}});
  }
}

std::map<std::string, std::string> snapshot(const std::vector<std::string>& files) {
  std::map<std::string, std::string> bytes;
  for (const auto& f : files) bytes[f] = testkit::readFile(f);
  return bytes;
}

std::vector<std::string> filesOf(Company& c) {
  return tableFiles(c.ctx.env, std::vector<std::string>(std::begin(kTables), std::end(kTables)));
}

TEST(Backup, WrittenCheckedAndRestoredByteIdentical) {
  Company c;
  fill(c);
  const std::vector<std::string> files = filesOf(c);
  // No sales table yet: only the three tables with their memo and index files.
  ASSERT_EQ(files.size(), 7u);
  const auto before = snapshot(files);

  auto backup = backupFiles(c.install.session, c.install.programDir, c.today, files);
  ASSERT_TRUE(backup.ok()) << backup.status().toString();
  // The folder name is the company's day plus a running number, starting at 1.
  EXPECT_EQ(backup.value().dir, c.install.programDir + "Sicherung/20250315_1/");
  EXPECT_EQ(backupNotice(backup.value()),
            "Die Daten wurden vorher gesichert in " + c.install.programDir + "Sicherung/20250315_1");
  ASSERT_EQ(backup.value().files.size(), files.size());
  for (const BackupFile& f : backup.value().files) {
    SCOPED_TRACE(f.copy);
    EXPECT_EQ(testkit::readFile(backup.value().dir + f.copy), before.at(f.original));
    EXPECT_EQ(f.size, before.at(f.original).size());
  }
  // One folder per source directory, named after it.
  std::map<std::string, std::string> copyOf;
  for (const BackupFile& f : backup.value().files) copyOf[f.original] = f.copy;
  EXPECT_EQ(copyOf[c.install.dataDir + "AKO.DBF"], "FIRMA01/AKO.DBF");
  // Copies from the program directory go into a folder named after its last path component. root
  // drops the trailing slash, and rfind finds the slash before that component.
  const std::string root = c.install.programDir.substr(0, c.install.programDir.size() - 1);
  EXPECT_EQ(copyOf[c.install.programDir + "KND.DBF"], root.substr(root.rfind('/') + 1) + "/KND.DBF");
  EXPECT_TRUE(testkit::fileExists(backup.value().dir + kBackupManifest));

  // The run that follows changes everything it was allowed to.
  {
    // Zapping AKO, adding a customer and rewriting a position memo change all three tables. The
    // block closes them before the second backup and the restore.
    data::DBAKO ako(c.ctx.env, false);
    ASSERT_TRUE(ako.ok());
    ASSERT_TRUE(ako->zap().ok());
    data::DBKND knd(c.ctx.env);
    addRecord(knd.table(), {{"KNDNR", dbf::Value(9)}});
    data::DBAPO apo(c.ctx.env);
    ASSERT_TRUE(apo->goTop().ok() && apo->lock());
    ASSERT_TRUE(apo->put("ZUSATZ", dbf::Value(std::string(5000, 'y'))).ok());
    ASSERT_TRUE(apo->commit().ok());
  }
  // The restore check below proves nothing unless the files really changed.
  ASSERT_NE(snapshot(files), before);

  auto second = backupFiles(c.install.session, c.install.programDir, c.today, files);
  ASSERT_TRUE(second.ok());
  // A second backup on the same day takes the next number. The first folder is still restored from
  // below.
  EXPECT_EQ(second.value().dir, c.install.programDir + "Sicherung/20250315_2/");

  auto restored = restoreBackup(c.install.session, backup.value().dir);
  ASSERT_TRUE(restored.ok()) << restored.status().toString();
  EXPECT_EQ(restored.value().size(), files.size());
  EXPECT_EQ(snapshot(files), before);
  data::DBAKO ako(c.ctx.env);
  ASSERT_TRUE(ako.ok());
  // The reopened AKO holds its three orders again, and check returns no message.
  EXPECT_EQ(ako->recCount(), 3u);
  EXPECT_EQ(ako->check(), std::vector<std::string>{});
}

// Fills the company, backs its tables up and adds a customer afterwards; gives the backup folder.
std::string backedUpThenChanged(Company& c) {
  fill(c);
  auto backup = backupFiles(c.install.session, c.install.programDir, c.today, filesOf(c));
  EXPECT_TRUE(backup.ok());
  data::DBKND knd(c.ctx.env);
  addRecord(knd.table(), {{"KNDNR", dbf::Value(9)}});
  // EXPECT rather than ASSERT, since the helper returns a value. If the backup failed, it gives an
  // empty path.
  return backup.ok() ? backup.value().dir : std::string();
}

TEST(Backup, RestoreRefusedWhileATableIsOpenElsewhere) {
  Company c;
  const std::string dir = backedUpThenChanged(c);
  const auto changed = snapshot(filesOf(c));
  // Rival is a second session on the same company. Holding APO open there must block the restore,
  // which then changes no file.
  Company::Rival other(c);
  data::DBAPO held(other.ctx.env);
  ASSERT_TRUE(held.ok());
  EXPECT_FALSE(restoreBackup(c.install.session, dir).ok());
  EXPECT_EQ(snapshot(filesOf(c)), changed);
}

TEST(Backup, RestoreRefusesAFolderThatIsNoWholeBackup) {
  struct Case {
    const char* what;
    std::function<void(const std::string& dir)> damage;
  };
  // Each case breaks the backup in one way: a copy shorter than listed, no list at all, a list
  // line holding only size and copy, or a copy path leading out of the folder. As the cases write
  // it, a list line is size, copy and original separated by tabs.
  const Case cases[] = {
      {"a copy cut short", [](const std::string& dir) { testkit::writeFile(dir + "FIRMA01/AKO.DBF", "short"); }},
      {"no list", [](const std::string& dir) { std::remove((dir + kBackupManifest).c_str()); }},
      {"a list line without its original",
       [](const std::string& dir) { testkit::writeFile(dir + kBackupManifest, "12\tFIRMA01/AKO.DBF\n"); }},
      {"a copy outside the folder",
       [](const std::string& dir) { testkit::writeFile(dir + kBackupManifest, "12\t../AKO.DBF\t/tmp/AKO.DBF\n"); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // A fresh company per case, so that no damage carries over to the next.
    Company c;
    const std::string dir = backedUpThenChanged(c);
    const auto changed = snapshot(filesOf(c));
    k.damage(dir);
    EXPECT_FALSE(restoreBackup(c.install.session, dir).ok());
    EXPECT_EQ(snapshot(filesOf(c)), changed);
  }
}

// A backup that cannot be trusted must say so, leave the tables as they were and leave no list
// behind that a restore could pick up.
TEST(Backup, FailureChangesNothingAndLeavesNoList) {
  struct Case {
    const char* what;
    std::function<void(Company&, testkit::SelectiveFaultFileSystem&)> arrange;
  };
  const Case cases[] = {
      {"Sicherung is a file", [](Company& c, auto&) { testkit::writeFile(c.install.programDir + "Sicherung", "x"); }},
      {"disk full in the backup folder", [](Company&, auto& fs) { fs.failWritesTo = "Sicherung"; }},
      {"a disk that loses the end of a copy",
       [](Company&, auto& fs) {
         fs.loseWritesTo = "APO.FPT";  // the originals are only read from here on
         fs.loseFrom = 0;
       }},
      {"a damaged table",
       [](Company& c, auto&) {
         std::string bytes = testkit::readFile(c.install.dataDir + "AKO.DBF");
         testkit::writeFile(c.install.dataDir + "AKO.DBF", bytes + "garbage");
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    testkit::SelectiveFaultFileSystem fs;
    Company c(fs);
    fill(c);
    // Faults are arranged after fill, so that only the backup meets them.
    k.arrange(c, fs);
    const std::vector<std::string> files = filesOf(c);
    const auto before = snapshot(files);
    auto backup = backupFiles(c.install.session, c.install.programDir, c.today, files);
    ASSERT_FALSE(backup.ok());
    EXPECT_FALSE(backup.status().message().empty());
    // The originals keep every byte, and no list is left at the first folder's path, so a later
    // restore cannot pick up the half-written copy.
    EXPECT_EQ(snapshot(files), before);
    EXPECT_FALSE(testkit::fileExists(c.install.programDir + "Sicherung/20250315_1/" + kBackupManifest));
  }
}

// The bytes of a file read as the backup reads it: on Windows the only way into a file this
// process holds exclusively.
std::string readThroughEngine(dbf::FileSystem& fs, const std::string& path) {
  auto f = fs.open(path, dbf::FileOpenOptions{true, false, false, dbf::FileOpenOptions::Share::kNone});
  EXPECT_TRUE(f.ok()) << f.status().toString();
  if (!f.ok()) return {};
  uint64_t size = 0;
  EXPECT_TRUE(f.value()->size(&size).ok());
  std::string bytes(size, '\0');
  size_t got = 0;
  EXPECT_TRUE(f.value()->read(0, bytes.data(), bytes.size(), &got).ok());
  // Cut to what read reported, so a short read gives exactly the bytes that arrived.
  bytes.resize(got);
  return bytes;
}

// A run takes its tables exclusively first, so that nobody writes between the copy and the run;
// the copy must still be able to read them.
TEST(Backup, WorksWhileTheRunHoldsItsTablesExclusively) {
  Company c;
  fill(c);
  data::DBAKO ako(c.ctx.env, false);
  data::DBAPO apo(c.ctx.env, false);
  ASSERT_TRUE(ako.ok() && apo.ok());
  Company::Rival other(c);
  // A rival session cannot open AKO, which proves the tables are held. The backup must still copy
  // them.
  EXPECT_FALSE(data::DBAKO(other.ctx.env).ok());  // held indeed
  auto backup = backupFiles(c.install.session, c.install.programDir, c.today, filesOf(c));
  ASSERT_TRUE(backup.ok()) << backup.status().toString();
  EXPECT_EQ(testkit::readFile(backup.value().dir + "FIRMA01/AKO.DBF"),
            readThroughEngine(c.install.session.fs(), c.install.dataDir + "AKO.DBF"));
}

TEST(Backup, AMissingFileIsAnError) {
  Company c;
  fill(c);
  // ART.DBF is not among the files fill writes. A list naming a file that is not there fails the
  // whole backup.
  auto backup = backupFiles(c.install.session, c.install.programDir, c.today, {c.install.dataDir + "ART.DBF"});
  EXPECT_FALSE(backup.ok());
}

}  // namespace
}  // namespace zentor::logic
