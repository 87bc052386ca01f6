// A scratch company: a program directory with one company directory below it, and a session set
// up as the program sets it up. The company's tables appear on first use, as in the program.
#pragma once

#include <string>

#include "data/env.h"
#include "dbf/filesystem.h"
#include "dbf/session.h"
#include "testkit/scratch_dir.h"

namespace zentor::testkit {

// <tmp>/ as the program directory and <tmp>/FIRMA01/ as the data directory.
struct ScratchCompany {
  explicit ScratchCompany(dbf::FileSystem& fs = dbf::FileSystem::defaultFileSystem());
  ScratchDir root;
  std::string programDir;  // ends with '/'
  std::string dataDir;     // ends with '/'
  dbf::Session session;
  // customerDir is the program directory unless a test says otherwise.
  data::Env env() { return env(programDir); }
  data::Env env(const std::string& customerDir);
};

// A session like the program's, for another "workstation" (a forked rival) on the same company.
void setUpSession(dbf::Session& s, const std::string& programDir, const std::string& dataDir);

}  // namespace zentor::testkit
