// The statement factories of the job builder, taking their objects from the
// parse's arena (base/object_arena.hpp).
#pragma once

#include <memory>

#include "base/object_arena.hpp"
#include "corvane/model/model.hpp"

namespace corvane::detail {

/// A new, value-initialised model object from `arena`.
template <typename T>
std::shared_ptr<T> make_in(ObjectArena& arena) {
  return std::allocate_shared<T>(ArenaAllocator<T>(arena));
}

/// What _create_dd_from_statement gives, from `arena`.
std::shared_ptr<DDStatement> create_dd_from_statement(Statement& stmt, ObjectArena& arena);

/// What _create_step_from_statement gives, from `arena`.
std::shared_ptr<Step> create_step_from_statement(Statement& stmt, ObjectArena& arena);

}  // namespace corvane::detail
