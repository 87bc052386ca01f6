// The outside checker of DATEV-Format files (../shared/validators/datev/validate, a node program
// beside the sources, or where ZENTOR_DATEV_VALIDATOR points), for every test that writes such a
// file: each one must pass it strictly, with no error and no warning.
#pragma once

#include <string>

namespace zentor::testkit {

// Why the checker cannot run here (not found, no node: as under Wine), or "" when it can.
// `sourceDir` is the repository (the tests' ZENTOR_SOURCE_DIR).
std::string datevCheckerMissing(const std::string& sourceDir);

// Runs `validate --strict FILE`; true when it exits 0 and reports 0 errors and 0 warnings.
// `report` gets what it printed.
bool datevCheckerPasses(const std::string& sourceDir, const std::string& file, std::string* report);

}  // namespace zentor::testkit

// Checks every file of `files` strictly; skips the calling test, saying why, where the checker
// cannot run (what the test asserted before still counts).
#define EXPECT_DATEV_CHECKER_PASSES(files)                                                                          \
  do {                                                                                                              \
    const std::string why_ = ::zentor::testkit::datevCheckerMissing(ZENTOR_SOURCE_DIR);                             \
    if (!why_.empty()) GTEST_SKIP() << why_;                                                                        \
    for (const std::string& f_ : files) {                                                                           \
      std::string report_;                                                                                          \
      EXPECT_TRUE(::zentor::testkit::datevCheckerPasses(ZENTOR_SOURCE_DIR, f_, &report_)) << f_ << "\n" << report_; \
    }                                                                                                               \
  } while (false)
