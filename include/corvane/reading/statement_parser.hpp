// corvane statement parser: one merged JCL statement line -> Statement.
//
//   std::vector<std::string> warnings;
//   auto st = corvane::parse_statement("//STEP1 EXEC PGM=IEFBR14,PARM='A,B'", 12);
//   // st->type == "EXEC", st->name == "STEP1",
//   // st->parameters: PGM -> "IEFBR14", PARM -> "A,B"
//   auto none = corvane::parse_statement("//* a comment");          // nothing
//
// Continuation records must be merged first (continuation_handler.hpp). The
// statement-plugin registry (plugins.hpp) is asked about every line before
// these rules run.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "corvane/model/model.hpp"
// The operand scanner and the text pre-scans came with this header before
// they had their own, and callers still reach them through it.
#include "corvane/reading/operand_scanner.hpp"
#include "corvane/reading/text_prescans.hpp"

namespace corvane {

/// The 20 operation words a statement may carry (JOB, EXEC, DD, ... ENDCNTL), upper-case.
const std::unordered_set<std::string>& statement_types();

/// True when `upper_word` (already upper-cased) is one of the 20 operation words.
bool is_statement_type(std::string_view upper_word) noexcept;

/// The statement of one merged line, or nothing for a blank line, a comment,
/// a "/*" delimiter or a line whose blank name field is followed by no
/// operation word. A word in column 3 is the name when an operation word
/// follows it, even one spelled like an operation (//OUTPUT DD SYSOUT=*); an
/// operation word there with no operation after it is the operation of an
/// unnamed statement (//PEND, //EXEC PGM=X). Operands in parentheses or
/// apostrophes are positional. A line a registered plugin claims gets that
/// plugin's result. Messages quote at most 200 characters of the offending
/// text, with characters that are not printable escaped.
/// Throws JCLSyntaxError when the trimmed line starts with neither "//" nor
/// "/*", and passes on the JCLSyntaxError of unbalanced operands, whose
/// column is the column in `line` of the offending character.
[[nodiscard]]
std::optional<Statement> parse_statement(std::string_view line, int line_number = 0);

}  // namespace corvane
