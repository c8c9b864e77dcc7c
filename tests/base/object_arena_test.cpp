// The arena of a parse's model objects: what it hands out stays valid while
// anything allocated from it lives, whatever the order and the thread of the
// releases; the sanitizer builds report a block freed too early or never.
#include "base/object_arena.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "corvane/base/ordered_map.hpp"

namespace corvane::detail {
namespace {

TEST(ObjectArena, StorageOfEverySizeHoldsUntilItIsGivenBack) {
  // Sizes below, at and above the rounding, filling several blocks, and
  // larger than a block.
  for (const std::size_t bytes : {std::size_t{1}, std::size_t{24}, std::size_t{320}, std::size_t{5000},
                                  std::size_t{20000}, std::size_t{70000}}) {
    SCOPED_TRACE(bytes);
    auto* owner = new ArenaOwner;
    ObjectArena& arena = owner->get();
    std::vector<unsigned char*> pieces;
    for (int i = 0; i < 40; ++i) {
      auto* p = static_cast<unsigned char*>(arena.allocate(bytes, alignof(std::max_align_t)));
      ASSERT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignof(std::max_align_t), 0u);
      std::memset(p, i, bytes);
      pieces.push_back(p);
    }
    delete owner;  // the pieces keep the arena
    for (std::size_t i = 0; i < pieces.size(); i += 2) arena.deallocate(pieces[i], bytes);
    for (std::size_t i = 1; i < pieces.size(); i += 2) {
      EXPECT_EQ(static_cast<std::size_t>(pieces[i][0]), i);
      EXPECT_EQ(static_cast<std::size_t>(pieces[i][bytes - 1]), i);
      arena.deallocate(pieces[i], bytes);
    }
  }
}

TEST(ObjectArena, SharedObjectsOutliveTheOwnerOnOtherThreads) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 500;
  std::vector<std::shared_ptr<std::string>> objects;
  std::weak_ptr<std::string> watcher;
  {
    const ArenaOwner owner;
    for (int i = 0; i < kThreads * kPerThread; ++i) {
      objects.push_back(std::allocate_shared<std::string>(ArenaAllocator<std::string>(owner.get()),
                                                          "an object that outlives its arena's owner " +
                                                              std::to_string(i)));
    }
    watcher = objects.back();
  }
  std::vector<std::thread> threads;
  std::vector<int> wrong(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = t * kPerThread; i < (t + 1) * kPerThread; ++i) {
        std::shared_ptr<std::string> mine = std::move(objects[static_cast<std::size_t>(i)]);
        wrong[static_cast<std::size_t>(t)] += *mine != "an object that outlives its arena's owner " + std::to_string(i);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(kThreads, 0));
  // A weak reference keeps the control block, and with it the arena, to the end.
  EXPECT_TRUE(watcher.expired());
}

// Small arenas made and let go again and again on a thread reuse the blocks
// of those released before them: three arenas alive at once, of differing
// hints and sizes, released in a changing order, must never be handed the
// same storage, on each of several threads.
TEST(ObjectArena, SmallArenasReuseBlocksWithoutSharingThem) {
  constexpr int kRounds = 300;
  const auto run = [](int seed) {
    int wrong = 0;
    for (int round = 0; round < kRounds; ++round) {
      struct Live {
        ArenaOwner* owner;
        std::vector<unsigned char*> pieces;
        std::size_t piece;
      };
      std::vector<Live> live;
      const std::size_t hints[] = {0, 3000, 20000};
      for (int a = 0; a < 3; ++a) {
        const std::size_t piece = 40 + static_cast<std::size_t>((round * 7 + a * 13 + seed) % 200);
        Live l{new ArenaOwner(hints[a]), {}, piece};
        const int count = 10 + (round + a) % 90;
        for (int i = 0; i < count; ++i) {
          l.pieces.push_back(static_cast<unsigned char*>(l.owner->get().allocate(piece, 8)));
          std::memset(l.pieces.back(), a + 1, piece);
        }
        live.push_back(std::move(l));
      }
      for (std::size_t a = 0; a < live.size(); ++a) {
        for (unsigned char* p : live[a].pieces) {
          wrong += p[0] != a + 1 || p[live[a].piece - 1] != a + 1;
        }
      }
      // Released in an order that changes from round to round.
      for (int k = 0; k < 3; ++k) {
        Live& l = live[static_cast<std::size_t>((round + k * (1 + round % 2)) % 3)];
        for (unsigned char* p : l.pieces) l.owner->get().deallocate(p, l.piece);
        delete l.owner;
        l.pieces.clear();
        l.owner = nullptr;
      }
    }
    return wrong;
  };
  std::vector<int> wrong(3, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) threads.emplace_back([&, t] { wrong[static_cast<std::size_t>(t)] = run(t); });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(3, 0));
}

TEST(ObjectArena, LargeArenasLeaveTheirStorageForTheNextWithinABound) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  // Under AddressSanitizer a region comes from malloc and is kept whole or not at all.
#ifdef CORVANE_ARENA_ASAN
  constexpr std::size_t kPartOfTooLarge = 0;
#else
  constexpr std::size_t kPartOfTooLarge = ObjectArena::kMaxKeptBytes;
