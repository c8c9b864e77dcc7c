// IF conditions: parse throughput over conditions of growing length, and evaluation.
#include <benchmark/benchmark.h>

#include <string>

#include "corvane/model/condition_parser.hpp"

namespace {

// A condition of `terms` comparisons mixing the forms real jobs use.
std::string make_condition(int terms) {
  static const char* const forms[] = {
      "STEP{}.RC LE 4", "¬STEP{}.ABEND", "(STEP{}.RUN = TRUE | STEP{}.PSTEP.RC >= 8)", "NOT STEP{}.RC GT 12",
  };
  std::string text;
  // With 3 terms the text is "STEP0.RC LE 4 & ¬STEP1.ABEND & (STEP2.RUN = TRUE | STEP2.PSTEP.RC >=
  // 8)"; the fourth term is joined by OR, because 3 % 3 is 0.
  for (int i = 0; i < terms; ++i) {
    if (i > 0) text += (i % 3 == 0) ? " OR " : " & ";
    std::string term = forms[i % 4];
    const std::string n = std::to_string(i);
    // One form holds two placeholders, hence the loop. Searching on from the replaced spot is
    // enough, as only digits were put there.
    for (std::size_t at = term.find("{}"); at != std::string::npos; at = term.find("{}", at)) {
      term.replace(at, 2, n);
    }
    text += term;
  }
  return text;
}

void BM_ParseCondition(benchmark::State& state) {
  const std::string text = make_condition(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto tree = corvane::parse_condition(text);
    benchmark::DoNotOptimize(tree);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseCondition)->RangeMultiplier(8)->Range(1, 1 << 15);

void BM_EvaluateCondition(benchmark::State& state) {
  const int terms = static_cast<int>(state.range(0));
  const std::string text = make_condition(terms);
  const auto tree = corvane::parse_condition(text);
  corvane::StepResults results;
  // Only even-numbered steps get a result: with 4 terms STEP0 and STEP2 return 4, while STEP1 and
  // STEP3 have none. Parsing and this setup stay outside the loop, which times evaluation alone.
  for (int i = 0; i < terms; i += 2) results.set("STEP" + std::to_string(i), corvane::StepResult{.return_code = 4});
  for (auto _ : state) benchmark::DoNotOptimize(tree->evaluate(results));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_EvaluateCondition)->RangeMultiplier(8)->Range(1, 1 << 12);

}  // namespace
