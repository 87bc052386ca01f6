/*
 * Integer money arithmetic: half-away-from-zero division on 128-bit values, doubles scaled to a
 * fixed number of decimals, rounding to two decimals through that integer path, and cent amounts
 * formatted with dots and a decimal comma.
 */
#include "logic/money.h"

#include <cmath>
#include <string>

namespace zentor::logic {

// Example: roundDiv(-7, 2) gives a = 7, q = 3 and remainder 1; since 1·2 ≥ 2, q becomes 4, and the
// result is -4.
Int128 roundDiv(Int128 num, Int128 den) {
  if (den < 0) {
    num = -num;
    den = -den;
  }
  // Halves away from zero: compare twice the remainder with the divisor.
  const bool negative = num < 0;
  const Int128 a = negative ? -num : num;
  Int128 q = a / den;
  if ((a % den) * 2 >= den) ++q;
  return negative ? -q : q;
}

int64_t toScaled(double v, int decimals) {
  // decimals must be between 0 and 6, since it indexes kPow.
  static constexpr double kPow[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
  return std::llround(v * kPow[decimals]);
}

// Example: 2.345 scales to 23450; 23450/100 rounds 234.5 up to 235, which gives 2.35.
double round2(double v) { return fromCents(static_cast<int64_t>(roundDiv(toScaled(v, 4), 100))); }

std::string formatCents(int64_t cents) {
  const bool negative = cents < 0;
  // Written as -(cents+1)+1 so that INT64_MIN does not overflow when negated.
  const uint64_t abs = negative ? static_cast<uint64_t>(-(cents + 1)) + 1 : static_cast<uint64_t>(cents);
  std::string whole = std::to_string(abs / 100);
  // Example: 1234567 cents gives whole "12345", then "12.345", then "12.345,67". -5 cents gives
  // "-0,05".
  for (int i = static_cast<int>(whole.size()) - 3; i > 0; i -= 3) whole.insert(static_cast<size_t>(i), ".");
  const uint64_t frac = abs % 100;
  return (negative ? "-" : "") + whole + "," + (frac < 10 ? "0" : "") + std::to_string(frac);
}

}  // namespace zentor::logic
