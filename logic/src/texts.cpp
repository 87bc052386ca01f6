/*
 * Turns numbers, payment terms, VAT rates, addresses and dBase values into German display texts
 * and export fields. Decimal numbers go through withDecimals, which formats a scaled integer with
 * a comma. numberText, RZL and vatRateRefusal all build on it. QUOTE writes a text as a dBase
 * literal expression, and UNQUOTE evaluates such an expression back to its text.
 */
#include "logic/texts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/strings.h"
#include "dbf/expr.h"
#include "logic/money.h"

namespace zentor::logic {
namespace {

// The numeric value of a text as dBase's val() reads it: leading blanks, sign, digits, '.'; 0 for
// anything else.
double val(std::string_view s) {
  // Trimmed first. strtod stops at the first character it can't use, so " 3,5 " gives 3 because
  // the comma ends the number; reading nothing at all gives 0.
  std::string t(base::trim(s));
  char* end = nullptr;
  const double d = std::strtod(t.c_str(), &end);
  return end == t.c_str() ? 0.0 : d;
}

// Formats v with exactly decimals places. For example, -12.05 with 2 gives scaled -1205, integer
// part 12 and fraction 5 padded to 05, so -12,05. decimals must lie in 0..6 to index kPow.
std::string withDecimals(double v, int decimals) {
  static constexpr int64_t kPow[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
  const int64_t scaled = toScaled(v, decimals);
  // The sign is split off before dividing so that values between -1 and 0 keep it: scaled -50
  // gives 0 and 50, then -0,50.
  const bool negative = scaled < 0;
  const int64_t a = negative ? -scaled : scaled;
  std::string out = std::to_string(a / kPow[decimals]);
  if (decimals > 0) {
    std::string frac = std::to_string(a % kPow[decimals]);
    out += ',' + std::string(static_cast<size_t>(decimals) - frac.size(), '0') + frac;
  }
  return negative ? "-" + out : out;
}

}  // namespace

std::string numberText(double v) {
  if (std::nearbyint(v) == v) return withDecimals(v, 0);
  // Up to four decimals, trailing zeros dropped.
  std::string s = withDecimals(v, 4);
  while (!s.empty() && s.back() == '0') s.pop_back();
  // A value that rounds to a whole number at four places, such as 2.00001, gives 2,0000. The zeros
  // go first, then the bare comma, leaving 2.
  if (!s.empty() && s.back() == ',') s.pop_back();
  return s;
}

std::string vatRateRefusal(const std::vector<double>& allowed) {
  std::vector<double> rates = allowed;
  std::sort(rates.begin(), rates.end());
  // Sorted and deduplicated, so {20, 10, 20} reads 10 % und 20 %. Equal here means exactly equal
  // doubles.
  rates.erase(std::unique(rates.begin(), rates.end()), rates.end());
  std::string text = "Der Mwst-Satz ist nicht zulässig.\n";
  if (rates.empty()) return text + "Es ist kein Steuersatz aktiv; legen Sie ihn unter Basisdaten / Steuersätze an.";
  text += rates.size() == 1 ? "Zulässig ist " : "Zulässig sind ";
  for (size_t i = 0; i < rates.size(); ++i) {
    if (i > 0) text += i + 1 == rates.size() ? " und " : ", ";
    text += numberText(rates[i]) + " %";
  }
  return text + " (aktive Steuersätze unter Basisdaten / Steuersätze).";
}

// Splits the code at each slash into discount days, discount percent and net days. For example,
// 14/2/30 gives the full sentence naming both periods.
std::string GETZIEL(std::string_view code) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t slash = code.find('/', start);
    parts.emplace_back(code.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  // Missing parts become empty strings, which val reads as 0. Parts past the third are ignored.
  parts.resize(std::max<size_t>(parts.size(), 3));
  const double d = val(parts[0]);
  const double n = val(parts[2]);
  // The percent is passed on as trimmed text, unchecked. Only the two day counts choose the case,
  // and zero net days gives an empty text whatever the rest holds.
  if (d != 0 && n != 0) {
    return "Zahlbar innerhalb von " + numberText(d) + " Tagen mit " + std::string(base::trim(parts[1])) +
           "% Skonto oder " + numberText(n) + " Tage netto";
  }
  if (d == 0 && n != 0) return "Zahlbar innerhalb von " + numberText(n) + " Tagen netto";
  return "";
}

std::string RZL(const dbf::Value& v, bool blankZero, int decimals) {
  std::string out;
  switch (v.type()) {
    case dbf::ValueType::kCharacter: {
      out = std::string(base::trim(v.text()));
      // Semicolons are removed so that the text cannot split the field.
      out.erase(std::remove(out.begin(), out.end(), ';'), out.end());
      break;
    }
    case dbf::ValueType::kNumeric: {
      const double d = v.number();
      if (blankZero && d == 0) break;
      if (decimals < 0) {
        // Negative decimals means whole numbers plain and all others with two places, so 3.5 gives
        // the field 3,50;.
        out = std::nearbyint(d) == d ? withDecimals(d, 0) : withDecimals(d, 2);
      } else {
        out = withDecimals(d, std::min(decimals, 6));
      }
      break;
    }
    case dbf::ValueType::kDate: {
      const dbf::Date dt = v.date();
      if (!dt.empty()) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%02d%02d%04d", dt.day(), dt.month(), dt.year());
        out = buf;
      }
      break;
    }
    default:
      break;
  }
  return out + ";";
}

std::string QUOTE(std::string_view text) {
  if (text.find('\'') == std::string_view::npos) return "'" + std::string(text) + "'";
  if (text.find('"') == std::string_view::npos) return '"' + std::string(text) + '"';
  // dBase literals know no escape: the pieces between apostrophes go in single quotes, each
  // apostrophe in double quotes of its own.
  std::string out;
  for (size_t start = 0;;) {
    const size_t at = text.find('\'', start);
    // With both quote kinds, it's "x" becomes 'it' + "'" + 's "x"'. A trailing apostrophe ends
    // with an empty '' piece.
    out += "'" + std::string(text.substr(start, at == std::string_view::npos ? at : at - start)) + "'";
    if (at == std::string_view::npos) return out;
    out += " + \"'\" + ";
    start = at + 1;
  }
}

std::string UNQUOTE(std::string_view expression) {
  dbf::MapResolver none;
  const auto compiled = dbf::Expression::compile(expression, none);
  // When compiling fails, or the value is neither text nor number, the apostrophe-dropping
  // fallback below runs instead.
  if (compiled.ok()) {
    const dbf::Value v = compiled.value().evaluate();
    if (v.isCharacter()) return v.text();
    // Numbers come back through dbaseStr with width 20 and no decimals, then trimmed.
    if (v.isNumeric()) return std::string(base::trim(dbf::dbaseStr(v.number(), 20, 0)));
  }
  std::string out;
  for (char c : expression) {
    if (c != '\'') out += c;
  }
  return out;
}

// Always six CRLF-joined lines, empty ones included: anrede, the names, zusatz, strasse, plz with
// ort, and country.
std::string invoiceAddress(const AddressFields& f, std::string_view country) {
  const std::string crlf = "\r\n";
  const std::string names =
      std::string(base::trimRight(f.titel)) + " " + std::string(base::trimRight(f.vorname)) + " " + f.zuname;
  // The parts are right-trimmed and joined by blanks. The left trim then drops the blanks that an
  // empty title or first name leaves in front.
  const std::string line2(base::trimLeft(names));
  return f.anrede + crlf + line2 + crlf + f.zusatz + crlf + f.strasse + crlf + std::string(base::trimLeft(f.plz)) +
         " " + f.ort + crlf + std::string(country);
}

// Keeps only active records. Defaults come first from the highest rate down, then the others from
// the lowest up, with duplicates kept: defaults 20 and 10 with others 13 and 0 give 20, 10, 0, 13.
std::vector<double> orderVatRates(const std::vector<VatRateRecord>& records) {
  std::vector<double> defaults, others;
  for (const auto& r : records) {
    if (!r.active) continue;
    (r.isDefault ? defaults : others).push_back(r.rate);
  }
  std::stable_sort(defaults.begin(), defaults.end(), [](double a, double b) { return a > b; });
  std::stable_sort(others.begin(), others.end());
  defaults.insert(defaults.end(), others.begin(), others.end());
  return defaults;
}

}  // namespace zentor::logic
