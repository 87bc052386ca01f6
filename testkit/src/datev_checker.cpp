/*
 * Finds and runs an external DATEV validator on a file and judges its report. datevCheckerMissing
 * gives the reason the checker cannot run, or an empty string when it can. datevCheckerPasses runs
 * it in strict mode and needs both a zero exit status and a clean summary line.
 */
#include "testkit/datev_checker.h"

#include <cstdlib>
#include <filesystem>

#include "testkit/files.h"
#include "testkit/scratch_dir.h"

namespace zentor::testkit {
namespace {

std::string checkerPath(const std::string& sourceDir) {
  // A non-empty environment setting wins over the path beside the source tree.
  if (const char* v = std::getenv("ZENTOR_DATEV_VALIDATOR"); v && *v) return v;
  return sourceDir + "/../shared/validators/datev/validate";
}

}  // namespace

std::string datevCheckerMissing(const std::string& sourceDir) {
  const std::string path = checkerPath(sourceDir);
  if (!std::filesystem::exists(path)) {
    return "DATEV checker not found at " + path + " (set ZENTOR_DATEV_VALIDATOR)";
  }
  // A shell without node (a Windows program under Wine has neither) cannot run it.
  if (std::system("node --version >/dev/null 2>&1") != 0 && std::system("nodejs --version >/dev/null 2>&1") != 0) {
    return "the DATEV checker needs node (Debian package nodejs), which this shell cannot run";
  }
  return {};
}

bool datevCheckerPasses(const std::string& sourceDir, const std::string& file, std::string* report) {
  ScratchDir out;
  const std::string log = out.file("report.txt");
  const std::string cmd = "'" + checkerPath(sourceDir) + "' --strict '" + file + "' >'" + log + "' 2>&1";
  // The log is read before `out` goes out of scope, because the scratch directory is removed with
  // everything in it.
  const int status = std::system(cmd.c_str());
  *report = readFile(log);
  // A zero exit status alone is not enough: the report must also show the summary with no errors
  // and no warnings.
  return status == 0 && report->find("0 errors, 0 warnings") != std::string::npos;
}

}  // namespace zentor::testkit
