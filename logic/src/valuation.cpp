/*
 * Computes position values, net and VAT shares and order totals in cents with Int128 integer
 * arithmetic rather than doubles. Each input is first turned into a scaled integer: quantity and
 * price to four decimals, percents to two. The scaled values are multiplied, and one roundDiv at
 * the end brings the product back to cents. orderTotals sums apoWertCents per position and hands
 * the cent sum to orderTotalsFromSum, which splits it by price mode. The input fields for order
 * number and date, and the reader for typed order numbers, sit alongside.
 */
#include "logic/valuation.h"

#include "base/strings.h"
#include "logic/money.h"

namespace zentor::logic {
namespace {

// Scales used for the exact products: four decimals for quantity and price, two for percentages.
constexpr int kQtyDec = 4, kPriceDec = 4, kPctDec = 2;

Int128 pow10(int n) {
  Int128 r = 1;
  while (n-- > 0) r *= 10;
  return r;
}

int64_t pct(double p) { return toScaled(p, kPctDec); }  // percent x 100

}  // namespace

int64_t apoWertCents(double quantity, double price, double discount) {
  // Example: 2 pieces at 10.00 with 5 % discount give q 20000, p 100000 and c 9500. The product
  // 1.9e13 divided by 10^10 gives 1900 cents.
  const Int128 q = toScaled(quantity, kQtyDec);
  const Int128 p = toScaled(price, kPriceDec);
  const Int128 c = pct(100.0) - pct(discount);  // (100 - discount) x 100
  // The value in cents is quantity x price x (100 - discount) / 100 x 100, so q p c carries exactly
  // the scale factors of the three inputs on top of it.
  return static_cast<int64_t>(roundDiv(q * p * c, pow10(kQtyDec + kPriceDec + kPctDec)));
}

double GETAPOWERT(double quantity, double price, double discount) {
  return fromCents(apoWertCents(quantity, price, discount));
}

double GETUMSNTO(std::string_view priceMode, double vatRate, double quantity, double price, double discount) {
  const int64_t v = apoWertCents(quantity, price, discount);
  // In net mode the position value already is net. Otherwise it is gross, and v x 100 / (100 +
  // rate) strips the VAT: 12000 cents at 20 % give 12000 x 10000 / 12000 = 10000.
  if (isNetMode(priceMode)) return fromCents(v);
  const Int128 m = pct(vatRate);
  return fromCents(static_cast<int64_t>(roundDiv(static_cast<Int128>(v) * pct(100.0), pct(100.0) + m)));
}

std::optional<double> articlePriceForOrder(double articlePrice, char articleMode, char orderMode, double vatRate) {
  const Int128 p = toScaled(articlePrice, kPriceDec);
  const Int128 hundred = pct(100.0), m = pct(vatRate);
  // The same mode returns the price unrounded, while the conversions below round to cents. Any
  // mode pair other than N and B gives no value.
  if (articleMode == orderMode) return articlePrice;
  // Both conversions give cents: p is price x 10^4, so divide by 100 more.
  if (articleMode == 'N' && orderMode == 'B') {
    // Net to gross: 10.00 at 20 % gives 100000 x 12000 / 1000000 = 1200 cents.
    return fromCents(static_cast<int64_t>(roundDiv(p * (hundred + m), hundred * 100)));
  }
  if (articleMode == 'B' && orderMode == 'N') {
    return fromCents(static_cast<int64_t>(roundDiv(p * hundred, (hundred + m) * 100)));
  }
  return std::nullopt;
}

OrderTotals orderTotalsFromSum(int64_t s, std::string_view priceMode, double vatRate) {
  const Int128 hundred = pct(100.0), m = pct(vatRate);
  OrderTotals t;
  t.positionsSum = fromCents(s);
  if (isNetMode(priceMode)) {
    const auto vat = static_cast<int64_t>(roundDiv(static_cast<Int128>(s) * m, hundred));
    t.net = fromCents(s);
    t.vat = fromCents(vat);
    t.gross = fromCents(s + vat);
  } else {
    // In gross mode the net is split off and the VAT is the remainder, so net + vat equals the
    // gross sum exactly. For example, 10000 cents at 20 % give net 8333 and VAT 1667.
    const auto net = static_cast<int64_t>(roundDiv(static_cast<Int128>(s) * hundred, hundred + m));
    t.gross = fromCents(s);
    t.net = fromCents(net);
    t.vat = fromCents(s - net);
  }
  return t;
}

OrderTotals orderTotals(const std::vector<PositionAmounts>& positions, std::string_view priceMode, double vatRate) {
  int64_t s = 0;
  // Each position is rounded to cents on its own before summing, so the total equals the sum of
  // the values GETAPOWERT returns per position.
  for (const auto& p : positions) s += apoWertCents(p.quantity, p.price, p.discount);
  return orderTotalsFromSum(s, priceMode, vatRate);
}

double customerGross(int64_t s, std::string_view priceMode, double vatRate) {
  // A gross-mode sum already is the gross. A net sum gets the VAT added with a single rounding.
  if (!isNetMode(priceMode)) return fromCents(s);
  const Int128 hundred = pct(100.0), m = pct(vatRate);
  return fromCents(static_cast<int64_t>(roundDiv(static_cast<Int128>(s) * (hundred + m), hundred)));
}

const InputField& AUFTRAG_FIELD() {
  // Built once on the first call and returned by reference. readAuftrag takes its length of 8 from
  // here.
  static const InputField field{"AUFTRAG", 'N', 8, 0, "99999999", "AUFTRAG"};
  return field;
}

const InputField& DATUM_FIELD() {
  static const InputField field{"DATUM", 'D', 8, 0, "", "DATUM"};
  return field;
}

std::optional<uint32_t> readAuftrag(std::string_view text) {
  text = base::trim(text);
  if (text.empty()) return 0u;
  // More than the field's 8 characters is refused, so the result stays within 99999999 and fits
  // uint32_t.
  if (text.size() > static_cast<size_t>(AUFTRAG_FIELD().length)) return std::nullopt;
  uint32_t n = 0;
  for (char ch : text) {
    // A sign, an inner blank or any other non-digit refuses the whole text. Blank input reads as
    // 0, and " 0042 " gives 42.
    if (ch < '0' || ch > '9') return std::nullopt;
    n = n * 10 + static_cast<uint32_t>(ch - '0');
  }
  return n;
}

}  // namespace zentor::logic
