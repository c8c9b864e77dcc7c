// corvane procedure explosion: every EXEC PROC= call of a job replaced by the
// called procedure's steps, with symbols substituted, DD overrides applied and
// an audit trail.
//
//   auto job = corvane::parse_jcl(text);
//   auto exploded = corvane::explode_job(*job, {.max_steps = 255, .strict_symbols = true});
//   for (const auto& step : corvane::iter_execution_steps(exploded->steps)) {
//     // "STEP1.COMPILE" from "//STEP1 EXEC COBCL", with its own line in the procedure
//     std::cout << step->name << " from " << step->original_proc_call.value_or("") << "\n";
//   }
//   for (const auto& record : exploded->explosion_audit)      // with explosion/audit.hpp
//     std::cout << record->to_dict().dump() << "\n";   // {"step_name":"STEP1",...}
//   for (const auto& warning : exploded->warnings) std::cerr << warning << "\n";
//
// The input job and the procedures it calls are never changed: the exploded
// job holds copies. Substitution itself (SymbolScope, substitute_symbols ...)
// comes with this header; the audit records (ExplosionRecord, with their
// JSON form) come with corvane/explosion/audit.hpp, which brings the JSON library.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "corvane/base/limits.hpp"
#include "corvane/base/ordered_map.hpp"
#include "corvane/model/model.hpp"
#include "corvane/model/procedure_loader.hpp"
#include "corvane/symbols/substitution.hpp"
#include "corvane/symbols/system_symbols.hpp"

namespace corvane {

/// Cross-reference of one expansion: from the expanded steps back to the call
/// and to the procedure definition.
struct ProcExpansionInfo {
  std::string original_statement;         ///< "EXEC " and the procedure name as written
  std::string proc_definition;            ///< the name of the procedure expanded
  ParamDict resolved_parameters;          ///< the procedure's defaults with the call's parameters laid over
  std::vector<int> source_line_numbers;   ///< the calling statement's line
  std::vector<std::string> expanded_step_names;  ///< as ExplosionRecord::expanded_steps

