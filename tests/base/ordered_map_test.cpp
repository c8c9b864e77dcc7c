#include "corvane/base/ordered_map.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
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

    OrderedMap<std::string> moved;
    for (int i = 0; i < 20; ++i) moved.set("GONE" + std::to_string(i), "x");
    moved = std::move(copy);  // assigned over a large map of its own
    copy.set("REUSED", "after the move");  // a moved-from map is empty and usable
    EXPECT_EQ(copy.size(), 1U);
    EXPECT_EQ(copy.find("MYSYMBOL"), nullptr);
    EXPECT_EQ(copy.find("GONE1"), nullptr);
    EXPECT_EQ(*copy.find("REUSED"), "after the move");
    EXPECT_EQ(moved.find("GONE1"), nullptr);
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

// Stores, erasures (front, middle, last), pops and copies in a random order,
// on maps that grow past the size where the index starts and shrink below it
// again, checked after every step against a plain list of pairs: order, size,
// every key findable, and no key found that was erased. A copy taken halfway
// must go its own way.
TEST(OrderedMap, RandomEditsMatchAPlainList) {
  struct Case {
    const char* name;
    int keys;      // distinct keys drawn from
    int steps;
    int erase_in;  // one step in erase_in erases
  };
  const Case cases[] = {
      {"around the index threshold", 24, 3000, 3},
      {"mostly growing", 600, 4000, 5},
      {"many erasures", 200, 4000, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint32_t seed = 12345;
    const auto next = [&seed](int n) {
      seed = seed * 1103515245U + 12345U;
      return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(n));
    };
    // Long and short keys, some shared by every map (DSN, _pos3), others not.
    const auto key_of = [](int k) {
      if (k % 7 == 0) return std::string(k % 2 == 0 ? "DSN" : "_pos3") + std::to_string(k);
      if (k % 5 == 0) return "A.RATHER.LONG.KEY.NUMBER." + std::to_string(k);
      return "K" + std::to_string(k);
    };
    OrderedMap<int> map;
    std::vector<std::pair<std::string, int>> plain;
    std::optional<OrderedMap<int>> copy;
    std::vector<std::pair<std::string, int>> plain_copy;
    const auto check = [](const OrderedMap<int>& m, const std::vector<std::pair<std::string, int>>& p, int keys,
                          const auto& key_name) {
      ASSERT_EQ(m.size(), p.size());
      std::size_t i = 0;
      for (const auto& [key, value] : m) {
        ASSERT_EQ(key, p[i].first) << "at " << i;
        ASSERT_EQ(value, p[i].second) << key;
        ++i;
      }
      for (int k = 0; k < keys; ++k) {
        const std::string key = key_name(k);
        const auto it = std::find_if(p.begin(), p.end(), [&](const auto& e) { return e.first == key; });
        const int* found = m.find(key);
        if (it == p.end()) {
          ASSERT_EQ(found, nullptr) << key;
        } else {
          ASSERT_NE(found, nullptr) << key;
          ASSERT_EQ(*found, it->second) << key;
        }
      }
    };
    for (int step = 0; step < c.steps; ++step) {
      const std::string key = key_of(next(c.keys));
      const auto it = std::find_if(plain.begin(), plain.end(), [&](const auto& e) { return e.first == key; });
      if (next(c.erase_in) == 0) {
        const bool popped = next(2) == 0;
        const bool present = popped ? map.pop(key) != nullptr : map.erase(key);
        ASSERT_EQ(present, it != plain.end()) << key;
        if (it != plain.end()) plain.erase(it);
      } else {
        ASSERT_EQ(map.set(key, step), it == plain.end()) << key;
        if (it == plain.end()) plain.emplace_back(key, step);
        else it->second = step;
      }
      if (step == c.steps / 2) {
        copy = map;
        plain_copy = plain;
      }
      if (step % 97 == 0 || step + 1 == c.steps) {
        SCOPED_TRACE("step " + std::to_string(step));
        check(map, plain, c.keys, key_of);
        if (copy) check(*copy, plain_copy, c.keys, key_of);
      }
    }
    ASSERT_TRUE(copy.has_value());
    copy->clear();
    check(map, plain, c.keys, key_of);
  }
}