#endif
  struct Case {
    const char* name;
    std::size_t expected;  // the creator's hint
    std::size_t filled;    // what is taken from the arena
    std::size_t kept;      // what is kept once it is released
  };
  const Case cases[] = {
      {"small, no hint", 0, 200 << 10, 0},
      {"small, a small hint", 64 << 10, 200 << 10, 0},
      {"grown past the small blocks without a hint", 0, 3 * kMiB, 6 * kMiB},  // 2 MiB, then 4
      {"hinted, one region", 3 * kMiB, 2 * kMiB, 4 * kMiB},
      {"hinted too low", 2 * kMiB, 7 * kMiB, 8 * kMiB},
      {"larger than the bound", 40 * kMiB, 36 * kMiB, kPartOfTooLarge},
  };
  constexpr std::size_t kPiece = 1000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ObjectArena::release_kept();
    auto* owner = new ArenaOwner(c.expected);
    std::vector<char*> pieces;
    for (std::size_t taken = 0; taken < c.filled; taken += kPiece) {
      pieces.push_back(static_cast<char*>(owner->get().allocate(kPiece, 8)));
      std::memset(pieces.back(), static_cast<int>(pieces.size() % 251), kPiece);
    }
    bool intact = true;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      intact = intact && pieces[i][0] == static_cast<char>((i + 1) % 251) &&
               pieces[i][kPiece - 1] == static_cast<char>((i + 1) % 251);
    }
    EXPECT_TRUE(intact);
    ObjectArena& arena = owner->get();
    delete owner;
    std::thread([&] {
      for (char* piece : pieces) arena.deallocate(piece, kPiece);
    }).join();
    EXPECT_EQ(ObjectArena::kept_bytes(), c.kept);
    if (c.kept == 0) continue;
    // The next large arena takes its first storage from what was kept.
    const ArenaOwner next(c.kept);
    char* first = static_cast<char*>(next.get().allocate(kPiece, 8));
    EXPECT_LT(ObjectArena::kept_bytes(), c.kept);
    EXPECT_TRUE(std::any_of(pieces.begin(), pieces.end(), [&](char* p) { return p == first; }));
    next.get().deallocate(first, kPiece);
  }
  ObjectArena::release_kept();
  EXPECT_EQ(ObjectArena::kept_bytes(), 0u);
}

// Dictionaries filled while a scope names an arena take their entries from
// it (a parse's do), and must then behave as any other: outlive the arena's
// owner and the scope, and be read, grown past their storage, cut, copied and
// destroyed on other threads. Scopes nest, and a copy made in a scope of
// another arena is that arena's; a scope naming no arena gives the heap's.
// The sanitizer builds report storage given back too early or twice.
TEST(ObjectArena, DictionariesFilledInAScopeOutliveIt) {
  const auto fill = [](OrderedMap<std::string>& map, const std::string& tag, int count) {
    for (int i = 0; i < count; ++i) {
      // Shared keys (DSN, _pos0), learned ones and long ones of the map's own.
      const std::string key = i == 0 ? "DSN" : i == 1 ? "_pos0" : "A.KEY.LONGER.THAN.ANY.SHARED.ONE." + std::to_string(i);
      map.set(key, tag + " value " + std::to_string(i) + " long enough not to fit in a short string");
    }
  };
  const auto check = [](const OrderedMap<std::string>& map, const std::string& tag, int count) {
    int wrong = static_cast<int>(map.size()) != count;
    int i = 0;
    for (const auto& [key, value] : map) {
      wrong += value != tag + " value " + std::to_string(i) + " long enough not to fit in a short string";
      wrong += map.find(key) != &value;
      ++i;
    }
    return wrong;
  };
  struct Filled {
    int count;
    OrderedMap<std::string> map;
  };
  std::vector<Filled> maps;
  {
    auto* outer = new ArenaOwner;
    const MapArenaScope outer_scope(&outer->get());
    for (const int count : {1, 3, 16, 17, 40}) {
      maps.push_back({count, {}});
      fill(maps.back().map, "outer", count);
    }
    {
      const ArenaOwner inner;
      const MapArenaScope inner_scope(&inner.get());
      maps.push_back({40, maps.back().map});  // a copy: the inner arena's
      maps.push_back({5, {}});
      fill(maps.back().map, "outer", 5);
    }
    {
      const MapArenaScope heap(nullptr);  // the heap's, within the outer scope
      maps.push_back({4, {}});
      fill(maps.back().map, "outer", 4);
    }
    maps.push_back({2, {}});  // the outer arena's again
    fill(maps.back().map, "outer", 2);
    delete outer;  // the scope still names it: storage taken stays until given back
  }
  std::vector<std::thread> threads;
  std::vector<int> wrong(maps.size(), 0);
  for (std::size_t t = 0; t < maps.size(); ++t) {
    threads.emplace_back([&, t] {
      Filled& mine = maps[t];
      wrong[t] += check(mine.map, "outer", mine.count);
      OrderedMap<std::string> copy = mine.map;  // on the heap: no scope on this thread
      OrderedMap<std::string> moved = std::move(mine.map);
      mine.map = OrderedMap<std::string>();
      wrong[t] += check(moved, "outer", mine.count);
      moved.erase("DSN");
      fill(moved, "outer", mine.count + 30);  // grown past its storage, re-stored in place
      moved.erase("_pos0");
      wrong[t] += moved.find("DSN")->empty() || moved.contains("_pos0") || moved.size() != std::size_t(mine.count + 29);
      wrong[t] += check(copy, "outer", mine.count);
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(maps.size(), 0));
}

}  // namespace
}  // namespace corvane::detail
