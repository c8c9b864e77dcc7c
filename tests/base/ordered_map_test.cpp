#include "corvane/base/ordered_map.hpp"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace corvane {
namespace {

// A key changed through iteration would no longer match the index, and a later
// set() would store the old name a second time: keys are handed out const,
// values stay writable through a mutable map only.
template <typename M>
concept KeyWritableThroughIteration = requires(M& m) { m.begin()->first = std::string(); };
template <typename M>
concept KeyWritableThroughDereference = requires(M& m) { (*m.begin()).first = std::string(); };
template <typename M>
concept ValueWritableThroughIteration = requires(M& m) { m.begin()->second = 1; };

static_assert(!KeyWritableThroughIteration<OrderedMap<int>>);
static_assert(!KeyWritableThroughDereference<OrderedMap<int>>);
static_assert(!KeyWritableThroughIteration<const OrderedMap<int>>);
static_assert(ValueWritableThroughIteration<OrderedMap<int>>);
static_assert(!ValueWritableThroughIteration<const OrderedMap<int>>);
static_assert(std::is_same_v<decltype(std::declval<OrderedMap<int>&>().front().first), const std::string&>);
static_assert(std::is_convertible_v<OrderedMap<int>::iterator, OrderedMap<int>::const_iterator>);

// Small maps are searched linearly, large ones through the index: both stay
// consistent when values are rewritten while iterating.
TEST(OrderedMap, ValuesRewrittenThroughIterationStayFindable) {
  for (const int size : {3, 40}) {
    OrderedMap<int> m;
    for (int i = 0; i < size; ++i) m.set("K" + std::to_string(i), i);
    for (auto&& [key, value] : m) value *= 10;
    for (auto [key, value] : m) value += 1;  // the pair holds references: this writes too
    for (int i = 0; i < size; ++i) {
      SCOPED_TRACE("size " + std::to_string(size) + ", K" + std::to_string(i));
      ASSERT_NE(m.find("K" + std::to_string(i)), nullptr);
      EXPECT_EQ(*m.find("K" + std::to_string(i)), i * 10 + 1);
    }
    EXPECT_FALSE(m.set("K1", 7));  // an existing key: replaced in place, not stored twice
    EXPECT_EQ(m.size(), static_cast<std::size_t>(size));
    EXPECT_EQ(m.front().first, "K0");
    EXPECT_EQ(m.back().first, "K" + std::to_string(size - 1));
  }
}

TEST(OrderedMap, IteratesInInsertionOrderBothWays) {
  const OrderedMap<int> m{{"B", 1}, {"A", 2}, {"B", 3}};
  std::vector<std::pair<std::string, int>> forward;
  for (const auto& [key, value] : m) forward.emplace_back(key, value);
  EXPECT_EQ(forward, (std::vector<std::pair<std::string, int>>{{"B", 3}, {"A", 2}}));
  auto it = m.end();
  --it;
  EXPECT_EQ(it->first, "A");
  EXPECT_EQ((--it)->second, 3);
  EXPECT_TRUE(it == m.begin());
}

// Keys that every job repeats (DSN, DISP, _pos0 ...) are shared by all maps,
// other keys are each map's own: a map may hold both, be copied, moved,
// compared and cut, at every size, and behave as if every key were its own.
TEST(OrderedMap, SharedAndOwnKeysBehaveAlike) {
  const std::vector<std::string> keys = {"DSN", "MYSYMBOL", "DISP", "_pos0", "A.VERY.LONG.QUALIFIED.KEY", "_pos99",
                                         "DSNX", "dsn", "SPACE", "DS", "DCB", ""};
  for (const std::size_t extra : {std::size_t{0}, std::size_t{30}}) {
    SCOPED_TRACE("extra keys " + std::to_string(extra));
    OrderedMap<std::string> m;
    for (const auto& k : keys) EXPECT_TRUE(m.set(k, "v" + k));
    for (std::size_t i = 0; i < extra; ++i) m.set("X" + std::to_string(i), "x");
    for (const auto& k : keys) EXPECT_FALSE(m.set(k, "w" + k)) << k;  // replaced in place
    ASSERT_EQ(m.size(), keys.size() + extra);
    for (const auto& k : keys) {
      ASSERT_NE(m.find(k), nullptr) << k;
      EXPECT_EQ(*m.find(k), "w" + k);
    }
    EXPECT_EQ(m.find("DIS"), nullptr);
    EXPECT_EQ(m.find("DISPX"), nullptr);

    OrderedMap<std::string> copy = m;
    EXPECT_TRUE(copy == m);
    copy.set("MYSYMBOL", "changed");
    EXPECT_FALSE(copy == m);
    OrderedMap<std::string> same;  // the same entries, written in another way
    for (auto [key, value] : m) same.set(std::string(key), std::string(value));
    EXPECT_TRUE(same == m);

    OrderedMap<std::string> moved = std::move(copy);
    EXPECT_EQ(*moved.find("MYSYMBOL"), "changed");
    EXPECT_TRUE(moved.erase("DSN"));
    EXPECT_TRUE(moved.erase("MYSYMBOL"));
    EXPECT_EQ(moved.pop("A.VERY.LONG.QUALIFIED.KEY").get() != nullptr, true);
    EXPECT_EQ(moved.find("DSN"), nullptr);
    EXPECT_EQ(moved.front().first, "DISP");
    EXPECT_EQ(*moved.find("_pos99"), "w_pos99");
    copy = moved;  // assigned back after the move
    EXPECT_TRUE(copy == moved);
    moved.clear();
    EXPECT_TRUE(moved.empty());
    EXPECT_EQ(*copy.find("dsn"), "wdsn");
  }
}

}  // namespace
}  // namespace corvane
