// orderRecnos: the record numbers of the current order taken from the index keys alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "dbf/session.h"
#include "dbf/table.h"
#include "testkit/scratch_dir.h"

namespace zentor::dbf {
namespace {

TEST(OrderRecnos, FollowsTagScopeAndNaturalOrderWithoutMoving) {
  testkit::ScratchDir dir;
  Session s;
  const std::string path = dir.file("ORD.DBF");
  ASSERT_TRUE(Table::create(s, path, {{"NAME", 'C', 8}}).ok());
  auto r = Table::open(s, path, {.shared = false});
  ASSERT_TRUE(r.ok());
  Table& t = **r;
  for (const char* name : {"DORA", "ANNA", "CARL", "BERT"}) {
    ASSERT_TRUE(t.append().ok());
    ASSERT_TRUE(t.put("NAME", Value(name)).ok());
    ASSERT_TRUE(t.commit().ok());
  }
  ASSERT_TRUE(t.go(3).ok());
  ASSERT_TRUE(t.deleteRecord().ok());  // listed all the same: no record is read
  ASSERT_TRUE(t.commit().ok());
  ASSERT_TRUE(t.createTag("NAME", "NAME").ok());
  ASSERT_TRUE(t.go(4).ok());

  std::vector<uint32_t> out;
  ASSERT_TRUE(t.orderRecnos(&out).ok());
  EXPECT_EQ(out, (std::vector<uint32_t>{2, 4, 3, 1}));
  ASSERT_TRUE(t.setScope("B", "C").ok());
  ASSERT_TRUE(t.orderRecnos(&out).ok());
  EXPECT_EQ(out, (std::vector<uint32_t>{4, 3}));
  ASSERT_TRUE(t.selectTag("").ok());
  ASSERT_TRUE(t.orderRecnos(&out).ok());
  EXPECT_EQ(out, (std::vector<uint32_t>{1, 2, 3, 4}));
  EXPECT_EQ(t.recno(), 4u);
  ASSERT_TRUE(t.close().ok());
  EXPECT_FALSE(t.orderRecnos(&out).ok());
  EXPECT_TRUE(out.empty());
}

// A scope is taken from its first key on, over an index of many pages: its entries, in key order,
// whether it lies at the start, in the middle, at the end or beyond the last key.
TEST(OrderRecnos, ScopesAnywhereInALargeIndex) {
  testkit::ScratchDir dir;
  Session s;
  const std::string path = dir.file("BIG.DBF");
  ASSERT_TRUE(Table::create(s, path, {{"NR", 'N', 6}, {"SORT", 'N', 4}}).ok());
  auto r = Table::open(s, path, {.shared = false});
  ASSERT_TRUE(r.ok());
  Table& t = **r;
  // Orders 1..3000 with (nr % 7) positions each, appended out of order.
  std::vector<std::pair<int, int>> keys;
  for (int n = 3000; n >= 1; --n) {
    for (int p = 1; p <= n % 7; ++p) {
      ASSERT_TRUE(t.append().ok());
      ASSERT_TRUE(t.put("NR", Value(n)).ok());
      ASSERT_TRUE(t.put("SORT", Value(p * 10)).ok());
      keys.push_back({n, p * 10});
    }
  }
  ASSERT_TRUE(t.commit().ok());
  ASSERT_TRUE(t.createTag("NR", "str(NR,6)+str(SORT,4)").ok());
  auto expected = [&](int from, int to) {
    std::vector<std::pair<std::pair<int, int>, uint32_t>> in;
    for (size_t i = 0; i < keys.size(); ++i) {
      if (keys[i].first >= from && keys[i].first <= to) in.push_back({keys[i], static_cast<uint32_t>(i + 1)});
    }
    std::sort(in.begin(), in.end());
    std::vector<uint32_t> recnos;
    for (const auto& e : in) recnos.push_back(e.second);
    return recnos;
  };
  auto key = [](int n) {
    std::string k = std::to_string(n);
    return std::string(6 - k.size(), ' ') + k;
  };
  const std::pair<int, int> scopes[] = {{1, 1},       {6, 6},       {7, 7},       {1500, 1500}, {1499, 1503},
                                        {2999, 3000}, {3000, 3000}, {3001, 3005}, {2990, 9999}};
  for (auto [from, to] : scopes) {
    SCOPED_TRACE(std::to_string(from) + ".." + std::to_string(to));
    ASSERT_TRUE(t.setScope(key(from), key(to)).ok());
    std::vector<uint32_t> out;
    ASSERT_TRUE(t.orderRecnos(&out).ok());
    EXPECT_EQ(out, expected(from, to));
  }
}

}  // namespace
}  // namespace zentor::dbf
