// Return-code feasibility: the most expensive block there is, and a job of
// many IF blocks of the kinds real jobs hold.
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <variant>

#include <fmt/format.h>

#include "corvane/analysis/rc_analysis.hpp"
#include "corvane/frontend/parser.hpp"
#include "corvane/model/condition_parser.hpp"
#include "jcl_generator.hpp"

namespace {

// A job of eight steps and one IF block whose condition is `condition`,
// set on the parsed block: as JCL it would span many continuation records.
std::shared_ptr<corvane::Job> job_with_condition(const std::string& condition) {
  std::string jcl = "//WORST JOB\n";
  for (int i = 1; i <= 8; ++i) jcl += fmt::format("//S{} EXEC PGM=P\n", i);
  jcl += "//  IF S1.RC = 0 THEN\n//T1 EXEC PGM=T\n//  ELSE\n//E1 EXEC PGM=E\n//  ENDIF\n";
  auto job = corvane::parse_jcl(jcl);
  const auto& block = std::get<std::shared_ptr<corvane::ConditionalBlock>>(job->steps.back());
  block->condition = condition;
  block->condition_ast = corvane::parse_condition(condition);
  return job;
}

// The worst case the step window allows: the condition reads every return
// code class (0, 4, 8, 12, 16) and both abend flags of eight steps and is
// always true, so the second answer never shows and trying every combination
// means all 5^8 x 2^8 = 100,000,000 of them.
//
// `separable`: each step's part is always true on its own, which the analysis
// sees without enumerating. `entangled`: each part also reads the next step's
// abend flag, so no part is known before its steps are chosen and the whole
// space is enumerated.
void BM_FeasibilityWorstCaseBlock(benchmark::State& state, bool entangled) {
  std::string condition;
  for (int i = 1; i <= 8; ++i) {
    condition += fmt::format(
        "{0}(S{1}.RC < 4 | {2}S{1}.RC = 4 | S{1}.RC = 8 | S{1}.RC = 12 | S{1}.RC >= 16)", i > 1 ? " & " : "", i,
        entangled ? fmt::format("S{}.ABEND | ", i % 8 + 1) : std::string());
    if (!entangled) condition += fmt::format(" & (S{0}.ABEND | ¬S{0}.ABEND)", i);
  }
  const auto job = job_with_condition(condition);
  const auto report = corvane::compute_feasible_paths(*job);
  if (report.always_skipped.size() != 1 || !report.undecided_conditions.empty()) {
    state.SkipWithError("the worst case did not run to the end");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(corvane::compute_feasible_paths(*job));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 100'000'000);  // combinations
}
BENCHMARK_CAPTURE(BM_FeasibilityWorstCaseBlock, separable, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FeasibilityWorstCaseBlock, entangled, true)->Unit(benchmark::kMillisecond);

// A job of many worst-case blocks: the job's allowance of combinations
// (FeasibilityOptions::max_job_work) bounds the whole call, whatever
// the number of blocks; the blocks past it are listed undecided.
void BM_FeasibilityJobOfWorstCaseBlocks(benchmark::State& state) {
  const auto blocks = static_cast<int>(state.range(0));
  std::string condition;
  for (int i = 1; i <= 8; ++i) {
    condition += fmt::format("{0}(S{1}.RC < 4 | S{2}.ABEND | S{1}.RC = 4 | S{1}.RC = 8 | S{1}.RC = 12 | S{1}.RC >= 16)",
                             i > 1 ? " & " : "", i, i % 8 + 1);
  }
  std::string jcl = "//WORST JOB\n";
  for (int i = 1; i <= 8; ++i) jcl += fmt::format("//S{} EXEC PGM=P\n", i);
  for (int b = 0; b < blocks; ++b) jcl += "//  IF S1.RC = 0 THEN\n//T1 EXEC PGM=T\n//  ENDIF\n";
  auto job = corvane::parse_jcl(jcl);
  for (const auto& block : job->conditionals) {
    block->condition = condition;
    block->condition_ast = corvane::parse_condition(condition);
  }
  std::size_t undecided = 0;
  for (auto _ : state) {
    const auto report = corvane::compute_feasible_paths(*job);
    undecided = report.undecided_conditions.size();
    benchmark::DoNotOptimize(report);
  }
  state.counters["undecided"] = static_cast<double>(undecided);
}
BENCHMARK(BM_FeasibilityJobOfWorstCaseBlocks)->Arg(20)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);


void BM_FeasibilityJobOfIfBlocks(benchmark::State& state) {
  const auto blocks = static_cast<std::size_t>(state.range(0));
  const std::string text = corvane::bench::generate_conditional_job(blocks, 13);
  const auto job = corvane::parse_jcl(text);
  if (job->conditionals.size() < blocks) {
    state.SkipWithError("the generated job lost blocks");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(corvane::compute_feasible_paths(*job));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  state.counters["per_block"] = benchmark::Counter(static_cast<double>(job->conditionals.size()),
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}
BENCHMARK(BM_FeasibilityJobOfIfBlocks)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace
