// Fuzz target: one merged statement line into a Statement.
#include "corvane/reading/statement_parser.hpp"

#include "corvane/base/errors.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line = corvane::fuzzing::as_text(data, size);
  try {
    const auto statement = corvane::parse_statement(line, 7);
    if (statement) FUZZ_CHECK(statement->line_number == 7);
  } catch (const corvane::JCLSyntaxError& e) {
    FUZZ_CHECK(e.line_number() == 7);
  }
  // The operand field alone, as the job builder and the SET pass see it.
  std::vector<std::string> warnings;
  try {
    (void)corvane::_parse_parameters(line, 3, &warnings);
  } catch (const corvane::JCLSyntaxError& e) {
    FUZZ_CHECK(e.column_number().has_value());
  }
  (void)corvane::_parse_list_parameter(line);
  (void)corvane::_find_keyword_eq(line);
  return 0;
}
