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
};

/// Most messages one text adds for undefined references; the rest are counted
/// in one closing message.
inline constexpr std::size_t MAX_UNRESOLVED_SYMBOL_WARNINGS = 20;

/// `text` with every reference replaced by its value, in one left-to-right
/// pass. An undefined reference is left as written under `allow_undefined`,
/// throws UndefinedSymbolError (with the name and `text`) under `strict`, and
/// otherwise becomes the empty text, adding "unresolved symbol &NAME in 'TEXT'
/// resolved to empty string" to `warnings` (TEXT: `text` as messages quote
/// it, at most 200 characters); past MAX_UNRESOLVED_SYMBOL_WARNINGS of them,
/// one message "K more unresolved symbol(s) in 'TEXT' resolved to empty
/// string" stands for the rest.
std::string substitute_symbols(std::string_view text, const SymbolScope& scope,
                               const SubstitutionOptions& options = {});

/// A new dictionary, same keys in the same order, with every text and every
/// list item substituted; other values are copied as they are. Throws
/// UndefinedSymbolError as substitute_symbols does; `parameters` is never changed.
ParamDict substitute_parameters_dict(const ParamDict& parameters, const SymbolScope& scope,
                                     const SubstitutionOptions& options = {});

/// Substitutes the dataset name, the disposition and the parameters of `dd` in
/// place, and drops a member part left empty ("LIB()" becomes "LIB"). Messages
/// of the dataset name and disposition go to `warnings` prefixed with
/// "Line N: DD NAME: " (or "DD (unnamed)"); undefined references in the
/// parameters are blanked without a message. Throws UndefinedSymbolError as
/// substitute_symbols does; fields already done by then keep their new value.
void substitute_dd_statement(DDStatement& dd, const SymbolScope& scope, const SubstitutionOptions& options = {});

}  // namespace corvane
