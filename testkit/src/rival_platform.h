// What rival.cpp needs of the platform's side (rival_posix.cpp, rival_windows.cpp).
#pragma once

#include <string>
#include <vector>

namespace zentor::testkit {

// The argument that makes a started test program run a rival instead of its tests.
inline constexpr const char* kRivalFlag = "--zentor-rival";

// This process's command line, the program first, as UTF-8.
std::vector<std::string> commandLineArguments();

}  // namespace zentor::testkit
