// Each analysis after the parse beside the parse itself, on one generated
// stream: bytes of JCL per second for parse_jcl, explode_job,
// compute_feasible_paths, the dataset lifecycle, SQL detection, lint and the
// program profiles, from 1x to 16x the smallest size, so that a rate that
// falls with the size shows an analysis growing faster than linear. The
// analyses read a job parsed once, outside the timing.
//
// BM_SqlOverParse puts SQL detection beside the parse of a data-heavy deck
// (long in-stream data), where a scan of every record costs the most.
//
// BM_LifecycleSteps follows one job of 1k to 64k steps, an IF block every
// fourth step, each step creating a dataset of its own and reading earlier
// ones: steps per second that stay flat as the job grows show the check
// linear in the steps, not in IF blocks times datasets.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <cstddef>
#include <limits>
#include <memory>
#include <string>

#include "corvane/analysis/dataset_lifecycle.hpp"
#include "corvane/analysis/rc_analysis.hpp"
#include "corvane/analysis/sql_detector.hpp"
#include "corvane/frontend/parser.hpp"
#include "corvane/explosion/explosion.hpp"
#include "corvane/lint/runner.hpp"
#include "corvane/program_profiles/dispatch.hpp"
#include "jcl_generator.hpp"

namespace {

// Every statement kind of the generator, SQL in some in-stream data, and
// utility and tool steps for the profiles.
std::string analyses_text(benchmark::State& state) {
  auto features = corvane::bench::kAllFeatures;
  features.sql_instream = true;
  features.utility_control = true;
  features.tool_control = true;
  return corvane::bench::generate_jcl(static_cast<std::size_t>(state.range(0)), 21, features);
}

void set_bytes(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

// Runs `analysis` over the parsed stream; its result's size keeps it alive.
template <class Analysis>
void run_analysis(benchmark::State& state, Analysis analysis) {
  const std::string text = analyses_text(state);
  const auto job = corvane::parse_jcl(text);
  std::size_t sink = 0;
  for (auto _ : state) {
    sink += analysis(*job);
    benchmark::DoNotOptimize(sink);
  }
  set_bytes(state, text.size());
}

void BM_AnalysesParse(benchmark::State& state) {
  const std::string text = analyses_text(state);
  std::size_t sink = 0;
  for (auto _ : state) {
    sink += corvane::parse_jcl(text)->steps.size();
    benchmark::DoNotOptimize(sink);
  }
  set_bytes(state, text.size());
}

void BM_AnalysesExplode(benchmark::State& state) {
  const corvane::ExplodeOptions options{.system_provider = std::make_shared<corvane::MockSystemSymbolProvider>()};
  run_analysis(state, [&](const corvane::Job& job) { return corvane::explode_job(job, options)->steps.size(); });
}

void BM_AnalysesFeasibility(benchmark::State& state) {
  run_analysis(state, [](const corvane::Job& job) {
    return corvane::compute_feasible_paths(job).unreachable_steps.size();
  });
}

// The log and its checks, the log built once.
void BM_AnalysesLifecycle(benchmark::State& state) {
  run_analysis(state, [](const corvane::Job& job) {
    const auto log = corvane::analyze_dataset_lifecycle(job);
    return log.size() + corvane::validate_dataset_lifecycle(job, log).size();
  });
}

void BM_AnalysesSql(benchmark::State& state) {
  run_analysis(state, [](const corvane::Job& job) { return corvane::detect_sql_in_job(job).size(); });
}

void BM_AnalysesLint(benchmark::State& state) {
  const corvane::LintRunner runner;
  const corvane::LintConfig config{.critical_dataset_patterns = {"PAY.", "LEDGER"},
                                   .max_findings_per_rule = std::numeric_limits<std::size_t>::max()};
  run_analysis(state, [&](const corvane::Job& job) { return runner.run(job, config).findings.size(); });
}

void BM_AnalysesProfiles(benchmark::State& state) {
  run_analysis(state, [](const corvane::Job& job) { return corvane::analyze_job(job).size(); });
}

// SQL detection over a data-heavy deck beside its parse, in the same run: the
// time is the detection's; sql_over_parse is its cost next to the parse's.
void BM_SqlOverParse(benchmark::State& state) {
  corvane::bench::JclFeatures features{.sql_instream = true, .long_instream = true};
  const std::string text = corvane::bench::generate_jcl(static_cast<std::size_t>(state.range(0)), 23, features);
  using clock = std::chrono::steady_clock;
  double parse_seconds = 0;
  double sql_seconds = 0;
  std::size_t sink = 0;
  for (auto _ : state) {
    const auto t0 = clock::now();
    const auto job = corvane::parse_jcl(text);
    const auto t1 = clock::now();
    sink += corvane::detect_sql_in_job(*job).size();
    const auto t2 = clock::now();
    parse_seconds += std::chrono::duration<double>(t1 - t0).count();
    const double sql = std::chrono::duration<double>(t2 - t1).count();
    sql_seconds += sql;
    state.SetIterationTime(sql);
    benchmark::DoNotOptimize(sink);
  }
  state.counters["sql_over_parse"] = parse_seconds > 0 ? sql_seconds / parse_seconds : 0;
  set_bytes(state, text.size());
}

// One job of `steps` steps: step i creates PAY.D<i>.DATA, reads the dataset
// of step i/2 and extends a journal every step shares; every fourth step opens
// an IF block whose THEN and ELSE each hold one step deleting or keeping the
// dataset of an earlier step.
std::string lifecycle_job(std::size_t steps) {
  std::string out = "//LIFE JOB (ACCT),'LIFECYCLE'\n";
  out.reserve(steps * 160);
  for (std::size_t i = 0; i < steps; ++i) {
    if (i % 4 == 3) {
      out += fmt::format("// IF (S{}.RC = 0) THEN\n", i - 1);
      out += fmt::format("//S{} EXEC PGM=PAYDEL\n//D DD DSN=PAY.D{}.DATA,DISP=(OLD,DELETE)\n", i, i / 3);
      out += "// ELSE\n";
      out += fmt::format("//E{} EXEC PGM=PAYKEEP\n//D DD DSN=PAY.D{}.DATA,DISP=(OLD,KEEP)\n", i, i / 3);
      out += "// ENDIF\n";
      continue;
    }
    out += fmt::format(
        "//S{} EXEC PGM=PAYSTEP\n//OUT DD DSN=PAY.D{}.DATA,DISP=(NEW,CATLG,DELETE)\n"
        "//IN DD DSN=PAY.D{}.DATA,DISP=SHR\n//LOG DD DSN=PAY.JOURNAL,DISP=MOD\n",
        i, i, i / 2);
  }
  return out;
}

void BM_LifecycleSteps(benchmark::State& state) {
  const std::size_t steps = static_cast<std::size_t>(state.range(0));
  const std::string text = lifecycle_job(steps);
  const auto job = corvane::parse_jcl(text);
  std::size_t sink = 0;
  for (auto _ : state) {
    sink += corvane::validate_dataset_lifecycle(*job).size();
    benchmark::DoNotOptimize(sink);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(steps));
  set_bytes(state, text.size());
}

constexpr int64_t kMin = 256 << 10;
constexpr int64_t kMax = 4 << 20;

BENCHMARK(BM_AnalysesParse)->RangeMultiplier(4)->Range(kMin, kMax)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalysesExplode)->RangeMultiplier(4)->Range(kMin, kMax)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalysesFeasibility)->RangeMultiplier(4)->Range(kMin, kMax)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalysesLifecycle)->RangeMultiplier(4)->Range(kMin, kMax)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalysesSql)->RangeMultiplier(4)->Range(kMin, kMax)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalysesLint)->RangeMultiplier(4)->Range(kMin, kMax)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalysesProfiles)->RangeMultiplier(4)->Range(kMin, kMax)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LifecycleSteps)->RangeMultiplier(2)->Range(1 << 10, 64 << 10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqlOverParse)->Arg(4 << 20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
