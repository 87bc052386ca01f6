/*
 * Turns the e-invoice figures, stored as scaled integers (cents, ten-thousandths, tenths), into
 * decimal strings using integer division and remainder only, so no floating-point rounding enters.
 * Dates are printed from their year, month and day fields. termsFor picks the terms text by
 * document kind and format.
 */
#include "einvoice_common.h"

#include <cstdio>
#include <cstdlib>

namespace zentor::exports::detail {
namespace {

std::string scaled(int64_t v, int decimals, int minDecimals) {
  static constexpr int64_t kPow[] = {1, 10, 100, 1000, 10000};
  const bool negative = v < 0;
  const uint64_t a = negative ? static_cast<uint64_t>(-v) : static_cast<uint64_t>(v);
  std::string out = std::to_string(a / static_cast<uint64_t>(kPow[decimals]));
  std::string frac = std::to_string(a % static_cast<uint64_t>(kPow[decimals]));
  // Left-pads the remainder to the full width, so 120005 in ten-thousandths gives "0005" and
  // prints as "12.0005" rather than "12.5". Trailing zeros are then trimmed down to minDecimals.
  frac = std::string(static_cast<size_t>(decimals) - frac.size(), '0') + frac;
  while (static_cast<int>(frac.size()) > minDecimals && frac.back() == '0') frac.pop_back();
  if (!frac.empty()) out += '.' + frac;
  return negative && a != 0 ? "-" + out : out;
}

}  // namespace

std::string amount(int64_t cents) { return scaled(cents, 2, 2); }
std::string price(int64_t e4) { return scaled(e4, 4, 2); }
std::string quantity(int64_t e1) { return scaled(e1, 1, 0); }

std::string date102(const dbf::Date& d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", d.year(), d.month(), d.day());
  return buf;
}

std::string isoDate(const dbf::Date& d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year(), d.month(), d.day());
  return buf;
}

std::string termsFor(const logic::EInvoice& inv, bool xrechnung) {
  // A credit note gets this fixed sentence in every format, ahead of the format check.
  if (inv.creditNote) return "Der Betrag wird Ihnen gutgeschrieben.";
  if (xrechnung) return inv.termsText();
  return inv.termsSentence;
}

}  // namespace zentor::exports::detail
