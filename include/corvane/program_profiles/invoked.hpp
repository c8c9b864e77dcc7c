// corvane invoked programs: the application programs and SQL that TSO and DSN control text runs.
//
//   // //SYSTSIN DD *
//   //   DSN SYSTEM(DB2P)
//   //   RUN PROGRAM(PAYROLL) PLAN(PAYPLAN)
//   //   CALL 'PROD.LOADLIB(PAYRPT)'
//   const std::string control = corvane::collect_control_text(*step);
//   auto [programs, notes] = corvane::invoked_and_sql_notes(control);
//   // programs: {PAYROLL, "RUN PROGRAM"}, {PAYRPT, "CALL"}
//   // notes:    "RUN PROGRAM(PAYROLL)", "CALL(PAYRPT)"
//
// A driver step (IKJEFT01, the DSN processor) names the program it really runs
// only in its control statements; an analysis that reads EXEC PGM= alone sees
// the driver. The scan is lexical: RUN PROGRAM(...) and CALL operands anywhere
// in the text, and SQL as the first word of a line.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/model/model.hpp"

namespace corvane {

/// One program named inside control text.
struct InvokedProgram {
  std::string name;  ///< the program or load-module name, upper-case
  std::string via;   ///< where it was found: "RUN PROGRAM" or "CALL"

  friend bool operator==(const InvokedProgram&, const InvokedProgram&) = default;
};

/// The programs that `text` runs: every RUN PROGRAM(name) first, then every
/// CALL whose operand names a load module, in text order within each kind.
/// A name found twice (compared upper-cased) is listed once, with the `via`
/// of its first find. Empty for an empty text. `text` is read as UTF-8, as a
/// parse holds it; a stray byte is read as it is.
[[nodiscard]]
std::vector<InvokedProgram> extract_invoked_programs(std::string_view text);

/// The in-stream data of the step's SYSTSIN and then SYSIN DD, joined by one
/// "\n"; a DD without in-stream data adds nothing, and "" when neither has any.
std::string collect_control_text(const Step& step);

/// The programs of a control text and the notes that describe them.
struct InvokedNotes {
  std::vector<InvokedProgram> programs;  ///< as extract_invoked_programs gives them
  /// "RUN PROGRAM(NAME)" or "CALL(NAME)" per program, then, when a line of the
  /// text begins with SQL, one "embedded SQL: " line of its sorted categories.
  std::vector<std::string> notes;

  friend bool operator==(const InvokedNotes&, const InvokedNotes&) = default;
};

/// The invoked programs of `combined` and the notes on them and on its SQL.
InvokedNotes invoked_and_sql_notes(std::string_view combined);

}  // namespace corvane

template <>
struct std::hash<corvane::InvokedProgram> {
  std::size_t operator()(const corvane::InvokedProgram& p) const noexcept {
    const std::size_t h = std::hash<std::string>{}(p.name);
    return h ^ (std::hash<std::string>{}(p.via) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
  }
};
