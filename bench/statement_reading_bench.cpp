// Statement reading throughput: continuation merging and statement parsing
// over generated job streams of growing size, in bytes of JCL per second.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "corvane/reading/continuation_handler.hpp"
#include "corvane/reading/records.hpp"
#include "corvane/reading/statement_parser.hpp"
#include "corvane/base/text.hpp"
#include "jcl_generator.hpp"

namespace {

using corvane::bench::generate_jcl;
using corvane::split_records;

// In-stream data is neither "//" nor "/*" text; the job builder, not the
// statement parser, deals with it.
bool is_statement_text(std::string_view text) {
  const std::string_view lead = corvane::text::lstrip(text);
  return lead.starts_with("//") || lead.starts_with("/*");
}

// Merges the records of `text` once per iteration.
void merge_records(benchmark::State& state, const std::string& text) {
  const auto records = split_records(text);
  const corvane::ContinuationLineHandler handler;
  for (auto _ : state) {
    auto merged = handler.merge_continuation_lines(records);
    benchmark::DoNotOptimize(merged.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_MergeContinuations(benchmark::State& state) {
  merge_records(state, generate_jcl(static_cast<std::size_t>(state.range(0)), 1));
}

// Comment records inside an open statement whose last record ends in a long
// run of blanks (half the text): the merge must look at each comment once,
// whatever that run's length.
void BM_MergePastComments(benchmark::State& state) {
  const auto half = static_cast<std::size_t>(state.range(0)) / 2;
  std::string text = "//S1 EXEC PGM=X,PARM='A\n//              B" + std::string(half, ' ') + "\n";
  for (std::size_t i = 0; i < half / 4; ++i) text += "//*\n";
  text += "//              C'\n";
  merge_records(state, text);
}

void BM_ParseStatements(benchmark::State& state) {
  const std::string text = generate_jcl(static_cast<std::size_t>(state.range(0)), 2);
  const auto merged = corvane::ContinuationLineHandler().merge_continuation_lines(split_records(text));
  for (auto _ : state) {
    std::size_t statements = 0;
    for (const auto& m : merged) {
      if (!is_statement_text(m.text)) continue;
      if (auto st = corvane::parse_statement(m.text, m.line_number)) ++statements;
    }
    benchmark::DoNotOptimize(statements);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_StatementReading(benchmark::State& state) {
  const std::string text = generate_jcl(static_cast<std::size_t>(state.range(0)), 3);
  const auto records = split_records(text);
  const corvane::ContinuationLineHandler handler;
  for (auto _ : state) {
    std::size_t statements = 0;
    for (const auto& m : handler.merge_continuation_lines(records)) {
      if (!is_statement_text(m.text)) continue;
      if (auto st = corvane::parse_statement(m.text, m.line_number)) ++statements;
    }
    benchmark::DoNotOptimize(statements);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_IncludePrescan(benchmark::State& state) {
  const std::string text = generate_jcl(static_cast<std::size_t>(state.range(0)), 4);
  for (auto _ : state) {
    benchmark::DoNotOptimize(corvane::_has_include_statement(text));
    benchmark::DoNotOptimize(corvane::_extract_jcllib_order(text).size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

constexpr int64_t kMin = 64 << 10;
constexpr int64_t kMax = 16 << 20;

BENCHMARK(BM_MergeContinuations)->RangeMultiplier(4)->Range(kMin, kMax)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergePastComments)->RangeMultiplier(4)->Range(kMin, kMax)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseStatements)->RangeMultiplier(4)->Range(kMin, kMax)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatementReading)->RangeMultiplier(4)->Range(kMin, kMax)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IncludePrescan)->RangeMultiplier(4)->Range(kMin, kMax)->Unit(benchmark::kMillisecond);

}  // namespace
