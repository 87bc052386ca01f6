// Number reading of the report engine; its text helpers are the program's (base/strings.h).
#pragma once

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/strings.h"

namespace zentor::report {

// A plain decimal number with '.' as the point ("12", "-3.5"); nothing else is accepted.
inline bool parseNumber(std::string_view s, double* out) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+')) return false;
  }
  // from_chars, unlike strtod, ignores the C locale (a GUI process may have set a German one).
  const char* b = s.data();
  if (*b == '+') ++b;
  double v = 0;
  auto [ptr, ec] = std::from_chars(b, s.data() + s.size(), v);
  if (ec != std::errc() || ptr != s.data() + s.size()) return false;
  *out = v;
  return true;
}

}  // namespace zentor::report