  friend bool operator==(const ProcExpansionInfo&, const ProcExpansionInfo&) = default;
};

/// Options of explode_job.
struct ExplodeOptions {
  /// Where called procedures come from, used alone. Default: a new
  /// create_default_loader(job.procedures) for each call (inline procedures,
  /// JCLLIB libraries under the job's base, built-in templates), so that
  /// calls on one job from several threads share no lookup state.
  /// The default chain reads the libraries under the base the job was parsed
  /// with (`Job::_proc_base_path`), and the system libraries that parse
  /// searched; JCL_PROCLIB_PATH or the current directory only when that parse
  /// was given no base.
  std::shared_ptr<ProcedureLoader> proc_loader = nullptr;
  /// Deepest nesting of procedure calls expanded; a call among the job's own
  /// steps has depth 0.
  int max_depth = DEFAULT_EXPLOSION_DEPTH;
  /// Most steps the exploded job may hold, IF branches included; 0 or less
  /// sets no limit. EXPLOSION_SAFETY_STEP_LIMIT applies in any case.
  int max_steps = 0;
  /// Keep an ExplosionRecord per expansion in `explosion_audit`.
  bool audit = true;
  /// System symbols (&SYSUID ...). Default: get_default_provider().
  std::shared_ptr<SystemSymbolProvider> system_provider = nullptr;
  /// An undefined symbol throws UndefinedSymbolError instead of becoming the
  /// empty text with a warning. The EXEC parameters of a step that runs a
  /// program are always blanked with a warning.
  bool strict_symbols = false;
  /// The INCLUDE budget of the whole call, as parse_jcl's: every procedure text
  /// the explosion loads from a library, and its INCLUDE members, draw on what
  /// is left of it. Past either, the INCLUDE statements stay as written, with
  /// an "INCLUDE expansion stopped" warning on the exploded job.
  std::size_t max_include_splices = DEFAULT_MAX_INCLUDE_SPLICES;
  std::size_t max_included_bytes = DEFAULT_MAX_INCLUDED_BYTES;
  /// The longest procedure member read from the libraries, and the bytes of
  /// procedure members the call reads in all; a member past either is not
  /// read, with a warning on the exploded job naming it.
  std::size_t max_procedure_bytes = DEFAULT_MAX_PROCEDURE_BYTES;
  std::size_t max_procedure_total_bytes = DEFAULT_MAX_PROCEDURE_TOTAL_BYTES;
  /// Library lookups (one library searched for one procedure or INCLUDE
  /// member name) the call may make, the procedure texts it loads included;
  /// past it nothing more is looked up, with one warning on the exploded job.
  std::size_t max_library_lookups = DEFAULT_MAX_LIBRARY_LOOKUPS;
  /// When given, receives the number of library lookups the call made.
  std::size_t* library_lookups = nullptr;
  /// Statements (steps and DD statements) the procedure calls may copy into
  /// the exploded job, in all: a procedure of many DDs called many times over
  /// would otherwise fill the memory. Past it: JCLStructureError naming the call.
  std::size_t max_statements = DEFAULT_MAX_EXPLODED_STATEMENTS;
};

/// A new job in which every procedure call is replaced, recursively, by the
/// called procedure's steps, named "CALLER.PROCSTEP" (or "PROC.PROCSTEP" for an
/// unnamed caller), with symbols resolved in the order EXEC parameters,
/// procedure defaults, SET symbols, system symbols; "&&" becomes "&" except in
/// dataset names. Symbols in the EXEC parameters of a call are resolved in the
/// caller's scope; those on its override and added DDs as the procedure's own
/// statements (in a nested call, the enclosing procedure's values first). Every
/// other step and IF block is
/// copied with its symbols resolved. The new job shares the input's name,
/// parameters, procedures, SET table and other unchanged attributes, holds
/// copies of its lists of warnings, OUTPUT, JES and JOBLIB statements, gets
/// the substitution warnings appended to `warnings`, one ExplosionRecord per
/// expansion in `explosion_audit` (when auditing) and one ProcExpansionInfo per
/// named call in `explosion_map` (a later call of a name already there under
/// the name, "+" and its count: "S1+2"). The override DDs of a call are
/// applied as apply_dd_overrides and apply_unqualified_dd_overrides describe,
/// in the order they were written; an unqualified one joins the step named by
/// the latest two-part override before it, else the first step. An override
/// naming no step of the procedure is left out with a warning in `warnings`;
/// one out of the procedure's step order, or with three parts, is applied with
/// a warning, as z/OS rejects both. A three-part override applies to the
/// nested call after that call's own overrides.
/// The EXEC keywords of a call (all but PGM and PROC) change the steps of its
/// expansion, nested calls passing them on: "KEY.PSTEP=value" changes or adds
/// KEY on that step and "KEY.PSTEP=" removes it; "KEY=value" does so on every
/// step, but PARM and PARMDD go to the first step and are removed from the
/// others; coding PARM on a step removes its PARMDD and the other way round;
/// one naming a step wins over one naming none. A keyword naming no step is
/// left out with a warning; one naming none that the procedure defines as a
/// symbolic parameter is that symbol's value only. A procedure default whose
/// value names symbols is resolved in the call's scope first (one that names
/// itself, directly or through others, stays as written, with a warning); a
/// dataset name "&NAME" or "&NAME(MEMBER)" whose NAME has no value names a
/// temporary dataset and stays as written.
///
/// Throws ExplosionDepthError past `max_depth`, CircularProcedureError for a
/// procedure that calls itself, ProcedureNotFoundError (with the calling line)
/// for a procedure no loader finds (ProcedureUnreadableError, one of those,
/// when a library holds it but it could not be read; the exploded job would
/// carry a warning naming the member), UndefinedSymbolError under
/// `strict_symbols`, and JCLStructureError as soon as the job would hold more
/// than `max_steps` steps ("Procedure explosion produced more than N steps
/// (currently M). Use max_steps= to raise the limit or check for runaway PROC
/// expansion."), when the explosion makes more steps than
/// max(`max_steps`, EXPLOSION_SAFETY_STEP_LIMIT), or when it nests deeper than
/// MAX_EXPLOSION_NESTING. Errors of the loader and the provider pass through.
[[nodiscard]]
std::shared_ptr<Job> explode_job(const Job& job, const ExplodeOptions& options = {});

/// Options of expand_proc_invocation.
struct InvocationOptions {
  /// Prefix of the expanded step names; empty: the calling step's name, or
  /// "PROC" when it has none.
  std::string step_prefix{};
  /// Throw UndefinedSymbolError for an undefined symbol.
  bool strict = false;
  /// When not null, receives the substitution warnings.
  std::vector<std::string>* warnings = nullptr;
  /// When not null, bounds the bytes substituted values add (see SubstitutionBudget).
  SubstitutionBudget* budget = nullptr;
};

/// The steps and IF blocks of `procedure` as one call of it makes them, one
/// level deep: copies named with the prefix and a period before their own name
/// (the bare prefix for an unnamed step), marked `is_exploded`, with
/// `original_proc_call` set to the calling step's name, and their program,
/// parameters and DD statements substituted under a scope of `overrides` (the
/// call's EXEC parameters), the procedure's defaults, and the SET symbols and
/// provider of `scope`. A step that calls another procedure stays a call, its
/// override DDs substituted too. Throws UndefinedSymbolError under `strict`,
/// and JCLStructureError for IF blocks nested deeper than MAX_EXPLOSION_NESTING.
[[nodiscard]]
std::vector<StepItem> expand_proc_invocation(const Step& step, const Procedure& procedure,
                                             const ParamDict& overrides, const SymbolScope& scope,
                                             const InvocationOptions& options = {});

/// Applies the qualified override DDs of a call ("PSTEP.DD" or
/// "OUTER.INNER.DD", each with the unnamed DDs of its concatenation under
/// override_concatenation_key) to the steps of one expansion, IF branches
/// included, whose names are `step_name_prefix` + "." + PSTEP (names compared
/// exactly; the first such step in execution order). A two-part key changes
/// the step's first DD named DD as z/OS modifies a procedure DD: a coded
/// keyword replaces the DD's own or is added, one coded with nothing after "="
/// is removed (VOL and VOLUME are one keyword, as DSN and DSNAME are), DCB
/// changes only in the subparameters coded and keeps a model dataset or DD
/// only when the override codes one, coding where the data is (DSN, SYSOUT, *,
/// DATA, DUMMY, PATH, SUBSYS) removes the DD's own say on it, DUMMY keeps
/// nothing of the DD but its DCB, * and DATA keep only DCB, DLM and the record
/// attributes, SYSOUT removes DISP, UNIT, VOL and LABEL, EXPDT and RETPD
/// replace each other, and a DSN other than NULLFILE, a PATH other than
/// /dev/null, SYSOUT with a class, *, DATA or SUBSYS end its DUMMY; the dataset
/// name (and its written form), disposition, in-stream data and OUTPUT
/// references follow the operands that come out. The n-th DD of the
/// override's concatenation changes the n-th member of the DD's
/// concatenation in the same way (a DD without operands leaves it
/// as it is), and DDs beyond its members are added at the end of that
/// concatenation. Without a DD of that name the override and its
/// concatenation are added after the step's DDs, named DD. A three-part key
/// stores copies under "INNER.DD" (and its concatenation keys) in the
/// `dd_overrides` of the step OUTER, for its own expansion. Overrides apply in
/// the order of their lines. A key that names no step is not applied; one
/// whose step comes before the step of an earlier override, and a three-part
/// one, are applied; each with a warning naming it in `warnings` when that
/// is not null.
void apply_dd_overrides(std::vector<StepItem>& expanded_steps,
                        const OrderedMap<std::shared_ptr<DDStatement>>& dd_overrides,
                        std::string_view step_name_prefix, std::vector<std::string>* warnings = nullptr);

/// Applies the unqualified override DDs of a call to the first step, in
/// execution order, of one expansion: each named DD and the unnamed DDs that
/// follow it change the step's last DD of that name and its concatenation as
/// apply_dd_overrides describes, or are added after its DDs. (explode_job
/// sends an unqualified DD that follows a two-part override to that
/// override's step instead.)
void apply_unqualified_dd_overrides(std::vector<StepItem>& expanded_steps,
                                    const std::vector<std::shared_ptr<DDStatement>>& override_dds);

/// Throws CircularProcedureError (with `proc_name` and the chain followed by
/// it) when `proc_name`, compared upper-cased, is already in `call_chain`.
void detect_circular_refs(std::string_view proc_name, const std::vector<std::string>& call_chain);
/// The same test against `call_chain_upper`, the chain's names upper-cased.
void detect_circular_refs(std::string_view proc_name, const std::vector<std::string>& call_chain,
                          const std::unordered_set<std::string>& call_chain_upper);

}  // namespace corvane
