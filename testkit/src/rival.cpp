// The rivals by name and the dispatch in a started copy of the test program. The copy runs
// GoogleTest's main like any run; the dispatch sits in a global test environment, whose set-up
// comes after every static object of the program exists and before the first test, and ends the
// process there.
#include "testkit/rival.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <thread>

#include "rival_platform.h"

namespace zentor::testkit {
namespace {

std::map<std::string, RivalMain>& rivals() {
  static std::map<std::string, RivalMain> all;
  return all;
}

class RivalDispatch final : public ::testing::Environment {
 public:
  void SetUp() override {
    const std::vector<std::string> args = commandLineArguments();
    if (args.size() < 3 || args[1] != kRivalFlag) return;
    int rc = 97;
    const auto it = rivals().find(args[2]);
    if (it != rivals().end()) {
      try {
        rc = it->second(std::vector<std::string>(args.begin() + 3, args.end()));
      } catch (...) {
        rc = 98;
      }
    } else {
      std::fprintf(stderr, "no rival called %s in this test program\n", args[2].c_str());
    }
    std::fflush(nullptr);
    std::_Exit(rc);  // never into the tests: this process is only the rival
  }
};

}  // namespace

void endAfter(std::chrono::seconds limit, int status) {
  std::thread([limit, status] {
    std::this_thread::sleep_for(limit);
    std::fprintf(stderr, "rival still running after %lld s: ended\n", static_cast<long long>(limit.count()));
    std::fflush(nullptr);
    std::_Exit(status);
  }).detach();
}

RivalRegistration::RivalRegistration(const char* name, RivalMain main) {
  if (rivals().empty()) ::testing::AddGlobalTestEnvironment(new RivalDispatch);
  rivals()[name] = main;
}

}  // namespace zentor::testkit
