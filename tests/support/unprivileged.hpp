// Test helper: runs a check where file permissions hold. An ordinary user runs
// it in place; the superuser, who reads any file, runs it in a child process
// as user "nobody" (a death-test fork), so that unreadable-file paths are
// exercised in either case.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

namespace corvane::testing {

/// Expects `check()` to return true with file permissions enforced.
template <typename Check>
void expect_with_permissions_enforced(Check check) {
  if (::geteuid() != 0) {
    EXPECT_TRUE(check());
    return;
  }
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        constexpr uid_t kNobody = 65534;
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) std::_Exit(2);
        std::_Exit(check() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace corvane::testing