// Short keys outside the usual JCL names are learned as maps meet them, by
// all threads at once and up to a bound; past it a key is its map's own. None
// of it may show: every map keeps each key once, in place, findable.
TEST(OrderedMap, KeysLearnedByManyThreadsAndPastTheBound) {
  constexpr int kKeys = 3000;  // more than are ever learned
  std::vector<OrderedMap<int>> maps(4);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < maps.size(); ++t) {
    threads.emplace_back([&maps, t] {
      for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < kKeys; ++i) maps[t].set("LRN" + std::to_string(i), i + round);
      }
    });
  }
  for (auto& th : threads) th.join();
  for (const auto& m : maps) {
    ASSERT_EQ(m.size(), static_cast<std::size_t>(kKeys));
    for (int i = 0; i < kKeys; ++i) {
      const int* v = m.find("LRN" + std::to_string(i));
      ASSERT_NE(v, nullptr) << i;
      EXPECT_EQ(*v, i + 2);
    }
    EXPECT_TRUE(m == maps.front());
  }
  OrderedMap<int> small;  // linear search, keys learned or not
  for (const int i : {0, kKeys - 1, 1, kKeys - 2}) small.set("LRN" + std::to_string(i), i);
  for (const int i : {0, kKeys - 1, 1, kKeys - 2}) EXPECT_FALSE(small.set("LRN" + std::to_string(i), -i));
  ASSERT_EQ(small.size(), 4U);
  EXPECT_EQ(*small.find("LRN" + std::to_string(kKeys - 1)), -(kKeys - 1));
}

// A shared key is told apart by its bytes and its length alone: a key near
// a listed or a learned one (a byte changed anywhere, one more or one less, a
// NUL or a byte past ASCII in it) gets its own shared string or none, never
// another key's, and the same text always gets the same string.
TEST(CommonMapKey, SharesOnlyTheKeyAsked) {
  using namespace std::string_literals;
  const std::vector<std::string> bases = {
      "*",     "RD",     "DSN",       "DISP",         "SPACE",            "REGION", "DSNTYPE",  "DATACLAS",
      "PRTSQUEUE", "_statement_type", "_pos0", "_pos31", "QQ1234567", "QQ12345678AB", "QQ12345678ABCDEF",
      "dsn",   "DS\0"s,  "\0DSN"s,    "D\xC9SP"};
  std::vector<std::string> keys = bases;
  for (const auto& base : bases) {
    for (std::size_t i = 0; i < base.size(); ++i) {
      for (const char c : {'X', '\0', '\xC9', 'a'}) {
        std::string near = base;
        near[i] = c;
        keys.push_back(near);
      }
    }
    keys.push_back(base + "S");
    keys.push_back(base + "\0"s);
    keys.push_back(base.substr(0, base.size() - 1));
  }
  for (const auto& key : keys) {
    const std::string* common = detail::common_map_key(key);
    if (common == nullptr) continue;
    EXPECT_EQ(*common, key) << testing::PrintToString(key);
    EXPECT_EQ(detail::common_map_key(std::string(key)), common) << testing::PrintToString(key);
  }
  EXPECT_NE(detail::common_map_key("DSN"), nullptr);
  EXPECT_NE(detail::common_map_key("PRTSQUEUE"), nullptr);
  // A positional key is the one its text would get.
  for (const std::size_t i : {0, 1, 31, 32, 99, 100000}) {
    const std::string key = "_pos" + std::to_string(i);
    EXPECT_EQ(detail::common_positional_key(i), detail::common_map_key(key)) << key;
  }
  EXPECT_NE(detail::common_positional_key(31), nullptr);
}

}  // namespace
}  // namespace corvane
