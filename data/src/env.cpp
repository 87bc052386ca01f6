/*
 * Locates a report file, trying the program directory before the report directory, and falls back
 * to the program-directory path.
 */
#include "data/env.h"

#include "data/functions.h"
#include "dbf/session.h"

namespace zentor::data {

std::string reportFile(const Env& env, const std::string& name) {
  if (env.session == nullptr) return env.programDir + name;
  dbf::FileSystem& fs = env.session->fs();
  for (const std::string* dir : {&env.programDir, &env.reportDir}) {
    if (dir->empty()) continue;
    if (std::string found = findFileIn(fs, *dir, name); !found.empty()) return found;
  }
  // Also the result when neither directory holds it.
  return env.programDir + name;
}

}  // namespace zentor::data
