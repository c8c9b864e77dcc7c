// The statement factories of the job builder, taking their objects from the
// parse's arena (base/object_arena.hpp).
#pragma once

#include <memory>
#include <string_view>

#include "base/object_arena.hpp"
#include "corvane/assembly/jes_statements.hpp"
#include "corvane/model/model.hpp"

namespace corvane::detail {

/// A new, default-initialised model object from `arena`. Every member of the
/// model records has a default constructor or an initializer of its own
/// (`int line_number = 0`), so default initialisation gives what value
/// initialisation would, without first zeroing the whole object; a member
/// added without an initializer would be left indeterminate here.
template <typename T>
std::shared_ptr<T> make_in(ObjectArena& arena) {
  return std::allocate_shared_for_overwrite<T>(ArenaAllocator<T>(arena));
}

/// What _create_dd_from_statement gives, from `arena`.
std::shared_ptr<DDStatement> create_dd_from_statement(Statement& stmt, ObjectArena& arena);

/// What _create_step_from_statement gives, from `arena`.
std::shared_ptr<Step> create_step_from_statement(Statement& stmt, ObjectArena& arena);

/// What parse_jes_control gives, from `arena`.
std::shared_ptr<JESControlStatement> parse_jes_control(std::string_view command, std::string_view params,
                                                       int line_number, ObjectArena& arena);

/// What parse_jes3_route_xeq gives, from `arena`.
std::shared_ptr<JESControlStatement> parse_jes3_route_xeq(std::string_view comment_line, int line_number,
                                                          ObjectArena& arena);

/// What parse_jes3_dataset gives, from `arena`.
std::shared_ptr<Jes3DatasetStatement> parse_jes3_dataset(std::string_view comment_line, int line_number,
                                                         ObjectArena& arena);

}  // namespace corvane::detail
