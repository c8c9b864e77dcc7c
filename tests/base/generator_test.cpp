/*
 * Checks that a generator's body advances only when its iterator is pulled, through early exit,
 * exhaustion and a throw.
 */
#include "corvane/base/generator.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace corvane {
namespace {

// The suspended coroutine holds steps_run by reference, so the caller's counter must outlive the
// generator.
Generator<int> counted(int n, int& steps_run) {
  for (int i = 1; i <= n; ++i) {
    ++steps_run;
    co_yield i;
  }
}

TEST(Generator, RunsOnlyAsFarAsPulled) {
  int steps_run = 0;
  auto gen = counted(5, steps_run);
  EXPECT_EQ(steps_run, 0);  // nothing runs before the first pull
  std::vector<int> taken;
  for (int v : gen) {
    taken.push_back(v);
    // Leaving before the increment keeps the body at its second co_yield, so steps_run stays 2.
    if (taken.size() == 2) break;
  }
  EXPECT_EQ(taken, (std::vector<int>{1, 2}));
  EXPECT_EQ(steps_run, 2);
}

TEST(Generator, EmptyAndComplete) {
  int steps_run = 0;
  std::vector<int> all;
  for (int v : counted(3, steps_run)) all.push_back(v);
  EXPECT_EQ(all, (std::vector<int>{1, 2, 3}));
  auto none = counted(0, steps_run);
  EXPECT_EQ(none.begin(), none.end());
}

Generator<int> throws_after_one() {
  co_yield 1;
  throw std::runtime_error("boom");
}

TEST(Generator, ExceptionReachesThePullThatHitIt) {
  auto gen = throws_after_one();
  auto it = gen.begin();
  EXPECT_EQ(*it, 1);
  // The increment resumes the body after its co_yield, straight into the throw.
  EXPECT_THROW(++it, std::runtime_error);
}

}  // namespace
}  // namespace corvane
