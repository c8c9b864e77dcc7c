// corvane limits: every bound that input alone could otherwise push past what
// a machine holds or a caller waits for, defined once. The options structs
// take their defaults from here, and the README lists them.
//
//   auto job = corvane::parse_jcl(text, {.max_library_lookups = corvane::DEFAULT_MAX_LIBRARY_LOOKUPS / 10});
//   auto exploded = corvane::explode_job(*job, {.max_statements = 50'000});
//
// A DEFAULT_ bound is where an option of that name starts; a MAX_ bound holds
// whatever the caller asks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvane {

// ---- Reading one text ---------------------------------------------------------

/// IF statements nest at most this deep; z/OS itself allows 15 levels.
inline constexpr int MAX_IF_NESTING = 100;

/// Most levels of parentheses and NOT that a condition text may nest.
inline constexpr int MAX_CONDITION_DEPTH = 100;

/// Through substitution a SET value grows to at most this many bytes, or its
/// length as written when that is more. z/OS itself allows 255; the bound stops
/// values that refer to one another several times from doubling at every SET.
inline constexpr std::size_t MAX_SET_VALUE_LENGTH = 1024;

// ---- Libraries: what one call (a parse, an explosion) may read ---------------

/// INCLUDE nesting levels expanded unless the caller asks for fewer or more.
inline constexpr int DEFAULT_INCLUDE_DEPTH = 8;

/// INCLUDE nesting deeper than this is never expanded, whatever the caller asks
/// (z/OS allows 15 levels).
inline constexpr int MAX_INCLUDE_DEPTH = 15;

/// INCLUDE members spliced into the texts of one call, in all.
inline constexpr std::size_t DEFAULT_MAX_INCLUDE_SPLICES = 10'000;

/// Bytes of INCLUDE member text spliced into the texts of one call, in all;
/// also the longest member a member loader reads for a caller that sets no cap.
inline constexpr std::size_t DEFAULT_MAX_INCLUDED_BYTES = std::size_t{64} << 20;

/// The longest procedure member read from a library.
inline constexpr std::size_t DEFAULT_MAX_PROCEDURE_BYTES = std::size_t{64} << 20;

/// Bytes of procedure members one call reads, in all: one member may be
/// reached under many names, or many members from many steps.
inline constexpr std::size_t DEFAULT_MAX_PROCEDURE_TOTAL_BYTES = std::size_t{64} << 20;

/// How many procedure texts may be parsed one inside another (a procedure
/// member whose parse loads another procedure member, and so on). The z/OS
/// limit of procedure nesting.
inline constexpr int MAX_PROCEDURE_LOAD_DEPTH = 15;

/// Library lookups one call may make: a lookup is one library (or the base
/// directory) searched for one INCLUDE member or procedure name. A name looked
/// up again within the call costs nothing. A real job makes a few thousand.
inline constexpr std::size_t DEFAULT_MAX_LIBRARY_LOOKUPS = 100'000;

// ---- Explosion ---------------------------------------------------------------

/// Deepest nesting of procedure calls explode_job expands by default.
inline constexpr int DEFAULT_EXPLOSION_DEPTH = 10;

/// Steps one explosion may make, those that nested calls replace included,
/// unless the caller's `max_steps` is higher. z/OS runs at most 255 steps in a
/// job, so only a runaway expansion reaches it.
inline constexpr int EXPLOSION_SAFETY_STEP_LIMIT = 100000;

/// Levels of procedure calls and IF blocks, counted together, that explosion
/// enters; deeper input is refused instead of exhausting the stack.
inline constexpr int MAX_EXPLOSION_NESTING = 1000;

/// Statements (steps and DD statements) the procedure calls of one explosion
/// may copy, in all. z/OS allows 255 steps of at most 3,273 DDs each, and
/// real jobs hold a few thousand statements.
inline constexpr std::size_t DEFAULT_MAX_EXPLODED_STATEMENTS = 1'000'000;

/// Bytes of values a substitution budget allows before any text is substituted.
inline constexpr std::size_t SUBSTITUTION_BUDGET_FLOOR = std::size_t{1} << 20;
/// Bytes of values a substitution budget allows for each byte of a text that
/// holds a reference.
inline constexpr std::size_t SUBSTITUTION_BUDGET_FACTOR = 16;

// ---- Return-code feasibility --------------------------------------------------

/// Combinations of what a condition observes tried for one IF block by default.
inline constexpr std::uint64_t DEFAULT_MAX_COMBINATIONS = 100'000'000;

/// The work allowance of one compute_feasible_paths call by default.
inline constexpr std::uint64_t DEFAULT_MAX_JOB_WORK = 500'000'000;

}  // namespace corvane
