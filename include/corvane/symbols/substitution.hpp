// corvane symbols: the substitution of &NAME references through a SymbolScope,
// shared by job assembly (SET symbols) and procedure explosion.
//
//   corvane::SymbolScope scope;
//   scope.set_symbols.set("HLQ", std::string("PROD"));
//   scope.exec_overrides.set("UNITS", std::vector<std::string>{"SYSDA", "2"});
//   scope.system_provider = corvane::get_default_provider();
//
//   corvane::substitute_symbols("&HLQ..LOAD(&MEM)", scope);            // "PROD.LOAD()"
//   corvane::substitute_symbols("UNIT=&UNITS", scope);                 // "UNIT=(SYSDA,2)"
//   corvane::substitute_symbols("&&TEMP", scope, {.collapse_double_amp = false});  // "&&TEMP"
//
//   std::vector<std::string> warnings;
//   corvane::substitute_dd_statement(*dd, scope, {.warnings = &warnings});
//   // "Line 12: DD SYSUT1: unresolved symbol &MEM in 'LIB(&MEM)' resolved to empty string"
//
//   corvane::SubstitutionBudget budget;   // one per job: bounds what values add
//   corvane::substitute_symbols(text, scope, {.budget = &budget});
//   if (budget.exhausted()) report(budget.limit());
//
// A reference is "&" followed by upper-case letters, digits, "@", "#" or "$",
// optionally closed by one period that disappears with it. "&&" is never a
// reference. Replacement texts are never scanned again.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/base/limits.hpp"
#include "corvane/model/model.hpp"
#include "corvane/base/ordered_map.hpp"
#include "corvane/symbols/system_symbols.hpp"

namespace corvane {

/// Where symbol values come from, asked in this order: EXEC overrides,
/// procedure defaults, SET symbols, the system provider. Keys are symbol names
/// without "&"; lookups upper-case the name asked for and compare keys exactly,
/// so a key holding a lower-case letter is never found.
struct SymbolScope {
  OrderedMap<std::string> set_symbols;                    ///< the job's SET symbols
  ParamDict proc_params;                                  ///< the procedure's defaults
  ParamDict exec_overrides;                               ///< parameters of the calling EXEC
  std::shared_ptr<SystemSymbolProvider> system_provider;  ///< asked last; may be null

  /// The value of `symbol_name` from the first source that holds it, or
  /// nothing. A list value is given as its JCL text, "(SYSDA,2)"; the empty
  /// text is a value. Throws UndefinedSymbolError (carrying `symbol_name` as
  /// passed) when `strict` is true and no source holds the name.
  std::optional<std::string> resolve(std::string_view symbol_name, bool strict = false) const;

  friend bool operator==(const SymbolScope&, const SymbolScope&) = default;
};

/// A bound on the bytes that substituted values add up to over many
/// substitutions, such as all those of one job: a reference to a long value,
/// written many times, would otherwise multiply the size of its text. The
/// bound is `floor` bytes plus `factor` bytes for each byte of every text
/// substituted through the budget that holds a reference. Once a value does
/// not fit, that reference and every later one stay as written.
class SubstitutionBudget {
 public:
  explicit SubstitutionBudget(std::size_t floor = SUBSTITUTION_BUDGET_FLOOR,
                              std::size_t factor = SUBSTITUTION_BUDGET_FACTOR) noexcept
      : limit_(floor), factor_(factor) {}

  /// Raises the bound by the allowance of a text of `text_bytes` bytes.
  void grant_for(std::size_t text_bytes) noexcept;
  /// Counts `bytes` of a value against the bound; false, and exhausted from
  /// then on, when they do not fit.
  bool take(std::size_t bytes) noexcept;
  /// The bound reached so far, in bytes.
  std::size_t limit() const noexcept { return limit_; }
  /// The bytes counted against the bound so far.
  std::size_t used() const noexcept { return used_; }
  /// True once a value did not fit.
  bool exhausted() const noexcept { return exhausted_; }

 private:
  std::size_t limit_;
  std::size_t factor_;
  std::size_t used_ = 0;
  bool exhausted_ = false;
};

/// Controls shared by the substitution functions.
struct SubstitutionOptions {
  /// Throw UndefinedSymbolError at the first undefined reference.
  bool strict = false;
  /// Leave an undefined reference as written, its period included; wins over `strict`.
  bool allow_undefined = false;
  /// When not null, receives one message per undefined reference that was blanked.
  std::vector<std::string>* warnings = nullptr;
  /// Write "&&" as "&" (explosion) or keep it (the SET-symbol pass of job assembly).
  bool collapse_double_amp = true;
  /// When not null, bounds the bytes that values add; a reference whose value
  /// does not fit stays as written, even under `strict`.
  SubstitutionBudget* budget = nullptr;
};

/// Most messages one text adds for undefined references; the rest are counted
/// in one closing message.
inline constexpr std::size_t MAX_UNRESOLVED_SYMBOL_WARNINGS = 20;

/// `text` with every reference replaced by its value, in one left-to-right
/// pass. An undefined reference is left as written under `allow_undefined`,
/// throws UndefinedSymbolError (with the name and `text`) under `strict`, and
/// otherwise becomes the empty text, adding "unresolved symbol &NAME in 'TEXT'
/// resolved to empty string" to `warnings` (TEXT: `text` as messages quote
/// it, at most 200 characters and "..."); past MAX_UNRESOLVED_SYMBOL_WARNINGS
/// of them, one message "K more unresolved symbol(s) in 'TEXT' resolved to
/// empty string" stands for the rest.
std::string substitute_symbols(std::string_view text, const SymbolScope& scope,
                               const SubstitutionOptions& options = {});

/// A new dictionary, same keys in the same order, with every text and every
/// list item substituted; other values are copied as they are. Throws
/// UndefinedSymbolError as substitute_symbols does; `parameters` is never changed.
ParamDict substitute_parameters_dict(const ParamDict& parameters, const SymbolScope& scope,
                                     const SubstitutionOptions& options = {});

/// substitute_parameters_dict done on `parameters` itself: only the values
/// that hold "&" are rewritten, and a throw leaves the dictionary as it was.
void substitute_parameters_in_place(ParamDict& parameters, const SymbolScope& scope,
                                    const SubstitutionOptions& options = {});

/// Substitutes the dataset name, the disposition and the parameters of `dd` in
/// place, and drops a member part left empty ("LIB()" becomes "LIB"). The
/// dataset name and the DSN and DSNAME parameters keep "&&" whatever
/// `collapse_double_amp` says, so that a temporary dataset stays one; a name
/// "&NAME" or "&NAME(MEMBER)" whose NAME has no value names a temporary
/// dataset too, and keeps that reference as written. A positional operand
/// whose references give whole operands ("SPACE=(TRK,1)") becomes those
/// operands in its place, a DSN or DISP among them the DD's when it has none. Messages
/// of the dataset name and disposition go to `warnings` prefixed with
/// "Line N: DD NAME: " (or "DD (unnamed)"); undefined references in the
/// parameters are blanked without a message. Throws UndefinedSymbolError as
/// substitute_symbols does; fields already done by then keep their new value.
void substitute_dd_statement(DDStatement& dd, const SymbolScope& scope, const SubstitutionOptions& options = {});

}  // namespace corvane
