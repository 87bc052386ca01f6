// A Linux process and a Windows process under Wine on one table at once: do their record locks
// and opens exclude each other? The Windows side is the Windows build of record_lock_test, whose
// rivals this test starts through scripts/wine-run.sh. docs/architecture.md (The Windows build)
// says what the answer means for an office.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dbf/table.h"
#include "support/lock_rivals.h"
#include "testkit/rival.h"
#include "testkit/scratch_dir.h"

namespace zentor::dbf {
namespace {

using testkit::ScratchDir;

// The table as the Windows process names it: Wine shows the Linux root as drive Z:.
std::string underWine(const std::string& path) { return "Z:" + path; }

class LinuxBesideWine : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(ZENTOR_WINE_TWIN))
      GTEST_SKIP() << "no Windows build to run beside this one (" << ZENTOR_WINE_TWIN
                   << "): scripts/build.sh windows makes it";
  }
  testkit::Rival start(const std::string& name, const std::vector<std::string>& args) {
    return testkit::startRivalOf({ZENTOR_WINE_RUN, ZENTOR_WINE_TWIN}, name, args);
  }
};

// Wine hands LockFileEx on to the Linux kernel as POSIX byte-range locks, so record locks do
// exclude each other. Share modes it keeps to itself, and flock it neither takes nor heeds, so an
// exclusive open on one side does not keep the other side out. The second half asserts that gap
// as it is: it is why Linux and Windows workstations must not work on one company together. Should
// a later Wine close it, this test fails and the docs can say so.
TEST_F(LinuxBesideWine, RecordLocksExcludeEachOtherButExclusiveOpensDoNot) {
  for (const bool indexed : {false, true}) {
    SCOPED_TRACE(indexed ? "with a structural index (FoxPro lock bytes)" : "without an index");
    ScratchDir dir;
    expectRecordLocksExcludeEachOther(
        dir.path(), indexed,
        [this](const std::string& name, const std::vector<std::string>& args) { return start(name, args); }, underWine);
    const std::string table = dir.file("SPERRE.DBF");

    // Linux has it exclusively, and still Wine opens it (and locks a record of it).
    Session s;
    auto mine = Table::open(s, table, OpenOptions{false, false});
    ASSERT_TRUE(mine.ok()) << mine.status().toString();
    testkit::Rival probe = start(kProbeRival, {underWine(table), "1"});
    EXPECT_EQ(testkit::join(probe), kProbeGranted) << "Wine now respects Linux's exclusive open";
    mine->reset();

    // Wine has it exclusively, and still Linux opens it.
    const std::string flag = dir.file("exclusive.flag");
    testkit::Rival exclusive = start(kHoldExclusiveRival, {underWine(table), underWine(flag)});
    ASSERT_TRUE(waitForFile(flag)) << "the Windows process could not open the table exclusively";
    EXPECT_TRUE(Table::open(s, table).ok()) << "Linux now respects Wine's exclusive open";
    removeFile(flag);
    EXPECT_EQ(testkit::join(exclusive), 0);
  }
}

}  // namespace
}  // namespace zentor::dbf
