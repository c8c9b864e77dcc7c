// parse_jcl throughput: whole job streams (records, continuations, statements,
// job assembly and the post-parse passes), in bytes of JCL per second.
#include <benchmark/benchmark.h>

#include <string>

#include "corvane/assembly/parser.hpp"
#include "jcl_generator.hpp"

namespace {

using corvane::bench::generate_jcl;

void parse_repeatedly(benchmark::State& state, const std::string& text) {
  std::size_t steps = 0;
  for (auto _ : state) {
    const auto job = corvane::parse_jcl(text);
    steps += job->steps.size();
    benchmark::DoNotOptimize(steps);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

// Every feature of the generator: OUTPUT statements and references, JES2 and
// JES3 statements, an inline procedure, SET chains and sequence numbers.
void BM_ParseJcl(benchmark::State& state) {
  parse_repeatedly(state, generate_jcl(static_cast<std::size_t>(state.range(0)), 5, corvane::bench::kAllFeatures));
}

// The plain generated text the statement-reading benchmarks read, for comparison.
void BM_ParseJclPlain(benchmark::State& state) {
  parse_repeatedly(state, generate_jcl(static_cast<std::size_t>(state.range(0)), 6));
}

constexpr int64_t kMin = 64 << 10;
constexpr int64_t kMax = 16 << 20;

BENCHMARK(BM_ParseJcl)->RangeMultiplier(4)->Range(kMin, kMax)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseJclPlain)->RangeMultiplier(4)->Range(kMin, kMax)->Unit(benchmark::kMillisecond);

}  // namespace
