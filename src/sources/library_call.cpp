// The allowances and warnings one call of the library shares with its reads.
#include "sources/library_call.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "corvane/base/text.hpp"

namespace corvane::detail {

void LibraryCall::warn(std::string warning) {
  if (std::find(warnings.begin(), warnings.end(), warning) == warnings.end()) warnings.push_back(std::move(warning));
}

bool LibraryCall::charge_lookup(std::string_view name) {
  if (library_lookups < max_library_lookups) {
    ++library_lookups;
    return true;
  }
  // A refusal leaves the count alone: with a limit of 2, the third call is refused and
  // `library_lookups` stays 2. The flag is needed because `warn` drops only identical texts, and
  // this one names the refused lookup.
  if (!lookups_stopped) {
    lookups_stopped = true;
    warn(fmt::format("Library lookups stopped at {}: more than {} lookups (a library searched for one INCLUDE member "
                     "or procedure name) in one call; the names looked up from there on are not found",
                     text::repr(name), max_library_lookups));
  }
  return false;
}

namespace {
thread_local LibraryCall* active_call = nullptr;
}  // namespace

// `own` must outlive an outermost scope, which stores its address; a nested scope ignores its
// `own`, and `call()` gives the outer one.
LibraryCallScope::LibraryCallScope(LibraryCall& own) noexcept : outermost_(active_call == nullptr) {
  if (outermost_) active_call = &own;
}

LibraryCallScope::~LibraryCallScope() {
  // A nested scope must not clear the pointer, or the rest of the outer call would run without its
  // allowance.
  if (outermost_) active_call = nullptr;
}

LibraryCall& LibraryCallScope::call() const noexcept { return *active_call; }

LibraryCall* active_library_call() noexcept { return active_call; }

bool is_library_directory(const std::filesystem::path& directory) {
  const auto ask = [&] {
    std::error_code ec;
    return std::filesystem::is_directory(directory, ec) && !ec;
  };
  LibraryCall* call = active_call;
  if (!call) return ask();
  // Keyed by the path as spelled, so "lib" and "./lib" are asked separately; a negative answer,
  // errors included, is kept too.
  const auto [it, inserted] = call->directories.try_emplace(directory.string(), false);
  if (inserted) it->second = ask();
  return it->second;
}

}  // namespace corvane::detail
