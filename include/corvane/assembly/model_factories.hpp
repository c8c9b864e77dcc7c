// corvane statement factories: JOB, EXEC and DD statements into model records, and SET values.
//
//   corvane::OrderedMap<std::string> sets;
//   sets.set("HLQ", "CORP");
//   std::string v = corvane::_resolve_set_value("&HLQ..DATA", sets);   // "CORP.DATA"
//   bool open = corvane::_has_unresolved_symbol_ref("&&TEMP");           // false
//
//   if (corvane::_exec_has_program_spec(stmt.parameters)) {
//     auto step = corvane::_create_step_from_statement(stmt);           // consumes stmt.parameters
//   }
//
// These are the job builder's helpers, not public API: callers reach them
// through parse_jcl. They keep no state, log nothing and throw none of the
// package's errors. A symbol reference is "&&" or "&" followed by one or more
// of A-Z, 0-9, @, # and $, one "." after the name belonging to it; lower-case
// letters are no part of a name, and "&&" is never collapsed here.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "corvane/base/limits.hpp"
#include "corvane/model/model.hpp"
#include "corvane/base/ordered_map.hpp"

namespace corvane {

/// Returns `value` with each symbol reference whose name `known_symbols` holds
/// (upper-case name without "&") replaced by its value; "&&" pairs and
/// references to other names stay as written, a closing "." included.
/// Replacements are inserted verbatim and not scanned again.
std::string _resolve_set_value(std::string_view value, const OrderedMap<std::string>& known_symbols);

/// The length in bytes of what _resolve_set_value(value, known_symbols)
/// returns, found without building it.
std::size_t _resolved_set_value_length(std::string_view value, const OrderedMap<std::string>& known_symbols);

/// The value a SET statement gives its symbol where it stands: `value` with
/// _resolve_set_value's substitutions, or as written when they would make it
/// longer than MAX_SET_VALUE_LENGTH (or its own length, when that is more).
std::string _set_value_where_met(std::string value, const OrderedMap<std::string>& known_symbols);

/// A library name of JCLLIB ORDER with the symbols in force where the JCLLIB
/// statement stands: the SET symbols of `set_symbols` (values as the job
/// holds them), then the default system symbols (get_default_provider);
/// references to neither stay as written, and so does the name when its
/// values would make it longer than MAX_SET_VALUE_LENGTH.
std::string _resolve_library_name(std::string_view name, const OrderedMap<std::string>& set_symbols);

/// True when `value` holds a symbol reference other than an "&&" pair.
bool _has_unresolved_symbol_ref(std::string_view value) noexcept;

/// True when EXEC parameters name something to run: a "PGM" key (whatever its
/// value), a "PROC" key, or any positional operand. Ask this before
/// _create_step_from_statement, which takes that entry out.
bool _exec_has_program_spec(const ParamDict& parameters) noexcept;

/// The Job of a JOB statement: name and line copied, parameters a copy of the
/// statement's without the operand of position 0, whose text with every "(" and
/// ")" stripped from both ends is the accounting information. `stmt` is not changed.
std::shared_ptr<Job> _create_job_from_statement(const Statement& stmt);

/// Gives `job` what _create_job_from_statement gives a new Job (name, line,
/// parameters, accounting information) and leaves every other field of `job`
/// as it is, so that what was gathered before the JOB statement stays.
void _apply_job_statement(Job& job, const Statement& stmt);
/// The same, taking the statement's name and parameters rather than copying them.
void _apply_job_statement(Job& job, Statement&& stmt);

/// The Step of an EXEC statement. Takes out the one entry that names what runs
/// ("PGM", else "PROC", else the operand of position 0: a program when its text
/// holds "." or "/", else a procedure) and moves the rest of `stmt.parameters`
/// into the step: the statement is consumed and its parameters are left empty.
std::shared_ptr<Step> _create_step_from_statement(Statement& stmt);

/// The DDStatement of a DD statement, with the "DSN" value (else the value of
/// its long form "DSNAME") as dataset name and the "DISP" value as stored as
/// disposition. Moves `stmt.parameters`, unchanged,
/// into the DD: the statement is consumed and its parameters are left empty.
std::shared_ptr<DDStatement> _create_dd_from_statement(Statement& stmt);

}  // namespace corvane
