// The arena of a parse's model objects: what it hands out stays valid while
// anything allocated from it lives, whatever the order and the thread of the
// releases; the sanitizer builds report a block freed too early or never.
#include "base/object_arena.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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

}  // namespace
}  // namespace corvane::detail
