/*
 * Copies a benchmark company from the local disk onto the mounted share, reads the share's call
 * counters, and prints how many calls a measured step made. moveToShare records the copy in gCopy
 * and registers removeCopy with atexit, so the copy is deleted when the program ends. A benchmark
 * takes shareCalls() before a phase and passes that snapshot to reportCalls, which subtracts it
 * from a fresh reading.
 */
#include "share_bench.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace zentor::bench {
namespace {

namespace fs = std::filesystem;

std::string gCopy;  // the company's copy on the share, removed at exit

void removeCopy() {
  if (gCopy.empty()) return;
  std::error_code ec;
  // The error_code overload keeps a failed removal at exit from throwing; it is ignored.
  fs::remove_all(gCopy, ec);
}

}  // namespace

std::string shareRoot() {
  const char* root = std::getenv("ZENTOR_BENCH_SHARE");
  return root == nullptr ? std::string() : std::string(root);
}

bool moveToShare(testkit::ScratchCompany& company) {
  const std::string root = shareRoot();
  if (root.empty()) return true;
  // The steady clock's tick count only makes the directory name differ between runs.
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  const fs::path copy = fs::path(root) / ("zentor-bench-" + std::to_string(stamp));
  std::error_code ec;
  fs::copy(company.programDir, copy, fs::copy_options::recursive, ec);
  if (ec) {
    std::fprintf(stderr, "cannot copy %s to %s: %s\n", company.programDir.c_str(), copy.string().c_str(),
                 ec.message().c_str());
    return false;
  }
  // gCopy is empty only before the first successful move, so removeCopy is registered once.
  if (gCopy.empty()) std::atexit(removeCopy);
  gCopy = copy.string();
  // dataDir ends in a slash, so parent_path drops only that slash: "/tmp/x/ABC/" gives
  // "/tmp/x/ABC" and then "ABC". The data directory is rebuilt under the copy as a direct child
  // with that name.
  const std::string dataName = fs::path(company.dataDir).parent_path().filename().string();
  company.programDir = copy.generic_string() + "/";
  company.dataDir = company.programDir + dataName + "/";
  // The session is pointed at the copy too, so the tables it opens later are read from the share.
  testkit::setUpSession(company.session, company.programDir, company.dataDir);
  return true;
}

ShareCalls shareCalls() {
  ShareCalls calls;
  const std::string root = shareRoot();
  if (root.empty()) return calls;
  std::ifstream in(fs::path(root) / ".share-calls");
  long long n = 0;
  std::string kind;
  while (in >> kind >> n) calls[kind] = n;
  return calls;
}

void reportCalls(const char* label, const ShareCalls& before, long units, const char* unit) {
  if (shareRoot().empty() || units <= 0) return;
  const ShareCalls after = shareCalls();
  long long total = 0;
  std::string kinds;
  for (const auto& [kind, n] : after) {
    const auto b = before.find(kind);
    // A kind missing from `before` counts from zero. Kinds whose count did not grow are left out
    // of both the total and the list.
    const long long d = n - (b == before.end() ? 0 : b->second);
    if (d <= 0) continue;
    total += d;
    char part[80];
    std::snprintf(part, sizeof part, "%s%s %.1f", kinds.empty() ? "" : ", ", kind.c_str(),
                  static_cast<double>(d) / units);
    kinds += part;
  }
  std::printf("%s: %.1f calls per %s (%s)\n", label, static_cast<double>(total) / units, unit, kinds.c_str());
  std::fflush(stdout);
}

}  // namespace zentor::bench
