// The allowance and warnings one call of the library shares with its reads.
#include "sources/library_call.hpp"

#include <algorithm>
#include <utility>

namespace corvane::detail {

void LibraryCall::warn(std::string warning) {
  if (std::find(warnings.begin(), warnings.end(), warning) == warnings.end()) warnings.push_back(std::move(warning));
}

namespace {
thread_local LibraryCall* active_call = nullptr;
}  // namespace

LibraryCallScope::LibraryCallScope(LibraryCall& own) noexcept : outermost_(active_call == nullptr) {
  if (outermost_) active_call = &own;
}

LibraryCallScope::~LibraryCallScope() {
  if (outermost_) active_call = nullptr;
}

LibraryCall& LibraryCallScope::call() const noexcept { return *active_call; }

LibraryCall* active_library_call() noexcept { return active_call; }

}  // namespace corvane::detail
