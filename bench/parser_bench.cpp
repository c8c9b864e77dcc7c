// parse_jcl throughput: record preparation, merging, statement parsing, job
// assembly and the passes after it, in bytes of JCL per second.
#include <benchmark/benchmark.h>

#include <string>

#include "corvane/parser.hpp"
#include "jcl_generator.hpp"

namespace {

void BM_ParseJcl(benchmark::State& state) {
  const std::string text = corvane::bench::generate_jcl(static_cast<std::size_t>(state.range(0)), 5);
  for (auto _ : state) {
    auto job = corvane::parse_jcl(corvane::Source(std::string_view(text)));
    benchmark::DoNotOptimize(job.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

BENCHMARK(BM_ParseJcl)->RangeMultiplier(4)->Range(64 << 10, 4 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
