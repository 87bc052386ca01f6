/*
 * Sets up the scratch company: the constructor creates FIRMA01/ under the scratch root and
 * configures its session through setUpSession, which a second session on the same company can also
 * call, and env() bundles the session with the directories.
 */
#include "testkit/company/scratch_company.h"

#include <filesystem>

namespace zentor::testkit {

void setUpSession(dbf::Session& s, const std::string& programDir, const std::string& dataDir) {
  s.setDefaultDirectory(programDir);
  s.setSearchPath({dataDir});
  s.setDeletedHidden(true);
  s.setSoftSeek(true);
  s.setSyncOnCommit(false);  // scratch files; durability is the engine's own test subject
}

ScratchCompany::ScratchCompany(dbf::FileSystem& fs) : session(fs) {
  programDir = root.dir();
  dataDir = programDir + "FIRMA01/";
  std::filesystem::create_directory(dataDir);
  setUpSession(session, programDir, dataDir);
}

data::Env ScratchCompany::env(const std::string& customerDir) {
  return data::Env{&session, programDir, dataDir, customerDir};
}

}  // namespace zentor::testkit
