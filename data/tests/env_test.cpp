// Which report file a print uses: the program directory's own, else the one shipped with the program.
#include "data/env.h"

#include <gtest/gtest.h>

#include "base/strings.h"
#include "dbf/session.h"
#include "testkit/files.h"
#include "testkit/scratch_dir.h"

namespace zentor::data {
namespace {

TEST(ReportFile, TheProgramDirectorysCopyWinsOverTheShippedOne) {
  testkit::ScratchDir program, shipped;
  dbf::Session session;
  Env env{&session, program.dir(), program.dir(), program.dir(), shipped.dir()};

  // Neither has it: the program directory's name, which the caller reports as missing.
  EXPECT_EQ(reportFile(env, "AUFTRAG.RPT"), program.file("AUFTRAG.RPT"));

  // Found in any letter case; where names have no case (Windows) it keeps the spelling asked for.
  testkit::writeFile(shipped.file("auftrag.rpt"), "shipped");
  EXPECT_EQ(base::upperAscii(reportFile(env, "AUFTRAG.RPT")), base::upperAscii(shipped.file("auftrag.rpt")));

  testkit::writeFile(program.file("AUFTRAG.RPT"), "adapted");
  EXPECT_EQ(reportFile(env, "AUFTRAG.RPT"), program.file("AUFTRAG.RPT"));

  // Without a shipped directory, and without a session, only the program directory counts.
  env.reportDir.clear();
  EXPECT_EQ(reportFile(env, "ETIKETTE.RPT"), program.file("ETIKETTE.RPT"));
  env.session = nullptr;
  env.reportDir = shipped.dir();
  EXPECT_EQ(reportFile(env, "auftrag.rpt"), program.file("auftrag.rpt"));
}

}  // namespace
}  // namespace zentor::data
