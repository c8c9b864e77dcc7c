// Test helper: sets or unsets an environment variable for one scope and puts
// back what was there before (including "not set").
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace corvane::testing {

class ScopedEnv {
 public:
  /// Sets `name` to `value`, or unsets it when `value` is nothing.
  ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) previous_ = old;
    apply(value);
  }
  ~ScopedEnv() { apply(previous_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void apply(const std::optional<std::string>& value) const {
    if (value) {
      ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }

  std::string name_;
  std::optional<std::string> previous_;
};

}  // namespace corvane::testing
