#include "base/status.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace zentor::base {
namespace {

Result<std::unique_ptr<int>> made(bool ok) {
  if (!ok) return Status::NotFound("KND.DBF not found");
  return std::make_unique<int>(7);
}

TEST(Status, ResultCarriesItsValueOrTheReason) {
  auto good = made(true);
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(**good, 7);
  std::unique_ptr<int> taken = std::move(good).value();
  EXPECT_EQ(*taken, 7);

  const auto bad = made(false);
  ASSERT_FALSE(bad.ok());
  EXPECT_TRUE(bad.status().isNotFound());
  EXPECT_EQ(bad.status().toString(), "Not found: KND.DBF not found");
}

#ifndef NDEBUG
// Debug builds (the sanitizer run among them) stop at the read of a value that is not there,
// instead of handing out an empty pointer's target.
TEST(StatusDeathTest, ReadingTheValueOfAFailedResultStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto bad = made(false);
  EXPECT_DEATH((void)bad.value(), "value\\(\\) of a failed Result");
  EXPECT_DEATH((void)Result<int>(Status::OK()), "needs a failed status");
}
#endif

}  // namespace
}  // namespace zentor::base
