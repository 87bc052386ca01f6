/*
 * Tests the money arithmetic of orders: a position's value from quantity, price and discount
 * percent, gross positions brought to net, and article prices converted between net and gross. It
 * also covers order totals in net and gross mode, the rounding helpers in cents, and the
 * order-number and date input fields checked against the table definitions.
 */
#include "logic/valuation.h"

#include <gtest/gtest.h>

#include "data/catalogue.h"
#include "logic/money.h"

namespace zentor::logic {
namespace {

struct WertCase {
  double quantity, price, discount, expected;
};

// The value is quantity times price less the discount percent, rounded to cents half away from
// zero. For example, 3 × 9.99 = 29.97, less 10 % is 26.973, which gives 26.97. The rounding works
// on the exact decimal value, not on the double product.
TEST(ApoWert, RoundsTheExactDecimalValueHalfAwayFromZero) {
  const WertCase cases[] = {
      {3, 9.99, 10, 26.97},    // 29.97 x 0.9 = 26.973
      {0.5, 0.25, 0, 0.13},    // 0.125
      {-0.5, 0.25, 0, -0.13},  // -0.125 away from zero
      {0.5, 2.01, 0, 1.01},    // 1.005: the double product lies just below the half
      {0.5, -2.01, 0, -1.01},
      {1.5, 0.33, 0, 0.50},   // 0.495
      {0.1, 0.05, 0, 0.01},   // 0.005
      {2.5, 4.01, 0, 10.03},  // 10.025
      {1, 10.05, 10, 9.05},   // 9.045
      {0, 123.45, 5, 0},
      {12345.6, 99999.99, 0, 1234559876.54},  // 1234559876.543456 -> widest realistic inputs stay exact
      {1, 12.00, 0, 12.00},
      {3, 0.35, 50, 0.53},  // 0.525
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(GETAPOWERT(c.quantity, c.price, c.discount), c.expected)
        << c.quantity << " x " << c.price << " - " << c.discount << "%";
  }
}

// The discount is subtracted as a percent even when it is negative: 10 less -5 % is 10.50.
TEST(ApoWert, NegativeDiscountRaisesTheValue) { EXPECT_DOUBLE_EQ(GETAPOWERT(1, 10, -5), 10.50); }

// The arguments are mode, VAT, quantity, price and discount. A gross value is divided by 1 +
// VAT/100 and rounded: 12.00 / 1.2 = 10.00, 0.03 / 1.2 = 0.025 → 0.03, and -1 × 5.50 / 1.1 =
// -5.00.
TEST(UmsNto, GrossPositionsAreBroughtToNetOneByOne) {
  EXPECT_DOUBLE_EQ(GETUMSNTO("B", 20, 1, 12.00, 0), 10.00);
  EXPECT_DOUBLE_EQ(GETUMSNTO("N", 20, 1, 12.00, 0), 12.00);
  EXPECT_DOUBLE_EQ(GETUMSNTO(" ", 20, 1, 12.00, 0), 10.00);  // anything but "N" is gross
  EXPECT_DOUBLE_EQ(GETUMSNTO("B", 20, 1, 0.03, 0), 0.03);    // 0.025 -> 0.03
  EXPECT_DOUBLE_EQ(GETUMSNTO("B", 10, -1, 5.50, 0), -5.00);
}

// A price is converted only when the article's mode and the order's differ, and it is rounded to
// cents: 0.05 × 1.1 = 0.055 → 0.06. An article mode that is blank or "X" gives no price.
TEST(ArticlePrice, ConvertsBetweenNetAndGrossOrLeavesThePriceAlone) {
  EXPECT_EQ(articlePriceForOrder(10.00, 'N', 'B', 20), 12.00);
  EXPECT_EQ(articlePriceForOrder(12.00, 'B', 'N', 20), 10.00);
  EXPECT_EQ(articlePriceForOrder(10.00, 'B', 'B', 20), 10.00);
  EXPECT_EQ(articlePriceForOrder(10.00, 'N', 'N', 20), 10.00);
  EXPECT_EQ(articlePriceForOrder(0.05, 'N', 'B', 10), 0.06);  // 0.055
  EXPECT_EQ(articlePriceForOrder(1.00, 'B', 'N', 13), 0.88);  // 0.884955...
  EXPECT_FALSE(articlePriceForOrder(10.00, ' ', 'N', 20).has_value());
  EXPECT_FALSE(articlePriceForOrder(10.00, 'X', 'B', 20).has_value());
}

// The first argument is used unless it is 0; then the second one is.
TEST(ArticlePrice, OrderDiscountWinsUnlessZero) {
  EXPECT_EQ(discountForNewPosition(5, 10), 5);
  EXPECT_EQ(discountForNewPosition(0, 10), 10);
}

struct TotalsCase {
  const char* mode;
  double vat;
  std::vector<PositionAmounts> positions;
  double net, vatAmount, gross;
};

// In "N" orders VAT is added to the sum: 15.55 × 0.2 = 3.11, for a gross of 18.66. In "B" orders
// the sum is the gross: the net is 15.55 / 1.2 = 12.958 → 12.96, and the VAT is the remaining
// 2.59. No positions give all zeros.
TEST(OrderTotals, NetAndGrossOrders) {
  const TotalsCase cases[] = {
      {"N", 20, {{1, 10.00, 0}, {1, 5.55, 0}}, 15.55, 3.11, 18.66},
      {"B", 20, {{1, 10.00, 0}, {1, 5.55, 0}}, 12.96, 2.59, 15.55},
      {"N", 0, {{2, 9.99, 0}}, 19.98, 0, 19.98},
      {"N", 20, {}, 0, 0, 0},
      {"N", 20, {{1, -10.00, 0}, {1, 5.55, 0}}, -4.45, -0.89, -5.34},  // -0.89: half away from zero
      {"B", 13, {{0.5, 2.01, 0}}, 0.89, 0.12, 1.01},
  };
  for (const auto& c : cases) {
    const OrderTotals t = orderTotals(c.positions, c.mode, c.vat);
    EXPECT_DOUBLE_EQ(t.net, c.net) << c.mode;
    EXPECT_DOUBLE_EQ(t.vat, c.vatAmount) << c.mode;
    EXPECT_DOUBLE_EQ(t.gross, c.gross) << c.mode;
  }
}

TEST(OrderTotals, SumOfShownPositionValues) {
  // Each position is rounded before it is summed: three positions of 0.125 show 0.13 each.
  const std::vector<PositionAmounts> p = {{0.5, 0.25, 0}, {0.5, 0.25, 0}, {0.5, 0.25, 0}};
  const OrderTotals t = orderTotals(p, "N", 20);
  // Both totals use the rounded values, so the net is 3 × 0.13 = 0.39, not 0.375 rounded to 0.38.
  EXPECT_DOUBLE_EQ(t.positionsSum, 0.39);
  EXPECT_DOUBLE_EQ(t.net, 3 * GETAPOWERT(0.5, 0.25, 0));
}

// customerGross takes the position sum in cents. In "N" it adds VAT (20.00 → 24.00), while in "B"
// the sum already is the gross. The loop requires it to match orderTotalsFromSum's gross in both
// modes.
TEST(OrderTotals, CustomerGrossEqualsTheGrossTotal) {
  EXPECT_DOUBLE_EQ(customerGross(toCents(20.00), "N", 20), 24.00);
  EXPECT_DOUBLE_EQ(customerGross(toCents(12.00), "B", 20), 12.00);
  for (const char* mode : {"N", "B"}) {
    const int64_t s = toCents(15.55);
    EXPECT_DOUBLE_EQ(customerGross(s, mode, 20), orderTotalsFromSum(s, mode, 20).gross) << mode;
  }
}

// The quotient is rounded half away from zero whatever the signs, so 15 / -10 = -1.5 gives -2.
// round2 brings 1.005 to 1.01 although the double nearest 1.005 lies just below it.
TEST(Money, RoundDivHalvesAwayFromZero) {
  EXPECT_EQ(roundDiv(5, 10), 1);
  EXPECT_EQ(roundDiv(-5, 10), -1);
  EXPECT_EQ(roundDiv(4, 10), 0);
  EXPECT_EQ(roundDiv(-4, 10), 0);
  EXPECT_EQ(roundDiv(15, -10), -2);
  EXPECT_DOUBLE_EQ(round2(1.005), 1.01);
  EXPECT_DOUBLE_EQ(round2(-1.005), -1.01);
  EXPECT_DOUBLE_EQ(round2(26.973), 26.97);
}

TEST(InputFields, OrderNumberAndDateFitTheFieldsTheyAskFor) {
  struct Case {
    const InputField& field;
    const char* table;
    char type;
    int length;
    const char* picture;
  };
  const Case cases[] = {
      {AUFTRAG_FIELD(), "AKO", 'N', 8, "99999999"},
      {DATUM_FIELD(), "UMS", 'D', 8, ""},
  };
  // For each field, the type, width and decimals must equal those of the field with the same name
  // in the table it is paired with.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field.name);
    EXPECT_EQ(c.field.type, c.type);
    EXPECT_EQ(c.field.length, c.length);
    EXPECT_EQ(c.field.decimals, 0);
    EXPECT_EQ(c.field.picture, c.picture);
    EXPECT_EQ(c.field.label, c.field.name);
    // The value typed into the input field must fit the field it is compared with.
    bool found = false;
    for (const dbf::FieldDef& f : data::tableDef(c.table).fields) {
      if (f.name != c.field.name) continue;
      found = true;
      EXPECT_EQ(f.type, c.field.type);
      EXPECT_EQ(f.width, c.field.length);
      EXPECT_EQ(f.decimals, c.field.decimals);
    }
    // found makes a field missing from the table definition fail the test instead of passing with
    // nothing compared.
    EXPECT_TRUE(found);
  }
}

// Blanks around the digits are allowed, and empty or blank text reads as 0. Nine digits, letters,
// a sign or a blank between digits give nullopt, as the picture 99999999 allows only eight digits.
TEST(InputFields, ReadsAnOrderNumberAsItsPictureAllows) {
  const std::pair<const char*, std::optional<uint32_t>> cases[] = {
      {"12345678", 12345678u},
      {"  42 ", 42u},
      {"", 0u},
      {"        ", 0u},
      {"123456789", std::nullopt},
      {"12a", std::nullopt},
      {"-5", std::nullopt},
      {"1 2", std::nullopt},
      {"99999999", 99999999u},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(readAuftrag(text), expected) << '"' << text << '"';
}

}  // namespace
}  // namespace zentor::logic
