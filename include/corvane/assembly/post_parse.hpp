// corvane post-parse passes: whole-job work after the statements are assembled.
//
//   corvane::_resolve_output_refs(*job);   // DD OUTPUT=*.name -> OutputStatement
//   corvane::resolve_set_symbols(*job);    // SET symbols into DDs and EXEC parameters
//
// parse_jcl runs them; they change the job in place.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/model/model.hpp"
#include "corvane/symbols/system_symbols.hpp"

namespace corvane {

/// The OUTPUT statement names that an OUTPUT operand refers to in its "*."
/// forms, upper-cased and in order ("*.STEP.NAME" gives NAME). `value` may be
/// null (no operand).
std::vector<std::string> _extract_output_ref_names(const ParamValue* value);

/// Links each DD of each executed step to the OUTPUT statements its OUTPUT
/// operand names; records the names that match none in
/// `job.unresolved_output_refs`.
void _resolve_output_refs(Job& job);

/// The SET values resolved against each other, forward references included,
/// as the job resolves them: up to ten rounds, a name the table does not hold
/// asked of `system_provider` (when not null), "&&" kept, and references that
/// do not resolve left as written. A value that would grow past
/// MAX_SET_VALUE_LENGTH (or its length as written) keeps its references, and
/// "SET symbol NAME left unresolved: its value would grow past N bytes" is
/// added to `warnings` (when not null).
OrderedMap<std::string> resolve_set_values(const OrderedMap<std::string>& set_statements,
                                           std::shared_ptr<SystemSymbolProvider> system_provider = nullptr,
                                           std::vector<std::string>* warnings = nullptr);

/// Resolves the SET symbols against each other (forward references included)
/// and substitutes the fully resolved ones into the job's DD statements and the
/// parameters of every executed step. "&&" is never collapsed, and references
/// to anything else (system symbols, procedure parameters, SET symbols that do
/// not resolve) stay as written for procedure expansion to resolve. A SET value
/// that would grow past MAX_SET_VALUE_LENGTH (or its length as written) keeps
/// its references, and "SET symbol NAME left unresolved: its value would grow
/// past N bytes" is added to `job.warnings`. The values substituted into the
/// job add up to at most 1 MiB plus 16 times the size of the texts that hold
/// references; past that, references stay as written and "SET symbols
/// substituted up to N bytes of values; the references after that stay as
/// written" is added.
void resolve_set_symbols(Job& job);

/// The SET symbols in force at a statement of `job` that `sets_in_force` of
/// its `set_assignments` precede (Step::sets_in_force, DDStatement::sets_in_force),
/// in the job of the stream `stream_job` (Step::stream_job; when not given,
/// the job of the first assignment, which is right for a Job that holds one
/// job, as parse_jobs gives them): each name that job sets before the
/// statement has the value of its last SET before it; a name it sets only
/// later has its last value there (a use before any SET of the name reads
/// the job's last value); the SETs of other jobs count for nothing. Values as
/// `set_assignments` holds them; a job without assignments gives its
/// `set_statements`.
OrderedMap<std::string> set_values_in_force(const Job& job, std::size_t sets_in_force,
                                            std::optional<std::size_t> stream_job = std::nullopt);

/// Strict-mode check for a job without steps: throws JCLStructureError when
/// `content` holds a DD statement.
void enforce_strict_dd_structure(std::string_view content);

}  // namespace corvane
