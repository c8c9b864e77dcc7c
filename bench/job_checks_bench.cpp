// Job checks throughput over a parsed job stream: the dataset lifecycle log
// and its checks, SQL detection, and the built-in lint rules, in bytes of JCL
// per second. The parse happens once, outside the timing.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <limits>
#include <memory>
#include <string>

#include "corvane/analysis/dataset_lifecycle.hpp"
#include "corvane/analysis/sql_detector.hpp"
#include "corvane/frontend/parser.hpp"
#include "corvane/lint/runner.hpp"
#include "jcl_generator.hpp"

namespace {

// The generated text is a local of parsed_stream and ends with it, so its length is kept here
// beside the job as the byte count for the rate.
struct ParsedStream {
  std::size_t bytes = 0;
  std::shared_ptr<corvane::Job> job;
};

ParsedStream parsed_stream(benchmark::State& state) {
  auto features = corvane::bench::kAllFeatures;
  // kAllFeatures leaves sql_instream off, so it is switched on separately; otherwise the SQL
  // detector would have no generated SQL to work on.
  features.sql_instream = true;
  // With the seed fixed, a given size yields the same text in every benchmark here, so their times
  // at that size can be compared.
  const std::string text = corvane::bench::generate_jcl(static_cast<std::size_t>(state.range(0)), 11, features);
  return {text.size(), corvane::parse_jcl(text)};
}

// Every finding, with one critical pattern so that JCL-LINT-003 has work.
corvane::LintConfig lint_config() {
  // The per-rule limit is raised to the largest size_t so that no cap cuts the findings short on
  // the bigger streams.
  return {.critical_dataset_patterns = {"PAY.", "LEDGER"},
          .max_findings_per_rule = std::numeric_limits<std::size_t>::max()};
}

void set_bytes(benchmark::State& state, std::size_t bytes) {
  // Called after the timing loop, when iterations() holds the full count: 10 iterations over
  // 65,536 bytes report 655,360.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

void BM_DatasetLifecycle(benchmark::State& state) {
  const auto stream = parsed_stream(state);
  for (auto _ : state) {
    auto log = corvane::analyze_dataset_lifecycle(*stream.job);
    // The validation reads the log built just above, so the order is fixed and the measured time
    // covers both.
    auto findings = corvane::validate_dataset_lifecycle(*stream.job, log);
    benchmark::DoNotOptimize(log);
    benchmark::DoNotOptimize(findings);
  }
  set_bytes(state, stream.bytes);
}

void BM_SqlDetection(benchmark::State& state) {
  const auto stream = parsed_stream(state);
  for (auto _ : state) {
    auto results = corvane::detect_sql_in_job(*stream.job);
    benchmark::DoNotOptimize(results);
  }
  set_bytes(state, stream.bytes);
}

void BM_Lint(benchmark::State& state) {
  const auto stream = parsed_stream(state);
  // Runner and configuration are built before the loop, which keeps their construction out of the
  // measured time.
  const corvane::LintRunner runner;
  const auto config = lint_config();
  for (auto _ : state) {
    auto report = runner.run(*stream.job, config);
    benchmark::DoNotOptimize(report);
  }
  set_bytes(state, stream.bytes);
}

// The three together, as a caller checking a job runs them.
void BM_JobChecks(benchmark::State& state) {
  const auto stream = parsed_stream(state);
  const corvane::LintRunner runner;
  const auto config = lint_config();
  std::size_t findings = 0;
  for (auto _ : state) {
    const auto log = corvane::analyze_dataset_lifecycle(*stream.job);
    // The sum grows across iterations and serves only as a value the optimizer must keep, so that
    // the checks' results count as used.
    findings += log.size() + corvane::validate_dataset_lifecycle(*stream.job, log).size();
    findings += corvane::detect_sql_in_job(*stream.job).size();
    findings += runner.run(*stream.job, config).findings.size();
    benchmark::DoNotOptimize(findings);
  }
  set_bytes(state, stream.bytes);
}

// Multiplying by 4 from 65,536 to 16,777,216 bytes gives five sizes: 64 KiB, 256 KiB, 1 MiB, 4 MiB
// and 16 MiB.
constexpr int64_t kMin = 64 << 10;
constexpr int64_t kMax = 16 << 20;

BENCHMARK(BM_DatasetLifecycle)->RangeMultiplier(4)->Range(kMin, kMax)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqlDetection)->RangeMultiplier(4)->Range(kMin, kMax)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lint)->RangeMultiplier(4)->Range(kMin, kMax)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JobChecks)->RangeMultiplier(4)->Range(kMin, kMax)->Unit(benchmark::kMillisecond);

}  // namespace
