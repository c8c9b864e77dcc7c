// Fuzz target: symbol substitution through a scope.
//
// Input: a first line of space-separated NAME=VALUE definitions (spread over
// the EXEC overrides, the procedure defaults and the SET symbols; a value in
// parentheses is a list), then the text to substitute.
#include "corvane/symbols/substitution.hpp"

#include "corvane/base/errors.hpp"
#include "corvane/base/text.hpp"
#include "corvane/reading/statement_parser.hpp"
#include "fuzz_support.hpp"

namespace {

corvane::SymbolScope scope_of(std::string_view definitions) {
  corvane::SymbolScope scope;
  std::size_t index = 0;
  for (const std::string_view word : corvane::text::split_ws(definitions)) {
    const std::size_t eq = word.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string name(word.substr(0, eq));
    const std::string_view value = word.substr(eq + 1);
    switch (index++ % 3) {
      case 0:
        if (value.size() >= 2 && value.front() == '(' && value.back() == ')') {
          scope.exec_overrides.set(name, corvane::_parse_list_parameter(value.substr(1, value.size() - 2)));
        } else {
          scope.exec_overrides.set(name, std::string(value));
        }
        break;
      case 1: scope.proc_params.set(name, std::string(value)); break;
      default: scope.set_symbols.set(name, std::string(value)); break;
    }
  }
  return scope;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = corvane::fuzzing::as_text(data, size);
  const std::size_t lf = input.find('\n');
  const std::string_view definitions = lf == std::string_view::npos ? std::string_view() : input.substr(0, lf);
  const std::string_view text = lf == std::string_view::npos ? input : input.substr(lf + 1);
  const corvane::SymbolScope scope = scope_of(definitions);

  std::vector<std::string> warnings;
  const std::string blanked = corvane::substitute_symbols(text, scope, {.warnings = &warnings});
  try {
    FUZZ_CHECK(corvane::substitute_symbols(text, scope, {.strict = true}) == blanked);
  } catch (const corvane::UndefinedSymbolError&) {
    FUZZ_CHECK(!warnings.empty());
  }
  (void)corvane::substitute_symbols(text, scope, {.allow_undefined = true, .collapse_double_amp = false});
  // Nothing to resolve and nothing to blank or collapse: the text comes back as it was.
  FUZZ_CHECK(corvane::substitute_symbols(text, corvane::SymbolScope{},
                                         {.allow_undefined = true, .collapse_double_amp = false}) == text);

  corvane::DDStatement dd;
  dd.dataset_name = std::string(text);
  dd.disposition = std::string(text);
  try {
    dd.parameters = corvane::_parse_parameters(text);
  } catch (const corvane::JCLSyntaxError&) {
  }
  warnings.clear();
  corvane::substitute_dd_statement(dd, scope, {.warnings = &warnings});
  return 0;
}
