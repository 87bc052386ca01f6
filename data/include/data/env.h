// The directories and the engine session a table object works with.
#pragma once

#include <string>

namespace zentor::dbf {
class Session;
}

namespace zentor::data {

// The data layer's view of the current company. The session's default directory is the program
// directory and its search path holds the data directory, so a table named without a directory
// is found in the program directory first, then in the data directory.
struct Env {
  dbf::Session* session = nullptr;
  std::string programDir;   // each ends with '/'
  std::string dataDir;      // the current company's tables
  std::string customerDir;  // where KND, KGR and LND live (gcKndPfad)
  // Where the report files shipped with the program lie when the program directory has none (an
  // installed program's data folder); empty: the program directory only.
  std::string reportDir;
};

// The report file `name` ("AUFTRAG.RPT") to print with: the program directory's own copy when it
// has one (an office may keep an adapted report there), else the shipped one of reportDir, names
// in any case. Without either, the program directory's path, which the caller names as missing.
std::string reportFile(const Env& env, const std::string& name);

}  // namespace zentor::data
