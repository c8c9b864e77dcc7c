// Fuzz target: IF conditions into trees, then printing, comparing and evaluating them.
#include "corvane/model/condition_parser.hpp"

#include "fuzz_support.hpp"

// Parses a condition twice, then prints the tree and evaluates it, first with no step results and
// then with two; text that gives no tree ends the run early.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = corvane::fuzzing::as_text(data, size);
  std::string error;
  const corvane::ConditionPtr tree = corvane::parse_condition(text, &error);
  if (!tree) return 0;
  FUZZ_CHECK(error.empty());
  // Parsing again without an error pointer must give an equal tree.
  FUZZ_CHECK(*tree == *corvane::parse_condition(text));
  (void)corvane::to_string(*tree);

  corvane::StepResults results;
  (void)tree->evaluate(results);
  results.set("STEP1", corvane::StepResult{.return_code = 4});
  results.set("STEP2", corvane::StepResult{.return_code = 0, .abended = true});
  (void)tree->evaluate(results);
  return 0;
}
